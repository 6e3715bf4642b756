/*
 * Maps numeric ids to byte strings in one process-wide store, with a single mutex over both the
 * items and the callback registrations. Setting an item stores the bytes and copies its
 * registrations under the lock, then calls them once the lock is free.
 */
#include "platform/config_store/wuj_global_cfg.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Registration {
  WujGlobalCfgCallback cb;
  void* user;
};

struct Store {
  std::mutex lock;
  std::map<uint32_t, std::vector<uint8_t>> items;
  // Equal keys keep their insertion order, so an item's callbacks run in the order they were
  // registered.
  std::multimap<uint32_t, Registration> callbacks;
};

Store& TheStore() {
  static Store* store = new Store();  // never destroyed: usable during exit
  return *store;
}

}  // namespace

extern "C" int WujGetGlobalCfg(uint32_t id, void* buf, uint32_t len) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.items.find(id);
  if (it == s.items.end()) {
    return 1;
  }
  const uint32_t stored = static_cast<uint32_t>(it->second.size());
  if (buf == nullptr || len < stored) {
    return 2;
  }
  // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
  if (stored != 0) {
    std::memcpy(buf, it->second.data(), stored);
  }
  return 0;
}

extern "C" int32_t WujGetGlobalInt32CfgWithDefVal(uint32_t id, int32_t def) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.items.find(id);
  if (it == s.items.end() || it->second.size() < sizeof(int32_t)) {
    return def;
  }
  int32_t value;
  // Copied because the bytes need not be aligned for an int32_t; a longer item yields its first
  // four bytes.
  std::memcpy(&value, it->second.data(), sizeof(value));
  return value;
}

extern "C" int WujSetGlobalCfg(uint32_t id, const void* buf, uint32_t len) {
  if (buf == nullptr && len != 0) {
    return 2;
  }
  Store& s = TheStore();
  // Calling under the non-recursive mutex would deadlock a callback that reads an item. The copy
  // also means a callback may still run after a concurrent reset.
  std::vector<Registration> toCall;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    const uint8_t* bytes = static_cast<const uint8_t*>(buf);
    s.items[id].assign(bytes, bytes + len);
    auto range = s.callbacks.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
      toCall.push_back(it->second);
    }
  }
  for (const Registration& r : toCall) {
    r.cb(id, r.user);
  }
  return 0;
}

extern "C" int WujGlobalCfgAddCallback(uint32_t id, WujGlobalCfgCallback cb, void* user) {
  if (cb == nullptr) {
    return 2;
  }
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  auto range = s.callbacks.equal_range(id);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.cb == cb && it->second.user == user) {
      return 0;
    }
  }
  // The same function with a different `user` is a separate registration.
  s.callbacks.emplace(id, Registration{cb, user});
  return 0;
}

extern "C" void WujGlobalCfgReset(void) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  s.items.clear();
  s.callbacks.clear();
}
