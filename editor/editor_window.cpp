// The cue editor's controls and its window events.
#include "editor_window.h"

#include "command_guard.h"
#include "cue_file.h"
#include "cue_list_host.h"
#include "cue_list_model.h"
#include "dialogs.h"
#include "prefs_store.h"
#include "show_controller.h"
#include "sound_files.h"
#include "text_helpers.h"
#include "window_place.h"

#include <QCheckBox>
#include <QComboBox>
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

// With no width, the label keeps its natural size and is only moved. With a width, the given
// height is applied too.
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
    // With auto-default on, a focused button would become the dialog's default and Enter would
    // press it.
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
    // Only a position is given, so the box is sized to fit its text.
    c->adjustSize();
    return c;
}

} // namespace

// initialise runs after the controls are built and ends by clearing cueChanged_, so the editor
// starts with no change recorded.
CueEditor::CueEditor(CueListModel& cues, ShowController& showController, CueListHost& cueList,
                     DialogService& dialogs, QWidget* parent)
    : QDialog(parent), cues_(cues), playback(showController), list(cueList), ui(dialogs) {
    setObjectName(QStringLiteral("cueEditor"));
    setWindowTitle(QStringLiteral("Edit an existing cue"));
    // Fixed size and no close box: the window closes only through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(486, 774);
    setModal(true);
    buildControls();
    initialise();
}

void CueEditor::buildControls() {
    filePanel = new QWidget(this);
    filePanel->setObjectName(QStringLiteral("filePanel"));
    filePanel->setGeometry(8, 24, 465, 169);
    cueTextCaption = label(filePanel, "cueTextCaption", QStringLiteral("Cue line/Action"), {8, 3});
    cueTextEdit = edit(filePanel, "cueTextEdit", {8, 27, 449, 28});
    soundFileCaption =
        label(filePanel, "soundFileCaption", QStringLiteral("Sound File Name:"), {8, 60});
    soundFileEdit = edit(filePanel, "soundFileEdit", {8, 82, 409, 28});
    soundPathCaption = label(filePanel, "soundPathCaption", QStringLiteral("Path:"), {16, 110});
    soundPathEdit = edit(filePanel, "soundPathEdit", {8, 130, 409, 28});
    browseButton = new QToolButton(filePanel);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setGeometry(424, 104, 33, 33);
    browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browseButton->setCursor(Qt::PointingHandCursor);
    for (QLineEdit* e : {soundFileEdit, soundPathEdit})
        e->setAcceptDrops(true);

    sameButton = button(this, "sameButton", QStringLiteral("Same"), {112, 207, 50, 24});
    sameButton->setToolTip(QStringLiteral("Repeat previous cue settings"));
    testButton = button(this, "testButton", QStringLiteral("Test"), {416, 207, 57, 25});
    stopButton = button(this, "stopButton", QStringLiteral("Stop"), {416, 257, 57, 25});
    saveButton = button(this, "saveButton", QStringLiteral("Save"), {416, 307, 57, 25});
    // Save starts disabled.
    saveButton->setEnabled(false);
    exitButton = button(this, "exitButton", QStringLiteral("Exit"), {416, 353, 57, 25});

    // Wide enough for "100", centred over their sliders.
    startLevelLeftValue =
        label(this, "startLevelLeftValue", QStringLiteral("0"), {25, 222}, 33, 16);
    startLevelRightValue =
        label(this, "startLevelRightValue", QStringLiteral("0"), {69, 222}, 33, 16);
    endLevelLeftValue = label(this, "endLevelLeftValue", QStringLiteral("0"), {170, 222}, 33, 16);
    endLevelRightValue = label(this, "endLevelRightValue", QStringLiteral("0"), {215, 222}, 33, 16);
    for (QLabel* l :
         {startLevelLeftValue, startLevelRightValue, endLevelLeftValue, endLevelRightValue})
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Levels run from 0 to 100; the value labels above them are 33 px wide so "100" fits.
    startLevelLeft = slider(this, "startLevelLeft", {32, 236, 19, 161}, 0, 100);
    startLevelRight = slider(this, "startLevelRight", {76, 236, 19, 161}, 0, 100);
    endLevelLeft = slider(this, "endLevelLeft", {178, 236, 19, 161}, 0, 100);
    endLevelRight = slider(this, "endLevelRight", {222, 236, 19, 161}, 0, 100);
    startLevelsLinked = check(this, "startLevelsLinked", QStringLiteral("Linked"), {32, 404});
    endLevelsLinked = check(this, "endLevelsLinked", QStringLiteral("Linked"), {178, 404});

    crossTimeCaption =
        label(this, "crossTimeCaption", QStringLiteral("Cross Time"), {116, 278}, 41, 36);
    crossTimeCaption->setAlignment(Qt::AlignCenter);
    crossTimeCaption->setWordWrap(true);
    crossTimeEdit = edit(this, "crossTimeEdit", {112, 319, 50, 25});
    crossTimeEdit->setToolTip(QStringLiteral("Time is in Tenths of Seconds"));

    // Below the move buttons: where the cue's sound goes.
    outputCaption = label(this, "outputCaption", QStringLiteral("Output:"), {262, 399}, 52, 17);
    outputChoice = new QComboBox(this);
    outputChoice->setObjectName(QStringLiteral("outputChoice"));
    outputChoice->setGeometry(316, 395, 157, 25);
    outputChoice->setToolTip(QStringLiteral("The output this cue plays to (Options ▸ Outputs in "
                                            "the main window); its slot's unless chosen"));
    // activated is emitted only when the operator picks an item, not when code sets the index, so
    // filling the chooser records no change. The stored output comes from the item's data, not its
    // shown text.
    connect(outputChoice, &QComboBox::activated, this, [this](int at) {
        extras_.output = outputChoice->itemData(at).toString();
        cueChanged_ = true;
    });

    cueNumberCaption = label(this, "cueNumberCaption", QStringLiteral("Cue #"), {297, 220});
    cueNumberLabel = label(this, "cueNumberLabel", QString(), {304, 248}, 25, 25);
    cueNumberLabel->setAlignment(Qt::AlignCenter);
    QFont big = cueNumberLabel->font();
    big.setBold(true);
    big.setPointSize(14);
    cueNumberLabel->setFont(big);
    // Room for four digits, about the designed centre.
    const int numberWidth = QFontMetrics(big).horizontalAdvance(QStringLiteral("8888")) + 4;
    cueNumberLabel->setGeometry(316 - numberWidth / 2, 248, numberWidth, 25);

    movePanel = new QWidget(this);
    movePanel->setObjectName(QStringLiteral("movePanel"));
    movePanel->setGeometry(291, 281, 49, 97);
    moveUpButton = button(movePanel, "moveUpButton", QString(), {8, 8, 33, 33});
    moveUpButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    moveDownButton = button(movePanel, "moveDownButton", QString(), {8, 56, 33, 33});
    moveDownButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));

    optionsPanel = new QWidget(this);
    optionsPanel->setObjectName(QStringLiteral("optionsPanel"));
    optionsPanel->setGeometry(17, 432, 456, 79);
    loopBox = check(optionsPanel, "loopBox", QStringLiteral("Loop"), {8, 8});
    backgroundBox = check(optionsPanel, "backgroundBox", QStringLiteral("Background"), {8, 41});
    autoPlayBox = check(optionsPanel, "autoPlayBox", QStringLiteral("Auto Play"), {130, 8});
    advanceCaption = label(optionsPanel, "advanceCaption", QStringLiteral("Advance"), {132, 36});
    advanceCaption->setToolTip(QStringLiteral("At Start, No, At End"));
    // Positions 0..2 are the advance positions, left to right. The value is set to 1 (No) before
    // advanceChanged is connected further down, so this start raises no handler.
    advanceSlider = slider(optionsPanel, "advanceSlider", {130, 52, 86, 19}, 0, 2, Qt::Horizontal);
    advanceSlider->setCursor(Qt::SizeHorCursor);
    advanceSlider->setValue(1);
    advanceSlider->setToolTip(QStringLiteral("No"));
    fadePreviousBox =
        check(optionsPanel, "fadePreviousBox", QStringLiteral("Fade Previous"), {279, 8});
    fadeTimeCaption = label(optionsPanel, "fadeTimeCaption", QStringLiteral("Fade Duration:"),
                            {246, 45}, 100, 17);
    fadeTimeCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fadeTimeEdit = edit(optionsPanel, "fadeTimeEdit", {352, 41, 40, 25});
    fadeTimeEdit->setAlignment(Qt::AlignCenter);
    fadeTimeEdit->setToolTip(QStringLiteral("Time is in Tenths of Seconds"));

    equalizerBox = new QGroupBox(QStringLiteral("Equalizer"), this);
    equalizerBox->setObjectName(QStringLiteral("equalizerBox"));
    equalizerBox->setGeometry(8, 525, 240, 171);
    // These arrays run in parallel, one entry per band from 80 Hz up; their order must match.
    // sliders is reused below to connect each band.
    const int xs[] = {16, 62, 108, 154, 200};
    const char* names[] = {"eq80Hz", "eq250Hz", "eq1kHz", "eq4kHz", "eq8kHz"};
    const char* valueNames[] = {"eq80HzValue", "eq250HzValue", "eq1kHzValue", "eq4kHzValue",
                                "eq8kHzValue"};
    const char* bandNames[] = {"eq80HzCaption", "eq250HzCaption", "eq1kHzCaption", "eq4kHzCaption",
                               "eq8kHzCaption"};
    const char* bands[] = {"80", "250", "1000", "4000", "8000"};
    QSlider** sliders[] = {&eq80Hz, &eq250Hz, &eq1kHz, &eq4kHz, &eq8kHz};
    QLabel** values[] = {&eq80HzValue, &eq250HzValue, &eq1kHzValue, &eq4kHzValue, &eq8kHzValue};
    // Each band ranges from −15 to 15. Its value label sits 4 px left of the slider and is wider
    // than it, so the text centres over it.
    for (int i = 0; i < 5; ++i) {
        *sliders[i] = slider(equalizerBox, names[i], {xs[i], 33, 19, 120}, -15, 15);
        *values[i] =
            label(equalizerBox, valueNames[i], QStringLiteral("0"), {xs[i] - 4, 18}, 28, 14);
        (*values[i])->setAlignment(Qt::AlignCenter);
        label(equalizerBox, bandNames[i], QLatin1String(bands[i]), {xs[i] - 8, 153}, 36, 14)
            ->setAlignment(Qt::AlignCenter);
    }
    reverbBox = new QGroupBox(QStringLiteral("Reverb"), this);
    reverbBox->setObjectName(QStringLiteral("reverbBox"));
    reverbBox->setGeometry(264, 525, 97, 171);
    // Mix runs from −20 to 0 and time from 0 to 3000. Arrow keys and page clicks move the time 300
    // at a time, ten steps across the range; dragging can still land between steps.
    reverbMix = slider(reverbBox, "reverbMix", {16, 33, 19, 120}, -20, 0);
    reverbTime = slider(reverbBox, "reverbTime", {56, 33, 19, 120}, 0, 3000);
    reverbTime->setSingleStep(300);
    reverbTime->setPageStep(300);
    reverbMixValue = label(reverbBox, "reverbMixValue", QStringLiteral("0"), {10, 18}, 30, 14);
    reverbTimeValue = label(reverbBox, "reverbTimeValue", QStringLiteral("0"), {48, 18}, 36, 14);
    label(reverbBox, "reverbMixCaption", QStringLiteral("Mix"), {12, 153});
    label(reverbBox, "reverbTimeCaption", QStringLiteral("Time"), {50, 153});

    waveformView = new WaveformView(waveforms_, this);
    waveformView->setObjectName(QStringLiteral("waveformView"));
    waveformView->setGeometry(8, 706, 470, 60);
    // The position while the editor's cue sounds (Test), as the time display has it.
    connect(&playback, &ShowController::progressShown, this, [this](const CueTime& time) {
        // cueNumber_ counts from 1 while currentCue is compared with cueNumber_ − 1. The position
        // is a fraction only for the editor's own cue in a visible window: 150 of 600 tenths
        // played gives 0.25. Otherwise, or for a length of 0 (no division by zero), −1 is passed.
        const bool ours = isVisible() && playback.currentCue() == cueNumber_ - 1;
        waveformView->setPosition(
            ours && time.lengthTenths > 0 ? double(time.playedTenths) / time.lengthTenths : -1);
    });
    connect(&playback, &ShowController::progressCleared, this,
            [this] { waveformView->setPosition(-1); });

    // Handlers
    connect(cueTextEdit, &QLineEdit::textChanged, this, [this] { cueChanged_ = true; });
    // textChanged is emitted for text set by code as well as typed text. onActivated clears the
    // flag on the activation that opens the window.
    for (QLineEdit* e : {soundFileEdit, soundPathEdit})
        connect(e, &QLineEdit::textChanged, this, [this] { cueChanged_ = true; });
    // Changes by the operator only: filling the controls for a cue is no change.
    for (QCheckBox* box : {loopBox, autoPlayBox, backgroundBox, fadePreviousBox})
        connect(box, &QCheckBox::clicked, this, [this] { cueChanged_ = true; });
    // textEdited, unlike textChanged, fires only for typing, so setting the times from a cue
    // records no change.
    for (QLineEdit* e : {crossTimeEdit, fadeTimeEdit})
        connect(e, &QLineEdit::textEdited, this, [this] { cueChanged_ = true; });
    // valueChanged fires for code moves too. advanceChanged and the level handlers can tell the
    // two apart through fillingControls().
    connect(advanceSlider, &QSlider::valueChanged, this, guarded(&CueEditor::advanceChanged));
    connect(browseButton, &QToolButton::clicked, this, guarded(&CueEditor::browseSoundFile));
    connect(exitButton, &QPushButton::clicked, this, guarded(&CueEditor::exitEditor));
    connect(testButton, &QPushButton::clicked, this, guarded(&CueEditor::testCue));
    connect(stopButton, &QPushButton::clicked, this, guarded(&CueEditor::stopTest));
    connect(sameButton, &QPushButton::clicked, this, guarded(&CueEditor::copyCueAbove));
    connect(moveUpButton, &QPushButton::clicked, this, guarded(&CueEditor::moveCueUp));
    connect(moveDownButton, &QPushButton::clicked, this, guarded(&CueEditor::moveCueDown));
    connect(startLevelLeft, &QSlider::valueChanged, this,
            guarded(&CueEditor::startLevelLeftChanged));
    connect(startLevelRight, &QSlider::valueChanged, this,
            guarded(&CueEditor::startLevelRightChanged));
    connect(endLevelLeft, &QSlider::valueChanged, this, guarded(&CueEditor::endLevelLeftChanged));
    connect(endLevelRight, &QSlider::valueChanged, this, guarded(&CueEditor::endLevelRightChanged));
    // eqBandChanged takes bands numbered 1 to 5, with 1 for 80 Hz; sliders[band − 1] is the
    // matching slider from the build loop.
    for (int band = 1; band <= 5; ++band)
        connect(*sliders[band - 1], &QSlider::valueChanged, this,
                [this, band] { eqBandChanged(band); });
    connect(reverbMix, &QSlider::valueChanged, this, guarded(&CueEditor::reverbMixChanged));
    connect(reverbTime, &QSlider::valueChanged, this, guarded(&CueEditor::reverbTimeChanged));
    // Events of these ten widgets reach this window's eventFilter before the widgets themselves.
    for (QWidget* w : {static_cast<QWidget*>(cueTextEdit), static_cast<QWidget*>(soundFileEdit),
                       static_cast<QWidget*>(soundPathEdit), static_cast<QWidget*>(crossTimeEdit),
                       static_cast<QWidget*>(fadeTimeEdit), static_cast<QWidget*>(startLevelLeft),
                       static_cast<QWidget*>(startLevelRight), static_cast<QWidget*>(endLevelLeft),
                       static_cast<QWidget*>(endLevelRight), static_cast<QWidget*>(advanceSlider)})
        w->installEventFilter(this);
}

// The sound-file picker starts in the user's music folder.
void CueEditor::initialise() {
    dialogTitle = QStringLiteral("Select Sound file");
    dialogFilter = SoundFileDialogFilter();
    dialogFolder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    cueChanged_ = false;
}

// placeOnShow moves the window before the base class shows it, so it appears already in place.
// onActivated runs after it, while freshlyShown is still set, so this first activation clears
// cueChanged_.
void CueEditor::showEvent(QShowEvent* e) {
    RunCommand(ui, [this] { placeOnShow(); });
    QDialog::showEvent(e);
    RunCommand(ui, [this] { onActivated(); });
}

void CueEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) return; // only Exit closes the editor
    QDialog::keyPressEvent(e);
}

bool CueEditor::event(QEvent* e) {
    // Every activation, including a return from the file dialog or a message box, refreshes the
    // value labels and the enabled buttons.
    if (e->type() == QEvent::WindowActivate) RunCommand(ui, [this] { onActivated(); });
    return QDialog::event(e);
}

void CueEditor::placeOnShow() {
    {
        PrefsStore prefs;
        // With no stored place yet, the editor opens over the middle of the main window.
        const QPoint centred = list.hostGeometry().center() - QPoint(width() / 2, height() / 2);
        const int top =
            prefs.readInteger(QStringLiteral("Editing"), QStringLiteral("Top"), centred.y());
        const int left =
            prefs.readInteger(QStringLiteral("Editing"), QStringLiteral("Left"), centred.x());
        // The place and size go to PlaceOnScreen, and only the top-left of the rectangle it
        // returns is used.
        move(PlaceOnScreen(left, top, width(), height(), size()).topLeft());
    }
    freshlyShown = true;
}

void CueEditor::onActivated() {
    // Each value label is set from its slider, so it matches whatever the sliders hold when the
    // window comes up.
    startLevelLeftValue->setText(QString::number(startLevelLeft->value()));
    startLevelRightValue->setText(QString::number(startLevelRight->value()));
    endLevelLeftValue->setText(QString::number(endLevelLeft->value()));
    endLevelRightValue->setText(QString::number(endLevelRight->value()));
    // Same copies the cue above, so it is disabled for cue 1, which has none.
    sameButton->setEnabled(cueNumber_ > 1);
    // Moving is offered only in Edit mode; in Add and Insert the cue is not yet in the list.
    movePanel->setEnabled(mode_ == EditorMode::Edit);
    // Only the activation that opens the window starts with no changes: coming back from the
    // file dialog or a message must not forget a file just picked or a field just typed.
    if (freshlyShown) cueChanged_ = false;
    freshlyShown = false;
}

bool CueEditor::confirmClose() {
    // The window cannot close while the list is empty; the refusal keeps it open through done.
    if (cues_.cueCount() == 0) {
        ui.showMessage(QStringLiteral("Please have at least one cue in the list."));
        return false;
    }
    return true;
}

void CueEditor::onClosed() {
    emit closed();
}

void CueEditor::done(int result) {
    // closes starts false and is set only inside the command. If the command does not complete,
    // the dialog stays open.
    bool closes = false;
    RunCommand(ui, [&] {
        closes = confirmClose();
        if (closes) onClosed();
    });
    // Both accept from exitEditor and any other close pass through here, so none of them can
    // bypass the empty-list check.
    if (closes) QDialog::done(result);
}

void CueEditor::exitEditor() {
    // A refused save keeps the window open with the operator's values.
    if (cueChanged_ &&
        ui.askYesNo(QStringLiteral(
            "Changes were made to this cue. Would you like to Save them before Exiting?")) &&
        !saveCue())
        return;
    {
        PrefsStore prefs;
        // The place is stored so that placeOnShow opens the editor at the same spot next time.
        prefs.writeInteger(QStringLiteral("Editing"), QStringLiteral("Top"), y());
        prefs.writeInteger(QStringLiteral("Editing"), QStringLiteral("Left"), x());
    }
    // accept reaches done, which still applies confirmClose before the window closes and closed is
    // emitted.
    accept();
}
