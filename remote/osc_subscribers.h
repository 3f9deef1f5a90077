#pragma once
// Who is sent the state whenever it changes. Over TCP, /tambrel/subscribe holds for as long as
// the connection. Over UDP, whose sender address anybody may forge, the sender first proves
// that it receives (udp_subscriptions.h): /tambrel/subscribe is answered with /tambrel/confirm
// <token>, and /tambrel/subscribe <token> subscribes; the same message at least once a minute
// keeps the subscription (it ends a minute after the last), and /tambrel/unsubscribe <token>
// ends it; one address holds a few at most, and nobody can hold them all. A subscriber is
// told only while its commands are taken.
#include "osc_peer.h"
#include "remote_state.h"
#include "udp_subscriptions.h"

#include <QByteArray>
#include <vector>

class OscTransport;

// The state as it is told: /tambrel/state <cue number> <cue text> <normal slot> <background
// slot> <time left>.
QByteArray EncodeOscState(const RemoteState& state);

class OscSubscribers {
  public:
    // Subscribers are answered and told over `over`, as its access rules allow.
    explicit OscSubscribers(OscTransport& over);

    // What a sender is still owed after its request: nothing (Refused: the request is counted
    // as ignored), or the state, when its subscription has just begun.
    enum class Reply { Refused, None, State };
    Reply subscribe(const OscMessage& message, const OscPeer& from);
    // False when the request is refused.
    bool unsubscribe(const OscMessage& message, const OscPeer& from);
    // `stream` is closed: it holds no subscription any more.
    void forget(const QTcpSocket* stream);
    // Nobody subscribed any more, and nothing told yet.
    void clear();

    // Whether anyone holds a subscription or is asked to confirm one.
    bool any() const { return !datagrams.empty() || !streams.empty(); }
    // The UDP subscriptions not renewed in time, and the requests not confirmed, are gone.
    void forgetExpired() { datagrams.forgetExpired(); }
    // Whether anyone is subscribed (over UDP: confirmed).
    bool anyToTell() const { return !streams.empty() || datagrams.anyConfirmed(); }
    // Tells `state` to each subscriber whose commands are taken, unless it is what they were
    // told last.
    void tell(const RemoteState& state);

  private:
    OscTransport& transport;
    UdpSubscriptions datagrams;
    std::vector<OscPeer> streams; // in the order subscribed
    RemoteState lastTold;
};
