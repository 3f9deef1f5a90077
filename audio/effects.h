#pragma once
// Channel effects: a peaking EQ band and a feedback-delay-network reverb. Parameters are
// set from any thread and picked up by the mixer at the start of its next block.
#include "audio_engine.h"

#include <array>
#include <atomic>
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
    Effect(EffectType type, int priority) : type_(type), priority_(priority) {}
    virtual ~Effect() = default;
    EffectType type() const { return type_; }
    int priority() const { return priority_; }
    // Mixer thread: takes new parameters, then processes interleaved stereo in place.
    virtual void process(float* stereo, size_t frames) = 0;
    // Mixer thread: how long the effect may still sound after its input fell silent, in
    // frames, at the settings it last took (0: it stops with its input).
    virtual size_t tailFrames() const { return 0; }

  private:
    EffectType type_;
    int priority_;
};

class PeakingEq final : public Effect {
  public:
    PeakingEq(int priority, int rate);
    void set(const EqParameters& p);
    EqParameters get() const { return params_; } // API thread's copy
    void process(float* stereo, size_t frames) override;

  private:
    void compute(const std::array<float, 4>& p);
    int rate_;
    EqParameters params_;
    ParameterMailbox mailbox_;
    // Coefficients b0, b1, b2, a1, a2: the ones in use glide to the target over one block,
    // so that a change does not click.
    using Coefficients = std::array<double, 5>;
    Coefficients coef_{1, 0, 0, 0, 0}, target_{1, 0, 0, 0, 0};
    bool primed_ = false;
    std::array<double, 2> z1_{}, z2_{};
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
    int rate_;
    ReverbParameters params_;
    ParameterMailbox mailbox_;
    std::array<std::vector<float>, kLines> lines_;
    std::array<size_t, kLines> length_{};
    std::array<size_t, kLines> pos_{};
    std::array<float, kLines> filterState_{};
    std::array<float, kLines> b0_{}, a1_{};
    std::array<std::array<float, kChunk>, kLines> taps_{}, mixed_{};
    std::array<float, kChunk> input_{};
    size_t chunk_ = kChunk;
    float inputGain_ = 1, wet_ = 0;
    double t60_ = 0.001; // seconds
    float currentWet_ = 0;
    bool primed_ = false; // has processed audio: later changes glide
};

} // namespace tambrel::audio
