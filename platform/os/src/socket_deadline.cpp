#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.hpp"

namespace platform::os {
namespace {

// Descriptor number and socket inode of every socket open in the process.
std::vector<std::pair<int, unsigned long>> open_sockets() {
  std::vector<std::pair<int, unsigned long>> sockets;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return sockets;
  const int own = ::dirfd(dir);
  char target[64];
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || entry->d_name[0] == '\0' || fd == own) continue;
    const ssize_t n = ::readlinkat(own, entry->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) == 1) sockets.emplace_back(static_cast<int>(fd), inode);
  }
  ::closedir(dir);
  return sockets;
}

}  // namespace

struct SocketDeadline::State {
  using Clock = std::chrono::steady_clock;

  std::set<unsigned long> earlier;  // inodes of the sockets open at the start
  mutable std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  Clock::time_point deadline;
  Step step;
  std::chrono::milliseconds grace{0};
  std::optional<Clock::time_point> cut_at;  // set once the deadline has passed
  bool step_running = false;
  std::thread step_thread;
  bool stopping = false;
  int cut = 0;
  int steps = 0;
  std::thread watch;

  void cut_sockets() {
    for (const auto& [fd, inode] : open_sockets()) {
      if (earlier.count(inode) != 0) continue;
      // The descriptor may have been closed since the list was read, and
      // its number taken by another file: only the same socket is cut.
      struct stat now = {};
      if (::fstat(fd, &now) != 0 || now.st_ino != inode) continue;
      // Shut down, not closed: the descriptor stays the library's, which
      // sees the end of the connection and closes it itself. Each socket is
      // cut once.
      if (::shutdown(fd, SHUT_RDWR) == 0) ++cut;
      earlier.insert(inode);
    }
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      std::optional<Clock::time_point> next;
      if (armed && !cut_at) next = deadline;
      if (cut_at) next = *cut_at;
      if (!next) {
        changed.wait(lock);
        continue;
      }
      changed.wait_until(lock, *next);
      const auto now = Clock::now();
      if (stopping) break;
      if (armed && !cut_at && now >= deadline) {
        // A step still stuck from an earlier deadline is not started twice;
        // the cut comes at once.
        if (step && !step_running) {
          if (step_thread.joinable()) step_thread.join();  // done but for its return
          ++steps;
          step_running = true;
          step_thread = std::thread([this, first = step] {
            first();
            const std::lock_guard done(mutex);
            step_running = false;
            changed.notify_all();
          });
          cut_at = deadline + grace;
        } else {
          cut_at = deadline;
        }
      }
      if (cut_at && now >= *cut_at) {
        // The call has not returned in time, or the step that was to end it
        // is itself stuck: its sockets go as well.
        if (armed || step_running) cut_sockets();
        if (step_running) {
          cut_at = now + std::chrono::milliseconds(100);
        } else {
          cut_at.reset();
          armed = false;
        }
      }
    }
  }

  // With the lock held: waits until no step runs, the watch cutting on
  // schedule meanwhile, and collects the step's thread.
  void wait_for_step(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return !step_running; });
    if (step_thread.joinable()) step_thread.join();  // done but for its return
  }
};

SocketDeadline::SocketDeadline() : state_(std::make_unique<State>()) {
  for (const auto& socket : open_sockets()) state_->earlier.insert(socket.second);
}

SocketDeadline::~SocketDeadline() {
  disarm();
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  if (state_->watch.joinable()) state_->watch.join();
}

void SocketDeadline::arm(std::chrono::milliseconds after) {
  {
    const std::lock_guard lock(state_->mutex);
    state_->armed = true;
    state_->deadline = State::Clock::now() + after;
    if (!state_->step_running) state_->cut_at.reset();
    if (!state_->watch.joinable()) state_->watch = std::thread([state = state_.get()] { state->run(); });
  }
  state_->changed.notify_all();
}

void SocketDeadline::disarm() {
  std::unique_lock lock(state_->mutex);
  state_->armed = false;
  state_->changed.notify_all();
  state_->wait_for_step(lock);
  state_->cut_at.reset();
}

void SocketDeadline::first_step(Step step, std::chrono::milliseconds grace) {
  std::unique_lock lock(state_->mutex);
  state_->wait_for_step(lock);
  state_->step = std::move(step);
  state_->grace = grace;
}

int SocketDeadline::sockets_cut() const {
  const std::lock_guard lock(state_->mutex);
  return state_->cut;
}

int SocketDeadline::steps_started() const {
  const std::lock_guard lock(state_->mutex);
  return state_->steps;
}

}  // namespace platform::os
