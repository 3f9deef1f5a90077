#pragma once
// The readers under test open files by path, as they do in the program: each input is
// written to a file of its own name in a folder the process removes when it ends.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

inline QString WorkFolder() {
    static const QTemporaryDir dir;
    return dir.path();
}

// Replaces the file `name` in the work folder with the input and gives its path.
inline QString WriteInput(const char* name, const uint8_t* data, size_t size) {
    const QString path = WorkFolder() + QLatin1Char('/') + QLatin1String(name);
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) __builtin_trap(); // a folder we cannot write in would fuzz nothing
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) __builtin_trap();
        done += size_t(n);
    }
    ::close(fd);
    return path;
}

} // namespace fuzz
