#pragma once
// One playing unit: a decoded source, its first second held in memory (so that a GO starts
// at once), the rest decoded ahead by a worker thread into a lock-free ring, and the
// mixer's playback state.
#include "contribution.h"
#include "effects.h"
#include "glide.h"
#include "kept_blocks.h"
#include "lockfree.h"
#include "sources.h"
#include "wakeup.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tambrel::audio {

constexpr size_t kMaxEffects = 8;
// The decoder threads' niceness where the system grants it.
constexpr int kDecoderNice = -10;

// The state the API asked for last, with that request's number. The mixer ends a channel by
// itself (its end, a fade to silence) only once it has applied the API's last request, so a
// stop of its own never overwrites a play, pause or stop still on its way to it.
class RequestedState {
  public:
    ChannelState get() const { return ChannelState(word_.load() & kStateMask); }
    // API thread, under the engine's lock: the number that travels with the command.
    uint32_t request(ChannelState state) {
        const uint32_t number = (word_.load() >> kStateBits) + 1;
        word_.store(number << kStateBits | uint32_t(state));
        return number;
    }
    // Mixer thread: the channel stopped by itself after the mixer applied request `applied`.
    void endedByMixer(uint32_t applied) {
        for (ChannelState from : {ChannelState::Playing, ChannelState::Paused}) {
            uint32_t expected = applied << kStateBits | uint32_t(from);
            if (word_.compare_exchange_strong(expected, applied << kStateBits)) return;
        }
    }

  private:
    static constexpr uint32_t kStateBits = 2, kStateMask = 3;
    static_assert(uint32_t(ChannelState::Stopped) == 0 &&
                  uint32_t(ChannelState::Paused) <= kStateMask);
    std::atomic<uint32_t> word_{0};
};

class Channel {
  public:
    Channel(Handle handle, std::unique_ptr<Source> source, int rate, size_t ringFrames,
            bool offline);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    const Handle handle;
    const SourceInfo info;
    const int64_t totalFrames;
    const int rate;

    // Shared with the API thread.
    RequestedState state;
    std::atomic<bool> loop{false};
    std::atomic<int64_t> position{0};
    // What is heard of it, for the API to carry on to the frame heard at the sink:
    // {source frame, the mix's frame where it plays, the source frame the current run began
    // at, the mix's frame where that run began}.
    enum HeardWord { AnchorSource, AnchorMixFrame, RunSource, RunMixFrame };
    SeqWords<4> heardAnchor;
    std::atomic<float> volume{1.0f};
    std::atomic<float> pan{0.0f};
    std::vector<std::unique_ptr<Effect>> ownedEffects; // API thread only
    int assignedOutput = 0; // API thread only: the output setChannelOutput() gave it
    // Why the channel ended early (Ok when it did not): set by the decoder.
    std::atomic<int> error{0};
    // The file promised sound and yielded none at all: no sound, refused by the engine.
    bool holdsNoSound() const { return holdsNoSound_; }

    // Mixer thread only.
    void restart();
    // Copies up to `frames` source frames from the play position; `ended` turns true when
    // the end of a non-looping channel is reached.
    size_t pull(float* dst, size_t frames, bool& ended);
    // Moves the play position back by `frames` source frames just played, so that they are
    // played again (a pause made in audio that was queued but never heard); false, with
    // nothing moved, when they are no longer kept.
    bool stepBack(int64_t frames);
    bool canStepBack(int64_t frames) const;
    // Frames past the head that the decoder has ready for the pass being played.
    int64_t decodedAhead() const;
    int64_t pos = 0;
    int mixState = int(ChannelState::Stopped);
    uint32_t appliedRequest = 0; // the number of the last play, pause or stop applied
    float vol = 1.0f;
    float panValue = 0.0f;
    Glide volumeGlide, panGlide;
    Dezipper volumeZip, panZip;
    // The output it plays to (its number in the mix's layout) and where that lies in the mix's
    // frame. A move asked for while it sounds waits for its gate to close (pendingOutput; -1
    // for none), and the gate opens again on the new output.
    int output = 0;
    Place place;
    int pendingOutput = -1;
    // Its output's level, which it follows (a gain group), smoothed as its own level is.
    float outputLevel = 1.0f;
    Dezipper outputZip;
    // The start/stop ramp: the gain is the mixer's ramp at gatePos (0 silent .. full);
    // gateDir +1 opens, -1 closes, and a closed gate leads to pendingState (with a restart
    // first when pendingRestart is set).
    int gatePos = 0;
    int gateDir = 0;
    int pendingState = int(ChannelState::Stopped);
    bool pendingRestart = false;
    // Started since the last block was mixed: nothing of it is in the mix handed out yet.
    bool freshStart = false;
    // Its file has ended (the API sees it stopped), but its effects still ring out: silence
    // runs through them for at most tailLeft more frames, until they fall below -90 dB.
    bool inTail = false;
    int64_t tailLeft = 0;
    int64_t tailRun = 0;
    // Freed by the API while it sounded: removed once its gate has closed.
    bool retireWhenClosed = false;
    // It gave samples that are no numbers, or far past full scale: silent from then on.
    bool broken = false;
    std::array<Effect*, kMaxEffects> effects{};
    size_t effectCount = 0;
    Contribution contribution;
    KeptBlocks keptBlocks; // where its effects kept their state
    // The source frame heard at the mix's frame anchorMixFrame (where it went quiet, for a
    // channel that no longer plays), and where the current run began; published with
    // `position`.
    int64_t anchorSource = 0, anchorMixFrame = 0;
    int64_t runSource = 0, runMixFrame = 0;
    bool runStarting = false; // a run begins with the next frames mixed
    // A stop, a level change or a fade applied to audio already queued (Mixer::changeLate).
    bool lateHalt = false;
    bool lateLevel = false;
    bool lateGlide = false;
    bool lateRestart = false; // a GO of a sounding channel, made in the queued audio
    // The level, pan and output level before the late change.
    float lateVolumeFrom = 1, latePanFrom = 0, lateOutputFrom = 1;
    int64_t lateStepBack = 0; // a late pause: how far the source steps back

  private:
    void decodeLoop();
    int64_t framesBackInRing(int64_t frames) const;
    bool rewindDecoderTo(int64_t frame);
    bool sourceLost() const { return sourceLost_.load(std::memory_order_acquire); }
    bool cutShort(int64_t framesRead) const;
    void markCutShort(int64_t at);
    bool passCutShort() const { return cutAt_.load(std::memory_order_acquire) >= 0; }
    void wrapToStart();
    void requestReseek();
    bool waitForDecoder();

    std::unique_ptr<Source> source_;
    std::vector<float> head_;
    int64_t headFrames_ = 0;
    FrameRing ring_;
    bool offline_;
    std::thread decoder_;
    std::atomic<bool> quit_{false};
    // Raised by the mixer when the ring has room or a new pass is wanted, and at the end.
    Wakeup decoderWake_;
    std::atomic<bool> sourceLost_{false}; // the file can no longer be read from its start
    // Where the pass being decoded ends before its length (a damaged or cut-short file), its
    // frames all in the ring; -1 while it has not.
    std::atomic<int64_t> cutAt_{-1};
    bool holdsNoSound_ = false;

    // Decoder <-> mixer hand-shake: the mixer asks for a new pass from headFrames_ by
    // bumping seekGen_; the decoder answers with producedGen_ and where that pass starts.
    std::atomic<uint32_t> seekGen_{0};
    std::atomic<uint32_t> producedGen_{0};
    std::atomic<uint64_t> genStartIndex_{0};
    std::atomic<uint32_t> genStartWraps_{0};
    std::atomic<uint32_t> decoderWraps_{0}; // passes the decoder chained on for a loop

    uint32_t wantGen_ = 0;
    bool awaitingGen_ = false;
    uint32_t consumedWraps_ = 0;
    int64_t ringNext_ = 0; // source frame that the ring holds next
};

} // namespace tambrel::audio
