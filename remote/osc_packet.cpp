/*
 * Decodes and encodes OSC, with liblo handling each message's bytes and bundles walked here.
 * decodeElement recurses into a bundle's size-prefixed elements up to kMaxBundleDepth levels and
 * fails once kMaxMessages messages are collected; decodeMessage deserialises one message and maps
 * each argument to a QVariant through argument(). decodeOscPacket collects into a local vector and
 * moves it into `out` only when the whole datagram decoded.
 */
#include "osc_packet.h"

#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <QtEndian>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxBundleDepth = 4;
constexpr size_t kMaxMessages = 64;
// The bundle tag is "#bundle" padded with its NUL to 8 bytes; the explicit length keeps that NUL
// in the comparison.
const QByteArray kBundleTag("#bundle\0", 8);

// The deleter frees each message whenever a MessagePtr leaves scope, including on every failing
// return.
struct MessageFree {
    void operator()(lo_message m) const { lo_message_free(m); }
};
using MessagePtr = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageFree>;

// The library's arguments are only 4-byte aligned: each is copied out, never read in place.
template <class T> T copied(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

QVariant argument(char type, const lo_arg* arg) {
    const char* at = reinterpret_cast<const char*>(arg);
    switch (type) {
    case LO_INT32:
        return int(copied<int32_t>(at));
    case LO_INT64:
        return qlonglong(copied<int64_t>(at));
    case LO_FLOAT:
        // Floats are widened, so every real arrives as a double, the type OscWholeNumber and
        // realNumber accept.
        return double(copied<float>(at));
    case LO_DOUBLE:
        return copied<double>(at);
    case LO_STRING:
    case LO_SYMBOL:
        return QString::fromUtf8(at);
    // The true and false tags carry no data bytes; they become 1 and 0, so a button sent as a
    // boolean reads as press and release.
    case LO_TRUE:
        return 1;
    case LO_FALSE:
        return 0;
    default:
        return {};
    }
}

bool decodeMessage(QByteArray data, std::vector<OscMessage>& out) {
    int result = 0;
    // The library checks every length and padding before it reads.
    MessagePtr m(lo_message_deserialise(data.data(), size_t(data.size()), &result));
    // A null message or a nonzero result refuses this element and with it the whole datagram.
    if (!m || result != 0) return false;
    OscMessage message;
    message.address = QString::fromUtf8(data.constData()); // validated: ends inside the data
    const char* types = lo_message_get_types(m.get());
    lo_arg** argv = lo_message_get_argv(m.get());
    const int argc = lo_message_get_argc(m.get());
    for (int i = 0; i < argc; ++i)
        message.args.push_back(argument(types[i], argv[i]));
    out.push_back(std::move(message));
    return true;
}

bool decodeElement(const QByteArray& data, int depth, std::vector<OscMessage>& out) {
    // Checked before every element, so a datagram holding more than 64 messages fails as a whole
    // instead of being cut short.
    if (out.size() >= kMaxMessages) return false;
    if (!data.startsWith(kBundleTag)) return decodeMessage(data, out);
    // A bundle header is 16 bytes, the 8-byte tag and the 8-byte time tag; a bundle with nothing
    // after it is valid and adds no message.
    if (depth >= kMaxBundleDepth || data.size() < 16) return false;
    qsizetype at = 16; // the tag and the time tag
    while (at < data.size()) {
        if (data.size() - at < 4) return false;
        const qint32 size = qFromBigEndian<qint32>(data.constData() + at);
        at += 4;
        // Worked example: a 36-byte bundle has `at` 16, reads size 16 into `at` 20, checks 16 <=
        // 36 - 20, decodes bytes 20..35 and ends with `at` at 36.
        if (size <= 0 || size % 4 != 0 || size > data.size() - at) return false;
        if (!decodeElement(data.mid(at, size), depth + 1, out)) return false;
        at += size;
    }
    return true;
}

} // namespace

bool decodeOscPacket(const QByteArray& datagram, std::vector<OscMessage>& out) {
    std::vector<OscMessage> messages;
    // An empty datagram is refused before decoding; a failure leaves `out` untouched.
    if (datagram.isEmpty() || !decodeElement(datagram, 0, messages)) return false;
    out = std::move(messages);
    return true;
}

QByteArray encodeOscMessage(const QString& address, const std::vector<QVariant>& args) {
    MessagePtr m(lo_message_new());
    for (const QVariant& a : args) {
        // An int goes as int32 and a double as float, losing precision; any other type, qlonglong
        // included, is sent as its string form.
        if (a.typeId() == QMetaType::Int)
            lo_message_add_int32(m.get(), a.toInt());
        else if (a.typeId() == QMetaType::Double)
            lo_message_add_float(m.get(), float(a.toDouble()));
        else
            lo_message_add_string(m.get(), a.toString().toUtf8().constData());
    }
    const QByteArray path = address.toUtf8();
    // The buffer is sized by lo_message_length for this path, then trimmed to the size
    // lo_message_serialise reports.
    QByteArray out(qsizetype(lo_message_length(m.get(), path.constData())), '\0');
    size_t size = size_t(out.size());
    lo_message_serialise(m.get(), path.constData(), out.data(), &size);
    out.resize(qsizetype(size));
    return out;
}
