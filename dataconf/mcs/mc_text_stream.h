// The text stream every log line of the data conference is built in, and its
// appenders: numbers, texts, byte dumps and the three masking appenders that
// keep personal data (user log URIs, addresses, user names) out of the logs.
//
// A stream owns a growable buffer, or writes into a caller's fixed buffer
// (an object's 64-byte key) and never grows. Each piece is formatted into a
// small scratch buffer and copied: no format parse of the whole line. The
// text is always terminated while there is room; the length stays below the
// capacity. A stream belongs to the thread that builds it.
#ifndef DATACONF_MCS_MC_TEXT_STREAM_H
#define DATACONF_MCS_MC_TEXT_STREAM_H

#include <cstdint>

// Least growth of an owned buffer, and the largest single growth.
constexpr uint32_t MC_TEXT_STREAM_GROW_STEP = 32;
constexpr uint32_t MC_TEXT_STREAM_MAX_GROWTH = 10485760;
// Capacity of the streams log lines are built in.
constexpr uint32_t MC_LOG_LINE_CAPACITY = 1024;

// Each byte as two upper-case hexadecimal digits, no separators.
struct mc_hex_bytes {
  const void* data;
  uint16_t length;
};
// The characters from `head` up to, not including, length - `tail` become
// '*' (a text of at most head + tail characters is written unchanged).
struct mc_mask_text {
  const char* text;
  uint8_t head;
  uint8_t tail;
};
// An IPv4 address keeps everything up to its last '.', an IPv6 address up to
// the sixth ':' from its end; texts of at most 3 characters stay unchanged.
// `length` is what callers pass (128); the text's terminator bounds the walk.
struct mc_mask_addr {
  const char* text;
  uint32_t length;
};
// The first `keep` bytes, extended to whole UTF-8 characters, stay; every
// later byte becomes '*'.
struct mc_mask_utf8 {
  const char* text;
  uint8_t keep;
};

class MC_Text_Stream {
 public:
  // No buffer yet; grows by at least 32 bytes; owner.
  MC_Text_Stream();
  // Over the caller's `buffer` of `size` bytes (cleared when both are
  // given); never grows, never frees it.
  MC_Text_Stream(char* buffer, uint32_t size);
  // An owned, cleared buffer of `capacity` bytes (0 capacity when the
  // allocation fails); `grow_step` 0 means 32.
  MC_Text_Stream(uint32_t capacity, uint32_t grow_step);
  // Starts in the caller's `storage` (cleared) and moves to an owned heap
  // buffer only when a text does not fit: log lines start on the stack and
  // allocate only when longer than their storage.
  MC_Text_Stream(char* storage, uint32_t size, uint32_t grow_step);
  virtual ~MC_Text_Stream();
  MC_Text_Stream(const MC_Text_Stream&) = delete;
  MC_Text_Stream& operator=(const MC_Text_Stream&) = delete;

  MC_Text_Stream& operator<<(const char* text);
  MC_Text_Stream& operator<<(int value);
  MC_Text_Stream& operator<<(unsigned int value);
  MC_Text_Stream& operator<<(long value);
  MC_Text_Stream& operator<<(unsigned long value);
  MC_Text_Stream& operator<<(long long value);
  MC_Text_Stream& operator<<(unsigned long long value);
  MC_Text_Stream& operator<<(unsigned short value);
  MC_Text_Stream& operator<<(float value);
  MC_Text_Stream& operator<<(double value);
  MC_Text_Stream& operator<<(const mc_hex_bytes& bytes);
  MC_Text_Stream& operator<<(const mc_mask_text& masked);
  MC_Text_Stream& operator<<(const mc_mask_addr& masked);
  MC_Text_Stream& operator<<(const mc_mask_utf8& masked);

  // Appends `count` bytes of `text` (no terminator needed).
  void append(const char* text, uint32_t count);
  // Makes room for `needed` more bytes: grows by the larger of `needed` and
  // the grow step; refused above 10,485,760 bytes, without a grow step or
  // when memory is short (nothing changes). True when it grew.
  bool grow(uint32_t needed);
  // Empties the text; with `release` an owned buffer is freed, otherwise
  // the buffer is cleared and kept.
  void clear(bool release);

  const char* text() const { return m_buf != nullptr ? m_buf : ""; }
  uint32_t length() const { return m_cur_pos; }
  uint32_t capacity() const { return m_buf_size; }

 private:
  char* m_buf = nullptr;
  uint32_t m_cur_pos = 0;
  uint32_t m_buf_size = 0;
  uint32_t m_grow_step = MC_TEXT_STREAM_GROW_STEP;
  bool m_owner = true;
};

#endif  // DATACONF_MCS_MC_TEXT_STREAM_H
