#pragma once
// The main window: the operator's console during a show.
#include "audio_engine.h"
#include "command_guard.h"
#include "cue_list_host.h"
#include "remote_command.h"
#include "show_lock.h"

#include <QMainWindow>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <vector>

struct Cueline;
class QAction;
class QActionGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;
class DialogService;
class TForm4;
struct Cueline;
class TForm3;
struct SharedState;

// Draws the state strip of the cue list before the grid's own cell drawing.
class CuelistDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::function<QColor(int row)> stripColour;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class ShowController;
class RemoteControl;
struct RemoteSettings;

class TForm1 : public QMainWindow, public CueListHost {
    Q_OBJECT
  public:
    TForm1(SharedState& state, ShowController& show, DialogService& dialogs,
           const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    // Windows created after this one (start-up order: main window, editor, about window).
    TForm4* Form4 = nullptr;
    TForm3* Form3 = nullptr;

    // Controls
    QTableWidget* Cuelist;
    CuelistDelegate* CuelistPainter;
    QLabel* Label1;
    QGroupBox* Panel1;
    QPushButton *btnAdd, *btnInsert, *btnEdit, *btnDelete;
    QWidget* Panel2;
    QPushButton *btnPlay, *btnPause, *btnRewind, *btnResume, *btnStop, *btnQFade, *btnfadeall,
        *btnstopall;
    QLabel *Label6, *Label7;
    QSlider *RXslider1, *RXslider2;
    QGroupBox* Panel3;
    QLabel *Cuetime, *Cueleft;
    QProgressBar* AniIndicator1;
    QCheckBox* Linked;
    QTimer *ClockTimer1, *Timer2;
    // The output level meter, read about 30 times a second while the window is shown.
    class LevelMeter* Meter;
    QTimer* MeterTimer;
    void MeterTimerTimer();
    // What sounds now: the meter reads while anything does, the loop indicator turns while
    // the current cue plays.
    void showSounding();

    // Menu
    QAction *mennewcue, *menopencue, *BackupSaveas, *menm3u, *MenuItem7, *menexit;
    QAction *menFile, *menCr, *menSpace;
    QMenu *MenuItem9, *mencuefont, *MenuItem4, *mensize, *mendevice;
    QActionGroup* deviceGroup;
    QAction *MenuItem14, *MenuItem5;
    QAction *menOsc, *menMidi;

    // Start-up, activation and shutdown
    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    void menExitClick();

    // The cue list
    void ReadCues(const QString& path) override;
    void takeShowLock(const QString& path);
    bool recoverInterruptedWrite(const QString& path);
    void reportTrailingBytes(const QString& path);
    void clearCueList() override;
    int GetTextWidth(const QString& text) const;
    QColor CuelistStripColour(int row) const;
    void SetStartupColumnWidths();
    void setListFontFamily(const QString& family);
    void setListFontSize(int size);
    void CuelistCellClick(int column, int row);
    void ClockTimer1Timer();
    // False when the cue was refused (its file or playlist is missing) or could not be read.
    bool CueListClicked() override;
    // Selects `row` when it is not selected yet and scrolls it into view.
    void selectRow(int row) override;
    int selectedRow() const override;

    // Runs a command that changes the cue file. A file error ends it, the working cue file
    // is read again (so it is open and in use), and the error is shown.
    // Runs a file command; false (after the message) when it failed.
    bool runFileCommand(const std::function<void()>& body) override;
    QRect hostGeometry() const override { return geometry(); }
    void setPlayCaption(const QString& caption);
    void CheckOutput();
    bool backupSounds(std::vector<Cueline>& records, const QString& folder);
    void writeBackupCueFile(const QString& target, const std::vector<Cueline>& records);
    void fitTextColumn();

    // Playback: thin calls into the show controller (shell/playback_view.cpp)
    void connectShow();
    void NewVol(bool leftMoved);
    void RXslider1Change();
    void RXslider2Change();
    void btnPlayClick();
    void btnPauseClick();
    void btnResumeClick();
    void btnStopClick();
    void btnRewindClick();
    void btnQFadeClick();
    void btnfadeallClick();
    void btnstopallClick();
    bool editorVisible() const;
    void repaintList();
    void Timer2Timer();
    static QString TimeText(int seconds);

    // Keyboard and mouse (shell/keys.cpp)
    void FormKeyDown(int key, QChar keyChar, Qt::KeyboardModifiers shift);
    void FormKeyUp(int key, Qt::KeyboardModifiers shift);
    void CuelistKeyDown(int key, QChar keyChar, Qt::KeyboardModifiers shift);
    void CuelistMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void CuelistMouseUp(Qt::KeyboardModifiers shift, int y);
    void menSpaceClick();
    void menCrClick();
    void levelSteps(int key);
    // The list's arrow keys: the cue above (-1) or below (+1) becomes the current one.
    void stepSelection(int delta);
    bool letterCommand(QChar letter);

    // Editing commands (shell/editing.cpp)
    void btnAddClick();
    void AddCue();
    void btnInsertClick();
    void btnEditClick();
    void btnDeleteClick();
    void openEditor();

    // Cue file commands (shell/file_commands.cpp)
    void menOpenCueClick();
    void BackupSaveasClick();
    void MenuItem7Click();
    // Playlist builder (shell/playlist_builder.cpp)
    void menm3uClick();
    void Makelist();
    void Makefile(const QStringList& names);
    QString newPlaylist;  // the list being made
    int listedFiles = -1; // how many files it lists; -1 while not written
    // Help (about/help.cpp)
    void MenuItem14Click();
    void MenuItem5Click();
    void OpenPDF(const QString& fileName);

    // Control surfaces (shell/remote_view.cpp): commands run the keys' handlers.
    void setupRemote(class PrefsStore& prefs);
    void remoteCommand(RemoteCommand command, int cueNumber);
    RemoteState remoteState() const;
    bool selectCueNumber(int number);
    void menOscClick();
    void menMidiClick();
    void applyRemoteSettings(const RemoteSettings& settings);
    RemoteControl& remote() { return *remote_; }

    // Output start-up and device choice
    void StartAudio(class PrefsStore& prefs);
    void GetDevices();
    void DeviceClick(QAction* entry);

    SharedState& state() { return s; }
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
    void resizeEvent(QResizeEvent* e) override;

  private:
    // A handler of this window, connected through the one error boundary.
    template <class Handler> auto guarded(Handler handler) { return Guarded(this, ui, handler); }
    void buildControls();
    void buildMenu();
    void layoutAnchored();
    void setClockColour(const QString& value);
    void reportRemoteProblems(const QStringList& problems);
    // Whether the list holds a cue file's cues (not only emptied rows), and a cue's text.
    bool cueListFilled() const;
    QString cueText(int index) const;
    QString clockColourText() const;

    SharedState& s;
    ShowController& show_;
    tambrel::audio::AudioEngine& audio;
    DialogService& ui;
    QStringList args;
    QWidget* client = nullptr;
    QColor clockColour;
    QString clockColourName;
    bool activatedOnce = false;
    ShowLock showLock;                    // this copy is the show's one writer, or reads it only
    QString damageToldFor;                // the show whose cut-short last cue was last told
    QString lockToldFor;                  // the show whose lock was last said to be another copy's
    bool activationSelection = false;     // Timer2 runs for an activation: no stop, no autoplay
    bool activationSelectionTold = false; // the last activation selection showed a message
    bool outputLostTold = false;          // the default output could not take over: said once
    std::unique_ptr<RemoteControl> remote_;

    struct Anchored {
        QWidget* widget;
        QRect design;
        bool right, bottom, stretchX, stretchY;
    };
    std::vector<Anchored> anchored;
};
