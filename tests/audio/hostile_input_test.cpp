// Sound files from outside: damaged headers, special files and files that name other
// files or addresses. Nothing blocks, overflows or reaches beyond the file itself.
#include "fixtures.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tambrel::audio;

namespace {

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string le16(uint16_t v) {
    return std::string{char(v), char(v >> 8)};
}

// A PCM WAV header with the given rate, channel count and claimed data size, then `frames`
// frames of 16-bit silence.
std::string wav(uint32_t rate, uint16_t channels, uint32_t dataBytes, int frames) {
    std::string w = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) +
                    le16(channels) + le32(rate) + le32(rate * channels * 2) +
                    le16(uint16_t(channels * 2)) + le16(16) + "data" + le32(dataBytes);
    w += std::string(size_t(frames) * channels * 2, '\0');
    return w;
}

// A RIFF chunk: tag, claimed size, body.
std::string chunk(const std::string& tag, uint32_t claimed, const std::string& body) {
    return tag + le32(claimed) + body;
}

long peakResidentKb() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

// Opens the file as a cue does, printing how long the caller waited (a figure, not a check).
Handle openTimed(AudioEngine& engine, const std::string& path, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    const Handle h = engine.createStream(path).value();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ figure   ] opening %s: %.1f ms\n", what, ms);
    return h;
}

} // namespace

TEST(HostileInput, DamagedHeadersAreRefusedOrHeldToWhatCanPlay) {
    fixtures::TempDir dir;
    fixtures::OfflineEngine oe;
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
    };
    const Case cases[] = {
        {"rate 1 Hz", wav(1, 2, 400000, 100000), false},
        {"rate 1 MHz", wav(1000000, 2, 4000, 1000), false},
        {"64 channels", wav(44100, 64, 64 * 2 * 1000, 1000), false},
        {"absurd data size", wav(44100, 2, 0xFFFFFFF0u, 44100), true},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".wav");
        writeBytes(path, c.bytes);
        const Handle h = oe.engine.createStream(path).value();
        EXPECT_EQ(h != 0, c.opens) << c.name;
        if (!h) continue;
        const int64_t bytes = oe.engine.lengthBytes(h);
        EXPECT_GE(bytes, 0) << c.name;
        EXPECT_LE(oe.engine.bytesToSeconds(h, bytes), 24 * 3600.0 + 1) << c.name;
        ASSERT_TRUE(oe.engine.play(h, true));
        oe.render(4410);
        oe.engine.freeChannel(h);
    }
}

// A pipe, a device, a folder and a link to one are no sound files: refused before any
// read, so nothing can block on them.
TEST(HostileInput, SpecialFilesAreRefusedWithoutBlocking) {
    fixtures::TempDir dir;
    const std::string fifo = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("folder.wav");
    ASSERT_EQ(::symlink(dir.path().c_str(), link.c_str()), 0);
    fixtures::OfflineEngine oe;
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path(), link}) {
        EXPECT_EQ(oe.engine.createStream(path).value(), 0u) << path;
        EXPECT_EQ(oe.engine.loadModule(path).error(), ErrFileOpen) << path;
    }
}

// A segment playlist (HLS) inside a local file names an address on this machine: the
// file opens nothing beyond itself.
TEST(HostileInput, AFileNeverOpensTheAddressesItNames) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port));

    fixtures::TempDir dir;
    const std::string hls = dir.file("show.m3u8");
    writeBytes(hls, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + url +
                        "/seg0.wav\n#EXT-X-ENDLIST\n");
    const std::string concat = dir.file("list.ffconcat");
    writeBytes(concat, "ffconcat version 1.0\nfile '" + url + "/a.wav'\n");
    fixtures::OfflineEngine oe;
    for (const std::string& path : {hls, concat}) {
        const Handle h = oe.engine.createStream(path).value();
        if (h) {
            oe.engine.play(h, true);
            oe.render(4410);
        }
    }
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "a connection reached the listener";
    ::close(listener);
}

// A metadata chunk (LIST/INFO) that claims gigabytes in a file of half a megabyte: the file
// opens with its sound, and nothing near the claim is ever allocated.
TEST(HostileInput, AChunkClaimingGigabytesCostsNoMemory) {
    fixtures::TempDir dir;
    fixtures::OfflineEngine oe;
    const std::string fmt =
        "WAVE" +
        chunk("fmt ", 16, le16(1) + le16(2) + le32(44100) + le32(44100 * 4) + le16(4) + le16(16));
    const std::string data = chunk("data", 130000 * 4, std::string(130000 * 4, '\0'));
    struct Case {
        const char* name;
        uint32_t claimed; // by the one entry of the INFO list
    };
    const Case cases[] = {{"entry of 1 GB", 0x40000000u}, {"entry of 2 GB", 0x7fffff00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string info =
            chunk("LIST", 0xfffffff0u, "INFO" + chunk("INAM", c.claimed, std::string(1000, 'x')));
        const std::string body = fmt + data + info;
        const std::string path = dir.file(std::string(c.name) + ".wav");
        writeBytes(path, chunk("RIFF", uint32_t(body.size()), body));
        const long before = peakResidentKb();
        const Handle h = openTimed(oe.engine, path, c.name);
        EXPECT_LT(peakResidentKb() - before, 256 * 1024) << "kB more at the peak";
        ASSERT_NE(h, 0u);
        EXPECT_EQ(oe.engine.lengthBytes(h) / 8, 130000);
        oe.engine.freeChannel(h);
    }
}

// A segment list (HLS) and a concatenation script name further local files, one of them a
// pipe: a sound is read from the one named file only, so every such list is refused and the
// pipe is never opened.
TEST(HostileInput, AListOfOtherFilesOpensNone) {
    fixtures::TempDir dir;
    const std::string fifo = dir.file("seg.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fixtures::generate(dir.file("local.wav"), "sine=frequency=440:duration=0.5");
    fixtures::OfflineEngine oe;
    for (const char* segment : {"seg.wav", "local.wav"}) {
        const std::string hls = dir.file(std::string(segment) + ".m3u8");
        writeBytes(hls, std::string("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n") + segment +
                            "\n#EXT-X-ENDLIST\n");
        const std::string concat = dir.file(std::string(segment) + ".ffconcat");
        writeBytes(concat, std::string("ffconcat version 1.0\nfile '") + segment + "'\n");
        for (const std::string& list : {hls, concat}) {
            SCOPED_TRACE(list);
            auto opened = std::async(std::launch::async,
                                     [&] { return openTimed(oe.engine, list, list.c_str()); });
            if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                // Whoever waits on the pipe gets its end, so that the test itself ends.
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
                ADD_FAILURE() << "opening waited on the pipe";
            }
            EXPECT_EQ(opened.get(), 0u);
        }
    }
}
