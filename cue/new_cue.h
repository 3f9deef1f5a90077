#pragma once
// A cue with the settings a new cue starts with: full start levels, no cross time, no loop,
// a fade of one second, no EQ, no reverb, the normal slot, no advance, no auto-play.
#include "code_page.h"
#include "cue_record.h"

#include <QString>

CueRecord NewCueRecord(const LegacyCodec& codec, const QString& text, const QString& soundFile);
// Writes `count` copies of a record as a whole cue file (tools and benchmarks).
bool WriteCueFileOf(const QString& path, const CueRecord& record, int count);
