#include "cue_file.h"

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

// The first `size` bytes of the open file.
QByteArray readBytes(int fd, off_t size) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failErrno();
        if (n == 0) fail("Read beyond end of file");
        done += n;
    }
    return bytes;
}

// The whole file as this handle reads it, for a change; refused when the file on disk is no
// longer the version that was read.
QByteArray readWholeFile(const CueFileHandle& file) {
    requireWritable(file);
    struct stat st {};
    if (::stat(QFile::encodeName(file.path).constData(), &st) != 0 ||
        identityOf(st) != file.readFrom)
        throw CueFileChangedError(
            QStringLiteral("The cue file %1 was changed by another program after it was read. "
                           "Nothing was written: the show has been read again from the file. "
                           "Please check the list and make the change again.")
                .arg(file.path)
                .toLocal8Bit()
                .toStdString());
    return readBytes(file.fd, st.st_size);
}

// Makes `bytes` the file's contents, whole or not at all, and reads the new file from then on.
void replaceContents(CueFileHandle& file, const QByteArray& bytes) {
    try {
        ReplaceFileContents(file.path, bytes, file.replaceWay);
    } catch (const FileWriteError& e) {
        throw CueFileError(e.what());
    }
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
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        file.readOnly = fd >= 0;
    }
    if (fd < 0) {
        file.openError = errno;
        return false;
    }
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
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) failErrno();
}

int CueRecordCount(const CueFileHandle& file) {
    requireOpen(file);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) failErrno();
    return int(st.st_size / kCueRecordSize);
}

int CueTrailingBytes(const CueFileHandle& file) {
    requireOpen(file);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) failErrno();
    return int(st.st_size % kCueRecordSize);
}

QByteArray ReadCueFileContents(const CueFileHandle& file) {
    requireOpen(file);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) failErrno();
    return readBytes(file.fd, st.st_size);
}

Cueline ReadCueRecord(CueFileHandle& file, int index) {
    requireOpen(file);
    if (index < 0 || index >= CueRecordCount(file)) fail("Read beyond end of file");
    CueRecordBytes bytes{};
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(file.fd, bytes.data() + done, bytes.size() - done,
                                  offsetOf(index) + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failErrno();
        }
        if (n == 0) fail("Read beyond end of file");
        done += size_t(n);
    }
    return DecodeCueline(bytes);
}

void WriteCueRecord(CueFileHandle& file, int index, const Cueline& record) {
    QByteArray bytes = readWholeFile(file);
    if (index < 0 || index > int(bytes.size() / kCueRecordSize)) fail("Seek beyond end of file");
    const CueRecordBytes encoded = EncodeCueline(record);
    const qsizetype at = qsizetype(offsetOf(index));
    if (bytes.size() < at + kCueRecordSize) bytes.resize(at + kCueRecordSize);
    std::memcpy(bytes.data() + at, encoded.data(), encoded.size());
    replaceContents(file, bytes);
}

void InsertCueRecord(CueFileHandle& file, int index, const Cueline& record) {
    QByteArray bytes = readWholeFile(file);
    const int count = int(bytes.size() / kCueRecordSize);
    if (index < 0 || index > count) fail("Seek beyond end of file");
    const CueRecordBytes encoded = EncodeCueline(record);
    bytes.truncate(qsizetype(offsetOf(count))); // the records move over any part of one
    bytes.insert(qsizetype(offsetOf(index)), reinterpret_cast<const char*>(encoded.data()),
                 qsizetype(encoded.size()));
    replaceContents(file, bytes);
}

void DeleteCueRecord(CueFileHandle& file, int index) {
    QByteArray bytes = readWholeFile(file);
    const int count = int(bytes.size() / kCueRecordSize);
    if (index < 0 || index >= count) fail("Read beyond end of file");
    bytes.truncate(qsizetype(offsetOf(count)));
    bytes.remove(qsizetype(offsetOf(index)), kCueRecordSize);
    replaceContents(file, bytes);
}

void SwapCueRecords(CueFileHandle& file, int first, int second) {
    QByteArray bytes = readWholeFile(file);
    const int count = int(bytes.size() / kCueRecordSize);
    if (first < 0 || second < 0 || first >= count || second >= count)
        fail("Read beyond end of file");
    const QByteArray a = bytes.mid(qsizetype(offsetOf(first)), kCueRecordSize);
    const QByteArray b = bytes.mid(qsizetype(offsetOf(second)), kCueRecordSize);
    bytes.replace(qsizetype(offsetOf(first)), kCueRecordSize, b);
    bytes.replace(qsizetype(offsetOf(second)), kCueRecordSize, a);
    replaceContents(file, bytes);
}
