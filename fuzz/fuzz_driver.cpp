// A deterministic mutation fuzzer for the inputs that come from outside: cue records, the
// cue parse, playlists, the settings file and sound files through the audio library. Run
// it built with the sanitizers (scripts/fuzz.sh); a crash leaves its input in the working
// folder as fuzz-crash-<target>.bin.
//
//   tambrel-fuzz <record|playlist|settings|sound> <seconds> [seed]
#include "audio_engine.h"
#include "code_page.h"
#include "cue.h"
#include "cue_record.h"
#include "fixtures.h"
#include "font_prefs.h"
#include "main_window.h"
#include "midi_mapping.h"
#include "osc_packet.h"
#include "playlist_reader.h"
#include "prefs_store.h"
#include "remote_settings.h"
#include "time_limits.h"
#include "window_place.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace {

using Bytes = QByteArray;
using Clock = std::chrono::steady_clock;

// Flips, overwrites with boundary values, inserts, deletes and repeats bytes.
Bytes mutate(Bytes in, std::mt19937& rng) {
    auto pick = [&](size_t n) { return size_t(rng() % std::max<size_t>(n, 1)); };
    // Each call makes one to eight edits. pick(n) gives 0..n-1, and gives 0 when n is 0 because n
    // is raised to 1, so every draw stays in range even on an empty input.
    const int edits = 1 + int(pick(8));
    for (int e = 0; e < edits; ++e) {
        // The position runs from 0 to the current size, so inserts can also append at the end.
        const size_t at = pick(size_t(in.size()) + 1);
        switch (pick(6)) {
        case 0:
            // Case 0 flips one bit of one byte. The position is wrapped because at may equal the
            // size.
            if (!in.isEmpty()) in[qsizetype(at % size_t(in.size()))] ^= char(1 << pick(8));
            break;
        case 1: {
            // Case 1 writes a boundary value little-endian over up to four bytes, cut short at the
            // end: 0x80000000 at position 2 of a four-byte input writes only its two low bytes,
            // both 0x00.
            static const uint32_t values[] = {0,          1,          0x7F,  0x80, 0xFF, 0x7FFFFFFF,
                                              0x80000000, 0xFFFFFFFF, 44100, 8,    16,   65535};
            const uint32_t v = values[pick(std::size(values))];
            for (int k = 0; k < 4 && qsizetype(at) + k < in.size(); ++k)
                in[qsizetype(at) + k] = char(v >> (8 * k));
            break;
        }
        case 2:
            // Case 2 inserts a run of 1 to 64 copies of one random byte.
            in.insert(qsizetype(at), Bytes(qsizetype(1 + pick(64)), char(rng())));
            break;
        case 3:
            // Case 3 deletes 1 to 256 bytes. QByteArray::remove truncates at at when fewer remain,
            // and does nothing when at equals the size.
            in.remove(qsizetype(at), qsizetype(1 + pick(256)));
            break;
        case 4:
            if (!in.isEmpty())
                in.insert(qsizetype(at), in.mid(qsizetype(pick(size_t(in.size()))), 32));
            break;
        default:
            // The remaining case overwrites one byte with a random value.
            if (!in.isEmpty()) in[qsizetype(at % size_t(in.size()))] = char(rng());
        }
    }
    // Inserts can grow an input on every edit, so the result is cut to its first 4 MiB.
    return in.left(4 << 20);
}

// A file that cannot be opened is left as it was, with no report.
void writeAll(const QString& path, const Bytes& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// The record decoder and the parse that turns a record into playback values.
void runRecord(const Bytes& input, const LegacyCodec& codec) {
    // raw is zeroed first, so an input shorter than a record leaves the rest zero, and a longer
    // one is cut at the record's size.
    CueRecordBytes raw{};
    std::memcpy(raw.data(), input.constData(), std::min<size_t>(raw.size(), size_t(input.size())));
    const CueRecord r = DecodeCueRecord(raw);
    const Cue cue = CueFromRecord(r, codec);
    // The volatile store keeps the converted fade and cross times in use, so the conversions are
    // not dropped. The decoded record is then encoded back.
    volatile int sink = TenthsToMs(cue.settings.fadeTenths) + TenthsToMs(cue.settings.crossTenths);
    (void)sink;
    (void)EncodeCueRecord(r);
}

void runPlaylist(const Bytes& input, const QString& path, const LegacyCodec& codec) {
    writeAll(path, input);
    PlaylistReader p;
    // An input the reader refuses ends the run here.
    if (!p.open(path)) return;
    QString line;
    int items = 0;
    // The count of non-comment lines stops the loop at 100000 items.
    while (p.readLine(codec, line) && items < 100000)
        if (!PlaylistReader::isComment(line)) ++items;
    // firstItem is asked after the end was reached, so the file is read again from the top.
    p.firstItem(codec, line);
}

void runSettings(const Bytes& input, const QString& confFile) {
    // The input replaces the file that main took from QSettings for this organization and
    // application, the file the preferences are read from.
    writeAll(confFile, input);
    PrefsStore prefs;
    const QString s = QStringLiteral("Settings");
    for (const char* key : {"Top", "Left", "Width", "Height", "FadeDur", "PlayKey", "Device",
                            "BassLevel", "Buffer", "Update"})
        (void)prefs.readInteger(s, QLatin1String(key), 0);
    (void)prefs.readString(s, QStringLiteral("ClkColor"), QString());
    (void)prefs.readBool(s, QStringLiteral("AutoOpen"), false);
    // The same keys are read again below and handed to PlaceOnScreen and SecondsToMs, so malformed
    // integers reach those functions too.
    QFont font;
    LoadFont(prefs, s, font);
    (void)PlaceOnScreen(prefs.readInteger(s, QStringLiteral("Left"), 0),
                        prefs.readInteger(s, QStringLiteral("Top"), 0),
                        prefs.readInteger(s, QStringLiteral("Width"), 0),
                        prefs.readInteger(s, QStringLiteral("Height"), 0), QSize(200, 200));
    (void)SecondsToMs(prefs.readInteger(s, QStringLiteral("FadeDur"), 0));
    (void)RemoteSettings::read(prefs);
}

// A datagram as the OSC port receives it, and the same bytes as a MIDI message.
void runRemote(const Bytes& input) {
    // The same bytes go to both decoders, and neither result is checked.
    std::vector<OscMessage> messages;
    (void)decodeOscPacket(input, messages);
    // Each run builds a new mapping with one binding: a note on channel 1 (0 inside), number 60,
    // for Go. A note-on for it reaches take's Go path, and no learning or controller state carries
    // over between runs.
    MidiMapping midi;
    midi.bind(CommandId::Go, MidiBinding::fromText(QStringLiteral("note 1 60")));
    (void)midi.take(std::vector<uint8_t>(input.begin(), input.end()));
}

void runSound(const Bytes& input, const QString& path, tambrel::audio::AudioEngine& engine) {
    using namespace tambrel::audio;
    writeAll(path, input);
    const std::string p = path.toStdString();
    // Each file is tried as a stream and as a module. A handle that tests false was not opened and
    // is skipped.
    for (const Handle h : {engine.createStream(p).value(), engine.loadModule(p).value()}) {
        if (!h) continue;
        engine.play(h, true);
        // The buffer holds two floats for each of the 8192 frames passed to render.
        std::vector<float> out(2 * 8192);
        engine.render(out.data(), 8192);
        (void)engine.bytesToSeconds(h, engine.lengthBytes(h));
        // Each channel is freed in the same run, so handles do not pile up in the one engine main
        // keeps for all runs.
        engine.freeChannel(h);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means nothing was fuzzed: too few arguments, an unknown target, or no seeds.
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: tambrel-fuzz <record|playlist|settings|sound|remote> <seconds> [seed]\n");
        return 2;
    }
    // The offscreen platform is set before QGuiApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // With these names and the path set below, QSettings resolves the application's settings file
    // inside the temporary folder.
    QGuiApplication::setApplicationName(QStringLiteral("Tambrel"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tambrel"));
    const QString target = QString::fromLocal8Bit(argv[1]);
    // atoi gives 0 for text that is not a number, and a zero-second deadline then runs nothing.
    const int seconds = std::atoi(argv[2]);
    // The seed defaults to 1, so runs with the same arguments draw the same random numbers.
    std::mt19937 rng(argc > 3 ? unsigned(std::atoi(argv[3])) : 1u);
    QTemporaryDir dir;
    // User-scope settings are sent to the temporary folder, so the settings target writes there
    // and not to the user's own file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const LegacyCodec codec("CP1252");

    // Seeds: real inputs of each kind, made now.
    std::vector<Bytes> seeds;
    tambrel::audio::AudioEngine engine;
    // The engine uses the offline device and is started once, before the seeds are made. runSound
    // renders through it on every run.
    engine.init(tambrel::audio::kOfflineDevice);
    engine.start();
    if (target == "record") {
        CueRecord r;
        r.text = "Act 1";
        r.soundFile = "/show/a.wav";
        r.fade = -15;
        r.crossTime = 20;
        const CueRecordBytes b = EncodeCueRecord(r);
        seeds.push_back(Bytes(b.data(), qsizetype(b.size())));
    } else if (target == "playlist") {
        // The playlist seed mixes an extended M3U header, an info line, LF and CRLF endings and a
        // blank line.
        seeds.push_back("#EXTM3U\n#EXTINF:1,x\n/music/a.mp3\r\n/music/b.wav\n\n");
    } else if (target == "settings") {
        // The keys are written as QSettings' INI format stores a Settings:Key name under
        // [General], with the colon escaped as %3A.
        seeds.push_back("[General]\nSettings%3ATop=100\nSettings%3AWidth=700\nSettings%3AFont="
                        "\"Verdana,14,0\"\nSettings%3AClkColor=Coral\nSettings%3AFadeDur=10\n");
    } else if (target == "remote") {
        seeds.push_back(encodeOscMessage(QStringLiteral("/tambrel/select"), {3, 2.5, "x"}));
        seeds.push_back(encodeOscMessage(QStringLiteral("/tambrel/connect"), {"passcode"}));
        // A bundle is the text #bundle with its NUL pad, then an eight-byte time tag, 16 bytes in
        // all. Each element follows as a four-byte big-endian size, here with only the low byte
        // set, then the message.
        Bytes bundle("#bundle\0\0\0\0\0\0\0\0\1", 16);
        const Bytes go = encodeOscMessage(QStringLiteral("/tambrel/go"), {});
        bundle.append(char(0)).append(char(0)).append(char(0)).append(char(go.size())).append(go);
        seeds.push_back(bundle);
        // An MSC Go for cue 12.5, in the layout MidiMapping::showControl reads: six header bytes,
        // the four characters of 12.5, then F7, 11 bytes in all.
        seeds.push_back(Bytes("\xF0\x7F\x7F\x02\x10\x01"
                              "12.5\xF7",
                              11));
    } else if (target == "sound") {
        // Ogg is given an explicit Vorbis encoder. The other kinds use fixtures::generate's
        // defaults.
        const std::pair<const char*, std::vector<std::string>> kinds[] = {
            {"s.wav", {}}, {"s.mp3", {}}, {"s.flac", {}}, {"s.ogg", {"-c:a", "libvorbis"}}};
        for (const auto& [name, extra] : kinds) {
            const std::string file = dir.filePath(QLatin1String(name)).toStdString();
            try {
                // A kind that cannot be generated is skipped rather than stopping the run.
                fixtures::generate(file, "sine=frequency=440:duration=0.5", extra);
            } catch (const std::exception&) {
                continue;
            }
            QFile f(QString::fromStdString(file));
            if (f.open(QIODevice::ReadOnly)) seeds.push_back(f.readAll());
        }
        const std::string mod = dir.filePath(QStringLiteral("s.mod")).toStdString();
        // A module file is made as well, so loadModule has a real input to mutate.
        fixtures::writeModule(mod);
        QFile f(QString::fromStdString(mod));
        if (f.open(QIODevice::ReadOnly)) seeds.push_back(f.readAll());
    } else {
        std::fprintf(stderr, "unknown target\n");
        return 2;
    }
    // Without a seed there is nothing to mutate.
    if (seeds.empty()) return 2;

    const QString work = dir.filePath(QStringLiteral("input"));
    // conf is the file QSettings picks for this organization and application under the path set
    // above.
    const QString conf = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                   QStringLiteral("Tambrel"), QStringLiteral("Tambrel"))
                             .fileName();
    // Its folder is made so that writeAll can create the file.
    QDir().mkpath(QFileInfo(conf).absolutePath());
    // The crash file is named in the working folder, not the temporary one, so it outlives the
    // process.
    const QString crashFile = QStringLiteral("fuzz-crash-%1.bin").arg(target);
    long runs = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        // Each input mutates one seed picked at random, never an earlier mutant, so inputs stay
        // near real ones.
        const Bytes input = mutate(seeds[size_t(rng()) % seeds.size()], rng);
        writeAll(crashFile, input); // what the last run was given, should it not come back
        if (target == "record")
            runRecord(input, codec);
        else if (target == "playlist")
            runPlaylist(input, work + ".m3u", codec);
        else if (target == "settings")
            runSettings(input, conf);
        else if (target == "remote")
            runRemote(input);
        else
            runSound(input, work + (runs % 2 ? ".wav" : ".bin"), engine);
        ++runs;
    }
    // Only a run that reaches the deadline removes the crash file, so a file left behind marks a
    // run that did not finish.
    QFile::remove(crashFile);
    std::printf("fuzz %s: %ld runs in %d s, no crash\n", qPrintable(target), runs, seconds);
    return 0;
}
