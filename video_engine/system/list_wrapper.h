// A doubly linked list of opaque pointers, for engine objects that keep
// lists of callbacks, modules or frames. The list owns its ListItem nodes,
// never the pointers they carry. Insertions are serialised by the list's
// own lock; every other operation relies on the owner's lock.
//
// Unlike a standard container, Erase checks the links it is given: an item
// that is not linked into this list is refused (-1) and left alone rather
// than corrupting the list.
#ifndef VIDEO_ENGINE_SYSTEM_LIST_WRAPPER_H
#define VIDEO_ENGINE_SYSTEM_LIST_WRAPPER_H

#include <cstdint>

namespace oxe_engine {

class CriticalSectionWrapper;

class ListItem {
 public:
  explicit ListItem(const void* item);
  virtual ~ListItem();
  ListItem(const ListItem&) = delete;
  ListItem& operator=(const ListItem&) = delete;

  void* GetItem() const { return item_; }
  unsigned int GetUnsignedItem() const { return item_value_; }

 private:
  friend class ListWrapper;

  void* item_;
  ListItem* next_ = nullptr;
  ListItem* prev_ = nullptr;
  unsigned int item_value_ = 0;
};

class ListWrapper {
 public:
  ListWrapper();
  // Traces a leak warning when items remain and deletes the nodes (not the
  // carried pointers).
  virtual ~ListWrapper();
  ListWrapper(const ListWrapper&) = delete;
  ListWrapper& operator=(const ListWrapper&) = delete;

  uint32_t GetSize() const { return size_; }
  bool Empty() const { return first_ == nullptr && last_ == nullptr; }

  // Append / prepend a node carrying `ptr`; 0, or -1 when no node could be
  // allocated.
  int PushBack(const void* ptr);
  int PushFront(const void* ptr);

  // Unlinks and deletes the first node; -1 on an empty list.
  int PopFront();

  ListItem* First() const { return first_; }
  ListItem* Last() const { return last_; }
  // The node after `item`; null at the end or for a null item.
  ListItem* Next(ListItem* item) const;
  ListItem* Previous(ListItem* item) const;

  // Unlinks and deletes `item`; -1 for null or an item not linked here.
  int Erase(ListItem* item);

 private:
  ListItem* first_ = nullptr;
  ListItem* last_ = nullptr;
  CriticalSectionWrapper* critical_section_;
  uint32_t size_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_LIST_WRAPPER_H
