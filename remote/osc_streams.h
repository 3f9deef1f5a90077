#pragma once
// The OSC connections over TCP. A connection must prove itself (the passcode, or with none
// any OSC message) within a few seconds or it is closed; one address holds a few connections
// at most, and when all are taken a new one takes the place of the oldest that has not proved
// itself, never of one that has. A connection that sends what is not OSC, or that reads too
// far behind what it is sent, is closed.
#include "osc_peer.h"

#include <QByteArray>
#include <QObject>
#include <vector>

class OscAccess;
class QTcpServer;

class OscStreams : public QObject {
  public:
    static constexpr int kMaxStreams = 16; // TCP connections at once
    static constexpr int kStreamsPerAddress = 4;
    static constexpr int kProveMs = 5000;    // a TCP connection's time to prove itself
    static constexpr int kMaxPacket = 65536; // bytes of one packet over TCP

    // The messages read go to `to`, as `rules` allow.
    OscStreams(const OscAccess& rules, OscInbox& to) : access(rules), inbox(to) {}
    // Takes the connections waiting on `listener`, those that may stay.
    void accept(QTcpServer* listener);
    // How long a TCP connection has to prove itself before it is closed.
    void setProveMs(int ms) { proveMs = ms; }

    bool isOpen(const QTcpSocket* stream) const { return find(stream) != nullptr; }
    // Whether the passcode was given on `stream`; setConnected() records that it was.
    bool connected(const QTcpSocket* stream) const;
    void setConnected(const QTcpSocket* stream);
    void send(QTcpSocket* stream, const QByteArray& packet);
    // Every connection closed, the inbox not told.
    void closeAll();

  private:
    struct Stream {
        QTcpSocket* socket = nullptr;
        bool local = false;
        QByteArray pending;
        bool connected = false; // the passcode was given on it
        bool spoke = false;     // a well-formed OSC packet came on it
    };
    bool admit(const QTcpSocket* socket, bool local);
    bool proven(const Stream& stream) const;
    void closeIfUnproven(QTcpSocket* socket);
    void read(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    void release(QTcpSocket* socket);
    const Stream* find(const QTcpSocket* socket) const;
    Stream* find(const QTcpSocket* socket);

    const OscAccess& access;
    OscInbox& inbox;
    std::vector<Stream> streams; // in the order opened
    int proveMs = kProveMs;
};
