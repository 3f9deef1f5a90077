#pragma once
// The real-time mixer. Commands arrive through a lock-free queue, notifications and retired
// channels leave through lock-free queues; render() never locks, allocates or waits (except
// offline, where it waits for decoders instead of dropping out).
#include "channel.h"
#include "lockfree.h"

#include <array>
#include <atomic>
#include <mutex>

namespace tambrel::audio {

struct Command {
    enum class Op { AddChannel, RemoveChannel, Play, Pause, Stop, SetAttribute, Glide, AddEffect };
    Op op = Op::Play;
    Channel* channel = nullptr;
    Effect* effect = nullptr;
    Attribute attribute = Attribute::Volume;
    float value = 0;
    int64_t frames = 0;
    GlideCurve curve = GlideCurve::Linear;
    bool flag = false; // Play: restart
};

struct Notification {
    Handle channel = 0;
    SyncType type = SyncType::End;
};

class Mixer {
  public:
    static constexpr size_t kMaxChannels = 256;
    static constexpr size_t kBlock = 512;

    Mixer(int rate, bool offline);

    // Any thread; producers are serialised by a mutex the mixer never touches.
    bool enqueue(const Command& command);
    // Applies queued commands; called by render(), and by the API while no output runs.
    void applyCommands();
    // Mixes frames of interleaved stereo into out.
    void render(float* out, size_t frames);

    std::atomic<float> masterGain{1.0f};
    SpscQueue<Notification> notifications{4096};
    SpscQueue<Channel*> retired{1024};
    int rate() const { return rate_; }

  private:
    void apply(const Command& c);
    void renderBlock(float* out, size_t frames);
    void mixChannel(Channel& ch, float* out, size_t frames);
    void notify(Handle channel, SyncType type);
    void stopChannel(Channel& ch);

    int rate_;
    bool offline_;
    std::mutex producers_;
    SpscQueue<Command> commands_{4096};
    std::array<Channel*, kMaxChannels> active_{};
    size_t activeCount_ = 0;
    std::array<float, kBlock * 2> scratch_{};
};

} // namespace tambrel::audio
