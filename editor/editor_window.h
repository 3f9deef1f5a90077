#pragma once
// The cue editor: shows one cue, stores it, moves it, copies the cue above and previews it.
// Its controls mirror the selected cue's settings (showCue); playback reads them from the
// show controller, which the preview controls act on.
#include "command_guard.h"

#include "show_outputs.h"
#include "waveform.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class DialogService;
class CueListHost;
class ShowController;
struct CueSettings;
class CueListModel;

// What Save does: store the shown cue, add a cue after the last, or insert one before the
// selected cue.
enum class EditorMode { Edit, Add, Insert };

class CueEditor : public QDialog {
    Q_OBJECT
  public:
    CueEditor(CueListModel& cues, ShowController& show, CueListHost& list, DialogService& dialogs,
              QWidget* parent = nullptr);

    // Shows cue `index` (its text and settings); no control's change reaches the sound.
    void showCue(int index, const QString& text, const CueSettings& cue);
    // The sound settings: levels, cross time, loop, EQ, reverb, fade, slot, advance, auto-play.
    void showSoundSettings(const CueSettings& cue);
    // A playlist just made: the next new cue (Add, Insert) starts with it as its sound file.
    void showPlaylistFile(const QString& path);
    // The mode (shown as the caption) and the number of the cue it works on.
    void setMode(EditorMode mode, int cueNumber);
    void setMode(EditorMode mode);
    EditorMode mode() const { return mode_; }
    // Add and Insert: the mode, and empty controls with a new cue's values.
    void showNewCue(EditorMode mode, int cueNumber, int fadeDuration);
    // What the shown cue keeps beyond its record (its output): shown with the cue, copied by
    // Same, stored with it by Save. Setting it is the operator's change.
    const CueExtras& shownExtras() const { return extras_; }
    void setShownExtras(const CueExtras& extras);

    // Window
    void initialise();
    void placeOnShow();
    void onActivated();
    bool confirmClose();
    void onClosed();
    void exitEditor();

    // Fields
    void setSoundFileName(const QString& path);
    bool soundPathFits(const QString& path);
    bool soundPathStorable(const QString& path);
    void fillFileFields();
    void browseSoundFile();
    QString pickerFolder() const;
    void soundFileDropped(const QString& droppedPath);
    void advanceChanged();

    // Preview (the controls act on the playing cue)
    void startLevelLeftChanged();
    void startLevelRightChanged();
    void endLevelLeftChanged();
    void endLevelRightChanged();
    void startLevelMoved(bool leftMoved);
    void endLevelMoved(bool leftMoved);
    void eqBandChanged(int band);
    void reverbMixChanged();
    void reverbTimeChanged();
    void testCue();
    void stopTest();

    // Saving, moving and cloning. saveCue is false when it refused (the operator's values
    // stay in the editor) or the write failed.
    bool saveCue();
    void moveCueUp();
    void moveCueDown();
    void copyCueAbove();

    // Whether the operator changed the cue since it was shown or saved (Exit then asks).
    bool cueChanged() const { return cueChanged_; }
    void setCueChanged(bool changed) { cueChanged_ = changed; }
    // Whether the controls are being filled or moved by code right now.
    bool fillingControls() const { return fillingControls_ || movingLevels_; }

    // The open-file dialog's settings.
    QString dialogTitle, dialogFilter, dialogFolder;

  public slots:
    void done(int result) override;

  signals:
    // The editor closed through Exit (its values saved or dropped).
    void closed();

  protected:
    void showEvent(QShowEvent* e) override;
    // The window handles no keys of its own: Escape must not close it past Exit's question.
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    bool filterEvent(QObject* watched, QEvent* e);
    // A handler of this window, connected through the one error boundary.
    template <class Handler> auto guarded(Handler handler) { return Guarded(this, ui, handler); }
    void buildControls();
    CueListModel& cues_;
    ShowController& playback;
    CueListHost& list;
    DialogService& ui;
    // Shows the number of the cue the editor works on (1 for the first; 0 before any).
    void showCueNumber(int cueNumber);
    // The output chooser shows the cue's output among the show's (one the show no longer has
    // stays, marked, so that storing the cue keeps it).
    void showOutputChoice();
    bool freshlyShown = false;
    EditorMode mode_ = EditorMode::Edit;
    int cueNumber_ = 0;
    QString madePlaylist;
    QString soundFileName_;        // the cue's sound file, whole
    CueExtras extras_;             // the cue's extras, stored with it
    bool cueChanged_ = false;      // the operator changed something since it was shown or saved
    bool fillingControls_ = false; // the controls are being filled: no change reaches the sound
    bool movingLevels_ = false;    // a level slider is being moved by code (filling, linking)

    // Controls (each named as its object, which is how the tests find it)
    QWidget* filePanel;
    QLabel *cueTextCaption, *soundFileCaption, *soundPathCaption;
    QLineEdit *cueTextEdit, *soundFileEdit, *soundPathEdit;
    QToolButton* browseButton;
    QPushButton *sameButton, *testButton, *stopButton, *saveButton, *exitButton;
    QLabel *startLevelLeftValue, *startLevelRightValue, *endLevelLeftValue, *endLevelRightValue;
    QSlider *startLevelLeft, *startLevelRight, *endLevelLeft, *endLevelRight;
    QCheckBox *startLevelsLinked, *endLevelsLinked;
    QLabel* crossTimeCaption;
    QLabel* outputCaption;
    QComboBox* outputChoice;
    QLineEdit* crossTimeEdit;
    QLabel *cueNumberCaption, *cueNumberLabel;
    QWidget* movePanel;
    QPushButton *moveUpButton, *moveDownButton;
    QWidget* optionsPanel;
    QCheckBox *loopBox, *backgroundBox, *autoPlayBox, *fadePreviousBox;
    QLabel *advanceCaption, *fadeTimeCaption;
    QSlider* advanceSlider;
    QLineEdit* fadeTimeEdit;
    QGroupBox *equalizerBox, *reverbBox;
    QSlider *eq80Hz, *eq250Hz, *eq1kHz, *eq4kHz, *eq8kHz, *reverbMix, *reverbTime;
    WaveformLibrary waveforms_; // kept for the run: a sound seen once is drawn at once
    WaveformView* waveformView;
    QLabel *eq80HzValue, *eq250HzValue, *eq1kHzValue, *eq4kHzValue, *eq8kHzValue, *reverbMixValue,
        *reverbTimeValue;
};
