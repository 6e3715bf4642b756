// Runtime objects of the multipoint core.
//
// MC_Object: the reference-counted base of every core object, with a key
// for its log lines ("obj_<n>"), a class tag and a validity mark. Created
// with one reference; the last release deletes it on the releasing thread.
// Server engines deliver posted messages (on_post_message) and expired
// timers (on_schedule) to it, each holding a reference while pending.
//
// MC_Data: the growable byte buffer of PDUs and packets (at most 128 MiB,
// 8 spare bytes). MC_Funcion_Timeout: a scope watch that reports work slower
// than its limit.
#ifndef DATACONF_MCS_MC_OBJECT_H
#define DATACONF_MCS_MC_OBJECT_H

#include <atomic>
#include <cstdint>

constexpr uint16_t MC_OBJECT_MAGIC = 5621;
constexpr uint32_t MC_OBJECT_KEY_SIZE = 64;
constexpr uint32_t MC_OBJECT_CLASS_SIZE = 16;
constexpr int64_t MC_OBJECT_FIRST_WARNING = 255;

class MC_Object {
 public:
  MC_Object();
  MC_Object(const MC_Object&) = delete;
  MC_Object& operator=(const MC_Object&) = delete;

  // Any thread. Warnings at 256, 4096, 65536 ... references.
  virtual int add_reference();
  // Any thread; deletes the object when the count reaches 0. A count
  // already below 1 is logged and left unchanged.
  virtual int release_reference();
  // Called on the engine's thread for a posted message; nothing here.
  virtual void on_post_message(uint32_t msg_type, void* data);
  // Called on the engine's thread when a timer expires; nothing here.
  virtual void on_schedule(uint32_t id, uint64_t tag, uint32_t cnt);
  // False after destruction began (with an assertion record); otherwise
  // whether the count is above 0.
  virtual bool check_magic();
  // At most 63 / 15 characters; null clears.
  virtual void set_obj_key(const char* key);
  virtual const char* get_obj_key() const { return m_obj_key; }
  virtual void set_obj_class(const char* obj_class);
  virtual const char* get_obj_class() const { return m_obj_class; }
  virtual int get_ref_cnt() const { return m_ref_cnt.load(std::memory_order_relaxed); }

 protected:
  virtual ~MC_Object();
  // Test seam for subclasses: sets the count without deleting (an object
  // whose count was driven to 0 by a faulty holder).
  void force_ref_cnt_for_testing(int32_t count) { m_ref_cnt.store(count); }
  // An object that may also live by value (a writer's scratch packet) ends
  // with its one creation reference still counted: its destructor drops
  // that reference first so the end is not reported as abnormal.
  void end_by_value() {
    int32_t one = 1;
    m_ref_cnt.compare_exchange_strong(one, 0);
  }

 private:
  char m_obj_key[MC_OBJECT_KEY_SIZE];
  char m_obj_class[MC_OBJECT_CLASS_SIZE];
  std::atomic<uint16_t> m_magic{MC_OBJECT_MAGIC};
  std::atomic<int64_t> m_warning_threshold{MC_OBJECT_FIRST_WARNING};
  std::atomic<int32_t> m_ref_cnt{1};
};

constexpr uint32_t MC_DATA_MAX_LENGTH = 134217728;
constexpr uint32_t MC_DATA_SPARE = 8;

class MC_Data {
 public:
  MC_Data();
  explicit MC_Data(uint32_t length);
  virtual ~MC_Data();
  MC_Data(const MC_Data&) = delete;
  MC_Data& operator=(const MC_Data&) = delete;

  // A zero-filled buffer of length + 8 bytes (an owned one is freed first),
  // or null for 0, above 128 MiB or when memory is short.
  uint8_t* allocate_buffer(uint32_t length);
  // Copies `count` bytes at `position`: `count`, or 0 when there is no
  // buffer, no source, no count or position + count passes the buffer size.
  uint32_t write(uint32_t position, const void* source, uint32_t count);
  // write at the data length, which grows by the result.
  uint32_t append(const void* source, uint32_t count);
  // Forgets the buffer without freeing it (the caller took it over).
  void detach_buffer();

  uint8_t* data() const { return m_data; }
  uint32_t length() const { return m_length; }
  uint32_t size() const { return m_size; }

 protected:
  uint8_t* m_data = nullptr;
  uint32_t m_length = 0;
  uint32_t m_size = 0;
  bool m_owner = false;
};

// "Funcion": spelled as the interface has it.
class MC_Funcion_Timeout {
 public:
  MC_Funcion_Timeout(const char* name, uint32_t limit_ms);
  // Logs "exec <name> timeout=<elapsed>": level 1 above the limit, else 3.
  ~MC_Funcion_Timeout();
  MC_Funcion_Timeout(const MC_Funcion_Timeout&) = delete;
  MC_Funcion_Timeout& operator=(const MC_Funcion_Timeout&) = delete;

  // Logs "exec <name> <text> timeout=<elapsed>" at level 1 when more than
  // `limit_ms` passed since the watch started.
  void check_timeout(const char* text, uint32_t limit_ms) const;

 private:
  const char* m_name;
  uint32_t m_start;
  uint32_t m_limit;
};

#endif  // DATACONF_MCS_MC_OBJECT_H
