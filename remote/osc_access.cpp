/*
 * Decides who may command the show over OSC from three pieces of state: the allow list of subnets,
 * the passcode with the sets of addresses that gave it, and two guess trackers indexed by
 * transport (0 for UDP, 1 for TCP). Every address passes through plain(), so an IPv4 sender seen
 * through an IPv6 socket matches IPv4 entries, and key() makes the string that every set and hash
 * is keyed by. connect() checks the list, then wouldCheck() (no running wait, and allowance left
 * or a known address), then the passcode; a wrong one goes to remember(), which spends allowance
 * and lengthens the sender's wait.
 */
#include "osc_access.h"

#include "passcode.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

OscAccess::OscAccess() {
    // Only interfaces with a positive index are kept, matching arrivedLocally(), which never
    // counts index 0 or below as local.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack) && i.index() > 0)
            loopback.append(i.index());
    // An empty function makes setClock() install the steady default, so `now` is set before
    // anything reads it.
    setClock({});
}

void OscAccess::setClock(std::function<qint64()> msNow) {
    if (!msNow) {
        // The timer is held by a shared pointer so every copy of the lambda keeps it alive; times
        // count from this start.
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        msNow = [steady] { return steady->elapsed(); };
    }
    now = std::move(msNow);
    // Each refill stamp is taken from the new clock; a stamp left from the old one could make `t -
    // refilled` in allowanceLeft() huge or negative.
    for (Guesses& g : guesses)
        g.refilled = now();
}

// An IPv4 sender reached through an IPv6 socket is known by its IPv4 address.
QHostAddress OscAccess::plain(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    QHostAddress result = isV4 ? QHostAddress(v4) : address;
    // With the scope id cleared, a link-local sender gives the same key string whatever interface
    // scope the socket reported.
    result.setScopeId(QString());
    return result;
}

QStringList OscAccess::setAllowList(const QString& text) {
    // Clearing `connected` as well makes every UDP sender connect again under the new list.
    allowed.clear();
    connected.clear();
    QStringList bad;
    for (const QString& entry :
         text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        // An entry without '/' is a single address with prefix -1, widened below to 32 or 128
        // bits; an unparsable one comes back with a null address.
        Subnet subnet = entry.contains(QLatin1Char('/')) ? QHostAddress::parseSubnet(entry)
                                                         : Subnet(QHostAddress(entry), -1);
        if (subnet.first.isNull()) {
            bad.append(entry);
            continue;
        }
        if (subnet.second < 0)
            subnet.second = subnet.first.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        // An IPv4-mapped entry (::ffff:192.168.1.0/120) is the IPv4 subnet it names.
        const QHostAddress first = plain(subnet.first);
        if (first.protocol() == QAbstractSocket::IPv4Protocol &&
            subnet.first.protocol() == QAbstractSocket::IPv6Protocol)
            subnet.second = std::max(0, subnet.second - 96);
        allowed.append({first, subnet.second});
    }
    return bad;
}

bool OscAccess::allowsIPv4() const {
    return std::any_of(allowed.begin(), allowed.end(), [](const Subnet& s) {
        return s.first.protocol() == QAbstractSocket::IPv4Protocol;
    });
}

bool OscAccess::allowsIPv6() const {
    return std::any_of(allowed.begin(), allowed.end(), [](const Subnet& s) {
        return s.first.protocol() == QAbstractSocket::IPv6Protocol;
    });
}

void OscAccess::setPasscode(const QString& stored) {
    passcode = stored;
    connected.clear();
    known.clear();
    // A new passcode restarts both trackers: no waits, `checked` back to 0 (so wrongChecked()
    // restarts), a full burst, refill stamped now.
    for (Guesses& g : guesses)
        g = Guesses{{}, 0, kWrongBurst, now()};
}

bool OscAccess::within(const QHostAddress& address, const QList<Subnet>& networks) {
    // The sender is made plain like the stored entries, so an IPv4-mapped sender matches the IPv4
    // subnets.
    const QHostAddress a = plain(address);
    for (const Subnet& subnet : networks)
        if (a.isInSubnet(subnet)) return true;
    return false;
}

bool OscAccess::isListed(const QHostAddress& address) const {
    return within(address, allowed);
}

bool OscAccess::mayCommand(const QHostAddress& address, bool local) const {
    if (local) return true;
    if (!isListed(address)) return false;
    // With a passcode, a listed UDP sender commands only after a right connect over UDP put its
    // key in `connected`.
    return passcode.isEmpty() || connected.contains(key(address));
}

bool OscAccess::mayCommandOverStream(const QHostAddress& address, bool local,
                                     bool streamConnected) const {
    if (local) return true;
    if (!isListed(address)) return false;
    // Over a stream, the connection's own state counts, not the address: a second stream from the
    // same address must connect itself.
    return passcode.isEmpty() || streamConnected;
}

bool OscAccess::waits(const Guesses& g, const QString& who) const {
    if (g.wrongs.isEmpty()) return false;
    const auto w = g.wrongs.constFind(who);
    // E.g. last wrong at 10000 with waitMs 2000: the address waits until now reaches 12000.
    return w != g.wrongs.constEnd() && now() - w->at < w->waitMs;
}

bool OscAccess::isWaiting(const QHostAddress& address, bool overStream) const {
    if (guesses[0].wrongs.isEmpty() && guesses[1].wrongs.isEmpty()) return false;
    const QString who = key(address);
    // A wait from TCP holds the address back on both transports; a wait from UDP, whose source
    // address may be forged, only on UDP.
    return waits(guesses[1], who) || (!overStream && waits(guesses[0], who));
}

bool OscAccess::allowanceLeft(bool overStream) const {
    // `guesses` is mutable so this const check can refill; the bool picks index 0 for UDP, 1 for
    // TCP.
    Guesses& g = guesses[overStream];
    const qint64 t = now();
    // The bucket refills kWrongPerMinute per 60000 ms up to kWrongBurst; an empty one after 30 s
    // holds 12 * 30000 / 60000 = 6, and a check needs one whole unit.
    g.allowance = std::min<double>(kWrongBurst, g.allowance + double(t - g.refilled) *
                                                                  kWrongPerMinute / 60000.0);
    g.refilled = t;
    return g.allowance >= 1;
}

bool OscAccess::wouldCheck(const QHostAddress& address, bool overStream) const {
    // An address that was right before skips the shared allowance but never its own wait.
    return !isWaiting(address, overStream) &&
           (allowanceLeft(overStream) || connectedBefore(address));
}

void OscAccess::remember(Guesses& g, const QString& who) {
    // Floored at 0 because a known address is checked even when the bucket is empty.
    g.allowance = std::max(0.0, g.allowance - 1);
    ++g.checked;
    const qint64 t = now();
    // A new address is only added once fewer than kMaxWaiting are kept; the existing comment gives
    // the order of eviction.
    if (g.wrongs.size() >= kMaxWaiting && !g.wrongs.contains(who)) {
        // Addresses whose wait is over go first; then the one quiet the longest.
        g.wrongs.removeIf([t](const auto& w) { return t - w.value().at >= w.value().waitMs; });
        if (g.wrongs.size() >= kMaxWaiting) {
            auto oldest = g.wrongs.begin();
            for (auto it = g.wrongs.begin(); it != g.wrongs.end(); ++it)
                if (it->at < oldest->at) oldest = it;
            g.wrongs.erase(oldest);
        }
    }
    const bool first = !g.wrongs.contains(who);
    Wrongs& w = g.wrongs[who];
    // A sender quiet for the longest wait after its own starts over.
    if (!first && t - w.at >= w.waitMs + kMaxWaitMs) w.count = 0;
    ++w.count;
    // The wait doubles from 1000 ms: count 1 gives 1000, 3 gives 4000, 9 gives 256000, 10 would
    // give 512000 and is capped at 300000; the shift stops at 20 so a large count cannot overflow.
    w.waitMs = std::min<qint64>(qint64(kFirstWaitMs) << std::min(w.count - 1, 20), kMaxWaitMs);
    w.at = t;
}

OscAccess::Verdict OscAccess::connect(const QHostAddress& address, bool local,
                                      const QString& attempt, bool overStream) {
    // This machine is always right and is never counted.
    if (local) return Verdict::Right;
    if (!isListed(address)) return Verdict::NotChecked;
    const QString who = key(address);
    if (passcode.isEmpty()) {
        // Only a preference for subscriptions: a flood of addresses may not grow it for ever.
        if (!overStream && connected.size() < kMaxWaiting) connected.insert(who);
        return Verdict::Right;
    }
    // NotChecked leaves the allowance and every wait as they were.
    if (!wouldCheck(address, overStream)) return Verdict::NotChecked;
    if (!passcodeMatches(passcode, attempt)) {
        remember(guesses[overStream], who);
        return Verdict::Wrong;
    }
    // Only this transport's wait is cleared; the other tracker keeps its entry.
    guesses[overStream].wrongs.remove(who);
    known.insert(who);
    // Over TCP the stream's own state, given to mayCommandOverStream(), stands in for `connected`.
    if (!overStream) connected.insert(who);
    return Verdict::Right;
}
