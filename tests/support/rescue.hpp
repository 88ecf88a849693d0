#pragma once
// A bound of a test's own on a call that blocks in the code under test: if
// the call has not returned in time, a rescue ends the wait from outside (a
// frozen server resumed, a lock released), so that a fault fails a few
// seconds past the promise with what the test saw, not at ctest's time-out.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace qbe_test {

class RescueAfter {
 public:
  // Runs `rescue` on a thread of its own once `bound` has passed, unless
  // returned() came first.
  RescueAfter(std::chrono::milliseconds bound, std::function<void()> rescue)
      : watch_([this, bound, rescue = std::move(rescue)] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, bound, [this] { return returned_; })) {
            rescued_ = true;
            rescue();
          }
        }) {}
  RescueAfter(const RescueAfter&) = delete;
  RescueAfter& operator=(const RescueAfter&) = delete;
  ~RescueAfter() { returned(); }

  // The call has returned: no rescue from now on, and one that runs has
  // finished. True when the rescue was needed.
  bool returned() {
    {
      const std::lock_guard lock(mutex_);
      returned_ = true;
    }
    ended_.notify_all();
    if (watch_.joinable()) watch_.join();
    return rescued_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool returned_ = false, rescued_ = false;
  std::thread watch_;  // last: starts once the rest is there
};

// The rescue for a wait that nothing outside can end, such as an event loop
// run in the test's own process: the test process fails at once, saying why.
inline std::function<void()> fail_the_process(const char* why) {
  return [why] {
    std::fprintf(stderr, "%s\n", why);
    std::fflush(stderr);
    std::_Exit(1);
  };
}

}  // namespace qbe_test
