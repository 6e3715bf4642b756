// MC_Array<T>: the core's array of plain values (pointers in practice),
// with its size, a capacity and a grow step. Two ways to manage it:
//  - set_size(n) replaces the storage by a zero-filled block of exactly n
//    slots keeping the first min(old size, n) entries (n equal to the
//    capacity only sets the size; 0 frees; below 0 does nothing);
//  - insert_at / remove_at keep a list: storage grows by the grow step (0 is
//    taken as 16) and slots at and above the size hold zero.
// Accesses outside the size write one assertion record and answer a zero
// value; a refused insert, remove or growth leaves the array unchanged. The
// elements themselves are never freed by the array. Never locks.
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
  explicit MC_Array(int32_t grow_step) : m_grow_step(grow_step) {}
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

  // List-style names of the same accessors (the document model uses these).
  T GetAt(int32_t index) const { return get_at(index); }
  void SetAt(int32_t index, T value) { set_at(index, value); }
  // The slot itself; an index out of range answers a zeroed scratch slot.
  T& ElementAt(int32_t index) {
    if (index < 0 || index >= m_size) {
      MC_ASSERT_TEXT(false, "index >= 0 && index < m_size");
      m_scratch = T();
      return m_scratch;
    }
    return m_data[index];
  }

  // Inserts before the element now at `index` (0 to size). False, nothing
  // changed, for an index out of range or when the storage cannot grow.
  bool insert_at(int32_t index, T value) {
    if (index < 0) {
      MC_ASSERT_TEXT(false, "index >= 0");
      return false;
    }
    if (index > m_size) {
      MC_ASSERT_TEXT(false, "index < m_size");
      return false;
    }
    // Grows only when every slot is in use: a full block of 16 takes its
    // 17th element into a block of 32.
    if (m_size + 1 > m_capacity && !expand(m_size + 1)) return false;
    for (int32_t i = m_size; i > index; --i) m_data[i] = m_data[i - 1];
    m_data[index] = value;
    ++m_size;
    return true;
  }

  // Removes the slot at `index`; the element is not freed.
  bool remove_at(int32_t index) {
    if (index < 0) {
      MC_ASSERT_TEXT(false, "index >= 0");
      return false;
    }
    if (index >= m_size) {
      MC_ASSERT_TEXT(false, "index < m_size");
      return false;
    }
    for (int32_t i = index; i + 1 < m_size; ++i) m_data[i] = m_data[i + 1];
    m_data[m_size - 1] = T();
    --m_size;
    return true;
  }

  // Grows the storage in grow steps until it exceeds `wanted` slots.
  bool expand(int32_t wanted) {
    if (m_grow_step <= 0) m_grow_step = MC_ARRAY_GROW_STEP;
    int64_t capacity = m_capacity;
    while (capacity <= wanted) capacity += m_grow_step;
    if (capacity > INT32_MAX) {
      MC_ASSERT_TEXT(false, "new_data");
      return false;
    }
    T* block = new (std::nothrow) T[static_cast<uint32_t>(capacity)]();
    if (block == nullptr) {
      MC_ASSERT_TEXT(false, "new_data");
      return false;
    }
    for (int32_t i = 0; i < m_size; ++i) block[i] = m_data[i];
    delete[] m_data;
    m_data = block;
    m_capacity = static_cast<int32_t>(capacity);
    ++m_expansions;
    return true;
  }

  // Frees the storage; size and capacity become 0.
  void clear() { (void)set_size(0); }

  int32_t size() const { return m_size; }
  int32_t capacity() const { return m_capacity; }
  int32_t grow_step() const { return m_grow_step; }
  // Storage blocks obtained by expand (tests and benchmarks).
  uint32_t expansions() const { return m_expansions; }

 private:
  T* m_data = nullptr;
  int32_t m_size = 0;
  int32_t m_capacity = 0;
  int32_t m_grow_step = MC_ARRAY_GROW_STEP;
  uint32_t m_expansions = 0;
  T m_scratch = T();
};

#endif  // DATACONF_MCS_MC_ARRAY_H
