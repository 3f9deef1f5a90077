#pragma once
// A control surface for tests: sends OSC datagrams from 127.0.0.1 to a port and collects
// what comes back.
#include "osc_packet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <functional>
#include <vector>

class OscClient {
  public:
    explicit OscClient(quint16 serverPort) : port(serverPort) {
        socket.bind(QHostAddress::LocalHost, 0);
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
        OscMessage found;
        waitFor(
            [&] {
                replies();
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

  private:
    QUdpSocket socket;
    quint16 port;
    std::vector<OscMessage> received;
    size_t taken = 0;
};
