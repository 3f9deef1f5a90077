/*
 * Stores the cue list as a row-major grid of text cells, with one row per field and one column per
 * cue, and fills a column from a decoded record. Calling resize discards every cell, so it must
 * come before RecordToTable is run for each cue. get and set ignore any cue index outside the
 * table.
 */
#include "cue_table.h"

#include "code_page.h"
#include "cueline.h"

void CueTextTable::resize(int cues) {
    cues_ = cues;
    // Every cell is reset to an empty string, including rows 0 to 2, which are allocated but never
    // set here.
    cells_.assign(size_t(kCueTableRows) * size_t(cues), QString());
}

const QString& CueTextTable::get(CueRow row, int cue) const {
    static const QString empty;
    // A cue outside the table reads as this one shared empty string, so the returned reference
    // stays valid.
    if (!hasCue(cue)) return empty;
    // The cell for row r and cue c sits at r*cues_+c. With 10 cues, CueFName (row 3) of cue 2 is
    // cell 32.
    return cells_[size_t(int(row)) * size_t(cues_) + size_t(cue)];
}

void CueTextTable::set(CueRow row, int cue, const QString& text) {
    if (!hasCue(cue)) return;
    cells_[size_t(int(row)) * size_t(cues_) + size_t(cue)] = text;
}

void RecordToTable(const Cueline& r, int cue, const LegacyCodec& codec, CueTextTable& t,
                   CueStateList& state) {
    const auto num = [](int32_t v) { return QString::number(v); };
    t.set(CueRow::CueFName, cue, codec.decode(r.CueFName));
    t.set(CueRow::SVL, cue, num(r.SVL));
    t.set(CueRow::SVR, cue, num(r.SVR));
    t.set(CueRow::EVL, cue, num(r.EVL));
    t.set(CueRow::EVR, cue, num(r.EVR));
    t.set(CueRow::Dur, cue, num(r.Dur));
    t.set(CueRow::Loop, cue, codec.decode(r.Loop));
    t.set(CueRow::EQ1, cue, num(r.EQ1));
    t.set(CueRow::EQ2, cue, num(r.EQ2));
    t.set(CueRow::EQ3, cue, num(r.EQ3));
    t.set(CueRow::EQ4, cue, num(r.EQ4));
    t.set(CueRow::EQ5, cue, num(r.EQ5));
    t.set(CueRow::RB1, cue, num(r.RB1));
    t.set(CueRow::RB2, cue, num(r.RB2));
    t.set(CueRow::Fade, cue, num(r.Fade));
    t.set(CueRow::Background, cue, codec.decode(r.Background));
    t.set(CueRow::Advance, cue, codec.decode(r.Advance));
    t.set(CueRow::Autoplay, cue, codec.decode(r.Autoplay));
    // The state list is sized apart from the table, so its index is checked on its own, and a cue
    // beyond its end leaves it unchanged.
    if (cue >= 0 && size_t(cue) < state.size()) state[size_t(cue)] = 0;
}
