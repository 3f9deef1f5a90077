#pragma once
// A show on disk for window tests: generated sound files and a cue file built from specs.
#include "app_fixture.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

struct CueFields {
    QString text = QStringLiteral("cue");
    QString file;
    int svl = 100, svr = 100, evl = 0, evr = 0, dur = 0, fade = 10;
    QString loop = QStringLiteral("0");
    std::array<int, 5> eq{};
    int rb1 = -20, rb2 = 0;
    QString background = QStringLiteral("0"), advance = QStringLiteral("1"),
            autoplay = QStringLiteral("0");
};

// A cue with `text` playing `file`, every other field as its default.
inline CueFields NamedCue(const QString& text, const QString& file) {
    CueFields c;
    c.text = text;
    c.file = file;
    return c;
}

class ShowFixture : public AppFixture {
  protected:
    // A sine of `hz` lasting `seconds`, made by the ffmpeg command.
    QString tone(const QString& name, double seconds, int hz = 440, const QStringList& extra = {});
    QByteArray record(const CueFields& fields) const;
    void writeShow(const QString& path, const std::vector<CueFields>& fields);
    // Starts the windows with `fields` as the open cue file.
    MainWindow& openShow(const std::vector<CueFields>& fields);
    void select(int row);
    // Processes events until `done` holds (the notification thread hands work over through
    // the event loop); false when it did not within `ms`.
    static bool waitFor(const std::function<bool()>& done, int ms = 4000);
    void pressKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                  const QString& text = QString());
    QString showPath() const { return file(QStringLiteral("show.cue")); }
};
