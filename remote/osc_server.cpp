#include "osc_server.h"

#include "osc_packet.h"
#include "osc_stream.h"

#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <cstring>

namespace {

const QString kPrefix = QStringLiteral("/tambrel/");
// What a sender that has not connected may send while a passcode is set.
constexpr char kConnectAddress[] = "/tambrel/connect";
// A TCP reader that takes no more than this behind is cut off, not waited for.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;
// Asked of the system for the UDP socket, so that a burst waits instead of being dropped.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

// A whole number as OSC clients send one: int, a float without fraction, or digits.
std::optional<qint64> wholeNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9) return std::nullopt;
        return qint64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool isNumber(const QVariant& v) {
    return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
           v.typeId() == QMetaType::Double;
}

QString newToken() {
    return QString::number(QRandomGenerator::system()->generate64(), 16);
}

} // namespace

OscServer::OscServer(QObject* parent) : QObject(parent) {
    connect(&socket, &UdpPort::readyRead, this, &OscServer::readPending);
    connect(&streamServer, &QTcpServer::newConnection, this, &OscServer::acceptStreams);
    // A control port is reached directly: no proxy is looked up for it.
    streamServer.setProxy(QNetworkProxy::NoProxy);
}

bool OscServer::start(quint16 port, const QString& allowList, const QString& passcodeHash) {
    stop();
    badEntries = access.setAllowList(allowList);
    access.setPasscode(passcodeHash);
    // Nobody else allowed: the port is not even open to the network.
    const QHostAddress where =
        access.allowsOtherMachines() ? QHostAddress(QHostAddress::Any) : QHostAddress::LocalHost;
    // Not shared: a second program on the same port would take commands meant for this one.
    if (!socket.bind(where, port, kReceiveBufferBytes)) {
        error = socket.errorString();
        return false;
    }
    streamServer.setMaxPendingConnections(kMaxStreams);
    if (!streamServer.listen(where, socket.localPort())) {
        error = QStringLiteral("TCP: ") + streamServer.errorString();
        socket.close();
        return false;
    }
    error.clear();
    return true;
}

void OscServer::stop() {
    socket.close();
    streamServer.close();
    for (Stream& s : std::exchange(streams, {})) {
        s.socket->disconnect(this);
        s.socket->abort();
        s.socket->deleteLater();
    }
    subscribers.clear();
    verdicts.clear();
    lastPublished = RemoteState();
}

const OscServer::SenderVerdict& OscServer::verdictOn(const RawAddress& from) {
    const auto known = verdicts.find(from);
    if (known != verdicts.end()) return known->second;
    if (verdicts.size() > 4096) verdicts.clear(); // a flood of forged addresses
    SenderVerdict v;
    v.address = from.toHostAddress();
    v.heard = access.mayBeHeard(v.address);
    v.commands = v.heard && access.mayCommand(v.address);
    v.source = OscAccess::sourceOf(v.address);
    return verdicts.emplace(from, std::move(v)).first->second;
}

// The cheap part of the access check, before anything is decoded.
bool OscServer::worthDecoding(const SenderVerdict& sender, const char* data, int size) const {
    if (!sender.heard || size <= 0) return false;
    if (sender.commands) return true;
    // With a passcode, a listed sender that has not connected is heard only connecting, and
    // not while it waits after a wrong passcode.
    return size >= int(sizeof kConnectAddress) &&
           std::memcmp(data, kConnectAddress, sizeof kConnectAddress) == 0 &&
           !access.isWaiting(sender.source);
}

void OscServer::readPending() {
    if (reading) return; // a command's own event processing must not read the next one
    reading = true;
    QElapsedTimer turn;
    turn.start();
    decodedThisTurn.clear();
    int dropped = 0;
    bool more = false;
    while (!turn.hasExpired(kReadMsPerTurn) && (more = socket.receive(batch))) {
        for (const ReceivedDatagram& d : batch) {
            const SenderVerdict& sender = verdictOn(d.from);
            if (!worthDecoding(sender, d.data, d.size) ||
                ++decodedThisTurn[d.from] > kDatagramsPerSender) {
                ++dropped;
                continue;
            }
            std::vector<OscMessage> messages;
            if (!decodeOscPacket(QByteArray::fromRawData(d.data, d.size), messages)) {
                ++dropped;
                continue;
            }
            const Peer from{sender.address, d.port, nullptr};
            for (const OscMessage& m : messages)
                handle(m, from);
        }
    }
    reading = false;
    if (dropped > 0) ignore(dropped);
    // The socket's notifier calls again for what is left; a turn cut short by its time asks
    // for the next turn itself, after the window's own events.
    if (more) QTimer::singleShot(0, this, &OscServer::readPending);
}

void OscServer::acceptStreams() {
    while (QTcpSocket* s = streamServer.nextPendingConnection()) {
        if (!access.mayBeHeard(s->peerAddress()) || int(streams.size()) >= kMaxStreams) {
            s->abort();
            s->deleteLater();
            ignore();
            continue;
        }
        streams.push_back(
            Stream{s, QStringLiteral("stream %1").arg(++streamsOpened), {}, false, false});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readStream(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { dropStream(s); });
        readStream(s);
    }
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
    const Peer from{s->peerAddress(), s->peerPort(), s};
    for (const QByteArray& packet : packets) {
        std::vector<OscMessage> messages;
        if (!decodeOscPacket(packet, messages)) {
            ignore();
            continue;
        }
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
    if (!from.stream) return access.mayCommand(from.address);
    const Stream* stream = streamOf(from.stream);
    return stream && access.mayCommandOverStream(from.address, stream->connected);
}

void OscServer::handle(const OscMessage& message, const Peer& from) {
    if (!message.address.startsWith(kPrefix)) return ignore();
    const QString name = message.address.mid(kPrefix.size());
    if (name == QLatin1String("connect")) {
        Stream* stream = from.stream ? streamOf(from.stream) : nullptr;
        const QString source = stream ? stream->source : OscAccess::sourceOf(from.address);
        const bool ok =
            message.args.size() == 1 && message.args[0].typeId() == QMetaType::QString &&
            access.connect(from.address, source, message.args[0].toString(), stream != nullptr);
        if (stream && ok) stream->connected = true;
        if (!stream && ok) verdicts.clear(); // the sender's commands are taken from now on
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
    } else if (const auto command = remoteCommandNamed(name)) {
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
    forgetExpiredSubscribers();
    const auto same = [&](const UdpSubscriber& s) {
        return s.address == from.address && s.port == from.port;
    };
    auto it = std::find_if(subscribers.begin(), subscribers.end(), same);
    if (message.args.empty()) {
        // A token goes to the address the request names; only a sender that really receives
        // there can echo it. A renewal request keeps a confirmed subscription as it is.
        if (it == subscribers.end()) {
            if (int(subscribers.size()) >= kMaxSubscribers) {
                // Full: a request waiting to confirm gives way; a confirmed one never does.
                const auto waiting =
                    std::find_if(subscribers.begin(), subscribers.end(),
                                 [](const UdpSubscriber& s) { return !s.confirmed; });
                if (waiting == subscribers.end()) return ignore();
                subscribers.erase(waiting);
            }
            subscribers.push_back(UdpSubscriber{from.address, from.port, newToken(), false, {}});
            it = std::prev(subscribers.end());
            it->renewed.start();
        }
        send(from, encodeOscMessage(QStringLiteral("/tambrel/confirm"), {it->token}));
        return;
    }
    if (message.args.size() != 1 || it == subscribers.end() ||
        message.args[0].toString() != it->token)
        return ignore();
    const bool first = !it->confirmed;
    it->confirmed = true;
    it->renewed.start();
    if (first && stateSource) sendState(from, stateSource());
}

void OscServer::unsubscribe(const OscMessage& message, const Peer& from) {
    if (from.stream) {
        if (!message.args.empty()) return ignore();
        streamOf(from.stream)->subscribed = false;
        return;
    }
    const auto before = subscribers.size();
    if (message.args.size() == 1)
        std::erase_if(subscribers, [&](const UdpSubscriber& s) {
            return s.address == from.address && s.port == from.port &&
                   message.args[0].toString() == s.token;
        });
    if (subscribers.size() == before) ignore();
}

void OscServer::forgetExpiredSubscribers() {
    std::erase_if(subscribers, [](const UdpSubscriber& s) {
        return s.renewed.hasExpired(s.confirmed ? kSubscriptionMs : kConfirmMs);
    });
}

// False when the arguments make no sense for the command.
bool OscServer::handleCommand(const OscMessage& message, CommandId command) {
    if (command == CommandId::Select) {
        if (message.args.size() != 1) return false;
        const auto cue = wholeNumber(message.args[0]);
        if (!cue || *cue < 1 || *cue > 1000000) return false;
        emit this->command({command, int(*cue)});
        return true;
    }
    if (message.args.size() > 1) return false;
    if (message.args.size() == 1) {
        if (!isNumber(message.args[0])) return false;
        if (message.args[0].toDouble() == 0) return true; // a button let go
    }
    emit this->command({command, 0});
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
    socket.send(packet, to.address, to.port);
}

void OscServer::sendState(const Peer& to, const RemoteState& state) {
    send(to, encodeOscMessage(QStringLiteral("/tambrel/state"),
                              {state.cueNumber, state.cueText, state.normalPlaying,
                               state.backgroundPlaying, state.timeLeft}));
}

void OscServer::stateMayHaveChanged() {
    const bool anyone =
        !subscribers.empty() ||
        std::any_of(streams.begin(), streams.end(), [](const Stream& s) { return s.subscribed; });
    if (publishQueued || !anyone) return;
    publishQueued = true;
    QTimer::singleShot(0, this, &OscServer::publishState);
}

void OscServer::publishState() {
    publishQueued = false;
    forgetExpiredSubscribers();
    if (!stateSource || !listening()) return;
    const bool anyStream =
        std::any_of(streams.begin(), streams.end(), [](const Stream& s) { return s.subscribed; });
    const bool anyDatagram = std::any_of(subscribers.begin(), subscribers.end(),
                                         [](const UdpSubscriber& s) { return s.confirmed; });
    if (!anyStream && !anyDatagram) return;
    const RemoteState state = stateSource();
    if (state == lastPublished) return;
    lastPublished = state;
    for (const UdpSubscriber& s : subscribers)
        if (s.confirmed && access.mayCommand(s.address))
            sendState(Peer{s.address, s.port, nullptr}, state);
    // A copy: a stream that lags too far is dropped while the list is walked.
    for (const Stream& s : std::vector<Stream>(streams))
        if (s.subscribed && access.mayCommandOverStream(s.socket->peerAddress(), s.connected))
            sendState(Peer{s.socket->peerAddress(), s.socket->peerPort(), s.socket}, state);
}
