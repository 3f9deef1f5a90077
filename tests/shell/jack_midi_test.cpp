// MIDI control through a real MIDI server: a JACK MIDI client of the test sends MIDI Show
// Control GO with a cue number and a learnt note to the program's input, and the window
// plays and stops the cue. Its own program: the test's JACK server runs before any port is
// listed (this machine has no ALSA sequencer; JACK's MIDI ports stand in).
#include "jack_server.h"
#include "remote_control.h"
#include "show_fixture.h"

#include <QSignalSpy>
#include <rtmidi/RtMidi.h>

using namespace tambrel::audio;

namespace {

class JackMidi : public ShowFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(jack().ready()) << "jackd did not start";
        ShowFixture::SetUp();
        sender = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "surface");
        sender->openVirtualPort("out");
    }
    void TearDown() override {
        sender.reset();
        ShowFixture::TearDown();
    }
    void send(std::vector<unsigned char> message) { sender->sendMessage(&message); }
    std::unique_ptr<RtMidiOut> sender;
};

} // namespace

TEST_F(JackMidi, ShowControlAndALearntNoteReachTheShow) {
    const QString t = tone("t.wav", 3.0);
    CueFields a, b, c;
    a.file = b.file = c.file = t;
    MainWindow& f = openShow({a, b, c});
    select(0);

    QString problem;
    QString port;
    for (const QString& name : MidiInput::portNames(&problem))
        if (name.contains("surface")) port = name;
    ASSERT_FALSE(port.isEmpty()) << problem.toStdString();
    RemoteSettings settings;
    settings.midiEnabled = true;
    settings.midiPort = port;
    settings.midiDeviceId = 0x7F;
    const QStringList problems = f.remote().apply(settings);
    ASSERT_TRUE(problems.isEmpty()) << problems.join(" ").toStdString();
    ASSERT_TRUE(f.remote().midiInput().isOpen());

    send({0xF0, 0x7F, 0x7F, 0x02, 0x10, 0x01, '3', 0xF7}); // GO cue 3, to all devices
    ASSERT_TRUE(waitFor([&] { return show->normal().playing; }));
    EXPECT_EQ(show->normal().cueIndex, 2);
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_EQ(engine->state(show->normal().channel), ChannelState::Playing);

    QSignalSpy learned(&f.remote(), &RemoteControl::learned);
    f.remote().midi().learn(CommandId::Stop);
    send({0x90, 36, 100});
    ASSERT_TRUE(waitFor([&] { return learned.count() == 1; }));
    EXPECT_TRUE(show->normal().playing) << "the learning press fires nothing";
    send({0x90, 36, 100});
    ASSERT_TRUE(waitFor([&] { return !show->normal().playing; }));
}
