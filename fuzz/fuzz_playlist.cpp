// A playlist (.m3u) read as a playlist cue reads it: every line, the skipped parts told, and
// the first item found again from the top.
#include "code_page.h"
#include "fuzz_input.h"
#include "playlist_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const LegacyCodec utf8OrWestern("CP1252");
    static const LegacyCodec japanese("CP932");
    const LegacyCodec& codec = size % 2 ? japanese : utf8OrWestern;
    const QString path = fuzz::WriteInput("list.m3u", data, size);
    PlaylistReader reader;
    if (!reader.open(path)) return 0;
    QString line;
    int lines = 0;
    while (reader.readLine(codec, line)) {
        if (line.size() > PlaylistReader::kMaxLineBytes) __builtin_trap();
        if (++lines > PlaylistReader::kMaxLines) __builtin_trap();
        (void)PlaylistReader::isComment(line);
    }
    (void)reader.takeSkipped();
    // A second pass from the top, as a playlist that wraps makes.
    (void)reader.firstItem(codec, line);
    while (reader.readLine(codec, line))
        if (++lines > 2 * PlaylistReader::kMaxLines) __builtin_trap();
    (void)reader.takeSkipped();
    return 0;
}
