// A show driven over OSC with no window at all: the control surfaces serve the controller
// through the show's own dispatcher, and what they are told is the show's state.
#include "command_dispatcher.h"
#include "osc_client.h"
#include "remote_control.h"
#include "show_test_fixture.h"

class HeadlessShow : public ShowControllerTest {};

TEST_F(HeadlessShow, OscSelectsPlaysAndStopsWithNoWindow) {
    load({{tone("one.wav", 3.0)}, {tone("two.wav", 3.0)}});
    CommandDispatcher commands(*show);
    RemoteControl remote;
    remote.serve(*show, cues, commands);
    RemoteSettings settings;
    settings.oscEnabled = true;
    settings.oscPort = 0;
    ASSERT_TRUE(remote.apply(settings).isEmpty());
    OscClient tablet(remote.osc().port());

    tablet.send("/tambrel/select", {2});
    ASSERT_TRUE(OscClient::waitFor([&] { return show->currentCue() == 1; }));
    tablet.send("/tambrel/go");
    ASSERT_TRUE(OscClient::waitFor([&] { return show->normal().playing; }));
    EXPECT_EQ(show->normal().cueIndex, 1);

    tablet.send("/tambrel/state");
    const OscMessage state = tablet.nextReply("/tambrel/state");
    ASSERT_GE(state.args.size(), 3u);
    EXPECT_EQ(state.args[0].toInt(), 2);
    EXPECT_TRUE(state.args[2].toString().startsWith("2 "))
        << state.args[2].toString().toStdString();

    tablet.send("/tambrel/next"); // past the last cue: nothing to act on, nothing changes
    tablet.send("/tambrel/stop");
    ASSERT_TRUE(OscClient::waitFor([&] { return !show->normal().playing; }));
    EXPECT_EQ(show->currentCue(), 1);
}
