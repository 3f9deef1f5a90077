/*
 * Computes FNV-1a fingerprints of stored records, and of a whole cue file from its record
 * fingerprints, and converts them to and from 16-digit hexadecimal text. A record's fingerprint
 * covers its raw stored bytes, so bytes no field uses count too. The file fingerprint folds in the
 * record count first and then each record's fingerprint in order, so reordering records changes
 * it.
 */
#include "cue_fingerprint.h"

#include <array>

namespace {

// The 64-bit FNV offset basis and prime; every fingerprint here starts from this basis.
constexpr uint64_t kOffsetBasis = 14695981039346656037ULL;
constexpr uint64_t kPrime = 1099511628211ULL;

uint64_t addBytes(uint64_t hash, const unsigned char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * kPrime;
    return hash;
}

uint64_t addNumber(uint64_t hash, uint64_t value) {
    // Feeds the value's 8 bytes from low to high, so the result does not depend on the host's byte
    // order.
    for (int i = 0; i < 8; ++i)
        hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * kPrime;
    return hash;
}

// Each byte's value as a hexadecimal digit; kNoDigit for a byte that is none.
constexpr uint8_t kNoDigit = 0xFF;
constexpr std::array<uint8_t, 256> kHexDigits = [] {
    std::array<uint8_t, 256> digits{};
    digits.fill(kNoDigit);
    for (size_t c = 0; c < 10; ++c)
        digits['0' + c] = uint8_t(c);
    for (size_t c = 0; c < 6; ++c)
        digits['a' + c] = digits['A' + c] = uint8_t(10 + c);
    return digits;
}();

} // namespace

uint64_t RecordFingerprint(const CueRecordBytes& bytes) {
    return addBytes(kOffsetBasis, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size());
}

void AddRecordFingerprints(std::span<const CueRecordBytes> records, std::vector<uint64_t>& into) {
    size_t i = 0;
    // Four independent hashes share one pass over the bytes; up to three leftover records go one
    // by one through RecordFingerprint, which gives the same values.
    for (; i + 4 <= records.size(); i += 4) {
        const auto* a = reinterpret_cast<const unsigned char*>(records[i].data());
        const auto* b = reinterpret_cast<const unsigned char*>(records[i + 1].data());
        const auto* c = reinterpret_cast<const unsigned char*>(records[i + 2].data());
        const auto* d = reinterpret_cast<const unsigned char*>(records[i + 3].data());
        uint64_t ha = kOffsetBasis, hb = kOffsetBasis, hc = kOffsetBasis, hd = kOffsetBasis;
        for (size_t k = 0; k < size_t(kCueRecordSize); ++k) {
            ha = (ha ^ a[k]) * kPrime;
            hb = (hb ^ b[k]) * kPrime;
            hc = (hc ^ c[k]) * kPrime;
            hd = (hd ^ d[k]) * kPrime;
        }
        into.insert(into.end(), {ha, hb, hc, hd});
    }
    for (; i < records.size(); ++i)
        into.push_back(RecordFingerprint(records[i]));
}

uint64_t FileFingerprint(std::span<const uint64_t> recordFingerprints) {
    uint64_t hash = addNumber(kOffsetBasis, recordFingerprints.size());
    for (const uint64_t record : recordFingerprints)
        hash = addNumber(hash, record);
    return hash;
}

void WriteFingerprintDigits(uint64_t fingerprint, char* into) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Writes from the last position back, taking the low 4 bits each time: 0x1f gives fourteen
    // '0's then "1f"; no terminator is written.
    for (int i = 15; i >= 0; --i, fingerprint >>= 4)
        into[i] = kDigits[fingerprint & 0xF];
}

QByteArray FingerprintText(uint64_t fingerprint) {
    QByteArray text(16, Qt::Uninitialized);
    WriteFingerprintDigits(fingerprint, text.data());
    return text;
}

std::optional<uint64_t> FingerprintFromText(QByteArrayView text) {
    if (text.size() != 16) return std::nullopt;
    uint64_t value = 0;
    uint8_t seen = 0;
    for (const char c : text) {
        const uint8_t digit = kHexDigits[static_cast<unsigned char>(c)];
        // Every table value is OR-ed in: a non-digit contributes 0xFF, so seen ends above 0xF
        // exactly when some character was no hexadecimal digit, and the value is discarded.
        seen |= digit;
        value = (value << 4) | (digit & 0xFU);
    }
    if (seen > 0xF) return std::nullopt;
    return value;
}
