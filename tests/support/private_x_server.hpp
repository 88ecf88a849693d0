#pragma once
// An X server of a test's own (Xvfb, no window manager), for what the shared
// display must not see (resources set with xrdb) or survive (being killed).
// It picks its display number itself (-displayfd), so that servers started
// side by side never race for one.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/process.hpp"
#include "support/temp_folder.hpp"

namespace qbe_test {

class PrivateXServer {
 public:
  // Whether Xvfb was found when the tests were configured.
  static bool available();
  PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  ~PrivateXServer() { kill(); }

  // The display's name once the server takes connections, which it says by
  // writing the number; nothing when it has not within `timeout`.
  std::optional<std::string> wait_until_up(std::chrono::milliseconds timeout);
  std::string name() const { return ":" + std::to_string(number_); }
  std::string log() const;

  // SIGKILL, as a crash or an ended session takes it: the server closes no
  // connection of its own accord.
  void kill();

 private:
  TempFolder folder_;
  std::unique_ptr<Child> server_;
  int number_ = -1;
};

}  // namespace qbe_test
