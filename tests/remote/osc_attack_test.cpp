// A sender on the show network can neither lock the real control surface out nor take it
// over. Loopback addresses play the machines of the show network: 127.0.0.2 is the operator's
// tablet, the others belong to someone who forges, guesses and floods.
#include "osc_client.h"
#include "osc_server.h"
#include "passcode.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Argument `i` of a message, or an invalid value when it has fewer.
QVariant arg(const OscMessage& m, size_t i) {
    return i < m.args.size() ? m.args[i] : QVariant();
}

const QHostAddress kTablet("127.0.0.2");

// The attacker is another machine: its thread here must not take the show machine's time
// (the tests run beside others on few cores), only its socket's.
void likeAnotherMachine() {
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
}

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
        // Nothing that arrives here is this machine's: loopback plays the show network.
        server.accessRules().setLoopbackInterfaces({});
    }
    // The waits and the shared allowance of wrong passcodes stand still unless a test steps.
    void stillClock() {
        server.accessRules().setClock([this] { return ms; });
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
    // Sends a connect on a new TCP connection from `from`: 1 or 0 as answered, -1 when the
    // connection was closed (or refused) without an answer.
    int connectOnce(const QHostAddress& from, const QString& passcode) {
        OscStreamClient c(server.port(), from);
        if (!c.connected()) return -1;
        c.send("/tambrel/connect", {passcode});
        const OscMessage answer = c.replyOrClose("/tambrel/connected");
        return answer.args.size() == 1 ? answer.args[0].toInt() : -1;
    }
    OscServer server;
    std::vector<Taken> taken;
    RemoteState state{1, "Rain", "", "", "00:08"};
    qint64 ms = 0;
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

    // A stream that is not OSC is closed: a length past the limit, a zero length, or a packet
    // well framed but not OSC.
    const struct {
        const char* what;
        QByteArray bytes;
    } notOsc[] = {
        {"a length past the limit", QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(100, 'x')},
        {"a zero length", QByteArray(4, '\0') + QByteArray(8, 'x')},
        {"framed junk", frameOscPacket(QByteArray(64, 'x'))},
        {"framed text", frameOscPacket("GET / HTTP/1.1\r\n\r\n")},
    };
    for (const auto& c : notOsc) {
        OscStreamClient junk(server.port(), stranger(2));
        ASSERT_TRUE(junk.connected()) << c.what;
        junk.sendRaw(c.bytes);
        EXPECT_TRUE(junk.closed()) << c.what;
    }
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
        likeAnotherMachine();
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
        // The show machine's thread goes on reading while the tablet waits: a sleep here
        // would let the flood fill the socket's buffer, which the program itself never does.
        OscClient::waitFor([] { return false; }, 20);
    }
    flooding = false;
    flood.join();
    std::printf("[ flood    ] %ld junk datagrams sent, %d of %d state requests answered, "
                "%d ignored\n",
                sent.load(), answered, kRequests, server.ignoredCount());
    EXPECT_GE(answered, kRequests * 9 / 10);
    EXPECT_TRUE(taken.empty()) << "a GO from a sender that never connected was taken";
}

// A new connection for every guess, from thirty addresses: each address waits after its wrong
// passcode whatever connection it comes on, and all of them together get the shared
// allowance checked; a tablet that connected before still gets in, and so does a new one once
// the guessing stops.
TEST_F(OscAttack, GuessingOverNewConnectionsIsBoundForAllAddressesTogether) {
    stillClock();
    start();
    ASSERT_EQ(connectOnce(kTablet, "sesame"), 1);
    constexpr int kGuesses = 300;
    int answered = 0, refused = 0;
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < kGuesses; ++i) {
        const int answer =
            connectOnce(stranger(i % 30), QStringLiteral("%1").arg(i, 4, 10, QChar('0')));
        answered += answer == 0;
        refused += answer < 0;
        EXPECT_NE(answer, 1);
    }
    const int checked = server.accessRules().wrongChecked();
    std::printf("[ guesses  ] %d over new connections from 30 addresses in %lld ms: %d checked, "
                "%d answered unchecked, %d connections refused\n",
                kGuesses, took.elapsed(), checked, answered - checked, refused);
    EXPECT_EQ(checked, OscAccess::kWrongBurst);
    // The addresses whose guess was checked wait, and may not even connect meanwhile.
    EXPECT_EQ(refused, OscAccess::kWrongBurst * (kGuesses / 30 - 1));
    EXPECT_EQ(connectOnce(kTablet, "sesame"), 1) << "the tablet, connected before";
    EXPECT_EQ(connectOnce(stranger(40), "sesame"), 0) << "a new one while the allowance is spent";
    ms += 60000;
    EXPECT_EQ(connectOnce(stranger(40), "sesame"), 1) << "a new one once the guessing stops";
    // An address that guessed waits longer after each wrong passcode.
    const QHostAddress guesser = stranger(41);
    qint64 lastWait = 0;
    for (int n = 0; n < 4; ++n) {
        ASSERT_EQ(connectOnce(guesser, "wrong"), 0);
        qint64 wait = 0;
        while (connectOnce(guesser, "wrong") < 0 && wait < 60000) {
            ms += 250;
            wait += 250;
        }
        EXPECT_GT(wait, lastWait) << "after wrong passcode " << n + 1;
        lastWait = wait;
        ms += 60000; // the shared allowance refills
    }
}

// Connections that never prove themselves take no place from the tablet: sixteen idle ones
// leave room for it (the oldest of them is closed), one address holds four at most, a
// connection that proved itself keeps its place, and idle or trickling connections are closed
// after the time to prove themselves.
TEST_F(OscAttack, IdleConnectionsNeverLockTheTabletOut) {
    start();
    std::vector<std::unique_ptr<OscStreamClient>> idle;
    int refusedOverFour = 0;
    for (int a = 0; a < 4; ++a)
        for (int n = 0; n < 5; ++n) {
            idle.push_back(std::make_unique<OscStreamClient>(server.port(), stranger(a)));
            if (n < 4) {
                ASSERT_TRUE(idle.back()->connected());
            } else {
                refusedOverFour += idle.back()->closed();
            }
        }
    EXPECT_EQ(refusedOverFour, 4) << "a fifth connection from one address";
    int tabletIn = 0;
    for (int i = 0; i < 10; ++i)
        tabletIn += connectOnce(kTablet, "sesame") == 1;
    EXPECT_EQ(tabletIn, 10);

    // The tablet stays connected while connections keep coming from everywhere else.
    OscStreamClient tablet(server.port(), kTablet);
    ASSERT_TRUE(tablet.connected());
    tablet.send("/tambrel/connect", {QStringLiteral("sesame")});
    ASSERT_EQ(arg(tablet.nextReply("/tambrel/connected"), 0), QVariant(1));
    std::vector<std::unique_ptr<OscStreamClient>> more;
    for (int i = 0; i < 40; ++i) {
        more.push_back(std::make_unique<OscStreamClient>(server.port(), stranger(10 + i % 10)));
        more.back()->connected();
    }
    int stateAnswers = 0;
    for (int i = 0; i < 10; ++i) {
        tablet.send("/tambrel/state");
        stateAnswers += !tablet.nextReply("/tambrel/state").address.isEmpty();
    }
    EXPECT_EQ(stateAnswers, 10);

    // Idle, trickling, or wrong: closed once the time to prove itself is over.
    more.clear();
    idle.clear();
    server.setProveMs(200);
    OscStreamClient quiet(server.port(), stranger(20)), trickle(server.port(), stranger(21)),
        wrong(server.port(), stranger(22));
    ASSERT_TRUE(quiet.connected() && trickle.connected() && wrong.connected());
    wrong.send("/tambrel/connect", {QStringLiteral("open")});
    const QByteArray slow = frameOscPacket(encodeOscMessage("/tambrel/connect", {"sesame"}));
    for (int i = 0; i < slow.size() && trickle.connected(); ++i) {
        trickle.sendRaw(slow.mid(i, 1));
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(quiet.closed());
    EXPECT_TRUE(trickle.closed());
    EXPECT_TRUE(wrong.closed());
    EXPECT_FALSE(tablet.closed()) << "a proven connection stays";
}

// Without a passcode anyone listed may subscribe over UDP; still nobody can hold every
// subscription: one address holds four, the address holding the most gives one up to an
// address holding none, and a sender that connected takes the place of one that did not.
TEST_F(OscAttack, NobodyHoldsEverySubscription) {
    start(QString());
    // A refused request gets no token: the answer to a state request sent after it comes alone.
    const auto trySubscribe = [](OscClient& c) {
        c.send("/tambrel/subscribe");
        c.send("/tambrel/state");
        if (c.nextReply("/tambrel/state").address.isEmpty()) return false;
        QString token;
        for (const OscMessage& m : c.replies())
            if (m.address == "/tambrel/confirm" && m.args.size() == 1) token = m.args[0].toString();
        if (token.isEmpty()) return false;
        c.send("/tambrel/subscribe", {token});
        return !c.nextReply("/tambrel/state").address.isEmpty();
    };
    const struct {
        const char* what;
        int addresses, portsEach;
        bool tabletConnects;
        int attackerHolds;
    } cases[] = {
        {"one address, 32 ports", 1, 32, false, 4},
        {"eight addresses, four ports each", 8, 4, false, 32},
        {"32 addresses, one port each; the tablet connects", 32, 1, true, 32},
    };
    for (const auto& c : cases) {
        start(QString());
        std::vector<std::unique_ptr<OscClient>> attacker;
        int held = 0;
        for (int a = 0; a < c.addresses; ++a)
            for (int p = 0; p < c.portsEach; ++p) {
                attacker.push_back(std::make_unique<OscClient>(server.port(), stranger(a)));
                held += trySubscribe(*attacker.back());
            }
        EXPECT_EQ(held, c.attackerHolds) << c.what;
        OscClient tablet(server.port(), kTablet);
        if (c.tabletConnects) {
            tablet.send("/tambrel/connect", {QStringLiteral("anything")});
            ASSERT_EQ(arg(tablet.nextReply("/tambrel/connected"), 0), QVariant(1)) << c.what;
        }
        EXPECT_TRUE(trySubscribe(tablet)) << c.what;
        state.timeLeft = QString::fromLatin1(c.what);
        server.stateMayHaveChanged();
        EXPECT_EQ(arg(tablet.nextReply("/tambrel/state"), 4).toString(), state.timeLeft) << c.what;
    }
}

namespace {

// Sends `datagram` to `port` on 127.0.0.1 with `source` as its sender (any 127.x.y.z is this
// machine's), without a socket for each source.
void sendFrom(int fd, quint32 source, quint16 port, const QByteArray& datagram) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    iovec piece{const_cast<char*>(datagram.constData()), size_t(datagram.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr m{};
    m.msg_name = &to;
    m.msg_namelen = sizeof to;
    m.msg_iov = &piece;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(source);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    ::sendmsg(fd, &m, MSG_DONTWAIT);
}

} // namespace

// Wrong passcodes from a new address each (all of 127.0.0.0/8 is listed, as a /64 may be),
// 50,000 a second, while the connected tablet asks for the state every
// 20 ms: the tablet is answered, and the passcodes checked are the shared allowance only.
TEST_F(OscAttack, AFloodFromEverChangingAddressesLeavesTheTabletAnswered) {
    stillClock();
    start();
    OscClient tablet(server.port(), kTablet);
    tablet.send("/tambrel/connect", {QStringLiteral("sesame")});
    ASSERT_EQ(arg(tablet.nextReply("/tambrel/connected"), 0), QVariant(1));

    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    const quint16 port = server.port();
    std::thread flood([&] {
        likeAnotherMachine();
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const QByteArray wrong = encodeOscMessage("/tambrel/connect", {QStringLiteral("x")});
        std::mt19937 random(7);
        // 50,000 a second (as from another machine on the link, about 25 Mbit/s): here the
        // sender shares the show machine's cores, and unpaced it would take their time.
        auto next = std::chrono::steady_clock::now();
        while (flooding) {
            for (int n = 0; n < 50; ++n) {
                // 127.1.0.0 and up: never the tablet's address.
                sendFrom(fd, 0x7F000000u | (0x10000u + random() % 0xFE0000u), port, wrong);
                ++sent;
            }
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
        ::close(fd);
    });
    constexpr int kRequests = 100;
    int answered = 0;
    for (int i = 0; i < kRequests; ++i) {
        tablet.send("/tambrel/state");
        if (!tablet.nextReply("/tambrel/state", 1000).address.isEmpty()) ++answered;
        // The show machine's thread goes on reading while the tablet waits: a sleep here
        // would let the flood fill the socket's buffer, which the program itself never does.
        OscClient::waitFor([] { return false; }, 20);
    }
    flooding = false;
    flood.join();
    std::printf("[ flood    ] %ld wrong passcodes from new addresses, %d of %d state requests "
                "answered, %d passcodes checked\n",
                sent.load(), answered, kRequests, server.accessRules().wrongChecked());
    EXPECT_GE(answered, kRequests * 95 / 100);
    EXPECT_LE(server.accessRules().wrongChecked(), OscAccess::kWrongBurst);
}

// Wrong passcodes forged in datagrams with the tablet's address, and from many others until
// everything datagrams are allowed is spent: UDP cannot prove its sender, so the tablet waits
// over UDP, but over TCP, whose sender is proved, it gets in every time.
TEST_F(OscAttack, ForgedWrongPasscodesOverUdpLeaveATcpTabletIn) {
    stillClock();
    start();
    OscClient forger(server.port(), kTablet);
    std::vector<std::unique_ptr<OscClient>> others;
    for (int i = 0; i < 20; ++i)
        others.push_back(std::make_unique<OscClient>(server.port(), stranger(i)));
    constexpr int kTries = 30;
    int overTcp = 0, overUdp = 0;
    for (int i = 0; i < kTries; ++i) {
        int before = server.ignoredCount();
        forger.send("/tambrel/connect", {QStringLiteral("forged %1").arg(i)});
        others[size_t(i) % others.size()]->send("/tambrel/connect", {QStringLiteral("x")});
        ASSERT_TRUE(OscClient::waitFor([&] { return server.ignoredCount() >= before + 2; }));
        overTcp += connectOnce(kTablet, "sesame") == 1;
        // Over UDP the tablet's own connect is dropped unread (counted) or answered.
        OscClient udpTablet(server.port(), kTablet);
        before = server.ignoredCount();
        udpTablet.send("/tambrel/connect", {QStringLiteral("sesame")});
        OscClient::waitFor(
            [&] { return server.ignoredCount() > before || !udpTablet.replies().empty(); });
        for (const OscMessage& m : udpTablet.replies())
            overUdp += m.address == "/tambrel/connected" && arg(m, 0) == QVariant(1);
    }
    std::printf("[ forged   ] the tablet got in over TCP %d of %d, over UDP %d of %d\n", overTcp,
                kTries, overUdp, kTries);
    EXPECT_EQ(overTcp, kTries);
}
