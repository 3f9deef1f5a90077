/*
 * Records what reaches the client's input ports into per-port buffers sized up front, and reads
 * back the graph's ports and connections. The constructor opens and activates the client and
 * leaves client_ null on any failure. record() arms the process callback and waits for it to fill
 * the buffers, then stereo() reads back what was written. armed_, busy_, wanted_ and written_ are
 * shared between the test thread and the callback.
 */
#include "graph_recorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

GraphRecorder::GraphRecorder(int ports, size_t capacity)
    : recorded_(size_t(ports), std::vector<float>(capacity)) {
    jack_status_t status{};
    client_ = jack_client_open("recorder", JackNoStartServer, &status);
    if (!client_) return;
    for (int i = 0; i < ports; ++i)
        ports_.push_back(jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    // A port that failed to register closes the whole client, so ok() reports false rather than a
    // recorder short of ports.
    if (std::count(ports_.begin(), ports_.end(), nullptr) > 0 ||
        jack_set_process_callback(client_, &GraphRecorder::process, this) != 0 ||
        jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

GraphRecorder::~GraphRecorder() {
    if (!client_) return;
    jack_deactivate(client_);
    jack_client_close(client_);
}

bool GraphRecorder::listenTo(int port, const std::string& from) {
    // `port` indexes ports_ from 0, so port 0 is "in_1".
    return jack_connect(client_, from.c_str(), jack_port_name(ports_[size_t(port)])) == 0;
}

int GraphRecorder::process(jack_nframes_t frames, void* user) {
    auto* self = static_cast<GraphRecorder*>(user);
    // With record(): either it sees this cycle busy and waits, or this cycle sees it unarmed.
    self->busy_.store(true);
    if (self->armed_.load()) {
        const size_t at = self->written_.load(std::memory_order_relaxed);
        // Caps each cycle at the frames still wanted: with wanted_ 1000, written_ 512 and a
        // 512-frame cycle, n is 488. Once written_ reaches wanted_, n is 0 and nothing more is
        // copied.
        const size_t n = std::min(size_t(frames), self->wanted_.load() - at);
        for (size_t p = 0; p < self->ports_.size(); ++p)
            std::memcpy(self->recorded_[p].data() + at,
                        jack_port_get_buffer(self->ports_[p], frames), n * sizeof(float));
        // Release pairs with the acquire loads in record() and stereo(), so the copied samples are
        // visible before the new count.
        self->written_.store(at + n, std::memory_order_release);
    }
    self->busy_.store(false);
    return 0;
}

bool GraphRecorder::record(size_t frames) {
    armed_.store(false);
    // Waits out a cycle that may have seen armed_ still true, so no copy runs while written_ and
    // wanted_ are reset.
    while (busy_.load())
        std::this_thread::yield();
    written_.store(0);
    // A request longer than the buffers records only their capacity and still returns true.
    wanted_.store(std::min(frames, recorded_.front().size()));
    armed_.store(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (written_.load(std::memory_order_acquire) < wanted_.load()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<float> GraphRecorder::stereo(int left, int right) const {
    // Only the frames written so far are interleaved.
    const size_t frames = written_.load(std::memory_order_acquire);
    std::vector<float> out(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        out[2 * i] = recorded_[size_t(left)][i];
        out[2 * i + 1] = recorded_[size_t(right)][i];
    }
    return out;
}

std::vector<std::string> GraphRecorder::connectionsOf(const std::string& port) const {
    std::vector<std::string> names;
    jack_port_t* p = jack_port_by_name(client_, port.c_str());
    const char** others = p ? jack_port_get_all_connections(client_, p) : nullptr;
    for (size_t i = 0; others && others[i]; ++i)
        names.emplace_back(others[i]);
    jack_free(static_cast<void*>(others));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> GraphRecorder::ports(const std::string& pattern,
                                              unsigned long flags) const {
    std::vector<std::string> names;
    const char** found = jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags);
    for (size_t i = 0; found && found[i]; ++i)
        names.emplace_back(found[i]);
    jack_free(static_cast<void*>(found));
    return names;
}
