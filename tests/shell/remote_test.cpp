// Control surfaces driving the real windows: OSC datagrams over UDP and MIDI messages as the
// input delivers them (this machine has no MIDI device) run the keys' commands.
#include "osc_client.h"
#include "passcode.h"
#include "prefs_store.h"
#include "remote_control.h"
#include "remote_dialogs.h"
#include "show_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>

using namespace tambrel::audio;

namespace {

// Each test gets a show of three tone cues with OSC listening and a client pointed at it; the
// fixture's show, engine, cues and dialogs are what the tests read back.
class RemoteWindow : public ShowFixture {
  protected:
    // Opens a show of three cues (the second on the background slot) and turns OSC on.
    MainWindow& openRemoteShow() {
        // All three cues share one three-second tone, so a cue is still sounding when a test
        // checks it right after GO.
        const QString t = tone("t.wav", 3.0);
        CueFields a, b, c;
        a.file = b.file = c.file = t;
        a.text = "Rain";
        b.text = "Doorbell";
        c.text = "Phone";
        b.slot = SlotId::Background;
        MainWindow& f = openShow({a, b, c});
        select(0);
        // Makes the selected row the current cue as well, so GO and the state reply start from cue
        // 1.
        f.chooseCue(f.selectedRow());
        RemoteSettings settings;
        settings.oscEnabled = true;
        settings.oscPort = 0; // any free port
        EXPECT_TRUE(f.remote().apply(settings).isEmpty());
        // Port 0 was asked for, so the client is pointed at the port the server actually bound,
        // read back from it.
        client = std::make_unique<OscClient>(f.remote().osc().port());
        return f;
    }
    // Sends a command and waits until the window handled it.
    void send(const QString& address, const std::vector<QVariant>& args = {}) {
        client->send(address, args);
        // The state query goes out right after the command on the same client, so its reply coming
        // back is taken as the sign that the command before it has been dealt with.
        client->send("/tambrel/state");
        ASSERT_FALSE(client->nextReply("/tambrel/state").address.isEmpty());
    }
    // Shorthand for the engine's state of a slot's channel, used to tell paused from playing.
    ChannelState state(Handle h) { return engine->state(h); }
    std::unique_ptr<OscClient> client;
};

} // namespace

// Each OSC address is checked against the window's selection and the controller's slots; cue
// numbers in OSC arguments count from 1.
TEST_F(RemoteWindow, EachOscCommandRunsTheKeysCommand) {
    MainWindow& f = openRemoteShow();
    send("/tambrel/next");
    EXPECT_EQ(f.selectedRow(), 1);
    send("/tambrel/previous");
    EXPECT_EQ(f.selectedRow(), 0);
    send("/tambrel/previous"); // already at the top
    EXPECT_EQ(f.selectedRow(), 0);

    send("/tambrel/go", {1.0}); // a button's press
    EXPECT_TRUE(show->normal().playing);
    EXPECT_EQ(show->normal().cueIndex, 0);
    send("/tambrel/go", {0.0}); // and its release: no second GO
    EXPECT_EQ(show->normal().cueIndex, 0);
    send("/tambrel/pause");
    EXPECT_EQ(state(show->normal().channel), ChannelState::Paused);
    send("/tambrel/resume");
    EXPECT_EQ(state(show->normal().channel), ChannelState::Playing);
    // Rewind on a paused cue leaves it playing.
    send("/tambrel/rewind");
    EXPECT_EQ(state(show->normal().channel), ChannelState::Playing);
    send("/tambrel/stop");
    EXPECT_FALSE(show->normal().playing);

    // Cue number 2 selects row 1, the Doorbell cue on the background slot, which the next GO
    // starts there.
    send("/tambrel/select", {2});
    EXPECT_EQ(f.selectedRow(), 1);
    EXPECT_EQ(show->currentCue(), 1);
    send("/tambrel/go");
    EXPECT_TRUE(show->background().playing);
    // Cue 3 is on the normal slot, so GO plays it beside the background cue, and the fade then
    // stops only the normal slot.
    send("/tambrel/select", {3});
    send("/tambrel/go");
    EXPECT_TRUE(show->normal().playing);
    send("/tambrel/fade");
    EXPECT_TRUE(waitFor([&] { return !show->normal().playing; }));
    EXPECT_TRUE(show->background().playing);
    send("/tambrel/go");
    send("/tambrel/stopall");
    EXPECT_FALSE(show->normal().playing);
    EXPECT_FALSE(show->background().playing);
    // An out-of-range cue number leaves the selection where it was and shows no message, which the
    // last check confirms.
    send("/tambrel/select", {9}); // no such cue
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// The state message carries five arguments: the current cue number, its text, what plays on the
// normal slot, what plays on the background slot, and the time left as the window's label shows
// it.
TEST_F(RemoteWindow, TheStateIsWhatTheWindowShows) {
    MainWindow& f = openRemoteShow();
    ASSERT_FALSE(client->subscribe().isEmpty());
    // Before any GO nothing plays, so the third argument is empty.
    OscMessage m = client->nextReply("/tambrel/state");
    ASSERT_EQ(m.args.size(), 5u);
    EXPECT_EQ(m.args[0], QVariant(1));
    EXPECT_EQ(m.args[1].toString(), "Rain");
    EXPECT_EQ(m.args[2].toString(), "");

    f.run({CommandId::Go}); // a key's GO: subscribers hear of it too
    ASSERT_TRUE(OscClient::waitFor([&] {
        // Replies sent before the GO may still be queued, so replies are read until one names the
        // playing cue as "1 Rain".
        m = client->nextReply("/tambrel/state", 100);
        return m.args.size() == 5 && m.args[2].toString() == "1 Rain";
    }));
    EXPECT_EQ(m.args[0], QVariant(1));
    EXPECT_EQ(m.args[1].toString(), "Rain");
    EXPECT_EQ(m.args[3].toString(), "");
    EXPECT_FALSE(m.args[4].toString().isEmpty());
    EXPECT_EQ(m.args[4].toString(), child<QLabel>(f, "timeLeft")->text());
}

// Four inputs are refused and counted: bytes that are no OSC message, a string type tag with no
// string, an unknown address and a cue number given as text; the state queries sent after them are
// not counted.
TEST_F(RemoteWindow, NothingChangesForNonsenseOrWhileTheEditorIsOpen) {
    MainWindow& f = openRemoteShow();
    client->sendRaw("garbage");
    client->sendRaw(QByteArray("/tambrel/go\0,s\0\0", 16)); // a string promised, none there
    send("/tambrel/goo");
    send("/tambrel/select", {QStringLiteral("first")});
    EXPECT_EQ(f.remote().osc().ignoredCount(), 4);
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(f.selectedRow(), 0);

    f.editCue(); // the editor opens: the main window's keys reach no command
    ASSERT_TRUE(f.editorVisible());
    send("/tambrel/go");
    send("/tambrel/next");
    // One rule for every source: a button and a key's command are refused alike.
    child<QPushButton>(f, "goButton")->click();
    // The command dispatch itself returns false while the editor is open, the same refusal the OSC
    // messages and the button met.
    EXPECT_FALSE(f.run({CommandId::Go}));
    EXPECT_FALSE(show->normal().playing);
    EXPECT_EQ(f.selectedRow(), 0);
    // Once the editor closes, the same OSC GO is taken again.
    cueEditor->close();
    send("/tambrel/go");
    EXPECT_TRUE(show->normal().playing);
}

// MIDI bytes are fed straight to the remote control, as the input would deliver them.
TEST_F(RemoteWindow, MidiShowControlAndLearnedNotes) {
    MainWindow& f = openRemoteShow();
    const auto midi = [&](std::initializer_list<int> bytes) {
        QByteArray m;
        for (int b : bytes)
            m.append(char(b));
        f.remote().takeMidi(m);
    };
    midi({0xF0, 0x7F, 0x7F, 0x02, 0x10, 0x01, '3', 0xF7}); // GO cue 3, to all devices
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_EQ(show->normal().cueIndex, 2);
    EXPECT_TRUE(show->normal().playing);
    midi({0xF0, 0x7F, 0x01, 0x02, 0x10, 0x02, 0xF7}); // STOP for device 1: not us
    EXPECT_TRUE(show->normal().playing);

    QSignalSpy learned(&f.remote(), &RemoteControl::learned);
    // While learning, the next matching message becomes the binding instead of running anything.
    f.remote().midi().learn(CommandId::Stop);
    midi({0x90, 36, 100});
    ASSERT_EQ(learned.count(), 1);
    EXPECT_TRUE(show->normal().playing) << "the learning press fires nothing";
    EXPECT_EQ(f.remote().settings().midiBindings.at(CommandId::Stop).text(), "note 1 36");
    // The same note, now bound, runs Stop.
    midi({0x90, 36, 100});
    EXPECT_FALSE(show->normal().playing);
}

// Level targets number outputs from 1, so outputLevel(2) is the Foyer output, which the controller
// holds at index 1.
TEST_F(RemoteWindow, AMidiFaderMovesAnOutputsLevel) {
    MainWindow& f = openRemoteShow();
    cues->setOutputs({{"Mains", 2, 100}, {"Foyer", 1, 50}});
    ASSERT_EQ(show->outputCount(), 2);
    const auto fader = [&](int value) {
        f.remote().takeMidi(QByteArray("\xB0\x07", 2) + char(value));
    };
    QSignalSpy learned(&f.remote(), &RemoteControl::learned);
    // A level target learns only a controller change; the note below leaves it waiting.
    f.remote().midi().learn(MidiTarget::outputLevel(2));
    f.remote().takeMidi(QByteArray("\x90\x24\x64", 3)); // a note: still waiting
    EXPECT_EQ(learned.count(), 0);
    fader(90);
    ASSERT_EQ(learned.count(), 1);
    EXPECT_EQ(show->outputLevel(1), 50) << "the learning move sets nothing";
    EXPECT_EQ(f.remote().settings().midiBindings.at(MidiTarget::outputLevel(2)).text(), "cc 1 7");

    // The test expects the top value 127 to give level 100, 64 to give 50 and 0 to give 0.
    fader(127);
    EXPECT_EQ(show->outputLevel(1), 100);
    fader(64);
    EXPECT_EQ(show->outputLevel(1), 50);
    fader(0);
    EXPECT_EQ(show->outputLevel(1), 0);
    EXPECT_EQ(show->outputLevel(0), 100) << "the other output stays";

    // A fader bound to an output the show no longer has moves nothing.
    cues->setOutputs({{"Mains", 2, 100}});
    // After the show drops to one output, the binding to output 2 is still there but the move
    // reaches no output and raises no message.
    fader(30);
    EXPECT_EQ(show->outputLevel(0), 100);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// The dialog gets one level row per output name passed in, labelled by output number from 1, and
// no row past the last output.
TEST_F(RemoteWindow, TheMidiDialogHasARowForEachOutputsLevel) {
    MainWindow& f = openRemoteShow();
    cues->setOutputs({{"Mains", 2, 100}, {"Foyer", 1, 50}});
    RemoteSettings settings = f.remote().settings();
    settings.midiBindings[MidiTarget::outputLevel(1)] = MidiBinding::fromText("cc 2 1");
    f.remote().apply(settings);
    MidiDialog dialog(f.remote(), show->outputNames(), &f);
    EXPECT_EQ(child<QLabel>(dialog, "binding:outputlevel1")->text(), "cc 2 1");
    EXPECT_EQ(child<QLabel>(dialog, "binding:outputlevel2")->text(), "(none)");
    EXPECT_EQ(dialog.findChild<QLabel*>("binding:outputlevel3"), nullptr);
    QStringList titles;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith("Output level: ")) titles << label->text();
    EXPECT_EQ(titles, QStringList({"Output level: Mains", "Output level: Foyer"}));

    // What is learnt while the dialog is open shows in its row.
    f.remote().midi().learn(MidiTarget::outputLevel(2));
    // The control bound to output 1 is learnt for output 2: it leaves output 1's row and shows in
    // output 2's, so one control drives one target.
    f.remote().takeMidi(QByteArray("\xB1\x01\x10", 3));
    EXPECT_EQ(child<QLabel>(dialog, "binding:outputlevel1")->text(), "(none)");
    EXPECT_EQ(child<QLabel>(dialog, "binding:outputlevel2")->text(), "cc 2 1");
    dialog.clearBinding(MidiTarget::outputLevel(2));
    EXPECT_EQ(child<QLabel>(dialog, "binding:outputlevel2")->text(), "(none)");
    // After the only binding is cleared, the dialog's settings hold no MIDI bindings at all.
    EXPECT_TRUE(dialog.settings().midiBindings.empty());
}

TEST_F(RemoteWindow, TheGoGuardHoldsWhicheverWayGoArrives) {
    MainWindow& f = openRemoteShow();
    // With the longest guard, repeats of the same cue's GO all fall inside it.
    show->setGoGuardMs(ShowController::kMaxGoGuardMs);
    send("/tambrel/go");
    ASSERT_TRUE(show->normal().playing);
    f.run({CommandId::Stop});
    f.chooseCue(f.selectedRow());
    send("/tambrel/go");
    // The same cue's GO arrives three ways, by OSC, by a MIDI message and by the space key on the
    // list, and none starts it again.
    f.remote().takeMidi(QByteArray("\xF0\x7F\x00\x02\x10\x01\xF7", 7));
    pressKey(child<QTableView>(f, "cueList"), Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(show->normal().playing) << "the same cue again inside the guard";
    send("/tambrel/next");
    send("/tambrel/next");
    // Two steps down reach cue index 2; its GO plays although the guard time has not passed, so
    // the guard holds back only the cue that last went.
    send("/tambrel/go");
    EXPECT_EQ(show->normal().cueIndex, 2) << "another cue's GO is taken";
}

TEST_F(RemoteWindow, SettingsAreStoredAndThePasscodeOnlyHashed) {
    MainWindow& f = openRemoteShow();
    OscDialog dialog(f.remote().settings(), f.remote().osc(), &f);
    EXPECT_TRUE(child<QLabel>(dialog, "status")->text().contains("Listening"));
    child<QSpinBox>(dialog, "port")->setValue(53123);
    child<QLineEdit>(dialog, "allow")->setText("192.168.1.0/24");
    child<QCheckBox>(dialog, "usePasscode")->setChecked(true);
    dialog.show();
    // Accepting with the passcode box ticked and no passcode is refused: the dialog stays open and
    // its status line shows the problem.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "a passcode is asked for";
    EXPECT_EQ(child<QLabel>(dialog, "status")->text(), dialog.problem());
    child<QLineEdit>(dialog, "passcode")->setText("knock knock");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Applying the accepted settings restarts OSC on the new port and writes them to the
    // preferences read below.
    f.applyRemoteSettings(dialog.settings());
    EXPECT_TRUE(f.remote().osc().listening());
    EXPECT_EQ(f.remote().osc().port(), 53123);

    PrefsStore prefs;
    EXPECT_TRUE(prefs.readBool("Remote", "OscEnabled", false));
    EXPECT_EQ(prefs.readInteger("Remote", "OscPort", 0), 53123);
    EXPECT_EQ(prefs.readString("Remote", "OscAllow", ""), "192.168.1.0/24");
    // The stored passcode does not contain the text typed, yet passcodeMatches accepts that text
    // against it.
    const QString stored = prefs.readString("Remote", "OscPasscode", "");
    EXPECT_FALSE(stored.contains("knock"));
    EXPECT_TRUE(passcodeMatches(stored, "knock knock"));
}
