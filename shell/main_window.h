#pragma once
// The main window: the operator's console during a show.
#include "audio_engine.h"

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

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    TForm1(SharedState& state, tambrel::audio::AudioEngine& engine, DialogService& dialogs,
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
    QTimer *ClockTimer1, *Timer1, *Timer2, *AdvTimer;

    // Menu
    QAction *mennewcue, *menopencue, *BackupSaveas, *menm3u, *MenuItem7, *menexit;
    QAction *menFile, *menCr, *menSpace;
    QMenu *MenuItem9, *mencuefont, *MenuItem4, *mensize, *mendevice;
    QActionGroup* deviceGroup;
    QAction *MenuItem14, *MenuItem5;

    // Start-up, activation and shutdown
    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    void menExitClick();

    // The cue list
    void ReadCues(const QString& path);
    int GetTextWidth(const QString& text) const;
    QColor CuelistStripColour(int row) const;
    void SetStartupColumnWidths();
    void setListFontFamily(const QString& family);
    void setListFontSize(int size);
    void CuelistCellClick(int column, int row);
    void ClockTimer1Timer();
    // False when the cue was refused (its file or playlist is missing) or could not be read.
    bool CueListClicked();
    // Selects `row` when it is not selected yet and scrolls it into view.
    void selectRow(int row);
    int selectedRow() const;

    // Runs a command that changes the cue file. A file error ends it, the working cue file
    // is read again (so it is open and in use), and the error is shown.
    // Runs a file command; false (after the message) when it failed.
    bool runFileCommand(const std::function<void()>& body);
    void setPlayCaption(const QString& caption);
    void CheckOutput();
    bool backupSounds(std::vector<Cueline>& records, const QString& folder);
    void writeBackupCueFile(const QString& target, const std::vector<Cueline>& records);
    void fitTextColumn();

    // Cue loading (audio/cue_loading.cpp)
    void ParseCue(int index);
    void LoadBass(const QString& path);
    void SetEq(int band, int centre, int gain);
    void NewVol(bool leftMoved);
    void RXslider1Change();
    void RXslider2Change();

    // Transport (audio/transport.cpp)
    void btnPlayClick();
    void btnPauseClick();
    void btnResumeClick();
    void btnStopClick();
    void btnRewindClick();
    void DoRewind();

    // Fades, end-of-cue events and advance (audio/fades.cpp)
    void btnQFadeClick();
    void btnfadeallClick();
    void btnstopallClick();
    void ResetNormFade();
    void ResetBkgdFade();
    void EndNormal();
    void EndBackground();
    void EndNormFade();
    void EndBkgdFade();
    void AdvAtEnd();
    void AdvTimerTimer();
    bool editorVisible() const;
    void slotEnded(bool background);
    void slotFaded(bool background);
    void repaintList();
    bool stopCurrent();

    // Playlist cues (audio/playlist.cpp)
    // False when the playlist holds no item to load (nothing was loaded).
    bool Playplaylist(const QString& fileName);
    void EndPlaylist(tambrel::audio::Handle channel);
    struct PlaylistState;
    std::unique_ptr<PlaylistState> playlist;

    // Time display (audio/time_display.cpp)
    void SetCueTime();
    void Timer1Timer();
    void Timer2Timer();
    // Messages of a cue selection; an activation's repeated selection keeps them to itself.
    void tellOperator(const QString& text);
    bool firstCueSelectable() const;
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
    // Help (about/help.cpp)
    void MenuItem14Click();
    void MenuItem5Click();
    void OpenPDF(const QString& fileName);

    // Output start-up and device choice
    void StartAudio(class PrefsStore& prefs);
    void GetDevices();
    void DeviceClick(QAction* entry);

    SharedState& state() { return s; }
    tambrel::audio::AudioEngine& engine() { return audio; }
    DialogService& dialogs() { return ui; }

    // Set once the window closes: notifications still in flight are dropped.
    bool closing = false;

    // Waits (processing events) until no notification procedure is running.
    void drainNotifications();

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void buildControls();
    void buildMenu();
    void layoutAnchored();
    void setClockColour(const QString& value);
    QString clockColourText() const;

    SharedState& s;
    tambrel::audio::AudioEngine& audio;
    DialogService& ui;
    QStringList args;
    QWidget* client = nullptr;
    QColor clockColour;
    QString clockColourName;
    bool skipNextActivationRead = false;
    bool activationSelection = false;     // Timer2 runs for an activation: no stop, no autoplay
    bool quietSelection = false;          // messages of the running selection are kept back
    bool activationSelectionTold = false; // the last activation selection showed a message
    bool selectionTold = false;
    bool selectingForActivation = false;
    bool outputLostTold = false; // the default output could not take over: said once

    struct Anchored {
        QWidget* widget;
        QRect design;
        bool right, bottom, stretchX, stretchY;
    };
    std::vector<Anchored> anchored;
};
