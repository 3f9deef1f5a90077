// A sender on the wire that carries the show machine's own address is not the show machine.
// The test needs a network of its own: as root it runs itself again in a new network
// namespace, where a TUN interface plays the wire and the test writes whole IPv6 packets
// into it, with whatever source address it likes (as a host on the link can). Elsewhere it
// is skipped.
#include "osc_client.h"
#include "osc_server.h"
#include "passcode.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr char kInside[] = "TAMBREL_OSC_FORGERY_INSIDE";
constexpr int kCannot = 77; // no namespace or TUN device here: skipped
const char* const kShowAddress = "fd00::1";
const char* const kShowLinkLocal = "fe80::1";

// The kernel's in6_ifreq (linux/ipv6.h does not mix with netinet/in.h).
struct Ipv6Request {
    in6_addr address;
    uint32_t prefixLength;
    int interfaceIndex;
};

bool setUp(const char* name, int flags) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq r{};
    std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
    r.ifr_flags = short(r.ifr_flags | flags);
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
    ::close(s);
    return ok;
}

// The wire: a TUN interface with the show machine's addresses, fd00::1/64 and fe80::1/64. -1
// when it cannot be made here.
int makeWire() {
    if (!setUp("lo", IFF_UP)) return -1;
    const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0) return -1;
    ifreq r{};
    std::strncpy(r.ifr_name, "wire0", IFNAMSIZ - 1);
    r.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(tun, TUNSETIFF, &r) != 0 || !setUp("wire0", IFF_UP)) return -1;
    const int s = ::socket(AF_INET6, SOCK_DGRAM, 0);
    bool ok = true;
    for (const char* address : {kShowAddress, kShowLinkLocal}) {
        Ipv6Request a{};
        ::inet_pton(AF_INET6, address, &a.address);
        a.prefixLength = 64;
        a.interfaceIndex = int(if_nametoindex("wire0"));
        ok = ok && ::ioctl(s, SIOCSIFADDR, &a) == 0;
    }
    ::close(s);
    if (!ok) return -1;
    // Usable once it is no longer tentative: until then it cannot be bound to.
    for (int i = 0; i < 200; ++i) {
        const int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
        sockaddr_in6 at{};
        at.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, kShowAddress, &at.sin6_addr);
        const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        ::close(probe);
        if (bound) return tun;
        ::usleep(10000);
    }
    return -1;
}

uint32_t sum16(const uint8_t* bytes, size_t size, uint32_t sum) {
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2) sum += uint32_t(bytes[size - 1] << 8);
    return sum;
}

// An IPv6 packet carrying `payload` over UDP from `source` to `port` at `destination`.
std::vector<uint8_t> udpPacket(const char* source, const char* destination, quint16 port,
                               const QByteArray& payload) {
    const size_t udpLength = 8 + size_t(payload.size());
    std::vector<uint8_t> p(40 + udpLength, 0);
    p[0] = 0x60;
    p[4] = uint8_t(udpLength >> 8);
    p[5] = uint8_t(udpLength);
    p[6] = IPPROTO_UDP;
    p[7] = 64;
    ::inet_pton(AF_INET6, source, p.data() + 8);
    ::inet_pton(AF_INET6, destination, p.data() + 24);
    uint8_t* udp = p.data() + 40;
    udp[0] = 0x9C; // from port 40000
    udp[1] = 0x40;
    udp[2] = uint8_t(port >> 8);
    udp[3] = uint8_t(port);
    udp[4] = uint8_t(udpLength >> 8);
    udp[5] = uint8_t(udpLength);
    std::memcpy(udp + 8, payload.constData(), size_t(payload.size()));
    uint32_t sum = sum16(p.data() + 8, 32, 0); // the pseudo-header: both addresses,
    sum += uint32_t(udpLength) + IPPROTO_UDP;  // the length and the protocol
    sum = sum16(udp, udpLength, sum);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const uint16_t check = uint16_t(~sum) ? uint16_t(~sum) : 0xFFFF;
    udp[6] = uint8_t(check >> 8);
    udp[7] = uint8_t(check);
    return p;
}

void runInside() {
    const int wire = makeWire();
    if (wire < 0) std::_Exit(kCannot);
    const QString passcode = hashPasscode("sesame");
    const struct {
        const char* what;
        const char* allow;
        bool withPasscode;
        const char* from;
        const char* to;
        bool taken;
    } cases[] = {
        {"a listed sender, no passcode (the wire works)", "fd00::/64", false, "fd00::2",
         kShowAddress, true},
        {"the show's own address, passcode set", "fd00::/64", true, kShowAddress, kShowAddress,
         false},
        {"the show's own address, listed alone, passcode set", "fd00::1", true, kShowAddress,
         kShowAddress, false},
        {"a listed sender that never connected", "fd00::/64", true, "fd00::2", kShowAddress, false},
        {"the show's own address, nobody listed", "", false, kShowAddress, kShowAddress, false},
        {"an IPv6 sender, only IPv4 listed", "10.0.0.0/8", false, "fd00::2", kShowAddress, false},
        {"the show's own address, only IPv4 listed", "10.0.0.0/8", false, kShowAddress,
         kShowAddress, false},
        {"a listed link-local sender, no passcode (the wire works)", "fe80::/64", false, "fe80::2",
         kShowLinkLocal, true},
        {"the show's own link-local address, passcode set", "fe80::/64", true, kShowLinkLocal,
         kShowLinkLocal, false},
    };
    for (const auto& c : cases) {
        OscServer server;
        int taken = 0;
        QObject::connect(&server, &OscServer::command, [&](const ShowCommand&) { ++taken; });
        ASSERT_TRUE(server.start(0, c.allow, c.withPasscode ? passcode : QString())) << c.what;
        const std::vector<uint8_t> packet =
            udpPacket(c.from, c.to, server.port(), encodeOscMessage("/tambrel/select", {5}));
        ASSERT_EQ(::write(wire, packet.data(), packet.size()), ssize_t(packet.size())) << c.what;
        // Taken, counted as ignored, or never received (no socket of that family).
        OscClient::waitFor([&] { return taken > 0 || server.ignoredCount() > 0; }, 500);
        EXPECT_EQ(taken > 0, c.taken) << c.what;
    }
    ::close(wire);
}

} // namespace

TEST(OscForgery, TheShowsOwnAddressFromTheWireIsNotTheShowMachine) {
    if (qEnvironmentVariableIsSet(kInside)) return runInside();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back(std::string(kInside) + "=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=OscForgery.*";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(kCannot);
        ::execve(self, argv, envp.data());
        ::_exit(kCannot);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannot) GTEST_SKIP() << "no network namespace or TUN device";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cases inside the namespace failed (see above)";
}
