#pragma once
// The show's outputs as it keeps them (beside its cue file): each named, mono or a stereo
// pair, with its level. A cue names the output it plays to; a cue that names none, or one the
// show no longer has, plays to its slot's output.
#include <QString>
#include <vector>

struct ShowOutput {
    QString name;    // "Mains"
    int width = 2;   // 1: mono, 2: a stereo pair
    int level = 100; // the output's fader, 0..100 (100: full level)
    bool operator==(const ShowOutput&) const = default;
};
using ShowOutputs = std::vector<ShowOutput>;

// One stereo output "Mains" at full level: the show as it always sounded.
inline ShowOutputs DefaultShowOutputs() {
    return {ShowOutput{QStringLiteral("Mains"), 2, 100}};
}

// What a cue keeps beyond its stored record.
struct CueExtras {
    QString output; // the output it plays to; empty: its slot's
    bool operator==(const CueExtras&) const = default;
    bool empty() const { return output.isEmpty(); }
};
