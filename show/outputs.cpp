// The show's outputs as playback has them: the engine's layout and the outputs' live levels
// follow the show's outputs; each cue plays to the output it names, or else to its slot's.
#include "cue_list_model.h"
#include "show_controller.h"

#include <algorithm>

using namespace tambrel::audio;

namespace {

OutputLayout LayoutOf(const ShowOutputs& outputs) {
    OutputLayout layout;
    for (const ShowOutput& output : outputs)
        layout.push_back(OutputBus{output.name.toStdString(), output.width});
    return layout;
}

} // namespace

void ShowController::applyOutputs() {
    const ShowOutputs& outputs = list.outputs();
    const OutputLayout layout = LayoutOf(outputs);
    // A new layout reopens the output (a short gap): only when the outputs' channels change.
    if (audio.outputLayout() != layout && !audio.setOutputLayout(layout))
        tellOperator(QStringLiteral("The show's outputs could not be opened on the sound "
                                    "device; its sound goes to the outputs it had before."));
    routeCuesToOutputs();
    outputLevels_.assign(outputs.size(), 100);
    for (size_t i = 0; i < outputs.size(); ++i) {
        outputLevels_[i] = std::clamp(outputs[i].level, 0, 100);
        audio.setOutputLevel(int(i), float(outputLevels_[i]) / 100.0f);
    }
    emit outputsChanged();
}

// The loaded and the playing cues go on to their outputs as the show and the settings name
// them now.
void ShowController::routeCuesToOutputs() {
    for (Slot& s : slots_) {
        std::optional<int> cue = s.playing ? s.cueIndex : std::nullopt;
        if (!s.playing && &s == &slot(cueSlot_) && list.hasCue(currentCue_)) cue = currentCue_;
        if (s.channel == 0 || !cue || !list.hasCue(*cue)) continue;
        s.output = outputOfCue(*cue);
        audio.setChannelOutput(s.channel, s.output);
    }
}

int ShowController::outputCount() const {
    return int(list.outputs().size());
}

QStringList ShowController::outputNames() const {
    QStringList names;
    for (const ShowOutput& output : list.outputs())
        names << output.name;
    return names;
}

int ShowController::outputLevel(int output) const {
    if (output < 0 || size_t(output) >= outputLevels_.size()) return -1;
    return outputLevels_[size_t(output)];
}

bool ShowController::setOutputLevel(int output, int level) {
    if (output < 0 || size_t(output) >= outputLevels_.size()) return false;
    level = std::clamp(level, 0, 100);
    if (outputLevels_[size_t(output)] == level) return true;
    outputLevels_[size_t(output)] = level;
    audio.setOutputLevel(output, float(level) / 100.0f);
    emit outputLevelChanged(output, level);
    return true;
}

int ShowController::outputNamed(const QString& name) const {
    const ShowOutputs& outputs = list.outputs();
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].name == name) return int(i);
    return -1;
}

int ShowController::outputOfCue(int index) const {
    if (const int named = outputNamed(list.cue(index).extras.output); named >= 0) return named;
    const QString& slotOutput = list.slotOf(index) == SlotId::Background ? options_.backgroundOutput
                                                                         : options_.normalOutput;
    return std::max(0, outputNamed(slotOutput));
}
