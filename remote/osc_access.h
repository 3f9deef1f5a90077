#pragma once
// Who may command the show over OSC. The local machine always may. Another sender may only
// when its address is on the allow list ("Remote:OscAllow": addresses or subnets such as
// 192.168.1.20 or 192.168.1.0/24, separated by commas or spaces), and, while a passcode is
// set, only once it has sent "/tambrel/connect <passcode>" (over UDP: from that address; over
// TCP: on that connection).
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class OscAccess {
  public:
    OscAccess();
    using Subnet = QPair<QHostAddress, int>;
    // What counts as this machine: its own addresses and the loopback networks by default.
    void setLocalNetworks(const QList<Subnet>& networks) { local = networks; }
    // The entries that are neither an address nor a subnet are returned (and left out).
    QStringList setAllowList(const QString& text);
    bool allowsOtherMachines() const { return !allowed.isEmpty(); }
    // `stored` is the passcode's hash as the settings keep it; empty: no passcode.
    void setPasscode(const QString& stored);

    bool isLocal(const QHostAddress& address) const;
    bool isListed(const QHostAddress& address) const;
    // Whether anything from `address` is read at all: this machine or a listed one.
    bool mayBeHeard(const QHostAddress& address) const {
        return isLocal(address) || isListed(address);
    }
    // Whether a datagram from `address` is taken as a command: this machine; a listed one when
    // no passcode is set, or once it has connected over UDP.
    bool mayCommand(const QHostAddress& address) const;
    // Whether a command over a stream from `address` is taken; `connected` says whether that
    // stream has sent the passcode.
    bool mayCommandOverStream(const QHostAddress& address, bool connected) const;
    bool passcodeSet() const { return !passcode.isEmpty(); }

    // A connect request with `attempt`: true when it is right (or none is needed). `source`
    // names who waits after a wrong one: the address for a datagram (which anybody may forge,
    // so only that address waits), the stream for a TCP connection (which nobody can forge).
    // A UDP connect (`overStream` false) makes `address` a connected sender.
    bool connect(const QHostAddress& address, const QString& source, const QString& attempt,
                 bool overStream);
    // Whether `source` is waiting after a wrong passcode: its requests are dropped unread.
    bool isWaiting(const QString& source) const;
    static QString sourceOf(const QHostAddress& address) { return plain(address).toString(); }
    static constexpr int kRetryPauseMs = 1000;

  private:
    static QHostAddress plain(const QHostAddress& address);
    static bool within(const QHostAddress& address, const QList<Subnet>& networks);
    QList<Subnet> allowed;
    QList<Subnet> local;
    QString passcode;
    QSet<QString> connected;
    QHash<QString, QElapsedTimer> lastWrong;
};
