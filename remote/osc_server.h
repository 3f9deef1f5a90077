#pragma once
// The OSC remote control: turns "/tambrel/<command>" messages into commands. The messages
// come over UDP and TCP on one port (osc_transport.h: who is heard, the passcode, the limits
// under a flood); a message that is malformed or unknown, or from a sender not allowed,
// changes nothing and is counted.
//
// Messages: /tambrel/go, stop, pause, resume, rewind, fade, fadeall, stopall, next, previous,
// select <cue number>; /tambrel/state (answered with the state); /tambrel/connect <passcode>
// (answered with /tambrel/connected 1 or 0); /tambrel/subscribe and /tambrel/unsubscribe
// (osc_subscribers.h). A command may carry one number, as a button's press (non-zero) or
// release (zero, and ignored).
#include "osc_peer.h"
#include "osc_subscribers.h"
#include "osc_transport.h"
#include "remote_command.h"

#include <QObject>
#include <functional>

class OscServer : public QObject, private OscInbox {
    Q_OBJECT
  public:
    static constexpr quint16 kDefaultPort = 53100;

    explicit OscServer(QObject* parent = nullptr) : QObject(parent) {}
    // Listens on `port` (0: any free port); false, with errorString(), when it cannot.
    // `allowList` and `passcodeHash` as the settings hold them.
    bool start(quint16 port, const QString& allowList, const QString& passcodeHash);
    void stop();
    bool listening() const { return transport.listening(); }
    bool listeningOverTcp() const { return transport.listeningOverTcp(); }
    quint16 port() const { return transport.port(); }
    // The addresses listened on (osc_transport.h).
    QStringList listenedOn() const { return transport.listenedOn(); }
    // How long a TCP connection has to prove itself before it is closed.
    void setProveMs(int ms) { transport.setProveMs(ms); }
    QString errorString() const { return transport.errorString(); }
    // Entries of the allow list that are not addresses (they are left out).
    const QStringList& badAllowEntries() const { return transport.badAllowEntries(); }
    // Messages ignored since the start: malformed, unknown, or from a sender not allowed.
    int ignoredCount() const { return ignored; }
    OscAccess& accessRules() { return transport.accessRules(); }

    // Where the state comes from, for answers and for subscribers.
    void setStateSource(std::function<RemoteState()> source) { stateSource = std::move(source); }
    // Something shown may have changed: subscribers get the state if it differs from the
    // last they were sent (looked at once the current event is handled).
    void stateMayHaveChanged();

  signals:
    void command(const ShowCommand& command);
    void ignoredChanged(int count);

  private:
    void take(const OscMessage& message, const OscPeer& from) override;
    void refuse(int count) override;
    void streamClosed(const QTcpSocket* stream) override { subscribers.forget(stream); }
    bool handleCommand(const OscMessage& message, CommandId command);
    void sendState(const OscPeer& to);
    void publishState();

    OscTransport transport{*this};
    OscSubscribers subscribers{transport};
    std::function<RemoteState()> stateSource;
    int ignored = 0;
    bool publishQueued = false;
};
