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
    LegacyCodec codec("CP1252");
    CueRecord r;
    r.CueWords = codec.encode(c.text, 120);
    r.CueFName = codec.encode(c.file, 255);
    r.SVL = c.svl;
    r.SVR = c.svr;
    r.EVL = c.evl;
    r.EVR = c.evr;
    r.Dur = c.dur;
    r.Loop = c.loop.toLatin1();
    r.Fade = c.fade;
    r.EQ1 = c.eq[0];
    r.EQ2 = c.eq[1];
    r.EQ3 = c.eq[2];
    r.EQ4 = c.eq[3];
    r.EQ5 = c.eq[4];
    r.RB1 = c.rb1;
    r.RB2 = c.rb2;
    r.Background = c.background.toLatin1();
    r.Advance = c.advance.toLatin1();
    r.Autoplay = c.autoplay.toLatin1();
    const CueRecordBytes bytes = EncodeCueRecord(r);
    return QByteArray(bytes.data(), kCueRecordSize);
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
