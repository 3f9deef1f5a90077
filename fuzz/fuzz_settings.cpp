// The settings file as the program reads it at start: the input is the preferences store's
// file (an INI file on Linux), read into the show's settings, the list font applied as the
// main window applies it, and the remote controls' settings read from the same file.
#include "font_prefs.h"
#include "fuzz_input.h"
#include "prefs_store.h"
#include "remote_settings.h"
#include "show_settings.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QSettings>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
QGuiApplication* app = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString folder = [] {
        const QString f = fuzz::WorkFolder();
        QDir().mkpath(f + QStringLiteral("/Tambrel"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, f);
        return f;
    }();
    const QString path = fuzz::WriteInput("Tambrel/Tambrel.conf", data, size);
    // QSettings keeps a file it has read and reads it again only when its size or time
    // changed: each input gets a time of its own.
    static long run = 0;
    const timespec times[2] = {{run, 0}, {++run, 0}};
    ::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, 0);
    {
        PrefsStore prefs;
        const ShowSettings settings = ShowSettings::read(prefs);
        QFont font(QStringLiteral("Verdana"), 14);
        ApplyFontText(settings.listFont, font);
        (void)RemoteSettings::read(prefs);
    }
    return 0;
}
