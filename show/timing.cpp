// The cue's length, the time played and left, and the main levels following a cross time.
#include "level_law.h"
#include "show_controller.h"

using namespace tambrel::audio;

// Module music has a measurable length too, so every channel is measured.
void ShowController::setCueTime() {
    const int64_t bytes = audio.lengthBytes(current);
    if (bytes >= 0) cueLengthTenths_ = CueTime::tenthsOf(audio.bytesToSeconds(current, bytes));
    emit lengthShown({0, cueLengthTenths_});
}

// The figures follow what is heard at the sink, which runs behind what has been mixed by
// what the output holds.
void ShowController::tick() {
    const int64_t position = audio.heardPositionBytes(current);
    const CueTime time{
        CueTime::tenthsOf(audio.bytesToSeconds(current, std::max<int64_t>(0, position))),
        cueLengthTenths_};
    emit progressShown(time);
    const int left = time.leftSeconds();
    // Nothing moves on a channel that does not play (a cue selected after another ended):
    // the figures are shown once, and the display sleeps until the next GO.
    const bool anyLoop =
        std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.loop; });
    if ((!anyLoop && left == 0) ||
        (audio.state(current) == ChannelState::Stopped && !audio.stillSounds(current)))
        ticker.stop();
}

namespace {
using SinkClock = std::chrono::steady_clock;
// How long past its due time a wait for the sink gives up (a stopped output, a sink that
// stalls): the window must not hang on it.
constexpr auto kHeardGrace = std::chrono::milliseconds(250);

// The sink's clock is read again whenever the timer fires: it may have moved against the
// estimate the timer was set by.
void waitForSink(QObject* context, const AudioEngine& audio, int64_t mixFrame,
                 SinkClock::time_point deadline, std::function<void()> then) {
    const int left = audio.msUntilHeard(mixFrame);
    if (left <= 0 || SinkClock::now() >= deadline) {
        then();
        return;
    }
    QTimer::singleShot(left, context,
                       [context, &audio, mixFrame, deadline, then = std::move(then)]() mutable {
                           waitForSink(context, audio, mixFrame, deadline, std::move(then));
                       });
}
} // namespace

void ShowController::whenHeard(int64_t mixFrame, std::function<void()> then) {
    const auto deadline =
        SinkClock::now() + std::chrono::milliseconds(audio.msUntilHeard(mixFrame)) + kHeardGrace;
    waitForSink(this, audio, mixFrame, deadline, std::move(then));
}

// The cross-time tracker: the main levels follow the channel's glide ten times a second.
// It runs on the clock, not on its own ticks (which a busy machine delays), and when the
// cross time is over the levels show the end levels themselves.
void ShowController::trackCross() {
    // The main levels show the current cue's cross only: once another cue is current (chosen,
    // or moved on to by Advance at GO), its own levels stay as they are.
    if (current != crossChannel) {
        crossTracker.stop();
        return;
    }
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
        if (transport_ == TransportState::Crossing) setTransport(TransportState::Ready);
    }
}
