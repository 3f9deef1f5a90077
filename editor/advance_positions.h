#pragma once
// The advance control's three positions, left to right: next cue at GO ("at Start"), no
// advance, next cue at the end.
#include "cue_settings.h"

constexpr int AdvancePosition(AdvanceMode mode) {
    switch (mode) {
    case AdvanceMode::NextAtGo:
        return 0;
    case AdvanceMode::None:
        return 1;
    case AdvanceMode::NextAtEnd:
        return 2;
    }
    return 1;
}

constexpr AdvanceMode AdvanceAtPosition(int position) {
    return position <= 0   ? AdvanceMode::NextAtGo
           : position == 1 ? AdvanceMode::None
                           : AdvanceMode::NextAtEnd;
}
