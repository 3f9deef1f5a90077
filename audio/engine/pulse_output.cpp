/*
 * Plays the mixer's output through a PulseAudio server using a threaded main loop. open() builds
 * the loop, the context and a stereo float stream, waiting under the loop lock until each one is
 * ready. The state callbacks signal those waits and mark the output lost if the context or stream
 * fails later. The stream starts corked, so nothing plays until start(); start() and stop() cork
 * and uncork the stream and wait for the server's acknowledgement. Audio is produced on the loop
 * thread, where writeRequest renders the mixer directly into buffers taken from the stream.
 */
#include "pulse_output.h"

#include "mixer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace tambrel::audio {
namespace {

// The server keeps about this much queued: small enough that a GO is heard at once, large
// enough that a busy machine does not starve it while the mixing thread runs at real-time
// priority.
constexpr int kTargetMs = 20;
// This is the smallest request the server should make per callback: 5 ms, which is 240 frames or
// 1920 bytes at 48000 Hz.
constexpr int kRequestMs = 5;

class PulseOutput final : public Output {
  public:
    PulseOutput(int rate, Mixer& mixer) : rate_(rate), mixer_(mixer) {}
    ~PulseOutput() override { close(); }

    bool open() {
        loop_ = pa_threaded_mainloop_new();
        // Early false returns leave partly built objects behind; close(), run by the destructor,
        // frees whichever of them exist.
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
        // Holding the lock from before the loop starts means state callbacks cannot run until this
        // thread waits, so no signal is missed.
        pa_threaded_mainloop_lock(loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        // Each context state change signals the loop, and the wait releases the lock until then.
        // Any state that is no longer good ends opening with false.
        while (true) {
            const pa_context_state_t st = pa_context_get_state(context_);
            if (st == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(st)) {
                pa_threaded_mainloop_unlock(loop_);
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(rate_), 2};
        stream_ = pa_stream_new(context_, "Cues", &format, nullptr);
        bool ok = stream_ != nullptr;
        if (ok) {
            pa_stream_set_state_callback(stream_, &PulseOutput::streamState, this);
            pa_stream_set_write_callback(stream_, &PulseOutput::writeRequest, this);
            const uint32_t frameBytes = 2 * sizeof(float);
            pa_buffer_attr attr{};
            // A value of uint32_t(-1) lets the server choose that field.
            attr.maxlength = uint32_t(-1);
            // This is the target fill in bytes: 20 ms at 48000 Hz is 960 frames, or 7680 bytes.
            attr.tlength = uint32_t(rate_ * kTargetMs / 1000) * frameBytes;
            attr.prebuf = uint32_t(-1);
            attr.minreq = uint32_t(rate_ * kRequestMs / 1000) * frameBytes;
            attr.fragsize = uint32_t(-1);
            const auto flags =
                pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                  PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_START_CORKED);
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
        lost_ = false; // failures while connecting are reported by open(), not as a loss
        if (ok) {
            const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_);
            // The latency comes from what the server granted, converted back to milliseconds: 7680
            // bytes at 48000 Hz gives 20.
            latencyMs_ =
                got ? int(got->tlength / (2 * sizeof(float)) * 1000 / uint32_t(rate_)) : kTargetMs;
        }
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    bool start() override { return cork(false); }
    bool stop() override { return cork(true); }
    int latencyMs() const override { return latencyMs_; }
    bool lost() const override { return lost_.load(); }

  private:
    bool cork(bool on) {
        if (!stream_) return false;
        pa_threaded_mainloop_lock(loop_);
        // Waits until the server answers, which done() signals. A true result only means the
        // request was made, not what the server replied.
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
        // The loop is stopped first, so no callback runs while the stream and context are
        // released. Each object is released only if it exists, and clearing the pointers makes a
        // second call do nothing.
        if (loop_) pa_threaded_mainloop_stop(loop_);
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
        // Runs on the loop thread. A state that is no longer good marks the output lost, and every
        // change wakes a waiting open().
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self->lost_ = true;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void streamState(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        // Works like contextState, for the stream's states.
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self->lost_ = true;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void done(pa_stream*, int, void* user) {
        // Wakes the wait in cork() when the server acknowledges the request.
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(user)->loop_, 0);
    }

    // The server's thread asks for audio: mixed straight into the server's own buffer.
    static void writeRequest(pa_stream* stream, size_t bytes, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        self->onAudioThread();
        while (bytes > 0) {
            void* data = nullptr;
            size_t size = bytes;
            // The server may grant less than was asked; a failed or empty grant ends this request.
            if (pa_stream_begin_write(stream, &data, &size) < 0 || !data || size == 0) return;
            const size_t frames = size / (2 * sizeof(float));
            // Less than one whole frame cannot be filled, so the grant is handed back.
            if (frames == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            self->mixer_.render(static_cast<float*>(data), frames);
            const size_t used = frames * 2 * sizeof(float);
            // Only the whole frames just rendered are written; the null free callback fits a
            // buffer obtained from pa_stream_begin_write.
            pa_stream_write(stream, data, used, nullptr, 0, PA_SEEK_RELATIVE);
            // Taking the minimum keeps the unsigned count from wrapping when the grant exceeds
            // what was asked.
            bytes -= std::min(bytes, used);
        }
    }

    // Once, on the first request: denormals off, and real-time priority where the system
    // grants it (quietly without).
    void onAudioThread() {
        // prepared_ is only read and written on the loop thread that calls writeRequest.
        if (prepared_) return;
        prepared_ = true;
        flushDenormals();
        sched_param param{};
        // The SCHED_FIFO priority is capped at 70, and the result of pthread_setschedparam is
        // ignored.
        param.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), 70);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }

    int rate_;
    Mixer& mixer_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    int latencyMs_ = kTargetMs;
    bool prepared_ = false;
    std::atomic<bool> lost_{false};
};

} // namespace

// Returns null when any step of opening fails; the destructor then tears down whatever was built.
std::unique_ptr<Output> openPulseOutput(int rate, Mixer& mixer) {
    auto out = std::make_unique<PulseOutput>(rate, mixer);
    if (!out->open()) return nullptr;
    return out;
}

} // namespace tambrel::audio
