#pragma once
// One change of the cue list's rows, as playback must hear of it: the cue numbers that the
// slots and the selection hold follow their records.
struct CueListChange {
    enum class Kind { Stored, Inserted, Deleted, Swapped };
    Kind kind = Kind::Stored;
    int index = 0;   // the first row changed
    int count = 1;   // rows inserted or deleted
    int second = -1; // the other row of a swap
};
