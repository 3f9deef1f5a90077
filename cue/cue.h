#pragma once
// One cue of the show as the program uses it: its line of text and its settings, read from
// its stored record.
#include "cue_settings.h"

#include <QString>

class LegacyCodec;
struct CueRecord;

struct Cue {
    QString text;
    CueSettings settings;
    // Every stored field read as a value: a damaged advance field is not.
    bool complete = true;
    bool operator==(const Cue&) const = default;
};

Cue CueFromRecord(const CueRecord& record, const LegacyCodec& codec);
