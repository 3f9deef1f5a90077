#pragma once
// What a control surface (an OSC client, a tablet's label) is told of the show: the current
// cue, what each slot plays and the time left, as the window shows them.
#include <QString>

class CueListModel;
class ShowController;

struct RemoteState {
    int cueNumber = 0; // from 1; 0 while the list is empty
    QString cueText;
    QString normalPlaying; // "<number> <text>" of the cue the slot plays; empty when idle
    QString backgroundPlaying;
    QString timeLeft; // as the window shows it
    bool operator==(const RemoteState&) const = default;
};

RemoteState DescribeShow(const ShowController& show, const CueListModel& cues);
