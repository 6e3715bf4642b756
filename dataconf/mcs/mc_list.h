// The core's pooled containers.
//
// MC_List<T>: a doubly linked list whose nodes come from blocks of
// `block_size` nodes (32 when left 0). When the list empties after a removal
// every block is freed, so an empty list holds no memory. Walks use
// positions: start at MC_BEFORE_START_POSITION (null for an empty list),
// get_next moves on; remove_at steps the position back so a following
// get_next continues with the element after the removed one.
//
// MC_Allocator<T>: a pool of fixed-size records (never constructed or
// destroyed, only filled) in blocks of `block_size` (0: no block can be
// obtained). When the last record returns, every block is freed.
//
// Neither locks: their owners do.
#ifndef DATACONF_MCS_MC_LIST_H
#define DATACONF_MCS_MC_LIST_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "dataconf/mcs/mc_log.h"

typedef void* MC_POSITION;
#define MC_BEFORE_START_POSITION (reinterpret_cast<MC_POSITION>(static_cast<intptr_t>(-1)))

constexpr uint32_t MC_LIST_DEFAULT_BLOCK = 32;

template <typename T>
class MC_List {
 public:
  explicit MC_List(uint32_t block_size = 0) : m_block_size(block_size) {}
  ~MC_List() { free_all(); }
  MC_List(const MC_List&) = delete;
  MC_List& operator=(const MC_List&) = delete;

  // Sets the nodes per block before first use (0 keeps 32).
  void set_block_size(uint32_t block_size) { m_block_size = block_size; }

  bool add_tail(const T& value) {
    Node* node = new_node();
    if (node == nullptr) {
      MC_ASSERT_TEXT(false, "node");
      return false;
    }
    node->value = value;
    node->next = nullptr;
    node->prev = m_tail;
    if (m_tail != nullptr) {
      m_tail->next = node;
    } else {
      m_head = node;
    }
    m_tail = node;
    return true;
  }

  T remove_head() {
    if (m_size <= 0 || m_head == nullptr) {
      MC_ASSERT_TEXT(false, "(m_size > 0) && (m_head != NULL)");
      return T();
    }
    Node* node = m_head;
    const T value = node->value;
    m_head = node->next;
    if (m_head != nullptr) {
      m_head->prev = nullptr;
    } else {
      m_tail = nullptr;
    }
    free_node(node);
    return value;
  }

  MC_POSITION start_position() const {
    return m_size > 0 ? MC_BEFORE_START_POSITION : nullptr;
  }

  int get_next(MC_POSITION& pos, T& out) const {
    if (m_size <= 0) {
      MC_ASSERT_TEXT(false, "m_size > 0");
      pos = nullptr;
      return 0;
    }
    if (pos == nullptr) {
      MC_ASSERT_TEXT(false, "ret_node != NULL");
      return 0;
    }
    Node* next = pos == MC_BEFORE_START_POSITION ? m_head : static_cast<Node*>(pos)->next;
    if (next == nullptr) {
      pos = nullptr;
      return 0;
    }
    pos = next;
    out = next->value;
    return 1;
  }

  void remove_at(MC_POSITION& pos) {
    if (m_size <= 0) {
      MC_ASSERT_TEXT(false, "m_size > 0");
      return;
    }
    if (pos == nullptr) {
      MC_ASSERT_TEXT(false, "r_pos != NULL");
      return;
    }
    if (pos == MC_BEFORE_START_POSITION) {
      MC_ASSERT_TEXT(false, "r_pos != MC_BEFORE_START_POSITION");
      return;
    }
    Node* node = static_cast<Node*>(pos);
    Node* prev = node->prev;
    if (prev != nullptr) {
      prev->next = node->next;
    } else {
      m_head = node->next;
    }
    if (node->next != nullptr) {
      node->next->prev = prev;
    } else {
      m_tail = prev;
    }
    free_node(node);
    if (m_size == 0) {
      pos = nullptr;
    } else {
      pos = prev != nullptr ? static_cast<MC_POSITION>(prev) : MC_BEFORE_START_POSITION;
    }
  }

  void remove_all() { free_all(); }

  int32_t size() const { return m_size; }
  bool is_empty() const { return m_size == 0; }
  // Node blocks held now (tests and benchmarks).
  uint32_t block_count() const { return m_block_count; }

 private:
  struct Node {
    Node* next;
    Node* prev;
    T value;
  };
  struct Block {
    Block* next;
    // Keeps the nodes that follow aligned for any value.
    alignas(std::max_align_t) char pad[1];
  };

  uint32_t block_nodes() const { return m_block_size == 0 ? MC_LIST_DEFAULT_BLOCK : m_block_size; }

  Node* new_node() {
    if (m_free_list == nullptr) {
      const uint32_t count = block_nodes();
      char* memory = new (std::nothrow) char[sizeof(Block) + sizeof(Node) * count];
      if (memory == nullptr) {
        MC_ASSERT_TEXT(false, "m_free_list != NULL");
        return nullptr;
      }
      Block* block = reinterpret_cast<Block*>(memory);
      block->next = m_blocks;
      m_blocks = block;
      ++m_block_count;
      Node* nodes = reinterpret_cast<Node*>(memory + sizeof(Block));
      for (uint32_t i = count; i > 0; --i) {
        nodes[i - 1].next = m_free_list;
        m_free_list = &nodes[i - 1];
      }
    }
    Node* node = m_free_list;
    m_free_list = node->next;
    ++m_size;
    MC_ASSERT(m_size > 0);
    return node;
  }

  void free_node(Node* node) {
    node->next = m_free_list;
    m_free_list = node;
    --m_size;
    MC_ASSERT(m_size >= 0);
    if (m_size == 0) free_all();
  }

  void free_all() {
    m_head = nullptr;
    m_tail = nullptr;
    m_free_list = nullptr;
    m_size = 0;
    while (m_blocks != nullptr) {
      Block* next = m_blocks->next;
      delete[] reinterpret_cast<char*>(m_blocks);
      m_blocks = next;
    }
    m_block_count = 0;
  }

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  int32_t m_size = 0;
  Node* m_free_list = nullptr;
  Block* m_blocks = nullptr;
  uint32_t m_block_size;
  uint32_t m_block_count = 0;
};

template <typename T>
class MC_Allocator {
 public:
  explicit MC_Allocator(uint32_t block_size) : m_block_size(block_size) {}
  ~MC_Allocator() { free_all(); }
  MC_Allocator(const MC_Allocator&) = delete;
  MC_Allocator& operator=(const MC_Allocator&) = delete;

  // A record, or null when no block can be obtained.
  T* alloc() {
    if (m_free == nullptr) {
      if (m_block_size == 0) return nullptr;
      char* memory = new (std::nothrow) char[sizeof(Block) + sizeof(Slot) * m_block_size];
      if (memory == nullptr) return nullptr;
      Block* block = reinterpret_cast<Block*>(memory);
      block->next = m_blocks;
      m_blocks = block;
      ++m_block_count;
      Slot* slots = reinterpret_cast<Slot*>(memory + sizeof(Block));
      for (uint32_t i = m_block_size; i > 0; --i) {
        slots[i - 1].next_free = m_free;
        m_free = &slots[i - 1];
      }
    }
    Slot* slot = m_free;
    m_free = slot->next_free;
    ++m_in_use;
    return &slot->record;
  }

  void free(T* record) {
    if (record == nullptr) return;
    Slot* slot = reinterpret_cast<Slot*>(reinterpret_cast<char*>(record) - offsetof(Slot, record));
    slot->next_free = m_free;
    m_free = slot;
    if (m_in_use > 0) --m_in_use;
    if (m_in_use == 0) free_all();
  }

  void free_all() {
    m_free = nullptr;
    m_in_use = 0;
    while (m_blocks != nullptr) {
      Block* next = m_blocks->next;
      delete[] reinterpret_cast<char*>(m_blocks);
      m_blocks = next;
    }
    m_block_count = 0;
  }

  uint32_t in_use() const { return m_in_use; }
  uint32_t block_count() const { return m_block_count; }

 private:
  struct Slot {
    Slot* next_free;
    T record;
  };
  struct Block {
    Block* next;
    // Keeps the slots that follow aligned for any record.
    alignas(std::max_align_t) char pad[1];
  };

  Slot* m_free = nullptr;
  Block* m_blocks = nullptr;
  uint32_t m_block_size;
  uint32_t m_in_use = 0;
  uint32_t m_block_count = 0;
};

#endif  // DATACONF_MCS_MC_LIST_H
