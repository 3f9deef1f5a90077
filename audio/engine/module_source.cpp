// Tracker module music rendered by libopenmpt.
#include "audio_engine.h"
#include "sources.h"

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace tambrel::audio {
namespace {

class ModuleSource final : public Source {
  public:
    // Fills in the source information and sets the module to play a single pass.
    explicit ModuleSource(openmpt_module* mod, int rate) : mod_(mod), rate_(rate) {
        info_.module = true;
        info_.sourceRate = rate;
        info_.sourceChannels = 2;
        // The module plays once; looping is the channel's business.
        openmpt_module_set_repeat_count(mod_, 0);
        openmpt_module_set_render_param(mod_, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, -1);
        // The length comes from libopenmpt's duration rounded to whole frames, so 90.5 s at 44100
        // Hz gives 3991050.
        total_ = int64_t(std::llround(openmpt_module_get_duration_seconds(mod_) * rate_));
    }
    ~ModuleSource() override { openmpt_module_destroy(mod_); }

    int64_t totalFrames() const override { return total_; }

    size_t read(float* stereo, size_t frames) override {
        // Returns how many frames libopenmpt rendered into the interleaved buffer; with a single
        // pass this falls to zero at the module's end.
        return openmpt_module_read_interleaved_float_stereo(mod_, int32_t(rate_), frames, stereo);
    }

    bool rewind() override {
        // Seeks to the start, and the call always reports success.
        openmpt_module_set_position_seconds(mod_, 0.0);
        return true;
    }

  private:
    openmpt_module* mod_;
    int rate_;
    int64_t total_ = 0;
};

} // namespace

// Reads the whole file into memory and hands it to libopenmpt. A file that cannot be opened and
// one libopenmpt cannot parse give different error codes.
std::unique_ptr<Source> openModuleSource(const std::string& utf8Path, int rate, int& error) {
    std::ifstream in(utf8Path, std::ios::binary);
    if (!in) {
        error = kErrFileOpen;
        return nullptr;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    openmpt_module* mod = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod) {
        error = kErrFileFormat;
        return nullptr;
    }
    error = kOk;
    // The ModuleSource takes ownership of mod and destroys it in its destructor.
    return std::make_unique<ModuleSource>(mod, rate);
}

} // namespace tambrel::audio
