#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
  std::set<unsigned long> earlier;  // inodes of the sockets open at the start
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  bool stopping = false;
  int cut = 0;
  std::thread watch;

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (!deadline) {
        changed.wait(lock);
        continue;
      }
      if (changed.wait_until(lock, *deadline) != std::cv_status::timeout) continue;
      if (stopping || !deadline || std::chrono::steady_clock::now() < *deadline) continue;
      deadline.reset();
      for (const auto& [fd, inode] : open_sockets()) {
        // Shut down, not closed: the descriptor stays the library's, which
        // sees the end of the connection and closes it itself.
        if (earlier.count(inode) == 0 && ::shutdown(fd, SHUT_RDWR) == 0) ++cut;
      }
    }
  }
};

SocketDeadline::SocketDeadline() : state_(std::make_unique<State>()) {
  for (const auto& socket : open_sockets()) state_->earlier.insert(socket.second);
}

SocketDeadline::~SocketDeadline() {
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
    state_->deadline = std::chrono::steady_clock::now() + after;
    if (!state_->watch.joinable()) state_->watch = std::thread([state = state_.get()] { state->run(); });
  }
  state_->changed.notify_all();
}

void SocketDeadline::disarm() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->deadline.reset();
  }
  state_->changed.notify_all();
}

int SocketDeadline::sockets_cut() const {
  const std::lock_guard lock(state_->mutex);
  return state_->cut;
}

}  // namespace platform::os
