// The cue editor's controls and its window events.
#include "editor_window.h"

#include "command_guard.h"
#include "cue_file.h"
#include "cue_list_host.h"
#include "dialogs.h"
#include "prefs_store.h"
#include "shared_state.h"
#include "sound_files.h"
#include "text_helpers.h"
#include "window_place.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, QPoint at, int w = 0,
              int h = 0) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    if (w > 0)
        l->setGeometry(at.x(), at.y(), w, h);
    else
        l->move(at);
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, QRect r) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect r) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setAutoDefault(false);
    return b;
}

QSlider* slider(QWidget* parent, const char* name, QRect r, int min, int max,
                Qt::Orientation o = Qt::Vertical) {
    auto* s = new QSlider(o, parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(r);
    s->setRange(min, max);
    return s;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text, QPoint at) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->move(at);
    c->adjustSize();
    return c;
}

} // namespace

TForm4::TForm4(SharedState& state, ShowController& showController, CueListHost& cueList,
               DialogService& dialogs, QWidget* parent)
    : QDialog(parent), s(state), playback(showController), list(cueList), ui(dialogs) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Edit an existing cue"));
    // Fixed size and no close box: the window closes only through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(486, 704);
    setModal(true);
    buildControls();
    FormCreate();
}

void TForm4::buildControls() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 24, 465, 169);
    Label1 = label(Panel1, "Label1", QStringLiteral("Cue line/Action"), {8, 3});
    Edit1 = edit(Panel1, "Edit1", {8, 27, 449, 28});
    Label2 = label(Panel1, "Label2", QStringLiteral("Sound File Name:"), {8, 60});
    Edit2 = edit(Panel1, "Edit2", {8, 82, 409, 28});
    Label25 = label(Panel1, "Label25", QStringLiteral("Path:"), {16, 110});
    Edit3 = edit(Panel1, "Edit3", {8, 130, 409, 28});
    ImageControl1 = new QToolButton(Panel1);
    ImageControl1->setObjectName(QStringLiteral("ImageControl1"));
    ImageControl1->setGeometry(424, 104, 33, 33);
    ImageControl1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ImageControl1->setCursor(Qt::PointingHandCursor);
    for (QLineEdit* e : {Edit2, Edit3})
        e->setAcceptDrops(true);

    btnClone = button(this, "btnClone", QStringLiteral("Same"), {112, 207, 50, 24});
    btnClone->setToolTip(QStringLiteral("Repeat previous cue settings"));
    btnTest = button(this, "btnTest", QStringLiteral("Test"), {416, 207, 57, 25});
    btnStop = button(this, "btnStop", QStringLiteral("Stop"), {416, 257, 57, 25});
    btnSave = button(this, "btnSave", QStringLiteral("Save"), {416, 307, 57, 25});
    btnSave->setEnabled(false);
    btnExit = button(this, "btnExit", QStringLiteral("Exit"), {416, 353, 57, 25});

    // Wide enough for "100", centred over their sliders.
    Label8 = label(this, "Label8", QStringLiteral("0"), {25, 222}, 33, 16);
    Label9 = label(this, "Label9", QStringLiteral("0"), {69, 222}, 33, 16);
    Label10 = label(this, "Label10", QStringLiteral("0"), {170, 222}, 33, 16);
    Label11 = label(this, "Label11", QStringLiteral("0"), {215, 222}, 33, 16);
    for (QLabel* l : {Label8, Label9, Label10, Label11})
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    RXslider1 = slider(this, "RXslider1", {32, 236, 19, 161}, 0, 100);
    RXslider2 = slider(this, "RXslider2", {76, 236, 19, 161}, 0, 100);
    RXslider3 = slider(this, "RXslider3", {178, 236, 19, 161}, 0, 100);
    RXslider4 = slider(this, "RXslider4", {222, 236, 19, 161}, 0, 100);
    slinked = check(this, "slinked", QStringLiteral("Linked"), {32, 404});
    elinked = check(this, "elinked", QStringLiteral("Linked"), {178, 404});

    Label3 = label(this, "Label3", QStringLiteral("Cross Time"), {116, 278}, 41, 36);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setWordWrap(true);
    Mixtime = edit(this, "Mixtime", {112, 319, 50, 25});
    Mixtime->setToolTip(QStringLiteral("Time is in Tenths of Seconds"));

    Label4 = label(this, "Label4", QStringLiteral("Cue #"), {297, 220});
    Cuenum = label(this, "Cuenum", QString(), {304, 248}, 25, 25);
    Cuenum->setAlignment(Qt::AlignCenter);
    QFont big = Cuenum->font();
    big.setBold(true);
    big.setPointSize(14);
    Cuenum->setFont(big);
    // Room for four digits, about the designed centre.
    const int numberWidth = QFontMetrics(big).horizontalAdvance(QStringLiteral("8888")) + 4;
    Cuenum->setGeometry(316 - numberWidth / 2, 248, numberWidth, 25);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(291, 281, 49, 97);
    Cueup = button(Panel2, "Cueup", QString(), {8, 8, 33, 33});
    Cueup->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    Cuedn = button(Panel2, "Cuedn", QString(), {8, 56, 33, 33});
    Cuedn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(17, 432, 456, 79);
    Loop = check(Panel3, "Loop", QStringLiteral("Loop"), {8, 8});
    Background = check(Panel3, "Background", QStringLiteral("Background"), {8, 41});
    autoplay = check(Panel3, "autoplay", QStringLiteral("Auto Play"), {130, 8});
    Label6 = label(Panel3, "Label6", QStringLiteral("Advance"), {132, 36});
    Label6->setToolTip(QStringLiteral("At Start, No, At End"));
    autoadvtb = slider(Panel3, "autoadvtb", {130, 52, 86, 19}, 0, 2, Qt::Horizontal);
    autoadvtb->setCursor(Qt::SizeHorCursor);
    autoadvtb->setValue(1);
    autoadvtb->setToolTip(QStringLiteral("No"));
    autofades = check(Panel3, "autofades", QStringLiteral("Fade Previous"), {279, 8});
    Label7 = label(Panel3, "Label7", QStringLiteral("Fade Duration:"), {246, 45}, 100, 17);
    Label7->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Fadetime = edit(Panel3, "Fadetime", {352, 41, 40, 25});
    Fadetime->setAlignment(Qt::AlignCenter);
    Fadetime->setToolTip(QStringLiteral("Time is in Tenths of Seconds"));

    Equalizer = new QGroupBox(QStringLiteral("Equalizer"), this);
    Equalizer->setObjectName(QStringLiteral("Equalizer"));
    Equalizer->setGeometry(8, 525, 240, 171);
    const int xs[] = {16, 62, 108, 154, 200};
    const char* names[] = {"slider1", "slider2", "slider3", "slider4", "slider5"};
    const char* valueNames[] = {"Label13", "Label5", "Label20", "Label21", "Label22"};
    const char* bandNames[] = {"Label12", "Label14", "Label15", "Label16", "Label17"};
    const char* bands[] = {"80", "250", "1000", "4000", "8000"};
    QSlider** sliders[] = {&slider1, &slider2, &slider3, &slider4, &slider5};
    QLabel** values[] = {&Label13, &Label5, &Label20, &Label21, &Label22};
    for (int i = 0; i < 5; ++i) {
        *sliders[i] = slider(Equalizer, names[i], {xs[i], 33, 19, 120}, -15, 15);
        *values[i] = label(Equalizer, valueNames[i], QStringLiteral("0"), {xs[i] - 4, 18}, 28, 14);
        (*values[i])->setAlignment(Qt::AlignCenter);
        label(Equalizer, bandNames[i], QLatin1String(bands[i]), {xs[i] - 8, 153}, 36, 14)
            ->setAlignment(Qt::AlignCenter);
    }
    Reverb = new QGroupBox(QStringLiteral("Reverb"), this);
    Reverb->setObjectName(QStringLiteral("Reverb"));
    Reverb->setGeometry(264, 525, 97, 171);
    reverb1 = slider(Reverb, "reverb1", {16, 33, 19, 120}, -20, 0);
    reverb2 = slider(Reverb, "reverb2", {56, 33, 19, 120}, 0, 3000);
    reverb2->setSingleStep(300);
    reverb2->setPageStep(300);
    Label23 = label(Reverb, "Label23", QStringLiteral("0"), {10, 18}, 30, 14);
    Label24 = label(Reverb, "Label24", QStringLiteral("0"), {48, 18}, 36, 14);
    label(Reverb, "Label18", QStringLiteral("Mix"), {12, 153});
    label(Reverb, "Label19", QStringLiteral("Time"), {50, 153});

    // Handlers
    connect(Edit1, &QLineEdit::textChanged, this, [this] { s.CueChanged = true; });
    for (QLineEdit* e : {Edit2, Edit3})
        connect(e, &QLineEdit::textChanged, this, [this] { s.CueChanged = true; });
    // Changes by the operator only: filling the controls for a cue is no change.
    for (QCheckBox* box : {Loop, autoplay, Background, autofades})
        connect(box, &QCheckBox::clicked, this, [this] { s.CueChanged = true; });
    for (QLineEdit* e : {Mixtime, Fadetime})
        connect(e, &QLineEdit::textEdited, this, [this] { s.CueChanged = true; });
    connect(autoadvtb, &QSlider::valueChanged, this, guarded(&TForm4::AutoAdvTBChange));
    connect(ImageControl1, &QToolButton::clicked, this, guarded(&TForm4::ImageControl1Click));
    connect(btnExit, &QPushButton::clicked, this, guarded(&TForm4::btnExitClick));
    connect(btnTest, &QPushButton::clicked, this, guarded(&TForm4::btnTestClick));
    connect(btnStop, &QPushButton::clicked, this, guarded(&TForm4::btnStopClick));
    connect(btnClone, &QPushButton::clicked, this, guarded(&TForm4::btnCloneClick));
    connect(Cueup, &QPushButton::clicked, this, guarded(&TForm4::CueUpClick));
    connect(Cuedn, &QPushButton::clicked, this, guarded(&TForm4::CueDnClick));
    connect(RXslider1, &QSlider::valueChanged, this, guarded(&TForm4::RxSlider1Change));
    connect(RXslider2, &QSlider::valueChanged, this, guarded(&TForm4::RxSlider2Change));
    connect(RXslider3, &QSlider::valueChanged, this, guarded(&TForm4::RxSlider3Change));
    connect(RXslider4, &QSlider::valueChanged, this, guarded(&TForm4::RxSlider4Change));
    for (int band = 1; band <= 5; ++band)
        connect(*sliders[band - 1], &QSlider::valueChanged, this,
                [this, band] { SliderNChange(band); });
    connect(reverb1, &QSlider::valueChanged, this, guarded(&TForm4::Reverb1Change));
    connect(reverb2, &QSlider::valueChanged, this, guarded(&TForm4::Reverb2Change));
    for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Mixtime),
                       static_cast<QWidget*>(Fadetime), static_cast<QWidget*>(RXslider1),
                       static_cast<QWidget*>(RXslider2), static_cast<QWidget*>(RXslider3),
                       static_cast<QWidget*>(RXslider4), static_cast<QWidget*>(autoadvtb)})
        w->installEventFilter(this);
}

void TForm4::FormCreate() {
    dialogTitle = QStringLiteral("Select Sound file");
    dialogFilter = SoundFileDialogFilter();
    dialogFolder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    s.CueChanged = false;
}

void TForm4::showEvent(QShowEvent* e) {
    RunCommand(ui, [this] { FormShow(); });
    QDialog::showEvent(e);
    RunCommand(ui, [this] { FormActivate(); });
}

void TForm4::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) return; // only Exit closes the editor
    QDialog::keyPressEvent(e);
}

bool TForm4::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) RunCommand(ui, [this] { FormActivate(); });
    return QDialog::event(e);
}

void TForm4::FormShow() {
    {
        PrefsStore prefs;
        // With no stored place yet, the editor opens over the middle of the main window.
        const QPoint centred = list.hostGeometry().center() - QPoint(width() / 2, height() / 2);
        const int top =
            prefs.ReadInteger(QStringLiteral("Editing"), QStringLiteral("Top"), centred.y());
        const int left =
            prefs.ReadInteger(QStringLiteral("Editing"), QStringLiteral("Left"), centred.x());
        move(PlaceOnScreen(left, top, width(), height(), size()).topLeft());
    }
    s.EditorActive = true;
    freshlyShown = true;
}

void TForm4::FormActivate() {
    Label8->setText(QString::number(RXslider1->value()));
    Label9->setText(QString::number(RXslider2->value()));
    Label10->setText(QString::number(RXslider3->value()));
    Label11->setText(QString::number(RXslider4->value()));
    btnClone->setEnabled(Cuenum->text().toInt() > 1);
    Panel2->setEnabled(isEditMode());
    // Only the activation that opens the window starts with no changes: coming back from the
    // file dialog or a message must not forget a file just picked or a field just typed.
    if (freshlyShown) s.CueChanged = false;
    freshlyShown = false;
}

bool TForm4::FormCloseQuery() {
    int count = 0;
    try {
        count = CueRecordCount(s.CueDataFile);
    } catch (const CueFileError&) {
        count = 0;
    }
    if (count <= 0) {
        ui.showMessage(QStringLiteral("Please have at least one cue in the list."));
        return false;
    }
    return true;
}

void TForm4::FormClose() {
    s.EditorClosed = true;
    s.EditorActive = false;
}

void TForm4::done(int result) {
    bool closes = false;
    RunCommand(ui, [&] {
        closes = FormCloseQuery();
        if (closes) FormClose();
    });
    if (closes) QDialog::done(result);
}

void TForm4::btnExitClick() {
    // A refused save keeps the window open with the operator's values.
    if (s.CueChanged &&
        ui.askYesNo(QStringLiteral(
            "Changes were made to this cue. Would you like to Save them before Exiting?")) &&
        !SaveChange())
        return;
    {
        PrefsStore prefs;
        prefs.WriteInteger(QStringLiteral("Editing"), QStringLiteral("Top"), y());
        prefs.WriteInteger(QStringLiteral("Editing"), QStringLiteral("Left"), x());
    }
    accept();
}
