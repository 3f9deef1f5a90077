/*
 * Builds the File, Edit, Options and Help menus on the given bar and connects most entries
 * straight to the window's MenuCommands. The Options switches and play-key entries are set from
 * the controller's settings once at construction and again on every showSettingsChanged. While
 * they are set, signals are blocked, so showing a setting never changes it. A switch the user
 * toggles works the other way round: it changes the setting through the controller and then writes
 * the switches to the preferences. Undo and Redo are enabled from the cue list's history.
 */
#include "main_menu.h"

#include "cue_list_model.h"
#include "prefs_store.h"
#include "show_controller.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

MainMenu::MainMenu(QMenuBar& bar, ShowController& show, CueListModel& cues, MenuCommands commands)
    : QObject(&bar), show_(show), cues_(cues), commands_(std::move(commands)) {
    buildFileMenu(bar);
    buildEditMenu(bar);
    buildOptionsMenu(bar);
    buildHelpMenu(bar);
    // Must follow the build steps, because showSettings sets the actions they create, which are
    // null until then.
    showSettings(show_.showSettings());
    connect(&show_, &ShowController::showSettingsChanged, this, &MainMenu::showSettings);
}

QAction* MainMenu::addEntry(QMenu* menu, const char* name, const QString& text) {
    QAction* entry = menu->addAction(text);
    entry->setObjectName(QLatin1String(name));
    return entry;
}

// Adds a checkable entry whose toggle runs change on the controller's settings and then stores the
// switches. The handler keeps its own copy of change.
QAction* MainMenu::addSwitch(QMenu* menu, const char* name, const QString& text,
                             const std::function<void(ShowSettings&, bool)>& change) {
    QAction* entry = addEntry(menu, name, text);
    entry->setCheckable(true);
    connect(entry, &QAction::toggled, this, [this, change](bool on) {
        show_.changeShowSettings([&](ShowSettings& s) { change(s, on); });
        PrefsStore prefs;
        // Written after the change, so the stored switches include it.
        show_.showSettings().writeSwitches(prefs);
    });
    return entry;
}

void MainMenu::buildFileMenu(QMenuBar& bar) {
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    const std::pair<const char*, const char*> entries[] = {
        {"newCueFileAction", "New Cue File..."},
        {"openCueFileAction", "Open Existing File"},
        {"backupAction", "Backup/Save As..."},
        {"makePlaylistAction", "Create playlist from files"},
        {"quickCueCheckAction", "Quick Cue Check"},
        {"exitAction", "Exit"},
    };
    // Matched to entries by index: both arrays must keep the same order and length.
    const std::function<void()>* handlers[] = {
        &commands_.newCueFile,   &commands_.openCueFile,   &commands_.backupShow,
        &commands_.makePlaylist, &commands_.quickCueCheck, &commands_.exitProgram,
    };
    for (size_t i = 0; i < std::size(entries); ++i) {
        QAction* entry = addEntry(file, entries[i].first, QLatin1String(entries[i].second));
        connect(entry, &QAction::triggered, this, *handlers[i]);
    }
}

void MainMenu::buildEditMenu(QMenuBar& bar) {
    QMenu* edit = bar.addMenu(QStringLiteral("Edit"));
    undo_ = addEntry(edit, "undoAction", QStringLiteral("Undo"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = addEntry(edit, "redoAction", QStringLiteral("Redo"));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Both entries start disabled. Only historyChanged enables them.
    for (QAction* step : {undo_, redo_})
        step->setEnabled(false);
    connect(undo_, &QAction::triggered, this, [this] { commands_.stepHistory(true); });
    connect(redo_, &QAction::triggered, this, [this] { commands_.stepHistory(false); });
    // The enabled state is worked out again from canUndo and canRedo on every history change.
    connect(&cues_, &CueListModel::historyChanged, this, [this] {
        undo_->setEnabled(cues_.canUndo());
        redo_->setEnabled(cues_.canRedo());
    });
}

void MainMenu::buildOptionsMenu(QMenuBar& bar) {
    QMenu* options = bar.addMenu(QStringLiteral("Options"));
    autoOpen_ = addSwitch(options, "autoOpenAction", QStringLiteral("Auto Open Cue File"),
                          [](ShowSettings& s, bool on) { s.autoOpen = on; });

    QMenu* playKey = options->addMenu(QStringLiteral("Set \"Play\" Key"));
    playKey->setObjectName(QStringLiteral("playKeyMenu"));
    // The group makes the two play-key entries exclusive.
    auto* playKeys = new QActionGroup(this);
    playKeyReturn_ = addEntry(playKey, "playKeyReturnAction", QStringLiteral("Enter/Return key"));
    playKeySpace_ = addEntry(playKey, "playKeySpaceAction", QStringLiteral("Space Bar"));
    for (const auto& [entry, key] :
         {std::pair{playKeyReturn_, Qt::Key_Return}, std::pair{playKeySpace_, Qt::Key_Space}}) {
        entry->setCheckable(true);
        playKeys->addAction(entry);
        // key is captured through an init-capture, since a structured binding cannot be captured
        // by name before C++20.
        connect(entry, &QAction::triggered, this, [this, key = key] {
            // Only triggered is connected, so the programmatic setChecked in showSettings never
            // reaches this.
            show_.changeShowSettings([key](ShowSettings& s) { s.playKey = key; });
        });
    }

    QMenu* listFont = options->addMenu(QStringLiteral("Set Cue list font"));
    listFont->setObjectName(QStringLiteral("listFontMenu"));
    QMenu* families = listFont->addMenu(QStringLiteral("Font Family"));
    families->setObjectName(QStringLiteral("fontFamilyMenu"));
    const std::pair<const char*, const char*> familyEntries[] = {
        {"MenArial", "Arial"},   {"mencourier", "Courier New"},   {"menhelvetica", "Helvetica"},
        {"mentahoma", "Tahoma"}, {"menTimes", "Times New Roman"}, {"menverdana", "Verdana"}};
    for (const auto& [name, family] : familyEntries) {
        // The family text is both the entry's label and the value handed to setListFontFamily.
        const QString f = QLatin1String(family);
        connect(addEntry(families, name, f), &QAction::triggered, this,
                [this, f] { commands_.setListFontFamily(f); });
    }
    QMenu* sizes = listFont->addMenu(QStringLiteral("Font Size"));
    sizes->setObjectName(QStringLiteral("fontSizeMenu"));
    for (int size : {12, 14, 16, 18}) {
        // Object names "men12" to "men18". The byte array only has to last through addEntry.
        const QByteArray name = "men" + QByteArray::number(size);
        connect(addEntry(sizes, name.constData(), QString::number(size)), &QAction::triggered, this,
                [this, size] { commands_.setListFontSize(size); });
    }

    lookAhead_ = addSwitch(options, "lookAheadAction",
                           QStringLiteral("Look Ahead (Selecting Never Stops a Cue)"),
                           [](ShowSettings& s, bool on) { s.lookAhead = on; });
    tenths_ = addSwitch(options, "tenthsAction", QStringLiteral("Show Tenths of a Second"),
                        [](ShowSettings& s, bool on) { s.showTenths = on; });
    askBeforeClose_ = addSwitch(options, "askBeforeCloseAction",
                                QStringLiteral("Ask Before Closing While Sound Plays"),
                                [](ShowSettings& s, bool on) { s.askBeforeClose = on; });

    devices_ = options->addMenu(QStringLiteral("Set Output Device"));
    devices_->setObjectName(QStringLiteral("deviceMenu"));
    // The group starts empty. Any entry the window later adds to it sends that entry to
    // chooseDevice.
    deviceGroup_ = new QActionGroup(this);
    connect(deviceGroup_, &QActionGroup::triggered, this, commands_.chooseDevice);
    connect(addEntry(options, "outputsAction", QStringLiteral("Outputs...")), &QAction::triggered,
            this, commands_.configureOutputs);
    connect(addEntry(options, "oscAction", QStringLiteral("Remote Control (OSC)...")),
            &QAction::triggered, this, commands_.configureOsc);
    connect(addEntry(options, "midiAction", QStringLiteral("MIDI...")), &QAction::triggered, this,
            commands_.configureMidi);
}

void MainMenu::buildHelpMenu(QMenuBar& bar) {
    QMenu* help = bar.addMenu(QStringLiteral("Help"));
    connect(addEntry(help, "manualAction", QStringLiteral("Help Manual")), &QAction::triggered,
            this, commands_.openManual);
    connect(addEntry(help, "keysAction", QStringLiteral("Keys")), &QAction::triggered, this,
            commands_.showKeys);
    connect(addEntry(help, "aboutAction", QStringLiteral("About")), &QAction::triggered, this,
            commands_.showAbout);
}

// The switches show the settings; showing them changes nothing and writes nothing.
void MainMenu::showSettings(const ShowSettings& settings) {
    // Space is checked for any play key other than Return, so exactly one of the two entries is
    // checked even for an unexpected value.
    const std::pair<QAction*, bool> switches[] = {
        {autoOpen_, settings.autoOpen},
        {lookAhead_, settings.lookAhead},
        {tenths_, settings.showTenths},
        {askBeforeClose_, settings.askBeforeClose},
        {playKeyReturn_, settings.playKey == Qt::Key_Return},
        {playKeySpace_, settings.playKey != Qt::Key_Return},
    };
    for (const auto& [entry, on] : switches) {
        // Blocking keeps toggled from firing, so a switch's handler does not run again and rewrite
        // the preferences.
        const QSignalBlocker quiet(entry);
        entry->setChecked(on);
    }
}
