#pragma once
// Who may command the show over OSC. The local machine always may. Another sender may only
// when its address is on the allow list ("Remote:OscAllow": addresses or subnets such as
// 192.168.1.20 or 192.168.1.0/24, separated by commas or spaces), and, while a passcode is
// set, only once it has sent "/tambrel/connect <passcode>".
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
    // Whether a command from `address` is taken.
    bool mayCommand(const QHostAddress& address) const;
    // A connect request: true when it made `address` a connected sender. After a wrong
    // passcode, that address's requests are refused unheard for a second, and everyone's for
    // a quarter of one (checking a passcode takes the window some milliseconds, and a
    // sender's address is easily forged).
    bool connect(const QHostAddress& address, const QString& passcode);
    static constexpr int kRetryPauseMs = 1000;
    static constexpr int kAnyRetryPauseMs = 250;

  private:
    static QHostAddress plain(const QHostAddress& address);
    static bool within(const QHostAddress& address, const QList<Subnet>& networks);
    QList<Subnet> allowed;
    QList<Subnet> local;
    QString passcode;
    QSet<QString> connected;
    QHash<QString, QElapsedTimer> lastWrong;
    QElapsedTimer lastWrongAny;
};
