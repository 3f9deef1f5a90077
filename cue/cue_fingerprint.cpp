#include "cue_fingerprint.h"

namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ULL;
constexpr uint64_t kPrime = 1099511628211ULL;

uint64_t addBytes(uint64_t hash, const unsigned char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * kPrime;
    return hash;
}

uint64_t addNumber(uint64_t hash, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * kPrime;
    return hash;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

uint64_t RecordFingerprint(const CueRecordBytes& bytes) {
    return addBytes(kOffsetBasis, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size());
}

uint64_t FileFingerprint(std::span<const uint64_t> recordFingerprints) {
    uint64_t hash = addNumber(kOffsetBasis, recordFingerprints.size());
    for (const uint64_t record : recordFingerprints)
        hash = addNumber(hash, record);
    return hash;
}

QByteArray FingerprintText(uint64_t fingerprint) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QByteArray text(16, '0');
    for (int i = 15; i >= 0; --i, fingerprint >>= 4)
        text[i] = kDigits[fingerprint & 0xF];
    return text;
}

std::optional<uint64_t> FingerprintFromText(QByteArrayView text) {
    if (text.size() != 16) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        value = (value << 4) | uint64_t(digit);
    }
    return value;
}
