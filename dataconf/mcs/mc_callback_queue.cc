/*
 * Stores callback items in a ring: the oldest lies at m_head and the others follow, wrapping at
 * m_capacity. push takes a reference on the object, and that reference travels with the item to
 * whoever pops it or to the disposer in close. Items left behind at destruction go through close
 * too.
 */
#include "dataconf/mcs/mc_callback_queue.h"

#include <new>

MC_Callback_Queue::~MC_Callback_Queue() {
  close(nullptr);
  delete[] m_ring;
}

bool MC_Callback_Queue::grow() {
  const uint32_t capacity = m_capacity == 0 ? 64 : m_capacity * 2;
  if (capacity <= m_capacity) return false;
  MC_Callback_Item* ring = new (std::nothrow) MC_Callback_Item[capacity];
  if (ring == nullptr) return false;
  // Unrolls the ring so that the oldest item lands at index 0: with capacity 64 and m_head 60, old
  // slots 60 to 63 become 0 to 3 and old slot 0 becomes 4.
  for (uint32_t i = 0; i < m_count; ++i) ring[i] = m_ring[(m_head + i) % m_capacity];
  delete[] m_ring;
  m_ring = ring;
  m_capacity = capacity;
  m_head = 0;
  return true;
}

bool MC_Callback_Queue::push(MC_Object* object, uint32_t msg_type, void* data) {
  MC_Lock_Guard hold(m_lock);
  if (m_closed) return false;
  // A new queue has capacity 0, so this also allocates the first 64 slots before the modulo below
  // divides by m_capacity.
  if (m_count == m_capacity && !grow()) return false;
  if (object != nullptr) object->add_reference();
  m_ring[(m_head + m_count) % m_capacity] = MC_Callback_Item{object, msg_type, data};
  ++m_count;
  return true;
}

bool MC_Callback_Queue::pop(MC_Callback_Item* out) {
  MC_Lock_Guard hold(m_lock);
  if (m_count == 0 || out == nullptr) return false;
  *out = m_ring[m_head];
  m_head = (m_head + 1) % m_capacity;
  --m_count;
  return true;
}

void MC_Callback_Queue::close(MC_Callback_Disposer dispose) {
  for (;;) {
    MC_Callback_Item item;
    {
      MC_Lock_Guard hold(m_lock);
      m_closed = true;
      if (m_count == 0) return;
      item = m_ring[m_head];
      m_head = (m_head + 1) % m_capacity;
      --m_count;
    }
    // Outside the lock: disposing may release the last reference of a user
    // whose destructor closes its own queue.
    if (dispose != nullptr) {
      dispose(item);
    } else if (item.object != nullptr) {
      item.object->release_reference();
    }
  }
}

uint32_t MC_Callback_Queue::size() {
  MC_Lock_Guard hold(m_lock);
  return m_count;
}

bool MC_Callback_Queue::is_closed() {
  MC_Lock_Guard hold(m_lock);
  return m_closed;
}
