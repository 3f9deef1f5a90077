/*
 * Gives the audio tests their helpers: a temporary folder, programs started without a shell, a
 * parec recording of a PulseAudio source into that folder, ffmpeg-generated sound files, a tiny
 * ProTracker module, ready engines, and measurements on interleaved float samples. `generate` goes
 * through `run`, while `output` and `Recording` spawn their programs directly. The measurements
 * index frame `i`, channel `c` as `channels * i + c`.
 */
#include "fixtures.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fixtures {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing six X's in place, so `tmpl` holds the real folder name
    // afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tambrel-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    std::filesystem::remove_all(path_, ec);
}

namespace {
// A program's arguments as posix_spawn takes them (alive as long as `argv`).
std::vector<char*> argumentsOf(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn needs a null-terminated array; the pointers borrow from `argv`'s strings.
    args.push_back(nullptr);
    return args;
}
} // namespace

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args = argumentsOf(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and errors go to /dev/null so the child's chatter stays out of the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit statuses are 0 to 255, so -1 (failed spawn or death by signal) cannot collide with one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string output(const std::vector<std::string>& argv) {
    std::vector<char*> args = argumentsOf(argv);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes into the pipe and closes its copy of the read end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read() would never see end of file.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    // Reads until end of file (0) or error (-1), and only when the spawn succeeded.
    for (ssize_t n = 0; rc == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(pipeFds[0]);
    if (rc != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    // A nonzero exit or a signal discards whatever text came.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

namespace {
long fileSize(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg() the size; a file that cannot be opened counts as 0.
    return f ? long(f.tellg()) : 0;
}
} // namespace

Recording::Recording(const std::string& source, int channels, const TempDir& dir)
    : path_(dir.file("recorded.raw")) {
    const std::vector<std::string> argv = {"parec",
                                           "--device=" + source,
                                           "--format=float32le",
                                           "--rate=44100",
                                           "--channels=" + std::to_string(channels),
                                           "--no-remap",
                                           "--no-remix",
                                           "--latency-msec=20",
                                           path_};
    std::vector<char*> args = argumentsOf(argv);
    pid_t pid = 0;
    // On spawn failure `pid_` stays 0, so recording() is false and stop() just reads the file as
    // it is.
    if (posix_spawnp(&pid, "parec", nullptr, nullptr, args.data(), environ) != 0) return;
    pid_ = pid;
    // Once a tenth of a second is in the file, it records (a loaded machine may start it late).
    const long started = 4410L * channels * long(sizeof(float));
    // Waits at most 500 × 10 ms = 5 s, then returns whether or not the threshold was reached.
    for (int i = 0; i < 500 && fileSize(path_) < started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Recording::~Recording() {
    stop();
}

std::vector<float> Recording::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGINT);
        int status = 0;
        // Reaping parec first means all its writes are in the file before it is read.
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    std::ifstream f(path_, std::ios::binary);
    // Trailing bytes short of a whole float are left out.
    std::vector<float> samples(size_t(fileSize(path_)) / sizeof(float));
    f.read(reinterpret_cast<char*>(samples.data()), long(samples.size() * sizeof(float)));
    return samples;
}

void generate(const std::string& path, const std::string& lavfi,
              const std::vector<std::string>& outputArgs) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", lavfi};
    argv.insert(argv.end(), outputArgs.begin(), outputArgs.end());
    argv.push_back(path);
    if (run(argv) != 0) throw std::runtime_error("ffmpeg could not make " + path);
}

void writeModule(const std::string& path) {
    // 1084 bytes: a 20-byte title, 31 sample headers of 30 bytes from offset 20 (ending at 950),
    // the song length and restart bytes, a 128-entry order table from 952, and the signature at
    // 1080.
    std::vector<unsigned char> m(1084, 0);
    std::memcpy(m.data(), "tambrel test", 12);
    // Sample 1: 64 words (128 bytes) of square wave, volume 64, looping over all of it.
    unsigned char* s = m.data() + 20;
    std::memcpy(s, "square", 6);
    // Word counts are big-endian: 64 words are the 128 sample bytes appended at the end.
    s[22] = 0, s[23] = 64; // length in words
    s[24] = 0, s[25] = 64; // finetune 0, volume 64
    s[26] = 0, s[27] = 0;  // loop start
    s[28] = 0, s[29] = 64; // loop length in words
    m[950] = 1;            // song length: one pattern
    m[951] = 127;
    m[952] = 0; // order 0: pattern 0
    std::memcpy(m.data() + 1080, "M.K.", 4);
    // 64 rows × 4 channels × 4 bytes = 1024 bytes for pattern 0.
    std::vector<unsigned char> pattern(64 * 4 * 4, 0);
    // Row 0, channel 0: sample 1 at period 214 (C-3).
    pattern[0] = 0x00 | (214 >> 8);
    pattern[1] = 214 & 0xFF;
    pattern[2] = 0x10;
    // Row 15: pattern break, so the song lasts 16 rows (about two seconds).
    pattern[15 * 16 + 2] = 0x0D;
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 128; ++i)
        m.push_back((i / 16) % 2 ? 0x40 : 0xC0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(m.data()), long(m.size()));
}

NoSoundEngine::NoSoundEngine(double toneSeconds) : tone(dir.file("tone.wav")) {
    // The tone file is made before the engine starts.
    generate(tone, "sine=frequency=440:duration=" + std::to_string(toneSeconds));
    engine.init(0);
    engine.start();
}

std::unique_ptr<tambrel::audio::Channel> mixerChannel(const std::string& path,
                                                      tambrel::audio::Handle handle) {
    using namespace tambrel::audio;
    constexpr int kRate = 44100;
    int error = Ok;
    auto source = openStreamSource(path, kRate, error);
    // A file that cannot be opened gives nullptr; the error code is dropped.
    if (!source) return nullptr;
    return std::make_unique<Channel>(handle, std::move(source), kRate, 1 << 16, true);
}

OfflineEngine::OfflineEngine() {
    engine.init(tambrel::audio::kOfflineDevice);
    engine.start();
}

std::vector<float> OfflineEngine::render(int frames) {
    // Sized frames × output channels, e.g. 512 stereo frames gives 1024 floats.
    std::vector<float> out(size_t(frames) * size_t(engine.outputChannelCount()));
    engine.render(out.data(), frames);
    return out;
}

double rms(const std::vector<float>& s, int channel, size_t from, size_t to) {
    return rmsOf(s, 2, size_t(channel), from, to);
}

double rmsOf(const std::vector<float>& s, size_t channels, size_t channel, size_t from, size_t to) {
    // `from` and `to` count frames; the default `to` of size_t(-1) clamps to the last whole frame.
    to = std::min(to, s.size() / channels);
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[channels * i + channel]) * s[channels * i + channel];
    // An empty range gives 0 rather than dividing by zero.
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

double frequency(const std::vector<float>& s, int channel, int rate, size_t from, size_t to) {
    to = std::min(to, s.size() / 2);
    long first = -1, last = -1, count = 0;
    // Starts one frame after `from` so that each sample has a predecessor; the buffer is taken as
    // stereo.
    for (size_t i = from + 1; i < to; ++i) {
        const float a = s[2 * (i - 1) + size_t(channel)], b = s[2 * i + size_t(channel)];
        if (a < 0 && b >= 0) {
            if (first < 0) first = long(i);
            last = long(i);
            ++count;
        }
    }
    if (count < 2) return 0;
    // Example: 5 rising crossings at frames 0, 100, 200, 300 and 400 are 4 periods over 400
    // frames, so 4 × 44100 / 400 = 441 Hz.
    return double(count - 1) * rate / double(last - first);
}

double toDb(double ratio) {
    // The floor turns silence into −240 dB instead of log10(0).
    return 20 * std::log10(std::max(ratio, 1e-12));
}

} // namespace fixtures
