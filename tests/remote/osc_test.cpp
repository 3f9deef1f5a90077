/*
 * Tests the OSC remote control from the packet up: decoding and bundle opening, the access rules
 * (local by arrival, allow lists, passcode waits), passcode hashing, the server's commands, state
 * and subscriptions, and which sockets it opens. The access tests replace the clock with a counter
 * they step by hand, so waits are exact to the millisecond. The server fixture gathers each
 * emitted command into `taken`, hands the server `state` on request, and uses a malformed datagram
 * as a marker to know when earlier datagrams were handled.
 */
#include "osc_access.h"
#include "osc_client.h"
#include "osc_packet.h"
#include "osc_server.h"
#include "passcode.h"
#include "prefs_store.h"
#include "remote_settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <net/if.h>

namespace {

// Builds a bundle: the 8-byte "#bundle" header and an 8-byte time tag of 1, then each element
// after its big-endian 32-bit size. The first size field is therefore at offset 16 and its element
// starts at 20; one 16-byte message gives a 40-byte bundle.
QByteArray bundleOf(const std::vector<QByteArray>& elements) {
    QByteArray b("#bundle\0", 8);
    b.append(QByteArray(7, '\0')).append('\1'); // "immediately"
    for (const QByteArray& e : elements) {
        char size[4];
        qToBigEndian<qint32>(qint32(e.size()), size);
        b.append(size, 4).append(e);
    }
    return b;
}

} // namespace

TEST(OscPacket, ReadsMessagesAndOpensBundles) {
    const QByteArray select = encodeOscMessage("/tambrel/select", {7});
    const QByteArray hello = encodeOscMessage("/tambrel/connect", {QStringLiteral("sésame")});
    std::vector<OscMessage> out;
    ASSERT_TRUE(decodeOscPacket(select, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].address, "/tambrel/select");
    ASSERT_EQ(out[0].args.size(), 1u);
    EXPECT_EQ(out[0].args[0], QVariant(7));

    // `out` still holds the first message here; a size of 2, not 3, shows decoding replaces its
    // contents, and the inner bundle is opened too.
    ASSERT_TRUE(decodeOscPacket(bundleOf({select, bundleOf({hello})}), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].address, "/tambrel/connect");
    EXPECT_EQ(out[1].args[0].toString(), QStringLiteral("sésame"));
}

TEST(OscPacket, RefusesWhatIsNotOsc) {
    const QByteArray go = encodeOscMessage("/tambrel/go", {});
    QByteArray negative = bundleOf({go});
    // Overwrites the first element's size field, at offset 16 as bundleOf lays it out.
    qToBigEndian<qint32>(-4, negative.data() + 16);
    QByteArray deep = go;
    // Five bundles around the message, deeper than the decoder accepts.
    for (int i = 0; i < 5; ++i)
        deep = bundleOf({deep});
    // 65 messages in one bundle, one over what a packet may carry.
    std::vector<QByteArray> many(65, go);
    const struct {
        const char* what;
        QByteArray datagram;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("hello world")},
        {"cut short", go.left(go.size() - 2)},
        {"no type tags' end", QByteArray("/tambrel/go\0,iiii", 17)},
        {"a string running off the end",
         encodeOscMessage("/tambrel/connect", {"abcdefgh"}).left(24)},
        {"a bundle element longer than the bundle", bundleOf({go}).left(26)},
        {"a negative element size", negative},
        {"bundles nested too deep", deep},
        {"too many messages", bundleOf(many)},
        {"a bundle's header only, cut", QByteArray("#bundle\0\0\0", 10)},
    };
    // A refused packet must leave nothing behind, even when a bundle's first elements decoded
    // before the fault.
    for (const auto& c : cases) {
        std::vector<OscMessage> out;
        EXPECT_FALSE(decodeOscPacket(c.datagram, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(OscAccessRules, LocalByArrivalListedOnlyAfterThePasscode) {
    OscAccess access;
    // Until setLoopbackInterfaces is called, the machine's real "lo" index counts as local.
    EXPECT_TRUE(access.arrivedLocally(int(if_nametoindex("lo")))) << "loopback by default";
    access.setLoopbackInterfaces({1});
    const QHostAddress here("127.0.0.1"), desk("192.168.1.20"), stranger("192.168.2.9");
    // This machine is told by where a message arrived, never by the address it carries.
    EXPECT_TRUE(access.arrivedLocally(1));
    EXPECT_FALSE(access.arrivedLocally(2));
    EXPECT_FALSE(access.arrivedLocally(0)) << "not known";
    // Streams are judged by the peer address instead, and the IPv4-mapped form of a loopback
    // address counts as local.
    for (const char* a : {"127.0.0.1", "127.9.9.9", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(access.streamArrivedLocally(QHostAddress(a))) << a;
    for (const char* a : {"192.168.1.20", "fe80::1", "2001:db8::5", "::"})
        EXPECT_FALSE(access.streamArrivedLocally(QHostAddress(a))) << a;
    // The second argument says whether the datagram arrived locally; a listed-looking address
    // alone is not enough.
    EXPECT_TRUE(access.mayCommand(desk, true));
    EXPECT_FALSE(access.mayCommand(here, false)) << "a loopback address from the wire";
    EXPECT_FALSE(access.mayCommand(desk, false));
    EXPECT_FALSE(access.allowsOtherMachines());

    EXPECT_EQ(access.setAllowList("192.168.1.0/24, nonsense;10.0.0.300 "),
              QStringList({"nonsense", "10.0.0.300"}));
    EXPECT_TRUE(access.allowsIPv4());
    EXPECT_FALSE(access.allowsIPv6());
    EXPECT_TRUE(access.mayCommand(desk, false));
    // The IPv4-mapped form of desk matches the plain IPv4 entry.
    EXPECT_TRUE(access.mayCommand(QHostAddress("::ffff:192.168.1.20"), false));
    EXPECT_FALSE(access.mayCommand(stranger, false));
    access.setAllowList("::ffff:192.168.1.0/120");
    EXPECT_TRUE(access.allowsIPv4()) << "an IPv4-mapped entry is IPv4";
    EXPECT_FALSE(access.allowsIPv6());
    EXPECT_TRUE(access.isListed(desk));
    access.setAllowList("fd00::/64");
    EXPECT_FALSE(access.allowsIPv4());
    EXPECT_TRUE(access.allowsIPv6());
    // Back to the IPv4 list for the passcode checks below.
    access.setAllowList("192.168.1.0/24");

    qint64 ms = 0;
    access.setClock([&] { return ms; });
    access.setPasscode(hashPasscode("open sesame"));
    using V = OscAccess::Verdict;
    const auto connect = [&](const QHostAddress& a, const QString& attempt) {
        return access.connect(a, false, attempt, false);
    };
    // The arguments are the address, whether it arrived locally, the attempt, and whether it came
    // over a stream.
    EXPECT_EQ(access.connect(here, true, "", false), V::Right) << "this machine needs none";
    EXPECT_FALSE(access.mayCommand(desk, false));
    // A sender off the list is never checked, even with the right passcode.
    EXPECT_EQ(connect(stranger, "open sesame"), V::NotChecked);
    EXPECT_EQ(connect(desk, "open sesam"), V::Wrong);
    // After a wrong one the address waits, so even the right passcode is not checked.
    EXPECT_EQ(connect(desk, "open sesame"), V::NotChecked) << "right after a wrong one";
    EXPECT_TRUE(access.isWaiting(desk, false));
    EXPECT_FALSE(access.isWaiting(desk, true)) << "a datagram's address may be forged";
    EXPECT_FALSE(access.mayCommand(desk, false));
    // Only the address of the wrong passcode waits.
    const QHostAddress tablet("192.168.1.30");
    EXPECT_EQ(connect(tablet, "open sesame"), V::Right);
    // Each wrong one doubles the wait: 1 s, 2 s, 4 s.
    for (const int wait : {1000, 2000, 4000}) {
        ms += wait - 1;
        EXPECT_EQ(connect(desk, "x"), V::NotChecked) << wait;
        ms += 1;
        EXPECT_EQ(connect(desk, "x"), V::Wrong) << wait;
    }
    // 7000 + 8000 = 15000 ms, exactly when the doubled wait ends.
    ms += 8000;
    EXPECT_EQ(connect(desk, "open sesame"), V::Right);
    EXPECT_TRUE(access.mayCommand(desk, false));
    EXPECT_FALSE(access.mayCommand(QHostAddress("192.168.1.21"), false)) << "each connects";
    // A wrong one over TCP, whose address nobody forges, makes the address wait over both.
    const QHostAddress guesser("192.168.1.50");
    // A wrong passcode over a stream makes this address wait for datagrams as well.
    EXPECT_EQ(access.connect(guesser, false, "x", true), V::Wrong);
    EXPECT_TRUE(access.isWaiting(guesser, true));
    EXPECT_TRUE(access.isWaiting(guesser, false));
    EXPECT_EQ(access.connect(guesser, false, "open sesame", true), V::NotChecked);

    // Over a stream the passcode binds to the connection, not to the address.
    const QHostAddress laptop("192.168.1.40");
    EXPECT_EQ(access.connect(laptop, false, "open sesame", true), V::Right);
    EXPECT_FALSE(access.mayCommand(laptop, false)) << "its datagrams are not taken";
    // The last argument is true only for the connection that gave the passcode; another connection
    // from the same address is refused.
    EXPECT_TRUE(access.mayCommandOverStream(laptop, false, true));
    EXPECT_FALSE(access.mayCommandOverStream(laptop, false, false));
}

// All addresses together get a few wrong passcodes checked, then one every few seconds; an
// address that gave the right one before is still checked.
TEST(OscAccessRules, WrongPasscodesFromManyAddressesAreBoundTogether) {
    OscAccess access;
    qint64 ms = 0;
    access.setClock([&] { return ms; });
    access.setAllowList("10.0.0.0/8");
    access.setPasscode(hashPasscode("cue"));
    using V = OscAccess::Verdict;
    const QHostAddress tablet("10.0.0.2"), newTablet("10.0.0.3");
    // The tablet connects before the guessing starts, so it is still checked later.
    ASSERT_EQ(access.connect(tablet, false, "cue", true), V::Right);
    int checked = 0;
    // 1000 wrong guesses from different addresses, with the clock standing still, all share one
    // allowance.
    for (int i = 0; i < 1000; ++i)
        checked +=
            access.connect(QHostAddress(quint32(0x0A010000 + i)), false, "guess", true) == V::Wrong;
    EXPECT_EQ(checked, OscAccess::kWrongBurst);
    EXPECT_EQ(access.wrongChecked(), OscAccess::kWrongBurst);
    EXPECT_EQ(access.connect(tablet, false, "cue", true), V::Right) << "connected before";
    // A newcomer is refused unchecked while the shared allowance is spent.
    EXPECT_EQ(access.connect(newTablet, false, "cue", true), V::NotChecked);
    // Datagrams, whose addresses may be forged, have an allowance of their own.
    EXPECT_EQ(access.connect(QHostAddress("10.3.0.1"), false, "guess", false), V::Wrong);
    EXPECT_EQ(access.wrongChecked(), OscAccess::kWrongBurst + 1);
    // A minute later, kWrongPerMinute more have been checked, whatever the number sent.
    checked = 0;
    // 600 steps of 100 ms make one minute, with 10 guesses each, 6000 in all; only about
    // kWrongPerMinute are checked, one either way for where the minute's edges fall.
    for (int s = 0; s < 600; ++s) {
        ms += 100;
        for (int i = 0; i < 10; ++i)
            checked += access.connect(QHostAddress(quint32(0x0A020000 + s * 10 + i)), false,
                                      "guess", true) == V::Wrong;
    }
    EXPECT_LE(checked, OscAccess::kWrongPerMinute + 1);
    EXPECT_GE(checked, OscAccess::kWrongPerMinute - 1);
    // One more interval frees a single check, which the newcomer's right passcode uses.
    ms += 60000 / OscAccess::kWrongPerMinute;
    EXPECT_EQ(access.connect(newTablet, false, "cue", true), V::Right) << "once the guessing stops";
}

TEST(Passcode, KeptOnlyAsASaltedHash) {
    const QString a = hashPasscode("cue 42"), b = hashPasscode("cue 42");
    EXPECT_TRUE(isPasscodeHash(a));
    EXPECT_FALSE(a.contains("cue 42"));
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_TRUE(passcodeMatches(a, "cue 42"));
    EXPECT_TRUE(passcodeMatches(b, "cue 42"));
    EXPECT_FALSE(passcodeMatches(a, "cue 43"));
    EXPECT_FALSE(passcodeMatches(a, ""));
    // A string shaped like a hash but not a valid one is not taken as a hash.
    EXPECT_FALSE(isPasscodeHash("pbkdf2-sha256$x$a$b"));

    // A passcode typed into the settings file by hand is hashed at the next start.
    QTemporaryDir dir;
    // Points user-scope settings at the temporary directory so the test never touches real
    // preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        // Each PrefsStore lives in its own block so writing, reading and checking use separate
        // instances.
        PrefsStore prefs;
        prefs.writeString("Remote", "OscPasscode", "by hand");
    }
    RemoteSettings read;
    {
        PrefsStore prefs;
        read = RemoteSettings::read(prefs);
    }
    EXPECT_TRUE(passcodeMatches(read.oscPasscode, "by hand"));
    PrefsStore prefs;
    // The hash, not the typed text, is written back to the settings file.
    EXPECT_EQ(prefs.readString("Remote", "OscPasscode", ""), read.oscPasscode);
    EXPECT_EQ(read.oscPort, 53100);
    EXPECT_FALSE(read.oscEnabled);
}

class OscServerTest : public ::testing::Test {
  protected:
    struct Taken {
        CommandId command;
        int cue;
    };
    void SetUp() override {
        // Records each emitted command in arrival order for the tests to check.
        QObject::connect(&server, &OscServer::command, [this](const ShowCommand& c) {
            taken.push_back({c.id, c.cueNumber});
        });
        // Returns the current `state`, so a test changes it and calls stateMayHaveChanged.
        server.setStateSource([this] { return state; });
    }
    bool start(const QString& allow = {}, const QString& passcode = {}) {
        // Port 0 takes any free port; the client is made anew so it sends to this start's port.
        if (!server.start(0, allow, passcode)) return false;
        client = std::make_unique<OscClient>(server.port());
        return true;
    }
    // Sends, then waits until the server handled it (a state request sent after it is answered).
    void sendAndSettle(const QString& address, const std::vector<QVariant>& args = {}) {
        client->send(address, args);
        settle();
    }
    void settle() {
        const int before = server.ignoredCount();
        // The server reads datagrams in order, so once this one is counted as ignored every
        // earlier one has been handled.
        client->sendRaw("x"); // malformed: counted once it was read, after what went before
        ASSERT_TRUE(OscClient::waitFor([&] { return server.ignoredCount() > before; }));
        // Counts the marker so ignored() reports only what the test sent.
        ignoredBySettling++;
    }
    int ignored() const { return server.ignoredCount() - ignoredBySettling; }

    OscServer server;
    std::unique_ptr<OscClient> client;
    std::vector<Taken> taken;
    RemoteState state;
    int ignoredBySettling = 0;
};

TEST_F(OscServerTest, CommandsAndButtonPresses) {
    ASSERT_TRUE(start());
    sendAndSettle("/tambrel/go");
    // An argument of 1 is a button press and is taken; 0 below is its release and is not.
    sendAndSettle("/tambrel/fadeall", {1});
    sendAndSettle("/tambrel/stop", {0}); // a button let go: nothing
    // A cue number given as the string "4" is taken as cue 4.
    sendAndSettle("/tambrel/select", {QStringLiteral("4")});
    client->sendRaw(encodeOscMessage("/tambrel/next", {}) + QByteArray()); // plain
    settle();
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].command, CommandId::Go);
    EXPECT_EQ(taken[1].command, CommandId::FadeAll);
    EXPECT_EQ(taken[2].command, CommandId::Select);
    EXPECT_EQ(taken[2].cue, 4);
    EXPECT_EQ(taken[3].command, CommandId::Next);
    EXPECT_EQ(ignored(), 0);
}

TEST_F(OscServerTest, NonsenseChangesNothingAndIsCounted) {
    ASSERT_TRUE(start());
    const struct {
        const char* address;
        std::vector<QVariant> args;
    } cases[] = {
        {"/tambrel/launch", {}}, // unknown command
        {"/other/go", {}},       // not ours
        {"/tambrel/go", {1, 2}}, // too many arguments
        {"/tambrel/go", {QStringLiteral("now")}},
        {"/tambrel/select", {}}, // which cue?
        {"/tambrel/select", {0}},
        {"/tambrel/select", {-3}},
        {"/tambrel/select", {2.5}},
        {"/tambrel/select", {QStringLiteral("two")}},
        {"/tambrel/state", {1}},
    };
    for (const auto& c : cases)
        client->send(c.address, c.args);
    // 5000 bytes of 0xff decode as nothing and are counted once.
    client->sendRaw(QByteArray(5000, '\xff'));
    settle();
    EXPECT_TRUE(taken.empty());
    // Each case is ignored once, plus the raw datagram.
    EXPECT_EQ(ignored(), int(std::size(cases)) + 1);
}

TEST_F(OscServerTest, StateAnswersAndSubscriptions) {
    ASSERT_TRUE(start());
    // The reply carries these five fields in this order.
    state = {3, "Doorbell", "3 Doorbell", "1 Rain", "00:04"};
    client->send("/tambrel/state");
    OscMessage reply = client->nextReply("/tambrel/state");
    ASSERT_EQ(reply.args.size(), 5u);
    EXPECT_EQ(reply.args[0], QVariant(3));
    EXPECT_EQ(reply.args[1].toString(), "Doorbell");
    EXPECT_EQ(reply.args[2].toString(), "3 Doorbell");
    EXPECT_EQ(reply.args[3].toString(), "1 Rain");
    EXPECT_EQ(reply.args[4].toString(), "00:04");

    const QString token = client->subscribe();
    ASSERT_FALSE(token.isEmpty());
    // Completing a subscription sends the state at once.
    ASSERT_FALSE(client->nextReply("/tambrel/state").address.isEmpty()); // the state at once
    state.timeLeft = "00:03";
    server.stateMayHaveChanged();
    reply = client->nextReply("/tambrel/state");
    ASSERT_EQ(reply.args.size(), 5u);
    EXPECT_EQ(reply.args[4].toString(), "00:03");
    // With nothing changed, nothing arrives within 200 ms.
    server.stateMayHaveChanged(); // nothing changed: nothing sent
    EXPECT_TRUE(client->nextReply("/tambrel/state", 200).address.isEmpty());
    client->send("/tambrel/subscribe", {token}); // a renewal: no state sent for it
    EXPECT_TRUE(client->nextReply("/tambrel/state", 200).address.isEmpty());
    // A wrong token is ignored and counted, and the subscription stays, as the next reply shows.
    client->send("/tambrel/unsubscribe", {QStringLiteral("not the token")});
    settle();
    EXPECT_EQ(ignored(), 1);
    state.timeLeft = "00:02.5";
    server.stateMayHaveChanged();
    EXPECT_FALSE(client->nextReply("/tambrel/state").address.isEmpty());
    client->send("/tambrel/unsubscribe", {token});
    settle();
    state.timeLeft = "00:02";
    server.stateMayHaveChanged();
    // After the real token unsubscribes, changes are no longer sent.
    EXPECT_TRUE(client->nextReply("/tambrel/state", 200).address.isEmpty());
}

TEST_F(OscServerTest, OtherMachinesOnlyWhenAllowedAndConnected) {
    // This test's sender, 127.0.0.1, plays another machine.
    server.accessRules().setLoopbackInterfaces({});
    ASSERT_TRUE(start());
    sendAndSettle("/tambrel/go");
    client->send("/tambrel/state");
    settle();
    EXPECT_TRUE(taken.empty()) << "not on the allow list";
    // Both the command and the state request are ignored.
    EXPECT_EQ(ignored(), 2);
    EXPECT_TRUE(client->replies().empty()) << "and told nothing";

    const QString hash = hashPasscode("sesame");
    ASSERT_TRUE(start("127.0.0.1", hash));
    sendAndSettle("/tambrel/go");
    EXPECT_TRUE(taken.empty()) << "allowed, but not connected";
    client->send("/tambrel/connect", {QStringLiteral("sesam")});
    // The reply's argument is 0 for a wrong passcode and 1 for a right one.
    EXPECT_EQ(client->nextReply("/tambrel/connected").args.at(0), QVariant(0));
    sendAndSettle("/tambrel/go");
    EXPECT_TRUE(taken.empty()) << "a wrong passcode connects nobody";

    // The right passcode comes after a new start, since the address that gave the wrong one would
    // be made to wait.
    ASSERT_TRUE(start("127.0.0.1", hash));
    client->send("/tambrel/connect", {QStringLiteral("sesame")});
    EXPECT_EQ(client->nextReply("/tambrel/connected").args.at(0), QVariant(1));
    sendAndSettle("/tambrel/go");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].command, CommandId::Go);
}

TEST_F(OscServerTest, APortInUseIsReported) {
    ASSERT_TRUE(start());
    OscServer second;
    // The same port is refused while the first server holds it, with an error string and no
    // listening.
    EXPECT_FALSE(second.start(server.port(), {}, {}));
    EXPECT_FALSE(second.errorString().isEmpty());
    EXPECT_FALSE(second.listening());
}

// The port is open only where the allow list needs it: loopback alone when it names nobody,
// and never a family it does not name (an IPv4 list opens no IPv6 socket).
TEST(OscServerListening, OnlyTheFamiliesTheAllowListNames) {
    const struct {
        const char* allow;
        QStringList where;
    } cases[] = {
        {"", {"127.0.0.1"}},
        {"192.168.1.0/24", {"0.0.0.0"}},
        {"::ffff:192.168.1.20", {"0.0.0.0"}},
        {"fd00::/64", {"::", "127.0.0.1"}},
        {"192.168.1.20 fd00::7", {"any"}},
    };
    QUdpSocket six;
    six.setProxy(QNetworkProxy::NoProxy);
    // Binding IPv6 loopback shows whether this machine has IPv6 at all.
    const bool hasIPv6 = six.bind(QHostAddress::LocalHostIPv6, 0);
    for (const auto& c : cases) {
        // Cases that name IPv6 need it to start.
        if (!hasIPv6 && QString(c.allow).contains(':')) continue; // a machine without IPv6
        OscServer server;
        ASSERT_TRUE(server.start(0, c.allow, {})) << c.allow;
        EXPECT_EQ(server.listenedOn(), c.where) << c.allow;
        // Nothing answers on the family left closed.
        if (hasIPv6 && !c.where.contains("::") && !c.where.contains("any")) {
            QTcpSocket tcp;
            tcp.setProxy(QNetworkProxy::NoProxy);
            tcp.connectToHost(QHostAddress::LocalHostIPv6, server.port());
            EXPECT_FALSE(tcp.waitForConnected(1000)) << c.allow;
        }
    }
}
