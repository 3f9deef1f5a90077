// Tambrel: creates the application, the cue list, the audio library and the windows.
#include "about_window.h"
#include "audio_engine.h"
#include "command_dispatcher.h"
#include "cue_list_model.h"
#include "dialogs.h"
#include "editor_window.h"
#include "guarded_application.h"
#include "main_window.h"
#include "remote_control.h"
#include "show_controller.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char* argv[]) {
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tambrel"));
    QApplication::setOrganizationName(QStringLiteral("Tambrel"));
    QApplication::setApplicationVersion(QStringLiteral(TAMBREL_VERSION));
    // A separate settings folder (the demo uses one, so that it leaves the user's alone).
    if (const QString dir = qEnvironmentVariable("TAMBREL_CONFIG_DIR"); !dir.isEmpty())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);

    CueListModel cues;
    tambrel::audio::AudioEngine engine;
    QtDialogService dialogs;
    ShowController show(cues, engine);
    CommandDispatcher commands(show);
    RemoteControl remote;
    remote.serve(show, cues, commands);
    // Windows in their start-up order: main window, cue editor, about window.
    MainWindow mainWindow(cues, show, commands, remote, dialogs, QApplication::arguments());
    CueEditor cueEditor(cues, show, mainWindow, dialogs, &mainWindow);
    AboutWindow aboutWindow(&mainWindow);
    mainWindow.cueEditor = &cueEditor;
    mainWindow.aboutWindow = &aboutWindow;
    dialogs.setParent(&mainWindow);
    mainWindow.show();
    mainWindow.activateWindow();
    return QApplication::exec();
}
