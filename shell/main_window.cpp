// The main window's controls, menu, layout and creation.
#include "main_window.h"

#include "text_fit.h"

#include "command_guard.h"
#include "dialogs.h"
#include "editor_window.h"
#include "font_prefs.h"
#include "level_meter.h"
#include "prefs_store.h"
#include "remote_control.h"
#include "shared_state.h"
#include "show_controller.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kDesignWidth = 858;
constexpr int kDesignHeight = 670;

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect r,
                    const char* colour) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: #303030; border: 1px solid "
                       "#5a5a5a; border-radius: 3px; } QPushButton:pressed { background: "
                       "#505050; } QPushButton:disabled { color: #6a6a6a; }")
            .arg(QLatin1String(colour)));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect r) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QSlider* levelSlider(QWidget* parent, const char* name, QRect r) {
    auto* s = new QSlider(Qt::Vertical, parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(r);
    s->setRange(0, 100);
    s->setFocusPolicy(Qt::NoFocus);
    return s;
}

QTimer* timer(QObject* parent, const char* name, int ms, bool enabled) {
    auto* t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    if (enabled) t->start();
    return t;
}

} // namespace

void CuelistDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (index.column() == 1 && stripColour) {
        painter->fillRect(option.rect, stripColour(index.row()));
        return; // selection and focus leave the strip's colour alone
    }
    QStyledItemDelegate::paint(painter, option, index);
}

TForm1::TForm1(SharedState& state, ShowController& show, DialogService& dialogs,
               const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), s(state), show_(show), audio(show.engine()), ui(dialogs),
      args(arguments) {
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    buildMenu();
    connectShow();
    FormCreate();
}

void TForm1::buildControls() {
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    client->setMinimumSize(400, 400);
    client->setStyleSheet(
        QStringLiteral("#client { background: #1c1c1c; } QLabel, QCheckBox, QGroupBox "
                       "{ color: #e0e0e0; }"));
    resize(kDesignWidth, kDesignHeight);

    Cuelist = new QTableWidget(0, 3, client);
    Cuelist->setObjectName(QStringLiteral("Cuelist"));
    Cuelist->setGeometry(8, 8, 625, 638);
    Cuelist->horizontalHeader()->hide();
    Cuelist->verticalHeader()->hide();
    Cuelist->setSelectionBehavior(QAbstractItemView::SelectRows);
    Cuelist->setSelectionMode(QAbstractItemView::SingleSelection);
    Cuelist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Cuelist->setShowGrid(true);
    Cuelist->setTabKeyNavigation(true);
    Cuelist->setFocusPolicy(Qt::StrongFocus);
    Cuelist->setCursor(Qt::PointingHandCursor);
    Cuelist->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Cuelist->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Cuelist->verticalHeader()->setMinimumSectionSize(1);
    Cuelist->horizontalHeader()->setMinimumSectionSize(0);
    Cuelist->setFont(QFont(QStringLiteral("Verdana"), 14));
    Cuelist->setColumnWidth(1, 50);
    CuelistPainter = new CuelistDelegate(Cuelist);
    CuelistPainter->stripColour = [this](int row) { return CuelistStripColour(row); };
    Cuelist->setItemDelegate(CuelistPainter);
    connect(Cuelist, &QTableWidget::cellClicked, this, [this](int row, int column) {
        RunCommand(ui, [&] { CuelistCellClick(column, row); });
    });

    Label1 = label(client, "Label1", QString(), QRect(665, 22, 176, 32));
    QFont clockFont(QStringLiteral("Verdana"), 18);
    clockFont.setBold(true);
    Label1->setFont(clockFont);
    Label1->setWordWrap(false);

    Panel1 = new QGroupBox(QStringLiteral("Cue List"), client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(657, 62, 193, 107);
    btnAdd = button(Panel1, "btnAdd", QStringLiteral("Add"), {8, 26, 65, 25}, "yellow");
    btnInsert =
        button(Panel1, "btnInsert", QStringLiteral("Insert"), {120, 26, 65, 25}, "lightgray");
    btnEdit = button(Panel1, "btnEdit", QStringLiteral("Edit"), {8, 64, 65, 25}, "skyblue");
    btnDelete =
        button(Panel1, "btnDelete", QStringLiteral("Delete"), {120, 64, 65, 25}, "lightcoral");

    Panel2 = new QWidget(client);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(657, 180, 193, 260);
    btnPlay = button(Panel2, "btnPlay", QStringLiteral("&Play"), {40, 16, 113, 73}, "lime");
    setPlayCaption(btnPlay->text());
    btnPause = button(Panel2, "btnPause", QStringLiteral("P&ause"), {8, 106, 65, 25}, "oldlace");
    btnRewind =
        button(Panel2, "btnRewind", QStringLiteral("&Rewind"), {120, 106, 65, 25}, "sandybrown");
    btnResume =
        button(Panel2, "btnResume", QStringLiteral("R&esume"), {8, 146, 65, 25}, "yellowgreen");
    btnStop = button(Panel2, "btnStop", QStringLiteral("&Stop"), {120, 146, 65, 25}, "tomato");
    btnQFade = button(Panel2, "btnQFade", QStringLiteral("&Fade"), {64, 184, 64, 34}, "lightblue");
    btnfadeall =
        button(Panel2, "btnfadeall", QStringLiteral("Fade All"), {8, 230, 65, 25}, "paleturquoise");
    btnstopall =
        button(Panel2, "btnstopall", QStringLiteral("Stop All"), {120, 230, 65, 25}, "orangered");

    Label6 = label(client, "Label6", QStringLiteral("0"), {774, 456, 25, 17});
    Label7 = label(client, "Label7", QStringLiteral("0"), {816, 456, 25, 17});
    RXslider1 = levelSlider(client, "RXslider1", {778, 480, 19, 153});
    RXslider2 = levelSlider(client, "RXslider2", {820, 480, 19, 153});
    // In the free strip left of the sliders: no control of the window moves for it.
    Meter = new LevelMeter(client);
    Meter->setGeometry(752, 480, 15, 153);
    MeterTimer = timer(this, "MeterTimer", 33, false);

    Panel3 = new QGroupBox(QStringLiteral("Time"), client);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(672, 494, 73, 83);
    // Empty until a cue is loaded: no placeholder is ever taken for a time.
    Cuetime = label(Panel3, "Cuetime", QString(), {8, 18, 57, 17});
    Cueleft = label(Panel3, "Cueleft", QString(), {8, 50, 57, 17});

    AniIndicator1 = new QProgressBar(client);
    AniIndicator1->setObjectName(QStringLiteral("AniIndicator1"));
    AniIndicator1->setGeometry(697, 585, 33, 33);
    AniIndicator1->setRange(0, 1); // turns (busy) while its cue plays
    AniIndicator1->setValue(1);
    AniIndicator1->setTextVisible(false);
    AniIndicator1->hide();

    Linked = new QCheckBox(QStringLiteral("Linked"), client);
    Linked->setObjectName(QStringLiteral("Linked"));
    Linked->setGeometry(780, 640, 65, 17);
    Linked->setChecked(true);
    Linked->setFocusPolicy(Qt::NoFocus);

    ClockTimer1 = timer(this, "ClockTimer1", 1000, true);
    Timer2 = timer(this, "Timer2", 500, false);
    connect(ClockTimer1, &QTimer::timeout, this, guarded(&TForm1::ClockTimer1Timer));
    connect(Timer2, &QTimer::timeout, this, guarded(&TForm1::Timer2Timer));
    connect(MeterTimer, &QTimer::timeout, this, guarded(&TForm1::MeterTimerTimer));
    const std::pair<QPushButton*, void (TForm1::*)()> buttons[] = {
        {btnAdd, &TForm1::btnAddClick},         {btnInsert, &TForm1::btnInsertClick},
        {btnEdit, &TForm1::btnEditClick},       {btnDelete, &TForm1::btnDeleteClick},
        {btnPlay, &TForm1::btnPlayClick},       {btnPause, &TForm1::btnPauseClick},
        {btnRewind, &TForm1::btnRewindClick},   {btnResume, &TForm1::btnResumeClick},
        {btnStop, &TForm1::btnStopClick},       {btnQFade, &TForm1::btnQFadeClick},
        {btnfadeall, &TForm1::btnfadeallClick}, {btnstopall, &TForm1::btnstopallClick}};
    for (const auto& [b, handler] : buttons)
        connect(b, &QPushButton::clicked, this, guarded(handler));
    connect(RXslider1, &QSlider::valueChanged, this, guarded(&TForm1::RXslider1Change));
    connect(RXslider2, &QSlider::valueChanged, this, guarded(&TForm1::RXslider2Change));
    for (QSlider* slider : {RXslider1, RXslider2})
        slider->installEventFilter(this);

    const auto anchor = [this](QWidget* w, bool right, bool bottom, bool stretchX = false,
                               bool stretchY = false) {
        anchored.push_back({w, w->geometry(), right, bottom, stretchX, stretchY});
    };
    anchor(Cuelist, false, false, true, true);
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Panel1), Panel2})
        anchor(w, true, false);
    for (QWidget* w : {static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7),
                       static_cast<QWidget*>(RXslider1), static_cast<QWidget*>(RXslider2),
                       static_cast<QWidget*>(Panel3), static_cast<QWidget*>(AniIndicator1),
                       static_cast<QWidget*>(Linked), static_cast<QWidget*>(Meter)})
        anchor(w, true, true);
    // The window is never so low that the controls held to the bottom ride up into those
    // held to the top.
    int topEnd = 0, bottomStart = kDesignHeight;
    for (const Anchored& a : anchored) {
        if (a.stretchY) continue;
        if (a.bottom)
            bottomStart = std::min(bottomStart, a.design.top());
        else
            topEnd = std::max(topEnd, a.design.bottom());
    }
    constexpr int kGap = 6;
    client->setMinimumHeight(kDesignHeight - std::max(0, bottomStart - topEnd - kGap));
}

void TForm1::buildMenu() {
    const auto action = [](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    mennewcue = action(file, "mennewcue", QStringLiteral("New Cue File"));
    mennewcue->setEnabled(false);
    menopencue = action(file, "menopencue", QStringLiteral("Open Existing File"));
    BackupSaveas = action(file, "BackupSaveas", QStringLiteral("Backup/Save As..."));
    menm3u = action(file, "menm3u", QStringLiteral("Create playlist from files"));
    MenuItem7 = action(file, "MenuItem7", QStringLiteral("Quick Cue Check"));
    menexit = action(file, "menexit", QStringLiteral("Exit"));
    connect(menexit, &QAction::triggered, this, guarded(&TForm1::menExitClick));
    connect(menopencue, &QAction::triggered, this, guarded(&TForm1::menOpenCueClick));
    connect(BackupSaveas, &QAction::triggered, this, guarded(&TForm1::BackupSaveasClick));
    connect(menm3u, &QAction::triggered, this, guarded(&TForm1::menm3uClick));
    connect(MenuItem7, &QAction::triggered, this, guarded(&TForm1::MenuItem7Click));

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    menFile = action(options, "menFile", QStringLiteral("Auto Open Cue File"));
    menFile->setCheckable(true);
    MenuItem9 = options->addMenu(QStringLiteral("Set \"Play\" Key"));
    MenuItem9->setObjectName(QStringLiteral("MenuItem9"));
    auto* playKeys = new QActionGroup(this);
    menCr = action(MenuItem9, "menCr", QStringLiteral("Enter/Return key"));
    menSpace = action(MenuItem9, "menSpace", QStringLiteral("Space Bar"));
    for (QAction* a : {menCr, menSpace}) {
        a->setCheckable(true);
        playKeys->addAction(a);
    }
    connect(menCr, &QAction::triggered, this, guarded(&TForm1::menCrClick));
    connect(menSpace, &QAction::triggered, this, guarded(&TForm1::menSpaceClick));
    mencuefont = options->addMenu(QStringLiteral("Set Cue list font"));
    mencuefont->setObjectName(QStringLiteral("mencuefont"));
    MenuItem4 = mencuefont->addMenu(QStringLiteral("Font Family"));
    MenuItem4->setObjectName(QStringLiteral("MenuItem4"));
    const std::pair<const char*, const char*> families[] = {
        {"MenArial", "Arial"},   {"mencourier", "Courier New"},   {"menhelvetica", "Helvetica"},
        {"mentahoma", "Tahoma"}, {"menTimes", "Times New Roman"}, {"menverdana", "Verdana"}};
    for (const auto& [name, family] : families) {
        const QString f = QLatin1String(family);
        connect(action(MenuItem4, name, f), &QAction::triggered, this,
                [this, f] { RunCommand(ui, [&] { setListFontFamily(f); }); });
    }
    mensize = mencuefont->addMenu(QStringLiteral("Font Size"));
    mensize->setObjectName(QStringLiteral("mensize"));
    for (int size : {12, 14, 16, 18}) {
        const QByteArray name = "men" + QByteArray::number(size);
        connect(action(mensize, name.constData(), QString::number(size)), &QAction::triggered, this,
                [this, size] { RunCommand(ui, [&] { setListFontSize(size); }); });
    }
    mendevice = options->addMenu(QStringLiteral("Set Output Device"));
    mendevice->setObjectName(QStringLiteral("mendevice"));
    deviceGroup = new QActionGroup(this);
    connect(deviceGroup, &QActionGroup::triggered, this, guarded(&TForm1::DeviceClick));
    menOsc = action(options, "menOsc", QStringLiteral("Remote Control (OSC)..."));
    menMidi = action(options, "menMidi", QStringLiteral("MIDI..."));
    connect(menOsc, &QAction::triggered, this, guarded(&TForm1::menOscClick));
    connect(menMidi, &QAction::triggered, this, guarded(&TForm1::menMidiClick));

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    MenuItem14 = action(help, "MenuItem14", QStringLiteral("Help Manual"));
    MenuItem5 = action(help, "MenuItem5", QStringLiteral("About"));
    connect(MenuItem14, &QAction::triggered, this, guarded(&TForm1::MenuItem14Click));
    connect(MenuItem5, &QAction::triggered, this, guarded(&TForm1::MenuItem5Click));
}

void TForm1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    layoutAnchored();
    fitTextColumn();
}

// The play button's caption at its designed 16 points bold, smaller when a long cue number
// would not fit the button.
void TForm1::setPlayCaption(const QString& caption) {
    QFont font = btnPlay->font();
    font.setBold(true);
    const int margin = btnPlay->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, btnPlay);
    btnPlay->setFont(FontFittingWidth(font, caption, btnPlay->width() - 2 * margin, 16));
    btnPlay->setText(caption);
}

// The text column ends inside the list (a long cue text then shows its cut), also when
// the number column is wider than the design assumed or the window was made narrower.
void TForm1::fitTextColumn() {
    if (Cuelist->rowCount() == 0) return;
    const int rowHeight = Cuelist->verticalHeader()->defaultSectionSize();
    const bool overflow = Cuelist->rowCount() * rowHeight > Cuelist->height() - 8;
    const int designed = Cuelist->width() - (overflow ? 68 : 52);
    int room = Cuelist->width() - 2 * Cuelist->frameWidth() - Cuelist->columnWidth(0) -
               Cuelist->columnWidth(1);
    if (overflow)
        room -= Cuelist->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Cuelist);
    Cuelist->setColumnWidth(2, std::max(0, std::min(designed, room)));
}

// Controls keep their distance to the edges they are anchored to.
void TForm1::layoutAnchored() {
    if (!client) return;
    const int dx = client->width() - kDesignWidth;
    const int dy = client->height() - kDesignHeight;
    for (const Anchored& a : anchored) {
        QRect r = a.design;
        if (a.stretchX)
            r.setWidth(std::max(50, r.width() + dx));
        else if (a.right)
            r.moveLeft(r.left() + dx);
        if (a.stretchY)
            r.setHeight(std::max(50, r.height() + dy));
        else if (a.bottom)
            r.moveTop(r.top() + dy);
        a.widget->setGeometry(r);
    }
}

bool TForm1::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) RunCommand(ui, [this] { FormActivate(); });
    // The meter is read only while the window can be seen.
    if (e->type() == QEvent::Show) MeterTimer->start();
    if (e->type() == QEvent::Hide) MeterTimer->stop();
    return QMainWindow::event(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
    RunCommand(ui, [this] { FormCloseQuery(); });
    QMainWindow::closeEvent(e);
}
