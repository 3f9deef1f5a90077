#pragma once
// The cue editor: shows one cue, stores it, moves it, copies the cue above and previews it.
// Its controls mirror the selected cue's settings (showCue); playback reads them from the
// show controller, which the preview controls act on.
#include "command_guard.h"

#include <QDialog>

class QCheckBox;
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
struct SharedState;

class TForm4 : public QDialog {
    Q_OBJECT
  public:
    TForm4(SharedState& state, ShowController& show, CueListHost& list, DialogService& dialogs,
           QWidget* parent = nullptr);

    QWidget* Panel1;
    QLabel *Label1, *Label2, *Label25;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QToolButton* ImageControl1;
    QPushButton *btnClone, *btnTest, *btnStop, *btnSave, *btnExit;
    QLabel *Label8, *Label9, *Label10, *Label11;
    QSlider *RXslider1, *RXslider2, *RXslider3, *RXslider4;
    QCheckBox *slinked, *elinked;
    QLabel* Label3;
    QLineEdit* Mixtime;
    QLabel *Label4, *Cuenum;
    QWidget* Panel2;
    QPushButton *Cueup, *Cuedn;
    QWidget* Panel3;
    QCheckBox *Loop, *Background, *autoplay, *autofades;
    QLabel *Label6, *Label7;
    QSlider* autoadvtb;
    QLineEdit* Fadetime;
    QGroupBox *Equalizer, *Reverb;
    QSlider *slider1, *slider2, *slider3, *slider4, *slider5, *reverb1, *reverb2;
    QLabel *Label13, *Label5, *Label20, *Label21, *Label22, *Label23, *Label24;

    // Shows cue `index` (its text and settings); no control's change reaches the sound.
    void showCue(int index, const QString& text, const CueSettings& cue);
    // A playlist just made: the next new cue (Add, Insert) starts with it as its sound file.
    void showPlaylistFile(const QString& path);
    // The mode (its caption: Add, Insert or Edit) and the number of the cue it works on.
    void setMode(const QString& title, int cueNumber);
    // Add and Insert: the mode, and empty controls with a new cue's values.
    void showNewCue(const QString& title, int cueNumber, int fadeDuration);

    // Window
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void btnExitClick();
    // The editor's mode is its caption.
    bool isEditMode() const { return windowTitle().left(4) == QLatin1String("Edit"); }
    bool isAddMode() const { return windowTitle().left(3) == QLatin1String("Add"); }
    bool isInsertMode() const { return windowTitle().left(6) == QLatin1String("Insert"); }

    // Fields
    void setSoundFileName(const QString& path);
    bool soundPathFits(const QString& path);
    bool soundPathStorable(const QString& path);
    void fillFileFields();
    void ImageControl1Click();
    QString pickerFolder() const;
    void Edit2DragDrop(const QString& droppedPath);
    void AutoAdvTBChange();

    // Preview (the controls act on the playing cue)
    void RxSlider1Change();
    void RxSlider2Change();
    void RxSlider3Change();
    void RxSlider4Change();
    void NewSVol(bool leftMoved);
    void NewEVol(bool leftMoved);
    void SliderNChange(int band);
    void Reverb1Change();
    void Reverb2Change();
    void btnTestClick();
    void btnStopClick();

    // Saving, moving and cloning. SaveChange is false when it refused (the operator's values
    // stay in the editor) or the write failed.
    bool SaveChange();
    void CueUpClick();
    void CueDnClick();
    void btnCloneClick();

    // The open-file dialog's settings.
    QString dialogTitle, dialogFilter, dialogFolder;

  public slots:
    void done(int result) override;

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
    SharedState& s;
    ShowController& playback;
    CueListHost& list;
    DialogService& ui;
    bool freshlyShown = false;
    QString madePlaylist;
};
