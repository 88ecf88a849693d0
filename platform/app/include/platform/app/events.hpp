#pragma once
// Events: a queue per event type, kept as a resource of the world. Events live
// for one update: everything sent before or during an update is visible to the
// systems that run after the send, and the queues are emptied when the update
// ends.

#include <cstdint>
#include <utility>
#include <vector>

namespace platform::app {

// Sent to end the application: the runner stops right after the update in
// which it was sent.
struct AppExit {};

template <class E>
class Events {
 public:
  void send(E e) {
    items_.push_back(std::move(e));
    ++total_sent_;
  }
  const std::vector<E>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  // Counts every send since the queue was created, across clears: lets a
  // runner see whether an update sent something.
  std::uint64_t total_sent() const { return total_sent_; }

 private:
  std::vector<E> items_;
  std::uint64_t total_sent_ = 0;
};

// System parameter that sends events of type E.
template <class E>
class EventWriter {
 public:
  explicit EventWriter(Events<E>& events) : events_(&events) {}
  void send(E e) { events_->send(std::move(e)); }

 private:
  Events<E>* events_;
};

}  // namespace platform::app
