/*
 * Reads and writes big-endian integers, raw bytes and length-prefixed strings at one moving
 * position over a byte buffer. The buffer is either allocated by the stream, in which case a write
 * that does not fit enlarges it, or supplied by the caller, in which case the write is refused.
 * The typed methods go through write and read, which check the bounds and move the position only
 * on success. Log lines about running out of room are throttled by two stamps shared by all
 * streams in the process.
 */
#include "dataconf/mcs/mc_byte_stream.h"

#include <atomic>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_result.h"
#include "support/securec/securec.h"

namespace {

// -1: nothing logged yet. Kept 64-bit so "never" is apart from every tick.
std::atomic<int64_t> g_write_complaint_ms{-1};
std::atomic<int64_t> g_read_complaint_ms{-1};

// Claims the right to log one complaint line: true for exactly one caller
// per interval, however many threads complain at once.
bool claim_complaint(std::atomic<int64_t>* stamp) {
  const int64_t now = get_tick_count();
  int64_t last = stamp->load();
  for (;;) {
    // The unsigned 32-bit difference survives a wrapped tick: last 0xFFFFFFF0 and now 0x10 give 32
    // ms.
    if (last >= 0 && static_cast<uint32_t>(now - last) < MC_BYTE_STREAM_LOG_INTERVAL_MS) return false;
    // A failed exchange reloads last, so a thread that lost the race tests the interval again
    // against the winner's stamp.
    if (stamp->compare_exchange_weak(last, now)) return true;
  }
}

}  // namespace

void mc_byte_stream_reset_log_throttle() {
  g_write_complaint_ms.store(-1);
  g_read_complaint_ms.store(-1);
}

MC_Byte_Stream::MC_Byte_Stream(uint32_t capacity) {
  if (capacity == 0) capacity = MC_BYTE_STREAM_DEFAULT_SIZE;
  if (capacity > MC_BYTE_STREAM_MAX_SIZE) {
    MC_LOG(MC_LOG_ERROR) << "MC_Byte_Stream::MC_Byte_Stream big buf_size=" << capacity;
    return;
  }
  m_buffer = new (std::nothrow) uint8_t[capacity]();
  if (m_buffer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "MC_Byte_Stream::MC_Byte_Stream new failed. buf_size=" << capacity;
    return;
  }
  m_data = m_buffer;
  m_buf_size = capacity;
}

// Works directly in the caller's memory, which must outlive the stream and is not freed by it.
// Null data gets size 0 whatever was passed.
MC_Byte_Stream::MC_Byte_Stream(uint8_t* data, uint32_t start, uint32_t size)
    : m_data(data), m_cur_pos(start), m_buf_size(data != nullptr ? size : 0) {}

MC_Byte_Stream::~MC_Byte_Stream() { delete[] m_buffer; }

// Doubles the size until length bytes fit after the position: size 100, position 90 and length 150
// go through 200 to 400. Needs a position within the buffer, or the subtraction wraps and the loop
// stops at once. On failure the old buffer stays; on success earlier pointers into it are
// dangling.
bool MC_Byte_Stream::grow_to_fit(uint32_t length) {
  uint64_t size = m_buf_size;
  while (size - m_cur_pos < length) size *= 2;
  if (size > MC_BYTE_STREAM_MAX_SIZE) return false;
  uint8_t* bigger = new (std::nothrow) uint8_t[size]();
  if (bigger == nullptr) return false;
  const errno_t ret = memcpy_s(bigger, size, m_buffer, m_buf_size);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  delete[] m_buffer;
  m_buffer = bigger;
  m_data = bigger;
  m_buf_size = static_cast<uint32_t>(size);
  return true;
}

void MC_Byte_Stream::write(const void* data, uint32_t length) {
  if (data == nullptr || length == 0 || m_data == nullptr) return;
  // The position is compared first because the unsigned subtraction would wrap if it lay past the
  // end.
  if (m_cur_pos > m_buf_size || m_buf_size - m_cur_pos < length) {
    if (m_buffer != nullptr) {
      if (m_cur_pos > m_buf_size || !grow_to_fit(length)) {
        MC_LOG(MC_LOG_ERROR) << "data is null.";
        return;
      }
    } else {
      if (claim_complaint(&g_write_complaint_ms)) {
        MC_LOG(MC_LOG_ERROR) << "MC_Byte_Stream::write cur_pos=" << m_cur_pos << ", length=" << length
                             << ", buf_size=" << m_buf_size;
      }
      return;
    }
  }
  const errno_t ret = memcpy_s(m_data + m_cur_pos, m_buf_size - m_cur_pos, data, length);
  if (ret != EOK) {
    MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
    return;
  }
  m_cur_pos += length;
}

bool MC_Byte_Stream::read(void* destination, uint32_t length) {
  if (destination == nullptr || length == 0 || m_data == nullptr) return false;
  if (remaining() < length) {
    if (claim_complaint(&g_read_complaint_ms)) {
      MC_LOG(MC_LOG_ERROR) << "MC_Byte_Stream::read cur_pos=" << m_cur_pos << ", length=" << length
                           << ", buf_size=" << m_buf_size;
    }
    return false;
  }
  // The bound passed is length itself, so the caller must guarantee that destination holds that
  // many bytes.
  const errno_t ret = memcpy_s(destination, length, m_data + m_cur_pos, length);
  if (ret != EOK) {
    MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
    return false;
  }
  m_cur_pos += length;
  return true;
}

bool MC_Byte_Stream::skip(uint32_t length) {
  if (remaining() < length) return false;
  m_cur_pos += length;
  return true;
}

void MC_Byte_Stream::write_u16(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  write(bytes, 2);
}

void MC_Byte_Stream::write_u32(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  write(bytes, 4);
}

void MC_Byte_Stream::write_u64(uint64_t value) {
  write_u32(static_cast<uint32_t>(value >> 32));
  write_u32(static_cast<uint32_t>(value));
}

// Writes a 16-bit length, then the characters without a terminator. Null text goes out like an
// empty string, as two zero bytes.
void MC_Byte_Stream::write_string(const char* text) {
  const uint32_t length = text != nullptr ? static_cast<uint32_t>(strlen(text)) : 0;
  write_u16(static_cast<uint16_t>(length));
  write(text, length);
}

uint8_t MC_Byte_Stream::read_u8() {
  if (remaining() == 0) return 0;
  return m_data[m_cur_pos++];
}

// A short stream yields 0, just like a stored zero, so callers that care must check what remains
// first.
uint16_t MC_Byte_Stream::read_u16() {
  uint8_t bytes[2] = {0, 0};
  if (!read(bytes, 2)) return 0;
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

uint32_t MC_Byte_Stream::read_u32() {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!read(b, 4)) return 0;
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

uint64_t MC_Byte_Stream::read_u64() {
  // Checked up front so that a short stream does not lose its first four bytes to the high half.
  if (remaining() < 8) {
    uint8_t probe[8];
    read(probe, 8);  // the throttled complaint, nothing read
    return 0;
  }
  // Read in its own statement because C++ does not fix the order in which the operands of | are
  // evaluated.
  const uint64_t high = read_u32();
  return (high << 32) | read_u32();
}

int32_t MC_Byte_Stream::read_string(char* destination, uint32_t capacity) {
  const uint16_t length = read_u16();
  // Equality is refused too, leaving room for the terminator: capacity 16 takes at most 15
  // characters. The length prefix has been consumed by then.
  if (length >= capacity) {
    MC_LOG(MC_LOG_ERROR) << "MC_Byte_Stream::read_string len=" << length << ", max_len=" << capacity;
    return MC_RESULT_PDU_REFUSED;
  }
  // Handled apart because read returns false for zero bytes, which would be reported as too short.
  if (length == 0) {
    if (destination != nullptr) destination[0] = '\0';
    return MC_RESULT_OK;
  }
  // A null destination passes over the string, though the capacity limit above still applies.
  if (destination == nullptr) return skip(length) ? MC_RESULT_OK : MC_RESULT_PDU_TOO_SHORT;
  if (!read(destination, length)) return MC_RESULT_PDU_TOO_SHORT;
  destination[length] = '\0';
  return MC_RESULT_OK;
}
