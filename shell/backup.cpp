/*
 * Backs up a show's sounds in two steps. PlanSoundBackup decides where each sound goes in the
 * backup folder and which copies are needed, changing nothing on disk; CopySounds then carries out
 * those copies and undoes its own work on failure. BackupPlanner holds the state of one plan: the
 * names already handed out and each source's destination, so a file listed twice is copied once.
 * Playlists are copied as rewritten text pointing at their items' copies, and WriteBackupShow
 * writes the cue file with its companion.
 */
#include "backup.h"

#include "companion_file.h"
#include "cue_file.h"
#include "cue_fingerprint.h"
#include "file_replace.h"

#include "playlist_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <sys/stat.h>
#include <utility>

namespace {
// "name.ext", "name (2).ext", "name (3).ext", ...
QString numbered(const QString& fileName, int n) {
    // For example, "kick.wav" with n 3 gives "kick (3).wav" and "intro" with n 2 gives "intro
    // (2)"; completeBaseName keeps inner dots, so "a.b.wav" gives "a.b (2).wav".
    if (n == 1) return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? fileName : info.completeBaseName();
    return base + QStringLiteral(" (%1)").arg(n) + (suffix.isEmpty() ? QString() : "." + suffix);
}
} // namespace

namespace {
class BackupPlanner {
  public:
    BackupPlanner(const QString& folder, const LegacyCodec& codec) : target(folder), codec(codec) {}
    SoundBackupPlan plan;

    // Where `sound` is in the backup (planning its copy when it is the first time).
    QString place(const QString& sound) {
        const QFileInfo source(sound);
        if (!source.isFile()) {
            // A missing sound keeps its own path in the plan and is listed in missing once per
            // mention.
            plan.missing << sound;
            return sound;
        }
        // Keyed by canonical path, so one file reached through a link or another spelling gets one
        // copy.
        const QString key = source.canonicalFilePath();
        if (const auto it = copyOf.constFind(key); it != copyOf.constEnd()) return *it;
        QString destination;
        for (int n = 1;; ++n) {
            destination = target.filePath(numbered(source.fileName(), n));
            // Names given out in this plan are skipped before the disk is checked, since those
            // files do not exist yet.
            if (taken.contains(destination)) continue;
            // Already there: nothing to copy (a playlist there lists its own items).
            if (SameFile(destination, sound)) break;
            // A dangling symbolic link does not count as existing, so it is tested apart; either
            // way the next number is tried.
            if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) continue;
            SoundCopy copy;
            copy.from = sound;
            copy.to = destination;
            copy.bytes = source.size();
            if (PlaylistReader::isPlaylist(sound)) {
                copy.rewritten = true;
                // Items are placed while the playlist is rewritten, so their copies come before
                // the playlist's own in plan.copies. Its bytes count the rewritten text, not the
                // file on disk.
                copy.content = rewrittenPlaylist(sound);
                copy.bytes = copy.content.size();
            }
            plan.totalBytes += copy.bytes;
            plan.copies.push_back(std::move(copy));
            break;
        }
        taken.insert(destination);
        copyOf.insert(key, destination);
        return destination;
    }

  private:
    QByteArray rewrittenPlaylist(const QString& path) {
        PlaylistReader list;
        QByteArray out;
        if (!list.open(path)) return out;
        QString line;
        while (list.readLine(codec, line)) {
            // Comments and blank lines are written back unchanged; each line comes out as UTF-8
            // ending in a newline, whatever codec it was read with.
            const bool item = !PlaylistReader::isComment(line) && !line.trimmed().isEmpty();
            // A playlist listing a playlist is not followed: its line stays as it is.
            out += (item && !PlaylistReader::isPlaylist(line) ? place(line) : line).toUtf8();
            out += '\n';
        }
        return out;
    }

    QDir target;
    const LegacyCodec& codec;
    QHash<QString, QString> copyOf; // a source file (by its real path) -> its place in the backup
    QSet<QString> taken;            // names given out in this backup
};
} // namespace

SoundBackupPlan PlanSoundBackup(const QStringList& sounds, const QString& folder,
                                const LegacyCodec& codec) {
    BackupPlanner planner(folder, codec);
    for (const QString& sound : sounds)
        planner.plan.paths << planner.place(sound);
    return planner.plan;
}

namespace {
bool writeWhole(const SoundCopy& c, std::atomic<qint64>& copied, QString& error) {
    QSaveFile out(c.to);
    // The destination is tested before opening and again just before commit, so a file that
    // appeared meanwhile is not replaced.
    if (QFileInfo::exists(c.to) || !out.open(QIODevice::WriteOnly) ||
        out.write(c.content) != c.content.size() || QFileInfo::exists(c.to) || !out.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(c.to, out.errorString());
        return false;
    }
    copied += c.content.size();
    return true;
}

bool copyOne(const SoundCopy& c, const std::atomic<bool>& cancel, std::atomic<qint64>& copied,
             QString& error) {
    if (c.rewritten) return writeWhole(c, copied, error);
    QFile in(c.from);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read %1: %2").arg(c.from, in.errorString());
        return false;
    }
    // Written under a temporary name and renamed at the end; never over an existing file.
    QSaveFile out(c.to);
    if (QFileInfo::exists(c.to) || !out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write %1: %2")
                    .arg(c.to, QFileInfo::exists(c.to) ? QStringLiteral("the file exists")
                                                       : out.errorString());
        return false;
    }
    QByteArray chunk;
    while (!in.atEnd()) {
        if (cancel.load()) {
            out.cancelWriting();
            return false;
        }
        // Read in chunks of 1 MiB (1 << 20 bytes), with cancel checked before each chunk and
        // copied advanced after it, so progress and cancelling work on long files.
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            error = QStringLiteral("Cannot read %1: %2").arg(c.from, in.errorString());
            out.cancelWriting();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            error = QStringLiteral("Cannot write %1: %2").arg(c.to, out.errorString());
            out.cancelWriting();
            return false;
        }
        copied += chunk.size();
    }
    if (QFileInfo::exists(c.to) || !out.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(c.to, out.errorString());
        return false;
    }
    return true;
}
} // namespace

bool CopySounds(const std::vector<SoundCopy>& copies, const std::atomic<bool>& cancel,
                std::atomic<qint64>& copied, QString& error) {
    size_t done = 0;
    // Copies run in order and stop at the first failure or cancel.
    for (; done < copies.size(); ++done)
        if (!copyOne(copies[done], cancel, copied, error)) break;
    if (done == copies.size()) return true;
    // Only finished copies are removed. With five copies and the third failing, done is 2, so
    // copies 0 and 1 are removed; the third's unfinished save file was already discarded.
    for (size_t i = 0; i < done; ++i)
        QFile::remove(copies[i].to);
    return false;
}

void WriteBackupShow(const QString& target, const std::vector<CueRecord>& records,
                     const std::vector<CueExtras>& extras, const ShowOutputs& outputs,
                     bool withCompanion) {
    QByteArray bytes;
    bytes.reserve(qsizetype(records.size()) * kCueRecordSize);
    std::vector<uint64_t> fingerprints;
    fingerprints.reserve(records.size());
    for (const CueRecord& r : records) {
        const CueRecordBytes encoded = EncodeCueRecord(r);
        bytes.append(encoded.data(), qsizetype(encoded.size()));
        // The fingerprints, in record order, go with the extras into the companion's section text.
        fingerprints.push_back(RecordFingerprint(encoded));
    }
    const QString companion = CompanionPathOf(target);
    // An existing companion is rewritten even when none is asked for, so it matches the records
    // written here.
    if (withCompanion || QFileInfo::exists(companion)) {
        ReplaceWay way = ReplaceWay::Rename;
        WriteCompanionFile(companion, outputs, SectionTextOf(fingerprints, extras), nullptr, way);
    }
    try {
        ReplaceFileContents(target, bytes);
    } catch (const FileWriteError& e) {
        // A failure to write the cue file reaches the caller as a CueFileError.
        throw CueFileError(e.what());
    }
}
