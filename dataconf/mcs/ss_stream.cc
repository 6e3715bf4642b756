/*
 * Implements a growable byte buffer with one position shared by reads and writes. Write, Read and
 * Seek work at that position, while Append works at the end of the data and leaves the position
 * alone. When the data does not fit, Write and Append compute a new size, check it against
 * SS_STREAM_MAX_SIZE and let Grow replace the buffer. To read back what was just written, a caller
 * has to seek to the beginning first. The 16-bit string methods are built on Read and Write.
 */
#include "dataconf/mcs/ss_stream.h"

#include <atomic>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

#define SS_STREAM_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Writes that fit are the signals' hot path: their trace line is written
// for one write in 4096 only.
std::atomic<uint32_t> g_ss_stream_fit_writes{0};
// fetch_add returns the old count, so the 1st, 4097th and 8193rd fitting writes are logged. 4096
// divides the range of the 32-bit counter, so the rhythm survives its wrap.
constexpr uint32_t kSsStreamFitLogEvery = 4096;

}  // namespace

CSsStream::CSsStream(uint8_t* buffer, uint32_t capacity, uint32_t grow_step)
    : m_lpBuffer(buffer),
      m_capacity(capacity),
      m_dwLength(0),
      m_dwCurrentPos(0),
      m_dwGrowSize(grow_step),
      m_modeFlag(1),
      m_attached(0) {
  if (capacity > SS_STREAM_MAX_SIZE) {
    SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::CSsStream, new buff is out of limit.";
    m_lpBuffer = nullptr;
    m_capacity = 0;
    return;
  }
  // With no buffer and capacity 0 nothing is allocated yet; the first Write or Append grows the
  // stream from there.
  if (m_lpBuffer == nullptr && capacity > 0) {
    m_lpBuffer = new (std::nothrow) uint8_t[capacity]();
    if (m_lpBuffer == nullptr) m_capacity = 0;
  }
}

CSsStream::~CSsStream() {
  // An owned buffer is released with delete[], so a block handed to the constructor and not
  // attached must come from new uint8_t[].
  if (m_attached == 0) delete[] m_lpBuffer;
  m_lpBuffer = nullptr;
}

void CSsStream::SetLength(uint32_t length) {
  m_dwLength = length <= m_capacity ? length : m_capacity;
  if (m_dwCurrentPos > m_dwLength) m_dwCurrentPos = m_dwLength;
}

// Allocates before it releases, so a failed allocation leaves the old buffer and its data in
// place. The length and position are the caller's to update. keep must not exceed size or the old
// capacity.
bool CSsStream::Grow(uint32_t size, uint32_t keep, const char* who) {
  uint8_t* grown = new (std::nothrow) uint8_t[size]();
  if (grown == nullptr) {
    SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::" << who << ", new failed. size:" << size;
    return false;
  }
  if (keep > 0 && m_lpBuffer != nullptr) {
    const errno_t ret = memcpy_s(grown, size, m_lpBuffer, keep);
    if (ret != EOK) SS_STREAM_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  }
  // The attached flag must be tested before it is cleared below, or a caller's block would be
  // deleted here.
  if (m_attached == 0) delete[] m_lpBuffer;
  // The grown buffer is the stream's own even when it started on a
  // caller's block.
  m_attached = 0;
  m_lpBuffer = grown;
  m_capacity = size;
  return true;
}

void CSsStream::Write(const void* source, uint32_t count) {
  if (source == nullptr || count == 0) {
    SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::Write, date is null.";
    return;
  }
  // The sum is taken in 64 bits, so a large count cannot wrap around and seem to fit.
  const uint64_t end = static_cast<uint64_t>(m_dwCurrentPos) + count;
  if (end <= m_capacity) {
    if (m_lpBuffer == nullptr) {
      SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::Write, m_lpBuffer is null.";
      return;
    }
    memcpy(m_lpBuffer + m_dwCurrentPos, source, count);
    m_dwCurrentPos = static_cast<uint32_t>(end);
    // Overwriting inside the data leaves the length alone; only a write that ends past it extends
    // it.
    if (m_dwCurrentPos > m_dwLength) m_dwLength = m_dwCurrentPos;
    if (g_ss_stream_fit_writes.fetch_add(1) % kSsStreamFitLogEvery == 0) {
      SS_STREAM_LOG(MC_LOG_DEBUG) << "CSsStream::Write, buffer is enough. m_dwCurrentPos = " << m_dwCurrentPos
                                  << ", dwData = " << count << ", m_dwLength = " << m_dwLength;
    }
    return;
  }
  // With capacity 16, position 10, count 10 and grow step 4096, end is 20 and the new capacity is
  // 4116.
  const uint64_t size = end + m_dwGrowSize;
  if (size > SS_STREAM_MAX_SIZE) {
    SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::Write, new buff is out of limit.";
    return;
  }
  // Only the bytes before the position are carried over, which is why the length becomes the
  // position below.
  if (!Grow(static_cast<uint32_t>(size), m_dwCurrentPos, "Write")) return;
  memcpy(m_lpBuffer + m_dwCurrentPos, source, count);
  m_dwCurrentPos = static_cast<uint32_t>(end);
  m_dwLength = m_dwCurrentPos;
  SS_STREAM_LOG(MC_LOG_DEBUG) << "CSsStream::Write, buffer is not enough. m_dwCurrentPos = " << m_dwCurrentPos
                              << ", dwData = " << count << ", m_dwGrowSize = " << m_dwGrowSize
                              << ", m_dwLength = " << m_dwLength;
}

// Reads straight into this stream's buffer without a temporary copy, and moves the source's
// position forward as well.
void CSsStream::Write(CSsStream* source, uint32_t count) {
  if (source == nullptr || count == 0) {
    SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::Write, date is null.";
    return;
  }
  const uint64_t end = static_cast<uint64_t>(m_dwCurrentPos) + count;
  if (end <= m_capacity) {
    if (m_lpBuffer == nullptr) {
      SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::Write, m_lpBuffer is null.";
      return;
    }
    source->Read(m_lpBuffer + m_dwCurrentPos, count);
    m_dwCurrentPos = static_cast<uint32_t>(end);
    if (m_dwCurrentPos > m_dwLength) m_dwLength = m_dwCurrentPos;
    return;
  }
  const uint64_t size = end + m_dwGrowSize;
  if (size > SS_STREAM_MAX_SIZE) {
    SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::Write, new buff is out of limit.";
    return;
  }
  if (!Grow(static_cast<uint32_t>(size), m_dwCurrentPos, "Write")) return;
  source->Read(m_lpBuffer + m_dwCurrentPos, count);
  m_dwCurrentPos = static_cast<uint32_t>(end);
  m_dwLength = m_dwCurrentPos;
}

uint32_t CSsStream::Append(const void* source, uint32_t count) {
  if (source == nullptr || count == 0) return 0;
  const uint64_t end = static_cast<uint64_t>(m_dwLength) + count;
  // The 64-bit end guards against wrapping as in Write. A missing buffer also leads to Grow.
  if (end > m_capacity || m_lpBuffer == nullptr) {
    const uint64_t size = end + m_dwGrowSize;
    if (size > SS_STREAM_MAX_SIZE) {
      SS_STREAM_LOG(MC_LOG_ERROR) << "CSsStream::Append, new buff is out of limit.";
      return 0;
    }
    // Unlike Write, this keeps all m_dwLength bytes, since the new ones go behind them.
    if (!Grow(static_cast<uint32_t>(size), m_dwLength, "Append")) return 0;
  }
  memcpy(m_lpBuffer + m_dwLength, source, count);
  m_dwLength = static_cast<uint32_t>(end);
  return count;
}

uint32_t CSsStream::Read(void* destination, uint32_t count) {
  if (destination == nullptr || count == 0 || m_lpBuffer == nullptr) return 0;
  // With length 10 and position 8, a request for 4 bytes copies 2 and leaves the position at 10.
  if (static_cast<uint64_t>(m_dwCurrentPos) + count > m_dwLength) {
    if (m_dwCurrentPos >= m_dwLength) return 0;
    const uint32_t available = m_dwLength - m_dwCurrentPos;
    memcpy(destination, m_lpBuffer + m_dwCurrentPos, available);
    m_dwCurrentPos = m_dwLength;
    return available;
  }
  memcpy(destination, m_lpBuffer + m_dwCurrentPos, count);
  m_dwCurrentPos += count;
  return count;
}

// Keeps the position within 0 and the length. A negative offset from the beginning, a positive one
// from the end and an unknown origin leave it unchanged.
void CSsStream::Seek(int64_t offset, int32_t origin) {
  const int64_t length = m_dwLength;
  const int64_t position = m_dwCurrentPos;
  int64_t target = position;
  switch (origin) {
    case SS_SEEK_BEGIN:
      if (offset < 0) return;
      target = offset < length ? offset : length;
      break;
    case SS_SEEK_CURRENT:
      if (offset > 0) {
        // With length 100 and position 90, an offset of 20 exceeds the 10 bytes left and stops at
        // 100. Comparing with the remainder avoids adding a huge offset to the position.
        target = offset > length - position ? length : position + offset;
      } else {
        target = position + offset < 0 ? 0 : position + offset;
      }
      break;
    case SS_SEEK_END:
      if (offset > 0) return;
      target = length + offset < 0 ? 0 : length + offset;
      break;
    default:
      return;
  }
  m_dwCurrentPos = static_cast<uint32_t>(target);
}

// Keeps the buffer and its capacity, so the next writes can reuse the memory.
void CSsStream::Reset() {
  m_dwLength = 0;
  m_dwCurrentPos = 0;
}

uint32_t CSsStream::Compact() {
  if (m_lpBuffer == nullptr) return m_dwLength;
  if (m_dwCurrentPos < m_dwLength) {
    const uint32_t rest = m_dwLength - m_dwCurrentPos;
    // The two ranges may overlap, hence a move and not a copy. With length 10 and position 4, 6
    // bytes go to the front and the length becomes 6.
    const errno_t ret = memmove_s(m_lpBuffer, m_capacity, m_lpBuffer + m_dwCurrentPos, rest);
    if (ret != EOK) SS_STREAM_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
    m_dwLength = rest;
  } else {
    m_dwLength = 0;
  }
  m_dwCurrentPos = 0;
  return m_dwLength;
}

uint32_t CSsStream::ReadString16(char* buffer, uint32_t capacity) {
  uint16_t n = 0;
  const uint32_t got = Read(&n, sizeof(n));
  // A cut-off length is consumed and reported as 0 or 1, and buffer is left untouched.
  if (got < sizeof(n)) return got;
  if (n > capacity) return sizeof(n);
  if (buffer == nullptr) return sizeof(n);
  if (n == 0) {
    buffer[0] = '\0';
    return sizeof(n);
  }
  const uint32_t read = Read(buffer, n);
  // read can equal capacity, which is why buffer needs one byte more than capacity. For "abc" the
  // result is 3 + 2 = 5.
  buffer[read] = '\0';
  return read + sizeof(n);
}

void CSsStream::WriteString16(const char* text) {
  if (text == nullptr) {
    // A null text is written like an empty one, so the reader cannot tell them apart.
    const uint16_t zero = 0;
    Write(&zero, sizeof(zero));
    return;
  }
  const uint16_t n = static_cast<uint16_t>(strlen(text));
  Write(&n, sizeof(n));
  // The same n serves as prefix and as byte count, so the two agree; the terminator is not
  // written.
  if (n > 0) Write(text, n);
}
