#include "output.h"

#include "mixer.h"
#include "pulse_output.h"
#if TAMBREL_LINUX_AUDIO
#include "jack_output.h"
#endif

#if TAMBREL_LINUX_AUDIO
#include <alsa/asoundlib.h>
#endif
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tambrel::audio {

// Denormal numbers make filters and reverb tails slow on the audio thread: flushed to zero
// (SSE: flush-to-zero and denormals-are-zero; ARM64: the FPCR's flush-to-zero bit).
void flushDenormals() {
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#elif defined(__aarch64__)
    uint64_t fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    asm volatile("msr fpcr, %0" : : "r"(fpcr | (uint64_t(1) << 24)));
#endif
}

void KeepFirstChannels(const float* mix, size_t channels, float* device, size_t kept,
                       size_t frames) {
    // Forward, so that the copy can be made in place.
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < kept; ++c)
            device[kept * i + c] = mix[channels * i + c];
}

namespace {

// PortAudio hands the callback this many frames at a time.
constexpr unsigned long kPortAudioFrames = 256;

#if TAMBREL_LINUX_AUDIO
void silentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}
#endif

// PortAudio's device probing through ALSA and JACK prints noise on stderr: it is kept off
// the terminal while the library starts.
struct PortAudioLibrary {
    bool ok = false;
    std::vector<int> outputDevices; // PortAudio indexes of devices with outputs
    int defaultDevice = paNoDevice;
    std::vector<std::string> names;

    PortAudioLibrary() {
        setenv("JACK_NO_START_SERVER", "1", 0);
#if TAMBREL_LINUX_AUDIO
        snd_lib_error_set_handler(silentAlsaHandler);
#endif
        const int saved = dup(STDERR_FILENO);
        const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        ok = Pa_Initialize() == paNoError;
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
        if (devnull >= 0) close(devnull);

        names = {"No sound", "Default"};
        if (!ok) return;
        for (int i = 0; i < Pa_GetDeviceCount(); ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (!info || info->maxOutputChannels < 1) continue;
            outputDevices.push_back(i);
            names.emplace_back(info->name);
        }
        // The sound server's own device is the system default where there is one.
        for (const char* preferred : {"pulse", "pipewire", "default"}) {
            for (int i : outputDevices)
                if (defaultDevice == paNoDevice &&
                    std::string(Pa_GetDeviceInfo(i)->name) == preferred)
                    defaultDevice = i;
        }
        if (defaultDevice == paNoDevice) defaultDevice = Pa_GetDefaultOutputDevice();
    }
};

PortAudioLibrary& portAudio() {
    static PortAudioLibrary library;
    return library;
}

// "No sound": mixes on its own clock and throws the result away.
class NullOutput final : public Output {
  public:
    NullOutput(Mixer& mixer, int rate, int periodMs)
        : mixer_(mixer), periodFrames_(size_t(std::max(1, rate * std::max(1, periodMs) / 1000))),
          rate_(rate) {}
    ~NullOutput() override { stop(); }

    bool start() override {
        if (running_) return true;
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    bool stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return true;
    }
    int latencyMs() const override { return int(periodFrames_ * 1000 / size_t(rate_)); }

  private:
    void run() {
        flushDenormals();
        std::vector<float> buffer(periodFrames_ * mixer_.channelCount());
        using clock = std::chrono::steady_clock;
        const auto period =
            std::chrono::nanoseconds(int64_t(periodFrames_) * 1'000'000'000 / rate_);
        auto next = clock::now();
        while (running_) {
            mixer_.render(buffer.data(), periodFrames_);
            next += period;
            const auto now = clock::now();
            if (next < now - period * 4) next = now; // fell far behind: do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }

    Mixer& mixer_;
    size_t periodFrames_;
    int rate_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

class PortAudioOutput final : public Output {
  public:
    // `deviceChannels`: what the stream was opened with; fewer than the mix's channels, the
    // mix is made in a buffer of its own and the device takes the first ones.
    PortAudioOutput(Mixer& mixer, PaStream* stream, int deviceChannels)
        : mixer_(mixer), stream_(stream), deviceChannels_(size_t(deviceChannels)),
          wide_(deviceChannels_ < mixer.channelCount() ? kPortAudioFrames * mixer.channelCount()
                                                       : 0) {}
    ~PortAudioOutput() override {
        if (!stream_) return;
        stop();
        Pa_CloseStream(stream_);
    }
    bool start() override {
        lastCallback_ = std::chrono::steady_clock::now().time_since_epoch().count();
        const bool ok = Pa_IsStreamActive(stream_) == 1 || Pa_StartStream(stream_) == paNoError;
        started_ = ok;
        return ok;
    }
    bool stop() override {
        started_ = false;
        return Pa_IsStreamStopped(stream_) == 1 || Pa_StopStream(stream_) == paNoError;
    }
    int latencyMs() const override {
        const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
        return info ? int(std::lround(info->outputLatency * 1000)) : 0;
    }

    // A started stream whose callback has not run for a second has lost its device.
    bool lost() const override {
        if (!started_.load()) return false;
        if (Pa_IsStreamActive(stream_) != 1) return true;
        const auto quiet = std::chrono::steady_clock::now().time_since_epoch().count() -
                           lastCallback_.load(std::memory_order_relaxed);
        return quiet > std::chrono::nanoseconds(std::chrono::seconds(1)).count();
    }

    static int callback(const void*, void* out, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioOutput*>(user);
        flushDenormals();
        // The first frame of this buffer reaches the device's output after its latency.
        if (time && time->outputBufferDacTime > time->currentTime)
            self->heard_.set(
                self->mixer_.framesMixed() -
                int64_t((time->outputBufferDacTime - time->currentTime) * self->mixer_.rate()));
        self->render(static_cast<float*>(out), frames);
        self->lastCallback_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                  std::memory_order_relaxed);
        return paContinue;
    }

    void setStream(PaStream* stream) { stream_ = stream; }

  private:
    void render(float* out, size_t frames) {
        if (wide_.empty()) {
            mixer_.render(out, frames);
            return;
        }
        const size_t channels = mixer_.channelCount();
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min(frames - done, wide_.size() / channels);
            mixer_.render(wide_.data(), n);
            KeepFirstChannels(wide_.data(), channels, out + deviceChannels_ * done, deviceChannels_,
                              n);
            done += n;
        }
    }

    Mixer& mixer_;
    PaStream* stream_;
    size_t deviceChannels_;
    std::vector<float> wide_; // the whole mix, where the device has fewer channels
    std::atomic<bool> started_{false};
    std::atomic<int64_t> lastCallback_{0};
};

} // namespace

const std::vector<std::string>& outputDeviceNames() {
    return portAudio().names;
}

namespace {

std::unique_ptr<Output> named(std::unique_ptr<Output> output, const char* way) {
    output->nameWay(way);
    return output;
}

} // namespace

std::unique_ptr<Output> openOutput(int device, int rate, int periodMs, Mixer& mixer, int& error,
                                   const GraphRequest* graph) {
    if (device == 0) {
        error = Ok;
        return std::make_unique<NullOutput>(mixer, rate, periodMs);
    }
    // The system default goes straight to the sound server where one runs: PortAudio
    // reaches it only through ALSA's plugin, which adds tens of milliseconds to every GO.
#if TAMBREL_LINUX_AUDIO
    if (device == 1 && graph) {
        if (auto client = openJackOutput(graph->layout, graph->connections, mixer, error))
            return named(std::move(client), "graph");
    }
    if (device == 1 && !std::getenv("TAMBREL_NO_PULSE")) {
        if (auto pulse = openPulseOutput(rate, mixer)) {
            error = Ok;
            return named(std::move(pulse), "pulse");
        }
    }
#else
    (void)graph;
#endif
    PortAudioLibrary& pa = portAudio();
    if (device < 0 || size_t(device) >= pa.names.size()) {
        error = ErrDevice;
        return nullptr;
    }
    const int paDevice = device == 1 ? pa.defaultDevice : pa.outputDevices[size_t(device - 2)];
    const PaDeviceInfo* info = paDevice == paNoDevice ? nullptr : Pa_GetDeviceInfo(paDevice);
    if (!pa.ok || !info) {
        error = ErrDevice;
        return nullptr;
    }
    PaStreamParameters params{};
    params.device = paDevice;
    // The mix's channels as far as the device has them; the rest are dropped.
    params.channelCount = std::min(int(mixer.channelCount()), std::max(1, info->maxOutputChannels));
    params.sampleFormat = paFloat32;
    // A comfortable latency rather than the lowest, against crackle on busy systems.
    params.suggestedLatency = std::max(info->defaultLowOutputLatency, 0.04);
    auto output = std::make_unique<PortAudioOutput>(mixer, nullptr, params.channelCount);
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, nullptr, &params, rate, kPortAudioFrames, paClipOff,
                      PortAudioOutput::callback, output.get()) != paNoError) {
        error = ErrDriver;
        return nullptr;
    }
    output->setStream(stream);
    error = Ok;
    return named(std::move(output), "portaudio");
}

int outputRate(int device, int wanted, int channels, bool graph) {
#if TAMBREL_LINUX_AUDIO
    if (graph && device == 1)
        if (const int rate = GraphServerRate(); rate > 0) return rate;
#else
    (void)graph;
#endif
    const bool soundServer = device == 1 && !std::getenv("TAMBREL_NO_PULSE");
    if (device == 0 || device == kOfflineDevice || soundServer) return wanted; // any rate
    PortAudioLibrary& pa = portAudio();
    if (!pa.ok || device < 1 || size_t(device) >= pa.names.size()) return wanted;
    const int paDevice = device == 1 ? pa.defaultDevice : pa.outputDevices[size_t(device - 2)];
    const PaDeviceInfo* info = paDevice == paNoDevice ? nullptr : Pa_GetDeviceInfo(paDevice);
    if (!info) return wanted;
    PaStreamParameters params{};
    params.device = paDevice;
    params.channelCount = std::clamp(channels, 1, std::max(1, info->maxOutputChannels));
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info->defaultLowOutputLatency;
    if (Pa_IsFormatSupported(nullptr, &params, wanted) == paFormatIsSupported) return wanted;
    return info->defaultSampleRate > 0 ? int(info->defaultSampleRate) : wanted;
}

} // namespace tambrel::audio
