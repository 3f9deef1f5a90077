#pragma once
// The show's playback: the two slots, the selected cue and its settings, the transport,
// fades, cross times, the ends of cues, advance and playlists. It knows no window: the main
// window and the editor call its commands and show what its signals tell.
//
// Every slot change happens on the thread that owns this object (the user-interface
// thread); the audio library's notifications arrive here as queued calls, in their order.
#include "audio_engine.h"
#include "cue_list_change.h"
#include "cue_settings.h"
#include "cue_time.h"
#include "show_settings.h"
#include "slot.h"
#include "transport_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CueListModel;
class PlaylistReader;

class ShowController : public QObject {
    Q_OBJECT
  public:
    ShowController(CueListModel& cues, tambrel::audio::AudioEngine& engine,
                   QObject* parent = nullptr);
    ~ShowController() override;

    tambrel::audio::AudioEngine& engine() { return audio; }

    // The slots.
    const Slot& slot(SlotId id) const { return slots_[size_t(id)]; }
    const Slot& normal() const { return slot(SlotId::Normal); }
    const Slot& background() const { return slot(SlotId::Background); }
    // The channel that the transport and the level controls act on.
    tambrel::audio::Handle currentChannel() const { return current; }

    // The selected cue, its settings and what loading it found. The list's highlight follows
    // it (currentCueChanged).
    int currentCue() const { return currentCue_; }
    int cueCount() const;
    const CueSettings& cue() const { return settings; }
    SlotId cueSlot() const { return cueSlot_; }
    int cueFadeMs() const { return cueFadeMs_; }
    void setCueFadeMs(int ms) { cueFadeMs_ = ms; }
    bool playlistCue() const { return playlistCue_; }
    bool moduleLoaded() const { return moduleLoaded_; }
    int cueLengthSecs() const { return cueLengthTenths_ / 10; }

    // The cross time of the cue that plays: running, and how long it takes.
    bool crossActive() const { return crossActive_; }
    int crossDurationMs() const { return crossDurationMs_; }
    bool crossTracking() const { return crossTracker.isActive(); }
    bool timeRunning() const { return ticker.isActive(); }
    // The time as last shown; none before any cue was shown.
    const std::optional<CueTime>& timeShown() const { return timeShown_; }
    // Whether the time is shown in tenths of a second (the window and the control surfaces).
    void setShowTenths(bool tenths) {
        changeShowSettings([tenths](ShowSettings& s) { s.showTenths = tenths; });
    }
    bool showTenths() const { return options_.showTenths; }

    // The program's settings: the one copy, read at the start, each change made here and
    // announced (showSettingsChanged). The views show them and ask for changes.
    const ShowSettings& showSettings() const { return options_; }
    void setShowSettings(const ShowSettings& settings);
    void changeShowSettings(const std::function<void(ShowSettings&)>& change);
    void stopTimeDisplay() { ticker.stop(); }
    // The time display's tick: the time played and left, ten times a second while playing.
    void tick();

    // The show's outputs (the list's, in order) and their live levels, 0..100: a gain group
    // that every cue playing to an output follows at once. They start at the levels the show
    // keeps. False for an output the show does not have.
    int outputCount() const;
    QStringList outputNames() const;
    int outputLevel(int output) const;
    bool setOutputLevel(int output, int level);
    // The output cue `index` plays to: the one it names, else its slot's (the settings'),
    // else the first.
    int outputOfCue(int index) const;

    // Where the transport stands, and what it offers now.
    TransportState transportState() const { return transport_; }
    bool playEnabled() const { return OffersOf(transport_).go; }
    bool pauseEnabled() const { return OffersOf(transport_).pause; }
    bool fadeEnabled() const { return OffersOf(transport_).fade; }
    // The cue that Play names (from 1), 0 while it names none.
    int playCueNumber() const { return playCueNumber_; }

    // Selecting a cue (every way of making a cue current ends here). False when the cue was
    // refused (its file or playlist is missing) or nothing could be loaded.
    bool selectCue(int index);
    // The same without auto-play: a cue selected to be edited, or made ready again.
    bool selectCueWithoutAutoplay(int index);
    // Whether `path` opens as a sound (a sound file or module music); nothing plays.
    bool soundOpens(const QString& path);
    // Cue 1 can be made current without touching a slot: its slot is idle or plays cue 1.
    bool firstCueSelectable() const;

    // The cue file changed under the list (after it was read again). The cue numbers that
    // the slots, the selection and the fading sounds hold follow their records, the list's
    // playing marks are set again, and the Play button names the current cue.
    void cueInserted(int at);
    void cueDeleted(int at);
    void cuesSwapped(int first, int second);
    // Any of the four, as the list announces it (CueListModel::changed). When the current cue
    // went with it (or the list had none), the cue in its place is made ready, never started.
    void listChanged(const CueListChange& change);
    // Whether the current cue is loaded for GO (not so after it was deleted).
    bool cueLoaded() const { return cueReady; }
    // Another show was opened: no sound that plays belongs to one of its cues.
    void showReplaced();
    // A cue's record was stored anew. The current cue is made ready again from it; when its
    // slot is playing it, the next GO loads the stored version instead.
    void cueStored(int index);
    // The list was read again (every cue idle): the cues that sound are marked playing.
    void markPlayingCues();
    // Something is heard or about to be: a slot plays, or a sound fades out after its slot
    // took another cue.
    bool anythingSounding() const {
        return !fadingAway.empty() ||
               std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.playing; });
    }
    // The current cue is the one its slot plays.
    bool currentCueSounding() const {
        const Slot& playing = slot(cueSlot_);
        return playing.playing && playing.cueIndex == currentCue_;
    }
    // The channels that fade out after their slot took another cue, or play on (looking ahead).
    size_t fadingAwayCount() const { return fadingAway.size(); }
    // Every channel the show holds as sounding, with its cue: the slots' that play and the
    // channels of no slot. Nothing else may be heard.
    std::vector<std::pair<tambrel::audio::Handle, std::optional<int>>> soundingChannels() const {
        std::vector<std::pair<tambrel::audio::Handle, std::optional<int>>> held;
        for (const Slot& s : slots_)
            if (s.playing) held.emplace_back(s.channel, s.cueIndex);
        for (const FadingAway& f : fadingAway)
            held.emplace_back(f.channel, f.cueIndex);
        return held;
    }
    // Looking ahead: selecting a cue makes it ready on a new channel while its slot's cue
    // plays on; the slot's next GO replaces that cue (at once, or with the new cue's fade
    // when it fades the previous). Off: selecting another cue of a slot stops what it plays.
    void setLookAhead(bool on) {
        changeShowSettings([on](ShowSettings& s) { s.lookAhead = on; });
    }
    bool lookAhead() const { return options_.lookAhead; }

    // The transport. stop() is false when nothing played or was paused. A GO of the cue that
    // was started less than the guard's time ago is ignored (0: no guard).
    void go();
    void setGoGuardMs(int ms) {
        changeShowSettings([ms](ShowSettings& s) { s.goGuardMs = ms; });
    }
    // Fade All's length, in seconds.
    void setFadeAllSeconds(int seconds) {
        changeShowSettings([seconds](ShowSettings& s) { s.fadeSeconds = seconds; });
    }
    // Panic's fade, in milliseconds.
    void setPanicMs(int ms) {
        changeShowSettings([ms](ShowSettings& s) { s.panicMs = ms; });
    }
    static constexpr int kMaxPanicMs = 10000;
    static constexpr int kMaxGoGuardMs = 10000;
    void pause();
    void resume();
    bool stop();
    void rewind();
    void fade();
    void fadeAll();
    void stopAll();
    // Everything fades out over the panic time; a second panic within that time (and no GO
    // between) stops all at once.
    void panic();

    // The main level pair (0..100 each) moved by the operator; with the pair linked the
    // caller has already moved the partner.
    void setLevels(int left, int right);
    void setLinked(bool linked) {
        changeShowSettings([linked](ShowSettings& s) { s.levelsLinked = linked; });
    }
    bool linked() const { return options_.levelsLinked; }
    int levelLeft() const { return left_; }
    int levelRight() const { return right_; }
    // The editor trying a cue out: start levels sound at once on the current channel, the
    // end levels are the next cross time's target, EQ and reverb act on the loaded cue.
    void previewLevels(int left, int right);
    void setEndLevels(int left, int right);
    void setEqGain(int band, int gain);
    void setReverbMix(int mix);
    void setReverbTime(int time);

    // Messages of a selection: kept back while quiet; told() says whether one came since
    // the last resetTold().
    void setQuietMessages(bool quiet) { quiet_ = quiet; }
    void setSelectingForActivation(bool on) { forActivation = on; }
    void resetTold() { told_ = false; }
    bool told() const { return told_; }
    // Whether the editor is open: the list then neither advances nor auto-plays.
    void setEditorShown(std::function<bool()> shown) { editorShown = std::move(shown); }

    // Ends playback for good: the output stops and no notification is handled any more.
    // False when the audio library reported a problem freeing itself.
    bool shutDown();

  signals:
    void message(const QString& text);
    void showSettingsChanged(const ShowSettings& settings);
    void levelsMoved(int left, int right);
    void linkedChanged(bool linked);
    // A cue was parsed: the editor shows it.
    void cueShown(int index, const CueSettings& settings);
    // The current cue is now `index`: selected, moved on by itself (advance) or renumbered by
    // an edit. The list highlights it.
    void currentCueChanged(int index);
    void cueStatesChanged();
    void transportChanged();
    // The show's outputs changed (their number, names or kept levels), or an output's level.
    void outputsChanged();
    void outputLevelChanged(int output, int level);
    void loopShown(bool loop);
    // The loaded cue's length (nothing played yet), and then what of it has been heard.
    void lengthShown(const CueTime& time);
    void progressShown(const CueTime& time);
    void progressCleared();

  private:
    friend struct SyncRelay;
    Slot& slot(SlotId id) { return slots_[size_t(id)]; }
    // The slot whose channel `channel` is; none for a channel no slot holds.
    Slot* slotOfChannel(tambrel::audio::Handle channel);
    SlotId slotIdOf(const Slot& slot) const { return SlotId(&slot - slots_.data()); }
    bool editorOpen() const { return editorShown && editorShown(); }
    void tellOperator(const QString& text);
    void setTransport(TransportState state);
    // The engine's layout and the outputs' levels as the show's outputs are now.
    void applyOutputs();
    void routeCuesToOutputs();
    int outputNamed(const QString& name) const;
    // Play names another cue (0: none) and the transport stays where it stands.
    void setPlayCueNumber(int cueNumber);
    // Nothing is loaded for GO, and Play names no cue.
    void refuseGo();

    // Loading (loading.cpp)
    void parseCue(int index);
    void loadSound(const QString& path);
    // Loads `path` onto slot `id` with the EQ and reverb of `cue` and returns the channel; 0
    // when it did not load (told), or when it holds no sound (`silent`, not told).
    tambrel::audio::Handle loadOnto(SlotId id, const CueSettings& cue, const QString& path,
                                    bool& module, bool& silent);
    // A stream of the file, else module music (`module` set); 0 when neither opens.
    tambrel::audio::Result<tambrel::audio::Handle> openSound(const std::string& utf8Path,
                                                             bool& module);
    void applyEq(int band);
    void applyEqTo(Slot& slot, const CueSettings& cue, int band);
    void applyReverb(bool mix);
    void applyMainLevels();
    void moveLevels(int left, int right);

    // Fades and ends (fades.cpp)
    void markIdle(std::optional<int> index);
    void slotEnded(SlotId id, tambrel::audio::Handle channel);
    void slotFaded(SlotId id, tambrel::audio::Handle channel);
    // The list moves on when the cue that ended carries Advance at End and is still current.
    void advanceAtEnd(std::optional<int> endedCue);
    // The slot gives its cue up for another: stopped at once, or, while it fades out, left to
    // finish its fade as a channel of no slot.
    void letGo(Slot& slot);
    // A channel let go while fading has ended: freed; false when it is no such channel.
    bool releaseFadedAway(tambrel::audio::Handle channel, bool onlyWhenSilent);
    void renumberCues(const std::function<std::optional<int>(int)>& newIndex);
    void fadeEverySlot(uint32_t ms);
    // The slot's channel fades to silence over `ms` (a playlist's next items go on with it),
    // ending at the mix's frame `endFrame` when one is known.
    void fadeSlotOut(SlotId id, uint32_t ms, tambrel::audio::GlideCurve curve,
                     int64_t endFrame = -1);
    int outputRate() const;
    // The channels of no slot: those playing on faded over `ms`, and with `alsoFading` those
    // already fading too.
    void fadeChannelsOfNoSlot(uint32_t ms, bool alsoFading);
    // Looking ahead: the channels playing on for slot `id`, faded over `fadeMs` or stopped.
    // True when there was one.
    bool replacePlayingOn(SlotId id, bool fade, int fadeMs);

    // Playlists (playlist.cpp)
    bool playPlaylist(const QString& fileName);
    enum class NextItem { Loaded, ListEnded, Stopped };
    // Reads slot `id`'s playlist on to its next item and loads it with `cue`'s settings.
    // Missing items stop the list (told), or with `skipMissing` are passed over (told
    // before); an item with no sound is passed over and told once per list; with `wrap`
    // the list starts again after its last item, once around at most.
    NextItem loadNextItem(SlotId id, const CueSettings& cue, bool skipMissing, bool wrap,
                          tambrel::audio::Handle& channel, bool& module, QString& line);
    struct PlaylistRun;
    PlaylistRun& playlistOf(SlotId id);
    void playlistItemEnded(tambrel::audio::Handle channel);
    void playlistFinished(tambrel::audio::Handle lastItem, SlotId id, int cue);
    // Runs `then` on this thread once the mix's frame `mixFrame` is heard at the sink (at
    // once when it has been), or at the latest a little after it was due, should the sink
    // stand still.
    void whenHeard(int64_t mixFrame, std::function<void()> then);

    // Time (timing.cpp)
    void setCueTime();
    void trackCross();

    // Notifications (notifications.cpp): registered on a channel, handled here.
    void watchEnd(tambrel::audio::Handle channel, SlotId id);
    void watchFadeEnd(tambrel::audio::Handle channel, SlotId id);
    void watchPlaylistEnd(tambrel::audio::Handle channel);
    // Starts a channel; a start made while an end is handled joins on where that end was.
    tambrel::audio::Status startChannel(tambrel::audio::Handle channel, bool restart);

    CueListModel& list;
    tambrel::audio::AudioEngine& audio;
    std::array<Slot, kSlotCount> slots_;
    tambrel::audio::Handle current = 0;
    int currentCue_ = 0;
    CueSettings settings;
    SlotId cueSlot_ = SlotId::Normal; // the current cue's slot
    int cueFadeMs_ = 0;
    bool playlistCue_ = false;
    bool moduleLoaded_ = false;
    int cueLengthTenths_ = 0;
    std::optional<CueTime> timeShown_;
    ShowSettings options_;

    bool crossActive_ = false;
    int crossDurationMs_ = 0;
    std::chrono::steady_clock::time_point crossStarted;
    int crossEndLeft = 0, crossEndRight = 0;
    tambrel::audio::Handle crossChannel = 0; // the channel whose cross the levels follow

    int left_ = 100, right_ = 100;

    TransportState transport_ = TransportState::Ready;
    std::vector<int> outputLevels_ = {100};
    int playCueNumber_ = 0;

    bool quiet_ = false, told_ = false, forActivation = false, autoplayHeld = false;
    bool cueReady = false; // the current cue's sound (or playlist) is loaded for GO
    bool cueGone = false;  // the current cue was deleted: the next list change replaces it
    std::optional<int> advanceAfterPlaylist;
    // A channel of no slot: fading out after its slot took another cue, or (looking ahead)
    // playing on until its slot's next GO replaces it.
    struct FadingAway {
        tambrel::audio::Handle channel;
        std::optional<int> cueIndex;
        SlotId slot = SlotId::Normal;
        bool playingOn = false;
    };
    std::vector<FadingAway> fadingAway;
    std::function<bool()> editorShown;
    bool running = true;
    QElapsedTimer panicStarted; // the last panic's fade, while it may still run
    int lastGoCue = -1;
    QElapsedTimer lastGo;
    int64_t followOnFrame = -1; // while an end is handled: the mix's frame where it ended

    // Each slot reads its own playlist: a list on one slot never moves the other slot's.
    std::array<std::unique_ptr<PlaylistRun>, kSlotCount> playlists_;
    QTimer ticker;       // the time display, ten times a second
    QTimer crossTracker; // the main levels follow a cross time, ten times a second
    QTimer advanceTimer; // advance after a playlist's end
};
