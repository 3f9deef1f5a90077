// A sound file opened and decoded through the audio library's own source (FFmpeg): every
// frame read, back to the start, and read again. (A source may give a little more than its
// length, Vorbis its last block's padding: the channel plays no further than the length.)
#include "audio_engine.h"
#include "fuzz_input.h"
#include "sources.h"

#include <vector>

namespace {
constexpr int kRate = 44100;
// Past this a run is cut off: a short input may rightly describe hours of sound.
constexpr int64_t kMaxFrames = 10 * kRate;
constexpr size_t kBlock = 4096;

int64_t readAll(tambrel::audio::Source& source, std::vector<float>& buffer) {
    int64_t frames = 0;
    while (frames < kMaxFrames) {
        const size_t n = source.read(buffer.data(), kBlock);
        if (n == 0) break;
        if (n > kBlock) __builtin_trap();
        frames += int64_t(n);
    }
    return frames;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The extension is one the program opens; the container is found from the bytes.
    const QString path = fuzz::WriteInput("sound.wav", data, size);
    int error = 0;
    const auto source = tambrel::audio::openStreamSource(path.toStdString(), kRate, error);
    if (!source) {
        if (error == tambrel::audio::Ok) __builtin_trap();
        return 0;
    }
    std::vector<float> buffer(2 * kBlock);
    (void)readAll(*source, buffer);
    if (!source->rewind()) return 0;
    (void)readAll(*source, buffer);
    return 0;
}
