/*
 * Builds a file's new contents as an ordered list of pieces and writes them out. copy records a
 * run of the source file, add keeps new bytes, and writeTo lays each piece right after the one
 * before, starting at byte 0 of the target. Runs of 16 MiB or more go through copy_file_range;
 * smaller runs go through a buffer of at most 1 MiB. Every failure is raised as FileWriteError
 * naming the path. rebased points the same list at a copy of the source.
 */
#include "spliced_contents.h"

#include "file_replace.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void failWriting(const QString& path, const QString& why) {
    throw FileWriteError(QStringLiteral("Cannot write %1: %2").arg(path, why).toStdString());
}

[[noreturn]] void failErrno(const QString& path) {
    failWriting(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// pwrite may write fewer bytes than asked, so this loops and retries on EINTR. A return of 0 ends
// the loop with an error instead of letting it spin.
void writeAll(int fd, const char* data, off_t length, off_t at, const QString& path) {
    off_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(length - done), at + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failErrno(path);
        if (n == 0) failWriting(path, QStringLiteral("the disk is full"));
        done += n;
    }
}

// Reads exactly `length` bytes at `offset`; a source that ends sooner was changed meanwhile.
void readAll(int fd, char* into, off_t length, off_t offset, const QString& path) {
    off_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, into + done, size_t(length - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failErrno(path);
        if (n == 0) failWriting(path, QStringLiteral("the file being copied ended early"));
        done += n;
    }
}

// Through a buffer, where the kernel cannot copy between the two files itself.
void copyThroughMemory(int from, off_t offset, off_t length, int to, off_t at,
                       const QString& path) {
    constexpr off_t kChunk = 1 << 20;
    // The buffer is the smaller of the run and 1 MiB. A 300-byte run allocates 300 bytes; a 2.5
    // MiB run takes three passes of 1, 1 and 0.5 MiB through the same buffer.
    QByteArray buffer(qsizetype(std::min(length, kChunk)), Qt::Uninitialized);
    for (off_t done = 0; done < length;) {
        const off_t part = std::min(length - done, kChunk);
        readAll(from, buffer.data(), part, offset + done, path);
        writeAll(to, buffer.constData(), part, at + done, path);
        done += part;
    }
}

void copyRun(int from, off_t offset, off_t length, int to, off_t at, const QString& path) {
    // The kernel's copy pays off for big runs; a small one goes faster through one buffer.
    constexpr off_t kKernelCopyFrom = 16 << 20;
    if (length < kKernelCopyFrom) return copyThroughMemory(from, offset, length, to, at, path);
    off_t in = offset, out = at, left = length;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(left), 0);
        if (n < 0 && errno == EINTR) continue;
        // These errors mean the kernel cannot copy between this pair of files. copy_file_range has
        // already advanced in and out past the bytes it did copy, so the fallback copies only the
        // remaining bytes.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
                      errno == EBADF))
            return copyThroughMemory(from, in, left, to, out, path);
        if (n < 0) failErrno(path);
        if (n == 0) failWriting(path, QStringLiteral("the file being copied ended early"));
        left -= n;
    }
}

} // namespace

void SplicedContents::copy(off_t offset, off_t length) {
    if (length <= 0) return;
    pieces_.push_back({offset, length, {}});
    size_ += length;
}

void SplicedContents::add(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    pieces_.push_back({0, off_t(bytes.size()), bytes});
    size_ += off_t(bytes.size());
}

void SplicedContents::writeTo(int fd, const QString& path) const {
    off_t at = 0;
    for (const Piece& piece : pieces_) {
        // An empty bytes array marks a run. add never stores empty bytes, so new bytes are never
        // mistaken for a run.
        if (piece.bytes.isEmpty())
            copyRun(sourceFd_, piece.offset, piece.length, fd, at, path);
        else
            writeAll(fd, piece.bytes.constData(), piece.length, at, path);
        at += piece.length;
    }
}

bool SplicedContents::copiesFrom(const QString& path) const {
    struct stat source {
    }, file{};
    // Device and inode are compared, so another path to the same file still counts as the source.
    // A negative fd or a failed stat gives false.
    return sourceFd_ >= 0 && ::fstat(sourceFd_, &source) == 0 &&
           ::stat(QFile::encodeName(path).constData(), &file) == 0 &&
           source.st_dev == file.st_dev && source.st_ino == file.st_ino;
}

SplicedContents SplicedContents::rebased(int sourceFd, off_t shift) const {
    SplicedContents moved(*this);
    moved.sourceFd_ = sourceFd;
    for (Piece& piece : moved.pieces_)
        if (piece.bytes.isEmpty()) piece.offset += shift;
    return moved;
}
