#pragma once
// The OSC remote control: listens on one UDP port on the user-interface thread and turns
// "/tambrel/<command>" messages into commands. Only the local machine is heard unless other
// addresses are allowed (then the port is open on every interface); a message from anyone
// else, or one that is malformed or unknown, changes nothing and is counted.
//
// Messages: /tambrel/go, stop, pause, resume, rewind, fade, fadeall, stopall, next, previous,
// select <cue number>; /tambrel/state (answered with the state), /tambrel/subscribe and
// /tambrel/unsubscribe (the state is sent whenever it changes), /tambrel/connect <passcode>
// (answered with /tambrel/connected 1 or 0). A command may carry one number, as a button's
// press (non-zero) or release (zero, and ignored).
#include "osc_access.h"
#include "remote_command.h"

#include <QObject>
#include <QUdpSocket>
#include <functional>
#include <vector>

struct OscMessage;

class OscServer : public QObject {
    Q_OBJECT
  public:
    static constexpr quint16 kDefaultPort = 53100;
    static constexpr int kMaxSubscribers = 32;

    explicit OscServer(QObject* parent = nullptr);
    // Listens on `port` (0: any free port); false, with errorString(), when it cannot.
    // `allowList` and `passcodeHash` as the settings hold them.
    bool start(quint16 port, const QString& allowList, const QString& passcodeHash);
    void stop();
    bool listening() const { return socket.state() == QAbstractSocket::BoundState; }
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
    void command(RemoteCommand command, int cueNumber);
    void ignoredChanged(int count);

  private:
    struct Peer {
        QHostAddress address;
        quint16 port;
        bool operator==(const Peer&) const = default;
    };
    void readPending();
    void handle(const OscMessage& message, const Peer& from);
    bool handleCommand(const OscMessage& message, RemoteCommand command);
    void ignore();
    void send(const Peer& to, const QByteArray& datagram);
    void sendState(const Peer& to, const RemoteState& state);
    void publishState();

    QUdpSocket socket;
    OscAccess access;
    QString error;
    QStringList badEntries;
    int ignored = 0;
    std::function<RemoteState()> stateSource;
    std::vector<Peer> subscribers;
    RemoteState lastPublished;
    bool publishQueued = false;
    bool reading = false;
};
