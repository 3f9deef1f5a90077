/*
 * Wraps a nonblocking UDP socket with direct POSIX calls. bind opens and configures it, turns on
 * packet-info control data and connects a read notifier to readyRead. receive then drains up to a
 * batch of datagrams into slots allocated once, and send writes one datagram without waiting.
 * Senders come out as RawAddress, with IPv4 always in the mapped form, so one table key covers
 * both families. bind closes any earlier socket first, so it may be called again.
 */
#include "udp_port.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Room for an IPv4 and an IPv6 packet-info record: a dual-stack socket may get either.
constexpr size_t kControlBytes = CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(in6_pktinfo));

// Returns the interface index from the first packet-info record, IPv4 or IPv6, and 0 when the
// kernel attached none.
int arrivalInterface(const msghdr& header) {
    for (const cmsghdr* c = CMSG_FIRSTHDR(&header); c;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&header), const_cast<cmsghdr*>(c))) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            return info.ipi_ifindex;
        }
        if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
            in6_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            return int(info.ipi6_ifindex);
        }
    }
    return 0;
}

// An IPv6 sender is copied as is. An IPv4 sender a.b.c.d becomes ten zero bytes (from the default
// init), two 0xFF bytes, then a, b, c, d. The port comes out in host order through `port`.
RawAddress rawOf(const sockaddr_storage& from, quint16& port) {
    RawAddress raw;
    if (from.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(from);
        std::memcpy(raw.bytes.data(), &six.sin6_addr, 16);
        port = ntohs(six.sin6_port);
    } else {
        const auto& four = reinterpret_cast<const sockaddr_in&>(from);
        raw.bytes[10] = raw.bytes[11] = 0xFF;
        std::memcpy(raw.bytes.data() + 12, &four.sin_addr, 4);
        port = ntohs(four.sin_port);
    }
    return raw;
}

} // namespace

QHostAddress RawAddress::toHostAddress() const {
    static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // Only the mapped prefix is turned back into a plain IPv4 QHostAddress, so an IPv4 sender seen
    // on a dual-stack socket reads as IPv4.
    if (std::memcmp(bytes.data(), mapped, 12) == 0) {
        quint32 v4 = 0;
        std::memcpy(&v4, bytes.data() + 12, 4);
        return QHostAddress(ntohl(v4));
    }
    return QHostAddress(bytes.data());
}

size_t RawAddressHash::operator()(const RawAddress& a) const {
    uint64_t high = 0, low = 0;
    std::memcpy(&high, a.bytes.data(), 8);
    std::memcpy(&low, a.bytes.data() + 8, 8);
    // The first eight bytes are multiplied by a constant and xored with the last eight, so both
    // halves change the hash.
    return size_t(high * 0x9E3779B97F4A7C15ull ^ low);
}

// One payload slot and one control slot per datagram of a batch are allocated once: 32 × 8192 =
// 262144 bytes of payload room.
UdpPort::UdpPort(QObject* parent)
    : QObject(parent), buffers(size_t(kBatch) * kMaxDatagram),
      controls(size_t(kBatch) * kControlBytes) {}

UdpPort::~UdpPort() {
    close();
}

bool UdpPort::bind(const QHostAddress& where, quint16 wanted, int receiveBufferBytes) {
    close();
    // Any and AnyIPv6 both open an IPv6 socket; only Any clears IPV6_V6ONLY, so that IPv4 senders
    // arrive on it as mapped addresses.
    ipv6 = where.protocol() != QAbstractSocket::IPv4Protocol;
    const bool bothFamilies = where.protocol() == QAbstractSocket::AnyIPProtocol;
    const int s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    if (ipv6) {
        const int v6only = bothFamilies ? 0 : 1;
        ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        auto& six = reinterpret_cast<sockaddr_in6&>(address);
        six.sin6_family = AF_INET6;
        six.sin6_addr = in6addr_any;
        if (!bothFamilies) {
            const Q_IPV6ADDR bytes = where.toIPv6Address();
            std::memcpy(&six.sin6_addr, &bytes, 16);
        }
        six.sin6_port = htons(wanted);
        length = sizeof six;
    } else {
        auto& four = reinterpret_cast<sockaddr_in&>(address);
        four.sin_family = AF_INET;
        four.sin_addr.s_addr = htonl(where.toIPv4Address());
        four.sin_port = htons(wanted);
        length = sizeof four;
    }
    // getsockname writes the bound address back into `address`, which is how a port of 0 learns
    // the one the system gave.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is read before ::close, which could change it.
        error = errno == EADDRINUSE ? QStringLiteral("The address is already in use")
                                    : QString::fromLocal8Bit(std::strerror(errno));
        ::close(s);
        return false;
    }
    // Who is this machine is told by the interface a datagram arrived on.
    const int on = 1;
    bool told = true;
    // A dual-stack socket needs both options, since IPv4 datagrams on it carry the IPv4 record. If
    // either fails, bind fails, since otherwise every datagram would arrive with interface 0.
    if (!ipv6 || bothFamilies) told = ::setsockopt(s, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
    if (ipv6) told = told && ::setsockopt(s, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) == 0;
    if (!told) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(s);
        return false;
    }
    // The system may give less than asked (its maximum for a user): what it gives is taken.
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    fd = s;
    rawOf(address, port); // the port the system chose, for port 0
    error.clear();
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &UdpPort::readyRead);
    return true;
}

void UdpPort::close() {
    // The notifier goes first, so it never watches a closed descriptor; port 0 then marks the
    // object as unbound.
    notifier.reset();
    if (fd >= 0) ::close(fd);
    fd = -1;
    port = 0;
}

bool UdpPort::receive(std::vector<ReceivedDatagram>& out) {
    out.clear();
    if (fd < 0) return false;
    std::array<mmsghdr, kBatch> messages{};
    std::array<iovec, kBatch> pieces{};
    std::array<sockaddr_storage, kBatch> senders{};
    for (int i = 0; i < kBatch; ++i) {
        // Slot i always uses the same stretch of buffers and controls, so what receive hands out
        // is overwritten by the next call.
        pieces[size_t(i)] = {buffers.data() + size_t(i) * kMaxDatagram, size_t(kMaxDatagram)};
        messages[size_t(i)].msg_hdr.msg_iov = &pieces[size_t(i)];
        messages[size_t(i)].msg_hdr.msg_iovlen = 1;
        messages[size_t(i)].msg_hdr.msg_name = &senders[size_t(i)];
        messages[size_t(i)].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
        messages[size_t(i)].msg_hdr.msg_control = controls.data() + size_t(i) * kControlBytes;
        messages[size_t(i)].msg_hdr.msg_controllen = kControlBytes;
    }
    int n = -1;
    do {
        // MSG_DONTWAIT returns at once with what is queued, up to kBatch. An interrupted call is
        // retried; nothing queued or an error both give false.
        n = ::recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    for (int i = 0; i < n; ++i) {
        const mmsghdr& m = messages[size_t(i)];
        ReceivedDatagram d;
        d.data = buffers.data() + size_t(i) * kMaxDatagram;
        // A cut datagram is handed on as empty: it is counted and dropped.
        d.size = (m.msg_hdr.msg_flags & MSG_TRUNC) ? 0 : int(m.msg_len);
        d.from = rawOf(senders[size_t(i)], d.port);
        d.interfaceIndex = arrivalInterface(m.msg_hdr);
        out.push_back(d);
    }
    return true;
}

void UdpPort::send(const QByteArray& datagram, const QHostAddress& to, quint16 toPort) {
    if (fd < 0) return;
    sockaddr_storage address{};
    socklen_t length = 0;
    bool isV4 = false;
    const quint32 v4 = to.toIPv4Address(&isV4);
    if (ipv6) {
        auto& six = reinterpret_cast<sockaddr_in6&>(address);
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(toPort);
        if (isV4) {
            // The rest of `address` is already zero, so this builds ::ffff:a.b.c.d, the form in
            // which an IPv6 socket reaches an IPv4 peer.
            six.sin6_addr.s6_addr[10] = six.sin6_addr.s6_addr[11] = 0xFF; // IPv4-mapped
            const quint32 network = htonl(v4);
            std::memcpy(six.sin6_addr.s6_addr + 12, &network, 4);
        } else {
            const Q_IPV6ADDR bytes = to.toIPv6Address();
            std::memcpy(&six.sin6_addr, &bytes, 16);
        }
        length = sizeof six;
    } else {
        if (!isV4) return; // an IPv6 peer cannot be reached from an IPv4 socket
        auto& four = reinterpret_cast<sockaddr_in&>(address);
        four.sin_family = AF_INET;
        four.sin_port = htons(toPort);
        four.sin_addr.s_addr = htonl(v4);
        length = sizeof four;
    }
    // Fire and forget: a peer that went away only costs an error that nobody waits for.
    ssize_t sent = -1;
    do {
        // Only an interrupted call is retried; with MSG_DONTWAIT, a full send buffer drops the
        // datagram instead of waiting.
        sent = ::sendto(fd, datagram.constData(), size_t(datagram.size()), MSG_DONTWAIT,
                        reinterpret_cast<const sockaddr*>(&address), length);
    } while (sent < 0 && errno == EINTR);
}
