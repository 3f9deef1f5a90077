/*
 * Keeps one cue file open through a CueFileHandle and reads and rewrites its 444-byte records by
 * index. OpenCueFile fills the handle, including the identity of the version it opened. Every
 * change first compares the file now at the path with that identity. It then lists the new
 * contents as ranges of the current file and newly encoded records and passes them to
 * ReplaceFileContents. Afterwards the handle reopens the path and takes the new identity, so the
 * next change is checked against what was just written.
 */
#include "cue_file.h"

#include "spliced_contents.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    throw CueFileError(what);
}
// Must run straight after the failing call, while errno still holds that call's value.
[[noreturn]] void failErrno() {
    throw CueFileError(std::strerror(errno));
}

void requireOpen(const CueFileHandle& f) {
    if (!f.isOpen()) fail("File not open");
}

void requireWritable(const CueFileHandle& f) {
    requireOpen(f);
    if (f.readOnly)
        fail("The cue file is read-only, so it cannot be changed. Nothing was changed.");
}

// Widened before multiplying: record 5,000,000 starts at byte 2,220,000,000, past what an int
// holds.
off_t offsetOf(long long record) {
    return off_t(record) * kCueRecordSize;
}

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedSeconds = st.st_mtim.tv_sec;
    id.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return id;
}

// Reads exactly `length` bytes at `offset`.
void readExactly(int fd, char* into, size_t length, off_t offset) {
    size_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked, so the loop resumes where it stopped; an
        // interrupted call is retried, and 0 means the file ended first.
        const ssize_t n = ::pread(fd, into + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failErrno();
        if (n == 0) fail("Read beyond end of file");
        done += size_t(n);
    }
}

// The size of the file as this handle reads it, for a change; refused when the file on disk is
// no longer the version that was read.
off_t unchangedSize(const CueFileHandle& file) {
    requireWritable(file);
    struct stat st {};
    // The path is checked, not the descriptor, since a file replaced at the path would not show
    // through the old descriptor; a missing file counts as changed.
    if (::stat(QFile::encodeName(file.path).constData(), &st) != 0 ||
        identityOf(st) != file.readFrom)
        throw CueFileChangedError(
            QStringLiteral("The cue file %1 was changed by another program after it was read. "
                           "Nothing was written: the show has been read again from the file. "
                           "Please check the list and make the change again.")
                .arg(file.path)
                .toLocal8Bit()
                .toStdString());
    return st.st_size;
}

QByteArray recordBytes(const CueFileHandle& file, int index) {
    QByteArray bytes(kCueRecordSize, Qt::Uninitialized);
    readExactly(file.fd, bytes.data(), size_t(kCueRecordSize), offsetOf(index));
    return bytes;
}

QByteArray encoded(const CueRecord& record) {
    const CueRecordBytes bytes = EncodeCueRecord(record);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Makes `contents` the file's contents, whole or not at all, and reads the new file from then
// on.
void replaceContents(CueFileHandle& file, const SplicedContents& contents) {
    try {
        ReplaceFileContents(file.path, contents, file.replaceWay);
    } catch (const FileWriteError& e) {
        throw CueFileError(e.what());
    }
    // Reopened by path so later reads and checks follow the new file; the old descriptor is closed
    // only after this succeeds, so a failure here leaves the handle as it was.
    const int fd = ::open(QFile::encodeName(file.path).constData(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        failErrno();
    }
    ::close(file.fd);
    file.fd = fd;
    file.readFrom = identityOf(st);
}

} // namespace

CueFileHandle::~CueFileHandle() {
    if (fd >= 0) ::close(fd);
}

bool OpenCueFile(CueFileHandle& file, const QString& path) {
    // Reusing a handle closes its earlier descriptor; an empty encoded path fails with ENOENT,
    // which CueFileOpenProblem treats as a missing file.
    if (file.isOpen()) {
        ::close(file.fd);
        file.fd = -1;
    }
    file.path = path;
    file.readOnly = false;
    file.replaceWay = ReplaceWay::Rename;
    file.openError = ENOENT;
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) return false;
    // Looked at before opening: opening a pipe or a device could block or read forever.
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        file.openError = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        file.openError = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return false;
    }
    // O_NONBLOCK keeps the open from waiting should the path have become a pipe since the stat; no
    // write permission or a read-only medium retries the open read-only.
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        file.readOnly = fd >= 0;
    }
    if (fd < 0) {
        file.openError = errno;
        return false;
    }
    // This fstat checks the file actually opened, and its identity becomes readFrom.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) { // replaced meanwhile
        ::close(fd);
        file.openError = ENODEV;
        return false;
    }
    file.openError = 0;
    file.fd = fd;
    file.readFrom = identityOf(st);
    return true;
}

QString CueFileOpenProblem(const CueFileHandle& file) {
    switch (file.openError) {
    case 0:
    case ENOENT:
    case ENOTDIR:
        return QString();
    case EISDIR:
        return QStringLiteral("The cue file %1 is a folder, not a cue file.").arg(file.path);
    case ENODEV:
        return QStringLiteral("The cue file %1 is not a regular file (a device or a pipe).")
            .arg(file.path);
    case EACCES:
    case EPERM:
        return QStringLiteral("The cue file %1 exists but may not be read (no permission).")
            .arg(file.path);
    default:
        return QStringLiteral("The cue file %1 cannot be opened: %2")
            .arg(file.path, QString::fromLocal8Bit(std::strerror(file.openError)));
    }
}

void CloseCueFile(CueFileHandle& file) {
    requireOpen(file);
    // Marked closed before close is called, so even when close reports an error the destructor
    // does not close the number again.
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) failErrno();
}

int CueRecordCount(const CueFileHandle& file) {
    requireOpen(file);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) failErrno();
    // A 1,000-byte file holds 2 records and 112 trailing bytes, which CueTrailingBytes reports.
    return int(st.st_size / kCueRecordSize);
}

int CueTrailingBytes(const CueFileHandle& file) {
    requireOpen(file);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) failErrno();
    return int(st.st_size % kCueRecordSize);
}

void ReadCueRecordBytes(const CueFileHandle& file, int first, std::span<CueRecordBytes> into) {
    requireOpen(file);
    readExactly(file.fd, reinterpret_cast<char*>(into.data()), into.size_bytes(), offsetOf(first));
}

CueRecord ReadCueRecord(CueFileHandle& file, int index) {
    requireOpen(file);
    if (index < 0 || index >= CueRecordCount(file)) fail("Read beyond end of file");
    CueRecordBytes bytes{};
    ReadCueRecordBytes(file, index, std::span(&bytes, 1));
    return DecodeCueRecord(bytes);
}

void CheckCueFileUnchanged(const CueFileHandle& file) {
    (void)unchangedSize(file);
}

void WriteCueRecord(CueFileHandle& file, int index, const CueRecord& record) {
    const off_t size = unchangedSize(file);
    // An index equal to the count appends: with 3 records, indexes 0..3 are accepted.
    if (index < 0 || index > int(size / kCueRecordSize)) fail("Seek beyond end of file");
    const off_t at = offsetOf(index);
    SplicedContents contents(file.fd);
    // Everything before the record, the new record, then everything after its 444 bytes, a
    // trailing part record included.
    contents.copy(0, at);
    contents.add(encoded(record));
    contents.copy(at + kCueRecordSize, size - at - kCueRecordSize); // none after an added one
    replaceContents(file, contents);
}

void InsertCueRecords(CueFileHandle& file, int index, std::span<const CueRecord> records) {
    const int count = int(unchangedSize(file) / kCueRecordSize);
    if (index < 0 || index > count) fail("Seek beyond end of file");
    SplicedContents contents(file.fd);
    // The moved records are copied only up to the last whole record, so a trailing part record is
    // dropped: with 3 records plus 100 bytes, inserting at 1 keeps bytes 0..443, then the new
    // records, then bytes 444..1331.
    contents.copy(0, offsetOf(index));
    for (const CueRecord& record : records)
        contents.add(encoded(record));
    contents.copy(offsetOf(index), offsetOf(count) - offsetOf(index));
    replaceContents(file, contents);
}

void InsertCueRecord(CueFileHandle& file, int index, const CueRecord& record) {
    InsertCueRecords(file, index, std::span(&record, 1));
}

void DeleteCueRecords(CueFileHandle& file, int index, int removed) {
    const int count = int(unchangedSize(file) / kCueRecordSize);
    if (index < 0 || removed < 0 || index + removed > count) fail("Read beyond end of file");
    SplicedContents contents(file.fd);
    contents.copy(0, offsetOf(index));
    // Also copies only to the last whole record; removed may be 0, which still rewrites the file
    // without any trailing part.
    contents.copy(offsetOf(index + removed), offsetOf(count) - offsetOf(index + removed));
    replaceContents(file, contents);
}

void DeleteCueRecord(CueFileHandle& file, int index) {
    DeleteCueRecords(file, index, 1);
}

void SwapCueRecords(CueFileHandle& file, int first, int second) {
    const off_t size = unchangedSize(file);
    const int count = int(size / kCueRecordSize);
    if (first < 0 || second < 0 || first >= count || second >= count)
        fail("Read beyond end of file");
    // first == second gives top == bottom, so the record is written back in place.
    const auto [top, bottom] = std::minmax(first, second);
    SplicedContents contents(file.fd);
    contents.copy(0, offsetOf(top));
    // Both records are read from the current descriptor before the replacement; swapping 5 and 2
    // gives records 0–1, 5, 3–4, 2, then everything from record 6 on.
    contents.add(recordBytes(file, bottom));
    if (bottom > top) {
        contents.copy(offsetOf(top + 1), offsetOf(bottom) - offsetOf(top + 1));
        contents.add(recordBytes(file, top));
    }
    contents.copy(offsetOf(bottom + 1), size - offsetOf(bottom + 1));
    replaceContents(file, contents);
}
