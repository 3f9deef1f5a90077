// A cue record and a whole show: the first 444 bytes as one record through the codec, and the
// input as a cue file opened and read as the list reads a show.
#include "code_page.h"
#include "cue.h"
#include "cue_file.h"
#include "cue_reader.h"
#include "cue_record.h"
#include "fuzz_input.h"

#include <algorithm>
#include <cstring>

namespace {

// The code pages the cue file may be in; the last byte of the input picks one, so the
// multi-byte ones are read too.
const LegacyCodec& codecFor(const uint8_t* data, size_t size) {
    static const LegacyCodec codecs[] = {
        LegacyCodec("CP1252"), LegacyCodec("CP1250"), LegacyCodec("CP874"), LegacyCodec("CP932"),
        LegacyCodec("CP936"),  LegacyCodec("CP949"),  LegacyCodec("CP950"), LegacyCodec("CP1258")};
    return codecs[size == 0 ? 0 : data[size - 1] % std::size(codecs)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const LegacyCodec& codec = codecFor(data, size);

    CueRecordBytes raw{};
    std::memcpy(raw.data(), data, std::min(size, raw.size()));
    const CueRecord record = DecodeCueRecord(raw);
    // Written back and read again, a record keeps its values and its bytes from then on.
    const CueRecordBytes written = EncodeCueRecord(record);
    if (EncodeCueRecord(DecodeCueRecord(written)) != written) __builtin_trap();
    const Cue cue = CueFromRecord(record, codec);
    if (!(CueFromRecord(DecodeCueRecord(written), codec) == cue)) __builtin_trap();
    (void)codec.encode(cue.text, CueLayout::kTextMax);

    const QString path = fuzz::WriteInput("show.cue", data, size);
    CueFileHandle file;
    if (!OpenCueFile(file, path)) return 0;
    try {
        const std::vector<Cue> cues = ReadCues(file, codec);
        if (int(cues.size()) != int(size) / kCueRecordSize) __builtin_trap();
        if (CueTrailingBytes(file) != int(size) % kCueRecordSize) __builtin_trap();
    } catch (const CueFileError&) {
        // A read that fails is reported to the operator, not a fault.
    }
    return 0;
}
