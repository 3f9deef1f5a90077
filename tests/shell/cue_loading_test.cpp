/*
 * Tests how a selected cue reaches the show controller, the audio library's channel effects, the
 * main window's level sliders and the cue editor. It pins the level law and its inverse with
 * worked values and the wheel and link behaviour of the level sliders. It checks the message each
 * kind of bad cue or sound file gives, the editor's split of a sound path into folder and name
 * through the file dialog and drag and drop, and the editor's refusal to close on an empty show.
 * Each test opens a show written by ShowFixture.
 */
#include "fixtures.h"
#include "level_law.h"
#include "record_fixture.h"
#include "show_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

using namespace tambrel::audio;

using CueLoading = ShowFixture;

TEST_F(CueLoading, FieldsReachThePlaybackStateAndTheEditor) {
    const QString wav = tone("a.wav", 0.5);
    // Every field is set away from its default, so a field that is dropped on the way shows up as
    // a mismatch.
    CueFields c;
    c.text = "Thunder";
    c.file = wav;
    c.startLeft = 70, c.startRight = 40, c.endLeft = 10, c.endRight = 20;
    c.crossTenths = 30, c.fadeTenths = 25, c.fadePrevious = true;
    c.loop = true;
    c.eqGains = {-3, 2, 0, 5, -15};
    c.reverbMix = -10, c.reverbTime = 1500;
    c.slot = SlotId::Background, c.advance = AdvanceMode::NextAtEnd, c.autoplay = true;
    MainWindow& f = openShow({c});
    // With the editor counted as open, selecting the cue loads it without playing, which is why
    // the channel is still stopped at the end.
    show->setEditorShown([] { return true; }); // as if the editor were open: no auto-play
    select(0);
    CueEditor& e = *cueEditor;
    EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(), 70);
    EXPECT_EQ(child<QSlider>(f, "levelRight")->value(), 40);
    EXPECT_EQ(child<QLabel>(f, "levelLeftValue")->text(), "70");
    EXPECT_FALSE(child<QCheckBox>(f, "levelsLinked")->isChecked());
    EXPECT_EQ(show->cueSlot(), SlotId::Background);
    EXPECT_TRUE(show->background().loop);
    EXPECT_FALSE(child<QProgressBar>(f, "loopIndicator")->isHidden());
    // Times are stored in tenths: 25 gives a 2500 ms fade and, below, 30 gives a 3000 ms cross.
    EXPECT_EQ(show->cueFadeMs(), 2500);
    EXPECT_EQ(show->background().fadeMs, 2500);
    EXPECT_TRUE(show->cue().fadePrevious);
    EXPECT_EQ(show->cue().advanceMode, AdvanceMode::NextAtEnd);
    EXPECT_TRUE(show->cue().autoplay);
    EXPECT_TRUE(show->crossActive());
    EXPECT_EQ(show->crossDurationMs(), 3000);
    EXPECT_EQ(child<QLineEdit>(e, "cueTextEdit")->text(), "Thunder");
    EXPECT_EQ(child<QLineEdit>(e, "soundFileEdit")->text(), "a.wav");
    // The path field holds the folder with a trailing slash, the name field only the file name,
    // and the name field's tooltip holds the full path.
    EXPECT_EQ(child<QLineEdit>(e, "soundPathEdit")->text(), dir.path() + "/");
    EXPECT_EQ(child<QLineEdit>(e, "soundFileEdit")->toolTip(), wav);
    EXPECT_EQ(child<QSlider>(e, "endLevelLeft")->value(), 10);
    EXPECT_EQ(child<QSlider>(e, "endLevelRight")->value(), 20);
    EXPECT_FALSE(child<QCheckBox>(e, "startLevelsLinked")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(e, "endLevelsLinked")->isChecked());
    EXPECT_EQ(child<QLineEdit>(e, "crossTimeEdit")->text(), "30");
    EXPECT_EQ(child<QLineEdit>(e, "fadeTimeEdit")->text(), "25");
    EXPECT_TRUE(child<QCheckBox>(e, "fadePreviousBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(e, "loopBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(e, "backgroundBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(e, "autoPlayBox")->isChecked());
    // NextAtEnd shows as slider position 2; the next test pins NextAtGo at 0 and None at 1.
    EXPECT_EQ(child<QSlider>(e, "advanceSlider")->value(), 2);
    EXPECT_EQ(child<QSlider>(e, "eq80Hz")->value(), -3);
    EXPECT_EQ(child<QSlider>(e, "eq8kHz")->value(), -15);
    EXPECT_EQ(child<QSlider>(e, "reverbMix")->value(), -10);
    EXPECT_EQ(child<QSlider>(e, "reverbTime")->value(), 1500);
    EXPECT_EQ(child<QLabel>(e, "cueNumberLabel")->text(), "1");
    EXPECT_EQ(child<QPushButton>(f, "goButton")->text(), "&Play #1");
    EXPECT_FALSE(e.fillingControls());
    EXPECT_FALSE(f.movingLevels());
    EXPECT_EQ(engine->state(show->background().channel), ChannelState::Stopped);

    // The effects on the loaded channel, read back from the library.
    EqParameters eq;
    // The first band is centred at 80 Hz and the fifth at 8 kHz, each carrying the gain stored for
    // it.
    ASSERT_TRUE(engine->getEqParameters(show->background().eq[0], eq));
    EXPECT_FLOAT_EQ(eq.centre, 80);
    EXPECT_FLOAT_EQ(eq.bandwidth, 12);
    EXPECT_FLOAT_EQ(eq.gain, -3);
    ASSERT_TRUE(engine->getEqParameters(show->background().eq[4], eq));
    EXPECT_FLOAT_EQ(eq.centre, 8000);
    EXPECT_FLOAT_EQ(eq.gain, -15);
    ReverbParameters rv;
    ASSERT_TRUE(engine->getReverbParameters(show->background().reverb, rv));
    // A stored mix of -10 reaches the library as -12.
    EXPECT_FLOAT_EQ(rv.mix, -12.0f);
    EXPECT_FLOAT_EQ(rv.time, 1500.0f);
    EXPECT_FLOAT_EQ(rv.hfRatio, 0.1f);
    float volume = 0, pan = 0;
    engine->getAttribute(show->background().channel, Attribute::Volume, volume);
    engine->getAttribute(show->background().channel, Attribute::Pan, pan);
    // Start levels 70 and 40 give volume 0.7, the louder side, and pan 40/70 - 1, leaning left.
    EXPECT_FLOAT_EQ(volume, 0.7f);
    EXPECT_NEAR(pan, 40.0 / 70 - 1, 1e-6);
}

TEST_F(CueLoading, AdvanceValuesAndReverbMixSteps) {
    const QString wav = tone("a.wav", 0.3);
    std::vector<CueFields> cues(3);
    const AdvanceMode advances[] = {AdvanceMode::NextAtGo, AdvanceMode::None,
                                    AdvanceMode::NextAtEnd};
    const int mixes[] = {-20, 0, -10};
    for (int i = 0; i < 3; ++i) {
        cues[size_t(i)].file = wav;
        cues[size_t(i)].advance = advances[i];
        cues[size_t(i)].reverbMix = mixes[i];
    }
    openShow(cues);
    // The library values expected for the stored mixes -20, 0 and -10.
    const float expectedMix[] = {-96.0f, 0.0f, -12.0f};
    for (int i = 0; i < 3; ++i) {
        select(i);
        EXPECT_EQ(child<QSlider>(*cueEditor, "advanceSlider")->value(), i);
        EXPECT_EQ(child<QSlider>(*cueEditor, "advanceSlider")->toolTip(),
                  QStringList({"at Start", "No", "at End"})[i]);
        ReverbParameters rv;
        // The cues use the default slot, so their effects sit on the normal channel.
        ASSERT_TRUE(engine->getReverbParameters(show->normal().reverb, rv));
        EXPECT_FLOAT_EQ(rv.mix, expectedMix[i]) << i;
    }
}

TEST_F(CueLoading, ReselectingAPlayingCueLeavesItsChannelAlone) {
    const QString a = tone("a.wav", 3.0);
    CueFields c, other;
    c.file = a;
    other.file = a;
    other.slot = SlotId::Background;
    openShow({c, other});
    select(0);
    form->run({CommandId::Go});
    // The channel playing cue 0 is kept so that the reselection can be checked against it.
    const Handle playing = show->normal().channel;
    engine->setAttribute(playing, Attribute::Volume, 0.8f);
    engine->setAttribute(playing, Attribute::Pan, -0.5f);
    // Polls until the library reports the changed volume, so the reselection starts from the
    // changed channel.
    waitFor([&] {
        float v = 0;
        engine->getAttribute(playing, Attribute::Volume, v);
        return v == 0.8f;
    });
    select(1);
    select(0);
    // Coming back to the playing cue keeps its channel and playback instead of loading it again,
    // and its time keeps running.
    EXPECT_EQ(show->normal().channel, playing);
    EXPECT_EQ(engine->state(playing), ChannelState::Playing);
    EXPECT_EQ(child<QSlider>(*form, "levelLeft")->value(), 80);
    EXPECT_EQ(child<QSlider>(*form, "levelRight")->value(), 30);
    EXPECT_TRUE(show->timeRunning());
}

TEST_F(CueLoading, TheLevelLawAndItsInverse) {
    struct Case {
        int l, r;
        float pan, volume;
    };
    // The cases fit volume as the louder side over 100 and pan as the quieter side over the
    // louder, less one, signed toward the quieter side: 100 and 25 give pan -0.75, volume 1.
    // Silence on both sides gives 0 and 0.
    const Case cases[] = {{0, 50, 1.0f, 0.5f},
                          {100, 25, -0.75f, 1.0f},
                          {0, 0, 0, 0},
                          {0, 80, 1.0f, 0.8f},
                          {60, 60, 0, 0.6f}};
    for (const Case& c : cases) {
        float pan = 9, volume = 9;
        CalcPanAndVolume(c.l, c.r, pan, volume);
        EXPECT_FLOAT_EQ(pan, c.pan) << c.l << "," << c.r;
        EXPECT_FLOAT_EQ(volume, c.volume);
    }
    int l = 0, r = 0;
    // The inverse: volume 0.8 puts 80 on the louder left, and pan -0.5 leaves the right at 80 ×
    // 0.5 = 40.
    CalcLRFromPanAndVolume(l, r, -0.5f, 0.8f);
    EXPECT_EQ(l, 80);
    EXPECT_EQ(r, 40);
    // Volume 0.5 puts 50 on the right, and pan 0.25 leaves the left at 50 × 0.75.
    CalcLRFromPanAndVolume(l, r, 0.25f, 0.5f);
    EXPECT_EQ(l, 38); // 37.5 rounds to the even neighbour
    EXPECT_EQ(r, 50);
}

TEST_F(CueLoading, MainSlidersMoveTogetherWhileLinkedAndWheelSteps) {
    const QString a = tone("a.wav", 0.5);
    CueFields c;
    c.file = a;
    MainWindow& f = openShow({c});
    select(0);
    // While linked, moving the left slider moves the right slider and its label to the same value.
    child<QCheckBox>(f, "levelsLinked")->setChecked(true);
    child<QSlider>(f, "levelLeft")->setValue(60);
    EXPECT_EQ(child<QSlider>(f, "levelRight")->value(), 60);
    EXPECT_EQ(child<QLabel>(f, "levelRightValue")->text(), "60");
    child<QCheckBox>(f, "levelsLinked")->setChecked(false);
    child<QSlider>(f, "levelRight")->setValue(30);
    EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(), 60);
    float pan = 0;
    // Polls until the library reports a pan other than the 0 that 60 and 60 gave; 60 and 30 give
    // 30/60 - 1.
    waitFor([&] {
        return engine->getAttribute(show->currentChannel(), Attribute::Pan, pan) && pan != 0;
    });
    EXPECT_FLOAT_EQ(pan, 0.5f - 1.0f);
    // Deltas sent one after another from 60: 119 is short of a notch and leaves 60, 240 moves up
    // two steps, -120 moves down one.
    const std::pair<int, int> wheels[] = {{119, 60}, {240, 62}, {-120, 61}};
    for (const auto& [delta, expected] : wheels) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(child<QSlider>(f, "levelLeft"), &wheel);
        EXPECT_EQ(child<QSlider>(f, "levelLeft")->value(), expected) << delta;
    }
}

TEST_F(CueLoading, BadCuesAndBadFilesGiveTheirMessages) {
    const QString good = tone("good.wav", 0.3);
    // Written with unsigned 8-bit samples, which the player turns down.
    const QString u8 = tone("u8.wav", 0.3, 440, {"-c:a", "pcm_u8"});
    const QString text = file("notes.wav");
    writeFile(text, "not a sound at all");
    CueFields missing, bad, eight, broken;
    missing.file = file("gone.wav");
    bad.file = text;
    eight.file = u8;
    broken.file = good;
    // Only the advance field of the last record is damaged, so the other three cues read normally.
    broken.damagedAdvance = true;
    openShow({missing, bad, eight, broken});
    // A damaged field in a record: the parse message, and no crash.

    select(0);
    // A missing sound file gives this message and leaves Go disabled, with no cue number in its
    // label.
    EXPECT_TRUE(dialogs.messages.last().startsWith(
        "Could not find the associated sound file. Please edit the Cue.\n\r"));
    EXPECT_FALSE(child<QPushButton>(*form, "goButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>(*form, "goButton")->text(), "&Play");
    select(1);
    EXPECT_EQ(dialogs.messages.last(), "Having trouble playing " + text + " 41");
    select(2);
    EXPECT_EQ(dialogs.messages.last(), "16-bit stereo sources only. Please select another.");
    select(3);
    EXPECT_TRUE(
        dialogs.messages.contains("There was a problem parsing the cue. Please try again."));
    EXPECT_EQ(child<QPushButton>(*form, "goButton")->text(),
              "&Play #4"); // selection itself goes on
    // Rewritten without the damage and read again, selecting the same cue gives no message at all.
    broken.damagedAdvance = false;
    writeShow(showPath(), {missing, bad, eight, broken});
    form->readCues(showPath());
    dialogs.messages.clear();
    select(3);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(cueEditor->fillingControls());
}

TEST_F(CueLoading, FileFieldsSplitJoinDialogAndDrops) {
    const QString wav = tone("drop.wav", 0.3);
    openShow({CueFields{"x", wav}});
    CueEditor& e = *cueEditor;
    // A bare name with no folder fills only the name field.
    e.setSoundFileName("bare.wav");
    e.fillFileFields();
    EXPECT_EQ(child<QLineEdit>(e, "soundFileEdit")->text(), "bare.wav");
    EXPECT_EQ(child<QLineEdit>(e, "soundPathEdit")->text(), "");

    // Queued dialog answers: a path over 255 characters, a good file, then an empty string
    // standing for Cancel.
    dialogs.files = {"/very/" + QString(260, 'x') + ".wav", wav, QString()};
    e.browseSoundFile();
    EXPECT_EQ(dialogs.messages.last(),
              "Cue file path and name is too long (>255 letters). Please shorten it.");
    EXPECT_EQ(child<QLineEdit>(e, "soundFileEdit")->text(), "");
    EXPECT_EQ(dialogs.titles.last(), "Select Sound file");
    e.browseSoundFile();
    EXPECT_EQ(child<QLineEdit>(e, "soundFileEdit")->text(), "drop.wav");
    e.browseSoundFile(); // cancelled: refilled from the path as it stands
    EXPECT_EQ(child<QLineEdit>(e, "soundPathEdit")->text(), dir.path() + "/");

    const auto drop = [&](QWidget* target, QMimeData* mime) {
        QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // Every drag enter here is accepted, even for a folder or plain text; only the drop
        // decides what is filled.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(3, 3), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    e.show();
    // Both fields start empty so that only the drops can fill them.
    child<QLineEdit>(e, "soundFileEdit")->clear();
    child<QLineEdit>(e, "soundPathEdit")->clear();
    // A dropped folder fills no file name.
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.path())});
    drop(child<QLineEdit>(e, "soundPathEdit"), &folder);
    EXPECT_EQ(child<QLineEdit>(e, "soundFileEdit")->text(), "");
    QMimeData words;
    words.setText("just text");
    drop(child<QLineEdit>(e, "soundFileEdit"), &words);
    EXPECT_EQ(child<QLineEdit>(e, "soundFileEdit")->text(), "");
    // A dropped sound file is split into its name and its folder, whichever field it lands on.
    QMimeData sound;
    sound.setUrls({QUrl::fromLocalFile(wav)});
    drop(child<QLineEdit>(e, "soundPathEdit"), &sound);
    EXPECT_EQ(child<QLineEdit>(e, "soundFileEdit")->text(), "drop.wav");
    EXPECT_EQ(child<QLineEdit>(e, "soundPathEdit")->text(), dir.path() + "/");
}

TEST_F(CueLoading, EditorRefusesToCloseOnAnEmptyCueFile) {
    writeFile(file("empty.cue"), QByteArray());
    // The empty show is named as the last one and set to open on activation, so onActivated opens
    // it.
    setting("CueFile:Last", file("empty.cue"));
    setting("Settings:AutoOpen", true);
    start();
    form->onActivated();
    form->addPressed();
    EXPECT_TRUE(cueEditor->isVisible());
    // Leaving the editor with no cue in the list shows the message, and the editor stays open.
    cueEditor->exitEditor();
    EXPECT_EQ(dialogs.messages.last(), "Please have at least one cue in the list.");
    EXPECT_TRUE(cueEditor->isVisible());
}
