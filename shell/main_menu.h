#pragma once
// The main window's menus. The File, Edit and Help entries run the window's commands; the
// Options switches show the controller's settings and ask it for each change, which is
// written to the settings file as soon as it is made.
#include <QObject>
#include <QString>
#include <functional>

class CueListModel;
class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class ShowController;
struct ShowSettings;

// What the menus' entries do in the window; each runs inside the window's error boundary.
struct MenuCommands {
    std::function<void()> newCueFile, openCueFile, backupShow, makePlaylist, quickCueCheck,
        exitProgram;
    std::function<void(bool undo)> stepHistory;
    std::function<void(const QString& family)> setListFontFamily;
    std::function<void(int size)> setListFontSize;
    std::function<void(QAction* entry)> chooseDevice;
    std::function<void()> configureOutputs, configureOsc, configureMidi, openManual, showKeys,
        showAbout;
};

class MainMenu : public QObject {
    Q_OBJECT
  public:
    MainMenu(QMenuBar& bar, ShowController& show, CueListModel& cues, MenuCommands commands);

    // The output devices' entries, listed by the window when the sound starts.
    QMenu* deviceMenu() const { return devices_; }
    QActionGroup* deviceGroup() const { return deviceGroup_; }
    // Undo and Redo are offered only when the list's history has a step.
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }

  private:
    QAction* addEntry(QMenu* menu, const char* name, const QString& text);
    QAction* addSwitch(QMenu* menu, const char* name, const QString& text,
                       const std::function<void(ShowSettings&, bool)>& change);
    void buildFileMenu(QMenuBar& bar);
    void buildEditMenu(QMenuBar& bar);
    void buildOptionsMenu(QMenuBar& bar);
    void buildHelpMenu(QMenuBar& bar);
    void showSettings(const ShowSettings& settings);

    ShowController& show_;
    CueListModel& cues_;
    MenuCommands commands_;
    QMenu* devices_ = nullptr;
    QActionGroup* deviceGroup_ = nullptr;
    QAction *undo_ = nullptr, *redo_ = nullptr;
    QAction *autoOpen_ = nullptr, *lookAhead_ = nullptr, *tenths_ = nullptr,
            *askBeforeClose_ = nullptr, *playKeyReturn_ = nullptr, *playKeySpace_ = nullptr;
};
