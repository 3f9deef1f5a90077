#pragma once
// The open playlist of a playlist cue, read line by line.
#include "code_page.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class PlaylistReader {
  public:
    // What a playlist is read for: a line longer than any path is skipped, and reading ends
    // after this many lines or bytes (each pass from the top), so that no file can hold the
    // window; takeSkipped() says what was left out.
    static constexpr qint64 kMaxLineBytes = 4096;
    static constexpr int kMaxLines = 5000;
    static constexpr qint64 kMaxBytes = 1 << 20;

    QFile file;
    bool atEnd = false;

    bool open(const QString& path) {
        file.close();
        file.setFileName(path);
        lineNumber_ = 0;
        longLines_ = 0;
        cutShort_ = longTold_ = cutTold_ = false;
        name_ = QFileInfo(path).fileName();
        // Only a regular file is read: a pipe or a device would block or never end. Opened
        // without waiting and checked once open, so nothing can take its place in between.
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    // The next line without its line end; false at the end of the file or of what is read.
    // Lines are UTF-8, or the legacy code page when they are not valid UTF-8.
    bool readLine(const LegacyCodec& codec, QString& line) {
        while (file.isOpen() && !file.atEnd()) {
            if (file.pos() == 0) lineNumber_ = 0; // a pass from the top has its own bound
            if (lineNumber_ >= kMaxLines || file.pos() >= kMaxBytes) {
                cutShort_ = true;
                return false;
            }
            ++lineNumber_;
            QByteArray bytes = file.readLine(kMaxLineBytes + 1);
            if (!bytes.endsWith('\n') && !file.atEnd()) {
                skipRestOfLine();
                ++longLines_;
                continue;
            }
            if (bytes.endsWith('\n')) bytes.chop(1);
            if (bytes.endsWith('\r')) bytes.chop(1);
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            line = utf8.decode(bytes);
            if (utf8.hasError()) line = codec.decode(bytes);
            return true;
        }
        return false;
    }
    // The first line from the top that is neither a comment nor blank.
    bool firstItem(const LegacyCodec& codec, QString& line) {
        file.seek(0);
        while (readLine(codec, line))
            if (!isComment(line) && !line.trimmed().isEmpty()) return true;
        line.clear();
        return false;
    }
    // What was left out since the file was opened, each kind said once; empty when nothing
    // was (or it has been said).
    QString takeSkipped() {
        QStringList parts;
        if (longLines_ > 0 && !longTold_) {
            longTold_ = true;
            parts << QStringLiteral("%1 line(s) longer than %2 characters")
                         .arg(longLines_)
                         .arg(kMaxLineBytes);
        }
        if (cutShort_ && !cutTold_) {
            cutTold_ = true;
            parts << QStringLiteral("everything after the first %1 lines or %2 MB")
                         .arg(kMaxLines)
                         .arg(kMaxBytes >> 20);
        }
        if (parts.isEmpty()) return QString();
        return QStringLiteral("Parts of the playlist ") + name_ +
               QStringLiteral(" were skipped: ") + parts.join(QStringLiteral(" and ")) +
               QLatin1Char('.');
    }
    static bool isComment(const QString& line) { return line.contains(QLatin1String("#EXT")); }
    // Only a regular file is played (a folder, device or pipe is none).
    static bool playable(const QString& path) { return QFileInfo(path).isFile(); }
    // The extension from the last "." on, compared as written (".M3U" is a sound file).
    static bool isPlaylist(const QString& path) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        return dot >= 0 && path.mid(dot) == QLatin1String(".m3u");
    }

  private:
    // Reads past the rest of an over-long line, no further than the bytes read at most.
    void skipRestOfLine() {
        char chunk[64 * 1024];
        while (!file.atEnd() && file.pos() < kMaxBytes) {
            const qint64 n = file.readLine(chunk, sizeof chunk);
            if (n <= 0 || chunk[n - 1] == '\n') break;
        }
    }

    QString name_;
    int lineNumber_ = 0;
    int longLines_ = 0;
    bool cutShort_ = false;
    bool longTold_ = false;
    bool cutTold_ = false;
};
