#include "osc_streams.h"

#include "osc_access.h"
#include "osc_packet.h"
#include "osc_stream.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <utility>

namespace {

// A TCP reader that takes no more than this behind is cut off, not waited for.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;

// A tablet that vanished (out of range, battery) is noticed within half a minute and its
// place freed, instead of after the system's two hours.
void noticeVanishing(const QTcpSocket* s) {
    const int fd = int(s->socketDescriptor());
    const int on = 1, idle = 10, interval = 5, probes = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

} // namespace

const OscStreams::Stream* OscStreams::find(const QTcpSocket* s) const {
    for (const Stream& stream : streams)
        if (stream.socket == s) return &stream;
    return nullptr;
}

OscStreams::Stream* OscStreams::find(const QTcpSocket* s) {
    return const_cast<Stream*>(std::as_const(*this).find(s));
}

bool OscStreams::connected(const QTcpSocket* s) const {
    const Stream* stream = find(s);
    return stream && stream->connected;
}

void OscStreams::setConnected(const QTcpSocket* s) {
    if (Stream* stream = find(s)) stream->connected = true;
}

bool OscStreams::proven(const Stream& stream) const {
    return stream.local || (access.passcodeSet() ? stream.connected : stream.spoke);
}

// Whether a new connection may stay: it is heard, its address holds few enough connections
// and does not wait after a wrong passcode, and there is room (made by closing the oldest
// connection that has not proved itself, never one that has).
bool OscStreams::admit(const QTcpSocket* s, bool local) {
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
    inbox.refuse(1);
    drop(unproven->socket); // the list is in the order opened: this is the oldest
    return true;
}

void OscStreams::accept(QTcpServer* listener) {
    while (QTcpSocket* s = listener->nextPendingConnection()) {
        const bool local = access.streamArrivedLocally(s->localAddress());
        if (!admit(s, local)) {
            release(s);
            inbox.refuse(1);
            continue;
        }
        noticeVanishing(s);
        streams.push_back(Stream{s, local, {}, false, false});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { drop(s); });
        if (!local)
            QTimer::singleShot(proveMs, this, [this, socket = QPointer<QTcpSocket>(s)] {
                if (socket) closeIfUnproven(socket);
            });
        read(s);
    }
}

void OscStreams::closeIfUnproven(QTcpSocket* s) {
    const Stream* stream = find(s);
    if (!stream || proven(*stream)) return;
    inbox.refuse(1);
    drop(s);
}

void OscStreams::read(QTcpSocket* s) {
    Stream* stream = find(s);
    if (!stream) return;
    stream->pending += s->readAll();
    std::vector<QByteArray> packets;
    if (!takeOscPackets(stream->pending, packets, kMaxPacket)) {
        inbox.refuse(1);
        drop(s); // not OSC: the rest of the stream cannot be read either
        return;
    }
    const OscPeer from{s->peerAddress(), s->peerPort(), s, nullptr, stream->local};
    for (const QByteArray& packet : packets) {
        std::vector<OscMessage> messages;
        if (!decodeOscPacket(packet, messages)) {
            inbox.refuse(1);
            drop(s); // framed, but not OSC: nothing more on it is read
            return;
        }
        find(s)->spoke = true;
        for (const OscMessage& m : messages) {
            inbox.take(m, from);
            if (!isOpen(s)) return; // closed while handled
        }
    }
}

void OscStreams::send(QTcpSocket* stream, const QByteArray& packet) {
    // A reader that stopped reading is let go rather than waited for.
    if (stream->bytesToWrite() > kMaxUnsentBytes) return drop(stream);
    stream->write(frameOscPacket(packet));
}

void OscStreams::drop(QTcpSocket* s) {
    if (std::erase_if(streams, [s](const Stream& stream) { return stream.socket == s; }) == 0)
        return;
    release(s);
    inbox.streamClosed(s);
}

void OscStreams::closeAll() {
    for (const Stream& s : std::exchange(streams, {}))
        release(s.socket);
}

// Closed now, freed later: it may be the connection whose message is being handled.
void OscStreams::release(QTcpSocket* s) {
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}
