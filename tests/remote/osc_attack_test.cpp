// A sender on the show network can neither lock the real control surface out nor take it
// over. Loopback addresses play the machines of the show network: 127.0.0.2 is the operator's
// tablet, the others belong to someone who forges, guesses and floods.
#include "osc_client.h"
#include "osc_server.h"
#include "passcode.h"

#include <QNetworkProxy>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Argument `i` of a message, or an invalid value when it has fewer.
QVariant arg(const OscMessage& m, size_t i) {
    return i < m.args.size() ? m.args[i] : QVariant();
}

const QHostAddress kTablet("127.0.0.2");

QHostAddress stranger(int n) {
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + n));
}

class OscAttack : public ::testing::Test {
  protected:
    void SetUp() override {
        QObject::connect(&server, &OscServer::command, [this](const ShowCommand& c) {
            taken.push_back({c.id, c.cueNumber});
        });
        server.setStateSource([this] { return state; });
        // Only an address outside loopback is this machine here.
        server.accessRules().setLocalNetworks({QHostAddress::parseSubnet("10.255.255.255/32")});
    }
    void start(const QString& passcode = QStringLiteral("sesame")) {
        ASSERT_TRUE(server.start(0, QStringLiteral("127.0.0.0/8"),
                                 passcode.isEmpty() ? QString() : hashPasscode(passcode)));
        ASSERT_TRUE(server.listeningOverTcp());
    }
    // Waits until what `client` sent before has been read: a state request after it is answered.
    static bool settled(OscClient& client) {
        client.send("/tambrel/state");
        return !client.nextReply("/tambrel/state").address.isEmpty();
    }
    struct Taken {
        CommandId command;
        int cue;
    };
    OscServer server;
    std::vector<Taken> taken;
    RemoteState state{1, "Rain", "", "", "00:08"};
};

} // namespace

// Wrong passcodes from five other addresses, again and again, never keep the tablet's right
// one out: only the sender of a wrong passcode waits.
TEST_F(OscAttack, WrongPasscodesFromOthersNeverLockTheTabletOut) {
    start();
    std::vector<std::unique_ptr<OscClient>> guessers;
    guessers.reserve(5);
    for (int i = 0; i < 5; ++i)
        guessers.push_back(std::make_unique<OscClient>(server.port(), stranger(i)));
    int accepted = 0;
    constexpr int kTries = 10;
    for (int round = 0; round < kTries; ++round) {
        for (auto& g : guessers)
            g->send("/tambrel/connect", {QStringLiteral("guess %1").arg(round)});
        OscClient tablet(server.port(), kTablet);
        tablet.send("/tambrel/connect", {QStringLiteral("sesame")});
        const OscMessage answer = tablet.nextReply("/tambrel/connected");
        if (answer.args.size() == 1 && answer.args[0] == QVariant(1)) ++accepted;
    }
    EXPECT_EQ(accepted, kTries);
}

// A subscription is made only by a sender that receives at its address: a request whose
// sender never echoes the token (as when the request was forged in another's name) makes the
// program send one small confirmation there, and never its state.
TEST_F(OscAttack, AForgedSubscribeSendsNoState) {
    start(QString());
    std::vector<std::unique_ptr<OscClient>> victims;
    victims.reserve(40);
    for (int i = 0; i < 40; ++i) {
        victims.push_back(std::make_unique<OscClient>(server.port(), stranger(i % 8)));
        victims.back()->send("/tambrel/subscribe");
    }
    OscClient tablet(server.port(), kTablet);
    ASSERT_FALSE(tablet.subscribe().isEmpty());
    ASSERT_FALSE(tablet.nextReply("/tambrel/state").address.isEmpty());
    for (int change = 0; change < 3; ++change) {
        state.timeLeft = QStringLiteral("00:0%1").arg(7 - change);
        server.stateMayHaveChanged();
        EXPECT_EQ(arg(tablet.nextReply("/tambrel/state"), 4).toString(), state.timeLeft);
    }
    int confirmations = 0, states = 0;
    for (auto& v : victims)
        for (const OscMessage& m : v->replies()) {
            confirmations += m.address == "/tambrel/confirm";
            states += m.address == "/tambrel/state";
        }
    EXPECT_EQ(states, 0);
    EXPECT_LE(confirmations, 40);
    // A token echoed from another port is not the subscriber's.
    OscClient other(server.port(), kTablet);
    const QString token = tablet.subscribe();
    other.send("/tambrel/subscribe", {token});
    EXPECT_TRUE(settled(other));
    state.timeLeft = "00:01";
    server.stateMayHaveChanged();
    EXPECT_FALSE(tablet.nextReply("/tambrel/state").address.isEmpty());
    for (const OscMessage& m : other.replies())
        EXPECT_NE(arg(m, 4).toString(), "00:01") << "state sent to an unconfirmed port";

    // With a passcode, a sender that has not connected gets nothing at all.
    start();
    OscClient unconnected(server.port(), stranger(1));
    unconnected.send("/tambrel/subscribe");
    EXPECT_TRUE(unconnected.nextReply("/tambrel/confirm", 300).address.isEmpty());
}

// Once the tablet has connected over TCP, a datagram forged with the tablet's address (here:
// sent from it by someone else) commands nothing: the passcode binds to the connection.
TEST_F(OscAttack, ATabletConnectedOverTcpCannotBeImpersonated) {
    start();
    OscStreamClient tablet(server.port(), kTablet);
    ASSERT_TRUE(tablet.connected());
    tablet.send("/tambrel/go");
    tablet.send("/tambrel/connect", {QStringLiteral("sesame")});
    ASSERT_EQ(arg(tablet.nextReply("/tambrel/connected"), 0), QVariant(1));
    tablet.send("/tambrel/select", {3});
    tablet.send("/tambrel/state");
    ASSERT_FALSE(tablet.nextReply("/tambrel/state").address.isEmpty());
    ASSERT_EQ(taken.size(), 1u) << "the GO before the passcode is not taken";
    EXPECT_EQ(taken[0].command, CommandId::Select);
    EXPECT_EQ(taken[0].cue, 3);

    OscClient forger(server.port(), kTablet);
    forger.send("/tambrel/select", {5});
    forger.send("/tambrel/go");
    tablet.send("/tambrel/state");
    ASSERT_FALSE(tablet.nextReply("/tambrel/state").address.isEmpty());
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(taken.size(), 1u) << "a forged datagram was taken as the tablet's";

    // Over TCP a subscription lasts as long as the connection.
    tablet.send("/tambrel/subscribe");
    ASSERT_FALSE(tablet.nextReply("/tambrel/state").address.isEmpty());
    state.timeLeft = "00:02";
    server.stateMayHaveChanged();
    EXPECT_EQ(arg(tablet.nextReply("/tambrel/state"), 4).toString(), "00:02");

    // A stream that is not OSC is closed; a length past the limit too.
    OscStreamClient junk(server.port(), stranger(2));
    ASSERT_TRUE(junk.connected());
    junk.sendRaw(QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(100, 'x'));
    EXPECT_TRUE(junk.closed());
    ASSERT_TRUE(server.start(0, QStringLiteral("127.0.0.2"), {}));
    OscStreamClient notListed(server.port(), stranger(4));
    EXPECT_TRUE(notListed.closed());
}

// Junk as fast as one thread can send it, from an address that may not command and from one
// that is listed but never connected, while the tablet asks for the state every 20 ms: the
// tablet is answered.
TEST_F(OscAttack, AFloodOfJunkDoesNotCrowdOutTheTablet) {
    start();
    OscClient tablet(server.port(), kTablet);
    tablet.send("/tambrel/connect", {QStringLiteral("sesame")});
    ASSERT_EQ(arg(tablet.nextReply("/tambrel/connected"), 0), QVariant(1));

    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    const quint16 port = server.port();
    std::thread flood([&] {
        QUdpSocket listed, notListed;
        listed.setProxy(QNetworkProxy::NoProxy);
        notListed.setProxy(QNetworkProxy::NoProxy);
        listed.bind(stranger(3), 0);
        notListed.bind(QHostAddress("127.0.0.1"), 0);
        const QByteArray junk(200, '\x5a');
        const QByteArray go = encodeOscMessage("/tambrel/go", {});
        const QByteArray wrong = encodeOscMessage("/tambrel/connect", {QStringLiteral("x")});
        for (long n = 0; flooding; ++n) {
            const QByteArray& what = n % 3 == 0 ? junk : n % 3 == 1 ? go : wrong;
            (n % 2 ? listed : notListed).writeDatagram(what, QHostAddress::LocalHost, port);
            ++sent;
        }
    });
    constexpr int kRequests = 30;
    int answered = 0;
    for (int i = 0; i < kRequests; ++i) {
        tablet.send("/tambrel/state");
        if (!tablet.nextReply("/tambrel/state", 1000).address.isEmpty()) ++answered;
        QThread::msleep(20);
    }
    flooding = false;
    flood.join();
    std::printf("[ flood    ] %ld junk datagrams sent, %d of %d state requests answered, "
                "%d ignored\n",
                sent.load(), answered, kRequests, server.ignoredCount());
    EXPECT_GE(answered, kRequests * 9 / 10);
    EXPECT_TRUE(taken.empty()) << "a GO from a sender that never connected was taken";
}
