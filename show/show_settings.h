#pragma once
// The program's settings as one value, read and written in one place ("Settings" and
// "CueFile" sections of the preferences). The control surfaces keep theirs in RemoteSettings,
// the editor its own window's place.
#include <QString>
#include <Qt>

class PrefsStore;

struct ShowSettings {
    // The main window's place as stored: any numbers (a damaged file may hold the extremes),
    // fitted to a screen only when used.
    struct Place {
        int left = 100, top = 100, width = 700, height = 700;
        bool operator==(const Place&) const = default;
    };
    Place place;                                   // "Left", "Top", "Width", "Height"
    QString clockColour = QStringLiteral("Coral"); // "ClkColor": a name or an ARGB number
    bool levelsLinked = true;                      // "Linked"
    bool autoOpen = false;                         // "AutoOpen": open the last show at start
    QString listFont = QStringLiteral(",,,,");     // "Font": "family,size,style" (empty: as built)
    QString lastCueFile;                           // "CueFile" "Last"
    int fadeSeconds = 10;                          // "FadeDur": Fade All's length
    int goGuardMs = 0;                             // "GoGuardMs": a second GO this soon is ignored
    int panicMs = 1000;                            // "PanicMs": the panic key's fade
    Qt::Key playKey = Qt::Key_Space;               // "PlayKey": stored 32 Space, 13 Enter/Return
    int outputDevice = 1;                          // "Device"
    int masterLevel = 100;                         // "BassLevel", 0..100
    bool showTenths = false;                       // "Tenths": the time display in tenths
    bool lookAhead = false;      // "LookAhead": selecting never stops a playing cue
    bool askBeforeClose = false; // "AskBeforeClose": closing while something sounds asks first
    // "Outputs" section: the output each slot plays to unless a cue names its own (a name of
    // the show's outputs; empty or unknown: the first), whether the outputs are ports on the
    // sound server's graph, and the routing of those ports as a patchbay left it.
    QString normalOutput, backgroundOutput; // "Normal", "Background"
    bool soundServerGraph = false;          // "Graph"
    QString graphRouting;                   // "Routing": "port\tother port" lines

    bool operator==(const ShowSettings&) const = default;

    static ShowSettings read(const PrefsStore& prefs);
    // What the program stores back when it closes: not the values only set by hand (Fade All's
    // length, the GO guard, the panic fade, the master level), and the window's place only when
    // `withPlace` (a maximised or minimised window keeps the last normal place).
    void write(PrefsStore& prefs, bool withPlace) const;
    // The Options menu's switches, stored as soon as they are toggled (File > Exit writes
    // nothing, and a switch must not be lost with it).
    void writeSwitches(PrefsStore& prefs) const;
    // The outputs' choices, stored when the Outputs dialog is accepted.
    void writeOutputs(PrefsStore& prefs) const;
};
