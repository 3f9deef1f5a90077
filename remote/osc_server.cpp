#include "osc_server.h"

#include "osc_packet.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <cmath>

namespace {

const QString kPrefix = QStringLiteral("/tambrel/");
// Datagrams handled in one go; more wait for the next turn of the event loop, so that a flood
// cannot hold up the window.
constexpr int kDatagramsPerTurn = 64;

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

} // namespace

OscServer::OscServer(QObject* parent) : QObject(parent) {
    connect(&socket, &QUdpSocket::readyRead, this, &OscServer::readPending);
}

bool OscServer::start(quint16 port, const QString& allowList, const QString& passcodeHash) {
    stop();
    badEntries = access.setAllowList(allowList);
    access.setPasscode(passcodeHash);
    // Nobody else allowed: the port is not even open to the network.
    const QHostAddress where =
        access.allowsOtherMachines() ? QHostAddress(QHostAddress::Any) : QHostAddress::LocalHost;
    // Not shared: a second program on the same port would take commands meant for this one.
    if (!socket.bind(where, port, QAbstractSocket::DontShareAddress)) {
        error = socket.errorString();
        return false;
    }
    error.clear();
    return true;
}

void OscServer::stop() {
    socket.close();
    subscribers.clear();
    lastPublished = RemoteState();
}

void OscServer::readPending() {
    if (reading) return; // a command's own event processing must not read the next one
    reading = true;
    int handled = 0;
    while (socket.hasPendingDatagrams() && handled++ < kDatagramsPerTurn) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        const Peer from{datagram.senderAddress(), quint16(datagram.senderPort())};
        // A sender that may neither command nor connect is not even read.
        const bool heard = access.mayCommand(from.address) || access.isListed(from.address);
        std::vector<OscMessage> messages;
        if (!heard || !decodeOscPacket(datagram.data(), messages)) {
            ignore();
            continue;
        }
        for (const OscMessage& m : messages)
            handle(m, from);
    }
    reading = false;
    if (socket.hasPendingDatagrams()) QTimer::singleShot(0, this, &OscServer::readPending);
}

void OscServer::handle(const OscMessage& message, const Peer& from) {
    if (!message.address.startsWith(kPrefix)) return ignore();
    const QString name = message.address.mid(kPrefix.size());
    if (name == QLatin1String("connect")) {
        const bool ok = message.args.size() == 1 &&
                        message.args[0].typeId() == QMetaType::QString &&
                        access.connect(from.address, message.args[0].toString());
        if (!ok) ignore();
        send(from, encodeOscMessage(QStringLiteral("/tambrel/connected"), {int(ok)}));
        return;
    }
    if (!access.mayCommand(from.address)) return ignore();
    if (name == QLatin1String("state") && message.args.empty()) {
        if (stateSource) sendState(from, stateSource());
    } else if (name == QLatin1String("subscribe") && message.args.empty()) {
        if (std::find(subscribers.begin(), subscribers.end(), from) == subscribers.end()) {
            if (int(subscribers.size()) >= kMaxSubscribers) subscribers.erase(subscribers.begin());
            subscribers.push_back(from);
        }
        if (stateSource) sendState(from, stateSource());
    } else if (name == QLatin1String("unsubscribe") && message.args.empty()) {
        std::erase(subscribers, from);
    } else if (const auto command = remoteCommandNamed(name)) {
        if (!handleCommand(message, *command)) ignore();
    } else {
        ignore();
    }
}

// False when the arguments make no sense for the command.
bool OscServer::handleCommand(const OscMessage& message, RemoteCommand command) {
    if (command == RemoteCommand::Select) {
        if (message.args.size() != 1) return false;
        const auto cue = wholeNumber(message.args[0]);
        if (!cue || *cue < 1 || *cue > 1000000) return false;
        emit this->command(command, int(*cue));
        return true;
    }
    if (message.args.size() > 1) return false;
    if (message.args.size() == 1) {
        if (!isNumber(message.args[0])) return false;
        if (message.args[0].toDouble() == 0) return true; // a button let go
    }
    emit this->command(command, 0);
    return true;
}

void OscServer::ignore() {
    ++ignored;
    emit ignoredChanged(ignored);
}

void OscServer::send(const Peer& to, const QByteArray& datagram) {
    // Fire and forget: a peer that went away only costs an error that nobody waits for.
    socket.writeDatagram(datagram, to.address, to.port);
}

void OscServer::sendState(const Peer& to, const RemoteState& state) {
    send(to, encodeOscMessage(QStringLiteral("/tambrel/state"),
                              {state.cueNumber, state.cueText, state.normalPlaying,
                               state.backgroundPlaying, state.timeLeft}));
}

void OscServer::stateMayHaveChanged() {
    if (publishQueued || subscribers.empty()) return;
    publishQueued = true;
    QTimer::singleShot(0, this, &OscServer::publishState);
}

void OscServer::publishState() {
    publishQueued = false;
    if (!stateSource || subscribers.empty() || !listening()) return;
    const RemoteState state = stateSource();
    if (state == lastPublished) return;
    lastPublished = state;
    for (const Peer& peer : subscribers)
        if (access.mayCommand(peer.address)) sendState(peer, state);
}
