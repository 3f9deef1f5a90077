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
    CueFields c;
    c.text = "Thunder";
    c.file = wav;
    c.svl = 70, c.svr = 40, c.evl = 10, c.evr = 20, c.dur = 30, c.fade = -25;
    c.loop = "1";
    c.eq = {-3, 2, 0, 5, -15};
    c.rb1 = -10, c.rb2 = 1500;
    c.background = "1", c.advance = "2", c.autoplay = "1";
    TForm1& f = openShow({c});
    state->EditorActive = true; // auto-play waits while the editor is open
    select(0);
    TForm4& e = *form4;
    EXPECT_EQ(f.RXslider1->value(), 70);
    EXPECT_EQ(f.RXslider2->value(), 40);
    EXPECT_EQ(f.Label6->text(), "70");
    EXPECT_FALSE(f.Linked->isChecked());
    EXPECT_TRUE(show->cueOnBackground());
    EXPECT_TRUE(show->background().loop);
    EXPECT_FALSE(f.AniIndicator1->isHidden());
    EXPECT_EQ(show->cueFadeMs(), 2500);
    EXPECT_EQ(show->background().fadeMs, 2500);
    EXPECT_TRUE(show->cue().fadePrevious);
    EXPECT_EQ(show->cue().advanceMode, "2");
    EXPECT_TRUE(show->cue().autoplay);
    EXPECT_TRUE(show->crossActive());
    EXPECT_EQ(show->crossDurationMs(), 3000);
    EXPECT_EQ(e.Edit1->text(), "Thunder");
    EXPECT_EQ(e.Edit2->text(), "a.wav");
    EXPECT_EQ(e.Edit3->text(), dir.path() + "/");
    EXPECT_EQ(e.Edit2->toolTip(), wav);
    EXPECT_EQ(e.RXslider3->value(), 10);
    EXPECT_EQ(e.RXslider4->value(), 20);
    EXPECT_FALSE(e.slinked->isChecked());
    EXPECT_FALSE(e.elinked->isChecked());
    EXPECT_EQ(e.Mixtime->text(), "30");
    EXPECT_EQ(e.Fadetime->text(), "25");
    EXPECT_TRUE(e.autofades->isChecked());
    EXPECT_TRUE(e.Loop->isChecked());
    EXPECT_TRUE(e.Background->isChecked());
    EXPECT_TRUE(e.autoplay->isChecked());
    EXPECT_EQ(e.autoadvtb->value(), 2);
    EXPECT_EQ(e.slider1->value(), -3);
    EXPECT_EQ(e.slider5->value(), -15);
    EXPECT_EQ(e.reverb1->value(), -10);
    EXPECT_EQ(e.reverb2->value(), 1500);
    EXPECT_EQ(e.Cuenum->text(), "1");
    EXPECT_EQ(f.btnPlay->text(), "&Play #1");
    EXPECT_FALSE(state->EditorFillLock);
    EXPECT_FALSE(state->SliderLock);
    EXPECT_EQ(engine->state(show->background().channel), ChannelState::Stopped);

    // The effects on the loaded channel, read back from the library.
    EqParameters eq;
    ASSERT_TRUE(engine->getEqParameters(show->background().eq[0], eq));
    EXPECT_FLOAT_EQ(eq.centre, 80);
    EXPECT_FLOAT_EQ(eq.bandwidth, 12);
    EXPECT_FLOAT_EQ(eq.gain, -3);
    ASSERT_TRUE(engine->getEqParameters(show->background().eq[4], eq));
    EXPECT_FLOAT_EQ(eq.centre, 8000);
    EXPECT_FLOAT_EQ(eq.gain, -15);
    ReverbParameters rv;
    ASSERT_TRUE(engine->getReverbParameters(show->background().reverb, rv));
    EXPECT_FLOAT_EQ(rv.mix, -12.0f);
    EXPECT_FLOAT_EQ(rv.time, 1500.0f);
    EXPECT_FLOAT_EQ(rv.hfRatio, 0.1f);
    float volume = 0, pan = 0;
    engine->getAttribute(show->background().channel, Attribute::Volume, volume);
    engine->getAttribute(show->background().channel, Attribute::Pan, pan);
    EXPECT_FLOAT_EQ(volume, 0.7f);
    EXPECT_NEAR(pan, 40.0 / 70 - 1, 1e-6);
}

TEST_F(CueLoading, AdvanceValuesAndReverbMixSteps) {
    const QString wav = tone("a.wav", 0.3);
    std::vector<CueFields> cues(3);
    const char* advances[] = {"0", "1", "2"};
    const int mixes[] = {-20, 0, -10};
    for (int i = 0; i < 3; ++i) {
        cues[size_t(i)].file = wav;
        cues[size_t(i)].advance = advances[i];
        cues[size_t(i)].rb1 = mixes[i];
    }
    openShow(cues);
    const float expectedMix[] = {-96.0f, 0.0f, -12.0f};
    for (int i = 0; i < 3; ++i) {
        select(i);
        EXPECT_EQ(form4->autoadvtb->value(), i);
        EXPECT_EQ(form4->autoadvtb->toolTip(), QStringList({"at Start", "No", "at End"})[i]);
        ReverbParameters rv;
        ASSERT_TRUE(engine->getReverbParameters(show->normal().reverb, rv));
        EXPECT_FLOAT_EQ(rv.mix, expectedMix[i]) << i;
    }
}

TEST_F(CueLoading, TwoSlotsHoldIndependentChannels) {
    const QString a = tone("a.wav", 1.0), b = tone("b.wav", 1.0, 660);
    CueFields normal, background;
    normal.file = a;
    background.file = b;
    background.background = "1";
    openShow({normal, background});
    select(0);
    const Handle n = show->normal().channel;
    select(1);
    EXPECT_NE(show->background().channel, 0u);
    EXPECT_NE(show->background().channel, n);
    EXPECT_EQ(show->normal().channel, n);
    ChannelInfo info;
    EXPECT_TRUE(engine->channelInfo(n, info)); // the normal slot's channel is still there
    EXPECT_EQ(show->currentChannel(), show->background().channel);
}

TEST_F(CueLoading, ReselectingAPlayingCueLeavesItsChannelAlone) {
    const QString a = tone("a.wav", 3.0);
    CueFields c, other;
    c.file = a;
    other.file = a;
    other.background = "1";
    openShow({c, other});
    select(0);
    form->btnPlayClick();
    const Handle playing = show->normal().channel;
    engine->setAttribute(playing, Attribute::Volume, 0.8f);
    engine->setAttribute(playing, Attribute::Pan, -0.5f);
    waitFor([&] {
        float v = 0;
        engine->getAttribute(playing, Attribute::Volume, v);
        return v == 0.8f;
    });
    select(1);
    select(0);
    EXPECT_EQ(show->normal().channel, playing);
    EXPECT_EQ(engine->state(playing), ChannelState::Playing);
    EXPECT_EQ(form->RXslider1->value(), 80);
    EXPECT_EQ(form->RXslider2->value(), 30);
    EXPECT_TRUE(show->timeRunning());
}

TEST_F(CueLoading, TheLevelLawAndItsInverse) {
    struct Case {
        int l, r;
        float pan, volume;
    };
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
    CalcLRFromPanAndVolume(l, r, -0.5f, 0.8f);
    EXPECT_EQ(l, 80);
    EXPECT_EQ(r, 40);
    CalcLRFromPanAndVolume(l, r, 0.25f, 0.5f);
    EXPECT_EQ(l, 38); // 37.5 rounds to the even neighbour
    EXPECT_EQ(r, 50);
}

TEST_F(CueLoading, MainSlidersMoveTogetherWhileLinkedAndWheelSteps) {
    const QString a = tone("a.wav", 0.5);
    CueFields c;
    c.file = a;
    TForm1& f = openShow({c});
    select(0);
    f.Linked->setChecked(true);
    f.RXslider1->setValue(60);
    EXPECT_EQ(f.RXslider2->value(), 60);
    EXPECT_EQ(f.Label7->text(), "60");
    f.Linked->setChecked(false);
    f.RXslider2->setValue(30);
    EXPECT_EQ(f.RXslider1->value(), 60);
    float pan = 0;
    waitFor([&] {
        return engine->getAttribute(show->currentChannel(), Attribute::Pan, pan) && pan != 0;
    });
    EXPECT_FLOAT_EQ(pan, 0.5f - 1.0f);
    const std::pair<int, int> wheels[] = {{119, 60}, {240, 62}, {-120, 61}};
    for (const auto& [delta, expected] : wheels) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.RXslider1, &wheel);
        EXPECT_EQ(f.RXslider1->value(), expected) << delta;
    }
}

TEST_F(CueLoading, BadCuesAndBadFilesGiveTheirMessages) {
    const QString good = tone("good.wav", 0.3);
    const QString u8 = tone("u8.wav", 0.3, 440, {"-c:a", "pcm_u8"});
    const QString text = file("notes.wav");
    writeFile(text, "not a sound at all");
    CueFields missing, bad, eight, broken;
    missing.file = file("gone.wav");
    bad.file = text;
    eight.file = u8;
    broken.file = good;
    openShow({missing, bad, eight, broken});
    // A damaged number in the table: the parse message, and no crash.
    state->CueTable.set(CueRow::SVL, 3, "12x");

    select(0);
    EXPECT_TRUE(dialogs.messages.last().startsWith(
        "Could not find the associated sound file. Please edit the Cue.\n\r"));
    EXPECT_FALSE(form->btnPlay->isEnabled());
    EXPECT_EQ(form->btnPlay->text(), "&Play");
    select(1);
    EXPECT_EQ(dialogs.messages.last(), "Having trouble playing " + text + " 41");
    select(2);
    EXPECT_EQ(dialogs.messages.last(), "16-bit stereo sources only. Please select another.");
    select(3);
    EXPECT_TRUE(
        dialogs.messages.contains("There was a problem parsing the cue. Please try again."));
    EXPECT_EQ(form->btnPlay->text(), "&Play #4"); // selection itself goes on
    state->CueTable.set(CueRow::SVL, 3, "100");
    dialogs.messages.clear();
    select(3);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(state->EditorFillLock);
}

TEST_F(CueLoading, FileFieldsSplitJoinDialogAndDrops) {
    const QString wav = tone("drop.wav", 0.3);
    openShow({CueFields{"x", wav}});
    TForm4& e = *form4;
    e.setSoundFileName("bare.wav");
    e.fillFileFields();
    EXPECT_EQ(e.Edit2->text(), "bare.wav");
    EXPECT_EQ(e.Edit3->text(), "");

    dialogs.files = {"/very/" + QString(260, 'x') + ".wav", wav, QString()};
    e.ImageControl1Click();
    EXPECT_EQ(dialogs.messages.last(),
              "Cue file path and name is too long (>255 letters). Please shorten it.");
    EXPECT_EQ(e.Edit2->text(), "");
    EXPECT_EQ(dialogs.titles.last(), "Select Sound file");
    e.ImageControl1Click();
    EXPECT_EQ(e.Edit2->text(), "drop.wav");
    e.ImageControl1Click(); // cancelled: refilled from the path as it stands
    EXPECT_EQ(e.Edit3->text(), dir.path() + "/");

    const auto drop = [&](QWidget* target, QMimeData* mime) {
        QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(3, 3), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    e.show();
    e.Edit2->clear();
    e.Edit3->clear();
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.path())});
    drop(e.Edit3, &folder);
    EXPECT_EQ(e.Edit2->text(), "");
    QMimeData words;
    words.setText("just text");
    drop(e.Edit2, &words);
    EXPECT_EQ(e.Edit2->text(), "");
    QMimeData sound;
    sound.setUrls({QUrl::fromLocalFile(wav)});
    drop(e.Edit3, &sound);
    EXPECT_EQ(e.Edit2->text(), "drop.wav");
    EXPECT_EQ(e.Edit3->text(), dir.path() + "/");
}

TEST_F(CueLoading, EditorRefusesToCloseOnAnEmptyCueFile) {
    writeFile(file("empty.cue"), QByteArray());
    setting("CueFile:Last", file("empty.cue"));
    setting("Settings:AutoOpen", true);
    start();
    form->FormActivate();
    form->btnAddClick();
    EXPECT_TRUE(form4->isVisible());
    form4->btnExitClick();
    EXPECT_EQ(dialogs.messages.last(), "Please have at least one cue in the list.");
    EXPECT_TRUE(form4->isVisible());
    EXPECT_TRUE(state->EditorActive);
}

TEST_F(CueLoading, ModuleLengthsAreMeasuredAndAStreamClearsTheModuleFlag) {
    const QString mod = file("tune.mod");
    fixtures::writeModule(mod.toStdString());
    const QString wav = tone("three.wav", 3.2);
    const QString upper = file("list.M3U");
    writeFile(upper, "not a playlist");
    TForm1& f =
        openShow({CueFields{"module", mod}, CueFields{"stream", wav}, CueFields{"upper", upper}});
    select(0);
    EXPECT_TRUE(show->moduleLoaded());
    EXPECT_EQ(f.Cuetime->text(), "00:01"); // 1.92 s, measured through the library
    select(1);
    EXPECT_FALSE(show->moduleLoaded());
    EXPECT_EQ(f.Cuetime->text(), "00:03");
    // ".M3U" in capitals is a sound file, not a playlist.
    select(2);
    EXPECT_FALSE(show->playlistCue());
    EXPECT_EQ(dialogs.messages.last(), "Having trouble playing " + upper + " 41");
}
