#pragma once
// OSC on one port, over UDP (osc_datagrams.h) and over TCP (osc_streams.h), on the
// user-interface thread. Only the local machine is heard unless other addresses are allowed;
// the port is then open on every interface of the families the allow list names (IPv4, IPv6
// or both), and otherwise on loopback only.
//
// The passcode is taken here: "/tambrel/connect <passcode>" is answered with
// "/tambrel/connected 1" or "0". Over TCP it binds to the connection: nobody else can send on
// it, whereas a UDP sender's address may be forged once it has connected. Any other message
// is handed on only from a sender whose commands are taken (osc_access.h); the rest, and
// whatever the sockets refuse, is counted as refused.
#include "osc_access.h"
#include "osc_datagrams.h"
#include "osc_peer.h"
#include "osc_streams.h"
#include "udp_port.h"

#include <QStringList>
#include <memory>
#include <vector>

class QTcpServer;

class OscTransport : private OscInbox {
  public:
    // What is read and allowed goes to `to`.
    explicit OscTransport(OscInbox& to);
    ~OscTransport();
    OscTransport(const OscTransport&) = delete;
    OscTransport& operator=(const OscTransport&) = delete;

    // Listens on `port` (0: any free port); false, with errorString(), when it cannot.
    // `allowList` and `passcodeHash` as the settings hold them.
    bool start(quint16 port, const QString& allowList, const QString& passcodeHash);
    // Every socket closed, every connection too (the inbox is not told of those).
    void stop();
    bool listening() const { return !ports.empty(); }
    bool listeningOverTcp() const { return !listeners.empty(); }
    quint16 port() const { return ports.empty() ? 0 : ports.front()->localPort(); }
    // The addresses listened on (UDP and TCP alike): 127.0.0.1, 0.0.0.0, :: (IPv6 only) or
    // :: with IPv4 too (shown as "any").
    QStringList listenedOn() const;
    void setProveMs(int ms) { streams.setProveMs(ms); }
    QString errorString() const { return error; }
    // Entries of the allow list that are not addresses (they are left out).
    const QStringList& badAllowEntries() const { return badEntries; }
    OscAccess& accessRules() { return access; }

    // Whether the commands of `from` are taken now.
    bool mayCommand(const OscPeer& from) const;
    void send(const OscPeer& to, const QByteArray& packet);

  private:
    void take(const OscMessage& message, const OscPeer& from) override;
    void refuse(int count) override { inbox.refuse(count); }
    void streamClosed(const QTcpSocket* stream) override { inbox.streamClosed(stream); }
    bool listen(const QHostAddress& where, quint16 port);
    void connectPeer(const OscMessage& message, const OscPeer& from);

    OscInbox& inbox;
    OscAccess access;
    OscDatagrams datagrams{access, *this};
    OscStreams streams{access, *this};
    std::vector<std::unique_ptr<UdpPort>> ports;
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    QString error;
    QStringList badEntries;
};
