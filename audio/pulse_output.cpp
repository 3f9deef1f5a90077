#include "pulse_output.h"

#include "mix_history.h"
#include "mixer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace tambrel::audio {
namespace {

// The server keeps about this much queued, deep enough that a busy machine does not starve
// it. A GO does not wait behind it: the started channel is mixed into the queued audio
// that is not yet heard, from this far ahead of the playing point on.
constexpr int kTargetMs = 160;
// Large requests leave the device itself only a few milliseconds of the latency (the server
// gives it half of what exceeds two requests), so that little lies beyond a rewrite's reach.
constexpr int kRequestMs = 76;
// How far past what the device may already hold a rewrite starts: the server's time to
// take it in.
constexpr int kRewriteMarginMs = 2;
// How late the server's request for audio may be before the output fills its queue unasked.
constexpr int kOverdueMs = 30;
// What the output remembers of the channels' sum: more than the server ever queues.
constexpr int kHistoryMs = kLateSpanMs;
// Where the mix has more channels than a stream takes, it is made this many frames at a time.
constexpr size_t kWideFrames = 1024;

// The stream's channels on the sink's first ones, in order: the sink's own positions as far
// as it has channels, then aux positions that it does not use.
pa_channel_map mapOnSink(const pa_channel_map& sink, unsigned channels) {
    pa_channel_map map;
    pa_channel_map_init(&map);
    map.channels = uint8_t(channels);
    unsigned c = 0;
    for (; c < channels && c < sink.channels; ++c)
        map.map[c] = sink.map[c];
    const auto taken = [&](int position) {
        return std::any_of(map.map, map.map + c, [&](int p) { return p == position; });
    };
    int aux = PA_CHANNEL_POSITION_AUX0;
    for (; c < channels; ++c) {
        while (taken(aux))
            ++aux;
        map.map[c] = pa_channel_position_t(aux++);
    }
    return map;
}

class PulseOutput final : public Output {
  public:
    PulseOutput(int rate, Mixer& mixer)
        : rate_(rate), mixer_(mixer), channels_(mixer.channelCount()),
          streamChannels_(std::min<size_t>(channels_, PA_CHANNELS_MAX)),
          history_(size_t(rate) * kHistoryMs / 1000, channels_),
          lateSum_(channels_ * history_.capacity()),
          wide_(streamChannels_ < channels_ ? kWideFrames * channels_ : 0) {}
    ~PulseOutput() override { close(); }

    bool open() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return false;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tambrel");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
        context_ =
            pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Tambrel", props);
        pa_proplist_free(props);
        if (!context_) return false;
        pa_context_set_state_callback(context_, &PulseOutput::contextState, this);
        // Never start a server of our own: no server means another way out.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_threaded_mainloop_lock(loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        while (true) {
            const pa_context_state_t st = pa_context_get_state(context_);
            if (st == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(st)) {
                pa_threaded_mainloop_unlock(loop_);
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(rate_), uint8_t(streamChannels_)};
        // A stereo pair is the stream it always was (the server's stereo map, remixed to the
        // sink as the server sees fit); any other count takes the sink's first channels in
        // order, nothing mixed up or down.
        const bool pair = streamChannels_ == 2;
        const pa_channel_map map = pair ? pa_channel_map{} : mapOnSink(sinkMap(), streamChannels_);
        stream_ = pa_stream_new(context_, "Cues", &format, pair ? nullptr : &map);
        bool ok = stream_ != nullptr;
        if (ok) {
            pa_stream_set_state_callback(stream_, &PulseOutput::streamState, this);
            pa_stream_set_write_callback(stream_, &PulseOutput::writeRequest, this);
            pa_stream_set_underflow_callback(stream_, &PulseOutput::underflow, this);
            const uint32_t frameBytes = streamFrameBytes();
            pa_buffer_attr attr{};
            attr.maxlength = uint32_t(-1);
            attr.tlength = uint32_t(rate_ * kTargetMs / 1000) * frameBytes;
            attr.prebuf = uint32_t(-1);
            attr.minreq = uint32_t(rate_ * kRequestMs / 1000) * frameBytes;
            attr.fragsize = uint32_t(-1);
            const auto flags =
                pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                  PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_START_CORKED |
                                  (pair ? 0 : PA_STREAM_NO_REMIX_CHANNELS));
            ok = pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >= 0;
            while (ok) {
                const pa_stream_state_t st = pa_stream_get_state(stream_);
                if (st == PA_STREAM_READY) break;
                if (!PA_STREAM_IS_GOOD(st))
                    ok = false;
                else
                    pa_threaded_mainloop_wait(loop_);
            }
        }
        if (ok) ok = listenForWakes();
        lost_ = false; // failures while connecting are reported by open(), not as a loss
        if (ok) {
            const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_);
            // The server splits the requested latency between its queue and the device.
            const int queueMs =
                got ? int(got->tlength / streamFrameBytes() * 1000 / uint32_t(rate_)) : 0;
            deviceMs_ = std::max(0, kTargetMs - queueMs);
            latencyMs_ = kTargetMs;
        }
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    bool start() override { return cork(false); }
    bool stop() override { return cork(true); }
    int latencyMs() const override { return latencyMs_; }
    bool lost() const override { return lost_.load(); }
    int underflows() const override { return underflows_.load(std::memory_order_relaxed); }
    void wake(int64_t from) override {
        wakeFrom_.store(from, std::memory_order_release);
        const uint64_t one = 1;
        if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
    }

  private:
    uint32_t streamFrameBytes() const { return uint32_t(streamChannels_ * sizeof(float)); }

    // The channel map of the sink the stream goes to (PULSE_SINK's where that is set, as the
    // client library takes it, else the default sink), asked of the server; no channels when
    // it does not answer. Under the main loop's lock.
    pa_channel_map sinkMap() {
        struct Answer {
            PulseOutput* self;
            pa_channel_map map;
        } answer{this, {}};
        pa_channel_map_init(&answer.map);
        const char* named = std::getenv("PULSE_SINK");
        const auto got = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            auto* a = static_cast<Answer*>(user);
            if (info && eol == 0) a->map = info->channel_map;
            pa_threaded_mainloop_signal(a->self->loop_, 0);
        };
        pa_operation* op = pa_context_get_sink_info_by_name(
            context_, named && *named ? named : "@DEFAULT_SINK@", got, &answer);
        if (op) {
            while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_threaded_mainloop_wait(loop_);
            pa_operation_unref(op);
        }
        return answer.map;
    }

    // A wake is an eventfd watched by the server connection's own thread, which mixes.
    bool listenForWakes() {
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd_ < 0) return false;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        wakeEvent_ = api->io_new(api, wakeFd_, PA_IO_EVENT_INPUT, &PulseOutput::woken, this);
        return wakeEvent_ != nullptr;
    }

    bool cork(bool on) {
        if (!stream_) return false;
        pa_threaded_mainloop_lock(loop_);
        corked_ = on;
        // Nothing more is heard until the server reports that it plays again.
        heard_.hold(std::max<int64_t>(0, heard_.frameNow(rate_)));
        pa_operation* op = pa_stream_cork(stream_, on ? 1 : 0, &PulseOutput::done, this);
        if (op) {
            while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_threaded_mainloop_wait(loop_);
            pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(loop_);
        return op != nullptr;
    }

    void close() {
        if (loop_) pa_threaded_mainloop_stop(loop_);
        if (wakeEvent_) pa_threaded_mainloop_get_api(loop_)->io_free(wakeEvent_);
        if (overdueEvent_) pa_threaded_mainloop_get_api(loop_)->time_free(overdueEvent_);
        overdueEvent_ = nullptr;
        if (wakeFd_ >= 0) ::close(wakeFd_);
        wakeEvent_ = nullptr;
        wakeFd_ = -1;
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_threaded_mainloop_free(loop_);
        stream_ = nullptr;
        context_ = nullptr;
        loop_ = nullptr;
    }

    static void contextState(pa_context* context, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self->lost_ = true;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void streamState(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self->lost_ = true;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void done(pa_stream*, int, void* user) {
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(user)->loop_, 0);
    }

    // The server's thread asks for audio.
    static void writeRequest(pa_stream*, size_t bytes, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        self->onAudioThread();
        self->writeMix(bytes);
        self->awaitNextRequest();
    }

    // Mixes `bytes` straight into the server's own buffer, after what it holds.
    void writeMix(size_t bytes) {
        while (bytes > 0) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data || size == 0) return;
            const size_t frames = size / streamFrameBytes();
            if (frames == 0) {
                pa_stream_cancel_write(stream_);
                return;
            }
            auto* out = static_cast<float*>(data);
            // While the server is asked where it reads, a GO waits to be mixed in late; once
            // only, so that no command waits on a server that does not answer.
            const bool holdGo = timingAsked_ && !heldGo_;
            heldGo_ = heldGo_ || holdGo;
            mix(out, frames, !holdGo);
            const size_t used = frames * streamFrameBytes();
            pa_stream_write(stream_, data, used, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= std::min(bytes, used);
        }
        publishHeard();
    }

    // `frames` frames of the mix into the server's buffer at `out`, their sum kept. A mix of
    // more channels than the stream has is made aside, and the stream takes its first ones.
    void mix(float* out, size_t frames, bool takeCommands) {
        if (wide_.empty()) {
            mixer_.renderSum(out, frames, takeCommands);
            history_.append(out, frames);
            mixer_.finish(out, frames);
            return;
        }
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min(frames - done, kWideFrames);
            mixer_.renderSum(wide_.data(), n, takeCommands);
            history_.append(wide_.data(), n);
            mixer_.finish(wide_.data(), n);
            KeepFirstChannels(wide_.data(), channels_, out + streamChannels_ * done,
                              streamChannels_, n);
            done += n;
        }
    }

    // The server asks again once a request's worth has been played. On a busy machine that
    // request has come 80 ms late, and the queue ran dry (a cut, then the rest of the queue
    // heard late): past its time the output fills the queue up unasked.
    void awaitNextRequest() {
        const pa_usec_t at = pa_rtclock_now() + pa_usec_t(kRequestMs + kOverdueMs) * 1000;
        if (overdueEvent_)
            pa_context_rttime_restart(context_, overdueEvent_, at);
        else
            overdueEvent_ = pa_context_rttime_new(context_, at, &PulseOutput::requestOverdue, this);
    }

    static void requestOverdue(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        // Corked, or not yet playing (a sink waking up), the server takes nothing: the next
        // request waits again.
        const pa_timing_info* timing = pa_stream_get_timing_info(self->stream_);
        if (self->corked_ || !timing || !timing->playing || timing->write_index_corrupt ||
            timing->read_index_corrupt)
            return;
        // What the server holds now: its queue when it last reported, less what it has
        // played since.
        timeval now{};
        pa_gettimeofday(&now);
        const int64_t frameBytes = self->streamFrameBytes();
        const int64_t held =
            (timing->write_index - timing->read_index) / frameBytes -
            int64_t(pa_timeval_diff(&now, &timing->timestamp)) * self->rate_ / 1000000;
        const int64_t missing =
            int64_t(self->rate_) * kTargetMs / 1000 - std::max<int64_t>(0, held);
        if (missing > 0) self->writeMix(size_t(missing * frameBytes));
        self->awaitNextRequest();
    }

    static void underflow(pa_stream*, void* user) {
        static_cast<PulseOutput*>(user)->underflows_.fetch_add(1, std::memory_order_relaxed);
    }

    // Where the server plays now: all it was handed less what it still holds, in its queue
    // and at its device.
    void publishHeard() {
        pa_usec_t held = 0;
        int negative = 0;
        if (corked_ || pa_stream_get_latency(stream_, &held, &negative) < 0) return;
        const int64_t heldFrames = negative ? 0 : int64_t(held) * rate_ / 1000000;
        const int64_t heard = std::max<int64_t>(0, history_.written() - heldFrames);
        // Until the server really plays (a sink waking from suspension takes a while), the
        // clock stands still.
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        if (timing && timing->playing)
            heard_.set(heard);
        else
            heard_.hold(heard);
    }

    static void woken(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* user) {
        uint64_t count = 0;
        (void)!::read(fd, &count, sizeof count);
        // Where the server reads now, fresh from the server: an estimate from older timing
        // can be off after the server waited for data.
        auto* self = static_cast<PulseOutput*>(user);
        self->lateFrom_ = self->wakeFrom_.exchange(kNow, std::memory_order_acq_rel);
        if (self->corked_ || self->timingAsked_) return;
        if (pa_operation* op = pa_stream_update_timing_info(self->stream_, &timed, self)) {
            self->timingAsked_ = true;
            pa_operation_unref(op);
        }
    }

    static void timed(pa_stream*, int success, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        self->timingAsked_ = false;
        self->heldGo_ = false;
        if (!success) return;
        self->publishHeard();
        self->mixLateStarts();
    }

    // The commands just sent are applied to the queued audio not yet heard (channels
    // started are mixed in, stops and level changes made there), and that part is written
    // again over what the server holds.
    void mixLateStarts() {
        if (corked_ || !stream_) return;
        pa_usec_t queued = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &queued, &negative) < 0 || negative) return;
        // Only what the device cannot have taken yet is written again: not every server can
        // take back what its device holds. The device takes up to its own latency at a time.
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        const pa_usec_t atDevice =
            std::max(timing ? timing->sink_usec : 0, pa_usec_t(deviceMs_) * 1000) +
            pa_usec_t(kRewriteMarginMs) * 1000;
        const pa_usec_t rewritable = queued > atDevice ? queued - atDevice : 0;
        int64_t ahead = int64_t(rewritable) * rate_ / 1000000;
        // A start that follows an end begins no earlier than the frame after it.
        if (lateFrom_ != kNow) ahead = std::min(ahead, mixer_.framesMixed() - lateFrom_);
        const auto frames = size_t(std::max<int64_t>(
            0, std::min({ahead, int64_t(history_.capacity()), history_.written()})));
        if (frames == 0) return; // the next request comes as soon
        history_.copyLast(frames, lateSum_.data());
        if (mixer_.changeLate(lateSum_.data(), frames) == 0) return;
        history_.replaceLast(frames, lateSum_.data());
        mixer_.finish(lateSum_.data(), frames); // the history keeps the unfinished sum
        if (streamChannels_ < channels_)
            KeepFirstChannels(lateSum_.data(), channels_, lateSum_.data(), streamChannels_, frames);
        const size_t bytes = frames * streamFrameBytes();
        pa_stream_write(stream_, lateSum_.data(), bytes, nullptr, -int64_t(bytes),
                        PA_SEEK_RELATIVE);
    }

    // Once, on the first request: denormals off, and real-time priority where the system
    // grants it (quietly without).
    void onAudioThread() {
        if (prepared_) return;
        prepared_ = true;
        flushDenormals();
        sched_param param{};
        param.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), 70);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }

    int rate_;
    Mixer& mixer_;
    size_t channels_;       // the mix's
    size_t streamChannels_; // the stream's: the mix's, as far as the server takes them
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    int latencyMs_ = kTargetMs;
    int deviceMs_ = kTargetMs; // of the latency, what the device holds
    bool prepared_ = false;
    bool corked_ = true;       // under the main loop's lock
    bool timingAsked_ = false; // a GO waits for the server's answer
    bool heldGo_ = false;      // a request was mixed without applying the GO meanwhile
    std::atomic<int64_t> wakeFrom_{kNow};
    int64_t lateFrom_ = kNow; // where the GO being mixed in late may start at the earliest
    int wakeFd_ = -1;
    pa_io_event* wakeEvent_ = nullptr;
    pa_time_event* overdueEvent_ = nullptr;
    MixHistory history_;
    std::vector<float> lateSum_; // the part written again
    std::vector<float> wide_;    // the mix, where it has more channels than the stream
    std::atomic<bool> lost_{false};
    std::atomic<int> underflows_{0};
};

} // namespace

std::unique_ptr<Output> openPulseOutput(int rate, Mixer& mixer) {
    auto out = std::make_unique<PulseOutput>(rate, mixer);
    if (!out->open()) return nullptr;
    return out;
}

} // namespace tambrel::audio
