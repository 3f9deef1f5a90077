#pragma once
// Reading a whole cue file: every whole record, in file order. Read failures raise
// CueFileError.
#include "cue.h"
#include "cue_record.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct CueFileHandle;
class LegacyCodec;

// Every whole record as it is stored, in runs of up to 1,024, each record, then decoded.
void ForEachStoredRun(const CueFileHandle& file,
                      const std::function<void(std::span<const CueRecordBytes>)>& use);
void ForEachStoredRecord(const CueFileHandle& file,
                         const std::function<void(const CueRecordBytes&)>& use);
void ForEachCueRecord(const CueFileHandle& file, const std::function<void(const CueRecord&)>& use);
// Each record's fingerprint (cue_fingerprint.h), in file order.
std::vector<uint64_t> ReadRecordFingerprints(const CueFileHandle& file);
std::vector<Cue> ReadCues(const CueFileHandle& file, const LegacyCodec& codec);
