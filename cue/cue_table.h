#pragma once
// The cue list in memory: every field of every cue as text, addressed by field name and
// cue index, plus one play-state byte per cue.
#include <QString>
#include <cstdint>
#include <vector>

class LegacyCodec;
struct Cueline;

// Row numbers of the table; rows 0 to 2 exist but are unused.
enum class CueRow : int {
    CueFName = 3,
    SVL,
    SVR,
    EVL,
    EVR,
    Dur,
    Loop,
    EQ1,
    EQ2,
    EQ3,
    EQ4,
    EQ5,
    RB1,
    RB2,
    Fade,
    Background,
    Advance,
    Autoplay,
};
constexpr int kCueTableRows = 21;

class CueTextTable {
  public:
    void resize(int cues);
    int cueCount() const { return cues_; }
    bool hasCue(int cue) const { return cue >= 0 && cue < cues_; }
    const QString& get(CueRow row, int cue) const;
    void set(CueRow row, int cue, const QString& text);

  private:
    int cues_ = 0;
    std::vector<QString> cells_; // row-major: rows x cues
};

// One byte per cue: 1 playing, 0 idle.
using CueStateList = std::vector<uint8_t>;

// Fills column `cue` of the table from a record and marks the cue idle.
void RecordToTable(const Cueline& record, int cue, const LegacyCodec& codec, CueTextTable& table,
                   CueStateList& state);
