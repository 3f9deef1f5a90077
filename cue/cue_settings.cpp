#include "code_page.h"
#include "cue.h"
#include "cue_record.h"
#include "time_limits.h"

#include <algorithm>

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
    s.advanceMode = codec.decode(r.Advance).left(1);
    s.autoplay = flag(r.Autoplay);
    s.slot = flag(r.Background) ? SlotId::Background : SlotId::Normal;
    s.advanceMode.toInt(&cue.complete);
    return cue;
}
