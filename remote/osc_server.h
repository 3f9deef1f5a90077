#pragma once
// The OSC remote control: listens on one port, over UDP and over TCP, on the user-interface
// thread and turns "/tambrel/<command>" messages into commands. Only the local machine is
// heard unless other addresses are allowed (then the port is open on every interface); a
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
// <token> ends it.
//
// Over TCP a passcode binds to the connection: nobody else can send on it, whereas a UDP
// sender's address may be forged once it has connected. A wrong passcode makes only the
// sender that sent it (the UDP address, or the TCP connection) wait before the next try.
//
// Under a flood the socket is read for a few milliseconds each turn of the event loop; what
// comes from a sender that may not be heard, or (with a passcode) is anything but a connect
// from one that has not connected, is dropped before it is decoded, and each sender's
// datagrams beyond a few in one turn are dropped, so that one sender cannot crowd out another.
#include "osc_access.h"
#include "remote_command.h"
#include "udp_port.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <unordered_map>
#include <vector>

class QTcpSocket;

struct OscMessage;

class OscServer : public QObject {
    Q_OBJECT
  public:
    static constexpr quint16 kDefaultPort = 53100;
    static constexpr int kMaxSubscribers = 32;     // UDP, waiting to confirm or subscribed
    static constexpr int kMaxStreams = 16;         // TCP connections at once
    static constexpr int kSubscriptionMs = 60000;  // a UDP subscription without renewal
    static constexpr int kConfirmMs = 10000;       // a token not echoed within this is void
    static constexpr int kMaxPacket = 65536;       // bytes of one packet over TCP
    static constexpr int kReadMsPerTurn = 4;       // reading the UDP socket in one turn
    static constexpr int kDatagramsPerSender = 16; // decoded from one sender in one turn

    explicit OscServer(QObject* parent = nullptr);
    // Listens on `port` (0: any free port); false, with errorString(), when it cannot.
    // `allowList` and `passcodeHash` as the settings hold them.
    bool start(quint16 port, const QString& allowList, const QString& passcodeHash);
    void stop();
    bool listening() const { return socket.isBound(); }
    bool listeningOverTcp() const { return streamServer.isListening(); }
    quint16 port() const { return socket.localPort(); }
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
    };
    struct Stream {
        QTcpSocket* socket = nullptr;
        QString source; // who waits after a wrong passcode on it
        QByteArray pending;
        bool connected = false;
        bool subscribed = false;
    };
    struct UdpSubscriber {
        QHostAddress address;
        quint16 port = 0;
        QString token;
        bool confirmed = false;
        QElapsedTimer renewed;
    };
    // What the cheap check knows of a sender, kept until the access rules change.
    struct SenderVerdict {
        bool heard = false;    // this machine or listed
        bool commands = false; // its commands are taken
        QHostAddress address;
        QString source;
    };
    void readPending();
    const SenderVerdict& verdictOn(const RawAddress& from);
    bool worthDecoding(const SenderVerdict& sender, const char* data, int size) const;
    void acceptStreams();
    void readStream(QTcpSocket* socket);
    void dropStream(QTcpSocket* socket);
    Stream* streamOf(const QTcpSocket* socket);
    void handle(const OscMessage& message, const Peer& from);
    bool mayCommand(const Peer& from);
    void subscribe(const OscMessage& message, const Peer& from);
    void unsubscribe(const OscMessage& message, const Peer& from);
    void forgetExpiredSubscribers();
    bool handleCommand(const OscMessage& message, CommandId command);
    void ignore(int count = 1);
    void send(const Peer& to, const QByteArray& packet);
    void sendState(const Peer& to, const RemoteState& state);
    void publishState();

    UdpPort socket;
    QTcpServer streamServer;
    std::vector<Stream> streams;
    int streamsOpened = 0;
    OscAccess access;
    QString error;
    QStringList badEntries;
    int ignored = 0;
    std::function<RemoteState()> stateSource;
    std::vector<UdpSubscriber> subscribers;
    RemoteState lastPublished;
    bool publishQueued = false;
    bool reading = false;
    std::unordered_map<RawAddress, SenderVerdict, RawAddressHash> verdicts;
    std::unordered_map<RawAddress, int, RawAddressHash> decodedThisTurn;
    std::vector<ReceivedDatagram> batch;
};
