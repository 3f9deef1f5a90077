#pragma once
// Reading OSC over UDP under a flood: the socket is read for a few milliseconds each turn of
// the event loop; what comes from a sender that may not be heard, or (with a passcode) is
// anything but a connect from one that has not connected, is dropped before it is decoded;
// each sender's datagrams beyond a few in one turn are dropped, so that one sender cannot
// crowd out another; and the work for senders that may not command (new addresses looked up,
// connects read) has a bound per turn, whatever the number of addresses they come from.
#include "osc_peer.h"
#include "udp_port.h"

#include <QObject>
#include <unordered_map>
#include <vector>

class OscAccess;

class OscDatagrams : public QObject {
  public:
    static constexpr int kReadMsPerTurn = 4;       // reading the UDP socket in one turn
    static constexpr int kDatagramsPerSender = 16; // decoded from one sender in one turn
    static constexpr int kNewSendersPerTurn = 64;  // addresses looked up for the first time
    static constexpr int kStrangersPerTurn = 16;   // connects read from senders not connected
    static constexpr int kMaxSenders = 4096;       // addresses whose verdict is kept

    // The messages read go to `to`, as `rules` allow.
    OscDatagrams(const OscAccess& rules, OscInbox& to) : access(rules), inbox(to) {}
    // Reads what waits on `port`, a turn's worth.
    void read(UdpPort* port);
    // The access rules changed, or a sender may now command: every sender is looked up again.
    void forgetSenders() { verdicts.clear(); }

  private:
    // What the cheap check knows of a sender, kept until the access rules change.
    struct SenderVerdict {
        bool heard = false;    // listed
        bool commands = false; // its commands are taken
        QHostAddress address;
    };
    const SenderVerdict* verdictOn(const RawAddress& from, int& newSenders);
    static bool isConnect(const char* data, int size);

    const OscAccess& access;
    OscInbox& inbox;
    bool reading = false;
    std::unordered_map<RawAddress, SenderVerdict, RawAddressHash> verdicts;
    std::unordered_map<RawAddress, int, RawAddressHash> decodedThisTurn;
    std::vector<ReceivedDatagram> batch;
};
