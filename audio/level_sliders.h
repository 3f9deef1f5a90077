#pragma once
// A pair of left/right level sliders and the channel they drive.
#include "audio_engine.h"
#include "level_law.h"

#include <QSlider>

// With the pair linked, the partner takes the moved slider's value.
inline void FollowLinkedPartner(bool linked, bool leftMoved, QSlider* left, QSlider* right) {
    if (!linked) return;
    if (leftMoved)
        right->setValue(left->value());
    else
        left->setValue(right->value());
}

// Sets the channel's volume and pan from the pair, by the level law.
inline void ApplyLevels(tambrel::audio::AudioEngine& audio, tambrel::audio::Handle channel,
                        const QSlider* left, const QSlider* right) {
    float pan = 0, volume = 0;
    CalcPanAndVolume(left->value(), right->value(), pan, volume);
    audio.setAttribute(channel, tambrel::audio::Attribute::Pan, pan);
    audio.setAttribute(channel, tambrel::audio::Attribute::Volume, volume);
}
