// AudioEngine's calls for effects, notifications, lengths and positions.
#include "engine_impl.h"

#include <algorithm>
#include <cmath>

namespace tambrel::audio {

// Creates the effect for the channel, which owns it in ownedEffects; the mixer and the effects map
// hold only the raw pointer. The mixer learns of it through a command, which is applied at once
// when nothing is mixing.
Result<Handle> AudioEngine::addEffect(Handle h, EffectType type, int priority) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return failHandle(ErrHandle);
    // At kMaxEffects owned effects the call fails with ErrMemory before anything is created.
    if (ch->ownedEffects.size() >= kMaxEffects) return failHandle(ErrMemory);
    std::unique_ptr<Effect> fx;
    if (type == EffectType::PeakingEq)
        fx = std::make_unique<PeakingEq>(priority, d.rate);
    else if (type == EffectType::Reverb)
        fx = std::make_unique<FdnReverb>(priority, d.rate);
    else
        return failHandle(ErrIllegalType);
    Effect* raw = fx.get();
    ch->ownedEffects.push_back(std::move(fx));
    // Effect handles come from the same counter as channel and sync handles.
    const Handle fh = d.newHandle();
    d.effects.emplace(fh, Impl::EffectEntry{ch, raw});
    Command c{Command::Op::AddEffect, ch};
    c.effect = raw;
    d.send(c);
    return fh;
}

// Null, with why in `status`, when `fx` is no effect of that type.
template <typename T>
static T* findEffect(const AudioEngine::Impl& d, Handle fx, EffectType type, Status& status) {
    const auto it = d.effects.find(fx);
    if (it == d.effects.end()) {
        status = ErrHandle;
        return nullptr;
    }
    // This type check is what makes the static_cast below valid.
    if (it->second.effect->type() != type) {
        status = ErrIllegalType;
        return nullptr;
    }
    return static_cast<T*>(it->second.effect);
}

Status AudioEngine::setEqParameters(Handle fx, const EqParameters& p) {
    std::lock_guard lock(impl_->mutex);
    Status found;
    auto* eq = findEffect<PeakingEq>(*impl_, fx, EffectType::PeakingEq, found);
    if (!eq) return found;
    // The handle and type are checked first, so a bad handle reports ErrHandle even when the
    // values are also bad. The gain may be any finite value, negative for a cut.
    if (!std::isfinite(p.centre) || !std::isfinite(p.bandwidth) || !std::isfinite(p.gain) ||
        p.centre <= 0 || p.bandwidth <= 0)
        return fail(ErrIllegalParam);
    // set() posts the values to the effect's mailbox, and the next processed block recomputes from
    // them; hearNow() then asks the output to bring the change into audio it has already queued.
    eq->set(p);
    impl_->hearNow();
    return ok();
}

Status AudioEngine::getEqParameters(Handle fx, EqParameters& p) const {
    std::lock_guard lock(impl_->mutex);
    Status found;
    auto* eq = findEffect<PeakingEq>(*impl_, fx, EffectType::PeakingEq, found);
    if (!eq) return found;
    p = eq->get();
    return ok();
}

Status AudioEngine::setReverbParameters(Handle fx, const ReverbParameters& p) {
    std::lock_guard lock(impl_->mutex);
    Status found;
    auto* rv = findEffect<FdnReverb>(*impl_, fx, EffectType::Reverb, found);
    if (!rv) return found;
    // Only finiteness is checked here; compute() clamps the ranges to -96 to 0 dB for the gains, 1
    // to 3000 ms for the time, and 0.001 to 0.999 for the ratio.
    if (!std::isfinite(p.inputGain) || !std::isfinite(p.mix) || !std::isfinite(p.time) ||
        !std::isfinite(p.hfRatio))
        return fail(ErrIllegalParam);
    rv->set(p);
    impl_->hearNow();
    return ok();
}

Status AudioEngine::getReverbParameters(Handle fx, ReverbParameters& p) const {
    std::lock_guard lock(impl_->mutex);
    Status found;
    auto* rv = findEffect<FdnReverb>(*impl_, fx, EffectType::Reverb, found);
    if (!rv) return found;
    p = rv->get();
    return ok();
}

Result<Handle> AudioEngine::setSync(Handle h, SyncType type, SyncProc proc, void* user) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (!d.channel(h)) return failHandle(ErrHandle);
    if (!proc || (type != SyncType::End && type != SyncType::GlideDone && type != SyncType::Muted))
        return failHandle(ErrIllegalType);
    // A registration identical in channel, type, procedure and user data is not added twice; the
    // existing handle is returned instead.
    for (const Impl::Sync& s : d.syncs)
        if (s.channel == h && s.type == type && s.proc == proc && s.user == user) {
            return s.handle;
        }
    const Handle sh = d.newHandle();
    d.syncs.push_back({sh, h, type, proc, user});
    return sh;
}

bool AudioEngine::isDelivering() const {
    // Takes no lock; the result is nonzero while any notification procedure runs.
    return impl_->delivering.load() > 0;
}

int64_t AudioEngine::lengthBytes(Handle h) const {
    std::lock_guard lock(impl_->mutex);
    const Channel* ch = impl_->channel(h);
    if (!ch) return -1;
    // Bytes count stereo float frames at 8 bytes per frame, so 44100 frames are 352800 bytes; -1
    // marks an unknown handle.
    return ch->totalFrames * 2 * int64_t(sizeof(float));
}

int64_t AudioEngine::positionBytes(Handle h) const {
    std::lock_guard lock(impl_->mutex);
    const Channel* ch = impl_->channel(h);
    if (!ch) return -1;
    // This is the position the mixer published at its last block, which runs ahead of what is
    // heard by the output's queued audio. The acquire load pairs with the mixer's release store.
    return ch->position.load(std::memory_order_acquire) * 2 * int64_t(sizeof(float));
}

namespace {
// The source frame heard at the mix's frame `heard`: the anchor less the frames still to be
// heard before it, the start of a run not heard yet, a loop's wrap not heard yet undone.
int64_t heardSourceFrame(const Channel& ch, int64_t heard) {
    const auto anchor = ch.heardAnchor.load();
    // Until the current run reaches the listener, the run's starting source frame is the one
    // heard.
    if (heard < anchor[Channel::RunMixFrame]) return anchor[Channel::RunSource];
    // For example, source frame 10000 at mix frame 5000 with heard frame 4200 gives 9200; a heard
    // frame past the anchor keeps the anchor's source frame.
    int64_t frame = anchor[Channel::AnchorSource] -
                    std::max<int64_t>(0, anchor[Channel::AnchorMixFrame] - heard);
    // When looping, a negative result means the wrap is not heard yet: anchor source 300 at mix
    // frame 5000, heard 4200 and a total of 44100 give 43600.
    if (frame < 0 && ch.loop.load()) frame += ch.totalFrames;
    return std::max<int64_t>(0, frame);
}
} // namespace

int64_t AudioEngine::heardPositionBytes(Handle h) const {
    std::lock_guard lock(impl_->mutex);
    const Channel* ch = impl_->channel(h);
    if (!ch) return -1;
    return heardSourceFrame(*ch, impl_->heardFrame()) * 2 * int64_t(sizeof(float));
}

bool AudioEngine::stillSounds(Handle h) const {
    std::lock_guard lock(impl_->mutex);
    const Channel* ch = impl_->channel(h);
    if (!ch) return false;
    if (ch->state.get() == ChannelState::Playing) return true;
    // A channel that is not playing still sounds until the listener reaches the anchor's mix
    // frame, while queued audio plays out.
    return impl_->heardFrame() < ch->heardAnchor.load()[Channel::AnchorMixFrame];
}

double AudioEngine::bytesToSeconds(Handle h, int64_t bytes) const {
    std::lock_guard lock(impl_->mutex);
    const Channel* ch = impl_->channel(h);
    if (!ch) return -1;
    // Uses 8 bytes per frame at the channel's rate, so 352800 bytes at 44100 Hz is 1.0 s.
    return double(bytes) / (2.0 * sizeof(float)) / ch->rate;
}

} // namespace tambrel::audio
