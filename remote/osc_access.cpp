#include "osc_access.h"

#include "passcode.h"

#include <QNetworkInterface>
#include <QRegularExpression>

OscAccess::OscAccess() {
    local = {QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
             QHostAddress::parseSubnet(QStringLiteral("::1/128"))};
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        const QHostAddress own = plain(a);
        local.append({own, own.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128});
    }
}

// An IPv4 sender reached through an IPv6 socket is known by its IPv4 address.
QHostAddress OscAccess::plain(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    QHostAddress result = isV4 ? QHostAddress(v4) : address;
    result.setScopeId(QString());
    return result;
}

QStringList OscAccess::setAllowList(const QString& text) {
    allowed.clear();
    connected.clear();
    QStringList bad;
    for (const QString& entry :
         text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        Subnet subnet = entry.contains(QLatin1Char('/')) ? QHostAddress::parseSubnet(entry)
                                                         : Subnet(QHostAddress(entry), -1);
        if (subnet.first.isNull()) {
            bad.append(entry);
            continue;
        }
        if (subnet.second < 0)
            subnet.second = subnet.first.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        allowed.append({plain(subnet.first), subnet.second});
    }
    return bad;
}

void OscAccess::setPasscode(const QString& stored) {
    passcode = stored;
    connected.clear();
    lastWrong.clear();
}

bool OscAccess::within(const QHostAddress& address, const QList<Subnet>& networks) {
    const QHostAddress a = plain(address);
    for (const Subnet& subnet : networks)
        if (a.isInSubnet(subnet)) return true;
    return false;
}

bool OscAccess::isLocal(const QHostAddress& address) const {
    return within(address, local);
}

bool OscAccess::isListed(const QHostAddress& address) const {
    return within(address, allowed);
}

bool OscAccess::mayCommand(const QHostAddress& address) const {
    if (isLocal(address)) return true;
    if (!isListed(address)) return false;
    return passcode.isEmpty() || connected.contains(sourceOf(address));
}

bool OscAccess::mayCommandOverStream(const QHostAddress& address, bool streamConnected) const {
    if (isLocal(address)) return true;
    if (!isListed(address)) return false;
    return passcode.isEmpty() || streamConnected;
}

bool OscAccess::isWaiting(const QString& source) const {
    const auto wrong = lastWrong.constFind(source);
    return wrong != lastWrong.constEnd() && !wrong->hasExpired(kRetryPauseMs);
}

bool OscAccess::connect(const QHostAddress& address, const QString& source, const QString& attempt,
                        bool overStream) {
    if (isLocal(address)) return true;
    if (!isListed(address)) return false;
    if (passcode.isEmpty()) return true;
    if (isWaiting(source)) return false;
    if (!passcodeMatches(passcode, attempt)) {
        if (lastWrong.size() > 4096)
            lastWrong.removeIf(
                [](const auto& entry) { return entry.value().hasExpired(kRetryPauseMs); });
        lastWrong[source].start();
        return false;
    }
    lastWrong.remove(source);
    if (!overStream) connected.insert(sourceOf(address));
    return true;
}
