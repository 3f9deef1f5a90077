#pragma once
// The main window: the operator's console during a show.
#include "audio_engine.h"

#include <QMainWindow>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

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
    void CueListClicked();
    // Selects `row` when it is not selected yet and scrolls it into view.
    void selectRow(int row);
    int selectedRow() const;

    // Output start-up and device choice
    void StartAudio(class PrefsStore& prefs);
    void GetDevices();
    void DeviceClick(QAction* entry);

    SharedState& state() { return s; }
    tambrel::audio::AudioEngine& engine() { return audio; }
    DialogService& dialogs() { return ui; }

  protected:
    bool event(QEvent* e) override;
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

    struct Anchored {
        QWidget* widget;
        QRect design;
        bool right, bottom, stretchX, stretchY;
    };
    std::vector<Anchored> anchored;
};
