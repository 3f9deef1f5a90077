#pragma once
// Which cue each of a companion's entries belongs to in the cue file on the disk. A section
// written for that very file gives every entry its own record. When none was (another program
// edited, inserted or deleted records), the entries are placed by their records'
// fingerprints: one whose record is still at its position stays there, else the nearest
// record elsewhere with its fingerprint that no other entry took gets it, else it cannot be
// placed.
#include "companion_format.h"

#include <cstdint>
#include <span>
#include <vector>

struct CompanionMatch {
    bool exact = false;                   // a section was written for this cue file
    std::vector<CueExtras> extras;        // one per record of the cue file
    std::vector<CompanionEntry> unplaced; // in the section placed (its positions)
};

// `records`: the fingerprints of the cue file's records, in file order. Without an exact
// section, the newer one is placed, unless the previous one places more of its entries.
CompanionMatch MatchCompanion(const CompanionContents& companion,
                              std::span<const uint64_t> records);
