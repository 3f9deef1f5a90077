#pragma once
// Channel effects: a peaking EQ band and a feedback-delay-network reverb. Parameters are
// set from any thread and picked up by the mixer at the start of its next block.
#include "audio_engine.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tambrel::audio {

// Four floats handed from the API thread to the mixer without locks: the writer stores the
// values and then bumps the version; the reader takes them when the version changed.
class ParameterMailbox {
  public:
    void store(const std::array<float, 4>& v) {
        for (size_t i = 0; i < 4; ++i)
            values_[i].store(v[i], std::memory_order_relaxed);
        version_.fetch_add(1, std::memory_order_release);
    }
    // Reader: whether values newer than the ones taken last wait.
    bool waiting() const { return version_.load(std::memory_order_acquire) != seen_; }
    // True when newer values were taken into `out`.
    bool take(std::array<float, 4>& out) {
        const uint32_t v = version_.load(std::memory_order_acquire);
        if (v == seen_) return false;
        for (size_t i = 0; i < 4; ++i)
            out[i] = values_[i].load(std::memory_order_relaxed);
        if (version_.load(std::memory_order_acquire) != v) return false; // try next block
        seen_ = v;
        return true;
    }

  private:
    std::array<std::atomic<float>, 4> values_{};
    std::atomic<uint32_t> version_{0};
    uint32_t seen_ = 0;
};

class Effect {
  public:
    // How many states an effect keeps: those at the starts of the blocks of the last
    // kLateSpanMs, so that new settings can be made in audio already queued.
    static constexpr size_t kKeptStates = 40;

    Effect(EffectType type, int priority) : type_(type), priority_(priority) {}
    virtual ~Effect() = default;
    EffectType type() const { return type_; }
    int priority() const { return priority_; }
    // Mixer thread: takes new parameters, then processes interleaved stereo in place.
    virtual void process(float* stereo, size_t frames) = 0;
    // Mixer thread: how long the effect may still sound after its input fell silent, in
    // frames, at the settings it last took (0: it stops with its input).
    virtual size_t tailFrames() const { return 0; }
    // Mixer thread: whether settings wait that the next process() takes.
    bool hasNewSettings() const { return mailbox_.waiting(); }
    // Mixer thread: while held, process() goes on with the settings it has.
    void holdSettings(bool hold) { settingsHeld_ = hold; }

    // Mixer thread: keeps what processing has reached (its filters' memory and the
    // settings in use, not the settings waiting) as state number `kept`, and puts it back.
    void keepState(size_t kept) { writeState(keptStates_.data() + kept * stateBytes_); }
    void restoreState(size_t kept) { readState(keptStates_.data() + kept * stateBytes_); }

  protected:
    // Made by the derived effect's constructor (never while mixing).
    void keepStatesOf(size_t bytes) {
        stateBytes_ = bytes;
        keptStates_.assign(bytes * kKeptStates, std::byte{});
    }
    virtual void writeState(std::byte* to) const = 0;
    virtual void readState(const std::byte* from) = 0;
    // process(): new settings into `p`, unless none wait or they are held.
    bool takeNewSettings(std::array<float, 4>& p) { return !settingsHeld_ && mailbox_.take(p); }
    ParameterMailbox mailbox_;

  private:
    EffectType type_;
    int priority_;
    bool settingsHeld_ = false;
    size_t stateBytes_ = 0;
    std::vector<std::byte> keptStates_;
};

class PeakingEq final : public Effect {
  public:
    PeakingEq(int priority, int rate);
    void set(const EqParameters& p);
    EqParameters get() const { return params_; } // API thread's copy
    void process(float* stereo, size_t frames) override;

  private:
    void compute(const std::array<float, 4>& p);
    void writeState(std::byte* to) const override;
    void readState(const std::byte* from) override;
    int rate_;
    EqParameters params_;
    // Coefficients b0, b1, b2, a1, a2: the ones in use glide to the target over one block,
    // so that a change does not click.
    using Coefficients = std::array<double, 5>;
    struct State {
        Coefficients coef{1, 0, 0, 0, 0}, target{1, 0, 0, 0, 0};
        std::array<double, 2> z1{}, z2{};
        bool primed = false;
    } state_;
};

class FdnReverb final : public Effect {
  public:
    static constexpr size_t kLines = 8;
    static constexpr size_t kChunk = 256; // shorter than the shortest delay line
    FdnReverb(int priority, int rate);
    void set(const ReverbParameters& p);
    ReverbParameters get() const { return params_; }
    void process(float* stereo, size_t frames) override;
    size_t tailFrames() const override;

  private:
    void compute(const std::array<float, 4>& p);
    void processChunk(float* stereo, size_t frames, float wetStep);
    void writeState(std::byte* to) const override;
    void readState(const std::byte* from) override;
    int rate_;
    ReverbParameters params_;
    std::array<size_t, kLines> length_{};
    size_t lineFrames_ = 0;    // all lines together
    std::vector<float> lines_; // the lines one after another
    std::array<float*, kLines> line_{};
    // Scratch of one chunk.
    std::array<std::array<float, kChunk>, kLines> taps_{}, mixed_{};
    std::array<float, kChunk> input_{};
    size_t chunk_ = kChunk;
    // Besides the lines, what processing carries from one call to the next.
    struct State {
        std::array<size_t, kLines> pos{};
        std::array<float, kLines> filter{}, filterIn{}; // the loop filters' last out and in
        std::array<float, kLines> b0{}, b1{}, a1{};
        float inputGain = 1, wet = 0;
        double t60 = 0.001; // seconds
        float currentWet = 0;
        bool primed = false; // has processed audio: later changes glide
    } state_;
};

} // namespace tambrel::audio
