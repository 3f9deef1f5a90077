#include "code_page.h"
#include "cue.h"
#include "cue_record.h"
#include "time_limits.h"

#include <algorithm>

namespace {

// The stored advance field holds one digit: "0" next cue at GO, "1" none, "2" at the end.
// Anything else plays as none; the cue counts as complete when the field is a number at all.
void readAdvance(const QString& stored, CueSettings& s, bool& complete) {
    const int number = stored.toInt(&complete);
    s.advanceMode = stored == QLatin1String("0")   ? AdvanceMode::NextAtGo
                    : stored == QLatin1String("2") ? AdvanceMode::NextAtEnd
                                                   : AdvanceMode::None;
    // The editor's control clamps the number (0 where there is none) to its three positions.
    const AdvanceMode shown = number <= 0   ? AdvanceMode::NextAtGo
                              : number == 1 ? AdvanceMode::None
                                            : AdvanceMode::NextAtEnd;
    if (shown != s.advanceMode) s.damagedAdvanceShownAs = shown;
}

QByteArray storedAdvance(AdvanceMode mode) {
    switch (mode) {
    case AdvanceMode::NextAtGo:
        return "0";
    case AdvanceMode::None:
        return "1";
    case AdvanceMode::NextAtEnd:
        return "2";
    }
    return "1";
}

QByteArray storedFlag(bool on) {
    return on ? "1" : "0";
}

} // namespace

Cue CueFromRecord(const CueRecord& r, const LegacyCodec& codec) {
    const auto flag = [&codec](const QByteArray& field) {
        return codec.decode(field) == QLatin1String("1");
    };
    Cue cue;
    cue.text = codec.decode(r.text);
    CueSettings& s = cue.settings;
    s.soundFile = codec.decode(r.soundFile);
    s.startLeft = r.startLevelLeft;
    s.startRight = r.startLevelRight;
    s.endLeft = r.endLevelLeft;
    s.endRight = r.endLevelRight;
    s.crossTenths = r.crossTime;
    s.loop = flag(r.loop);
    // Levels and the cross time are shown in the list as stored; playback bounds them (a
    // channel's volume, TenthsToMs). The numbers no list shows are bounded here.
    const auto gain = [](int32_t db) { return std::clamp(db, -kEqGainMaxDb, kEqGainMaxDb); };
    s.eqGains = {gain(r.eq80Hz), gain(r.eq250Hz), gain(r.eq1kHz), gain(r.eq4kHz), gain(r.eq8kHz)};
    s.reverbMix = std::clamp(r.reverbMix, kReverbMixMin, kReverbMixMax);
    s.reverbTime = std::clamp(r.reverbTime, 0, kReverbTimeMaxMs);
    s.fadeTenths = int(std::min<int64_t>(Magnitude(r.fade), kMaxTenths));
    s.fadePrevious = r.fade < 0;
    readAdvance(codec.decode(r.advance).left(1), s, cue.complete);
    s.autoplay = flag(r.autoplay);
    s.slot = flag(r.background) ? SlotId::Background : SlotId::Normal;
    return cue;
}

CueRecord RecordFromCue(const Cue& cue, const LegacyCodec& codec) {
    const CueSettings& s = cue.settings;
    CueRecord r;
    r.text = codec.encode(cue.text, CueLayout::kTextMax);
    r.soundFile = codec.encode(s.soundFile, CueLayout::kSoundFileMax);
    r.startLevelLeft = s.startLeft;
    r.startLevelRight = s.startRight;
    r.endLevelLeft = s.endLeft;
    r.endLevelRight = s.endRight;
    r.crossTime = s.crossTenths;
    r.loop = storedFlag(s.loop);
    r.fade = s.fadePrevious ? -s.fadeTenths : s.fadeTenths;
    r.eq80Hz = s.eqGains[0];
    r.eq250Hz = s.eqGains[1];
    r.eq1kHz = s.eqGains[2];
    r.eq4kHz = s.eqGains[3];
    r.eq8kHz = s.eqGains[4];
    r.reverbMix = s.reverbMix;
    r.reverbTime = s.reverbTime;
    r.background = storedFlag(s.slot == SlotId::Background);
    r.advance = storedAdvance(s.advanceMode);
    r.autoplay = storedFlag(s.autoplay);
    return r;
}

QString SoundFileOf(const CueRecord& record, const LegacyCodec& codec) {
    return codec.decode(record.soundFile);
}

void SetSoundFile(CueRecord& record, const QString& soundFile, const LegacyCodec& codec) {
    record.soundFile = codec.encode(soundFile, CueLayout::kSoundFileMax);
}
