#pragma once
// The main window: the operator's console during a show.
#include "audio_engine.h"
#include "command_guard.h"
#include "cue_list_host.h"
#include "remote_command.h"
#include "show_document.h"
#include "show_settings.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

struct CueRecord;
class QAction;
class QActionGroup;
class QCheckBox;
class QDialog;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTableView;
class CueListView;
class QTimer;
class DialogService;
class CueEditor;
struct CueRecord;
class AboutWindow;
class CueListModel;
struct CueTime;

class ShowController;
class RemoteControl;
class CommandDispatcher;
struct RemoteSettings;

class MainWindow : public QMainWindow, public CueListHost {
    Q_OBJECT
  public:
    // The window shows `show` and runs its commands through `commands`; `remote` are the
    // show's control surfaces (serving it already), set up and configured here.
    MainWindow(CueListModel& cues, ShowController& show, CommandDispatcher& commands,
               RemoteControl& remote, DialogService& dialogs, const QStringList& arguments,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Windows created after this one (start-up order: main window, editor, about window).
    CueEditor* cueEditor = nullptr;
    AboutWindow* aboutWindow = nullptr;

    void onActivated();
    void exitProgram();

    // The cue list
    // Opens the cue file at `path` and reads its cues into the list.
    void readCues(const QString& path);
    // False when the cue was refused (its file or playlist is missing) or could not be read.
    bool chooseCue(int row) override;
    // Selects `row` when it is not selected yet and scrolls it into view.
    // Highlights a row; the current cue stays as it was.
    void selectRow(int row);
    int selectedRow() const override;
    int rowCount() const override;
    bool holdsShow() const override { return cueListFilled(); }
    void focusList() override;
    void selectFirstCue();
    // A click on a cell (column, row) of the list: selects its cue, or opens the editor.
    void cueListCellClicked(int column, int row);

    // Runs a command that changes the cue file. A file error ends it, the working cue file
    // is read again (so it is open and in use), and the error is shown; false then.
    bool runFileCommand(const std::function<void()>& body) override;
    QRect hostGeometry() const override { return geometry(); }

    // Every show command (buttons, keys, OSC, MIDI) runs through the one dispatcher; false
    // when refused, when it found nothing to act on, or after an error (already shown).
    bool run(const ShowCommand& command);
    // The arrow keys' level steps while Control is latched.
    void levelSteps(int key);
    bool editorVisible() const;

    // The window's gestures (shell/keys.cpp)
    bool controlLatched() const { return controlLatched_; }
    bool editGesture() const { return editGesture_; }
    bool movingLevels() const { return movingLevels_; }

    // Editing commands (shell/editing.cpp)
    void addPressed();
    void insertCue();
    void editCue();
    void deleteCue();

    // Cue file commands (shell/file_commands.cpp, shell/playlist_builder.cpp)
    // Makes an empty cue file under a name the operator gives and opens it; an existing file
    // is never emptied: it is opened as it is once the operator agrees.
    void newCueFile();
    // Where the file dialogs start: the open show's folder (else the documents folder).
    QString showFolder() const;
    // The title names the open show.
    void showShowName();
    void openCueFile();
    void openCueFileAt(const QString& path);
    void backupShow();
    void quickCueCheck();
    void makePlaylist();

    // Help (shell/help.cpp)
    void openManual();
    // Undo (true) or Redo the last step of the list's history; playback follows.
    void stepHistory(bool undo);
    void showKeys();
    void showAbout();
    void openDocument(const QString& fileName);

    // Control surfaces (shell/remote_view.cpp): their commands go to the dispatcher.
    RemoteControl& remote() { return remote_; }
    // What an accepted Outputs dialog gives: the show's outputs written with it, the settings
    // stored. False, with the reason told, when they cannot be taken.
    bool applyOutputChoices(const struct OutputChoices& choices);
    struct OutputChoices outputChoices() const;
    void applyRemoteSettings(const RemoteSettings& settings);

    CueListModel& cues() { return cues_; }
    const ShowSettings& settings() const;
    ShowController& showController() { return show_; }
    tambrel::audio::AudioEngine& engine() { return audio; }
    DialogService& dialogs() { return ui; }

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool filterEvent(QObject* watched, QEvent* e);
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // Start-up, activation and shutdown
    void restoreSettings();
    void closeShow();
    void showClock();
    void checkOutput();
    void setEarlierCompanionAside(const QString& path);
    bool backupSounds(std::vector<CueRecord>& records, const QString& folder);

    // Playback: thin calls into the show controller (shell/playback_view.cpp)
    void connectShow();
    void levelMoved(bool leftMoved);
    void levelLeftChanged();
    void levelRightChanged();
    void repaintList();
    void showProgress(const CueTime& time);
    // The time display in whole seconds or in tenths, as the settings say.
    void redrawTime();
    void windowKeyDown(int key, QChar keyChar, Qt::KeyboardModifiers shift);
    void windowKeyUp(int key, Qt::KeyboardModifiers shift);
    void cueListKeyDown(int key, QChar keyChar, Qt::KeyboardModifiers shift);
    void cueListMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void cueListMouseUp(Qt::KeyboardModifiers shift, int y);
    bool historyKey(const QKeyEvent* e);
    // A letter key's command, run; false when the letter has none.
    bool letterCommand(QChar letter);
    void addCue();
    void openEditor();
    void listFolderSounds();
    // Writes `names` (files of the playlist's folder) as the playlist `path`; false on failure.
    static bool writePlaylist(const QString& path, const QStringList& names);
    // Files dropped on the list (shell/file_drops.cpp)
    bool filterDrop(QEvent* e);
    void dropFiles(const QStringList& paths, int row);
    // The sound a dropped file or folder gives, or why it gives none.
    struct DroppedCue {
        QString text, sound;
    };
    void collectDropped(const QString& path, std::vector<DroppedCue>& dropped,
                        QStringList& refused);
    bool folderAsPlaylist(const QString& folder, const QStringList& names, QString& playlist);
    QString newPlaylist;  // the list being made
    int listedFiles = -1; // how many files it lists; -1 while not written
    // Control surfaces (shell/remote_view.cpp)
    void setupRemote(class PrefsStore& prefs);
    void configureOsc();
    void configureMidi();
    // Options ▸ Outputs (shell/outputs_view.cpp)
    void configureOutputs();
    void showOutputs();
    void connectOutputs();
    // Output start-up and device choice
    void startAudio();
    void prepareGraph();
    void keepGraphRouting();
    void listDevices();
    void chooseDevice(QAction* entry);

    // A handler of this window, connected through the one error boundary.
    template <class Handler> auto guarded(Handler handler) { return Guarded(this, ui, handler); }
    void buildControls();
    void buildMenu();
    void setClockColour(const QString& value);
    void reportRemoteProblems(const QStringList& problems);
    // Whether the list holds a cue file's cues (not only emptied rows), and a cue's text.
    bool cueListFilled() const;
    QString clockColourText() const;

    CueListModel& cues_;
    ShowController& show_;
    tambrel::audio::AudioEngine& audio;
    DialogService& ui;
    QStringList args;
    QWidget* client = nullptr;
    QWidget* consoleTop = nullptr;    // the console column's upper part, held to the top
    QWidget* consoleBottom = nullptr; // its lower part, held to the bottom
    QColor clockColour;
    QString clockColourName;
    bool activatedOnce = false;
    bool activationSelection =
        false; // firstSelectionTimer runs for an activation: no stop, no autoplay
    bool activationSelectionTold = false; // the last activation selection showed a message
    bool outputLostTold = false;          // the default output could not take over: said once
    bool controlLatched_ = false;         // Control pressed alone: the arrows also step the levels
    bool editGesture_ = false;  // Shift on the list or the right button: a click opens the editor
    bool movingLevels_ = false; // the level sliders are being moved by code, not the operator
    bool editorClosed_ = false; // the editor closed since this window was last activated
    CommandDispatcher& commands_;
    RemoteControl& remote_;
    ShowDocument document_; // the open show: its file, its lock and its journal

    // Controls (each named as its object, which is how the tests find it)
    CueListView* cueList; // the grid (cue_list_view.h)
    QLabel* clock;
    QGroupBox* cueListPanel;
    QPushButton *addButton, *insertButton, *editButton, *deleteButton;
    QWidget* transportPanel; // the transport buttons (transport_view.h)
    QLabel *levelLeftValue, *levelRightValue;
    QSlider *levelLeft, *levelRight;
    QGroupBox* timePanel;
    QLabel *timeLeft, *timePlayed;
    QProgressBar* loopIndicator;
    QCheckBox* levelsLinked;
    QTimer *clockTimer, *firstSelectionTimer;
    // The output level meter, read about 30 times a second while the window is shown.
    class LevelMeter* meter;
    class OutputStrips* outputStrips; // under the list, when the show has several outputs
    QTimer* meterTimer;
    void readMeter();
    // What sounds now: the meter reads while anything does, the loop indicator turns while
    // the current cue plays.
    void showSounding();

    class MainMenu* menu = nullptr; // the menus (main_menu.h)
    QDialog* keysWindow = nullptr;
};
