#pragma once
// A pair of left/right level sliders.
#include <QSlider>

// With the pair linked, the partner takes the moved slider's value.
inline void FollowLinkedPartner(bool linked, bool leftMoved, QSlider* left, QSlider* right) {
    if (!linked) return;
    if (leftMoved)
        right->setValue(left->value());
    else
        left->setValue(right->value());
}
