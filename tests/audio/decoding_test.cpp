/*
 * Checks the engine's decoding on generated tones. Each case writes a file through the fixtures,
 * opens it in an offline engine, and checks the reported rate, length and flags. It then plays the
 * file, renders it, and measures frequency and level over windows of frames. Lengths are counted
 * as lengthBytes / 8 frames at 44100 per second, whatever the source rate. Joined-file cases check
 * that playback and length continue across a change of layout or rate, or into a chained second
 * part.
 */
#include "fixtures.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

using namespace tambrel::audio;

namespace {

// One generated file: name is the trace label, args are the generator arguments added after the
// rate, and sourceRate is what channelInfo must report.
struct Format {
    const char* name;
    const char* file;
    std::vector<std::string> args;
    int sourceRate;
    int lengthTolerance; // frames; 0 for lossless formats
};

} // namespace

// Every format decodes to a 1.5 s sine of 440 Hz at -6 dBFS with the right length.
TEST(Decoding, EveryFormatGivesTheRightLengthAndContent) {
    // Most formats must give the exact frame count. The header-less MP3 and the AAC case get a
    // tolerance instead.
    const Format formats[] = {
        {"wav", "t.wav", {}, 44100, 0},
        {"wav 48k", "t48.wav", {"-ar", "48000"}, 48000, 0},
        {"aiff", "t.aiff", {}, 44100, 0},
        {"flac", "t.flac", {}, 44100, 0},
        {"m4a alac", "alac.m4a", {"-c:a", "alac"}, 44100, 0},
        {"mp3", "t.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 44100, 0},
        {"mp3 no header",
         "nx.mp3",
         {"-c:a", "libmp3lame", "-b:a", "192k", "-write_xing", "0"},
         44100,
         2 * 1152 + 1105},
        {"ogg vorbis", "t.ogg", {"-c:a", "libvorbis"}, 44100, 0},
        {"m4a aac", "aac.m4a", {"-c:a", "aac", "-b:a", "192k"}, 44100, 1024},
    };
    fixtures::TempDir dir;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.file);
        // The rate comes first and the format's own arguments follow. The 48k case therefore
        // passes its rate twice, with the same value.
        std::vector<std::string> args = {"-ar", std::to_string(f.sourceRate)};
        args.insert(args.end(), f.args.begin(), f.args.end());
        // A 440 Hz tone, 1.5 s long at the source rate, halved in volume.
        fixtures::generate(path,
                           "sine=frequency=440:duration=1.5:sample_rate=" +
                               std::to_string(f.sourceRate) + ",volume=0.5",
                           args);
        fixtures::OfflineEngine oe;
        const Result<Handle> opened = oe.engine.createStream(path);
        const Handle h = opened.value();
        ASSERT_NE(h, 0u) << opened.error();
        ChannelInfo info;
        ASSERT_TRUE(oe.engine.channelInfo(h, info));
        EXPECT_EQ(info.sourceRate, f.sourceRate);
        EXPECT_FALSE(info.eightBit);
        // 1.5 s at 44100 is 66150 frames. The 48 kHz file must give that same count, because
        // lengths are counted at 44100.
        const int64_t frames = oe.engine.lengthBytes(h) / 8;
        EXPECT_NEAR(double(frames), 66150.0, f.lengthTolerance);
        // bytesToSeconds must agree with frames / 44100 to within 1e-9 s.
        EXPECT_NEAR(oe.engine.bytesToSeconds(h, oe.engine.lengthBytes(h)), double(frames) / 44100,
                    1e-9);
        ASSERT_TRUE(oe.engine.play(h, true));
        // Renders 4410 frames (0.1 s) past the end, so the silence and the stopped state after the
        // end can be checked.
        const auto out = oe.render(int(frames) + 4410);
        // The window from 4410 to 60000 frames (0.1 s to about 1.36 s) lies wholly inside the
        // tone, and both channels are measured.
        EXPECT_NEAR(fixtures::frequency(out, 0, 44100, 4410, 60000), 440.0, 1.0);
        EXPECT_NEAR(fixtures::frequency(out, 1, 44100, 4410, 60000), 440.0, 1.0);
        // A peak of 1/8 times the 0.5 volume gives 0.0625. A sine's RMS is its peak over √2, about
        // 0.0442 or -27.1 dB, and 0.5 dB is allowed.
        EXPECT_NEAR(fixtures::toDb(fixtures::rms(out, 0, 4410, 60000)),
                    fixtures::toDb(0.0625 / std::sqrt(2.0)), 0.5);   // lavfi sines peak at 1/8
        EXPECT_LT(fixtures::rms(out, 0, size_t(frames) + 10), 1e-6); // silent after the end
        EXPECT_EQ(oe.engine.state(h), ChannelState::Stopped);
        // After the end, the position must equal the length exactly.
        EXPECT_EQ(oe.engine.positionBytes(h), oe.engine.lengthBytes(h));
    }
}

// A path with non-ASCII letters must open. A missing file and a folder both fail with ErrFileOpen.
// A text file named .wav fails with ErrFileFormat in both createStream and loadModule.
TEST(Decoding, UnicodePathsAndBadFiles) {
    fixtures::TempDir dir;
    const std::string uni = dir.file("Überschall – 音.wav");
    fixtures::generate(uni, "sine=frequency=440:duration=0.2");
    fixtures::OfflineEngine oe;
    EXPECT_NE(oe.engine.createStream(uni).value(), 0u);

    EXPECT_EQ(oe.engine.createStream(dir.file("missing.wav")).error(), ErrFileOpen);
    EXPECT_EQ(oe.engine.createStream(dir.path()).error(), ErrFileOpen);
    const std::string text = dir.file("notes.wav");
    std::ofstream(text) << "this is not a sound file\n";
    EXPECT_EQ(oe.engine.createStream(text).error(), ErrFileFormat);
    EXPECT_EQ(oe.engine.loadModule(text).error(), ErrFileFormat);
}

TEST(Decoding, EightBitSourcesAreFlagged) {
    fixtures::TempDir dir;
    const std::string wav = dir.file("u8.wav");
    // Unsigned 8-bit samples must set eightBit, which the format loop checks to be false for its
    // files.
    fixtures::generate(wav, "sine=frequency=440:duration=0.2", {"-c:a", "pcm_u8"});
    fixtures::OfflineEngine oe;
    const Handle h = oe.engine.createStream(wav).value();
    ASSERT_NE(h, 0u);
    ChannelInfo info;
    ASSERT_TRUE(oe.engine.channelInfo(h, info));
    EXPECT_TRUE(info.eightBit);
}

TEST(Decoding, ModuleMusicLoadsPlaysAndHasALength) {
    fixtures::TempDir dir;
    const std::string mod = dir.file("tune.mod");
    fixtures::writeModule(mod);
    fixtures::OfflineEngine oe;
    // createStream must refuse a module and return handle 0. loadModule then opens it.
    EXPECT_EQ(oe.engine.createStream(mod).value(), 0u); // modules are left to the module loader
    const Result<Handle> opened = oe.engine.loadModule(mod);
    const Handle h = opened.value();
    ASSERT_NE(h, 0u) << opened.error();
    ChannelInfo info;
    ASSERT_TRUE(oe.engine.channelInfo(h, info));
    EXPECT_TRUE(info.module);
    const double seconds = oe.engine.bytesToSeconds(h, oe.engine.lengthBytes(h));
    // The module's length is expected near 1.92 s, within 0.1 s.
    EXPECT_NEAR(seconds, 1.92, 0.1);
    ASSERT_TRUE(oe.engine.play(h, true));
    const auto out = oe.render(44100);
    EXPECT_GT(fixtures::rms(out, 0), 0.01);
}

// Two recordings joined in one MP3 (no Xing or ID3 header between them): the stream changes
// its channel layout or rate half way, and both halves play, each at its own pitch.
TEST(Decoding, AStreamThatChangesLayoutOrRatePlaysThrough) {
    struct Join {
        const char* name;
        std::vector<std::string> first, second; // output arguments of each half
    };
    // Each half is 1 s long. The first plays 440 Hz and the second 880 Hz.
    const Join joins[] = {
        {"stereo to mono", {"-ac", "2", "-ar", "44100"}, {"-ac", "1", "-ar", "44100"}},
        {"mono to stereo", {"-ac", "1", "-ar", "44100"}, {"-ac", "2", "-ar", "44100"}},
        {"44.1 to 22.05 kHz", {"-ac", "2", "-ar", "44100"}, {"-ac", "2", "-ar", "22050"}},
    };
    fixtures::TempDir dir;
    for (const Join& j : joins) {
        SCOPED_TRACE(j.name);
        const auto half = [&](const char* name, int hz, std::vector<std::string> args) {
            // Neither half gets a header, so plain concatenation leaves nothing between the two
            // streams.
            args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
                                     "-id3v2_version", "0", "-f", "mp3"});
            const std::string path = dir.file(name);
            fixtures::generate(path, "sine=frequency=" + std::to_string(hz) + ":duration=1", args);
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string joined = dir.file("joined.mp3");
        {
            std::ofstream out(joined, std::ios::binary | std::ios::trunc);
            out << half("a.mp3", 440, j.first) << half("b.mp3", 880, j.second);
        }
        fixtures::OfflineEngine oe;
        const Result<Handle> opened = oe.engine.createStream(joined);
        const Handle h = opened.value();
        ASSERT_NE(h, 0u) << opened.error();
        ASSERT_TRUE(oe.engine.play(h, true));
        // 2.5 s (110250 frames) covers both 1 s halves and what follows.
        const auto out = oe.render(44100 * 5 / 2);
        // Frames 8820 to 35280 (0.2 to 0.8 s) lie in the first half, and 52920 to 79380 (1.2 to
        // 1.8 s) in the second. The second window is also checked on channel 1, so a half that
        // turns mono must still sound on both channels.
        EXPECT_NEAR(fixtures::frequency(out, 0, 44100, 8820, 35280), 440.0, 2.0);
        EXPECT_NEAR(fixtures::frequency(out, 0, 44100, 52920, 79380), 880.0, 4.0);
        EXPECT_NEAR(fixtures::frequency(out, 1, 44100, 52920, 79380), 880.0, 4.0);
    }
}

// Two files of one format joined byte for byte (chained Ogg streams, FLAC files one after
// the other): the container tells the first one's length, yet both play, to the end of the
// second, and the length counts both.
TEST(Decoding, JoinedOggAndFlacFilesPlayWholeWithTheirWholeLength) {
    struct Join {
        const char* name;
        const char* extension;
        std::vector<std::string> args;
        int lengthTolerance; // frames: what each part's decoder holds back or adds
    };
    // Each part is 3 s long, so the whole file is 6 s, or 264600 frames.
    const Join joins[] = {
        {"ogg vorbis", "ogg", {"-c:a", "libvorbis"}, 1024},
        {"ogg opus", "opus", {"-c:a", "libopus"}, 1024},
        {"flac", "flac", {}, 0},
    };
    fixtures::TempDir dir;
    for (const Join& j : joins) {
        SCOPED_TRACE(j.name);
        const auto part = [&](const std::string& name, int hz) {
            const std::string path = dir.file(name + "." + j.extension);
            fixtures::generate(path, "sine=frequency=" + std::to_string(hz) + ":duration=3",
                               j.args);
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string joined = dir.file(std::string("joined.") + j.extension);
        {
            std::ofstream out(joined, std::ios::binary | std::ios::trunc);
            out << part("a", 440) << part("b", 880);
        }
        fixtures::OfflineEngine oe;
        const Result<Handle> opened = oe.engine.createStream(joined);
        const Handle h = opened.value();
        ASSERT_NE(h, 0u) << opened.error();
        // The length must count both parts, not only the first part's own length.
        const int64_t frames = oe.engine.lengthBytes(h) / 8;
        EXPECT_NEAR(double(frames), 6.0 * 44100, j.lengthTolerance);
        ASSERT_TRUE(oe.engine.play(h, true));
        const auto out = oe.render(int(frames) + 4410);
        // The windows are 1 to 2.5 s in part a and 3.5 to 5.5 s in part b, clear of the joint at 3
        // s.
        EXPECT_NEAR(fixtures::frequency(out, 0, 44100, 44100, 110250), 440.0, 2.0);
        EXPECT_NEAR(fixtures::frequency(out, 0, 44100, 154350, 242550), 880.0, 4.0);
        // Sound up to the end of the second part.
        EXPECT_GT(fixtures::rms(out, 0, size_t(frames) - 4410, size_t(frames) - 441), 0.03);
        // Playback must also end by itself after the second part.
        EXPECT_EQ(oe.engine.state(h), ChannelState::Stopped);
    }
}

// An MP3 of 40 minutes without a header: counting its frames would keep the caller waiting
// longer than a cue may, so it opens at once with the length its bit rate gives (or the
// counted one where counting was quick enough).
TEST(Decoding, AFileTooLongToCountInTimeOpensWithItsEstimatedLength) {
    fixtures::TempDir dir;
    const std::string piece = dir.file("piece.mp3");
    fixtures::generate(piece, "sine=frequency=440:duration=1.5",
                       {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version",
                        "0", "-f", "mp3"});
    std::ifstream in(piece, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const std::string longFile = dir.file("long.mp3");
    // 1600 pieces of 1.5 s give 2400 s, which is 40 minutes.
    constexpr int kPieces = 1600;
    {
        std::ofstream out(longFile, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < kPieces; ++i)
            out << bytes;
    }
    fixtures::OfflineEngine oe;
    // The opening time is only printed. No assertion rests on it.
    const auto start = std::chrono::steady_clock::now();
    const Result<Handle> opened = oe.engine.createStream(longFile);
    const Handle h = opened.value();
    std::printf("[ figure   ] opening a 40 minute MP3 without a header: %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    ASSERT_NE(h, 0u) << opened.error();
    // The file's bits divided by 128000 bits per second give its length by bit rate, in seconds.
    // The length reported must lie within 1% of this, about 24 s either way for a 2400 s file.
    const double byBitRate = double(bytes.size()) * kPieces * 8 / 128000;
    EXPECT_NEAR(oe.engine.bytesToSeconds(h, oe.engine.lengthBytes(h)), byBitRate, byBitRate / 100);
}
