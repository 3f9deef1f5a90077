#pragma once
// A cue's time as the time display shows it: how much of its length has been heard, kept in
// tenths of a second. In whole seconds the time left counts down with the time played: the
// whole seconds of the length less the whole seconds played.
#include "text_helpers.h"

#include <QString>

struct CueTime {
    int playedTenths = 0;
    int lengthTenths = 0;

    int playedSeconds() const { return playedTenths / 10; }
    int lengthSeconds() const { return lengthTenths / 10; }
    int leftSeconds() const { return lengthSeconds() - playedSeconds(); }
    int leftTenths() const { return lengthTenths - playedTenths; }

    // The display's texts, "mm:ss" or with tenths "mm:ss.t".
    QString playedText(bool tenths) const {
        return tenths ? MinutesTenthsText(playedTenths) : MinutesSecondsText(playedSeconds());
    }
    QString leftText(bool tenths) const {
        return tenths ? MinutesTenthsText(leftTenths()) : MinutesSecondsText(leftSeconds());
    }

    // A time in seconds as tenths, cut (not rounded) to the tenth below.
    static int tenthsOf(double seconds) { return seconds > 0 ? int(seconds * 10) : 0; }
};
