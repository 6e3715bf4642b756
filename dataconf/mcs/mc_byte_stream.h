// The bounded reader and writer every core PDU body goes through. All
// integers are big-endian. An owning stream grows by doubling up to 128 MiB;
// a view over someone else's buffer never grows, and a write that does not
// fit is dropped whole. Reads never touch a byte beyond the size: a field
// that does not fit reads as zero and leaves the cursor.
//
// The two complaint lines (a refused write, a refused read) are throttled to
// one per 10,001 ms each, across all streams, on get_tick_count(): a peer
// that sends short PDUs in a loop must not flood the log.
#ifndef DATACONF_MCS_MC_BYTE_STREAM_H
#define DATACONF_MCS_MC_BYTE_STREAM_H

#include <cstdint>

constexpr uint32_t MC_BYTE_STREAM_DEFAULT_SIZE = 1024;
constexpr uint32_t MC_BYTE_STREAM_MAX_SIZE = 134217728;  // 128 MiB
constexpr uint32_t MC_BYTE_STREAM_LOG_INTERVAL_MS = 10001;

class MC_Byte_Stream {
 public:
  // Owning: `capacity` zero-filled bytes (0 = 1024). Above 128 MiB, or when
  // the allocation fails, the stream has no buffer and size 0.
  explicit MC_Byte_Stream(uint32_t capacity = 0);
  // View over `data` (not owned), cursor at `start`, `size` bytes (0 when
  // `data` is null).
  MC_Byte_Stream(uint8_t* data, uint32_t start, uint32_t size);
  ~MC_Byte_Stream();
  MC_Byte_Stream(const MC_Byte_Stream&) = delete;
  MC_Byte_Stream& operator=(const MC_Byte_Stream&) = delete;

  // Appends at the cursor (see the header comment for the growth rules).
  void write(const void* data, uint32_t length);
  // Copies `length` bytes out and advances, or (when they are not all
  // there) copies nothing and answers false.
  bool read(void* destination, uint32_t length);

  void write_u8(uint8_t value) { write(&value, 1); }
  void write_u16(uint16_t value);
  void write_u32(uint32_t value);
  void write_u64(uint64_t value);
  // A 16-bit length and the bytes of `text` (empty for null).
  void write_string(const char* text);
  uint8_t read_u8();
  uint16_t read_u16();
  uint32_t read_u32();
  uint64_t read_u64();
  // Skips `length` bytes when they are there (answers false otherwise).
  bool skip(uint32_t length);

  // A 16-bit length n and n bytes into `destination` (capacity bytes,
  // terminated). n >= capacity: logged, refused, destination unchanged, the
  // cursor behind the length. Null destination: the bytes are skipped.
  // Fewer than n bytes left: nothing more is read, destination unchanged.
  int32_t read_string(char* destination, uint32_t capacity);

  uint32_t remaining() const { return m_cur_pos < m_buf_size ? m_buf_size - m_cur_pos : 0; }
  uint8_t* data() const { return m_data; }
  const uint8_t* current() const { return m_data != nullptr ? m_data + m_cur_pos : nullptr; }
  uint32_t cur_pos() const { return m_cur_pos; }
  uint32_t buf_size() const { return m_buf_size; }
  bool owns_buffer() const { return m_buffer != nullptr; }

 private:
  bool grow_to_fit(uint32_t length);

  uint8_t* m_buffer = nullptr;  // owned, or null for a view
  uint8_t* m_data = nullptr;
  uint32_t m_cur_pos = 0;
  uint32_t m_buf_size = 0;
};

// Forgets both complaint time stamps (tests).
void mc_byte_stream_reset_log_throttle();

#endif  // DATACONF_MCS_MC_BYTE_STREAM_H
