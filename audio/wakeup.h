#pragma once
// A signal that one thread raises and another waits for. Raising takes no lock and
// allocates nothing (the mixer raises it); a raise made while the waiter is busy is kept
// for its next wait, and raises made meanwhile wake it once.
#include <atomic>
#include <chrono>
#include <semaphore>

namespace tambrel::audio {

class Wakeup {
  public:
    void raise() {
        if (!pending_.exchange(true)) signal_.release();
    }
    // Returns once raised, or after `limit` (a safety net: callers look for work either way).
    template <class Rep, class Period> void wait(std::chrono::duration<Rep, Period> limit) {
        if (signal_.try_acquire_for(limit)) pending_.store(false);
    }

  private:
    std::atomic<bool> pending_{false};
    std::binary_semaphore signal_{0};
};

} // namespace tambrel::audio
