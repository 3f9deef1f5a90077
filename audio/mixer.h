#pragma once
// The real-time mixer. Commands arrive through a lock-free queue, notifications and retired
// channels leave through lock-free queues; render() never locks, allocates or waits (except
// offline, where it waits for decoders instead of dropping out).
#include "channel.h"
#include "late_changes.h"
#include "limiter.h"
#include "lockfree.h"
#include "output_layout.h"
#include "output_meter.h"
#include "wakeup.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace tambrel::audio {

struct Command {
    enum class Op {
        AddChannel,
        RemoveChannel,
        Play,
        Pause,
        Stop,
        SetAttribute,
        Glide,
        AddEffect,
        SetOutput,     // the channel plays to `output`
        SetOutputLevel // `output`'s level is `value` (no channel)
    };
    Op op = Op::Play;
    Channel* channel = nullptr;
    Effect* effect = nullptr;
    Attribute attribute = Attribute::Volume;
    float value = 0;
    int64_t frames = 0;
    GlideCurve curve = GlideCurve::Linear;
    bool flag = false;    // Play: restart
    uint32_t request = 0; // Play, Pause, Stop: the number RequestedState gave the request
    int output = 0;       // SetOutput, SetOutputLevel: the output's number in the layout
};

struct Notification {
    Handle channel = 0;
    SyncType type = SyncType::End;
    uint32_t data = 0; // GlideDone: the attribute that finished
    // The mix's frame where it happened (End: the frame just after the channel's last one).
    int64_t frame = 0;
};

// Changes made in the queued audio (changeLate) are LateChanges' work; it mixes through
// this mixer's own channel mixing.
//
// The mix goes to the outputs of a layout (one stereo pair until told otherwise), each frame
// holding their channels one after another. Each channel plays to one output: on a stereo
// pair its sides take the pan as a balance, on a mono output they are folded down (a mono
// file's own samples, a stereo file's sides summed at -3 dB). Every channel on an output
// follows that output's level, and each output has a limiter of its own.
class Mixer final : private ChannelMix {
  public:
    static constexpr size_t kMaxChannels = 256;
    static constexpr size_t kBlock = 512;
    // Stop, pause, resume and a restart of a sounding channel are ramped over this long,
    // so that no cut lands mid-waveform.
    static constexpr int kRampMs = 5;
    // A channel whose samples (after its effects) reach this far past full scale, or are no
    // numbers at all, is broken: it is muted for good and reported once (SyncType::Muted),
    // so that it never takes the rest of the mix with it.
    static constexpr float kBrokenLevel = 1000.0f; // +60 dBFS

    explicit Mixer(int rate);

    // Any thread; producers are serialised by a mutex the mixer never touches. A command
    // that does not fit the queue waits, in order, in an overflow list that flushOverflow()
    // moves on (never dropped).
    void enqueue(const Command& command);
    // Any thread but the mixer's: moves waiting overflow commands into the queue.
    void flushOverflow();
    bool hasOverflow() const { return overflowCount_.load(std::memory_order_acquire) > 0; }
    // Applies queued commands; called by render(), and by the API while no output runs.
    // `mixing`: blocks will be mixed after these commands (by this thread), so a channel
    // freed while it sounds can be ramped out; without, it is retired at once.
    void applyCommands(bool mixing = true);
    // Retires the channels still ramping out after their free (nothing mixes any more).
    void retireRampingOut();
    // Never while mixing (no output runs): the outputs the mix goes to from now on, each at
    // its level in `levels` (full level where that has none). A channel on an output the
    // layout no longer has goes to output 0; the limiters and the meter start afresh.
    void setLayout(const OutputLayout& layout, const std::vector<float>& levels);
    // The samples of each of the mix's frames: its outputs' channels, one after another.
    size_t channelCount() const { return channels_; }
    // Mixes `frames` frames of channelCount() interleaved samples into out.
    void render(float* out, size_t frames);
    // The same in two steps, for an output that keeps what it handed out so that a GO can
    // be mixed into audio already queued: the channels' sum, then the master level and the
    // limiter (whose look-ahead delays the mix by limiterDelayFrames()).
    // `takeCommands` false leaves queued commands for later (a late start about to be mixed).
    void renderSum(float* sum, size_t frames, bool takeCommands = true);
    void finish(float* sum, size_t frames);
    // Applies queued commands now, in `sum` (the channels' sum of the last `frames` frames
    // handed out, not yet heard): each channel they start is mixed in and goes on after
    // them; each steadily sounding channel they stop is ramped out from the first of those
    // frames (a pause also steps its source back, so that it resumes at the frame after its
    // ramp), and each sounding one they start again is ramped out there and plays from its
    // start after the ramp; each level or pan they set on a steadily sounding channel moves there
    // from the first of those frames (over the usual ramps), and each volume glide (a fade) of one
    // that outlasts them starts there. A steadily sounding channel whose effects have new settings
    // is mixed again with them from the first of those frames. Other changes wait for the next
    // block. Returns how many channels it changed.
    size_t changeLate(float* sum, size_t frames);

    int64_t limiterDelayFrames() const { return int64_t(limiters_.front().delayFrames()); }
    // Never while mixing (see Limiter::useLookAhead).
    void useLimiterLookAhead(bool on);
    int rampFrames() const { return int(ramp_.size()) - 1; }
    // A level, pan or output level set directly (not glided) moves there over the same ramp
    // instead of jumping.
    int64_t dezipFrames() const { return rampFrames(); }
    // Frames mixed so far (by render and renderSum): the mix's own clock, mixer thread only.
    int64_t framesMixed() const { return mixed_; }
    // The same for any thread: nothing beyond it can have been heard.
    int64_t framesHandedOut() const { return handedOut_.load(std::memory_order_acquire); }

    std::atomic<float> masterGain{1.0f};
    SpscQueue<Notification> notifications{4096};
    // Notifications queued so far, and (counted by the notification thread) handed on.
    std::atomic<uint64_t> notificationsQueued{0}, notificationsHandled{0};
    SpscQueue<Channel*> retired{1024};
    // The peaks of what finish() hands to the device, per channel of the mix.
    OutputMeter meter;
    // Raised whenever a notification or a retired channel is queued.
    Wakeup listener;
    int rate() const { return rate_; }

  private:
    void apply(const Command& c, bool mixing);
    void applyPlay(Channel& ch, bool restart);
    void applyHalt(Channel& ch, ChannelState to);
    void applyLevel(Channel& ch, Attribute a, float value, bool mayBeLate);
    void applyOutput(Channel& ch, int output);
    void applyOutputLevel(int output, float level);
    void markLateLevel(Channel& ch);
    void smoothTo(float& current, Dezipper& zip, float value, bool audible) const;
    void placeOn(Channel& ch, int output);
    int knownOutput(int output) const;
    void finishClosing(Channel& ch) override;
    void retire(size_t index);
    void retireClosed();
    size_t tailFramesOf(const Channel& ch) const;
    void renderBlock(float* out, size_t frames, bool takeCommands);
    void publish();
    // `firstFrame`: the mix's frame that out[0] is.
    void mixChannel(Channel& ch, float* out, size_t frames, int64_t firstFrame) override;
    size_t mixSegment(Channel& ch, float* out, size_t frames);
    // A segment's frames: `got` of them from the source, from its frame `sourceStart` on, and
    // whether it moved on frame by frame there (`steady`).
    struct Frames {
        size_t frames;
        size_t got;
        int64_t sourceStart;
        bool steady;
    };
    // What came of them: a fade to silence that ended (the channel stops), glides that
    // ended, and the loudest sample of a ringing tail.
    struct FramesEnd {
        bool stopNow = false;
        bool volumeDone = false, panDone = false;
        float tailPeak = 0;
    };
    template <int Width, size_t Stride> FramesEnd mixFrames(Channel& ch, float* out, Frames run);
    void notify(Handle channel, SyncType type, uint32_t data = 0, int64_t frame = 0);
    void stopChannel(Channel& ch);
    bool mutedAsBroken(Channel& ch, size_t frames);
    void flushOverflowLocked();

    int rate_;
    std::mutex producers_;
    SpscQueue<Command> commands_{4096};
    std::deque<Command> overflow_; // under producers_
    std::atomic<size_t> overflowCount_{0};
    std::array<Channel*, kMaxChannels> active_{};
    size_t activeCount_ = 0;
    std::array<float, kBlock * 2> scratch_{}; // one channel's stereo frames, after its effects
    const std::vector<float> ramp_;           // raised-cosine gate values, 0 .. 1
    LateChanges late_;
    // The layout: where each output lies in the mix's frame, and its level.
    std::array<Place, kMaxOutputChannels> outputs_{};
    std::array<float, kMaxOutputChannels> outputLevels_{};
    size_t outputCount_ = 0;
    size_t channels_ = 0;
    std::vector<Limiter> limiters_; // one for each output
    bool lookAhead_ = true;
    int64_t mixed_ = 0;
    std::atomic<int64_t> handedOut_{0};
    int64_t segmentStart_ = 0; // the mix's frame where the segment being mixed starts
};

} // namespace tambrel::audio
