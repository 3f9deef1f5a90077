#pragma once
// A glide of one channel attribute, advanced one frame at a time by the mixer.
#include "audio_engine.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace tambrel::audio {

struct Glide {
    bool active = false;
    bool stopAtEnd = false; // a volume glide to -1: stop the channel when silent
    GlideCurve curve = GlideCurve::Linear;
    float from = 0;
    float to = 0;
    int64_t length = 0;
    int64_t elapsed = 0;

    void begin(float current, float target, int64_t frames, GlideCurve c, bool fadeOut) {
        active = true;
        stopAtEnd = fadeOut;
        curve = c;
        from = current;
        to = target;
        length = frames;
        elapsed = 0;
    }

    // Advances one frame and returns the attribute's value there; `finished` turns true on
    // the frame that reaches the target.
    float step(float current, bool& finished) {
        if (!active) return current;
        ++elapsed;
        if (elapsed >= length) {
            active = false;
            finished = true;
            return to;
        }
        const double t = double(elapsed) / double(length);
        if (curve == GlideCurve::Logarithmic) {
            // Straight in decibels, from and to a floor of -100 dB for silence.
            const double floor = 1e-5;
            const double a = 20 * std::log10(std::max(double(from), floor));
            const double b = 20 * std::log10(std::max(double(to), floor));
            return float(std::pow(10.0, (a + (b - a) * t) / 20));
        }
        return float(from + (double(to) - from) * t);
    }
};

// Spreads a direct change of an attribute over a number of frames: the offset from the
// new value shrinks linearly to nothing, so a fader ride does not step once per block.
struct Dezipper {
    float offset = 0;
    float step = 0;
    int64_t left = 0;

    void jump(float from, float to, int64_t frames) {
        offset = from - to;
        left = frames;
        step = offset / float(frames);
    }
    // The offset for this frame.
    float advance() {
        if (left <= 0) return 0;
        const float o = offset;
        offset = --left == 0 ? 0 : offset - step;
        return o;
    }
};

// The left and right gains of a level and a pan.
inline std::pair<float, float> sideGains(float level, float pan) {
    return {level * (pan > 0 ? 1 - pan : 1.0f), level * (pan < 0 ? 1 + pan : 1.0f)};
}

// The gains of a level and a pan on an output `width` channels wide: a stereo pair takes the
// pan as a balance, a mono output has no sides (both gains are the level).
inline std::pair<float, float> placeGains(float level, float pan, int width) {
    return width == 1 ? std::pair{level, level} : sideGains(level, pan);
}

} // namespace tambrel::audio
