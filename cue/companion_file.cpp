/*
 * Finds, reads, sets aside and writes the companion file that sits beside a cue file.
 * ReadCompanionFile checks the path with lstat and stat before opening it, so a missing file gives
 * nothing and a file that is not regular or is too large is reported damaged. Otherwise it reads
 * the file into a bounded buffer and hands the bytes to ParseCompanion. KeepCompanionAside moves a
 * companion to a free stamped name with a single rename. WriteCompanionFile builds the text from
 * CompanionTextPieces, refuses it past kCompanionMaxBytes before the disk is touched, and then
 * lets ReplaceFileContents store it.
 */
#include "companion_file.h"

#include "cue_file.h"
#include "spliced_contents.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A ParsedCompanion's result starts as Damaged, so setting the problem alone reports damage.
ParsedCompanion damaged(const QString& problem) {
    ParsedCompanion parsed;
    parsed.problem = problem;
    return parsed;
}

// Reads errno as it stands, so it must be called before any other call can change errno.
QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// canonicalFilePath is empty for a path that does not exist, so a cue file not yet on the disk
// still gets a name: "/show/a.cue" gives "/show/a.cue.tambrel".
QString CompanionPathOf(const QString& cueFilePath) {
    const QFileInfo info(cueFilePath);
    const QString real = info.canonicalFilePath();
    return (real.isEmpty() ? info.absoluteFilePath() : real) + QStringLiteral(".tambrel");
}

std::optional<ParsedCompanion> ReadCompanionFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Only a missing entry means there is no companion. A dangling link passes lstat, fails the
    // stat below and is reported damaged.
    if (::lstat(native.constData(), &st) != 0 && errno == ENOENT) return std::nullopt;
    // Looked at before opening: a pipe or a device could block or never end.
    if (::stat(native.constData(), &st) != 0)
        return damaged(QStringLiteral("it cannot be read: %1").arg(lastError()));
    if (!S_ISREG(st.st_mode)) return damaged(QStringLiteral("it is not a file"));
    if (st.st_size > kCompanionMaxBytes)
        return damaged(QStringLiteral("it is larger than %1 MB").arg(kCompanionMaxBytes >> 20));
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return damaged(QStringLiteral("it cannot be read: %1").arg(lastError()));
    // One byte more than the reader takes: a file that grew meanwhile is still refused.
    QByteArray text(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is made before close, which could change errno.
            const QString problem = QStringLiteral("it cannot be read: %1").arg(lastError());
            ::close(fd);
            return damaged(problem);
        }
        if (n == 0) break;
        done += n;
        // A full buffer while its size is still within the limit means the file grew. The buffer
        // gains 4096 bytes and reading goes on, so a file that grew past the limit is read far
        // enough for ParseCompanion to refuse it.
        if (done == text.size() && text.size() <= kCompanionMaxBytes) text.resize(done + 4096);
    }
    ::close(fd);
    // The file may also have shrunk since stat, so only the bytes actually read are kept.
    text.truncate(done);
    return ParseCompanion(text);
}

QString KeepCompanionAside(const QString& path, const QString& why) {
    // The stamp has one-second resolution, so asides made within the same second are told apart by
    // the "-2" to "-100" suffixes.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString base = path + QLatin1Char('.') + why + QLatin1Char('-') + stamp;
    for (int n = 1; n <= 100; ++n) {
        QString aside = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        // exists follows links, so a dangling link is caught only by isSymLink.
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) continue;
        // rename(2) itself: a copy and a removal would not be whole.
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) ==
            0)
            return aside;
        // A failed rename is not retried under the next name.
        return QString();
    }
    return QString();
}

void WriteCompanionFile(const QString& path, const ShowOutputs& outputs,
                        const CompanionSectionText& current, const CompanionSectionText* previous,
                        ReplaceWay& way) {
    SplicedContents contents(-1);
    for (const QByteArray& piece : CompanionTextPieces(outputs, current, previous))
        contents.add(piece);
    // The size is checked before anything is written, so an oversized companion leaves the disk as
    // it was.
    if (contents.size() > kCompanionMaxBytes)
        throw CueFileError(QStringLiteral("The show's companion file %1 would be larger than %2 "
                                          "MB, so this change cannot be stored. Nothing was "
                                          "changed.")
                               .arg(path)
                               .arg(kCompanionMaxBytes >> 20)
                               .toStdString());
    try {
        ReplaceFileContents(path, contents, way);
    } catch (const FileWriteError& e) {
        throw CueFileError(e.what());
    }
}
