#pragma once
// The audio library's state behind AudioEngine: channels, effects and notification
// registrations under one mutex, the mixer and its output, and the notification thread.
// Shared by the files that implement AudioEngine's calls.
#include "audio_engine.h"
#include "channel.h"
#include "mixer.h"
#include "output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tambrel::audio {

// The notification thread waits for the mixer's signal; it looks again after these limits.
constexpr auto kNotifierIdleLimit = std::chrono::milliseconds(500);
constexpr auto kOverflowRetry = std::chrono::milliseconds(1);

inline Status fail(int code) {
    return ErrorCode(code);
}
inline Result<Handle> failHandle(int code) {
    return {ErrorCode(code), 0};
}
inline Status ok() {
    return Ok;
}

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
    OutputLayout layout = DefaultOutputLayout();
    std::vector<float> outputLevels = std::vector<float>(layout.size(), 1.0f);
    bool soundServerGraph = false;
    // The graph output's connections to make at opening; kept up to date with what it has.
    std::vector<GraphConnection> graphRouting;
    std::unique_ptr<Mixer> mixer;
    std::vector<std::unique_ptr<Mixer>> oldMixers;
    std::unique_ptr<Output> output;

    std::thread notifier;
    // Raised each time the notification thread has handed one on (settleNotifications).
    std::mutex handledMutex;
    std::condition_variable handled;
    std::atomic<bool> quitNotifier{false};
    Wakeup idleWake; // the notification thread's signal while there is no mixer
    std::atomic<int> delivering{0};
    // While an End is delivered: the mix's frame where the channel ended.
    std::atomic<int64_t> deliveringEnd{-1};
    // While any notification is delivered: the mix's frame where it happened.
    std::atomic<int64_t> deliveringAt{-1};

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
        // Offline, the caller's own render calls mix what follows.
        if (!started || offline) applyAll(offline && started);
    }
    // A command the operator hears as soon as a GO: the output makes it in the audio it has
    // queued but not yet played.
    void sendHeardNow(const Command& c) {
        send(c);
        hearNow();
    }
    // The output makes what was just asked (a command, new effect settings) in the audio it
    // has queued.
    void hearNow() {
        if (output) output->wake(Output::kNow);
    }

    // With no mixing thread running, every waiting command is applied here, the ones that
    // did not fit the queue included. Without mixing to follow, nothing is left ramping out.
    void applyAll(bool mixing = false) {
        do {
            mixer->flushOverflow();
            mixer->applyCommands(mixing);
        } while (mixer->hasOverflow());
        if (!mixing) mixer->retireRampingOut();
    }

    Channel* channel(Handle h) const {
        const auto it = channels.find(h);
        return it == channels.end() ? nullptr : it->second.get();
    }

    // The mix's frame heard at the sink now: what the output reports, never beyond what the
    // mixer handed out; all of that where the output cannot tell. The limiter's look-ahead
    // holds every frame back by its length on the way out. -1 without a mixer.
    int64_t heardFrame() const {
        if (!mixer) return -1;
        const int64_t delay = mixer->limiterDelayFrames();
        const int64_t handedOut = std::max<int64_t>(0, mixer->framesHandedOut() - delay);
        const int64_t heard = output && started && !offline ? output->heardFrame(mixer->rate())
                                                            : HeardClock::kUnknown;
        return heard == HeardClock::kUnknown ? handedOut
                                             : std::clamp<int64_t>(heard - delay, 0, handedOut);
    }

    // The output for `device` at `rate`; the system default as a client of the sound
    // server's graph first where the setting asks for it.
    // `routing`: the graph output's connections to make.
    std::unique_ptr<Output> openOutputFor(int device, int rate, Mixer& m,
                                          const std::vector<GraphConnection>& routing,
                                          int& error) const {
        GraphRequest graph;
        graph.layout = layout;
        graph.connections = routing;
        return openOutput(device, rate, updatePeriodMs, m, error,
                          soundServerGraph ? &graph : nullptr);
    }

    // A graph output that still runs tells how a patchbay left its ports; kept for the next.
    // Under `mutex`.
    bool readGraphRouting() {
        if (!output || output->lost() || std::string_view(output->way()) != "graph") return false;
        graphRouting = output->graphConnections();
        return true;
    }

    void stopOutput() {
        if (output) output->stop();
        started = false;
    }

    // The mixer takes the layout. Nothing may mix meanwhile: a device's output goes first, and
    // one opened with the new channel count takes its place (started again if it ran).
    // Under the lock.
    Status applyLayout() {
        if (!mixer) return ok();
        if (!initialised || offline || !output) {
            mixer->setLayout(layout, outputLevels);
            return ok();
        }
        const bool wasStarted = started;
        // The ports of the graph keep their routing by name: what a patchbay made is read
        // before they go.
        readGraphRouting();
        stopOutput();
        output.reset();
        mixer->setLayout(layout, outputLevels);
        int error = Ok;
        output = openOutputFor(device, rate, *mixer, graphRouting, error);
        // Without an output, one that ran is lost (see outputLost()).
        started = wasStarted;
        if (!output) return fail(error);
        if (started && !output->start()) return fail(ErrDriver);
        return ok();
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
            while (m->notifications.pop(n)) {
                deliver(n);
                {
                    std::lock_guard lock(handledMutex);
                    m->notificationsHandled.fetch_add(1, std::memory_order_release);
                }
                handled.notify_all();
            }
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
            deliveringAt = n.frame;
        }
        for (const Sync& s : matching)
            s.proc(s.handle, s.channel, n.data, s.user);
        deliveringEnd = -1;
        deliveringAt = -1;
        delivering.fetch_sub(1);
    }
};

} // namespace tambrel::audio
