// Tracker module music rendered by libopenmpt.
#include "audio_engine.h"
#include "sources.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tambrel::audio {
namespace {

// Tracker modules are small (the largest known hold tens of megabytes of samples); anything
// larger is not loaded into memory, which would keep the window waiting.
constexpr uint64_t kMaxModuleBytes = 64ull << 20;

class ModuleSource final : public Source {
  public:
    explicit ModuleSource(openmpt_module* mod, int rate) : mod_(mod), rate_(rate) {
        info_.module = true;
        info_.sourceRate = rate;
        info_.sourceChannels = 2;
        // The module plays once; looping is the channel's business.
        openmpt_module_set_repeat_count(mod_, 0);
        openmpt_module_set_render_param(mod_, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, -1);
        total_ = int64_t(std::llround(openmpt_module_get_duration_seconds(mod_) * rate_));
    }
    ~ModuleSource() override { openmpt_module_destroy(mod_); }

    int64_t totalFrames() const override { return total_; }

    size_t read(float* stereo, size_t frames) override {
        return openmpt_module_read_interleaved_float_stereo(mod_, int32_t(rate_), frames, stereo);
    }

    bool rewind() override {
        openmpt_module_set_position_seconds(mod_, 0.0);
        return true;
    }

  private:
    openmpt_module* mod_;
    int rate_;
    int64_t total_ = 0;
};

// Reads `size` bytes from the start of the file.
bool readAll(int fd, char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::unique_ptr<Source> openModuleSource(const std::string& utf8Path, int rate, int& error) {
    // Only a regular file is read: a pipe or a device would block or never end. Opened
    // without waiting and checked once open, so that nothing can take its place in between.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        error = ErrFileOpen;
        return nullptr;
    }
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    if (fileSize == 0) {
        ::close(fd);
        error = ErrFileFormat;
        return nullptr;
    }
    // Only the header is read to decide: a large file that is no module is never loaded whole.
    std::vector<char> header(
        std::min<uint64_t>(fileSize, openmpt_probe_file_header_get_recommended_size()));
    const bool headerRead = readAll(fd, header.data(), header.size());
    const int probe =
        headerRead ? openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT,
                                               header.data(), header.size(), fileSize, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr)
                   : OPENMPT_PROBE_FILE_HEADER_RESULT_ERROR;
    if (probe == OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE ||
        probe == OPENMPT_PROBE_FILE_HEADER_RESULT_ERROR || fileSize > kMaxModuleBytes) {
        ::close(fd);
        error = ErrFileFormat;
        return nullptr;
    }
    std::vector<char> bytes(fileSize);
    const bool read = readAll(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (!read) {
        error = ErrFileOpen;
        return nullptr;
    }
    openmpt_module* mod = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod) {
        error = ErrFileFormat;
        return nullptr;
    }
    error = Ok;
    return std::make_unique<ModuleSource>(mod, rate);
}

} // namespace tambrel::audio
