#include "platform/close_signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform::os {
namespace {

constexpr int close_signals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t taken_signals;
bool taking = false;  // main thread only
std::atomic<bool> received{false};

// Held while the signal thread decides what a signal does and while it calls
// the wake-up, so that the stage and the wake-up change only between two
// signals.
std::mutex stage_lock;
bool deferring = false;                // under stage_lock
void (*wake_up_function)() = nullptr;  // under stage_lock

[[noreturn]] void end_by_default_action(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Not reached for these signals, whose default action ends the process.
  _exit(128 + signal);
}

void take_signals_forever() {
  for (;;) {
    int signal = 0;
    if (sigwait(&taken_signals, &signal) != 0) continue;
    const std::lock_guard lock(stage_lock);
    if (!deferring) end_by_default_action(signal);
    received.store(true);
    if (wake_up_function) wake_up_function();
  }
}

}  // namespace

void take_close_signals() {
  if (taking) return;
  sigemptyset(&taken_signals);
  bool any = false;
  for (const int signal : close_signals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&taken_signals, signal);
    any = true;
  }
  if (!any) return;
  pthread_sigmask(SIG_BLOCK, &taken_signals, nullptr);
  taking = true;
  std::thread(take_signals_forever).detach();
}

void defer_close_signals() {
  const std::lock_guard lock(stage_lock);
  deferring = true;
}

bool close_signal_received() { return received.load(); }

void set_close_signal_wakeup(void (*wake_up)()) {
  const std::lock_guard lock(stage_lock);
  wake_up_function = wake_up;
}

}  // namespace platform::os
