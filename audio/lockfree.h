#pragma once
// Lock-free single-producer single-consumer queues used between the engine's threads.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tambrel::audio {

// Fixed-capacity queue of trivially copyable items. One producer thread, one consumer thread.
template <typename T> class SpscQueue {
  public:
    explicit SpscQueue(size_t capacity) : items_(capacity + 1) {}

    bool push(const T& item) {
        const size_t w = write_.load(std::memory_order_relaxed);
        const size_t next = (w + 1) % items_.size();
        if (next == read_.load(std::memory_order_acquire)) return false;
        items_[w] = item;
        write_.store(next, std::memory_order_release);
        return true;
    }

    bool pop(T& item) {
        const size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return false;
        item = items_[r];
        read_.store((r + 1) % items_.size(), std::memory_order_release);
        return true;
    }

    bool empty() const {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }

  private:
    std::vector<T> items_;
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
};

// Ring of interleaved stereo float frames addressed by ever-growing frame counters.
// The producer (a decoder) writes; the consumer (the mixer) reads and may skip ahead.
class FrameRing {
  public:
    // Room for at least `minFrames` frames ahead of the reader, and `keepBehind` frames
    // behind it that the writer leaves alone, so that the reader can step back over them.
    explicit FrameRing(size_t minFrames, size_t keepBehind = 0) : keep_(keepBehind) {
        size_t cap = 1;
        while (cap < minFrames + keepBehind)
            cap <<= 1;
        capacity_ = cap;
        data_ = std::make_unique<float[]>(cap * 2);
    }

    size_t capacity() const { return capacity_; }
    uint64_t writeIndex() const { return write_.load(std::memory_order_acquire); }
    uint64_t readIndex() const { return read_.load(std::memory_order_acquire); }
    size_t available() const { return size_t(writeIndex() - readIndex()); }
    size_t space() const {
        const uint64_t r = readIndex();
        const uint64_t floor = r - std::min<uint64_t>(r, keep_);
        return capacity_ - size_t(write_.load(std::memory_order_relaxed) - floor);
    }

    // Producer: copies up to `frames` frames; returns how many fitted.
    size_t write(const float* src, size_t frames) {
        const uint64_t w = write_.load(std::memory_order_relaxed);
        const size_t n = std::min(frames, space());
        for (size_t i = 0; i < n; ++i) {
            const size_t slot = size_t((w + i) & (capacity_ - 1)) * 2;
            data_[slot] = src[2 * i];
            data_[slot + 1] = src[2 * i + 1];
        }
        write_.store(w + n, std::memory_order_release);
        return n;
    }

    // Consumer: copies up to `frames` frames; returns how many were there.
    size_t read(float* dst, size_t frames) {
        const uint64_t r = read_.load(std::memory_order_relaxed);
        const size_t n = std::min(frames, size_t(write_.load(std::memory_order_acquire) - r));
        for (size_t i = 0; i < n; ++i) {
            const size_t slot = size_t((r + i) & (capacity_ - 1)) * 2;
            dst[2 * i] = data_[slot];
            dst[2 * i + 1] = data_[slot + 1];
        }
        read_.store(r + n, std::memory_order_release);
        behind_ = std::min(keep_, behind_ + n);
        return n;
    }

    // Consumer: drops everything before `index` (which the producer has already reached).
    void skipTo(uint64_t index) {
        read_.store(index, std::memory_order_release);
        behind_ = 0;
    }

    // Consumer: whether the last `frames` frames read are still kept, to be read again.
    bool canUnread(size_t frames) const { return frames <= behind_; }
    void unread(size_t frames) {
        read_.store(read_.load(std::memory_order_relaxed) - frames, std::memory_order_release);
        behind_ -= frames;
    }

  private:
    size_t capacity_ = 0;
    size_t keep_ = 0;
    size_t behind_ = 0; // consumer only: frames behind the reader that are still whole
    std::unique_ptr<float[]> data_;
    std::atomic<uint64_t> write_{0};
    std::atomic<uint64_t> read_{0};
};

// A few numbers written together by one thread and read together by any other: a reader
// never sees half of one write, and the writer never waits (a reader tries again instead).
template <size_t N> class SeqWords {
  public:
    using Words = std::array<int64_t, N>;
    explicit SeqWords(const Words& initial = {}) { store(initial); }

    // The odd number tells readers that a write is under way. Each word is stored with
    // release order, so a reader that sees a new word also sees that number.
    void store(const Words& values) {
        const uint32_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < N; ++i)
            words_[i].store(values[i], std::memory_order_release);
        sequence_.store(s + 2, std::memory_order_release);
    }

    // Acquire loads keep the second look at the number after the words.
    Words load() const {
        Words values{};
        while (true) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            for (size_t i = 0; i < N; ++i)
                values[i] = words_[i].load(std::memory_order_acquire);
            if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before)
                return values;
        }
    }

  private:
    std::atomic<uint32_t> sequence_{0};
    std::array<std::atomic<int64_t>, N> words_{};
};

} // namespace tambrel::audio
