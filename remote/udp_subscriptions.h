#pragma once
// The control surfaces subscribed over UDP, whose sender address anybody may forge: a sender
// first proves that it receives (a subscribe request is answered with a token that it must
// echo), a confirmed subscription lasts a minute after its last renewal, one address holds a
// few at most, and when all are taken a request waiting to confirm gives way, then one of a
// sender that never connected to one that did, then one of the address holding the most:
// nobody can hold them all.
#include <QElapsedTimer>
#include <QHostAddress>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class UdpPort;

struct UdpSubscriber {
    QHostAddress address;
    quint16 port = 0;
    UdpPort* via = nullptr; // the socket its state goes out of
    bool local = false;     // arrived on the loopback interface
    QString token;
    bool confirmed = false;
    QElapsedTimer renewed;
};

class UdpSubscriptions {
  public:
    static constexpr int kMaxSubscribers = 32; // waiting to confirm or subscribed
    static constexpr int kSubscribersPerAddress = 4;
    static constexpr int kSubscriptionMs = 60000; // a subscription without renewal
    static constexpr int kConfirmMs = 10000;      // a token not echoed within this is void

    // `connected` says whether an address gave the passcode over UDP.
    explicit UdpSubscriptions(std::function<bool(const QHostAddress&)> connected)
        : connectedOverUdp(std::move(connected)) {}

    // A request without a token from `from`: the token it must echo (the one it holds when it
    // asked before), or none when there is no room for it.
    std::optional<QString> offer(const UdpSubscriber& from);
    enum class Echo { Refused, Renewed, Confirmed };
    // The token echoed: a first echo confirms the subscription, a later one renews it.
    Echo echo(const UdpSubscriber& from, const QString& token);
    // False when `from` held no subscription with that token.
    bool cancel(const QHostAddress& address, quint16 port, const QString& token);
    void forgetExpired();
    void clear() { subscribers.clear(); }
    bool empty() const { return subscribers.empty(); }
    bool anyConfirmed() const;
    const std::vector<UdpSubscriber>& all() const { return subscribers; }

  private:
    std::vector<UdpSubscriber>::iterator find(const UdpSubscriber& from);
    bool makeRoomFor(const UdpSubscriber& from);

    std::function<bool(const QHostAddress&)> connectedOverUdp;
    std::vector<UdpSubscriber> subscribers;
};
