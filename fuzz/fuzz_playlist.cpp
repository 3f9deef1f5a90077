// A playlist (.m3u) read as a playlist cue reads it: every line, the skipped parts told, and
// the first item found again from the top. An input that begins with 0xFF and a count
// stands for the rest repeated, so that the reader's bounds (a line's length, the number of
// lines and of bytes read) are reached by small inputs.
#include "code_page.h"
#include "fuzz_input.h"
#include "playlist_reader.h"

#include <algorithm>
#include <string>

namespace {
constexpr size_t kMaxFileBytes = 5 << 18; // a quarter past the reader's own 1 MB bound
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const LegacyCodec utf8OrWestern("CP1252");
    static const LegacyCodec japanese("CP932");
    const LegacyCodec& codec = size % 2 ? japanese : utf8OrWestern;
    QString path;
    if (size > 2 && data[0] == 0xFF) {
        const std::string part(reinterpret_cast<const char*>(data + 2), size - 2);
        const size_t times =
            std::min<size_t>(16 * (size_t(data[1]) + 1), kMaxFileBytes / part.size());
        std::string file;
        file.reserve(part.size() * times);
        for (size_t i = 0; i < times; ++i)
            file += part;
        path = fuzz::WriteInput("list.m3u", reinterpret_cast<const uint8_t*>(file.data()),
                                file.size());
    } else {
        path = fuzz::WriteInput("list.m3u", data, size);
    }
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
