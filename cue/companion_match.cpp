/*
 * Assigns a companion's entries to the records of the cue file now on the disk. MatchCompanion
 * tries the current section, then the previous one, for a section written for exactly these
 * records, and places its entries at their own positions. Without one, placed() runs on both
 * sections. Entries whose position still has their fingerprint stay there, and the rest, in
 * section order, each take the nearest free record with that fingerprint from a FreeRecords group.
 * The current section's result is kept unless the previous one places more entries.
 */
#include "companion_match.h"

#include "cue_fingerprint.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Indexing by entry.record stays in range because the reader refuses entries at or past
// section.records, which was just found equal to records.size().
bool writtenFor(const CompanionSection& section, std::span<const uint64_t> records,
                uint64_t fingerprint) {
    if (size_t(section.records) != records.size() || section.fingerprint != fingerprint)
        return false;
    return std::all_of(section.entries.begin(), section.entries.end(), [&](const auto& entry) {
        return records[size_t(entry.record)] == entry.fingerprint;
    });
}

// The records with one fingerprint that no entry took yet, in file order. Each lookup of the
// nearest free one costs next to nothing however many are taken (disjoint sets with path
// halving, one towards each end).
class FreeRecords {
  public:
    void add(int record) { at_.push_back(record); }
    // Called once all records are added and before any take. Slot i of right_ leads to the first
    // free index at or after i, and slot i of left_ leads to one past the last free index before
    // i.
    void seal() {
        right_.resize(at_.size() + 1);
        left_.resize(at_.size() + 1);
        for (size_t i = 0; i <= at_.size(); ++i)
            right_[i] = left_[i] = int(i);
    }
    // Takes the free record nearest to `record` (the earlier one of two as near); -1: none.
    int takeNearest(int record) {
        // For example, with at_ {2,5,9} and record 7, k is 2, after is 9 and before is 5. Both are
        // 2 away, so 5 is taken, since ties go to the earlier one. A second lookup for 7 then
        // finds 2 and 9 and takes 9.
        const int k = int(std::lower_bound(at_.begin(), at_.end(), record) - at_.begin());
        const int after = find(right_, k);     // at_ index, at_.size() when none
        const int before = find(left_, k) - 1; // left_ is shifted by one: 0 when none
        const bool hasAfter = after < int(at_.size()), hasBefore = before >= 0;
        if (!hasAfter && !hasBefore) return -1;
        const bool takeBefore = hasBefore && (!hasAfter || long(record) - at_[size_t(before)] <=
                                                               long(at_[size_t(after)]) - record);
        const int taken = takeBefore ? before : after;
        // Linking the taken slot to its neighbour makes later finds from either side skip it.
        right_[size_t(taken)] = taken + 1;
        left_[size_t(taken) + 1] = taken;
        return at_[size_t(taken)];
    }

  private:
    // Path halving: each visited slot is pointed at its grandparent.
    static int find(std::vector<int>& parent, int k) {
        while (parent[size_t(k)] != k) {
            parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
            k = parent[size_t(k)];
        }
        return k;
    }
    std::vector<int> at_, right_, left_;
};

CompanionMatch placed(const CompanionSection& section, std::span<const uint64_t> records) {
    CompanionMatch match;
    match.extras.resize(records.size());
    std::vector<bool> taken(records.size(), false);
    std::vector<const CompanionEntry*> moved;
    for (const CompanionEntry& entry : section.entries) {
        const auto at = size_t(entry.record);
        // The bounds check matters when the section was written for a longer file.
        if (at < records.size() && records[at] == entry.fingerprint) {
            match.extras[at] = entry.extras;
            taken[at] = true;
        } else {
            moved.push_back(&entry);
        }
    }
    // Groups exist only for the moved entries' fingerprints, so only records with those
    // fingerprints are collected. They are added in ascending order, as lower_bound needs.
    std::unordered_map<uint64_t, FreeRecords> free;
    for (const CompanionEntry* entry : moved)
        free.try_emplace(entry->fingerprint);
    for (size_t i = 0; i < records.size(); ++i)
        if (!taken[i])
            if (const auto it = free.find(records[i]); it != free.end()) it->second.add(int(i));
    for (auto& [fingerprint, group] : free)
        group.seal();
    for (const CompanionEntry* entry : moved) {
        // free[] cannot create a group here, because each moved fingerprint got one above. Entries
        // earlier in the section get the first pick.
        const int record = free[entry->fingerprint].takeNearest(entry->record);
        if (record < 0)
            match.unplaced.push_back(*entry);
        else
            match.extras[size_t(record)] = entry->extras;
    }
    return match;
}

} // namespace

CompanionMatch MatchCompanion(const CompanionContents& companion,
                              std::span<const uint64_t> records) {
    const uint64_t fingerprint = FileFingerprint(records);
    const CompanionSection* previous = companion.previous ? &*companion.previous : nullptr;
    for (const CompanionSection* section : {&companion.current, previous}) {
        if (section == nullptr || !writtenFor(*section, records, fingerprint)) continue;
        CompanionMatch match = placed(*section, records);
        match.exact = true;
        return match;
    }
    CompanionMatch best = placed(companion.current, records);
    if (companion.previous) {
        CompanionMatch other = placed(*companion.previous, records);
        // Ties keep the current section.
        const auto placedCount = [](const CompanionSection& section, const CompanionMatch& m) {
            return section.entries.size() - m.unplaced.size();
        };
        if (placedCount(*companion.previous, other) > placedCount(companion.current, best))
            best = std::move(other);
    }
    return best;
}
