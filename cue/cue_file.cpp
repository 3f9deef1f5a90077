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
    file.position = 0;
    file.readOnly = false;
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
    file.position = 0;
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
    file.position = index + 1;
    return DecodeCueline(bytes);
}

void WriteCueRecord(CueFileHandle& file, int index, const Cueline& record) {
    requireWritable(file);
    if (index < 0 || index > CueRecordCount(file)) fail("Seek beyond end of file");
    const CueRecordBytes bytes = EncodeCueline(record);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(file.fd, bytes.data() + done, bytes.size() - done,
                                   offsetOf(index) + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failErrno();
        }
        if (n == 0) fail("Disk full");
        done += size_t(n);
    }
    file.position = index + 1;
}

void MakeGapAt(CueFileHandle& file, int index) {
    requireWritable(file);
    const int n = CueRecordCount(file);
    for (int k = n; k >= index + 1; --k)
        WriteCueRecord(file, k, ReadCueRecord(file, k - 1));
}

void CloseGapAt(CueFileHandle& file, int index, int lastCueIndex) {
    requireWritable(file);
    // The list may be older than the file: only records the file holds move.
    lastCueIndex = std::min(lastCueIndex, CueRecordCount(file) - 1);
    if (lastCueIndex < index + 1) {
        file.position = lastCueIndex;
    } else {
        for (int k = index + 1; k <= lastCueIndex; ++k)
            WriteCueRecord(file, k - 1, ReadCueRecord(file, k));
    }
    TruncateCueFile(file);
}

void SwapCueRecords(CueFileHandle& file, int first, int second) {
    requireWritable(file);
    const Cueline a = ReadCueRecord(file, first);
    const Cueline b = ReadCueRecord(file, second);
    WriteCueRecord(file, second, a);
    WriteCueRecord(file, first, b);
}

void TruncateCueFile(CueFileHandle& file) {
    requireWritable(file);
    if (file.position < 0) fail("Invalid file position");
    // A cut never makes the file longer (a position past its end would pad it with zeros).
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) failErrno();
    if (offsetOf(file.position) >= st.st_size) return;
    if (::ftruncate(file.fd, offsetOf(file.position)) != 0) failErrno();
}
