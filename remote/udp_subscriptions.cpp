#include "udp_subscriptions.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {
QString newToken() {
    return QString::number(QRandomGenerator::system()->generate64(), 16);
}
} // namespace

std::vector<UdpSubscriber>::iterator UdpSubscriptions::find(const UdpSubscriber& from) {
    return std::find_if(subscribers.begin(), subscribers.end(), [&](const UdpSubscriber& s) {
        return s.address == from.address && s.port == from.port && s.local == from.local;
    });
}

std::optional<QString> UdpSubscriptions::offer(const UdpSubscriber& from) {
    forgetExpired();
    // A renewal request keeps a confirmed subscription as it is.
    if (const auto it = find(from); it != subscribers.end()) return it->token;
    if (!makeRoomFor(from)) return std::nullopt;
    UdpSubscriber added = from;
    added.token = newToken();
    added.confirmed = false;
    added.renewed.start();
    subscribers.push_back(std::move(added));
    return subscribers.back().token;
}

UdpSubscriptions::Echo UdpSubscriptions::echo(const UdpSubscriber& from, const QString& token) {
    forgetExpired();
    const auto it = find(from);
    if (it == subscribers.end() || token != it->token) return Echo::Refused;
    const bool first = !it->confirmed;
    it->confirmed = true;
    it->renewed.start();
    return first ? Echo::Confirmed : Echo::Renewed;
}

bool UdpSubscriptions::cancel(const QHostAddress& address, quint16 port, const QString& token) {
    return std::erase_if(subscribers, [&](const UdpSubscriber& s) {
               return s.address == address && s.port == port && token == s.token;
           }) > 0;
}

void UdpSubscriptions::forgetExpired() {
    std::erase_if(subscribers, [](const UdpSubscriber& s) {
        return s.renewed.hasExpired(s.confirmed ? kSubscriptionMs : kConfirmMs);
    });
}

bool UdpSubscriptions::anyConfirmed() const {
    return std::any_of(subscribers.begin(), subscribers.end(),
                       [](const UdpSubscriber& s) { return s.confirmed; });
}

// Whether a new subscriber from `from` finds room. One address holds a few at most (a request
// of its own waiting to confirm gives way). When all are taken, a request waiting to confirm
// gives way (the oldest first); else, for a sender that connected, the oldest subscription of
// one that did not; else the oldest of the address holding the most, when it holds at least
// two more than the asking address: so nobody holds them all.
bool UdpSubscriptions::makeRoomFor(const UdpSubscriber& from) {
    const auto eraseFirst = [this](const auto& which) {
        const auto it = std::find_if(subscribers.begin(), subscribers.end(), which);
        if (it == subscribers.end()) return false;
        subscribers.erase(it);
        return true;
    };
    const auto sameSender = [](const UdpSubscriber& a, bool local, const QHostAddress& address) {
        return a.local == local && a.address.isEqual(address);
    };
    const auto heldBy = [&](bool local, const QHostAddress& address) {
        return int(
            std::count_if(subscribers.begin(), subscribers.end(),
                          [&](const UdpSubscriber& s) { return sameSender(s, local, address); }));
    };
    const int mine = heldBy(from.local, from.address);
    if (!from.local && mine >= kSubscribersPerAddress && !eraseFirst([&](const UdpSubscriber& s) {
            return sameSender(s, from.local, from.address) && !s.confirmed;
        }))
        return false;
    if (int(subscribers.size()) < kMaxSubscribers) return true;
    if (eraseFirst([](const UdpSubscriber& s) { return !s.confirmed; })) return true;
    const bool connectedSender = from.local || connectedOverUdp(from.address);
    if (connectedSender && eraseFirst([this](const UdpSubscriber& s) {
            return !s.local && !connectedOverUdp(s.address);
        }))
        return true;
    const UdpSubscriber* most = nullptr;
    int mostHeld = 0;
    for (const UdpSubscriber& s : subscribers)
        if (const int held = heldBy(s.local, s.address); held > mostHeld) {
            most = &s;
            mostHeld = held;
        }
    if (!most || mostHeld < mine + 2) return false;
    const bool local = most->local;
    const QHostAddress address = most->address;
    return eraseFirst([&](const UdpSubscriber& s) { return sameSender(s, local, address); });
}
