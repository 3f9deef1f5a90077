#include "file_replace.h"

#include "spliced_contents.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The journal: a mark, the old contents' length, the old contents, their SHA-256. A journal
// is used only when it is whole, so a crash while it is written leaves the file as it was.
const QByteArray kJournalMark = QByteArrayLiteral("TAMBREL JOURNAL 1\n");
constexpr int kLengthBytes = 8;
constexpr int kHashBytes = 32;

[[noreturn]] void fail(const QString& what) {
    throw FileWriteError(what.toStdString());
}

QString describe(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The file a write really changes: the target of a symbolic link (followed to its end), or
// the path itself for a file that does not exist yet.
QString resolvedPath(const QString& path) {
    char resolved[PATH_MAX];
    if (::realpath(native(path).constData(), resolved) != nullptr)
        return QFile::decodeName(resolved);
    return QFileInfo(path).absoluteFilePath();
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

void syncFile(int fd, const QString& path) {
    if (::fsync(fd) != 0)
        fail(QStringLiteral("Cannot write %1 to the disk: %2").arg(path, describe(errno)));
}

// Makes a rename or a removal in the folder last. A folder that cannot be flushed (some
// network shares and old file systems say so) keeps it as well as it can: not an error.
void syncFolder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::fsync(fd) != 0) {
        // not flushed: see above
    }
    ::close(fd);
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (a network share's late write error) is seen.
    void close(const QString& path) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(QStringLiteral("Cannot write %1: %2").arg(path, describe(errno)));
    }

  private:
    int fd_;
};

QByteArray readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    QByteArray bytes(f.size(), Qt::Uninitialized);
    if (f.read(bytes.data(), bytes.size()) != bytes.size())
        fail(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    return bytes;
}

// Writes `contents` over the file's own contents and cuts it to their length, flushed. Their
// runs must not come from the file itself.
void writeInPlace(const QString& path, const SplicedContents& contents) {
    Fd fd(::open(native(path).constData(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) fail(QStringLiteral("Cannot write %1: %2").arg(path, describe(errno)));
    contents.writeTo(fd.get(), path);
    if (::ftruncate(fd.get(), contents.size()) != 0)
        fail(QStringLiteral("Cannot write %1: %2").arg(path, describe(errno)));
    syncFile(fd.get(), path);
    fd.close(path);
}

QString newFileNameBeside(const QString& target) {
    static std::atomic<unsigned> counter{0};
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".new-%1-%2").arg(::getpid()).arg(counter.fetch_add(1));
}

bool renameRefused(int error) {
    // What file systems that cannot replace a file by a rename answer.
    return error == EBUSY || error == EPERM || error == ETXTBSY || error == EXDEV ||
           error == ENOTSUP || error == EINVAL;
}

// Returns false when the folder refused the rename over the file (nothing changed then).
bool replaceByRename(const QString& target, const SplicedContents& contents) {
    struct stat old {};
    const bool exists = ::stat(native(target).constData(), &old) == 0;
    const QString fresh = newFileNameBeside(target);
    Fd fd(::open(native(fresh).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        fail(QStringLiteral("Cannot write beside %1 (%2), so it cannot be changed safely.")
                 .arg(target, describe(errno)));
    struct Removal {
        const QString& path;
        bool armed = true;
        ~Removal() {
            if (armed) ::unlink(native(path).constData());
        }
    } removal{fresh};
    if (exists) {
        // A file system that keeps no modes (a USB stick's FAT) may refuse the mode, and only
        // the superuser may give a file away: the copy keeps what the file system allows.
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) {
        }
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        }
    }
    contents.writeTo(fd.get(), fresh);
    syncFile(fd.get(), fresh);
    fd.close(fresh);
    if (::rename(native(fresh).constData(), native(target).constData()) != 0) {
        const int error = errno;
        if (exists && renameRefused(error)) return false;
        fail(QStringLiteral("Cannot write %1: %2").arg(target, describe(error)));
    }
    removal.armed = false;
    syncFolder(folderOf(target));
    return true;
}

QByteArray journalHead(const QByteArray& old) {
    QByteArray length(kLengthBytes, '\0');
    qToLittleEndian<quint64>(quint64(old.size()), length.data());
    return kJournalMark + length;
}

// The old contents a whole journal holds; false for a journal cut short or damaged.
bool contentsOfJournal(const QByteArray& journal, QByteArray& old) {
    const qsizetype head = kJournalMark.size() + kLengthBytes;
    if (journal.size() < head + kHashBytes || !journal.startsWith(kJournalMark)) return false;
    const quint64 length = qFromLittleEndian<quint64>(journal.constData() + kJournalMark.size());
    if (length != quint64(journal.size() - head - kHashBytes)) return false;
    old = journal.mid(head, qsizetype(length));
    return QCryptographicHash::hash(old, QCryptographicHash::Sha256) == journal.right(kHashBytes);
}

// Runs of the file itself are copied from the journal's copy of it, not from the file while
// it is written over.
void replaceThroughJournal(const QString& target, const SplicedContents& update) {
    const QString journal = JournalPathOf(target);
    const QByteArray old = readWhole(target);
    const QByteArray head = journalHead(old);
    {
        Fd fd(::open(native(journal).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            fail(QStringLiteral("Cannot write beside %1 (%2), so it cannot be changed safely.")
                     .arg(target, describe(errno)));
        SplicedContents contents(-1);
        contents.add(head);
        contents.add(old);
        contents.add(QCryptographicHash::hash(old, QCryptographicHash::Sha256));
        contents.writeTo(fd.get(), journal);
        syncFile(fd.get(), journal);
        fd.close(journal);
    }
    syncFolder(folderOf(target));
    {
        Fd saved(::open(native(journal).constData(), O_RDONLY | O_CLOEXEC));
        if (saved.get() < 0)
            fail(QStringLiteral("Cannot read %1: %2").arg(journal, describe(errno)));
        writeInPlace(target,
                     update.copiesFrom(target) ? update.rebased(saved.get(), head.size()) : update);
    }
    if (::unlink(native(journal).constData()) != 0)
        fail(QStringLiteral("Cannot remove %1: %2").arg(journal, describe(errno)));
    syncFolder(folderOf(target));
}

} // namespace

void ReplaceFileContents(const QString& path, const SplicedContents& contents, ReplaceWay& way) {
    const QString target = resolvedPath(path);
    if (way == ReplaceWay::Rename && replaceByRename(target, contents)) return;
    way = ReplaceWay::Journal;
    replaceThroughJournal(target, contents);
}

void ReplaceFileContents(const QString& path, const QByteArray& bytes) {
    SplicedContents contents(-1);
    contents.add(bytes);
    ReplaceWay way = ReplaceWay::Rename;
    ReplaceFileContents(path, contents, way);
}

QString JournalPathOf(const QString& path) {
    return resolvedPath(path) + QStringLiteral(".journal");
}

InterruptedWrite RecoverInterruptedWrite(const QString& path) {
    const QString target = resolvedPath(path);
    const QFileInfo info(target);
    QDir folder = info.absoluteDir();
    const QStringList leftovers =
        folder.entryList({QLatin1Char('.') + info.fileName() + QStringLiteral(".new-*")},
                         QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers)
        folder.remove(name);

    const QString journal = JournalPathOf(target);
    if (!QFileInfo::exists(journal)) return InterruptedWrite::None;
    QByteArray old;
    if (!contentsOfJournal(readWhole(journal), old)) {
        if (!QFile::remove(journal)) fail(QStringLiteral("Cannot remove %1").arg(journal));
        syncFolder(folderOf(target));
        return InterruptedWrite::Unused;
    }
    SplicedContents contents(-1);
    contents.add(old);
    writeInPlace(target, contents);
    if (!QFile::remove(journal)) fail(QStringLiteral("Cannot remove %1").arg(journal));
    syncFolder(folderOf(target));
    return InterruptedWrite::Restored;
}

bool SameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false; // one of them does not exist, so they cannot be one file
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
