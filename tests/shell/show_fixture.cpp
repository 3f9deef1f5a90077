/*
 * Builds shows on disk for the window tests and starts the window on them. tone() makes a sine
 * sound file with ffmpeg. record() turns one CueFields into a stored cue record through the CP1252
 * codec, and writeShow() joins those records in order into a cue file. openShow() writes show.cue,
 * stores it as the last file with auto-open on, then starts and activates the window so that it
 * loads the show.
 */
#include "show_fixture.h"

#include "event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QThread>
#include <QTimer>

QString ShowFixture::tone(const QString& name, double seconds, int hz, const QStringList& extra) {
    const QString path = file(name);
    // The lavfi sine source needs no input file, and -y replaces an earlier file of the same name.
    // The extra arguments come before the output path, so they apply to the output.
    QStringList args = {
        "-nostdin",  "-y",
        "-loglevel", "error",
        "-f",        "lavfi",
        "-i",        QStringLiteral("sine=frequency=%1:duration=%2").arg(hz).arg(seconds)};
    args << extra << path;
    EXPECT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), args), 0) << name.toStdString();
    return path;
}

QByteArray ShowFixture::record(const CueFields& c) const {
    const LegacyCodec codec("CP1252");
    Cue cue;
    cue.text = c.text;
    CueSettings& s = cue.settings;
    s.soundFile = c.file;
    s.startLeft = c.startLeft;
    s.startRight = c.startRight;
    s.endLeft = c.endLeft;
    s.endRight = c.endRight;
    s.crossTenths = c.crossTenths;
    s.fadeTenths = c.fadeTenths;
    s.fadePrevious = c.fadePrevious;
    s.loop = c.loop;
    s.eqGains = c.eqGains;
    s.reverbMix = c.reverbMix;
    s.reverbTime = c.reverbTime;
    s.slot = c.slot;
    s.advanceMode = c.advance;
    s.autoplay = c.autoplay;
    const CueRecordBytes bytes = EncodeCueRecord(RecordFromCue(cue, codec));
    QByteArray stored(bytes.data(), kCueRecordSize);
    // The test fails unless the advance digit held 1 before the letter replaces it.
    if (c.damagedAdvance) {
        // The byte that holds the advance digit (the codec tests pin the layout).
        constexpr int kAdvanceDigit = 439;
        EXPECT_EQ(stored[kAdvanceDigit], '1');
        stored[kAdvanceDigit] = 'x';
    }
    return stored;
}

void ShowFixture::writeShow(const QString& path, const std::vector<CueFields>& fields) {
    QByteArray bytes;
    for (const CueFields& c : fields)
        bytes += record(c);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

MainWindow& ShowFixture::openShow(const std::vector<CueFields>& fields) {
    writeShow(showPath(), fields);
    setting(QStringLiteral("CueFile:Last"), showPath());
    setting(QStringLiteral("Settings:AutoOpen"), true);
    start();
    // Activation does the auto-open. The first-selection timer is then stopped so that a later
    // selection cannot move the highlight in the middle of a test.
    form->onActivated();
    EXPECT_TRUE(cues->loaded());
    child<QTimer>(*form, "firstSelectionTimer")->stop();
    return *form;
}

void ShowFixture::select(int row) {
    form->chooseCue(row);
}

bool ShowFixture::waitFor(const std::function<bool()>& done, int ms) {
    return WaitForEvents(done, ms);
}

void ShowFixture::pressKey(QWidget* target, int key, Qt::KeyboardModifiers mods,
                           const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, &release);
}
