/*
 * Gives each test its own settings store and builds the application's objects in dependency order,
 * tearing them down windows first. SetUp points QSettings at a temporary folder and writes the
 * device setting before any window reads it. start() rebuilds the cue list, engine, controller,
 * dispatcher and remote, then the three windows, and links the editor and about window into the
 * main window. restart() closes the main window first, so its close handling runs, then stops and
 * starts again.
 */
#include "app_fixture.h"

#include <QApplication>
#include <QSettings>

void AppFixture::SetUp() {
    // Native user-scope settings now live in the temporary folder, so a test never reads or writes
    // the machine's real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    setting(QStringLiteral("Settings:Device"), 0);
}

void AppFixture::TearDown() {
    stop();
}

void AppFixture::stop() {
    // Dependents go before what they refer to; the cue list is not reset here, so a test can
    // inspect it after stopping.
    aboutWindow.reset();
    cueEditor.reset();
    form.reset();
    show.reset();
    engine.reset();
}

void AppFixture::setting(const QString& flatKey, const QVariant& value) {
    QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Tambrel", "Tambrel");
    // An invalid QVariant removes the key, so a test can clear a setting as well as set it.
    if (value.isValid())
        raw.setValue(flatKey, value);
    else
        raw.remove(flatKey);
}

QVariant AppFixture::storedSetting(const QString& flatKey) {
    QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Tambrel", "Tambrel");
    return raw.value(flatKey);
}

MainWindow& AppFixture::start(const QStringList& args) {
    // A new start: what the windows hold goes before what they hold it of.
    aboutWindow.reset();
    cueEditor.reset();
    form.reset();
    remote.reset();
    commands.reset();
    // The cue list is rebuilt with the current codePage, so a change to codePage takes effect only
    // at the next start.
    cues = std::make_unique<CueListModel>(codePage);
    engine = std::make_unique<tambrel::audio::AudioEngine>();
    show = std::make_unique<ShowController>(*cues, *engine);
    commands = std::make_unique<CommandDispatcher>(*show);
    remote = std::make_unique<RemoteControl>();
    remote->serve(*show, *cues, *commands);
    form = std::make_unique<MainWindow>(*cues, *show, *commands, *remote, dialogs, args);
    cueEditor = std::make_unique<CueEditor>(*cues, *show, *form, dialogs);
    aboutWindow = std::make_unique<AboutWindow>();
    // The main window gets plain pointers; the fixture keeps ownership of both windows.
    form->cueEditor = cueEditor.get();
    form->aboutWindow = aboutWindow.get();
    return *form;
}

void AppFixture::closeWindow() {
    form->close();
}

void AppFixture::restart(const QStringList& args) {
    closeWindow();
    stop();
    start(args);
}
