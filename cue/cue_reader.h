#pragma once
// The table side of reading a cue file: every whole record of the open cue file goes into
// CueTable and CueState; onCue receives each cue's index and text for the list.
#include <QString>
#include <functional>

struct SharedState;

// Returns the number of records read. With no record, the table, the states and
// LastCueIndex keep what they held. Read failures raise CueFileError.
int ReadCueTable(SharedState& state, const std::function<void(int, const QString&)>& onCue);
