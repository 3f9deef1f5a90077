/*
 * Maps ShowSettings to and from the preference store. read starts from a default-built value and
 * passes each field's default, or an equal empty or false value, as the fallback, so a missing key
 * keeps the struct's default. write stores only a subset and then calls writeSwitches and
 * writeOutputs, which can also be called on their own. The play key is turned into a stored number
 * and back.
 */
#include "show_settings.h"

#include "prefs_store.h"

namespace {
const QString kSettings = QStringLiteral("Settings");
const QString kCueFile = QStringLiteral("CueFile");
const QString kOutputs = QStringLiteral("Outputs");
// The play key as the settings store it: the key's code of old.
constexpr int kStoredSpace = 32, kStoredReturn = 13;
} // namespace

ShowSettings ShowSettings::read(const PrefsStore& prefs) {
    ShowSettings v;
    // Reads from the "Settings" section only. The keys of "CueFile" and "Outputs" are read by the
    // direct calls below.
    const auto integer = [&](const char* key, int fallback) {
        return prefs.readInteger(kSettings, QLatin1String(key), fallback);
    };
    // The braces follow Place's member order: left, top, width, height. Each is read under its own
    // key, so a file with only some of the four keys keeps the defaults of the others.
    v.place = {integer("Left", v.place.left), integer("Top", v.place.top),
               integer("Width", v.place.width), integer("Height", v.place.height)};
    v.clockColour = prefs.readString(kSettings, QStringLiteral("ClkColor"), v.clockColour);
    v.levelsLinked = prefs.readBool(kSettings, QStringLiteral("Linked"), v.levelsLinked);
    v.autoOpen = prefs.readBool(kSettings, QStringLiteral("AutoOpen"), v.autoOpen);
    v.listFont = prefs.readString(kSettings, QStringLiteral("Font"), v.listFont);
    // The fallback is an empty string, which matches lastCueFile's own default.
    v.lastCueFile = prefs.readString(kCueFile, QStringLiteral("Last"), QString());
    v.fadeSeconds = integer("FadeDur", v.fadeSeconds);
    v.goGuardMs = integer("GoGuardMs", v.goGuardMs);
    v.panicMs = integer("PanicMs", v.panicMs);
    // Stored as the key's old code; anything but Enter/Return's is the Space bar (no key
    // stored, or one the menu never offered, must not make another key GO).
    v.playKey = integer("PlayKey", kStoredSpace) == kStoredReturn ? Qt::Key_Return : Qt::Key_Space;
    // outputDevice is passed through as stored, with no range check here. The same holds for
    // masterLevel, although its comment gives 0..100.
    v.outputDevice = integer("Device", v.outputDevice);
    v.masterLevel = integer("BassLevel", v.masterLevel);
    v.showTenths = prefs.readBool(kSettings, QStringLiteral("Tenths"), v.showTenths);
    v.lookAhead = prefs.readBool(kSettings, QStringLiteral("LookAhead"), v.lookAhead);
    v.askBeforeClose =
        prefs.readBool(kSettings, QStringLiteral("AskBeforeClose"), v.askBeforeClose);
    // The four "Outputs" keys fall back to empty or false, the same as the struct defaults. A
    // store without that section therefore reads as default outputs.
    v.normalOutput = prefs.readString(kOutputs, QStringLiteral("Normal"), QString());
    v.backgroundOutput = prefs.readString(kOutputs, QStringLiteral("Background"), QString());
    v.soundServerGraph = prefs.readBool(kOutputs, QStringLiteral("Graph"), false);
    v.graphRouting = prefs.readString(kOutputs, QStringLiteral("Routing"), QString());
    return v;
}

void ShowSettings::write(PrefsStore& prefs, bool withPlace) const {
    // When withPlace is false, the stored window keys are left untouched rather than cleared. The
    // next read then gets the last place that was written.
    if (withPlace) {
        prefs.writeInteger(kSettings, QStringLiteral("Top"), place.top);
        prefs.writeInteger(kSettings, QStringLiteral("Left"), place.left);
        prefs.writeInteger(kSettings, QStringLiteral("Width"), place.width);
        prefs.writeInteger(kSettings, QStringLiteral("Height"), place.height);
    }
    prefs.writeString(kSettings, QStringLiteral("ClkColor"), clockColour);
    prefs.writeBool(kSettings, QStringLiteral("AutoOpen"), autoOpen);
    prefs.writeBool(kSettings, QStringLiteral("Linked"), levelsLinked);
    prefs.writeString(kCueFile, QStringLiteral("Last"), lastCueFile);
    prefs.writeInteger(kSettings, QStringLiteral("Device"), outputDevice);
    // Only Return maps to 13. Any other Qt key is written as 32. Since read accepts only 13 as
    // Return, a write followed by a read always gives Space or Return.
    prefs.writeInteger(kSettings, QStringLiteral("PlayKey"),
                       playKey == Qt::Key_Return ? kStoredReturn : kStoredSpace);
    prefs.writeString(kSettings, QStringLiteral("Font"), listFont);
    // The switches and outputs go through the same functions the menu and dialog use. A full write
    // therefore never stores them under other keys.
    writeSwitches(prefs);
    writeOutputs(prefs);
}

void ShowSettings::writeOutputs(PrefsStore& prefs) const {
    prefs.writeString(kOutputs, QStringLiteral("Normal"), normalOutput);
    prefs.writeString(kOutputs, QStringLiteral("Background"), backgroundOutput);
    prefs.writeBool(kOutputs, QStringLiteral("Graph"), soundServerGraph);
    prefs.writeString(kOutputs, QStringLiteral("Routing"), graphRouting);
}

void ShowSettings::writeSwitches(PrefsStore& prefs) const {
    prefs.writeBool(kSettings, QStringLiteral("Tenths"), showTenths);
    prefs.writeBool(kSettings, QStringLiteral("LookAhead"), lookAhead);
    prefs.writeBool(kSettings, QStringLiteral("AskBeforeClose"), askBeforeClose);
}
