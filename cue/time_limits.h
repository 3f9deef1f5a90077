#pragma once
// Times read from a cue file, a setting or the editor become milliseconds here, in 64 bits
// and clamped to what the program plays: no stored number can overflow or give a negative
// duration.
#include <cstdint>

// The longest cross, fade or playing time: 24 hours.
constexpr int64_t kMaxTimeMs = 24LL * 60 * 60 * 1000;
// The same limit in tenths of a second, the unit of the cue's cross and fade times.
constexpr int kMaxTenths = int(kMaxTimeMs / 100);

// 0 .. kMaxTimeMs; a negative count is 0.
inline int TenthsToMs(int64_t tenths) {
    if (tenths <= 0) return 0;
    return int(tenths >= kMaxTenths ? kMaxTimeMs : tenths * 100);
}
inline int SecondsToMs(int64_t seconds) {
    if (seconds <= 0) return 0;
    return int(seconds >= kMaxTimeMs / 1000 ? kMaxTimeMs : seconds * 1000);
}
// The size of a stored time, without its sign ("-" on a fade means: fade the other slot).
inline int64_t Magnitude(int64_t v) {
    return v < 0 ? -v : v;
}
