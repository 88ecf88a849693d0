#include "support/private_x_server.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace qbe_test {

bool PrivateXServer::available() { return std::string(QBE_XVFB).find('/') == 0 && ::access(QBE_XVFB, X_OK) == 0; }

PrivateXServer::PrivateXServer() {
  // -noreset: a resource set with xrdb must outlive xrdb's connection, the
  // last one until the program under test connects.
  ChildOptions options{QBE_XVFB,
                       {"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                       {"PATH=/usr/bin:/bin"},
                       folder_.path(),
                       folder_ / "display",
                       folder_ / "xvfb.log"};
  server_ = std::make_unique<Child>(options);
}

std::optional<std::string> PrivateXServer::wait_until_up(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = read_file(folder_ / "display");
    if (!text.empty() && text.back() == '\n') {
      number_ = std::stoi(text);
      return name();
    }
    if (!server_->running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

std::string PrivateXServer::log() const { return read_file(folder_ / "xvfb.log"); }

void PrivateXServer::kill() {
  if (!server_) return;
  const pid_t pid = server_->pid();
  ::kill(pid, SIGKILL);
  server_->wait_for_exit(std::chrono::seconds(5));
  server_.reset();
  // A killed server leaves its lock and socket behind; a later server
  // would clear them, but the other display scripts skip such a number.
  if (number_ < 0) return;
  const std::string lock = "/tmp/.X" + std::to_string(number_) + "-lock";
  if (file_exists(lock) && std::atoi(read_file(lock).c_str()) == pid) {
    std::remove(("/tmp/.X11-unix/X" + std::to_string(number_)).c_str());
    std::remove(lock.c_str());
  }
}

}  // namespace qbe_test
