#pragma once
// Asset stores: a resource per asset type that hands out cheap, copyable
// handles. A handle shares ownership of its asset, so the asset lives while a
// handle to it or the store's own entry exists.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace platform::app {

template <class T>
class Assets;

template <class T>
class Handle {
 public:
  Handle() = default;
  std::uint64_t id() const { return id_; }
  explicit operator bool() const { return asset_ != nullptr; }
  // The asset itself, also after the store is gone; null for an empty handle.
  const T* get() const { return asset_.get(); }
  friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }

 private:
  friend class Assets<T>;
  Handle(std::uint64_t id, std::shared_ptr<T> asset) : id_(id), asset_(std::move(asset)) {}
  std::uint64_t id_ = 0;
  std::shared_ptr<T> asset_;
};

template <class T>
class Assets {
 public:
  Handle<T> add(T&& asset) {
    const std::uint64_t id = ++last_id_;
    auto shared = std::make_shared<T>(std::move(asset));
    assets_.emplace(id, shared);
    return Handle<T>(id, std::move(shared));
  }
  // Null when the handle is empty or its asset was removed from this store.
  const T* get(const Handle<T>& handle) const {
    auto it = assets_.find(handle.id());
    return it == assets_.end() ? nullptr : it->second.get();
  }
  T* get_mut(const Handle<T>& handle) {
    auto it = assets_.find(handle.id());
    return it == assets_.end() ? nullptr : it->second.get();
  }
  bool remove(const Handle<T>& handle) { return assets_.erase(handle.id()) > 0; }
  std::size_t size() const { return assets_.size(); }

 private:
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, std::shared_ptr<T>> assets_;
};

}  // namespace platform::app
