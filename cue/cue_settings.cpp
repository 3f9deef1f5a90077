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
