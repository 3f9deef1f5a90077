#pragma once
// The output's look-ahead limiter. Every sample it hands on lies within the ceiling
// (-0.3 dBFS, sample peak): the gain comes down over the look-ahead before a peak arrives and
// goes back up slowly after it, so a loud passage is turned down, never flat-topped. The
// price is a delay of the look-ahead's length (1.5 ms) on everything.
//
// Inter-sample peaks are not measured: the 0.3 dB below full scale leaves room for the
// overshoot between samples of any tone below a twelfth of the rate (3.7 kHz at 44.1 kHz);
// louder overshoot of denser material stays in the float samples the sound server takes.
//
// One limiter takes one output: a mono channel or a stereo pair, whose sides it turns down
// together. What it was fed and the gains it chose are kept for the last kLateSpanMs, so that
// frames handed out can be limited again after a late change of their sum (rewind()). Fixed
// size: nothing is allocated while mixing. Mixer thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tambrel::audio {

class Limiter {
  public:
    static constexpr float kCeiling = 0.966051f; // -0.3 dBFS
    static constexpr double kLookAheadMs = 1.5;
    static constexpr double kReleaseMs = 100;

    // `width`: the output's channels, 1 or 2.
    explicit Limiter(int rate, int width = 2);

    // Frames between a frame fed and the same frame handed on.
    size_t delayFrames() const { return lookAhead_; }
    // Without the look-ahead (offline, for tests of the mix's own timing) every frame is
    // handed on at once, turned down from the frame that needs it: still never past the
    // ceiling, but flat-topped where the input is. Starts afresh; never while mixing.
    void useLookAhead(bool on);
    // Limits the output's channels in place: `frames` frames from `samples` on, each `stride`
    // samples after the one before (the mix's whole frame; the output's own width when 0).
    // What comes out is what went in delayFrames() ago.
    void process(float* samples, size_t frames, size_t stride = 0);
    // The next process() starts again `frames` frames back (at most what was processed and
    // kept): the frames it is given replace those fed there, and it hands on again what it
    // handed on there, limited anew.
    void rewind(size_t frames);
    // The lowest gain handed on by the last process() (1: nothing was turned down).
    float lowestGain() const { return lowest_; }

  private:
    // `Stride`: the samples of each frame, where known at compile time (0: `anyStride`).
    template <size_t Width, size_t Stride>
    void processFrames(float* samples, size_t frames, size_t anyStride);
    size_t at(int64_t frame) const { return size_t(frame) & mask_; }
    void rebuild();

    size_t width_;
    size_t fullLookAhead_;
    size_t lookAhead_;
    float release_; // per frame, the part of the way back to 1 the gain goes
    size_t mask_;
    std::vector<float> input_;  // what was fed, width_ samples a frame
    std::vector<float> wanted_; // the gain each frame fed needs on its own
    std::vector<float> gain_;   // the held and released gain at each frame fed
    // Indexes of frames of the look-ahead whose wanted gains rise from the oldest on: its
    // lowest is the first.
    std::vector<int64_t> window_;
    size_t windowFirst_ = 0, windowCount_ = 0;
    int64_t fed_;      // frames fed (starting at the rings' size: what lies before is silence)
    int64_t earliest_; // the first frame that can be gone back to
    double sum_ = 0;   // of the gains of the look-ahead's last frames but the newest
    float lowest_ = 1;
};

} // namespace tambrel::audio
