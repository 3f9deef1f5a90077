#pragma once
// A show on disk for window tests: generated sound files and a cue file built from specs.
#include "app_fixture.h"
#include "cue_settings.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

// A cue as the tests describe it; the defaults are a new cue's.
struct CueFields {
    QString text = QStringLiteral("cue");
    QString file;
    int startLeft = 100, startRight = 100, endLeft = 0, endRight = 0, crossTenths = 0;
    int fadeTenths = 10;
    bool fadePrevious = false, loop = false;
    std::array<int, 5> eqGains{};
    int reverbMix = -20, reverbTime = 0;
    SlotId slot = SlotId::Normal;
    AdvanceMode advance = AdvanceMode::None;
    bool autoplay = false;
    bool damagedAdvance = false; // a letter where the record keeps its advance digit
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
