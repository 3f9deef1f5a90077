#pragma once
// Who sent an OSC message, and where an answer to it goes; and what the sockets hand on.
#include <QHostAddress>

class QTcpSocket;
class UdpPort;

struct OscMessage;

// A UDP address and port, or a TCP stream.
struct OscPeer {
    QHostAddress address;
    quint16 port = 0;
    QTcpSocket* stream = nullptr;
    UdpPort* via = nullptr; // the UDP socket an answer goes out of
    bool local = false;     // arrived on the loopback interface
};

// Where what is read goes: each message of a well-formed packet with its sender, a count of
// what was refused (dropped unread, malformed, or not allowed), and the end of a stream.
class OscInbox {
  public:
    virtual void take(const OscMessage& message, const OscPeer& from) = 0;
    virtual void refuse(int count) = 0;
    virtual void streamClosed(const QTcpSocket* stream) = 0;

  protected:
    ~OscInbox() = default;
};
