/*
 * Keeps the state subscribers and sends them the encoded state. Stream subscribers are kept as
 * peers for as long as their connection lasts. UDP subscribers go through UdpSubscriptions'
 * offer/echo handshake, and the token is sent back to the requesting address. tell() sends only
 * when the state differs from lastTold, and it checks each recipient with the transport's
 * mayCommand at send time.
 */
#include "osc_subscribers.h"

#include "osc_packet.h"
#include "osc_transport.h"

#include <algorithm>

QByteArray EncodeOscState(const RemoteState& state) {
    return encodeOscMessage(QStringLiteral("/tambrel/state"),
                            {state.cueNumber, state.cueText, state.normalPlaying,
                             state.backgroundPlaying, state.timeLeft});
}

OscSubscribers::OscSubscribers(OscTransport& over)
    : transport(over), datagrams([this](const QHostAddress& a) {
          return transport.accessRules().connectedOverUdp(a);
      }) {}

OscSubscribers::Reply OscSubscribers::subscribe(const OscMessage& message, const OscPeer& from) {
    if (from.stream) {
        // A stream subscription takes no arguments. A second request on the same connection is not
        // added again, but it is still owed the state.
        if (!message.args.empty()) return Reply::Refused;
        const auto same = [&](const OscPeer& s) { return s.stream == from.stream; };
        if (std::none_of(streams.begin(), streams.end(), same)) streams.push_back(from);
        return Reply::State;
    }
    const UdpSubscriber asking{from.address, from.port, from.via, from.local, {}, false, {}};
    if (message.args.empty()) {
        // A token goes to the address the request names; only a sender that really receives
        // there can echo it.
        const std::optional<QString> token = datagrams.offer(asking);
        if (!token) return Reply::Refused;
        transport.send(from, encodeOscMessage(QStringLiteral("/tambrel/confirm"), {*token}));
        return Reply::None;
    }
    // One argument is the echoed token. Confirmed begins the subscription and is owed the state;
    // Renewed only keeps it going.
    if (message.args.size() != 1) return Reply::Refused;
    switch (datagrams.echo(asking, message.args[0].toString())) {
    case UdpSubscriptions::Echo::Refused:
        return Reply::Refused;
    case UdpSubscriptions::Echo::Renewed:
        return Reply::None;
    case UdpSubscriptions::Echo::Confirmed:
        return Reply::State;
    }
    return Reply::Refused;
}

bool OscSubscribers::unsubscribe(const OscMessage& message, const OscPeer& from) {
    if (from.stream) {
        if (!message.args.empty()) return false;
        forget(from.stream);
        return true;
    }
    // Over UDP, exactly one argument, the token, is passed with the sender's address and port to
    // cancel(), whose result is the answer.
    return message.args.size() == 1 &&
           datagrams.cancel(from.address, from.port, message.args[0].toString());
}

void OscSubscribers::forget(const QTcpSocket* stream) {
    std::erase_if(streams, [stream](const OscPeer& s) { return s.stream == stream; });
}

void OscSubscribers::clear() {
    datagrams.clear();
    streams.clear();
    // Resetting lastTold means the next tell() sends any state that differs from a default
    // RemoteState.
    lastTold = RemoteState();
}

void OscSubscribers::tell(const RemoteState& state) {
    if (state == lastTold) return;
    lastTold = state;
    const QByteArray packet = EncodeOscState(state);
    for (const UdpSubscriber& s : datagrams.all())
        if (const OscPeer to{s.address, s.port, nullptr, s.via, s.local};
            s.confirmed && transport.mayCommand(to))
            transport.send(to, packet);
    // A copy: a stream that lags too far is dropped while the list is walked.
    for (const OscPeer& to : std::vector<OscPeer>(streams))
        if (transport.mayCommand(to)) transport.send(to, packet);
}
