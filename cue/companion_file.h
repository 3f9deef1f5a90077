#pragma once
// The companion file on the disk: beside the cue file, named after it ("<cue file>.tambrel",
// the cue file's links followed), written whole or not at all like the cue file itself.
#include "companion_format.h"
#include "file_replace.h"

#include <QString>
#include <optional>

QString CompanionPathOf(const QString& cueFilePath);

// The companion at `path` read and parsed; nothing when there is none. A file that cannot be
// read, is not a regular file or is larger than kCompanionMaxBytes is damaged.
std::optional<ParsedCompanion> ReadCompanionFile(const QString& path);

// Renames the companion at `path` to "<path>.<why>-<yyyyMMdd-hhmmss>" (a number added when
// that name is taken), so that nothing is written over it; the new path, or empty when it
// could not be renamed.
QString KeepCompanionAside(const QString& path, const QString& why);

// The companion with `current` (and `previous`, when given) as the whole contents of `path`.
// Raises CueFileError when it would be larger than the reader takes or cannot be written.
void WriteCompanionFile(const QString& path, const ShowOutputs& outputs,
                        const CompanionSectionText& current, const CompanionSectionText* previous,
                        ReplaceWay& way);
