#include "code_page.h"
#include "cue.h"
#include "cueline.h"
#include "time_limits.h"

#include <algorithm>

Cue CueFromRecord(const Cueline& r, const LegacyCodec& codec) {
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
    s.eqGains = {r.EQ1, r.EQ2, r.EQ3, r.EQ4, r.EQ5};
    s.reverbMix = r.RB1;
    s.reverbTime = r.RB2;
    s.fadeTenths = int(std::min<int64_t>(Magnitude(r.Fade), kMaxTenths));
    s.fadePrevious = r.Fade < 0;
    s.advanceMode = codec.decode(r.Advance).left(1);
    s.autoplay = flag(r.Autoplay);
    s.slot = flag(r.Background) ? SlotId::Background : SlotId::Normal;
    s.advanceMode.toInt(&cue.complete);
    return cue;
}
