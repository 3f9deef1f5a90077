// The cue's length, the time played and left, and the main levels following a cross time.
#include "level_law.h"
#include "show_controller.h"

using namespace tambrel::audio;

// Module music has a measurable length too, so every channel is measured.
void ShowController::setCueTime() {
    const int64_t bytes = audio.lengthBytes(current);
    if (bytes >= 0 && AudioEngine::lastError() == kOk)
        cueLengthSecs_ = int(audio.bytesToSeconds(current, bytes));
    emit lengthShown(cueLengthSecs_);
}

void ShowController::tick() {
    const int64_t position = audio.positionBytes(current);
    const int played =
        std::max(0, int(audio.bytesToSeconds(current, std::max<int64_t>(0, position))));
    const int left = cueLengthSecs_ - played;
    emit progressShown(played, left);
    // Nothing moves on a channel that does not play (a cue selected after another ended):
    // the figures are shown once, and the display sleeps until the next GO.
    if ((!normal_.loop && !background_.loop && left == 0) ||
        audio.state(current) == ChannelState::Stopped)
        ticker.stop();
}

// The cross-time tracker: the main levels follow the channel's glide ten times a second.
// It runs on the clock, not on its own ticks (which a busy machine delays), and when the
// cross time is over the levels show the end levels themselves.
void ShowController::trackCross() {
    using namespace std::chrono;
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - crossStarted).count();
    const bool over = elapsed >= crossDurationMs_;
    int left = crossEndLeft, right = crossEndRight;
    if (!over) {
        float pan = 0, volume = 0;
        audio.getAttribute(current, Attribute::Pan, pan);
        audio.getAttribute(current, Attribute::Volume, volume);
        CalcLRFromPanAndVolume(left, right, pan, volume);
    }
    moveLevels(left, right);
    if (over) {
        crossTracker.stop();
        crossActive_ = false;
        setTransport(playEnabled_, true, fadeEnabled_);
    }
}
