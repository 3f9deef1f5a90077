#pragma once
// A control surface for tests: sends OSC datagrams (from 127.0.0.1, or another loopback
// address to play another machine) to a port and collects what comes back; OscStreamClient
// does the same over TCP.
#include "osc_packet.h"
#include "osc_stream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUdpSocket>
#include <functional>
#include <vector>

class OscClient {
  public:
    explicit OscClient(quint16 serverPort, const QHostAddress& from = QHostAddress::LocalHost)
        : port(serverPort) {
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.bind(from, 0);
    }
    void sendRaw(const QByteArray& datagram) {
        socket.writeDatagram(datagram, QHostAddress::LocalHost, port);
    }
    void send(const QString& address, const std::vector<QVariant>& args = {}) {
        sendRaw(encodeOscMessage(address, args));
    }
    // Processes events until `done` holds or `ms` passed.
    static bool waitFor(const std::function<bool()>& done, int ms = 2000) {
        const QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // The messages that arrived so far.
    std::vector<OscMessage> replies() {
        while (socket.hasPendingDatagrams()) {
            std::vector<OscMessage> m;
            if (decodeOscPacket(socket.receiveDatagram().data(), m))
                received.insert(received.end(), m.begin(), m.end());
        }
        return received;
    }
    // Waits for the next reply with `address`; an empty message (no address) when none came.
    OscMessage nextReply(const QString& address, int ms = 2000) {
        return nextIn(received, taken, address, ms, [this] { replies(); });
    }
    // The next message with `address` in `received` after `taken`, collecting with `collect`
    // while it waits.
    static OscMessage nextIn(const std::vector<OscMessage>& received, size_t& taken,
                             const QString& address, int ms, const std::function<void()>& collect) {
        OscMessage found;
        waitFor(
            [&] {
                collect();
                for (size_t i = taken; i < received.size(); ++i)
                    if (received[i].address == address) {
                        found = received[i];
                        taken = i + 1;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }
    quint16 localPort() const { return socket.localPort(); }
    // Subscribes as a control surface does: asks, and echoes the token that comes back.
    // Returns the token (empty when none came).
    QString subscribe() {
        send("/tambrel/subscribe");
        const OscMessage offer = nextReply("/tambrel/confirm");
        if (offer.args.size() != 1) return QString();
        send("/tambrel/subscribe", {offer.args[0].toString()});
        return offer.args[0].toString();
    }

  private:
    QUdpSocket socket;
    quint16 port;
    std::vector<OscMessage> received;
    size_t taken = 0;
};

class OscStreamClient {
  public:
    OscStreamClient(quint16 serverPort, const QHostAddress& from = QHostAddress::LocalHost) {
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.bind(from, 0);
        socket.connectToHost(QHostAddress::LocalHost, serverPort);
    }
    // Whether the connection was made (and not closed at once by the other side).
    bool connected() {
        OscClient::waitFor([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    // Closed by the other side (or never connected).
    bool closed() {
        return OscClient::waitFor(
            [&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
    void sendRaw(const QByteArray& bytes) { socket.write(bytes); }
    void send(const QString& address, const std::vector<QVariant>& args = {}) {
        sendRaw(frameOscPacket(encodeOscMessage(address, args)));
    }
    // The next reply with `address`, or an empty message as soon as the connection closes.
    OscMessage replyOrClose(const QString& address, int ms = 2000) {
        OscMessage found;
        OscClient::waitFor(
            [&] {
                found = nextReply(address, 0);
                return !found.address.isEmpty() ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
        return found;
    }
    OscMessage nextReply(const QString& address, int ms = 2000) {
        return OscClient::nextIn(received, taken, address, ms, [this] {
            pending += socket.readAll();
            std::vector<QByteArray> packets;
            takeOscPackets(pending, packets, 65536);
            for (const QByteArray& p : packets) {
                std::vector<OscMessage> m;
                if (decodeOscPacket(p, m)) received.insert(received.end(), m.begin(), m.end());
            }
        });
    }

  private:
    QTcpSocket socket;
    QByteArray pending;
    std::vector<OscMessage> received;
    size_t taken = 0;
};
