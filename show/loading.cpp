// Loading a cue: its settings (parseCue), its sound onto its slot with levels and effects
// (loadSound), and the level, EQ and reverb controls acting on the loaded sound.
#include "cue_list_model.h"
#include "level_law.h"
#include "show_controller.h"
#include "time_limits.h"

#include <algorithm>
#include <cmath>

using namespace tambrel::audio;

namespace {
// Levels placed from a playing channel's volume and pan, the way the list shows them.
void levelsFromChannel(float volume, float pan, int& left, int& right) {
    if (pan > 0) {
        left = int((volume - pan) * 100);
        right = int(volume * 100);
    } else {
        left = int(volume * 100);
        right = int((volume + pan) * 100);
    }
}

// The reverb's mix setting (-20..0) as the level it is added at, in dB.
float reverbMixDb(int mix) {
    // A damaged record may hold any number: the slider's range, before it is negated.
    const double h = -std::clamp(mix, -20, 0);
    return float(-0.012 * h * h * h);
}
} // namespace

void ShowController::parseCue(int index) {
    const auto playingHere = std::find_if(slots_.begin(), slots_.end(), [index](const Slot& s) {
        return s.playing && s.cueIndex == index;
    });
    const Cue& read = list.cue(index);
    const bool complete = read.complete;
    settings = read.settings;
    if (playingHere != slots_.end()) {
        current = playingHere->channel;
        float pan = 0, volume = 0;
        audio.getAttribute(current, Attribute::Pan, pan);
        audio.getAttribute(current, Attribute::Volume, volume);
        int left = 0, right = 0;
        levelsFromChannel(volume, pan, left, right);
        moveLevels(left, right);
        ticker.start();
    } else {
        moveLevels(settings.startLeft, settings.startRight);
    }
    setLinked(left_ == right_);
    emit linkedChanged(linked());
    cueSlot_ = settings.slot;
    Slot& slot = this->slot(cueSlot_);
    slot.loop = settings.loop;
    emit loopShown(settings.loop);
    cueFadeMs_ = TenthsToMs(settings.fadeTenths);
    slot.fadeMs = cueFadeMs_;
    crossActive_ = settings.crossTenths >= 1;
    if (crossActive_) crossDurationMs_ = TenthsToMs(settings.crossTenths);
    emit cueShown(index, settings);
    if (!complete)
        tellOperator(QStringLiteral("There was a problem parsing the cue. Please try again."));
}

Result<Handle> ShowController::openSound(const std::string& utf8Path, bool& module) {
    const Result<Handle> stream = audio.createStream(utf8Path);
    // A file refused for taking too long to open is not tried again as module music.
    module = stream.value() == 0 && stream.error() != ErrTimeout;
    return module ? audio.loadModule(utf8Path) : stream;
}

bool ShowController::soundOpens(const QString& path) {
    bool module = false;
    const Handle opened = openSound(path.toStdString(), module).value();
    if (opened == 0) return false;
    audio.freeChannel(opened);
    return true;
}

void ShowController::loadSound(const QString& path) {
    bool silent = false;
    current = loadOnto(cueSlot_, settings, path, moduleLoaded_, silent);
    if (silent)
        tellOperator(QStringLiteral("The sound file ") + path.left(255) +
                     QStringLiteral(" holds no sound. Please edit the Cue."));
    if (current != 0) applyMainLevels();
}

Handle ShowController::loadOnto(SlotId id, const CueSettings& cue, const QString& path,
                                bool& module, bool& silent) {
    Slot& slot = this->slot(id);
    audio.freeChannel(slot.channel);
    slot.channel = 0;
    slot.fadingOut = false;
    slot.storedAnew = false;
    silent = false;
    const Result<Handle> opened = openSound(path.left(255).toStdString(), module);
    const Handle channel = opened.value();
    if (channel == 0) {
        tellOperator(QStringLiteral("Having trouble playing ") + path + QLatin1Char(' ') +
                     QString::number(opened.error()));
        return 0;
    }
    ChannelInfo info;
    audio.channelInfo(channel, info);
    if (info.eightBit) {
        tellOperator(QStringLiteral("16-bit stereo sources only. Please select another."));
        audio.freeChannel(channel);
        return 0;
    }
    // A file that opens but holds not one sample would end as soon as it starts (and a
    // looping list of it would never rest): the caller says so.
    if (audio.lengthBytes(channel) <= 0) {
        silent = true;
        audio.freeChannel(channel);
        return 0;
    }
    slot.channel = channel;
    audio.setChannelOutput(channel, slot.output);
    for (Handle& band : slot.eq)
        band = audio.addEffect(slot.channel, EffectType::PeakingEq, 1).value();
    slot.reverb = audio.addEffect(slot.channel, EffectType::Reverb, 1).value();
    for (int band = 1; band <= 5; ++band)
        applyEqTo(slot, cue, band);
    ReverbParams& reverb = slot.reverbParams;
    reverb.hfRatio = 0.1f;
    reverb.mix = reverbMixDb(cue.reverbMix);
    reverb.time = float(cue.reverbTime);
    audio.setReverbParameters(slot.reverb,
                              {reverb.inputGain, reverb.mix, reverb.time, reverb.hfRatio});
    return channel;
}

void ShowController::applyEq(int band) {
    applyEqTo(slot(cueSlot_), settings, band);
}

void ShowController::applyEqTo(Slot& slot, const CueSettings& cue, int band) {
    EqParams& eq = slot.eqParams;
    eq.centre = float(kEqCentres[size_t(band - 1)]);
    eq.gain = float(cue.eqGains[size_t(band - 1)]);
    eq.bandwidth = 12.0f;
    audio.setEqParameters(slot.eq[size_t(band - 1)], {eq.centre, eq.bandwidth, eq.gain});
}

void ShowController::setEqGain(int band, int gain) {
    if (band < 1 || band > 5) return;
    settings.eqGains[size_t(band - 1)] = gain;
    applyEq(band);
}

void ShowController::setReverbMix(int mix) {
    settings.reverbMix = mix;
    applyReverb(true);
}

void ShowController::setReverbTime(int time) {
    settings.reverbTime = time;
    applyReverb(false);
}

// The reverb as the library holds it, with its mix or its time from the settings.
void ShowController::applyReverb(bool mix) {
    Slot& slot = this->slot(cueSlot_);
    ReverbParams& record = slot.reverbParams;
    ReverbParameters p;
    if (audio.getReverbParameters(slot.reverb, p)) record = {p.inputGain, p.mix, p.time, p.hfRatio};
    if (mix)
        record.mix = reverbMixDb(settings.reverbMix);
    else
        record.time = float(settings.reverbTime);
    audio.setReverbParameters(slot.reverb,
                              {record.inputGain, record.mix, record.time, record.hfRatio});
}

// The main pair onto the current channel; with the pair linked the right follows the left.
void ShowController::applyMainLevels() {
    if (linked() && right_ != left_) moveLevels(left_, left_);
    previewLevels(left_, right_);
}

void ShowController::setLevels(int left, int right) {
    left_ = left;
    right_ = right;
    previewLevels(left, right);
}

void ShowController::moveLevels(int left, int right) {
    left_ = left;
    right_ = right;
    emit levelsMoved(left, right);
}

void ShowController::previewLevels(int left, int right) {
    float pan = 0, volume = 0;
    CalcPanAndVolume(left, right, pan, volume);
    audio.setAttribute(current, Attribute::Pan, pan);
    audio.setAttribute(current, Attribute::Volume, volume);
}

void ShowController::setEndLevels(int left, int right) {
    settings.endLeft = left;
    settings.endRight = right;
}
