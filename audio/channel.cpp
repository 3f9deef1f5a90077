#include "channel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tambrel::audio {

namespace {
constexpr size_t kDecodeChunk = 4096;
// The longest a channel plays: 24 hours. A header claiming more (a damaged or hostile
// length field) is held to it, so no length or byte count can overflow.
constexpr int64_t kMaxSeconds = 24 * 60 * 60;
int64_t playableFrames(int64_t frames, int rate) {
    return std::clamp<int64_t>(frames, 0, kMaxSeconds * rate);
}
constexpr auto kOfflineWaitLimit = std::chrono::seconds(10);
// The decoder writes once the ring has room for this many frames.
constexpr size_t kMinWrite = 1024;
// The mixer wakes a waiting decoder once the ring has room for a whole chunk: one wake per
// chunk, not per block.
constexpr size_t kWakeRoom = kDecodeChunk;
// A decoder with nothing to do looks again after this long even when not woken.
constexpr auto kDecoderIdleLimit = std::chrono::milliseconds(500);
// A file whose exact length says more than it yields by over this fraction of a second was
// cut short or damaged; less is a decoder's rounding at the end.
constexpr int kShortfallTolerancePerSecond = 5;
} // namespace

Channel::Channel(Handle h, std::unique_ptr<Source> source, int r, size_t ringFrames, bool offline)
    : handle(h), info(source->info()), totalFrames(playableFrames(source->totalFrames(), r)),
      rate(r), contribution(size_t(r) * kLateSpanMs / 1000), source_(std::move(source)),
      ring_(ringFrames, contribution.capacity()), offline_(offline) {
    // The first second is decoded now: a GO never waits for a decoder.
    headFrames_ = std::min<int64_t>(totalFrames, rate);
    head_.assign(size_t(headFrames_) * 2, 0.0f);
    size_t got = 0;
    while (got < size_t(headFrames_)) {
        const size_t n = source_->read(head_.data() + 2 * got, size_t(headFrames_) - got);
        if (n == 0) break; // a short source leaves silence
        got += n;
    }
    // A file that promises sound and yields none at all (damaged past its header) is not
    // sound: the engine refuses it rather than play silence.
    holdsNoSound_ = got == 0 && totalFrames > 0;
    if (got < size_t(headFrames_) && cutShort(int64_t(got))) {
        headFrames_ = int64_t(got);
        markCutShort(headFrames_);
    }
    ringNext_ = headFrames_;
    if (totalFrames > headFrames_ && !passCutShort())
        decoder_ = std::thread([this] { decodeLoop(); });
}

// A source that ended after `framesRead` frames has lost the rest of its sound, rather than
// reached an end that its length only estimated. A last frame lost at the end of a file copied
// short is not worth a word.
bool Channel::cutShort(int64_t framesRead) const {
    return totalFrames - framesRead > rate / kShortfallTolerancePerSecond &&
           (source_->damaged() || source_->lengthIsExact());
}

// The pass ends at source frame `at`, where its sound does: the channel stops there and says
// why, rather than play the silence of what its file lost.
void Channel::markCutShort(int64_t at) {
    error.store(ErrFileFormat, std::memory_order_relaxed);
    cutAt_.store(at, std::memory_order_release);
}

Channel::~Channel() {
    quit_.store(true, std::memory_order_release);
    decoderWake_.raise();
    if (decoder_.joinable()) decoder_.join();
}

bool Channel::rewindDecoderTo(int64_t frame) {
    // A file that cannot be read again (deleted, renamed, its medium gone) ends the channel
    // after what it still holds.
    if (!source_->rewind()) {
        error.store(ErrFileOpen, std::memory_order_relaxed);
        sourceLost_.store(true, std::memory_order_release);
        return false;
    }
    std::vector<float> scratch(kDecodeChunk * 2);
    int64_t skipped = 0;
    while (skipped < frame) {
        const size_t n =
            source_->read(scratch.data(), size_t(std::min<int64_t>(kDecodeChunk, frame - skipped)));
        if (n == 0) break;
        skipped += int64_t(n);
    }
    return true;
}

void Channel::decodeLoop() {
    // Ahead of ordinary programs (a build, a browser) where the system allows it, so that a
    // busy machine never lets the ring run dry; quietly as it is otherwise.
#ifdef __linux__
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kDecoderNice);
#endif
    std::vector<float> buf(kDecodeChunk * 2);
    uint32_t gen = 0;
    int64_t produced = headFrames_;
    bool sourceEnded = false;
    bool idle = false;
    while (!quit_.load(std::memory_order_acquire)) {
        const uint32_t want = seekGen_.load(std::memory_order_acquire);
        if (want != gen) {
            gen = want;
            idle = !rewindDecoderTo(headFrames_);
            produced = headFrames_;
            sourceEnded = false;
            cutAt_.store(-1, std::memory_order_relaxed); // published with producedGen_
            genStartIndex_.store(ring_.writeIndex(), std::memory_order_relaxed);
            genStartWraps_.store(decoderWraps_.load(std::memory_order_relaxed),
                                 std::memory_order_relaxed);
            producedGen_.store(gen, std::memory_order_release);
        }
        const size_t space = ring_.space();
        if (idle || space < std::min(kMinWrite, ring_.capacity())) {
            decoderWake_.wait(kDecoderIdleLimit);
            continue;
        }
        const size_t wantFrames = size_t(
            std::min<int64_t>(int64_t(std::min(space, kDecodeChunk)), totalFrames - produced));
        size_t got = sourceEnded ? 0 : source_->read(buf.data(), wantFrames);
        if (got < wantFrames && !sourceEnded && cutShort(produced + int64_t(got))) {
            ring_.write(buf.data(), got);
            markCutShort(produced + int64_t(got));
            idle = true;
            continue;
        }
        if (got < wantFrames) {
            // The source ended before the length its container estimated: the promised
            // length is kept with silence.
            sourceEnded = true;
            std::fill(buf.begin() + long(2 * got), buf.begin() + long(2 * wantFrames), 0.0f);
            got = wantFrames;
        }
        const bool last = produced + int64_t(got) >= totalFrames;
        // The loop decision is published before the last frames, so the mixer knows what
        // follows them when it gets there.
        const bool wrapping = last && loop.load(std::memory_order_acquire);
        if (wrapping) decoderWraps_.fetch_add(1, std::memory_order_release);
        ring_.write(buf.data(), got);
        produced += int64_t(got);
        if (wrapping) {
            idle = !rewindDecoderTo(headFrames_);
            produced = headFrames_;
            sourceEnded = false;
        } else if (last) {
            idle = true;
        }
    }
}

void Channel::requestReseek() {
    ++wantGen_;
    seekGen_.store(wantGen_, std::memory_order_release);
    awaitingGen_ = true;
    // What the ring holds of the pass before is never read again: its room goes to the new
    // pass at once, so that the decoder fills it while the head plays. Held until the head
    // ran out, it left the new pass a few frames and a hole in the sound right after the head.
    ring_.skipTo(ring_.writeIndex());
    decoderWake_.raise();
}

void Channel::restart() {
    pos = 0;
    if (totalFrames > headFrames_ && !awaitingGen_ && ringNext_ != headFrames_) requestReseek();
}

void Channel::wrapToStart() {
    pos = 0;
    if (totalFrames <= headFrames_) return;
    if (!awaitingGen_ && ringNext_ == totalFrames &&
        decoderWraps_.load(std::memory_order_acquire) > consumedWraps_) {
        ++consumedWraps_;
        ringNext_ = headFrames_;
    } else {
        requestReseek();
    }
}

bool Channel::waitForDecoder() {
    if (!offline_) return false;
    decoderWake_.raise(); // it may be waiting for room that this pull has just made
    const auto deadline = std::chrono::steady_clock::now() + kOfflineWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (awaitingGen_ ? producedGen_.load(std::memory_order_acquire) == wantGen_
                         : ring_.available() > 0 || sourceLost())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

// Of `frames` frames back from the play position, those that came from the ring (the rest
// are in the head, which is always there).
int64_t Channel::framesBackInRing(int64_t frames) const {
    return pos > headFrames_ ? pos - std::max(pos - frames, headFrames_) : 0;
}

bool Channel::canStepBack(int64_t frames) const {
    return frames >= 0 && pos - frames >= 0 && !awaitingGen_ &&
           ring_.canUnread(size_t(framesBackInRing(frames)));
}

int64_t Channel::decodedAhead() const {
    if (!awaitingGen_) return int64_t(ring_.available());
    if (producedGen_.load(std::memory_order_acquire) != wantGen_) return 0;
    return int64_t(ring_.writeIndex() - genStartIndex_.load(std::memory_order_relaxed));
}

bool Channel::stepBack(int64_t frames) {
    if (!canStepBack(frames)) return false;
    const int64_t to = pos - frames;
    const int64_t fromRing = framesBackInRing(frames);
    ring_.unread(size_t(fromRing));
    ringNext_ -= fromRing;
    pos = to;
    return true;
}

size_t Channel::pull(float* dst, size_t frames, bool& ended) {
    size_t done = 0;
    while (done < frames) {
        if (pos >= totalFrames) {
            if (loop.load(std::memory_order_relaxed) && totalFrames > 0 && !sourceLost()) {
                wrapToStart();
                continue;
            }
            ended = true;
            break;
        }
        if (pos < headFrames_) {
            const size_t n = size_t(std::min<int64_t>(int64_t(frames - done), headFrames_ - pos));
            std::memcpy(dst + 2 * done, head_.data() + 2 * pos, n * 2 * sizeof(float));
            pos += int64_t(n);
            done += n;
            continue;
        }
        if (awaitingGen_) {
            if (producedGen_.load(std::memory_order_acquire) != wantGen_) {
                if (waitForDecoder()) continue;
                break; // the decoder is still seeking: silence, position held
            }
            ring_.skipTo(genStartIndex_.load(std::memory_order_relaxed));
            consumedWraps_ = genStartWraps_.load(std::memory_order_relaxed);
            ringNext_ = headFrames_;
            awaitingGen_ = false;
        }
        const size_t n = ring_.read(
            dst + 2 * done, size_t(std::min<int64_t>(int64_t(frames - done), totalFrames - pos)));
        if (n == 0) {
            if ((sourceLost() || passCutShort()) && ring_.available() == 0) {
                ended = true; // nothing more will come
                break;
            }
            if (waitForDecoder()) continue;
            break; // underrun: silence, position held
        }
        pos += int64_t(n);
        ringNext_ += int64_t(n);
        done += n;
    }
    if (ring_.space() >= std::min(kWakeRoom, ring_.capacity() / 2)) decoderWake_.raise();
    return done;
}

} // namespace tambrel::audio
