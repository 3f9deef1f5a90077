#pragma once
// Decoded sound sources: interleaved stereo float frames at the engine's rate.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tambrel::audio {

struct SourceInfo {
    int sourceRate = 0;
    int sourceChannels = 0;
    bool eightBit = false;
    bool module = false;
};

class Source {
  public:
    virtual ~Source() = default;
    // Exact number of frames the source yields from its start, known in advance.
    virtual int64_t totalFrames() const = 0;
    // Fills up to `frames` frames; 0 means the end was reached.
    virtual size_t read(float* stereo, size_t frames) = 0;
    // Goes back to the first frame; false when that failed.
    virtual bool rewind() = 0;
    // Whether totalFrames() was read or counted from the file, rather than estimated: a source
    // that ends well short of an exact length was cut short or damaged.
    virtual bool lengthIsExact() const { return false; }
    // Whether reading met data that could not be read or decoded since the last rewind.
    virtual bool damaged() const { return false; }
    const SourceInfo& info() const { return info_; }

  protected:
    SourceInfo info_;
};

// A file through FFmpeg; module formats are left to the module loader. On failure returns
// null and sets error to one of the engine's error codes.
std::unique_ptr<Source> openStreamSource(const std::string& utf8Path, int rate, int& error);
// Tracker module music through libopenmpt.
std::unique_ptr<Source> openModuleSource(const std::string& utf8Path, int rate, int& error);

} // namespace tambrel::audio
