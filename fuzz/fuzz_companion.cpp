// The show's companion file: the input parsed as the list reads it beside a cue file, from
// memory and from the file; what it read is written again and must read back the same, and its
// entries are placed on a cue file made of the fingerprints they name.
#include "companion_file.h"
#include "companion_format.h"
#include "companion_match.h"
#include "fuzz_input.h"

#include <algorithm>

namespace {

// A cue file of at most 4096 records, each entry's fingerprint at its place (others 0):
// enough to place entries exactly, elsewhere or nowhere.
std::vector<uint64_t> diskOf(const CompanionSection& section) {
    std::vector<uint64_t> records(size_t(std::min(section.records, 4096)), 0);
    for (const CompanionEntry& entry : section.entries)
        if (size_t(entry.record) < records.size())
            records[size_t((entry.record * 7) % int(records.size()))] = entry.fingerprint;
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParsedCompanion parsed = ParseCompanion(text);

    const QString path = fuzz::WriteInput("show.cue.tambrel", data, size);
    const std::optional<ParsedCompanion> fromFile = ReadCompanionFile(path);
    if (!fromFile || fromFile->result != parsed.result || !(fromFile->contents == parsed.contents))
        __builtin_trap();
    if (parsed.result != ParsedCompanion::Result::Read) return 0;

    // Only what may be written is read.
    const CompanionContents& read = parsed.contents;
    if (!OutputsProblem(read.outputs).isEmpty()) __builtin_trap();
    for (const CompanionSection* section :
         {&read.current, read.previous ? &*read.previous : nullptr})
        for (const CompanionEntry& entry :
             section ? section->entries : std::vector<CompanionEntry>{})
            if (!ExtrasProblem(entry.extras).isEmpty()) __builtin_trap();

    const CompanionSectionText previous =
        read.previous ? SectionTextOf(*read.previous) : CompanionSectionText{};
    const QByteArray written = CompanionText(read.outputs, SectionTextOf(read.current),
                                             read.previous ? &previous : nullptr);
    const ParsedCompanion again = ParseCompanion(written);
    if (again.result != ParsedCompanion::Result::Read || !(again.contents == read))
        __builtin_trap();

    const std::vector<uint64_t> disk = diskOf(read.current);
    const CompanionMatch match = MatchCompanion(read, disk);
    if (match.extras.size() != disk.size()) __builtin_trap();
    return 0;
}
