// The byte stream screen-share signals serialise into and are read from.
// Bytes go in and out exactly as given (host order, no tags). A stream owns
// its buffer unless it is attached to someone else's block (a received
// signal), in which case it never frees it. No buffer ever exceeds
// SS_STREAM_MAX_SIZE; every operation keeps position <= length <= capacity.
// A stream belongs to one thread at a time.
#ifndef DATACONF_MCS_SS_STREAM_H
#define DATACONF_MCS_SS_STREAM_H

#include <cstdint>

constexpr uint32_t SS_STREAM_MAX_SIZE = 104857600;  // 100 MiB
// The grow step of the signals' output streams: one allocation per signal.
constexpr uint32_t SS_STREAM_GROW_STEP = 4096;

enum SsSeekOrigin : int32_t {
  SS_SEEK_BEGIN = 0,
  SS_SEEK_CURRENT = 1,
  SS_SEEK_END = 2,
};

class CSsStream {
 public:
  // Over `buffer` of `capacity` bytes (owned unless attached later); with
  // no buffer, `capacity` zeroed bytes are allocated. A capacity above the
  // limit (or a failed allocation) leaves the stream without a buffer.
  CSsStream(uint8_t* buffer, uint32_t capacity, uint32_t grow_step);
  virtual ~CSsStream();
  CSsStream(const CSsStream&) = delete;
  CSsStream& operator=(const CSsStream&) = delete;

  virtual uint8_t GetModeFlag() { return m_modeFlag; }
  virtual uint32_t GetLength() { return m_dwLength; }
  // Bytes copied: fewer than `count` at the end of the data, 0 past it.
  virtual uint32_t Read(void* destination, uint32_t count);
  // Writes at the position, growing by `count` plus the grow step when the
  // buffer is too small (a growing write drops data beyond the position).
  virtual void Write(const void* source, uint32_t count);
  virtual void Write(CSsStream* source, uint32_t count);
  virtual void Seek(int64_t offset, int32_t origin);
  virtual void Skip(uint32_t count) { Seek(count, SS_SEEK_CURRENT); }
  virtual void Flush() {}
  virtual void Reset();
  virtual uint32_t GetPosition() { return m_dwCurrentPos; }
  virtual void Close() {}
  // Appends at the end of the data without moving the position; `count`
  // or 0 when nothing was appended.
  virtual uint32_t Append(const void* source, uint32_t count);
  // Drops the bytes before the position; the new length.
  virtual uint32_t Compact();
  // A 16-bit length and that many bytes into `buffer` (capacity + 1 bytes,
  // terminated); the bytes consumed. A text longer than `capacity` stays
  // in the stream (2 consumed).
  virtual uint32_t ReadString16(char* buffer, uint32_t capacity);
  virtual void WriteString16(const char* text);

  // To read a received block in place: construct over it with its length
  // as capacity, then SetAttached(true) and SetLength(length).
  uint8_t* GetBuffer() { return m_lpBuffer; }
  uint32_t GetCapacity() const { return m_capacity; }
  bool IsAttached() const { return m_attached != 0; }
  void SetAttached(bool attached) { m_attached = attached ? 1 : 0; }
  // Sets the valid length (at most the capacity; the position follows it
  // down).
  void SetLength(uint32_t length);

 private:
  // A zeroed buffer of `size` bytes holding the first `keep` bytes of the
  // old one; false (stream unchanged) over the limit or on allocation
  // failure.
  bool Grow(uint32_t size, uint32_t keep, const char* who);

  uint8_t* m_lpBuffer;
  uint32_t m_capacity;
  uint32_t m_dwLength;
  uint32_t m_dwCurrentPos;
  uint32_t m_dwGrowSize;
  uint8_t m_modeFlag;
  uint8_t m_attached;
};

#endif  // DATACONF_MCS_SS_STREAM_H
