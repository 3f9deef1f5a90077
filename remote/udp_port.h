#pragma once
// A UDP port read in batches (recvmmsg: up to kBatch datagrams in one system call), so that a
// flood is read faster than it can be sent and what a real sender sends still finds room in
// the socket's buffer. Senders are given as raw addresses, cheap to compare and to keep in a
// table; a QHostAddress is made only for what is read further. Each datagram carries the
// index of the interface it arrived on: only that says whether it came from this machine.
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// An IPv4 or IPv6 address as bytes (IPv4 as an IPv4-mapped IPv6 address), for tables.
struct RawAddress {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const RawAddress&) const = default;
    QHostAddress toHostAddress() const;
};
struct RawAddressHash {
    size_t operator()(const RawAddress& a) const;
};

struct ReceivedDatagram {
    const char* data = nullptr;
    int size = 0;
    RawAddress from;
    quint16 port = 0;
    int interfaceIndex = 0; // where it arrived; 0: not known
};

class UdpPort : public QObject {
    Q_OBJECT
  public:
    static constexpr int kBatch = 32;
    static constexpr int kMaxDatagram = 8192; // larger ones arrive cut and are dropped

    explicit UdpPort(QObject* parent = nullptr);
    ~UdpPort() override;
    // Binds to `where` (Any: every interface, IPv4 and IPv6; AnyIPv6: IPv6 only; an IPv4
    // address such as AnyIPv4 or LocalHost: IPv4 only) and asks the system for a receive
    // buffer of `receiveBufferBytes`; false, with errorString().
    bool bind(const QHostAddress& where, quint16 port, int receiveBufferBytes);
    void close();
    bool isBound() const { return fd >= 0; }
    quint16 localPort() const { return port; }
    QString errorString() const { return error; }

    // Reads what is waiting, up to kBatch datagrams, into `out` (valid until the next call).
    // Returns false when nothing was waiting.
    bool receive(std::vector<ReceivedDatagram>& out);
    void send(const QByteArray& datagram, const QHostAddress& to, quint16 toPort);

  signals:
    void readyRead();

  private:
    int fd = -1;
    quint16 port = 0;
    bool ipv6 = false;
    QString error;
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<char> buffers;
    std::vector<char> controls; // the arrival interface of each datagram of a batch
};
