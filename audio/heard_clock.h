#pragma once
// Where the sound is at the sink: the mix's frame heard at a moment of the steady clock, as
// the output last learned it from its device or server. Any thread reads it, carried on to
// now at the mix's rate; only the output's own thread writes it, and never waits for that.
#include "lockfree.h"

#include <chrono>
#include <cstdint>
#include <limits>

namespace tambrel::audio {

class HeardClock {
  public:
    static constexpr int64_t kUnknown = -1;

    static int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The output's thread: `frame` of the mix is heard at `atNs`, and the sink goes on.
    void set(int64_t frame, int64_t atNs = nowNs()) { anchor_.store({frame, atNs}); }
    // The sink stands still after `frame` (not started yet, or stopped).
    void hold(int64_t frame) { anchor_.store({frame, kStill}); }

    // The frame heard now at `rate` frames a second; kUnknown before the first set().
    int64_t frameNow(int rate) const {
        const auto [frame, atNs] = anchor_.load();
        if (frame == kUnknown || atNs == kStill) return frame;
        const int64_t since = nowNs() - atNs;
        return frame + (since > 0 ? since * rate / 1'000'000'000 : 0);
    }

  private:
    static constexpr int64_t kStill = std::numeric_limits<int64_t>::min();
    SeqWords<2> anchor_{{kUnknown, 0}};
};

} // namespace tambrel::audio
