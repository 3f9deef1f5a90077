#include "cue_file.h"

#include <QFile>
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
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) return false;
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    file.fd = fd;
    return true;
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
    requireOpen(file);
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
    const int n = CueRecordCount(file);
    for (int k = n; k >= index + 1; --k)
        WriteCueRecord(file, k, ReadCueRecord(file, k - 1));
}

void CloseGapAt(CueFileHandle& file, int index, int lastCueIndex) {
    requireOpen(file);
    if (lastCueIndex < index + 1) {
        file.position = lastCueIndex;
    } else {
        for (int k = index + 1; k <= lastCueIndex; ++k)
            WriteCueRecord(file, k - 1, ReadCueRecord(file, k));
    }
    TruncateCueFile(file);
}

void SwapCueRecords(CueFileHandle& file, int first, int second) {
    const Cueline a = ReadCueRecord(file, first);
    const Cueline b = ReadCueRecord(file, second);
    WriteCueRecord(file, second, a);
    WriteCueRecord(file, first, b);
}

void TruncateCueFile(CueFileHandle& file) {
    requireOpen(file);
    if (file.position < 0) fail("Invalid file position");
    if (::ftruncate(file.fd, offsetOf(file.position)) != 0) failErrno();
}
