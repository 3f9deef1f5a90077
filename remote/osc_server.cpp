#include "osc_server.h"

#include "osc_command.h"
#include "osc_packet.h"
#include "osc_stream.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

const QString kPrefix = QStringLiteral("/tambrel/");
// What a sender that has not connected may send while a passcode is set.
constexpr char kConnectAddress[] = "/tambrel/connect";
// A TCP reader that takes no more than this behind is cut off, not waited for.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;
// Asked of the system for the UDP socket, so that a burst waits instead of being dropped.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

} // namespace

OscServer::OscServer(QObject* parent) : QObject(parent) {}

// The connections are let go before the table of them is gone: a listener that goes later
// closes its own connections, which would report back.
OscServer::~OscServer() {
    stop();
}

bool OscServer::listen(const QHostAddress& where, quint16 port) {
    auto udp = std::make_unique<UdpPort>();
    // Not shared: a second program on the same port would take commands meant for this one.
    if (!udp->bind(where, port, kReceiveBufferBytes)) {
        error = udp->errorString();
        return false;
    }
    UdpPort* reader = udp.get();
    connect(reader, &UdpPort::readyRead, this, [this, reader] { readPending(reader); });
    auto tcp = std::make_unique<QTcpServer>();
    // A control port is reached directly: no proxy is looked up for it.
    tcp->setProxy(QNetworkProxy::NoProxy);
    tcp->setMaxPendingConnections(kMaxStreams);
    if (!tcp->listen(where, udp->localPort())) {
        error = QStringLiteral("TCP: ") + tcp->errorString();
        return false;
    }
    QTcpServer* listener = tcp.get();
    connect(listener, &QTcpServer::newConnection, this,
            [this, listener] { acceptStreams(listener); });
    ports.push_back(std::move(udp));
    listeners.push_back(std::move(tcp));
    return true;
}

bool OscServer::start(quint16 port, const QString& allowList, const QString& passcodeHash) {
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

QStringList OscServer::listenedOn() const {
    QStringList out;
    for (const auto& p : listeners)
        out << (p->serverAddress().protocol() == QAbstractSocket::AnyIPProtocol
                    ? QStringLiteral("any")
                    : p->serverAddress().toString());
    return out;
}

void OscServer::stop() {
    // Closed now, freed later: a message being handled may have stopped the server.
    for (auto& p : std::exchange(ports, {})) {
        p->close();
        p.release()->deleteLater();
    }
    for (auto& l : std::exchange(listeners, {})) {
        l->close();
        l.release()->deleteLater();
    }
    for (Stream& s : std::exchange(streams, {})) {
        s.socket->disconnect(this);
        s.socket->abort();
        s.socket->deleteLater();
    }
    subscriptions.clear();
    verdicts.clear();
    lastPublished = RemoteState();
}

// A sender's verdict from the table; a new address is looked up only while this turn's
// allowance of new ones lasts (null otherwise: its datagram is dropped unread).
const OscServer::SenderVerdict* OscServer::verdictOn(const RawAddress& from, int& newSenders) {
    const auto known = verdicts.find(from);
    if (known != verdicts.end()) return &known->second;
    if (newSenders <= 0) return nullptr;
    --newSenders;
    if (int(verdicts.size()) >= kMaxSenders) {
        // Many addresses: those that may command are kept, so a connected tablet stays known.
        std::erase_if(verdicts, [](const auto& v) { return !v.second.commands; });
        if (int(verdicts.size()) >= kMaxSenders) verdicts.clear();
    }
    SenderVerdict v;
    v.address = from.toHostAddress();
    v.heard = access.isListed(v.address);
    v.commands = v.heard && access.mayCommand(v.address, false);
    return &verdicts.emplace(from, std::move(v)).first->second;
}

bool OscServer::isConnect(const char* data, int size) {
    return size >= int(sizeof kConnectAddress) &&
           std::memcmp(data, kConnectAddress, sizeof kConnectAddress) == 0;
}

void OscServer::readPending(UdpPort* port) {
    if (reading) return; // a command's own event processing must not read the next one
    reading = true;
    QElapsedTimer turn;
    turn.start();
    decodedThisTurn.clear();
    int newSenders = kNewSendersPerTurn;
    int strangers = kStrangersPerTurn;
    int dropped = 0;
    bool more = false;
    while (!turn.hasExpired(kReadMsPerTurn) && (more = port->receive(batch))) {
        for (const ReceivedDatagram& d : batch) {
            Peer from{{}, d.port, nullptr, port, access.arrivedLocally(d.interfaceIndex)};
            bool worth = d.size > 0;
            if (worth && !from.local) {
                const SenderVerdict* sender = verdictOn(d.from, newSenders);
                worth = sender && sender->heard;
                if (worth) from.address = sender->address;
                // With a passcode, a listed sender that has not connected is heard only
                // connecting, a few a turn, and not while its address waits.
                if (worth && !sender->commands)
                    worth = isConnect(d.data, d.size) && strangers-- > 0 &&
                            access.wouldCheck(sender->address, false);
            } else if (worth) {
                from.address = d.from.toHostAddress();
            }
            if (!worth || ++decodedThisTurn[d.from] > kDatagramsPerSender) {
                ++dropped;
                continue;
            }
            std::vector<OscMessage> messages;
            if (!decodeOscPacket(QByteArray::fromRawData(d.data, d.size), messages)) {
                ++dropped;
                continue;
            }
            for (const OscMessage& m : messages)
                handle(m, from);
            if (!port->isBound()) break; // stopped while handled
        }
    }
    reading = false;
    if (dropped > 0) ignore(dropped);
    // The socket's notifier calls again for what is left; a turn cut short by its time asks
    // for the next turn itself, after the window's own events.
    if (more && port->isBound())
        QTimer::singleShot(0, this, [this, next = QPointer<UdpPort>(port)] {
            if (next) readPending(next);
        });
}

bool OscServer::proven(const Stream& stream) const {
    return stream.local || (access.passcodeSet() ? stream.connected : stream.spoke);
}

// Whether a new connection may stay: it is heard, its address holds few enough connections
// and does not wait after a wrong passcode, and there is room (made by closing the oldest
// connection that has not proved itself, never one that has).
bool OscServer::admit(QTcpSocket* s, bool local) {
    const QHostAddress peer = s->peerAddress();
    if (!access.mayBeHeard(peer, local)) return false;
    if (!local) {
        if (access.passcodeSet() && access.isWaiting(peer, true)) return false;
        const auto sameAddress =
            std::count_if(streams.begin(), streams.end(), [&](const Stream& o) {
                return !o.local && o.socket->peerAddress().isEqual(peer);
            });
        if (sameAddress >= kStreamsPerAddress) return false;
    }
    if (int(streams.size()) < kMaxStreams) return true;
    const auto unproven = std::find_if(streams.begin(), streams.end(),
                                       [this](const Stream& o) { return !proven(o); });
    if (unproven == streams.end()) return false;
    ignore();
    dropStream(unproven->socket); // the list is in the order opened: this is the oldest
    return true;
}

void OscServer::acceptStreams(QTcpServer* listener) {
    while (QTcpSocket* s = listener->nextPendingConnection()) {
        const bool local = access.streamArrivedLocally(s->localAddress());
        if (!admit(s, local)) {
            s->abort();
            s->deleteLater();
            ignore();
            continue;
        }
        // A tablet that vanished (out of range, battery) is noticed within half a minute and
        // its place freed, instead of after the system's two hours.
        const int fd = int(s->socketDescriptor());
        const int on = 1, idle = 10, interval = 5, probes = 3;
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
        streams.push_back(Stream{s, ++streamsOpened, local, {}, false, false, false});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readStream(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { dropStream(s); });
        if (!local)
            QTimer::singleShot(proveMs, this, [this, socket = QPointer<QTcpSocket>(s)] {
                if (socket) closeIfUnproven(socket);
            });
        readStream(s);
    }
}

void OscServer::closeIfUnproven(QTcpSocket* s) {
    const Stream* stream = streamOf(s);
    if (!stream || proven(*stream)) return;
    ignore();
    dropStream(s);
}

OscServer::Stream* OscServer::streamOf(const QTcpSocket* s) {
    for (Stream& stream : streams)
        if (stream.socket == s) return &stream;
    return nullptr;
}

void OscServer::readStream(QTcpSocket* s) {
    Stream* stream = streamOf(s);
    if (!stream) return;
    stream->pending += s->readAll();
    std::vector<QByteArray> packets;
    if (!takeOscPackets(stream->pending, packets, kMaxPacket)) {
        ignore();
        dropStream(s); // not OSC: the rest of the stream cannot be read either
        return;
    }
    const Peer from{s->peerAddress(), s->peerPort(), s, nullptr, stream->local};
    for (const QByteArray& packet : packets) {
        std::vector<OscMessage> messages;
        if (!decodeOscPacket(packet, messages)) {
            ignore();
            dropStream(s); // framed, but not OSC: nothing more on it is read
            return;
        }
        streamOf(s)->spoke = true;
        for (const OscMessage& m : messages) {
            handle(m, from);
            if (!streamOf(s)) return; // closed while handled
        }
    }
}

void OscServer::dropStream(QTcpSocket* s) {
    const auto it = std::find_if(streams.begin(), streams.end(),
                                 [s](const Stream& stream) { return stream.socket == s; });
    if (it == streams.end()) return;
    streams.erase(it);
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

bool OscServer::mayCommand(const Peer& from) {
    if (!from.stream) return access.mayCommand(from.address, from.local);
    const Stream* stream = streamOf(from.stream);
    return stream && access.mayCommandOverStream(from.address, from.local, stream->connected);
}

void OscServer::handle(const OscMessage& message, const Peer& from) {
    if (!message.address.startsWith(kPrefix)) return ignore();
    const QString name = message.address.mid(kPrefix.size());
    if (name == QLatin1String("connect")) {
        Stream* stream = from.stream ? streamOf(from.stream) : nullptr;
        const bool wasCommanding = !stream && mayCommand(from);
        const bool ok = message.args.size() == 1 &&
                        message.args[0].typeId() == QMetaType::QString &&
                        access.connect(from.address, from.local, message.args[0].toString(),
                                       stream != nullptr) == OscAccess::Verdict::Right;
        if (stream && ok) stream->connected = true;
        // The sender's commands are taken from now on.
        if (!stream && ok && !wasCommanding) verdicts.clear();
        if (!ok) ignore();
        send(from, encodeOscMessage(QStringLiteral("/tambrel/connected"), {int(ok)}));
        return;
    }
    if (!mayCommand(from)) return ignore();
    if (name == QLatin1String("state") && message.args.empty()) {
        if (stateSource) sendState(from, stateSource());
    } else if (name == QLatin1String("subscribe")) {
        subscribe(message, from);
    } else if (name == QLatin1String("unsubscribe")) {
        unsubscribe(message, from);
    } else if (const auto command = CommandNamed(name)) {
        if (!handleCommand(message, *command)) ignore();
    } else {
        ignore();
    }
}

void OscServer::subscribe(const OscMessage& message, const Peer& from) {
    if (from.stream) {
        if (!message.args.empty()) return ignore();
        streamOf(from.stream)->subscribed = true;
        if (stateSource) sendState(from, stateSource());
        return;
    }
    const UdpSubscriber asking{from.address, from.port, from.via, from.local, {}, false, {}};
    if (message.args.empty()) {
        // A token goes to the address the request names; only a sender that really receives
        // there can echo it.
        const std::optional<QString> token = subscriptions.offer(asking);
        if (!token) return ignore();
        send(from, encodeOscMessage(QStringLiteral("/tambrel/confirm"), {*token}));
        return;
    }
    if (message.args.size() != 1) return ignore();
    const auto echo = subscriptions.echo(asking, message.args[0].toString());
    if (echo == UdpSubscriptions::Echo::Refused) return ignore();
    if (echo == UdpSubscriptions::Echo::Confirmed && stateSource) sendState(from, stateSource());
}

void OscServer::unsubscribe(const OscMessage& message, const Peer& from) {
    if (from.stream) {
        if (!message.args.empty()) return ignore();
        streamOf(from.stream)->subscribed = false;
        return;
    }
    if (message.args.size() != 1 ||
        !subscriptions.cancel(from.address, from.port, message.args[0].toString()))
        ignore();
}

// False when the arguments make no sense for the command.
bool OscServer::handleCommand(const OscMessage& message, CommandId command) {
    const OscCommandReading reading = ReadOscCommand(CommandRowOf(command), message.args);
    if (reading.outcome == OscCommandReading::Outcome::Refused) return false;
    if (reading.outcome == OscCommandReading::Outcome::Command) emit this->command(reading.command);
    return true;
}

void OscServer::ignore(int count) {
    ignored += count;
    emit ignoredChanged(ignored);
}

void OscServer::send(const Peer& to, const QByteArray& packet) {
    if (to.stream) {
        // A reader that stopped reading is let go rather than waited for.
        if (to.stream->bytesToWrite() > kMaxUnsentBytes) return dropStream(to.stream);
        to.stream->write(frameOscPacket(packet));
        return;
    }
    if (to.via) to.via->send(packet, to.address, to.port);
}

void OscServer::sendState(const Peer& to, const RemoteState& state) {
    send(to, encodeOscMessage(QStringLiteral("/tambrel/state"),
                              {state.cueNumber, state.cueText, state.normalPlaying,
                               state.backgroundPlaying, state.timeLeft}));
}

void OscServer::stateMayHaveChanged() {
    const bool anyone =
        !subscriptions.empty() ||
        std::any_of(streams.begin(), streams.end(), [](const Stream& s) { return s.subscribed; });
    if (publishQueued || !anyone) return;
    publishQueued = true;
    QTimer::singleShot(0, this, &OscServer::publishState);
}

void OscServer::publishState() {
    publishQueued = false;
    subscriptions.forgetExpired();
    if (!stateSource || !listening()) return;
    const bool anyStream =
        std::any_of(streams.begin(), streams.end(), [](const Stream& s) { return s.subscribed; });
    const bool anyDatagram = subscriptions.anyConfirmed();
    if (!anyStream && !anyDatagram) return;
    const RemoteState state = stateSource();
    if (state == lastPublished) return;
    lastPublished = state;
    for (const UdpSubscriber& s : subscriptions.all())
        if (s.confirmed && access.mayCommand(s.address, s.local))
            sendState(Peer{s.address, s.port, nullptr, s.via, s.local}, state);
    // A copy: a stream that lags too far is dropped while the list is walked.
    for (const Stream& s : std::vector<Stream>(streams))
        if (s.subscribed &&
            access.mayCommandOverStream(s.socket->peerAddress(), s.local, s.connected))
            sendState(
                Peer{s.socket->peerAddress(), s.socket->peerPort(), s.socket, nullptr, s.local},
                state);
}
