#pragma once
// Where the mix goes: nowhere on a real-time clock ("No sound"), a PortAudio device, or for
// the system default the sound server: a client of its graph, or a stream of its own protocol.
// An output takes every channel of the mix (Mixer::channelCount()); a device that has fewer
// plays the first ones.
#include "audio_engine.h"
#include "heard_clock.h"
#include "output_layout.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tambrel::audio {

class Mixer;

class Output {
  public:
    virtual ~Output() = default;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual int latencyMs() const = 0;
    // True once the device has stopped taking sound (unplugged, or its server gone).
    virtual bool lost() const { return false; }
    // How often the sound server found nothing queued to play (any thread).
    virtual int underflows() const { return 0; }
    // A channel was just started (any thread, never blocks): an output that can mix it into
    // audio it has already queued does so now, so that the start is heard at once, or from
    // the mix's frame `from` on when that is still to be heard.
    static constexpr int64_t kNow = -1;
    virtual void wake(int64_t from) { (void)from; }
    // A client of the sound server's graph: its ports' connections as they are now.
    virtual std::vector<GraphConnection> graphConnections() const { return {}; }

    // How the mix goes out (OutputInfo::way), as openOutput() names it.
    const char* way() const { return way_; }
    void nameWay(const char* way) { way_ = way; }

    // The mix's frame heard at the sink now (any thread); HeardClock::kUnknown where the
    // output cannot tell, or nothing lies between the mix and what is heard.
    int64_t heardFrame(int rate) const { return heard_.frameNow(rate); }

  protected:
    HeardClock heard_;

  private:
    const char* way_ = "none";
};

// Called on an audio thread before it mixes: denormal numbers flush to zero.
void flushDenormals();

// For a device with fewer channels than the mix: the first `kept` samples of each of `frames`
// frames of `channels` samples, from `mix` to `device` (which may be `mix` itself). The mix's
// other channels are dropped.
void KeepFirstChannels(const float* mix, size_t channels, float* device, size_t kept,
                       size_t frames);

// Device names in engine numbering: 0 "No sound", 1 the default output, then devices.
const std::vector<std::string>& outputDeviceNames();

// The system default as a client of the sound server's graph, tried before its stream: a
// port for each channel of `layout`, connected as `connections` say (none: in order to the
// physical outputs).
struct GraphRequest {
    OutputLayout layout = DefaultOutputLayout();
    std::vector<GraphConnection> connections;
};

// The rate to mix at for `device`: `wanted` where the device takes it (with `channels`
// channels, or as many as it has), otherwise the device's own rate (decoders then resample
// to it). With `graph`, the system default's is the graph server's rate where one answers.
int outputRate(int device, int wanted, int channels = 2, bool graph = false);

// Opens device `device` (engine numbering) for the mixer; null with `error` set on failure.
// With `graph`, the system default is a client of the sound server's graph where a server
// answers at the mixer's rate.
std::unique_ptr<Output> openOutput(int device, int rate, int periodMs, Mixer& mixer, int& error,
                                   const GraphRequest* graph = nullptr);

} // namespace tambrel::audio
