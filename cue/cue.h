#pragma once
// One cue of the show as the program uses it: its line of text and its settings, read from
// its stored record, and what it keeps beyond the record (the show's companion file).
#include "cue_settings.h"
#include "show_outputs.h"

#include <QString>

class LegacyCodec;
struct CueRecord;

struct Cue {
    QString text;
    CueSettings settings;
    // Every stored field read as a value: a damaged advance field is not.
    bool complete = true;
    CueExtras extras;
    bool operator==(const Cue&) const = default;
};

Cue CueFromRecord(const CueRecord& record, const LegacyCodec& codec);
// The record a cue is stored as: every field from its values (text and file name cut to what
// the record holds, numbers as they are: reading bounds them), the record's other bytes zero.
// The fade is stored negative for Fade Previous, so its length must not be negative then.
CueRecord RecordFromCue(const Cue& cue, const LegacyCodec& codec);
// A stored record's sound file, and the same record pointing at another one (every other
// byte kept as read).
QString SoundFileOf(const CueRecord& record, const LegacyCodec& codec);
void SetSoundFile(CueRecord& record, const QString& soundFile, const LegacyCodec& codec);
