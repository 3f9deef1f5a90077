#pragma once
// Backup: which sound files to copy where, the copying itself (run off the UI thread,
// cancellable, never overwriting anything), and the backup's cue file with its companion.
#include "show_outputs.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

struct SoundCopy {
    QString from, to;
    qint64 bytes = 0;
    bool rewritten = false; // a playlist: `content` (its items' new paths) is written instead
    QByteArray content;
};

struct SoundBackupPlan {
    QStringList paths; // each cue's sound file as the backup will name it
    std::vector<SoundCopy> copies;
    QStringList missing; // sound files that are not there: their cues keep their path
    qint64 totalBytes = 0;
};

class LegacyCodec;
struct CueRecord;

// A file shared by several cues is copied once and all of them point at the copy; a
// different file whose name is already taken (by another copy or by a file already in the
// folder) gets a name of its own, "name (2).ext"; a file already in the folder stays.
// A playlist's items are copied as well, and the playlist is written anew beside them with
// the copies' paths (its comments kept), so the backup plays on another machine.
SoundBackupPlan PlanSoundBackup(const QStringList& sounds, const QString& folder,
                                const LegacyCodec& codec);

// Copies every file through a temporary name in its folder, so that a cancelled or failed
// backup leaves no part of a file behind; on failure or cancel the copies made so far are
// removed again. `copied` counts bytes for a progress display. Any thread.
bool CopySounds(const std::vector<SoundCopy>& copies, const std::atomic<bool>& cancel,
                std::atomic<qint64>& copied, QString& error);

// Writes the backup's companion, when `withCompanion` or when `target` has one (it would
// belong to no cue file any more), for `records` with each cue's `extras`: the fingerprints
// are the backup's records', its sound paths rewritten. Then the cue file. Each appears whole
// or not at all; raises CueFileError.
void WriteBackupShow(const QString& target, const std::vector<CueRecord>& records,
                     const std::vector<CueExtras>& extras, const ShowOutputs& outputs,
                     bool withCompanion);
