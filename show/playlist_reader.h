#pragma once
// The open playlist of a playlist cue, read line by line.
#include "code_page.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

class PlaylistReader {
  public:
    QFile file;
    bool atEnd = false;

    bool open(const QString& path) {
        file.close();
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly);
    }
    // The next line without its line end; false at the end of the file. Lines are UTF-8,
    // or the legacy code page when they are not valid UTF-8.
    bool readLine(const LegacyCodec& codec, QString& line) {
        if (!file.isOpen() || file.atEnd()) return false;
        QByteArray bytes = file.readLine();
        if (bytes.endsWith('\n')) bytes.chop(1);
        if (bytes.endsWith('\r')) bytes.chop(1);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        line = utf8.decode(bytes);
        if (utf8.hasError()) line = codec.decode(bytes);
        return true;
    }
    // The first line from the top that is neither a comment nor blank.
    bool firstItem(const LegacyCodec& codec, QString& line) {
        file.seek(0);
        while (readLine(codec, line))
            if (!isComment(line) && !line.trimmed().isEmpty()) return true;
        line.clear();
        return false;
    }
    static bool isComment(const QString& line) { return line.contains(QLatin1String("#EXT")); }
    // Only a regular file is played (a folder, device or pipe is none).
    static bool playable(const QString& path) { return QFileInfo(path).isFile(); }
    // The extension from the last "." on, compared as written (".M3U" is a sound file).
    static bool isPlaylist(const QString& path) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        return dot >= 0 && path.mid(dot) == QLatin1String(".m3u");
    }
};
