#pragma once
// Test fixtures for the audio engine: sound files generated at run time with the ffmpeg
// command, a small module writer, and signal measurements.
#include "audio_engine.h"
#include "channel.h"

#include <memory>
#include <string>
#include <vector>

namespace fixtures {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Runs a program with arguments (no shell); returns its exit status.
int run(const std::vector<std::string>& argv);
// Runs a program with arguments (no shell); returns what it wrote on its standard output, or
// nothing when it failed.
std::string output(const std::vector<std::string>& argv);

// parec recording a PulseAudio source (a sink's monitor) as float samples into a file of
// `dir`, `channels` to a frame, from construction (which returns once it really records) to
// stop(). The channels are taken by their order, never mixed up or down.
class Recording {
  public:
    Recording(const std::string& source, int channels, const TempDir& dir);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    bool recording() const { return pid_ > 0; }
    // What was recorded, interleaved.
    std::vector<float> stop();

  private:
    int pid_ = 0;
    std::string path_;
};

// Renders an ffmpeg lavfi source (e.g. "sine=frequency=440:duration=1.5") into `path`
// with the given extra output arguments. Throws when ffmpeg fails.
void generate(const std::string& path, const std::string& lavfi,
              const std::vector<std::string>& outputArgs = {});

// A small ProTracker module playing a square-wave note for about two seconds.
void writeModule(const std::string& path);

// A channel of the file for a Mixer driven by the test itself (44100 Hz, decoded in time).
std::unique_ptr<tambrel::audio::Channel> mixerChannel(const std::string& path,
                                                      tambrel::audio::Handle handle);

// The "No sound" device started, mixing on its own clock, with a sine tone file of the
// given length in a folder of its own.
struct NoSoundEngine {
    TempDir dir;
    std::string tone;
    tambrel::audio::AudioEngine engine;
    explicit NoSoundEngine(double toneSeconds);
};

// Offline engine started and ready to render.
struct OfflineEngine {
    tambrel::audio::AudioEngine engine;
    OfflineEngine();
    std::vector<float> render(int frames); // interleaved, outputChannelCount() a frame
};

double rms(const std::vector<float>& stereo, int channel, size_t from = 0, size_t to = size_t(-1));
// The same for frames of `channels` samples.
double rmsOf(const std::vector<float>& mix, size_t channels, size_t channel, size_t from = 0,
             size_t to = size_t(-1));
// Frequency estimated from rising zero crossings of one channel.
double frequency(const std::vector<float>& stereo, int channel, int rate, size_t from = 0,
                 size_t to = size_t(-1));
double toDb(double ratio);

} // namespace fixtures
