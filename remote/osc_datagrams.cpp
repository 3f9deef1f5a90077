#include "osc_datagrams.h"

#include "osc_access.h"
#include "osc_packet.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <cstring>

// A sender's verdict from the table; a new address is looked up only while this turn's
// allowance of new ones lasts (null otherwise: its datagram is dropped unread).
const OscDatagrams::SenderVerdict* OscDatagrams::verdictOn(const RawAddress& from,
                                                           int& newSenders) {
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

bool OscDatagrams::isConnect(const char* data, int size) {
    return size >= int(sizeof kOscConnectAddress) &&
           std::memcmp(data, kOscConnectAddress, sizeof kOscConnectAddress) == 0;
}

void OscDatagrams::read(UdpPort* port) {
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
            OscPeer from{{}, d.port, nullptr, port, access.arrivedLocally(d.interfaceIndex)};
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
                inbox.take(m, from);
            if (!port->isBound()) break; // stopped while handled
        }
    }
    reading = false;
    if (dropped > 0) inbox.refuse(dropped);
    // The socket's notifier calls again for what is left; a turn cut short by its time asks
    // for the next turn itself, after the window's own events.
    if (more && port->isBound())
        QTimer::singleShot(0, this, [this, next = QPointer<UdpPort>(port)] {
            if (next) read(next);
        });
}
