#include "show_settings.h"

#include "prefs_store.h"

namespace {
const QString kSettings = QStringLiteral("Settings");
const QString kCueFile = QStringLiteral("CueFile");
// The play key as the settings store it: the key's code of old.
constexpr int kStoredSpace = 32, kStoredReturn = 13;
} // namespace

ShowSettings ShowSettings::read(const PrefsStore& prefs) {
    ShowSettings v;
    const auto integer = [&](const char* key, int fallback) {
        return prefs.ReadInteger(kSettings, QLatin1String(key), fallback);
    };
    v.place = {integer("Left", v.place.left), integer("Top", v.place.top),
               integer("Width", v.place.width), integer("Height", v.place.height)};
    v.clockColour = prefs.ReadString(kSettings, QStringLiteral("ClkColor"), v.clockColour);
    v.levelsLinked = prefs.ReadBool(kSettings, QStringLiteral("Linked"), v.levelsLinked);
    v.autoOpen = prefs.ReadBool(kSettings, QStringLiteral("AutoOpen"), v.autoOpen);
    v.listFont = prefs.ReadString(kSettings, QStringLiteral("Font"), v.listFont);
    v.lastCueFile = prefs.ReadString(kCueFile, QStringLiteral("Last"), QString());
    v.fadeSeconds = integer("FadeDur", v.fadeSeconds);
    v.goGuardMs = integer("GoGuardMs", v.goGuardMs);
    v.panicMs = integer("PanicMs", v.panicMs);
    // Stored as the key's old code; anything but Enter/Return's is the Space bar (no key
    // stored, or one the menu never offered, must not make another key GO).
    v.playKey = integer("PlayKey", kStoredSpace) == kStoredReturn ? Qt::Key_Return : Qt::Key_Space;
    v.outputDevice = integer("Device", v.outputDevice);
    v.masterLevel = integer("BassLevel", v.masterLevel);
    v.showTenths = prefs.ReadBool(kSettings, QStringLiteral("Tenths"), v.showTenths);
    v.lookAhead = prefs.ReadBool(kSettings, QStringLiteral("LookAhead"), v.lookAhead);
    v.askBeforeClose =
        prefs.ReadBool(kSettings, QStringLiteral("AskBeforeClose"), v.askBeforeClose);
    return v;
}

void ShowSettings::write(PrefsStore& prefs, bool withPlace) const {
    if (withPlace) {
        prefs.WriteInteger(kSettings, QStringLiteral("Top"), place.top);
        prefs.WriteInteger(kSettings, QStringLiteral("Left"), place.left);
        prefs.WriteInteger(kSettings, QStringLiteral("Width"), place.width);
        prefs.WriteInteger(kSettings, QStringLiteral("Height"), place.height);
    }
    prefs.WriteString(kSettings, QStringLiteral("ClkColor"), clockColour);
    prefs.WriteBool(kSettings, QStringLiteral("AutoOpen"), autoOpen);
    prefs.WriteBool(kSettings, QStringLiteral("Linked"), levelsLinked);
    prefs.WriteString(kCueFile, QStringLiteral("Last"), lastCueFile);
    prefs.WriteInteger(kSettings, QStringLiteral("Device"), outputDevice);
    prefs.WriteInteger(kSettings, QStringLiteral("PlayKey"),
                       playKey == Qt::Key_Return ? kStoredReturn : kStoredSpace);
    prefs.WriteString(kSettings, QStringLiteral("Font"), listFont);
    writeSwitches(prefs);
}

void ShowSettings::writeSwitches(PrefsStore& prefs) const {
    prefs.WriteBool(kSettings, QStringLiteral("Tenths"), showTenths);
    prefs.WriteBool(kSettings, QStringLiteral("LookAhead"), lookAhead);
    prefs.WriteBool(kSettings, QStringLiteral("AskBeforeClose"), askBeforeClose);
}
