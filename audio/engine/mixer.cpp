/*
 * Runs the real-time mix. Commands queued by API threads are applied at the start of each block of
 * at most kBlock frames. Every active channel is then pulled, passed through its effects in
 * priority order, panned, scaled and summed into the output, and the master gain is applied.
 * Positions, volume and pan are published to each channel's atomics for the API afterwards. State
 * changes reach the API through stopChannel() before any notification about them is queued, and
 * channels removed from the mix go to the retired queue instead of being freed here.
 */
#include "mixer.h"

#include <algorithm>
#include <cstring>

namespace tambrel::audio {

Mixer::Mixer(int rate, bool offline) : rate_(rate), offline_(offline) {}

bool Mixer::enqueue(const Command& command) {
    // The queue has a single producer side, so the mutex serialises concurrent callers; push
    // returns false when the queue is full, and the command is then not queued.
    std::lock_guard lock(producers_);
    return commands_.push(command);
}

void Mixer::applyCommands() {
    Command c;
    // Drains the queue completely, so every command queued before this call takes effect before
    // the block mixes.
    while (commands_.pop(c))
        apply(c);
}

void Mixer::notify(Handle channel, SyncType type) {
    // The push result is not checked, so a full queue drops the notification.
    notifications.push({channel, type});
}

// Marks the channel stopped for the API unless it was restarted meanwhile.
void Mixer::stopChannel(Channel& ch) {
    ch.mixState = int(ChannelState::Stopped);
    int expected = int(ChannelState::Playing);
    // Only Playing or Paused become Stopped; any other value of the API state is left as it is.
    if (!ch.state.compare_exchange_strong(expected, int(ChannelState::Stopped))) {
        expected = int(ChannelState::Paused);
        ch.state.compare_exchange_strong(expected, int(ChannelState::Stopped));
    }
}

void Mixer::apply(const Command& c) {
    Channel* ch = c.channel;
    switch (c.op) {
    case Command::Op::AddChannel:
        // When all 256 slots are taken, the channel is not added and nothing reports it.
        if (activeCount_ < kMaxChannels) active_[activeCount_++] = ch;
        break;
    case Command::Op::RemoveChannel: {
        auto* end = active_.begin() + activeCount_;
        // The channel is retired below whether or not it was found here.
        auto* it = std::find(active_.begin(), end, ch);
        if (it != end) {
            *it = active_[--activeCount_];
            active_[activeCount_] = nullptr;
        }
        // Freed by the notification thread, never here.
        retired.push(ch);
        break;
    }
    case Command::Op::Play:
        // The flag asks for a restart from the beginning; Play sets both the mixer-side state and
        // the API state.
        if (c.flag) ch->restart();
        ch->mixState = int(ChannelState::Playing);
        ch->state.store(int(ChannelState::Playing));
        break;
    case Command::Op::Pause:
        // Pause and Stop change only the mixer-side state here.
        ch->mixState = int(ChannelState::Paused);
        break;
    case Command::Op::Stop:
        ch->mixState = int(ChannelState::Stopped);
        break;
    case Command::Op::SetAttribute:
        if (c.attribute == Attribute::Volume) {
            // Setting a value directly cancels any glide on that attribute, so the glide no longer
            // overrides it.
            ch->volumeGlide.active = false;
            ch->vol = c.value;
        } else {
            ch->panGlide.active = false;
            ch->panValue = c.value;
        }
        break;
    case Command::Op::Glide: {
        Glide& g = c.attribute == Attribute::Volume ? ch->volumeGlide : ch->panGlide;
        float& current = c.attribute == Attribute::Volume ? ch->vol : ch->panValue;
        // A negative volume target means fade to zero and then stop the channel.
        const bool fadeOut = c.attribute == Attribute::Volume && c.value < 0;
        const float target = fadeOut ? 0.0f : c.value;
        // With a zero or negative length the value jumps at once, GlideDone is queued at once, and
        // a fade-out stops the channel immediately.
        if (c.frames <= 0) {
            g.active = false;
            current = target;
            notify(ch->handle, SyncType::GlideDone);
            if (fadeOut) stopChannel(*ch);
        } else {
            g.begin(current, target, c.frames, c.curve, fadeOut);
        }
        break;
    }
    case Command::Op::AddEffect: {
        // Beyond kMaxEffects the effect is not inserted, and nothing reports it.
        if (ch->effectCount >= kMaxEffects) break;
        // Higher priority first; equal priorities in the order they were added.
        size_t at = ch->effectCount;
        // Insertion moves back from the end only while the neighbour has strictly lower priority,
        // so equal priorities keep their order: 5,3 plus a new 3 gives 5,3,3, and 5,3 plus a 4
        // gives 5,4,3.
        while (at > 0 && ch->effects[at - 1]->priority() < c.effect->priority()) {
            ch->effects[at] = ch->effects[at - 1];
            --at;
        }
        ch->effects[at] = c.effect;
        ++ch->effectCount;
        break;
    }
    }
}

void Mixer::render(float* out, size_t frames) {
    size_t done = 0;
    while (done < frames) {
        // Blocks never exceed kBlock, so scratch_ always holds one. For example, 1300 frames run
        // as blocks of 512, 512 and 276, and each block sees the commands queued since the
        // previous one.
        const size_t n = std::min(kBlock, frames - done);
        renderBlock(out + 2 * done, n);
        done += n;
    }
}

void Mixer::renderBlock(float* out, size_t frames) {
    applyCommands();
    std::fill(out, out + 2 * frames, 0.0f);
    for (size_t i = 0; i < activeCount_; ++i)
        mixChannel(*active_[i], out, frames);
    const float master = masterGain.load(std::memory_order_relaxed);
    // A master gain of exactly one skips the extra pass.
    if (master != 1.0f)
        for (size_t i = 0; i < 2 * frames; ++i)
            out[i] *= master;
    // The API reads values that no pending command is about to replace.
    const bool settled = commands_.empty();
    for (size_t i = 0; i < activeCount_; ++i) {
        Channel& ch = *active_[i];
        // The position is always published; the release store pairs with the API's acquire loads.
        ch.position.store(ch.pos, std::memory_order_release);
        if (settled) {
            ch.volume.store(ch.vol, std::memory_order_release);
            ch.pan.store(ch.panValue, std::memory_order_release);
        }
    }
}

void Mixer::mixChannel(Channel& ch, float* out, size_t frames) {
    const bool playing = ch.mixState == int(ChannelState::Playing);
    size_t got = 0;
    bool ended = false;
    if (playing) {
        got = ch.pull(scratch_.data(), frames, ended);
        // When a source delivers fewer frames, the rest is zeroed, so effects still process a full
        // block, silent after the end.
        std::fill(scratch_.begin() + long(2 * got), scratch_.begin() + long(2 * frames), 0.0f);
        for (size_t e = 0; e < ch.effectCount; ++e)
            ch.effects[e]->process(scratch_.data(), frames);
    }
    // Glides run on wall-clock time, also while the channel is paused or stopped.
    bool stopNow = false;
    int glidesDone = 0;
    for (size_t i = 0; i < frames; ++i) {
        bool volumeDone = false, panDone = false;
        ch.vol = ch.volumeGlide.step(ch.vol, volumeDone);
        ch.panValue = ch.panGlide.step(ch.panValue, panDone);
        // Once a stop-at-end fade finishes, the rest of the block stays silent.
        if (playing && !stopNow) {
            const float p = ch.panValue;
            // The pan is linear: p 0.5 keeps the right side at full volume and halves the left,
            // and p -0.5 halves the right.
            const float left = ch.vol * (p > 0 ? 1 - p : 1.0f);
            const float right = ch.vol * (p < 0 ? 1 + p : 1.0f);
            out[2 * i] += scratch_[2 * i] * left;
            out[2 * i + 1] += scratch_[2 * i + 1] * right;
        }
        if (volumeDone && ch.volumeGlide.stopAtEnd) stopNow = true;
        // Each glide that finishes is counted, so one GlideDone is queued per glide.
        glidesDone += int(volumeDone) + int(panDone);
    }
    // The channel's state is settled before anyone hears of it.
    if (stopNow) {
        // A stop caused by a fade-out sends no End notification.
        stopChannel(ch);
    } else if (ended && playing) {
        stopChannel(ch);
        notify(ch.handle, SyncType::End);
    }
    // GlideDone notifications come after any End queued for the same block.
    for (int i = 0; i < glidesDone; ++i)
        notify(ch.handle, SyncType::GlideDone);
}

} // namespace tambrel::audio
