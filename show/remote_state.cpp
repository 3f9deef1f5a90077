/*
 * Describes the show for a control surface from the controller and the cue list: the current cue,
 * each slot's playing cue as number and text, and the time left; an empty list gives the default
 * state.
 */
#include "remote_state.h"

#include "cue_list_model.h"
#include "show_controller.h"

RemoteState DescribeShow(const ShowController& show, const CueListModel& cues) {
    RemoteState state;
    const int count = cues.cueCount();
    if (count == 0) return state;
    const auto playing = [&](const Slot& slot) {
        if (!slot.playing || !slot.cueIndex || !cues.hasCue(*slot.cueIndex)) return QString();
        return QString::number(*slot.cueIndex + 1) + QLatin1Char(' ') +
               cues.cue(*slot.cueIndex).text;
    };
    const int cue = show.currentCue();
    // A current cue outside the list leaves number 0 and empty text.
    if (cue >= 0 && cue < count) {
        state.cueNumber = cue + 1;
        state.cueText = cues.cue(cue).text;
    }
    state.normalPlaying = playing(show.normal());
    state.backgroundPlaying = playing(show.background());
    if (const std::optional<CueTime>& time = show.timeShown())
        state.timeLeft = time->leftText(show.showTenths());
    return state;
}
