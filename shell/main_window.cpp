// The main window's controls, menu, layout and creation.
#include "main_window.h"

#include "command_dispatcher.h"
#include "command_guard.h"
#include "console_widgets.h"
#include "cue_list_model.h"
#include "cue_list_view.h"
#include "dialogs.h"
#include "editor_window.h"
#include "font_prefs.h"
#include "level_meter.h"
#include "main_menu.h"
#include "output_strips.h"
#include "prefs_store.h"
#include "remote_control.h"
#include "show_controller.h"
#include "transport_view.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kDesignWidth = 858;
constexpr int kDesignHeight = 670;
// The console's column beside the list, and the list's narrowest (the window's then 400 wide).
constexpr int kConsoleWidth = 193, kConsoleTopHeight = 440, kConsoleBottomHeight = 214;
constexpr int kListMinimumWidth = 167;
// Between the console's parts when the window is at its lowest.
constexpr int kConsoleMinimumGap = 5;

} // namespace

MainWindow::MainWindow(CueListModel& cues, ShowController& show, CommandDispatcher& commands,
                       RemoteControl& remote, DialogService& dialogs, const QStringList& arguments,
                       QWidget* parent)
    : QMainWindow(parent), cues_(cues), show_(show), audio(show.engine()), ui(dialogs),
      args(arguments), commands_(commands), remote_(remote),
      document_(cues, show, [this](const QString& text) { ui.showMessage(text); }) {
    setObjectName(QStringLiteral("MainWindow"));
    // Refused while the editor or a message is open: the keys reach no command then either.
    // A command runs inside the window's error boundary, and the list has the keys after it.
    commands_.setView({[this] { return editorVisible() || QApplication::activeModalWidget(); },
                       [this](const std::function<void()>& body) {
                           // A key or a button already runs in the boundary: entered once.
                           if (InsideCommandBoundary()) {
                               body();
                               return true;
                           }
                           return RunCommand(ui, body);
                       },
                       [this] { cueList->setFocus(); }});
    buildControls();
    buildMenu();
    connectShow();
    connectOutputs();
    restoreSettings();
}

void MainWindow::buildControls() {
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    client->setStyleSheet(
        QStringLiteral("#client { background: #1c1c1c; } QLabel, QCheckBox, QGroupBox "
                       "{ color: #e0e0e0; }"));
    resize(kDesignWidth, kDesignHeight);

    // The list takes what the window gives; beside it the console's column, its upper part
    // (clock, list commands, transport) held to the top, its lower part (levels, time, loop)
    // to the bottom, each laid out as designed. At the designed size every control stands
    // where it always did.
    cueList = new CueListView(cues_, client);
    cueList->setMinimumSize(kListMinimumWidth, 50);
    consoleTop = new QWidget(client);
    consoleTop->setObjectName(QStringLiteral("consoleTop"));
    consoleTop->setFixedSize(kConsoleWidth, kConsoleTopHeight);
    consoleBottom = new QWidget(client);
    consoleBottom->setObjectName(QStringLiteral("consoleBottom"));
    consoleBottom->setFixedSize(kConsoleWidth, kConsoleBottomHeight);
    auto* listColumn = new QVBoxLayout;
    listColumn->setContentsMargins(0, 8, 0, 24);
    listColumn->addWidget(cueList);
    outputStrips = new OutputStrips(client);
    outputStrips->hide();
    listColumn->addWidget(outputStrips);
    auto* console = new QVBoxLayout;
    console->setContentsMargins(0, 0, 0, 0);
    console->setSpacing(0);
    console->addWidget(consoleTop);
    console->addSpacerItem(new QSpacerItem(0, kConsoleMinimumGap, QSizePolicy::Minimum,
                                           QSizePolicy::MinimumExpanding));
    console->addWidget(consoleBottom);
    auto* columns = new QHBoxLayout(client);
    columns->setContentsMargins(8, 0, 8, 0);
    columns->setSpacing(24);
    columns->addLayout(listColumn, 1);
    columns->addLayout(console);
    connect(cueList, &QTableView::clicked, this, [this](const QModelIndex& cell) {
        RunCommand(ui, [&] { cueListCellClicked(cell.column(), cell.row()); });
    });

    clock = ConsoleLabel(consoleTop, "clock", QString(), QRect(8, 22, 176, 32));
    QFont clockFont(QStringLiteral("Verdana"), 18);
    clockFont.setBold(true);
    clock->setFont(clockFont);
    clock->setWordWrap(false);

    cueListPanel = new QGroupBox(QStringLiteral("Cue List"), consoleTop);
    cueListPanel->setObjectName(QStringLiteral("cueListPanel"));
    cueListPanel->setGeometry(0, 62, 193, 107);
    addButton =
        ConsoleButton(cueListPanel, "addButton", QStringLiteral("Add"), {8, 26, 65, 25}, "yellow");
    insertButton = ConsoleButton(cueListPanel, "insertButton", QStringLiteral("Insert"),
                                 {120, 26, 65, 25}, "lightgray");
    editButton = ConsoleButton(cueListPanel, "editButton", QStringLiteral("Edit"), {8, 64, 65, 25},
                               "skyblue");
    deleteButton = ConsoleButton(cueListPanel, "deleteButton", QStringLiteral("Delete"),
                                 {120, 64, 65, 25}, "lightcoral");

    transportPanel = new TransportView(
        show_, [this](CommandId command) { run({command}); }, consoleTop);
    transportPanel->setGeometry(0, 180, 193, 260);

    levelLeftValue =
        ConsoleLabel(consoleBottom, "levelLeftValue", QStringLiteral("0"), {117, 0, 25, 17});
    levelRightValue =
        ConsoleLabel(consoleBottom, "levelRightValue", QStringLiteral("0"), {159, 0, 25, 17});
    levelLeft = ConsoleLevelSlider(consoleBottom, "levelLeft", {121, 24, 19, 153});
    levelRight = ConsoleLevelSlider(consoleBottom, "levelRight", {163, 24, 19, 153});
    // In the free strip left of the sliders: no control of the window moves for it.
    meter = new LevelMeter(consoleBottom);
    meter->setObjectName(QStringLiteral("meter"));
    meter->setGeometry(95, 24, 15, 153);
    meterTimer = NamedTimer(this, "meterTimer", 33, false);

    timePanel = new QGroupBox(QStringLiteral("Time"), consoleBottom);
    timePanel->setObjectName(QStringLiteral("timePanel"));
    timePanel->setGeometry(15, 38, 73, 83);
    // Empty until a cue is loaded: no placeholder is ever taken for a time.
    timeLeft = ConsoleLabel(timePanel, "timeLeft", QString(), {8, 18, 57, 17});
    timePlayed = ConsoleLabel(timePanel, "timePlayed", QString(), {8, 50, 57, 17});

    loopIndicator = new QProgressBar(consoleBottom);
    loopIndicator->setObjectName(QStringLiteral("loopIndicator"));
    loopIndicator->setGeometry(40, 129, 33, 33);
    loopIndicator->setRange(0, 1); // turns (busy) while its cue plays
    loopIndicator->setValue(1);
    loopIndicator->setTextVisible(false);
    loopIndicator->hide();

    levelsLinked = new QCheckBox(QStringLiteral("Linked"), consoleBottom);
    levelsLinked->setObjectName(QStringLiteral("levelsLinked"));
    levelsLinked->setGeometry(123, 184, 65, 17);
    levelsLinked->setChecked(true);
    levelsLinked->setFocusPolicy(Qt::NoFocus);

    clockTimer = NamedTimer(this, "clockTimer", 1000, true);
    firstSelectionTimer = NamedTimer(this, "firstSelectionTimer", 500, false);
    connect(clockTimer, &QTimer::timeout, this, guarded(&MainWindow::showClock));
    connect(firstSelectionTimer, &QTimer::timeout, this, guarded(&MainWindow::selectFirstCue));
    connect(meterTimer, &QTimer::timeout, this, guarded(&MainWindow::readMeter));
    const std::pair<QPushButton*, void (MainWindow::*)()> buttons[] = {
        {addButton, &MainWindow::addPressed},
        {insertButton, &MainWindow::insertCue},
        {editButton, &MainWindow::editCue},
        {deleteButton, &MainWindow::deleteCue},
    };
    for (const auto& [b, handler] : buttons)
        connect(b, &QPushButton::clicked, this, guarded(handler));
    connect(levelLeft, &QSlider::valueChanged, this, guarded(&MainWindow::levelLeftChanged));
    connect(levelRight, &QSlider::valueChanged, this, guarded(&MainWindow::levelRightChanged));
    for (QSlider* slider : {levelLeft, levelRight})
        slider->installEventFilter(this);
    // Every control has its place at once, before the window is first shown.
    layout()->activate();
    client->layout()->activate();
}

void MainWindow::buildMenu() {
    MenuCommands commands;
    commands.newCueFile = guarded(&MainWindow::newCueFile);
    commands.openCueFile = guarded(&MainWindow::openCueFile);
    commands.backupShow = guarded(&MainWindow::backupShow);
    commands.makePlaylist = guarded(&MainWindow::makePlaylist);
    commands.quickCueCheck = guarded(&MainWindow::quickCueCheck);
    commands.exitProgram = guarded(&MainWindow::exitProgram);
    commands.stepHistory = [this](bool undo) { stepHistory(undo); };
    commands.setListFontFamily = [this](const QString& family) {
        RunCommand(ui, [&] { cueList->setFontFamily(family); });
    };
    commands.setListFontSize = [this](int size) {
        RunCommand(ui, [&] { cueList->setFontSize(size); });
    };
    commands.chooseDevice = guarded(&MainWindow::chooseDevice);
    commands.configureOutputs = guarded(&MainWindow::configureOutputs);
    commands.configureOsc = guarded(&MainWindow::configureOsc);
    commands.configureMidi = guarded(&MainWindow::configureMidi);
    commands.openManual = guarded(&MainWindow::openManual);
    commands.showKeys = guarded(&MainWindow::showKeys);
    commands.showAbout = guarded(&MainWindow::showAbout);
    menu = new MainMenu(*menuBar(), show_, cues_, std::move(commands));
}

bool MainWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) RunCommand(ui, [this] { onActivated(); });
    // The meter is read only while the window can be seen.
    if (e->type() == QEvent::Show) meterTimer->start();
    if (e->type() == QEvent::Hide) meterTimer->stop();
    return QMainWindow::event(e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // By default a close request closes at once; the operator may ask to be asked first.
    if (show_.showSettings().askBeforeClose && show_.anythingSounding() &&
        !ui.askYesNo(QStringLiteral("Sound is still playing. Close Tambrel and stop it?"))) {
        e->ignore();
        return;
    }
    RunCommand(ui, [this] { closeShow(); });
    QMainWindow::closeEvent(e);
}
