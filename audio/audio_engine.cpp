#include "audio_engine.h"

#include "channel.h"
#include "mixer.h"
#include "output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tambrel::audio {

namespace {
thread_local int tlsError = kOk;
// The notification thread waits for the mixer's signal; it looks again after these limits.
constexpr auto kNotifierIdleLimit = std::chrono::milliseconds(100);
constexpr auto kOverflowRetry = std::chrono::milliseconds(1);

bool fail(int code) {
    tlsError = code;
    return false;
}
// -1 for calls that answer a number.
int64_t failValue(int code) {
    tlsError = code;
    return -1;
}
Handle failHandle(int code) {
    tlsError = code;
    return 0;
}
bool ok() {
    tlsError = kOk;
    return true;
}
} // namespace

struct AudioEngine::Impl {
    struct Sync {
        Handle handle;
        Handle channel;
        SyncType type;
        SyncProc proc;
        void* user;
    };
    struct EffectEntry {
        Channel* channel;
        Effect* effect;
    };

    // Handles and registrations: taken briefly by API calls and by the notification thread
    // (never while a notification procedure runs, and never by the mixer).
    mutable std::mutex mutex;
    std::unordered_map<Handle, std::unique_ptr<Channel>> channels;
    std::unordered_map<Handle, EffectEntry> effects;
    std::vector<Sync> syncs;
    Handle nextHandle = 1;

    int device = -2;
    int rate = 44100;
    bool initialised = false;
    bool started = false;
    bool offline = false;
    float master = 100.0f;
    int bufferMs = 500;
    int updatePeriodMs = 10;
    int updateThreads = 1;
    int speakers = 0;
    std::unique_ptr<Mixer> mixer;
    std::vector<std::unique_ptr<Mixer>> oldMixers;
    std::unique_ptr<Output> output;

    std::thread notifier;
    std::atomic<bool> quitNotifier{false};
    Wakeup idleWake; // the notification thread's signal while there is no mixer
    std::atomic<int> delivering{0};
    // While an End is delivered: the mix's frame where the channel ended.
    std::atomic<int64_t> deliveringEnd{-1};

    Impl() {
        notifier = std::thread([this] { notifyLoop(); });
    }
    ~Impl() {
        stopOutput();
        {
            std::lock_guard lock(mutex);
            for (auto& [h, ch] : channels)
                if (mixer) mixer->enqueue({Command::Op::RemoveChannel, ch.release()});
            channels.clear();
        }
        if (mixer) applyAll();
        quitNotifier = true;
        idleWake.raise();
        if (mixer) mixer->listener.raise();
        notifier.join();
        drainRetired();
    }

    Handle newHandle() {
        Handle h = nextHandle++;
        if (h == 0) h = nextHandle++;
        return h;
    }

    // While nothing mixes, the calling thread applies commands itself.
    void send(const Command& c) {
        mixer->enqueue(c);
        if (!started || offline) applyAll();
    }

    // With no mixing thread running, every waiting command is applied here, the ones that
    // did not fit the queue included.
    void applyAll() {
        do {
            mixer->flushOverflow();
            mixer->applyCommands();
        } while (mixer->hasOverflow());
    }

    Channel* channel(Handle h) const {
        const auto it = channels.find(h);
        return it == channels.end() ? nullptr : it->second.get();
    }

    void stopOutput() {
        if (output) output->stop();
        started = false;
    }

    void drainRetired() {
        if (!mixer) return;
        Channel* ch = nullptr;
        while (mixer->retired.pop(ch))
            delete ch;
    }

    // Sleeps until the mixer queues something; commands waiting in the overflow list are
    // moved on every millisecond until the queue has taken them all.
    void notifyLoop() {
        while (!quitNotifier.load()) {
            Mixer* m = nullptr;
            {
                std::lock_guard lock(mutex);
                m = mixer.get();
            }
            if (!m) {
                idleWake.wait(kNotifierIdleLimit);
                continue;
            }
            m->flushOverflow();
            Notification n;
            while (m->notifications.pop(n))
                deliver(n);
            Channel* ch = nullptr;
            while (m->retired.pop(ch))
                delete ch;
            m->listener.wait(m->hasOverflow() ? kOverflowRetry : kNotifierIdleLimit);
        }
    }

    // A notification for a channel freed meanwhile has no registrations left: dropped.
    void deliver(const Notification& n) {
        std::vector<Sync> matching;
        {
            std::lock_guard lock(mutex);
            for (const Sync& s : syncs)
                if (s.channel == n.channel && s.type == n.type) matching.push_back(s);
            if (matching.empty()) return;
            delivering.fetch_add(1);
            deliveringEnd = n.type == SyncType::End ? n.frame : -1;
        }
        for (const Sync& s : matching)
            s.proc(s.handle, s.channel, n.data, s.user);
        deliveringEnd = -1;
        delivering.fetch_sub(1);
    }
};

AudioEngine::AudioEngine() : impl_(std::make_unique<Impl>()) {}
AudioEngine::~AudioEngine() = default;

int AudioEngine::lastError() {
    return tlsError;
}

bool AudioEngine::deviceInfo(int device, DeviceInfo& info) {
    const auto& names = outputDeviceNames();
    if (device < 0 || size_t(device) >= names.size()) return fail(kErrDevice);
    info.name = names[size_t(device)];
    info.isDefault = device == 1;
    return ok();
}

bool AudioEngine::init(int device, int rate) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (d.initialised) return fail(kErrAlready);
    if (rate <= 0) return fail(kErrIllegalParam);
    d.offline = device == kOfflineDevice;
    rate = outputRate(device, rate);
    auto mixer = std::make_unique<Mixer>(rate);
    if (!d.offline) {
        int error = kOk;
        d.output = openOutput(device, rate, d.updatePeriodMs, *mixer, error);
        if (!d.output) return fail(error);
    }
    // A mixer of an earlier initialisation stays until the engine goes: the notification
    // thread may still be reading its queues.
    if (d.mixer) d.oldMixers.push_back(std::move(d.mixer));
    d.mixer = std::move(mixer);
    // The notification thread turns to the new mixer now, not after its wait.
    d.idleWake.raise();
    if (!d.oldMixers.empty()) d.oldMixers.back()->listener.raise();
    d.mixer->masterGain = d.master / 100.0f;
    d.device = device;
    d.rate = rate;
    d.initialised = true;
    return ok();
}

bool AudioEngine::outputLost() const {
    const Impl& d = *impl_;
    return d.initialised && d.started && d.output && d.output->lost();
}

bool AudioEngine::reopenOutput(int device) {
    Impl& d = *impl_;
    if (!d.initialised || d.offline) return fail(kErrInit);
    if (outputRate(device, d.rate) != d.rate) return fail(kErrFormat);
    int error = kOk;
    auto output = openOutput(device, d.rate, d.updatePeriodMs, *d.mixer, error);
    if (!output) return fail(error);
    // The old output goes first: only one thread may mix at a time.
    d.stopOutput();
    d.output = std::move(output);
    d.device = device;
    d.started = true;
    if (!d.output->start()) {
        d.started = false;
        return fail(kErrDriver);
    }
    return ok();
}

bool AudioEngine::start() {
    Impl& d = *impl_;
    if (!d.initialised) return fail(kErrInit);
    if (d.offline) {
        d.started = true;
        return ok();
    }
    d.started = true; // set before the first render, so that commands go to the mixer
    if (!d.output->start()) {
        d.started = false;
        return fail(kErrDriver);
    }
    return ok();
}

bool AudioEngine::stop() {
    Impl& d = *impl_;
    if (!d.initialised) return fail(kErrInit);
    d.stopOutput();
    return ok();
}

bool AudioEngine::free() {
    Impl& d = *impl_;
    if (!d.initialised) return fail(kErrInit);
    d.stopOutput();
    {
        std::lock_guard lock(d.mutex);
        for (auto& [h, ch] : d.channels)
            d.mixer->enqueue({Command::Op::RemoveChannel, ch.release()});
        d.channels.clear();
        d.effects.clear();
        d.syncs.clear();
    }
    d.applyAll();
    // The notification thread deletes what the mixer retired; it keeps the mixer alive
    // until then, so the mixer is only dropped at destruction.
    d.output.reset();
    d.initialised = false;
    return ok();
}

bool AudioEngine::getInfo(OutputInfo& info) const {
    const Impl& d = *impl_;
    if (!d.initialised) return fail(kErrInit);
    info.rate = d.rate;
    info.minBufferMs = d.output ? d.output->latencyMs() : 0;
    return ok();
}

int AudioEngine::getSetting(Setting setting) const {
    const Impl& d = *impl_;
    tlsError = kOk;
    switch (setting) {
    case Setting::BufferMs:
        return d.bufferMs;
    case Setting::UpdatePeriodMs:
        return d.updatePeriodMs;
    case Setting::FloatProcessing:
        return 1;
    case Setting::UpdateThreads:
        return d.updateThreads;
    case Setting::SpeakerAssignment:
        return d.speakers;
    }
    tlsError = kErrIllegalType;
    return -1;
}

bool AudioEngine::setSetting(Setting setting, int value) {
    Impl& d = *impl_;
    switch (setting) {
    case Setting::BufferMs:
        d.bufferMs = std::clamp(value, 10, 5000);
        return ok();
    case Setting::UpdatePeriodMs:
        d.updatePeriodMs = std::clamp(value, 1, 100);
        return ok();
    case Setting::FloatProcessing:
        return ok();
    case Setting::UpdateThreads:
        d.updateThreads = std::max(0, value);
        return ok();
    case Setting::SpeakerAssignment:
        d.speakers = value;
        return ok();
    }
    return fail(kErrIllegalType);
}

bool AudioEngine::setMasterLevel(float level) {
    Impl& d = *impl_;
    if (!std::isfinite(level)) return fail(kErrIllegalParam);
    d.master = std::clamp(level, 0.0f, 100.0f);
    if (d.mixer) d.mixer->masterGain = d.master / 100.0f;
    return ok();
}

float AudioEngine::masterLevel() const {
    return impl_->master;
}

bool AudioEngine::render(float* out, int frames) {
    Impl& d = *impl_;
    if (!d.initialised || !d.offline) return fail(kErrNotAvail);
    if (frames < 0) return fail(kErrIllegalParam);
    d.mixer->render(out, size_t(frames));
    return ok();
}

static Handle addChannel(AudioEngine::Impl& d, std::unique_ptr<Source> source) {
    const size_t ringFrames = size_t(std::max(100, d.bufferMs)) * size_t(d.rate) / 1000;
    std::lock_guard lock(d.mutex);
    if (d.channels.size() >= Mixer::kMaxChannels) return failHandle(kErrMemory);
    const Handle h = d.newHandle();
    auto ch = std::make_unique<Channel>(h, std::move(source), d.rate, ringFrames, d.offline);
    Channel* raw = ch.get();
    d.channels.emplace(h, std::move(ch));
    d.send({Command::Op::AddChannel, raw});
    tlsError = kOk;
    return h;
}

Handle AudioEngine::createStream(const std::string& utf8Path) {
    Impl& d = *impl_;
    if (!d.initialised) return failHandle(kErrInit);
    int error = kOk;
    auto source = openStreamSource(utf8Path, d.rate, error);
    if (!source) return failHandle(error);
    return addChannel(d, std::move(source));
}

Handle AudioEngine::loadModule(const std::string& utf8Path) {
    Impl& d = *impl_;
    if (!d.initialised) return failHandle(kErrInit);
    int error = kOk;
    auto source = openModuleSource(utf8Path, d.rate, error);
    if (!source) return failHandle(error);
    return addChannel(d, std::move(source));
}

bool AudioEngine::channelInfo(Handle h, ChannelInfo& info) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    info.rate = ch->rate;
    info.channels = 2;
    info.sourceRate = ch->info.sourceRate;
    info.sourceChannels = ch->info.sourceChannels;
    info.eightBit = ch->info.eightBit;
    info.module = ch->info.module;
    return ok();
}

bool AudioEngine::freeChannel(Handle h) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const auto it = d.channels.find(h);
    if (it == d.channels.end()) return fail(kErrHandle);
    Channel* ch = it->second.release();
    d.channels.erase(it);
    std::erase_if(d.effects, [&](const auto& e) { return e.second.channel == ch; });
    std::erase_if(d.syncs, [&](const Impl::Sync& s) { return s.channel == h; });
    d.send({Command::Op::RemoveChannel, ch});
    return ok();
}

bool AudioEngine::play(Handle h, bool restart) {
    const Impl& d = *impl_;
    // An operator's start is heard at once; a start made in answer to an end (the next
    // playlist item) joins on right where the ended channel stopped, never over its tail.
    // Starts made for other notifications follow what is queued.
    if (d.delivering.load() == 0) return play(h, restart, kStartNow);
    return playFrom(h, restart, d.deliveringEnd.load(), false);
}

bool AudioEngine::play(Handle h, bool restart, int64_t joinFrame) {
    return playFrom(h, restart, joinFrame, true);
}

bool AudioEngine::playFrom(Handle h, bool restart, int64_t joinFrame, bool nowIfNoFrame) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    if (!d.started) return fail(kErrStart);
    ch->state.store(int(ChannelState::Playing));
    Command c{Command::Op::Play, ch};
    c.flag = restart;
    d.send(c);
    if (d.output && joinFrame >= 0)
        d.output->wake(joinFrame);
    else if (d.output && nowIfNoFrame)
        d.output->wake(Output::kNow);
    return ok();
}

int64_t AudioEngine::deliveringEndFrame() const {
    return impl_->deliveringEnd.load();
}

bool AudioEngine::pause(Handle h) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    if (ch->state.load() != int(ChannelState::Playing)) return fail(kErrNotAvail);
    ch->state.store(int(ChannelState::Paused));
    d.send({Command::Op::Pause, ch});
    return ok();
}

bool AudioEngine::stopChannel(Handle h) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    ch->state.store(int(ChannelState::Stopped));
    d.send({Command::Op::Stop, ch});
    return ok();
}

ChannelState AudioEngine::state(Handle h) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    if (!ch) {
        tlsError = kErrHandle;
        return ChannelState::Stopped;
    }
    // A channel that lost its file says so here.
    tlsError = ch->error.load(std::memory_order_relaxed);
    return ChannelState(ch->state.load());
}

bool AudioEngine::setLooping(Handle h, bool loop) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    ch->loop.store(loop, std::memory_order_release);
    return ok();
}

bool AudioEngine::looping(Handle h) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    tlsError = kOk;
    return ch->loop.load();
}

bool AudioEngine::setAttribute(Handle h, Attribute a, float value) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    if (!std::isfinite(value)) return fail(kErrIllegalParam);
    value = a == Attribute::Volume ? std::clamp(value, 0.0f, 1.0f) : std::clamp(value, -1.0f, 1.0f);
    (a == Attribute::Volume ? ch->volume : ch->pan).store(value);
    Command c{Command::Op::SetAttribute, ch};
    c.attribute = a;
    c.value = value;
    d.send(c);
    return ok();
}

bool AudioEngine::getAttribute(Handle h, Attribute a, float& value) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    value = (a == Attribute::Volume ? ch->volume : ch->pan).load();
    return ok();
}

bool AudioEngine::glideAttribute(Handle h, Attribute a, float target, uint32_t ms,
                                 GlideCurve curve) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(kErrHandle);
    if (!std::isfinite(target)) return fail(kErrIllegalParam);
    const bool fadeOut = a == Attribute::Volume && target < 0;
    if (!fadeOut)
        target = a == Attribute::Volume ? std::clamp(target, 0.0f, 1.0f)
                                        : std::clamp(target, -1.0f, 1.0f);
    Command c{Command::Op::Glide, ch};
    c.attribute = a;
    c.value = fadeOut ? -1.0f : target;
    c.frames = int64_t(ms) * d.rate / 1000;
    c.curve = a == Attribute::Volume ? curve : GlideCurve::Linear;
    d.send(c);
    return ok();
}

Handle AudioEngine::addEffect(Handle h, EffectType type, int priority) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return failHandle(kErrHandle);
    if (ch->ownedEffects.size() >= kMaxEffects) return failHandle(kErrMemory);
    std::unique_ptr<Effect> fx;
    if (type == EffectType::PeakingEq)
        fx = std::make_unique<PeakingEq>(priority, d.rate);
    else if (type == EffectType::Reverb)
        fx = std::make_unique<FdnReverb>(priority, d.rate);
    else
        return failHandle(kErrIllegalType);
    Effect* raw = fx.get();
    ch->ownedEffects.push_back(std::move(fx));
    const Handle fh = d.newHandle();
    d.effects.emplace(fh, Impl::EffectEntry{ch, raw});
    Command c{Command::Op::AddEffect, ch};
    c.effect = raw;
    d.send(c);
    tlsError = kOk;
    return fh;
}

template <typename T> static T* findEffect(const AudioEngine::Impl& d, Handle fx, EffectType type) {
    const auto it = d.effects.find(fx);
    if (it == d.effects.end()) {
        tlsError = kErrHandle;
        return nullptr;
    }
    if (it->second.effect->type() != type) {
        tlsError = kErrIllegalType;
        return nullptr;
    }
    return static_cast<T*>(it->second.effect);
}

bool AudioEngine::setEqParameters(Handle fx, const EqParameters& p) {
    std::lock_guard lock(impl_->mutex);
    auto* eq = findEffect<PeakingEq>(*impl_, fx, EffectType::PeakingEq);
    if (!eq) return false;
    if (!std::isfinite(p.centre) || !std::isfinite(p.bandwidth) || !std::isfinite(p.gain) ||
        p.centre <= 0 || p.bandwidth <= 0)
        return fail(kErrIllegalParam);
    eq->set(p);
    return ok();
}

bool AudioEngine::getEqParameters(Handle fx, EqParameters& p) const {
    std::lock_guard lock(impl_->mutex);
    auto* eq = findEffect<PeakingEq>(*impl_, fx, EffectType::PeakingEq);
    if (!eq) return false;
    p = eq->get();
    return ok();
}

bool AudioEngine::setReverbParameters(Handle fx, const ReverbParameters& p) {
    std::lock_guard lock(impl_->mutex);
    auto* rv = findEffect<FdnReverb>(*impl_, fx, EffectType::Reverb);
    if (!rv) return false;
    if (!std::isfinite(p.inputGain) || !std::isfinite(p.mix) || !std::isfinite(p.time) ||
        !std::isfinite(p.hfRatio))
        return fail(kErrIllegalParam);
    rv->set(p);
    return ok();
}

bool AudioEngine::getReverbParameters(Handle fx, ReverbParameters& p) const {
    std::lock_guard lock(impl_->mutex);
    auto* rv = findEffect<FdnReverb>(*impl_, fx, EffectType::Reverb);
    if (!rv) return false;
    p = rv->get();
    return ok();
}

Handle AudioEngine::setSync(Handle h, SyncType type, SyncProc proc, void* user) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (!d.channel(h)) return failHandle(kErrHandle);
    if (!proc || (type != SyncType::End && type != SyncType::GlideDone))
        return failHandle(kErrIllegalType);
    for (const Impl::Sync& s : d.syncs)
        if (s.channel == h && s.type == type && s.proc == proc && s.user == user) {
            tlsError = kOk;
            return s.handle;
        }
    const Handle sh = d.newHandle();
    d.syncs.push_back({sh, h, type, proc, user});
    tlsError = kOk;
    return sh;
}

bool AudioEngine::isDelivering() const {
    return impl_->delivering.load() > 0;
}

int64_t AudioEngine::lengthBytes(Handle h) const {
    std::lock_guard lock(impl_->mutex);
    const Channel* ch = impl_->channel(h);
    if (!ch) return failValue(kErrHandle);
    tlsError = kOk;
    return ch->totalFrames * 2 * int64_t(sizeof(float));
}

int64_t AudioEngine::positionBytes(Handle h) const {
    std::lock_guard lock(impl_->mutex);
    const Channel* ch = impl_->channel(h);
    if (!ch) return failValue(kErrHandle);
    tlsError = kOk;
    return ch->position.load(std::memory_order_acquire) * 2 * int64_t(sizeof(float));
}

double AudioEngine::bytesToSeconds(Handle h, int64_t bytes) const {
    std::lock_guard lock(impl_->mutex);
    const Channel* ch = impl_->channel(h);
    if (!ch) return failValue(kErrHandle);
    tlsError = kOk;
    return double(bytes) / (2.0 * sizeof(float)) / ch->rate;
}

} // namespace tambrel::audio
