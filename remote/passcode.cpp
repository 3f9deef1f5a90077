#include "passcode.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
// Few rounds: a check takes some tens of microseconds, so wrong passcodes sent as fast as the
// network carries them cannot hold up the window, and no sender has to wait for another's.
// The guesser to stop is the one on the network (a second's wait after each wrong passcode,
// for that sender); the settings file on the show machine is not the threat.
constexpr int kRounds = 16;
constexpr int kHashBytes = 32;

QByteArray derive(const QString& passcode, const QByteArray& salt, int rounds) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, passcode.toUtf8(), salt,
                                              rounds, kHashBytes);
}

// Equal-time comparison: how long it takes says nothing of where the first difference is.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString hashPasscode(const QString& passcode) {
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return QStringList{kScheme, QString::number(kRounds), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(passcode, salt, kRounds).toBase64())}
        .join(QLatin1Char('$'));
}

bool isPasscodeHash(const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool numeric = false;
    const int rounds = parts.size() == 4 ? parts[1].toInt(&numeric) : 0;
    return parts.size() == 4 && parts[0] == kScheme && numeric && rounds > 0 && rounds <= 100000 &&
           !parts[2].isEmpty() && !parts[3].isEmpty();
}

bool passcodeMatches(const QString& stored, const QString& attempt) {
    if (!isPasscodeHash(stored)) return sameBytes(stored.toUtf8(), attempt.toUtf8());
    const QStringList parts = stored.split(QLatin1Char('$'));
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    return sameBytes(derive(attempt, salt, parts[1].toInt()), expected);
}
