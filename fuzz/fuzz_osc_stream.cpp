// OSC over TCP: the input arrives in pieces as a connection reads them, each complete packet
// is taken from the front of the buffer and decoded. The first byte sets the size of the
// pieces, so packets split anywhere.
#include "osc_packet.h"
#include "osc_stream.h"

#include <algorithm>

namespace {
constexpr int kMaxPacket = 64 * 1024; // as the server's connections allow
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 64;
    QByteArray buffer;
    std::vector<QByteArray> packets;
    for (size_t at = 1; at < size; at += piece) {
        buffer.append(reinterpret_cast<const char*>(data + at),
                      qsizetype(std::min(piece, size - at)));
        if (!takeOscPackets(buffer, packets, kMaxPacket)) return 0; // the connection closes
        for (const QByteArray& packet : packets) {
            if (packet.isEmpty() || packet.size() > kMaxPacket) __builtin_trap();
            std::vector<OscMessage> messages;
            (void)decodeOscPacket(packet, messages);
        }
        packets.clear();
    }
    // What is left is less than one packet, held until the rest comes.
    if (buffer.size() > 4 + kMaxPacket) __builtin_trap();
    return 0;
}
