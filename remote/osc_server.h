#pragma once
// The OSC remote control: listens on one port, over UDP and over TCP, on the user-interface
// thread and turns "/tambrel/<command>" messages into commands. Only the local machine is
// heard unless other addresses are allowed; the port is then open on every interface of the
// families the allow list names (IPv4, IPv6 or both), and otherwise on loopback only. A
// message from anyone else, or one that is malformed or unknown, changes nothing and is
// counted.
//
// Messages: /tambrel/go, stop, pause, resume, rewind, fade, fadeall, stopall, next, previous,
// select <cue number>; /tambrel/state (answered with the state); /tambrel/connect <passcode>
// (answered with /tambrel/connected 1 or 0). A command may carry one number, as a button's
// press (non-zero) or release (zero, and ignored).
//
// Subscriptions (the state sent whenever it changes): over TCP, /tambrel/subscribe holds for
// as long as the connection. Over UDP, whose sender address anybody may forge, the sender
// first proves that it receives: /tambrel/subscribe is answered with /tambrel/confirm
// <token>, and /tambrel/subscribe <token> subscribes; the same message at least once a
// minute keeps the subscription (it ends a minute after the last), and /tambrel/unsubscribe
// <token> ends it. One address holds a few at most, and when all are taken a request waiting
// to confirm gives way, then one of a sender that never connected to one that did, then one
// of the address holding the most: nobody can hold them all.
//
// Over TCP a passcode binds to the connection: nobody else can send on it, whereas a UDP
// sender's address may be forged once it has connected. A connection must prove itself (the
// passcode, or with none any OSC message) within a few seconds or it is closed; one address
// holds a few connections at most, and when all are taken a new one takes the place of the
// oldest that has not proved itself, never of one that has.
//
// Under a flood the socket is read for a few milliseconds each turn of the event loop; what
// comes from a sender that may not be heard, or (with a passcode) is anything but a connect
// from one that has not connected, is dropped before it is decoded; each sender's datagrams
// beyond a few in one turn are dropped, so that one sender cannot crowd out another; and the
// work for senders that may not command (new addresses looked up, connects read) has a bound
// per turn, whatever the number of addresses they come from.
#include "osc_access.h"
#include "remote_command.h"
#include "udp_port.h"
#include "udp_subscriptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QTcpSocket;

struct OscMessage;

class OscServer : public QObject {
    Q_OBJECT
  public:
    static constexpr quint16 kDefaultPort = 53100;
    static constexpr int kMaxSubscribers = UdpSubscriptions::kMaxSubscribers;
    static constexpr int kSubscribersPerAddress = UdpSubscriptions::kSubscribersPerAddress;
    static constexpr int kMaxStreams = 16; // TCP connections at once
    static constexpr int kStreamsPerAddress = 4;
    static constexpr int kProveMs = 5000; // a TCP connection's time to prove itself
    static constexpr int kSubscriptionMs = UdpSubscriptions::kSubscriptionMs;
    static constexpr int kConfirmMs = UdpSubscriptions::kConfirmMs;
    static constexpr int kMaxPacket = 65536;       // bytes of one packet over TCP
    static constexpr int kReadMsPerTurn = 4;       // reading the UDP socket in one turn
    static constexpr int kDatagramsPerSender = 16; // decoded from one sender in one turn
    static constexpr int kNewSendersPerTurn = 64;  // addresses looked up for the first time
    static constexpr int kStrangersPerTurn = 16;   // connects read from senders not connected
    static constexpr int kMaxSenders = 4096;       // addresses whose verdict is kept

    explicit OscServer(QObject* parent = nullptr);
    ~OscServer() override;
    // Listens on `port` (0: any free port); false, with errorString(), when it cannot.
    // `allowList` and `passcodeHash` as the settings hold them.
    bool start(quint16 port, const QString& allowList, const QString& passcodeHash);
    void stop();
    bool listening() const { return !ports.empty(); }
    bool listeningOverTcp() const { return !listeners.empty(); }
    quint16 port() const { return ports.empty() ? 0 : ports.front()->localPort(); }
    // The addresses listened on (UDP and TCP alike): 127.0.0.1, 0.0.0.0, :: (IPv6 only) or
    // :: with IPv4 too (shown as "any").
    QStringList listenedOn() const;
    // How long a TCP connection has to prove itself before it is closed.
    void setProveMs(int ms) { proveMs = ms; }
    QString errorString() const { return error; }
    // Entries of the allow list that are not addresses (they are left out).
    const QStringList& badAllowEntries() const { return badEntries; }
    // Messages ignored since the start: malformed, unknown, or from a sender not allowed.
    int ignoredCount() const { return ignored; }
    OscAccess& accessRules() { return access; }

    // Where the state comes from, for answers and for subscribers.
    void setStateSource(std::function<RemoteState()> source) { stateSource = std::move(source); }
    // Something shown may have changed: subscribers get the state if it differs from the
    // last they were sent (looked at once the current event is handled).
    void stateMayHaveChanged();

  signals:
    void command(const ShowCommand& command);
    void ignoredChanged(int count);

  private:
    // Who sent a message, and where an answer goes: a UDP address and port, or a TCP stream.
    struct Peer {
        QHostAddress address;
        quint16 port = 0;
        QTcpSocket* stream = nullptr;
        UdpPort* via = nullptr; // the UDP socket an answer goes out of
        bool local = false;     // arrived on the loopback interface
    };
    struct Stream {
        QTcpSocket* socket = nullptr;
        int number = 0; // in the order opened
        bool local = false;
        QByteArray pending;
        bool connected = false; // the passcode was given on it
        bool spoke = false;     // a well-formed OSC packet came on it
        bool subscribed = false;
    };
    // What the cheap check knows of a sender, kept until the access rules change.
    struct SenderVerdict {
        bool heard = false;    // listed
        bool commands = false; // its commands are taken
        QHostAddress address;
    };
    bool listen(const QHostAddress& where, quint16 port);
    void readPending(UdpPort* port);
    const SenderVerdict* verdictOn(const RawAddress& from, int& newSenders);
    const SenderVerdict& verdictOn(const RawAddress& from);
    static bool isConnect(const char* data, int size);
    void acceptStreams(QTcpServer* listener);
    bool admit(QTcpSocket* socket, bool local);
    bool proven(const Stream& stream) const;
    void closeIfUnproven(QTcpSocket* socket);
    void readStream(QTcpSocket* socket);
    void dropStream(QTcpSocket* socket);
    Stream* streamOf(const QTcpSocket* socket);
    void handle(const OscMessage& message, const Peer& from);
    bool mayCommand(const Peer& from);
    void subscribe(const OscMessage& message, const Peer& from);
    void unsubscribe(const OscMessage& message, const Peer& from);
    bool handleCommand(const OscMessage& message, CommandId command);
    void ignore(int count = 1);
    void send(const Peer& to, const QByteArray& packet);
    void sendState(const Peer& to, const RemoteState& state);
    void publishState();

    std::vector<std::unique_ptr<UdpPort>> ports;
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    std::vector<Stream> streams;
    int proveMs = kProveMs;
    int streamsOpened = 0;
    OscAccess access;
    QString error;
    QStringList badEntries;
    int ignored = 0;
    std::function<RemoteState()> stateSource;
    UdpSubscriptions subscriptions{
        [this](const QHostAddress& a) { return access.connectedOverUdp(a); }};
    RemoteState lastPublished;
    bool publishQueued = false;
    bool reading = false;
    std::unordered_map<RawAddress, SenderVerdict, RawAddressHash> verdicts;
    std::unordered_map<RawAddress, int, RawAddressHash> decodedThisTurn;
    std::vector<ReceivedDatagram> batch;
};
