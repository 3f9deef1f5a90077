#include "osc_transport.h"

#include "osc_packet.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <utility>

namespace {

// Asked of the system for the UDP socket, so that a burst waits instead of being dropped.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

} // namespace

OscTransport::OscTransport(OscInbox& to) : inbox(to) {}

// The connections are let go before the table of them is gone: a listener that goes later
// closes its own connections, which would report back.
OscTransport::~OscTransport() {
    stop();
}

bool OscTransport::listen(const QHostAddress& where, quint16 port) {
    auto udp = std::make_unique<UdpPort>();
    // Not shared: a second program on the same port would take commands meant for this one.
    if (!udp->bind(where, port, kReceiveBufferBytes)) {
        error = udp->errorString();
        return false;
    }
    UdpPort* reader = udp.get();
    QObject::connect(reader, &UdpPort::readyRead, &datagrams,
                     [this, reader] { datagrams.read(reader); });
    auto tcp = std::make_unique<QTcpServer>();
    // A control port is reached directly: no proxy is looked up for it.
    tcp->setProxy(QNetworkProxy::NoProxy);
    tcp->setMaxPendingConnections(OscStreams::kMaxStreams);
    if (!tcp->listen(where, udp->localPort())) {
        error = QStringLiteral("TCP: ") + tcp->errorString();
        return false;
    }
    QTcpServer* listener = tcp.get();
    QObject::connect(listener, &QTcpServer::newConnection, &streams,
                     [this, listener] { streams.accept(listener); });
    ports.push_back(std::move(udp));
    listeners.push_back(std::move(tcp));
    return true;
}

bool OscTransport::start(quint16 port, const QString& allowList, const QString& passcodeHash) {
    stop();
    badEntries = access.setAllowList(allowList);
    access.setPasscode(passcodeHash);
    // Nobody else allowed: the port is not even open to the network. Otherwise only the
    // families the list names are open; this machine is always heard on IPv4 loopback.
    QList<QHostAddress> where;
    if (!access.allowsOtherMachines())
        where = {QHostAddress(QHostAddress::LocalHost)};
    else if (access.allowsIPv4() && access.allowsIPv6())
        where = {QHostAddress(QHostAddress::Any)};
    else if (access.allowsIPv6())
        where = {QHostAddress(QHostAddress::AnyIPv6), QHostAddress(QHostAddress::LocalHost)};
    else
        where = {QHostAddress(QHostAddress::AnyIPv4)};
    // Any free port (0) is the one the system gives the first UDP socket; when that number is
    // taken for TCP or the other family, another is asked for.
    for (int attempt = 0; attempt < (port == 0 ? 16 : 1); ++attempt) {
        bool all = true;
        for (const QHostAddress& w : where)
            if (!(all = listen(w, ports.empty() ? port : ports.front()->localPort()))) break;
        if (all) {
            error.clear();
            return true;
        }
        const QString why = error;
        stop();
        error = why;
    }
    return false;
}

QStringList OscTransport::listenedOn() const {
    QStringList out;
    for (const auto& p : listeners)
        out << (p->serverAddress().protocol() == QAbstractSocket::AnyIPProtocol
                    ? QStringLiteral("any")
                    : p->serverAddress().toString());
    return out;
}

void OscTransport::stop() {
    // Closed now, freed later: a message being handled may have stopped the server.
    for (auto& p : std::exchange(ports, {})) {
        p->close();
        p.release()->deleteLater();
    }
    for (auto& l : std::exchange(listeners, {})) {
        l->close();
        l.release()->deleteLater();
    }
    streams.closeAll();
    datagrams.forgetSenders();
}

bool OscTransport::mayCommand(const OscPeer& from) const {
    if (!from.stream) return access.mayCommand(from.address, from.local);
    return streams.isOpen(from.stream) &&
           access.mayCommandOverStream(from.address, from.local, streams.connected(from.stream));
}

void OscTransport::take(const OscMessage& message, const OscPeer& from) {
    if (message.address == QLatin1String(kOscConnectAddress)) return connectPeer(message, from);
    if (!mayCommand(from)) return inbox.refuse(1);
    inbox.take(message, from);
}

void OscTransport::connectPeer(const OscMessage& message, const OscPeer& from) {
    const bool overStream = from.stream && streams.isOpen(from.stream);
    const bool wasCommanding = !overStream && mayCommand(from);
    const bool ok = message.args.size() == 1 && message.args[0].typeId() == QMetaType::QString &&
                    access.connect(from.address, from.local, message.args[0].toString(),
                                   overStream) == OscAccess::Verdict::Right;
    if (overStream && ok) streams.setConnected(from.stream);
    // The sender's commands are taken from now on.
    if (!overStream && ok && !wasCommanding) datagrams.forgetSenders();
    if (!ok) inbox.refuse(1);
    send(from, encodeOscMessage(QStringLiteral("/tambrel/connected"), {int(ok)}));
}

void OscTransport::send(const OscPeer& to, const QByteArray& packet) {
    if (to.stream) return streams.send(to.stream, packet);
    if (to.via) to.via->send(packet, to.address, to.port);
}
