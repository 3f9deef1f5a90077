// An OSC datagram as the UDP port receives it: messages and nested bundles.
#include "osc_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<OscMessage> messages;
    if (!decodeOscPacket(datagram, messages)) {
        if (!messages.empty()) __builtin_trap(); // a refused datagram yields nothing
        return 0;
    }
    // What was read can be sent back as it is (the state replies do so).
    for (const OscMessage& m : messages) {
        std::vector<QVariant> args;
        for (const QVariant& a : m.args)
            if (a.isValid()) args.push_back(a);
        (void)encodeOscMessage(m.address, args);
    }
    return 0;
}
