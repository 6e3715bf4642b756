// An ordered map from a 64-bit id to an opaque pointer, for the managers and
// channels that keep channels, encoders and renderers by id. The map owns
// its MapItem nodes, never the pointers they carry, and has no lock of its
// own (the managers lock around it).
//
// Differences from a standard map that callers rely on: Next takes an item
// and answers null for an item whose id is not in the map; Insert on an id
// already present replaces the entry (the old node is deleted).
#ifndef VIDEO_ENGINE_SYSTEM_MAP_WRAPPER_H
#define VIDEO_ENGINE_SYSTEM_MAP_WRAPPER_H

#include <cstdint>
#include <map>

namespace oxe_engine {

class MapItem {
 public:
  MapItem(int64_t id, void* ptr);
  virtual ~MapItem();
  MapItem(const MapItem&) = delete;
  MapItem& operator=(const MapItem&) = delete;

  int64_t GetId() const { return item_id_; }
  void* GetItem() const { return item_pointer_; }
  void SetItem(void* ptr) { item_pointer_ = ptr; }

 private:
  void* item_pointer_;
  int64_t item_id_;
};

class MapWrapper {
 public:
  MapWrapper();
  // Traces a leak warning when entries remain and deletes the nodes.
  ~MapWrapper();
  MapWrapper(const MapWrapper&) = delete;
  MapWrapper& operator=(const MapWrapper&) = delete;

  // 0, or -1 when no node could be allocated (the id is then absent).
  int Insert(int64_t id, void* ptr);
  // Removes the entry with the item's id; -1 for null, an empty map or an
  // id not present.
  int Erase(MapItem* item);
  int EraseById(int64_t id);

  int Size() const { return static_cast<int>(map_.size()); }

  MapItem* First() const;
  MapItem* Last() const;
  MapItem* Next(MapItem* item) const;
  MapItem* Previous(MapItem* item) const;
  MapItem* Find(int64_t id) const;
  // Copies the ids, ascending, into `ids` (at most `max`): from the first
  // entry when `from_first`, else from the first id above `after`. Answers
  // how many were copied; `*more` tells whether entries after them remain.
  int CopyIds(bool from_first, int64_t after, int64_t* ids, int max, bool* more) const;

 private:
  std::map<int64_t, MapItem*> map_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_MAP_WRAPPER_H
