#include "cue_settings.h"

#include "time_limits.h"

namespace {
bool number(const CueTextTable& table, CueRow row, int cue, int& value) {
    bool ok = false;
    const int v = table.get(row, cue).toInt(&ok);
    if (ok) value = v;
    return ok;
}
bool flag(const CueTextTable& table, CueRow row, int cue) {
    return table.get(row, cue) == QLatin1String("1");
}
} // namespace

SlotId CueSlot(const CueTextTable& table, int index) {
    return flag(table, CueRow::Background, index) ? SlotId::Background : SlotId::Normal;
}

bool CueSettings::read(const CueTextTable& table, int index) {
    soundFile = table.get(CueRow::CueFName, index);
    if (!number(table, CueRow::SVL, index, startLeft) ||
        !number(table, CueRow::SVR, index, startRight))
        return false;
    slot = CueSlot(table, index);
    loop = flag(table, CueRow::Loop, index);
    int fade = 0;
    if (!number(table, CueRow::Fade, index, fade)) return false;
    fadeTenths = int(std::min<int64_t>(Magnitude(fade), kMaxTenths));
    fadePrevious = table.get(CueRow::Fade, index).startsWith(QLatin1Char('-'));
    advanceMode = table.get(CueRow::Advance, index).left(1);
    autoplay = flag(table, CueRow::Autoplay, index);
    if (!number(table, CueRow::Dur, index, crossTenths) ||
        !number(table, CueRow::EVL, index, endLeft) || !number(table, CueRow::EVR, index, endRight))
        return false;
    const CueRow bands[] = {CueRow::EQ1, CueRow::EQ2, CueRow::EQ3, CueRow::EQ4, CueRow::EQ5};
    for (size_t i = 0; i < eqGains.size(); ++i)
        if (!number(table, bands[i], index, eqGains[i])) return false;
    if (!number(table, CueRow::RB1, index, reverbMix) ||
        !number(table, CueRow::RB2, index, reverbTime))
        return false;
    bool advanceOk = false;
    advanceMode.toInt(&advanceOk);
    return advanceOk;
}
