#pragma once
// The volume and pan law between the left and right level sliders (0..100) and a channel's
// volume (0..1) and pan (-1..+1).
#include "text_helpers.h"

inline void CalcPanAndVolume(int left, int right, float& pan, float& volume) {
    volume = float(MaxOf(left, right)) / 100.0f;
    if (left == right)
        pan = 0;
    else if (right < left)
        pan = float(right) / float(left) - 1.0f;
    else
        pan = 1.0f - float(left) / float(right);
}

inline void CalcLRFromPanAndVolume(int& left, int& right, float pan, float volume) {
    const int c = RoundHalfEven(double(volume) * 100);
    if (pan < 0) {
        left = c;
        right = RoundHalfEven((double(pan) + 1) * c);
    } else {
        right = c;
        left = RoundHalfEven((1 - double(pan)) * c);
    }
}
