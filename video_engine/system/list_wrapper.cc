/*
 * Keeps nodes in a doubly linked chain whose ends are first_ and last_, both null when the list is
 * empty. PushBack and PushFront link under the list's lock, while PopFront, Erase and the
 * destructor change the same fields without taking it, so the owner must keep them apart from
 * insertions. Removal goes through Erase, which updates the neighbours' links, the ends and size_
 * together.
 */
#include "video_engine/system/list_wrapper.h"

#include <new>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/system_errors.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

ListItem::ListItem(const void* item) : item_(const_cast<void*>(item)) {}

ListItem::~ListItem() = default;

ListWrapper::ListWrapper()
    : critical_section_(CriticalSectionWrapper::Create()) {}

ListWrapper::~ListWrapper() {
  if (!Empty()) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
               "Potential memory leak in ListWrapper");
    // Ends once First() is null, since Erase then answers kSysErrorBadItem. The carried pointers
    // are not freed.
    while (Erase(First()) == kSysOk) {
    }
  }
  delete critical_section_;
}

int ListWrapper::PushBack(const void* ptr) {
  ListItem* item = new (std::nothrow) ListItem(ptr);
  if (item == nullptr) {
    return kSysError;
  }
  // The node is allocated before the lock is taken, so the lock covers only the linking and the
  // count.
  CriticalSectionScoped lock(critical_section_);
  item->prev_ = last_;
  if (last_ != nullptr) {
    last_->next_ = item;
  } else {
    first_ = item;
  }
  last_ = item;
  ++size_;
  return kSysOk;
}

int ListWrapper::PushFront(const void* ptr) {
  ListItem* item = new (std::nothrow) ListItem(ptr);
  if (item == nullptr) {
    return kSysError;
  }
  CriticalSectionScoped lock(critical_section_);
  item->next_ = first_;
  if (first_ != nullptr) {
    first_->prev_ = item;
  } else {
    last_ = item;
  }
  first_ = item;
  ++size_;
  return kSysOk;
}

int ListWrapper::PopFront() {
  // Popping an empty list would follow a null first node.
  if (first_ == nullptr) {
    return kSysErrorBadItem;
  }
  return Erase(first_);
}

ListItem* ListWrapper::Next(ListItem* item) const {
  return item == nullptr ? nullptr : item->next_;
}

ListItem* ListWrapper::Previous(ListItem* item) const {
  return item == nullptr ? nullptr : item->prev_;
}

// Success deletes the node, so a caller walking the list must fetch Next(item) before erasing it.
int ListWrapper::Erase(ListItem* item) {
  if (item == nullptr) {
    return kSysErrorBadItem;
  }
  // A node without a previous node must be this list's first; one that is
  // also without a next node must be its only node. Anything else is not
  // linked here: leave it (a leak) rather than corrupt the list.
  const bool linked_first =
      item->prev_ != nullptr || (item == first_ && (item->next_ != nullptr ||
                                                    (size_ == 1 &&
                                                     last_ == item)));
  if (!linked_first) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
               "something wrong with this item=0x%08llx,size_=%d, "
               "fisrt_=0x%08llx, last_=0x%08llx, leak instead of crash!",
               static_cast<unsigned long long>(
                   reinterpret_cast<uintptr_t>(item)),
               static_cast<int>(size_),
               static_cast<unsigned long long>(
                   reinterpret_cast<uintptr_t>(first_)),
               static_cast<unsigned long long>(
                   reinterpret_cast<uintptr_t>(last_)));
    return kSysErrorBadItem;
  }
  // With A-B-C, erasing B points A's next_ at C and C's prev_ at A and leaves the ends alone.
  // Erasing a sole node takes both else branches, so first_ and last_ become null and Empty()
  // holds.
  if (item->prev_ != nullptr) {
    item->prev_->next_ = item->next_;
  } else {
    first_ = item->next_;
  }
  if (item->next_ != nullptr) {
    item->next_->prev_ = item->prev_;
  } else {
    last_ = item->prev_;
  }
  item->next_ = nullptr;
  item->prev_ = nullptr;
  delete item;
  --size_;
  return kSysOk;
}

}  // namespace oxe_engine
