#pragma once
// Fingerprints that tell one stored record, and one whole cue file, from another: 64-bit
// FNV-1a. The companion file names the records its entries belong to by them, and the cue
// file each of its sections was written for.
#include "cue_record.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// FNV-1a of the record's 444 bytes as they are stored.
uint64_t RecordFingerprint(const CueRecordBytes& bytes);
// The same for each of `records`, appended to `into`: four records at a time, so that their
// multiplications overlap (each byte's waits for the one before it).
void AddRecordFingerprints(std::span<const CueRecordBytes> records, std::vector<uint64_t>& into);
// FNV-1a of the record count, then of each record's fingerprint in file order, each as 8
// bytes, least significant first.
uint64_t FileFingerprint(std::span<const uint64_t> recordFingerprints);

// 16 lowercase hexadecimal digits, as a text or written at `into`.
QByteArray FingerprintText(uint64_t fingerprint);
void WriteFingerprintDigits(uint64_t fingerprint, char* into);
// Exactly 16 hexadecimal digits (either case); nothing otherwise.
std::optional<uint64_t> FingerprintFromText(QByteArrayView text);
