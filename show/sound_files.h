#pragma once
// The files a cue can name: every sound format the audio library opens, and playlists.
#include <QString>
#include <QStringList>

// "*.wav", "*.WAV", ... for every playable format, in both cases (file systems and the file
// dialog compare names as written).
QStringList SoundFilePatterns();
// Whether a file name has the extension of a playable format, in any case.
bool IsSoundFileName(const QString& name);
// The sound files of `folder` (not of its sub-folders) by name, in the order a person reads
// them ("2" before "10").
QStringList FolderSoundFiles(const QString& folder);
// The sound-file picker's filter ("description|patterns|..."): sound files and playlists,
// then all files.
QString SoundFileDialogFilter();
