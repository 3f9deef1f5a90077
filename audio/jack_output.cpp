#include "jack_output.h"

#include "graph_routing.h"
#include "mixer.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace tambrel::audio {
namespace {

constexpr const char* kClientName = "Tambrel";
// What the process callback mixes at a time: a longer period is mixed in several pieces, so
// that the buffer made at opening serves any period the server may switch to.
constexpr size_t kChunkFrames = 2048;

void quiet(const char*) {}

std::vector<std::string> portsOf(jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    for (size_t i = 0; ports && ports[i]; ++i)
        names.emplace_back(ports[i]);
    jack_free(static_cast<void*>(ports));
    return names;
}

class JackOutput;

// The outputs open now. JACK's library holds one connection to a server for the whole
// process: a client left open on a server that has gone breaks the clients of the next
// server (closing it after them crashes), so it is closed before any new client opens.
struct OpenOutputs {
    std::mutex mutex;
    std::vector<JackOutput*> outputs;
};
OpenOutputs& openOutputs() {
    static OpenOutputs open;
    return open;
}

class JackOutput final : public Output {
  public:
    JackOutput(Mixer& mixer, jack_client_t* client) : mixer_(mixer), client_(client) {
        OpenOutputs& open = openOutputs();
        std::lock_guard lock(open.mutex);
        open.outputs.push_back(this);
    }
    ~JackOutput() override {
        {
            OpenOutputs& open = openOutputs();
            std::lock_guard lock(open.mutex);
            std::erase(open.outputs, this);
        }
        close();
    }
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    bool open(const OutputLayout& layout, const std::vector<GraphConnection>& connections,
              int& error) {
        error = ErrDriver;
        if (int(jack_get_sample_rate(client_)) != mixer_.rate()) {
            error = ErrFormat;
            return false;
        }
        names_ = GraphPortNames(layout);
        if (names_.empty() || names_.size() > size_t(kMaxOutputChannels)) {
            error = ErrIllegalParam;
            return false;
        }
        for (const std::string& name : names_) {
            jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                   JackPortIsOutput, 0);
            if (!port) return false;
            ports_.push_back(port);
        }
        mix_.assign(kChunkFrames * names_.size(), 0.0f);
        if (jack_set_process_callback(client_, &JackOutput::process, this) != 0 ||
            jack_set_thread_init_callback(client_, &JackOutput::threadInit, this) != 0 ||
            jack_set_sample_rate_callback(client_, &JackOutput::rateChanged, this) != 0 ||
            jack_set_xrun_callback(client_, &JackOutput::xrun, this) != 0 ||
            jack_set_latency_callback(client_, &JackOutput::latencyChanged, this) != 0)
            return false;
        jack_on_info_shutdown(client_, &JackOutput::serverGone, this);
        heard_.hold(0);
        if (jack_activate(client_) != 0) return false;
        connect(connections);
        readLatency();
        error = Ok;
        return true;
    }

    bool start() override {
        running_.store(true);
        return !lost_.load();
    }

    // Once it returns, the process callback no longer mixes: it hands the ports silence.
    bool stop() override {
        running_.store(false);
        while (inProcess_.load())
            std::this_thread::yield();
        heard_.hold(std::max<int64_t>(0, heard_.frameNow(mixer_.rate())));
        return true;
    }

    // What lies between our ports and the physical outputs; one period where they lead
    // nowhere.
    int latencyMs() const override {
        int64_t frames = latencyFrames_.load(std::memory_order_relaxed);
        std::lock_guard lock(clientMutex_);
        if (frames <= 0 && client_ && !lost_.load()) frames = jack_get_buffer_size(client_);
        return int(frames * 1000 / mixer_.rate());
    }
    bool lost() const override { return lost_.load(); }
    int underflows() const override { return xruns_.load(std::memory_order_relaxed); }

    std::vector<GraphConnection> graphConnections() const override {
        std::vector<GraphConnection> all;
        std::lock_guard lock(clientMutex_);
        if (!client_ || lost_.load()) return all;
        for (size_t i = 0; i < ports_.size(); ++i) {
            const char** others = jack_port_get_all_connections(client_, ports_[i]);
            for (size_t k = 0; others && others[k]; ++k)
                all.emplace_back(names_[i], others[k]);
            jack_free(static_cast<void*>(others));
        }
        return all;
    }

    // The client of a server that has gone is of no more use (see OpenOutputs).
    void closeIfLost() {
        if (lost_.load()) close();
    }

  private:
    void close() {
        std::lock_guard lock(clientMutex_);
        if (!client_) return;
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }

    void connect(const std::vector<GraphConnection>& stored) {
        const auto made =
            GraphConnectionsToMake(names_, portsOf(client_, JackPortIsPhysical | JackPortIsInput),
                                   portsOf(client_, JackPortIsInput), stored);
        for (const auto& [ours, other] : made) {
            const auto at = std::find(names_.begin(), names_.end(), ours) - names_.begin();
            jack_connect(client_, jack_port_name(ports_[size_t(at)]), other.c_str());
        }
    }

    // The longest way from any of our ports to a physical output.
    void readLatency() {
        jack_nframes_t most = 0;
        for (jack_port_t* port : ports_) {
            jack_latency_range_t range{};
            jack_port_get_latency_range(port, JackPlaybackLatency, &range);
            most = std::max(most, range.max);
        }
        latencyFrames_.store(most, std::memory_order_relaxed);
    }

    // The server's real-time thread.
    static int process(jack_nframes_t frames, void* user) {
        static_cast<JackOutput*>(user)->mix(frames);
        return 0;
    }

    void mix(jack_nframes_t frames) {
        std::array<float*, kMaxOutputChannels> buffers{};
        const size_t channels = ports_.size();
        for (size_t c = 0; c < channels; ++c)
            buffers[c] = static_cast<float*>(jack_port_get_buffer(ports_[c], frames));
        // With stop(): either it sees this cycle mixing and waits for it, or this cycle sees
        // that it stopped.
        inProcess_.store(true);
        if (!running_.load()) {
            for (size_t c = 0; c < channels; ++c)
                std::memset(buffers[c], 0, frames * sizeof(float));
            inProcess_.store(false);
            return;
        }
        // The first frame mixed now reaches the physical outputs after the ports' latency.
        heard_.set(mixer_.framesMixed() - latencyFrames_.load(std::memory_order_relaxed));
        for (size_t at = 0; at < frames;) {
            const size_t n = std::min(kChunkFrames, size_t(frames) - at);
            mixer_.render(mix_.data(), n);
            Deinterleave(mix_.data(), n, channels, buffers.data(), at);
            at += n;
        }
        inProcess_.store(false);
    }

    static void threadInit(void*) { flushDenormals(); }

    // The mixer and every decoder run at the rate the output opened at.
    static int rateChanged(jack_nframes_t rate, void* user) {
        auto* self = static_cast<JackOutput*>(user);
        if (int(rate) != self->mixer_.rate()) self->lost_.store(true);
        return 0;
    }

    static int xrun(void* user) {
        static_cast<JackOutput*>(user)->xruns_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

    static void latencyChanged(jack_latency_callback_mode_t mode, void* user) {
        if (mode == JackPlaybackLatency) static_cast<JackOutput*>(user)->readLatency();
    }

    // The server went away: no JACK call from here, only the mark.
    static void serverGone(jack_status_t, const char*, void* user) {
        static_cast<JackOutput*>(user)->lost_.store(true);
    }

    Mixer& mixer_;
    mutable std::mutex clientMutex_; // client_ against its closing; never in the process callback
    jack_client_t* client_;
    std::vector<std::string> names_;
    std::vector<jack_port_t*> ports_;
    std::vector<float> mix_; // kChunkFrames interleaved frames
    std::atomic<bool> running_{false};
    std::atomic<bool> inProcess_{false};
    std::atomic<bool> lost_{false};
    std::atomic<int> xruns_{0};
    std::atomic<jack_nframes_t> latencyFrames_{0};
};

// Without a server, JACK's library tells stderr why it could not reach one; the output then
// goes another way, and says which.
jack_client_t* openClient() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
    });
    {
        OpenOutputs& open = openOutputs();
        std::lock_guard lock(open.mutex);
        for (JackOutput* output : open.outputs)
            output->closeIfLost();
    }
    jack_status_t status{};
    return jack_client_open(kClientName, JackNoStartServer, &status);
}

} // namespace

int GraphServerRate() {
    jack_client_t* client = openClient();
    if (!client) return 0;
    const int rate = int(jack_get_sample_rate(client));
    jack_client_close(client);
    return rate;
}

std::unique_ptr<Output> openJackOutput(const OutputLayout& layout,
                                       const std::vector<GraphConnection>& connections,
                                       Mixer& mixer, int& error) {
    jack_client_t* client = openClient();
    if (!client) {
        error = ErrDriver;
        return nullptr;
    }
    auto output = std::make_unique<JackOutput>(mixer, client);
    if (!output->open(layout, connections, error)) return nullptr;
    return output;
}

} // namespace tambrel::audio
