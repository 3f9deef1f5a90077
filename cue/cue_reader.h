#pragma once
// Reading a whole cue file: every whole record, in file order. Read failures raise
// CueFileError.
#include "cue.h"
#include "cue_record.h"

#include <functional>
#include <vector>

struct CueFileHandle;
class LegacyCodec;

void ForEachCueRecord(const CueFileHandle& file, const std::function<void(const CueRecord&)>& use);
std::vector<Cue> ReadCues(const CueFileHandle& file, const LegacyCodec& codec);
