// The demo show: a few generated sound files, a playlist and a cue file of five cues, all
// made by the project's own code.
#include "demo_show.h"

#include "code_page.h"
#include "cue.h"
#include "cue_record.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cmath>

namespace {

// A 16-bit stereo WAV of a soft-edged tone (or two alternating tones).
bool writeTone(const QString& path, double seconds, double hz, double hz2 = 0) {
    const int rate = 44100;
    // For example, 3 seconds give 132300 frames, and at 4 bytes a frame 529200 bytes of data.
    const auto frames = quint32(seconds * rate);
    QByteArray data;
    data.reserve(int(frames * 4));
    for (quint32 i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // With a second tone, int(t * 2) is odd for every second half-second, so the tone switches
        // every 0.5 s: hz on [0, 0.5), hz2 on [0.5, 1), and so on.
        const double f = (hz2 > 0 && int(t * 2) % 2) ? hz2 : hz;
        // Ramps the level over the first and last 50 ms to avoid clicks; at t = 0.01 the edge is
        // 0.2.
        const double edge = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
        const auto v = qint16(std::lround(8000 * edge * std::sin(2 * M_PI * f * t)));
        char b[2];
        qToLittleEndian(v, b);
        // Writes the same sample to both the left and right channel.
        data.append(b, 2).append(b, 2);
    }
    QByteArray header(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
    header.replace(0, 4, "RIFF");
    // The RIFF size counts everything after its first 8 bytes: the 36 further header bytes plus
    // the data.
    put32(4, quint32(36 + data.size()));
    header.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    // WAV format fields: PCM, 2 channels, the rate, a byte rate of rate times 4, a block of 4
    // bytes, and 16 bits per sample.
    put16(20, 1);
    put16(22, 2);
    put32(24, rate);
    put32(28, rate * 4);
    put16(32, 4);
    put16(34, 16);
    header.replace(36, 4, "data");
    put32(40, quint32(data.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(header + data) > 0;
}

Cue cue(const QString& text, const QString& file) {
    Cue c;
    c.text = text;
    c.settings.soundFile = file;
    // Every demo cue fades over 20 tenths, that is 2 s, unless changed below.
    c.settings.fadeTenths = 20;
    return c;
}

} // namespace

QString MakeDemoShow(const QString& folderPath) {
    QDir dir(folderPath);
    // mkpath(".") creates the folder and any missing parents; it fails only when that cannot be
    // done.
    if (!dir.mkpath(QStringLiteral("."))) return QString();
    const QString folder = dir.absolutePath() + QLatin1Char('/');
    const bool ok =
        writeTone(folder + "doorbell.wav", 3, 660, 550) && writeTone(folder + "rain.wav", 8, 220) &&
        writeTone(folder + "phone.wav", 4, 880, 990) && writeTone(folder + "finale.wav", 6, 440);
    if (!ok) return QString();
    QFile playlist(folder + "playlist.m3u");
    if (!playlist.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    // The playlist holds absolute paths, one per line, so it does not depend on the reader's
    // working folder.
    playlist.write((folder + "doorbell.wav\n" + folder + "phone.wav\n").toUtf8());
    playlist.close();

    Cue cues[] = {
        cue("Pre-show: rain on the roof (background, loops)", folder + "rain.wav"),
        cue("Act 1, scene 1: the doorbell rings", folder + "doorbell.wav"),
        cue("The phone answers back (cross time 2 s to the right)", folder + "phone.wav"),
        cue("Interval music: the playlist", folder + "playlist.m3u"),
        cue("Finale (fades the rain out as it starts)", folder + "finale.wav"),
    };
    CueSettings& rain = cues[0].settings;
    rain.slot = SlotId::Background;
    rain.loop = true;
    rain.startLeft = rain.startRight = 60;
    rain.reverbMix = -8;
    rain.reverbTime = 1500;
    CueSettings& phone = cues[2].settings;
    phone.crossTenths = 20;
    phone.endLeft = 20;
    phone.endRight = 100;
    cues[4].settings.fadeTenths = 30;
    cues[4].settings.fadePrevious = true;
    QFile show(folder + "demo.cue");
    if (!show.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    const LegacyCodec codec;
    for (const Cue& c : cues) {
        const CueRecordBytes bytes = EncodeCueRecord(RecordFromCue(c, codec));
        // Each cue is one fixed-size record appended in list order; a short write gives up and
        // returns an empty path.
        if (show.write(bytes.data(), kCueRecordSize) != kCueRecordSize) return QString();
    }
    return folder + "demo.cue";
}
