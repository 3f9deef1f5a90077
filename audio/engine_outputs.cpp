// AudioEngine's calls for the outputs: their layout, the output each channel plays to, the
// outputs' levels and their meters.
#include "engine_impl.h"

#include <algorithm>
#include <cmath>

namespace tambrel::audio {

namespace {
// True only for an index inside the current layout: with three outputs, 0 to 2 pass while -1 and 3
// fail.
bool knownOutput(const AudioEngine::Impl& d, int output) {
    return output >= 0 && size_t(output) < d.layout.size();
}
} // namespace

Status AudioEngine::setOutputLayout(const OutputLayout& layout) {
    Impl& d = *impl_;
    // The layout is checked before the lock is taken, so a refused layout leaves the layout,
    // levels and channels as they were.
    if (!IsPlayableLayout(layout)) return fail(ErrIllegalParam);
    std::lock_guard lock(d.mutex);
    d.layout = layout;
    // Levels of outputs that remain are kept; only added outputs start at 1.0, and outputs cut
    // from the end lose theirs.
    d.outputLevels.resize(layout.size(), 1.0f);
    for (auto& [h, ch] : d.channels)
        if (!knownOutput(d, ch->assignedOutput)) ch->assignedOutput = 0;
    return d.applyLayout();
}

const OutputLayout& AudioEngine::outputLayout() const {
    return impl_->layout;
}

int AudioEngine::outputChannelCount() const {
    std::lock_guard lock(impl_->mutex);
    return ChannelCountOf(impl_->layout);
}

Status AudioEngine::setChannelOutput(Handle h, int output) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    // An unknown handle is reported before the output is checked.
    if (!ch) return fail(ErrHandle);
    if (!knownOutput(d, output)) return fail(ErrIllegalParam);
    ch->assignedOutput = output;
    Command c{Command::Op::SetOutput, ch};
    c.output = output;
    d.send(c);
    return ok();
}

Status AudioEngine::setOutputLevel(int output, float level) {
    Impl& d = *impl_;
    if (!std::isfinite(level)) return fail(ErrIllegalParam);
    std::lock_guard lock(d.mutex);
    if (!knownOutput(d, output)) return fail(ErrIllegalParam);
    // Only finite levels reach here; 1.5 becomes 1.0 and -0.2 becomes 0.0.
    level = std::clamp(level, 0.0f, 1.0f);
    d.outputLevels[size_t(output)] = level;
    // Without a mixer the level is stored but no command is sent.
    if (!d.mixer) return ok();
    Command c{Command::Op::SetOutputLevel, nullptr};
    c.output = output;
    c.value = level;
    d.sendHeardNow(c);
    return ok();
}

float AudioEngine::outputLevel(int output) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    // -1 marks an unknown output and cannot be confused with a stored level, which always lies in
    // 0 to 1.
    return knownOutput(d, output) ? d.outputLevels[size_t(output)] : -1.0f;
}

Status AudioEngine::outputPeaks(int output, float& left, float& right) {
    Impl& d = *impl_;
    Mixer* mixer = nullptr;
    size_t first = 0, width = 0;
    {
        std::lock_guard lock(d.mutex);
        if (!d.mixer) return fail(ErrInit);
        if (!knownOutput(d, output)) return fail(ErrIllegalParam);
        mixer = d.mixer.get();
        first = size_t(FirstChannelOf(d.layout, output));
        width = size_t(d.layout[size_t(output)].width);
    }
    left = mixer->meter.take(first);
    // A mono output's right peak repeats its left; a stereo output starting at channel 4 reads
    // meters 4 and 5.
    right = width == 2 ? mixer->meter.take(first + 1) : left;
    return ok();
}

Status AudioEngine::outputPeaks(float& left, float& right) {
    // Gives the peaks of output 0.
    return outputPeaks(0, left, right);
}

} // namespace tambrel::audio
