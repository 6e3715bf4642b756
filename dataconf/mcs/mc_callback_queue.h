// The locked first-in-first-out queue of user callbacks: users push on the
// threads that produce callbacks (the engine thread, the receiving thread);
// the host's heartbeat thread takes them one at a time, without the lock
// held while it delivers, so users may push during a delivery. Each queued
// item holds one reference on its object. The ring grows by doubling and
// never shrinks, so a queue in steady use allocates nothing.
#ifndef DATACONF_MCS_MC_CALLBACK_QUEUE_H
#define DATACONF_MCS_MC_CALLBACK_QUEUE_H

#include <cstdint>

#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_thread.h"

struct MC_Callback_Item {
  MC_Object* object;
  uint32_t msg_type;
  void* data;
};

// What close does with an item it takes out undelivered.
typedef void (*MC_Callback_Disposer)(const MC_Callback_Item& item);

class MC_Callback_Queue {
 public:
  MC_Callback_Queue() = default;
  ~MC_Callback_Queue();
  MC_Callback_Queue(const MC_Callback_Queue&) = delete;
  MC_Callback_Queue& operator=(const MC_Callback_Queue&) = delete;

  // False (nothing changed, the caller keeps `data`) when closed or out of
  // memory; otherwise references `object` and appends the item.
  bool push(MC_Object* object, uint32_t msg_type, void* data);
  // The oldest item, or false when empty. The caller owns its reference.
  bool pop(MC_Callback_Item* out);
  // Refuses further pushes and hands every queued item to `dispose` (or,
  // without one, releases its object and leaves its data).
  void close(MC_Callback_Disposer dispose);
  uint32_t size();
  bool is_closed();

 private:
  bool grow();

  MC_Critical_Section m_lock;
  bool m_closed = false;
  MC_Callback_Item* m_ring = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_head = 0;
  uint32_t m_count = 0;
};

#endif  // DATACONF_MCS_MC_CALLBACK_QUEUE_H
