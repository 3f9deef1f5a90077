#pragma once

// Where the transport stands, and what it offers the operator in each state.
enum class TransportState {
    NoCue,    // nothing is loaded for GO (no cue, or its file is missing)
    Ready,    // the current cue is loaded, or plays
    Crossing, // the current cue plays its cross time: Pause waits for its end
    Paused,   // the current cue is paused: Resume, Rewind or Stop
};

struct TransportOffers {
    bool go = true;
    bool pause = true;
    bool fade = true;
};

constexpr TransportOffers OffersOf(TransportState state) {
    switch (state) {
    case TransportState::NoCue:
        return {false, true, true};
    case TransportState::Ready:
        return {true, true, true};
    case TransportState::Crossing:
        return {true, false, true};
    case TransportState::Paused:
        return {false, true, false};
    }
    return {};
}
