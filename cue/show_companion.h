#pragma once
// The companion as the open show keeps it: the show's outputs, each record's fingerprint, and
// the section that belongs to the cue file on the disk. A show without a companion keeps none
// and writes none until it has something to keep (extras for a cue, outputs other than a new
// show's); from then on every change of the cue file writes the companion first, holding the
// cue file to come and the one on the disk, so that a kill at any moment leaves a companion
// with a section for whichever cue file it left.
#include "companion_format.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct CueFileHandle;

// The cue file as the companion describes it: each record's fingerprint and its cue's extras.
struct CompanionState {
    std::vector<uint64_t> fingerprints;
    std::vector<CueExtras> extras;
};

// What opening the companion gave: the extras of each record (none without a companion), and
// what the operator must be told (empty: nothing).
struct CompanionOpened {
    std::vector<CueExtras> extras;
    QString notice;
};

class ShowCompanion {
  public:
    // No companion: a show without a file, or one that has none yet.
    void clear();
    // Whether the show has a companion on the disk, written with every change.
    bool inUse() const { return inUse_; }
    const ShowOutputs& outputs() const { return outputs_; }

    // Reads the companion of the cue file `file` reads, `fingerprints` being its records'
    // (they are read again when they are not one per record). A companion that is damaged or
    // of another version is moved aside and not used; one written for another cue file
    // (another program changed it) is placed by the records' fingerprints, the old one moved
    // aside when part of it could not be placed, and the placed one written. Nothing is moved
    // or written for a file open for reading only.
    CompanionOpened open(CueFileHandle& file, std::vector<uint64_t> fingerprints);

    // The cue file after a change, from its records' fingerprints before it.
    using StateAfter = std::function<CompanionState(const std::vector<uint64_t>& before)>;
    // A change of the cue file, whole: the companion for the state after it is written first,
    // with the cue file on the disk as its previous section, then `writeCueFile` changes the
    // cue file. A failure raises CueFileError; the companion then still holds a section for
    // the cue file on the disk.
    void edit(CueFileHandle& file, const StateAfter& after,
              const std::function<void()>& writeCueFile);
    // The show's outputs, written at once (CueFileError when they cannot be kept or written).
    void setOutputs(CueFileHandle& file, const ShowOutputs& outputs);

  private:
    CompanionOpened read(CueFileHandle& file, std::vector<uint64_t> fingerprints);
    // The records' fingerprints as they are on the disk (read from the file while the show has
    // no companion), with the section of the cue file on the disk.
    const std::vector<uint64_t>& diskFingerprints(const CueFileHandle& file);
    void refuseWhenBlocked() const;
    QString keepAside(const QString& path, const QString& why);

    ShowOutputs outputs_ = DefaultShowOutputs();
    std::vector<uint64_t> fingerprints_; // one per record while in use
    CompanionSectionText disk_;          // the section of the cue file on the disk
    bool inUse_ = false;
    QString blocked_; // a companion that could be neither read nor moved aside: never written over
};
