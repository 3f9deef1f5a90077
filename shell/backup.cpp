#include "backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <sys/stat.h>

bool SameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false; // one of them does not exist, so they cannot be one file
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {
// "name.ext", "name (2).ext", "name (3).ext", ...
QString numbered(const QString& fileName, int n) {
    if (n == 1) return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? fileName : info.completeBaseName();
    return base + QStringLiteral(" (%1)").arg(n) + (suffix.isEmpty() ? QString() : "." + suffix);
}
} // namespace

SoundBackupPlan PlanSoundBackup(const QStringList& sounds, const QString& folder) {
    SoundBackupPlan plan;
    QHash<QString, QString> copyOf; // a source file (by its real path) -> its place in the backup
    QSet<QString> taken;            // names given out in this backup
    const QDir target(folder);
    for (const QString& sound : sounds) {
        const QFileInfo source(sound);
        if (!source.isFile()) {
            plan.missing << sound;
            plan.paths << sound;
            continue;
        }
        const QString key = source.canonicalFilePath();
        if (const auto it = copyOf.constFind(key); it != copyOf.constEnd()) {
            plan.paths << *it;
            continue;
        }
        QString destination;
        for (int n = 1;; ++n) {
            destination = target.filePath(numbered(source.fileName(), n));
            if (taken.contains(destination)) continue;
            if (SameFile(destination, sound)) break; // already there: nothing to copy
            if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) continue;
            plan.copies.push_back({sound, destination, source.size()});
            plan.totalBytes += source.size();
            break;
        }
        taken.insert(destination);
        copyOf.insert(key, destination);
        plan.paths << destination;
    }
    return plan;
}

namespace {
bool copyOne(const SoundCopy& c, const std::atomic<bool>& cancel, std::atomic<qint64>& copied,
             QString& error) {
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
    for (; done < copies.size(); ++done)
        if (!copyOne(copies[done], cancel, copied, error)) break;
    if (done == copies.size()) return true;
    for (size_t i = 0; i < done; ++i)
        QFile::remove(copies[i].to);
    return false;
}
