// MC_Array<T>: the core's array of plain values (pointers in practice),
// with its size, a capacity and a grow step its users consult themselves.
// set_size(n) replaces the storage by a zero-filled block of exactly n slots
// keeping the first min(old size, n) entries (n equal to the capacity only
// sets the size; 0 frees; below 0 does nothing). Accesses outside the size
// write one assertion record and answer a zero value. Never locks.
#ifndef DATACONF_MCS_MC_ARRAY_H
#define DATACONF_MCS_MC_ARRAY_H

#include <cstdint>
#include <new>

#include "dataconf/mcs/mc_log.h"

constexpr int32_t MC_ARRAY_GROW_STEP = 16;

template <typename T>
class MC_Array {
 public:
  MC_Array() = default;
  ~MC_Array() { delete[] m_data; }
  MC_Array(const MC_Array&) = delete;
  MC_Array& operator=(const MC_Array&) = delete;

  // False (nothing changed) when the new block cannot be allocated.
  bool set_size(int32_t size) {
    if (size < 0) return true;
    if (size == 0) {
      delete[] m_data;
      m_data = nullptr;
      m_size = 0;
      m_capacity = 0;
      return true;
    }
    if (size == m_capacity) {
      m_size = size;
      return true;
    }
    T* block = new (std::nothrow) T[static_cast<uint32_t>(size)]();
    if (block == nullptr) {
      MC_ASSERT_TEXT(false, "m_data");
      return false;
    }
    const int32_t keep = m_size < size ? m_size : size;
    for (int32_t i = 0; i < keep; ++i) block[i] = m_data[i];
    delete[] m_data;
    m_data = block;
    m_size = size;
    m_capacity = size;
    return true;
  }

  T get_at(int32_t index) const {
    if (index < 0 || index >= m_size) {
      MC_ASSERT_TEXT(false, "index >= 0 && index < m_size");
      return T();
    }
    return m_data[index];
  }

  void set_at(int32_t index, T value) {
    if (index < 0 || index >= m_size) {
      MC_ASSERT_TEXT(false, "index >= 0 && index < m_size");
      return;
    }
    m_data[index] = value;
  }

  int32_t size() const { return m_size; }
  int32_t capacity() const { return m_capacity; }
  int32_t grow_step() const { return m_grow_step; }

 private:
  T* m_data = nullptr;
  int32_t m_size = 0;
  int32_t m_capacity = 0;
  int32_t m_grow_step = MC_ARRAY_GROW_STEP;
};

#endif  // DATACONF_MCS_MC_ARRAY_H
