// AudioEngine's calls: devices, output, settings, channels and the transport.
#include "engine_impl.h"

#include <algorithm>
#include <cmath>

namespace tambrel::audio {

AudioEngine::AudioEngine() : impl_(std::make_unique<Impl>()) {}
AudioEngine::~AudioEngine() = default;

Status AudioEngine::deviceInfo(int device, DeviceInfo& info) {
    const auto& names = outputDeviceNames();
    if (device < 0 || size_t(device) >= names.size()) return fail(ErrDevice);
    info.name = names[size_t(device)];
    // Device 1 is the system's default output, as the device list is numbered.
    info.isDefault = device == 1;
    return ok();
}

Status AudioEngine::init(int device, int rate) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    // A second init needs a free() first.
    if (d.initialised) return fail(ErrAlready);
    if (rate <= 0) return fail(ErrIllegalParam);
    d.offline = device == kOfflineDevice;
    // The device may run at another rate than the one asked for; everything below uses the rate it
    // settles on.
    rate = outputRate(device, rate, ChannelCountOf(d.layout), d.soundServerGraph);
    auto mixer = std::make_unique<Mixer>(rate);
    mixer->setLayout(d.layout, d.outputLevels);
    if (!d.offline) {
        int error = Ok;
        d.output = d.openOutputFor(device, rate, *mixer, d.graphRouting, error);
        if (!d.output) return fail(error);
    }
    // A mixer of an earlier initialisation stays until the engine goes: the notification
    // thread may still be reading its queues.
    if (d.mixer) d.oldMixers.push_back(std::move(d.mixer));
    d.mixer = std::move(mixer);
    // Offline, each frame comes out where it was mixed (see Setting::LimiterLookAhead).
    if (d.offline) d.mixer->useLimiterLookAhead(false);
    // The notification thread turns to the new mixer now, not after its wait.
    d.idleWake.raise();
    // Also wakes the listener of the mixer just retired, so the thread stops waiting on it.
    if (!d.oldMixers.empty()) d.oldMixers.back()->listener.raise();
    // The master level may have been set before init, so it is applied to each new mixer here.
    d.mixer->masterGain = d.master / 100.0f;
    d.device = device;
    d.rate = rate;
    d.initialised = true;
    return ok();
}

bool AudioEngine::outputLost() const {
    const Impl& d = *impl_;
    // Offline or not yet started, the output is never reported as lost.
    return d.initialised && d.started && !d.offline && (!d.output || d.output->lost());
}

Status AudioEngine::reopenOutput(int device) {
    Impl& d = *impl_;
    if (!d.initialised || d.offline) return fail(ErrInit);
    // A graph server back at another rate leaves the mix to the sound server's stream.
    const bool takesRate =
        outputRate(device, d.rate, ChannelCountOf(d.layout), d.soundServerGraph) == d.rate ||
        (d.soundServerGraph && outputRate(device, d.rate, ChannelCountOf(d.layout)) == d.rate);
    if (!takesRate) return fail(ErrFormat);
    std::vector<GraphConnection> routing;
    {
        std::lock_guard lock(d.mutex);
        // Re-reads the routing under the lock so that the new output makes the connections the
        // patchbay last had.
        d.readGraphRouting();
        routing = d.graphRouting;
    }
    int error = Ok;
    // Opened before the old output is stopped, so a device that fails to open leaves the old
    // output as it was.
    auto output = d.openOutputFor(device, d.rate, *d.mixer, routing, error);
    if (!output) return fail(error);
    // The old output goes first: only one thread may mix at a time.
    d.stopOutput();
    d.output = std::move(output);
    d.device = device;
    d.started = true;
    if (!d.output->start()) {
        d.started = false;
        return fail(ErrDriver);
    }
    return ok();
}

Status AudioEngine::start() {
    Impl& d = *impl_;
    if (!d.initialised) return fail(ErrInit);
    if (d.offline) {
        // Offline there is no device: started only lets commands reach the mixer, and render()
        // drives it.
        d.started = true;
        return ok();
    }
    if (!d.output) return fail(ErrDriver); // a layout's output that could not be opened
    d.started = true; // set before the first render, so that commands go to the mixer
    if (!d.output->start()) {
        d.started = false;
        return fail(ErrDriver);
    }
    return ok();
}

Status AudioEngine::stop() {
    Impl& d = *impl_;
    if (!d.initialised) return fail(ErrInit);
    d.stopOutput();
    return ok();
}

Status AudioEngine::free() {
    Impl& d = *impl_;
    if (!d.initialised) return fail(ErrInit);
    // Stopping the output first means no audio callback is mixing while the channels are removed.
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
    {
        std::lock_guard lock(d.mutex);
        // Reads the routing once more before the output goes, so graphConnections() can still
        // answer with the last one.
        d.readGraphRouting();
    }
    // The notification thread deletes what the mixer retired; it keeps the mixer alive
    // until then, so the mixer is only dropped at destruction.
    d.output.reset();
    d.initialised = false;
    return ok();
}

Status AudioEngine::getInfo(OutputInfo& info) const {
    const Impl& d = *impl_;
    if (!d.initialised) return fail(ErrInit);
    info.rate = d.rate;
    // Without an open output, as offline or after free(), the latency and underflows read 0 and
    // the way "none".
    info.minBufferMs = d.output ? d.output->latencyMs() : 0;
    info.underflows = d.output ? d.output->underflows() : 0;
    info.way = d.output ? d.output->way() : "none";
    return ok();
}

std::vector<GraphConnection> AudioEngine::graphConnections() const {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    d.readGraphRouting();
    return d.graphRouting;
}

void AudioEngine::setGraphConnections(std::vector<GraphConnection> connections) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    d.graphRouting = std::move(connections);
}

int AudioEngine::getSetting(Setting setting) const {
    const Impl& d = *impl_;
    switch (setting) {
    case Setting::BufferMs:
        return d.bufferMs;
    case Setting::UpdatePeriodMs:
        return d.updatePeriodMs;
    case Setting::FloatProcessing:
        // Processing is always in floats, so this reads 1 whatever was set.
        return 1;
    case Setting::UpdateThreads:
        return d.updateThreads;
    case Setting::SpeakerAssignment:
        return d.speakers;
    case Setting::LimiterLookAhead:
        // On only when the current mixer delays frames for the limiter; 0 before init.
        return d.mixer && d.mixer->limiterDelayFrames() > 0 ? 1 : 0;
    case Setting::SoundServerGraph:
        return d.soundServerGraph ? 1 : 0;
    }
    return -1;
}

Status AudioEngine::setSetting(Setting setting, int value) {
    Impl& d = *impl_;
    switch (setting) {
    case Setting::BufferMs:
        // Out-of-range values are clamped, not refused: 3 becomes 10 and 9000 becomes 5000.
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
    case Setting::LimiterLookAhead: {
        // Under the lock because init() replaces the mixer under the same lock.
        std::lock_guard lock(d.mutex);
        if (!d.initialised || !d.offline) return fail(ErrNotAvail);
        d.mixer->useLimiterLookAhead(value != 0);
        return ok();
    }
    case Setting::SoundServerGraph:
        d.soundServerGraph = value != 0;
        return ok();
    }
    return fail(ErrIllegalType);
}

Status AudioEngine::setMasterLevel(float level) {
    Impl& d = *impl_;
    if (!std::isfinite(level)) return fail(ErrIllegalParam);
    // Clamped to 0..100 and turned into a gain of level / 100: 150 gives 100, a gain of 1.0.
    d.master = std::clamp(level, 0.0f, 100.0f);
    if (d.mixer) d.mixer->masterGain = d.master / 100.0f;
    return ok();
}

float AudioEngine::masterLevel() const {
    return impl_->master;
}

Status AudioEngine::render(float* out, int frames) {
    Impl& d = *impl_;
    if (!d.initialised || !d.offline) return fail(ErrNotAvail);
    // Zero frames is allowed and renders nothing.
    if (frames < 0) return fail(ErrIllegalParam);
    d.mixer->render(out, size_t(frames));
    return ok();
}

Status AudioEngine::settleNotifications(int timeoutMs) {
    Impl& d = *impl_;
    if (!d.initialised || !d.offline) return fail(ErrNotAvail);
    Mixer& m = *d.mixer;
    // Takes a snapshot of the count first: the wait covers the notifications queued up to now, not
    // those added while it waits.
    const uint64_t queued = m.notificationsQueued.load(std::memory_order_acquire);
    m.listener.raise();
    std::unique_lock lock(d.handledMutex);
    const bool settled =
        d.handled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&m, queued] {
            return m.notificationsHandled.load(std::memory_order_acquire) >= queued;
        });
    return settled ? ok() : fail(ErrUnknown); // a procedure still runs
}

static Result<Handle> addChannel(AudioEngine::Impl& d, std::unique_ptr<Source> source) {
    // The decoder's read-ahead in frames, at least 100 ms: with bufferMs 500 at 48000 Hz, 24000
    // frames; with 10 ms at 44100 Hz, the floor gives 4410.
    const size_t ringFrames = size_t(std::max(100, d.bufferMs)) * size_t(d.rate) / 1000;
    std::lock_guard lock(d.mutex);
    if (d.channels.size() >= Mixer::kMaxChannels) return failHandle(ErrMemory);
    const Handle h = d.newHandle();
    auto ch = std::make_unique<Channel>(h, std::move(source), d.rate, ringFrames, d.offline);
    // A source with no sound is refused; the unique_ptr then destroys the new channel as the call
    // returns.
    if (ch->holdsNoSound()) return failHandle(ErrFileFormat);
    Channel* raw = ch.get();
    // The channel is in the map before the mixer hears of it, all under the lock, so its handle
    // answers at once.
    d.channels.emplace(h, std::move(ch));
    d.send({Command::Op::AddChannel, raw});
    return h;
}

Result<Handle> AudioEngine::createStream(const std::string& utf8Path) {
    Impl& d = *impl_;
    if (!d.initialised) return failHandle(ErrInit);
    int error = Ok;
    auto source = openStreamSource(utf8Path, d.rate, error);
    if (!source) return failHandle(error);
    // Streams and modules differ only in how the source is opened; both go through addChannel with
    // the source's own open error on failure.
    return addChannel(d, std::move(source));
}

Result<Handle> AudioEngine::loadModule(const std::string& utf8Path) {
    Impl& d = *impl_;
    if (!d.initialised) return failHandle(ErrInit);
    int error = Ok;
    auto source = openModuleSource(utf8Path, d.rate, error);
    if (!source) return failHandle(error);
    return addChannel(d, std::move(source));
}

Status AudioEngine::channelInfo(Handle h, ChannelInfo& info) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    if (!ch) return fail(ErrHandle);
    info.rate = ch->rate;
    info.output = ch->assignedOutput;
    // The width comes from the layout entry of the output the channel is assigned to: 1 for mono,
    // 2 for a pair.
    info.channels = d.layout[size_t(ch->assignedOutput)].width;
    info.sourceRate = ch->info.sourceRate;
    info.sourceChannels = ch->info.sourceChannels;
    info.eightBit = ch->info.eightBit;
    info.module = ch->info.module;
    return ok();
}

Status AudioEngine::freeChannel(Handle h) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const auto it = d.channels.find(h);
    if (it == d.channels.end()) return fail(ErrHandle);
    // The map gives up ownership; the pointer goes to the mixer with the removal command, so the
    // channel stays alive until the mixer retires it.
    Channel* ch = it->second.release();
    d.channels.erase(it);
    // Effects and notifications bound to the channel are dropped with it, so none of them can
    // point at a freed channel.
    std::erase_if(d.effects, [&](const auto& e) { return e.second.channel == ch; });
    std::erase_if(d.syncs, [&](const Impl::Sync& s) { return s.channel == h; });
    d.send({Command::Op::RemoveChannel, ch});
    return ok();
}

Status AudioEngine::play(Handle h, bool restart) {
    const Impl& d = *impl_;
    // An operator's start is heard at once; a start made in answer to an end (the next
    // playlist item) joins on right where the ended channel stopped, never over its tail.
    // Starts made for other notifications follow what is queued.
    if (d.delivering.load() == 0) return play(h, restart, kStartNow);
    // Inside an End this joins at the end frame; inside any other notification deliveringEnd is
    // kStartNow, and with nowIfNoFrame false the output is not woken, so the start follows what is
    // queued.
    return playFrom(h, restart, d.deliveringEnd.load(), false);
}

Status AudioEngine::play(Handle h, bool restart, int64_t joinFrame) {
    return playFrom(h, restart, joinFrame, true);
}

Status AudioEngine::playFrom(Handle h, bool restart, int64_t joinFrame, bool nowIfNoFrame) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(ErrHandle);
    // The handle is checked before the started state, so an unknown handle reports ErrHandle even
    // before start().
    if (!d.started) return fail(ErrStart);
    Command c{Command::Op::Play, ch};
    c.request = ch->state.request(ChannelState::Playing);
    c.flag = restart;
    d.send(c);
    // A join frame of 0 or more wakes the output for that frame; kStartNow wakes it at once only
    // when asked.
    if (d.output && joinFrame >= 0)
        d.output->wake(joinFrame);
    else if (d.output && nowIfNoFrame)
        d.output->wake(Output::kNow);
    return ok();
}

int64_t AudioEngine::deliveringEndFrame() const {
    return impl_->deliveringEnd.load();
}

int64_t AudioEngine::deliveringFrame() const {
    return impl_->deliveringAt.load();
}

int64_t AudioEngine::heardFrame() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->heardFrame();
}

int AudioEngine::msUntilHeard(int64_t mixFrame) const {
    std::lock_guard lock(impl_->mutex);
    const int64_t heard = impl_->heardFrame();
    if (heard < 0 || mixFrame <= heard) return 0;
    const int64_t rate = impl_->mixer->rate();
    // Rounds up to whole milliseconds: 1 frame at 44100 Hz gives (1000 + 44099) / 44100 = 1 ms,
    // and 44100 frames give 1000 ms.
    return int(((mixFrame - heard) * 1000 + rate - 1) / rate);
}

Status AudioEngine::pause(Handle h) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(ErrHandle);
    // Only a playing channel can pause; a stopped or already paused one gets ErrNotAvail.
    if (ch->state.get() != ChannelState::Playing) return fail(ErrNotAvail);
    Command c{Command::Op::Pause, ch};
    c.request = ch->state.request(ChannelState::Paused);
    d.sendHeardNow(c);
    return ok();
}

Status AudioEngine::stopChannel(Handle h) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(ErrHandle);
    Command c{Command::Op::Stop, ch};
    c.request = ch->state.request(ChannelState::Stopped);
    d.sendHeardNow(c);
    return ok();
}

ChannelState AudioEngine::state(Handle h) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    // An unknown or freed handle reads as Stopped, like a channel that ended.
    if (!ch) return ChannelState::Stopped;
    return ch->state.get();
}

ErrorCode AudioEngine::channelError(Handle h) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    if (!ch) return ErrHandle;
    return ErrorCode(ch->error.load(std::memory_order_relaxed));
}

std::vector<Handle> AudioEngine::playingChannels() const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    std::vector<Handle> playing;
    for (const auto& [h, ch] : d.channels)
        if (ch->state.get() == ChannelState::Playing) playing.push_back(h);
    return playing;
}

Status AudioEngine::setLooping(Handle h, bool loop) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(ErrHandle);
    ch->loop.store(loop, std::memory_order_release);
    return ok();
}

bool AudioEngine::looping(Handle h) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    if (!ch) return false;
    return ch->loop.load();
}

Status AudioEngine::setAttribute(Handle h, Attribute a, float value) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(ErrHandle);
    if (!std::isfinite(value)) return fail(ErrIllegalParam);
    // Volume is held to 0..1 and pan to -1..1: a volume of 1.5 becomes 1.
    value = a == Attribute::Volume ? std::clamp(value, 0.0f, 1.0f) : std::clamp(value, -1.0f, 1.0f);
    (a == Attribute::Volume ? ch->volume : ch->pan).store(value);
    Command c{Command::Op::SetAttribute, ch};
    c.attribute = a;
    c.value = value;
    d.sendHeardNow(c);
    return ok();
}

Status AudioEngine::getAttribute(Handle h, Attribute a, float& value) const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const Channel* ch = d.channel(h);
    if (!ch) return fail(ErrHandle);
    value = (a == Attribute::Volume ? ch->volume : ch->pan).load();
    return ok();
}

Status AudioEngine::glideAttribute(Handle h, Attribute a, float target, uint32_t ms,
                                   GlideCurve curve) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    Channel* ch = d.channel(h);
    if (!ch) return fail(ErrHandle);
    if (!std::isfinite(target)) return fail(ErrIllegalParam);
    // Any negative volume target means fade out and stop, and is sent as -1 rather than clamped to
    // 0.
    const bool fadeOut = a == Attribute::Volume && target < 0;
    if (!fadeOut)
        target = a == Attribute::Volume ? std::clamp(target, 0.0f, 1.0f)
                                        : std::clamp(target, -1.0f, 1.0f);
    Command c{Command::Op::Glide, ch};
    c.attribute = a;
    c.value = fadeOut ? -1.0f : target;
    // The duration in output frames: 2000 ms at 44100 Hz gives 88200 frames; 0 ms gives 0 frames.
    c.frames = int64_t(ms) * d.rate / 1000;
    // Only volume takes the curve asked for; pan always glides linearly.
    c.curve = a == Attribute::Volume ? curve : GlideCurve::Linear;
    d.sendHeardNow(c);
    return ok();
}

} // namespace tambrel::audio
