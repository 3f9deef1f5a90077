#pragma once
// The companion file's text (docs/companion-format.md): what the show keeps beside its cue
// file, the records' own 444 bytes never changed for it. It holds the show's outputs and, for
// the cue file it was written for, an entry for each cue whose extras are not empty, named by
// its record's position and fingerprint. A second section, for the cue file as it was before
// the edit the companion was written for, lets the show open with the companion that belongs
// to whichever of the two cue files a kill in the middle of that edit left on the disk.
#include "show_outputs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The first line: this text and the version's number.
constexpr QByteArrayView kCompanionHead = "tambrel-companion ";
constexpr qsizetype kCompanionMaxBytes = 64 * 1024 * 1024;
constexpr int kCompanionVersion = 1;
constexpr int kMaxShowOutputs = 256;
constexpr int kMaxOutputNameLength = 64; // UTF-16 units

// The extras of the cue at `record`, stored in the record with `fingerprint`.
struct CompanionEntry {
    int record = 0;
    uint64_t fingerprint = 0;
    CueExtras extras;
    bool operator==(const CompanionEntry&) const = default;
};

// The companion of one cue file: its record count and fingerprint, its entries in record
// order.
struct CompanionSection {
    int records = 0;
    uint64_t fingerprint = 0;
    std::vector<CompanionEntry> entries;
    bool operator==(const CompanionSection&) const = default;
};

struct CompanionContents {
    ShowOutputs outputs;
    CompanionSection current;
    std::optional<CompanionSection> previous; // the cue file before the edit it was written for
    bool operator==(const CompanionContents&) const = default;
};

struct ParsedCompanion {
    enum class Result { Read, Damaged, OtherVersion };
    Result result = Result::Damaged;
    QString problem; // Damaged: what is wrong and where ("line 7: ...")
    int version = 0; // OtherVersion: the one it names (0 when it is too large to say)
    CompanionContents contents;
};

// Any bytes at all: a companion of this version is read whole or refused as damaged, never
// in part; its sizes are bounded by the text's own length (companion_reader.cpp).
ParsedCompanion ParseCompanion(QByteArrayView text);

// A section as it is written: its record count, its fingerprint and its entries' lines.
struct CompanionSectionText {
    int records = 0;
    uint64_t fingerprint = 0;
    QByteArray entries;
};
// The section of a cue file whose records have `fingerprints`, with each cue's extras (one
// per record; an empty one writes no entry).
CompanionSectionText SectionTextOf(std::span<const uint64_t> fingerprints,
                                   std::span<const CueExtras> extras);
CompanionSectionText SectionTextOf(const CompanionSection& section);
QByteArray CompanionText(const ShowOutputs& outputs, const CompanionSectionText& current,
                         const CompanionSectionText* previous);
// The same text in the pieces it is made of (a section's entries are not copied).
std::vector<QByteArray> CompanionTextPieces(const ShowOutputs& outputs,
                                            const CompanionSectionText& current,
                                            const CompanionSectionText* previous);

// What keeps a value from being written (and read back): empty when nothing does.
QString OutputNameProblem(const QString& name);
QString OutputsProblem(const ShowOutputs& outputs);
QString ExtrasProblem(const CueExtras& extras);
