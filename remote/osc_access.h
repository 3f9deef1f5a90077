#pragma once
// Who may command the show over OSC. This machine always may: a message is this machine's only
// when it arrived on the loopback interface (the interface it came in on, never the address it
// carries: the system takes packets from the wire that carry one of its own addresses). Another
// sender may only when its address is on the allow list ("Remote:OscAllow": addresses or
// subnets such as 192.168.1.20 or 192.168.1.0/24, separated by commas or spaces), and, while a
// passcode is set, only once it has sent "/tambrel/connect <passcode>" (over UDP: from that
// address; over TCP: on that connection).
//
// Guessing is held back twice: a wrong passcode makes its sender's address wait (1 s, then
// twice as long after each further wrong one, up to kMaxWaitMs), whatever connection or port it
// came from; and all addresses together get kWrongPerMinute checked passcodes a minute (a
// burst of kWrongBurst), beyond which only addresses that connected before are checked. UDP
// and TCP keep these apart: a datagram's address may be forged, so wrong passcodes over UDP
// never make an address wait over TCP nor spend what TCP is allowed (a wrong one over TCP
// makes the address wait over both).
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// The message a sender connects with, the passcode its one argument.
inline constexpr char kOscConnectAddress[] = "/tambrel/connect";

class OscAccess {
  public:
    OscAccess();
    using Subnet = QPair<QHostAddress, int>;
    // The interfaces whose traffic is this machine's: the loopback interfaces by default; an
    // empty list makes nothing local (tests play other machines over loopback so).
    void setLoopbackInterfaces(const QList<int>& indexes) { loopback = indexes; }
    // Whether a datagram that arrived on the interface with this index is this machine's.
    bool arrivedLocally(int interfaceIndex) const {
        return interfaceIndex > 0 && loopback.contains(interfaceIndex);
    }
    // Whether a TCP connection accepted at `localAddress` is this machine's: only the loopback
    // interface delivers to a loopback address.
    bool streamArrivedLocally(const QHostAddress& localAddress) const {
        return !loopback.isEmpty() && plain(localAddress).isLoopback();
    }

    // The entries that are neither an address nor a subnet are returned (and left out).
    QStringList setAllowList(const QString& text);
    bool allowsOtherMachines() const { return !allowed.isEmpty(); }
    bool allowsIPv4() const;
    bool allowsIPv6() const;
    // `stored` is the passcode's hash as the settings keep it; empty: no passcode.
    void setPasscode(const QString& stored);

    bool isListed(const QHostAddress& address) const;
    // Whether anything from `address` is read at all: this machine or a listed one.
    bool mayBeHeard(const QHostAddress& address, bool local) const {
        return local || isListed(address);
    }
    // Whether a datagram from `address` is taken as a command: this machine; a listed one when
    // no passcode is set, or once it has connected over UDP.
    bool mayCommand(const QHostAddress& address, bool local) const;
    // Whether a command over a stream from `address` is taken; `connected` says whether that
    // stream has sent the passcode.
    bool mayCommandOverStream(const QHostAddress& address, bool local, bool connected) const;
    bool passcodeSet() const { return !passcode.isEmpty(); }

    enum class Verdict { Right, Wrong, NotChecked };
    // A connect request with `attempt`. NotChecked: not listed, the address waits after a wrong
    // passcode, or every address together has guessed its share. A right one over UDP
    // (`overStream` false) makes `address` a connected sender.
    Verdict connect(const QHostAddress& address, bool local, const QString& attempt,
                    bool overStream);
    // Whether `address` is waiting after a wrong passcode (over a stream, or in a datagram):
    // its requests are dropped unread.
    bool isWaiting(const QHostAddress& address, bool overStream) const;
    // Whether a passcode from `address` would be checked now (it does not wait, and the shared
    // allowance has room or the address connected before).
    bool wouldCheck(const QHostAddress& address, bool overStream) const;
    // Whether `address` has given the right passcode since the start.
    bool connectedBefore(const QHostAddress& address) const { return known.contains(key(address)); }
    // Whether `address` connected over UDP: it holds a subscription before those that did not.
    bool connectedOverUdp(const QHostAddress& address) const {
        return connected.contains(key(address));
    }

    // Wrong passcodes checked since the start, over both (those not checked are not counted).
    int wrongChecked() const { return guesses[0].checked + guesses[1].checked; }
    // Where the waits' milliseconds come from (a steady clock by default; tests step their own).
    void setClock(std::function<qint64()> msNow);

    static constexpr int kFirstWaitMs = 1000;
    static constexpr int kMaxWaitMs = 5 * 60 * 1000;
    static constexpr int kWrongBurst = 10;
    static constexpr int kWrongPerMinute = 12;
    // Addresses remembered after a wrong passcode; connected ones without a passcode.
    static constexpr int kMaxWaiting = 4096;

  private:
    struct Wrongs {
        int count = 0;
        qint64 waitMs = 0;
        qint64 at = 0; // the last wrong one
    };
    static QHostAddress plain(const QHostAddress& address);
    static QString key(const QHostAddress& address) { return plain(address).toString(); }
    static bool within(const QHostAddress& address, const QList<Subnet>& networks);
    // Wrong passcodes over one of UDP and TCP.
    struct Guesses {
        QHash<QString, Wrongs> wrongs;
        int checked = 0;
        // The shared allowance: a bucket of kWrongBurst that refills.
        double allowance = kWrongBurst;
        qint64 refilled = 0;
    };
    bool waits(const Guesses& g, const QString& who) const;
    bool allowanceLeft(bool overStream) const;
    void remember(Guesses& g, const QString& who);
    QList<Subnet> allowed;
    QList<int> loopback;
    QString passcode;
    QSet<QString> connected; // over UDP
    QSet<QString> known;     // right at least once, over UDP or TCP
    std::function<qint64()> now;
    mutable std::array<Guesses, 2> guesses; // over UDP, over TCP
};
