#pragma once
// Fingerprints that tell one stored record, and one whole cue file, from another: 64-bit
// FNV-1a. The companion file names the records its entries belong to by them, and the cue
// file each of its sections was written for.
#include "cue_record.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <span>

// FNV-1a of the record's 444 bytes as they are stored.
uint64_t RecordFingerprint(const CueRecordBytes& bytes);
// FNV-1a of the record count, then of each record's fingerprint in file order, each as 8
// bytes, least significant first.
uint64_t FileFingerprint(std::span<const uint64_t> recordFingerprints);

// 16 lowercase hexadecimal digits.
QByteArray FingerprintText(uint64_t fingerprint);
// Exactly 16 hexadecimal digits (either case); nothing otherwise.
std::optional<uint64_t> FingerprintFromText(QByteArrayView text);
