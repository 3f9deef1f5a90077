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
    cue.text = codec.decode(r.CueWords);
    CueSettings& s = cue.settings;
    s.soundFile = codec.decode(r.CueFName);
    s.startLeft = r.SVL;
    s.startRight = r.SVR;
    s.endLeft = r.EVL;
    s.endRight = r.EVR;
    s.crossTenths = r.Dur;
    s.loop = flag(r.Loop);
    // Levels and the cross time are shown in the list as stored; playback bounds them (a
    // channel's volume, TenthsToMs). The numbers no list shows are bounded here.
    const auto gain = [](int32_t db) { return std::clamp(db, -kEqGainMaxDb, kEqGainMaxDb); };
    s.eqGains = {gain(r.EQ1), gain(r.EQ2), gain(r.EQ3), gain(r.EQ4), gain(r.EQ5)};
    s.reverbMix = std::clamp(r.RB1, kReverbMixMin, kReverbMixMax);
    s.reverbTime = std::clamp(r.RB2, 0, kReverbTimeMaxMs);
    s.fadeTenths = int(std::min<int64_t>(Magnitude(r.Fade), kMaxTenths));
    s.fadePrevious = r.Fade < 0;
    readAdvance(codec.decode(r.Advance).left(1), s, cue.complete);
    s.autoplay = flag(r.Autoplay);
    s.slot = flag(r.Background) ? SlotId::Background : SlotId::Normal;
    return cue;
}

CueRecord RecordFromCue(const Cue& cue, const LegacyCodec& codec) {
    const CueSettings& s = cue.settings;
    CueRecord r;
    r.CueWords = codec.encode(cue.text, CueLayout::CueWordsMax);
    r.CueFName = codec.encode(s.soundFile, CueLayout::CueFNameMax);
    r.SVL = s.startLeft;
    r.SVR = s.startRight;
    r.EVL = s.endLeft;
    r.EVR = s.endRight;
    r.Dur = s.crossTenths;
    r.Loop = storedFlag(s.loop);
    r.Fade = s.fadePrevious ? -s.fadeTenths : s.fadeTenths;
    r.EQ1 = s.eqGains[0];
    r.EQ2 = s.eqGains[1];
    r.EQ3 = s.eqGains[2];
    r.EQ4 = s.eqGains[3];
    r.EQ5 = s.eqGains[4];
    r.RB1 = s.reverbMix;
    r.RB2 = s.reverbTime;
    r.Background = storedFlag(s.slot == SlotId::Background);
    r.Advance = storedAdvance(s.advanceMode);
    r.Autoplay = storedFlag(s.autoplay);
    return r;
}

QString SoundFileOf(const CueRecord& record, const LegacyCodec& codec) {
    return codec.decode(record.CueFName);
}

void SetSoundFile(CueRecord& record, const QString& soundFile, const LegacyCodec& codec) {
    record.CueFName = codec.encode(soundFile, CueLayout::CueFNameMax);
}
