/*
 * Maps 64-bit ids to caller pointers, held in MapItem nodes that the map owns, unlike the pointers
 * themselves. Next and Previous look the item's id up again instead of following links, so a walk
 * goes in key order, not insertion order. No method here takes a lock.
 */
#include "video_engine/system/map_wrapper.h"

#include <new>

#include "video_engine/system/system_errors.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

MapItem::MapItem(int64_t id, void* ptr) : item_pointer_(ptr), item_id_(id) {}

MapItem::~MapItem() { item_pointer_ = nullptr; }

MapWrapper::MapWrapper() = default;

MapWrapper::~MapWrapper() {
  if (!map_.empty()) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
               "Potential memory leak in MapWrapper");
    while (Erase(First()) == kSysOk) {
    }
  }
}

int MapWrapper::Insert(int64_t id, void* ptr) {
  MapItem* item = new (std::nothrow) MapItem(id, ptr);
  auto found = map_.find(id);
  // Inserting an id again deletes its old MapItem, so callers must not keep using that item; the
  // pointer it carried is not freed.
  if (found != map_.end()) {
    // The replaced node is ours: free it rather than lose it.
    delete found->second;
    map_.erase(found);
  }
  if (item == nullptr) {
    return kSysError;
  }
  map_[id] = item;
  return kSysOk;
}

int MapWrapper::Erase(MapItem* item) {
  if (item == nullptr) {
    return kSysErrorBadItem;
  }
  return EraseById(item->GetId());
}

int MapWrapper::EraseById(int64_t id) {
  auto found = map_.find(id);
  if (found == map_.end()) {
    return kSysErrorBadItem;
  }
  delete found->second;
  map_.erase(found);
  return kSysOk;
}

MapItem* MapWrapper::First() const {
  return map_.empty() ? nullptr : map_.begin()->second;
}

MapItem* MapWrapper::Last() const {
  return map_.empty() ? nullptr : map_.rbegin()->second;
}

MapItem* MapWrapper::Next(MapItem* item) const {
  if (item == nullptr) {
    return nullptr;
  }
  // The id is read from the item, so the item must still exist: step on before erasing it.
  auto found = map_.find(item->GetId());
  if (found == map_.end()) {
    return nullptr;
  }
  ++found;
  return found == map_.end() ? nullptr : found->second;
}

MapItem* MapWrapper::Previous(MapItem* item) const {
  if (item == nullptr) {
    return nullptr;
  }
  auto found = map_.find(item->GetId());
  if (found == map_.end() || found == map_.begin()) {
    return nullptr;
  }
  --found;
  return found->second;
}

int MapWrapper::CopyIds(bool from_first, int64_t after, int64_t* ids, int max,
                        bool* more) const {
  // Lets a caller page through the ids. With 3, 7, 9 and max 2, the first call copies 3 and 7 and
  // sets *more; the next, with `after` 7, starts at 9. The id in `after` need not still be in the
  // map.
  auto it = from_first ? map_.begin() : map_.upper_bound(after);
  int copied = 0;
  for (; it != map_.end() && copied < max; ++it) ids[copied++] = it->first;
  *more = it != map_.end();
  return copied;
}

MapItem* MapWrapper::Find(int64_t id) const {
  auto found = map_.find(id);
  return found == map_.end() ? nullptr : found->second;
}

}  // namespace oxe_engine
