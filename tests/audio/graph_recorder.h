#pragma once
// A client of the test's own in the sound server's graph: input ports that record what
// reaches them, in its process callback, into buffers made beforehand. Its client also
// stands in for a patchbay (connections made and read from outside the program).
#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

class GraphRecorder {
  public:
    // `ports` input ports "in_1".., each recording up to `capacity` frames at a time.
    GraphRecorder(int ports, size_t capacity);
    ~GraphRecorder();
    GraphRecorder(const GraphRecorder&) = delete;
    GraphRecorder& operator=(const GraphRecorder&) = delete;

    bool ok() const { return client_ != nullptr; }
    jack_client_t* client() const { return client_; }
    // Connects our input port `port` (from 0) to the output port `from` (a full name).
    bool listenTo(int port, const std::string& from);

    // Records `frames` frames afresh on every port; false when they did not come within
    // ten seconds.
    bool record(size_t frames);
    // What was recorded on two ports, as interleaved stereo (left: port `left`).
    std::vector<float> stereo(int left, int right) const;

    // The full names of the ports connected to the port `port` (a full name), sorted.
    std::vector<std::string> connectionsOf(const std::string& port) const;
    // The ports of the graph whose full names match `pattern` (a regular expression).
    std::vector<std::string> ports(const std::string& pattern, unsigned long flags) const;

  private:
    static int process(jack_nframes_t frames, void* user);

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::vector<std::vector<float>> recorded_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> busy_{false};
    std::atomic<size_t> wanted_{0};
    std::atomic<size_t> written_{0};
};
