#include "dataconf/mcs/mc_text_stream.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

// Scratch for one formatted number: the longest is a double's "%f".
constexpr size_t kTextStreamScratch = 352;
// Masked copies of texts up to this length stay on the stack.
constexpr size_t kTextStreamMaskStack = 256;
constexpr uint32_t kMaskAddrMinLength = 3;
constexpr uint32_t kMaskAddrColons = 6;
constexpr char kTextStreamHex[] = "0123456789ABCDEF";

// Length in bytes that a UTF-8 lead byte announces.
uint32_t Utf8LeadLength(unsigned char lead) {
  if (lead > 251) return 6;
  if (lead >= 248) return 5;
  if (lead >= 240) return 4;
  if (lead >= 224) return 3;
  if (lead >= 128) return 2;
  return 1;
}

// A zero-filled copy of a text, a few bytes longer than it, on the stack
// when short.
class MaskCopy {
 public:
  explicit MaskCopy(const char* text) : m_length(static_cast<uint32_t>(strlen(text))) {
    const size_t size = static_cast<size_t>(m_length) + 4;
    m_copy = size <= sizeof(m_stack) ? m_stack : new (std::nothrow) char[size];
    if (m_copy == nullptr) return;
    if (memset_s(m_copy, size, 0, size) != EOK || memcpy_s(m_copy, size, text, m_length) != EOK) {
      Drop();
    }
  }
  ~MaskCopy() { Drop(); }
  MaskCopy(const MaskCopy&) = delete;
  MaskCopy& operator=(const MaskCopy&) = delete;

  char* data() { return m_copy; }
  uint32_t length() const { return m_length; }

 private:
  void Drop() {
    if (m_copy != m_stack) delete[] m_copy;
    m_copy = nullptr;
  }
  char m_stack[kTextStreamMaskStack];
  char* m_copy = nullptr;
  uint32_t m_length;
};

}  // namespace

MC_Text_Stream::MC_Text_Stream() = default;

MC_Text_Stream::MC_Text_Stream(char* buffer, uint32_t size)
    : m_buf(buffer), m_buf_size(buffer != nullptr ? size : 0), m_grow_step(0), m_owner(false) {
  if (m_buf != nullptr && size != 0) (void)memset_s(m_buf, size, 0, size);
}

MC_Text_Stream::MC_Text_Stream(uint32_t capacity, uint32_t grow_step)
    : m_grow_step(grow_step == 0 ? MC_TEXT_STREAM_GROW_STEP : grow_step) {
  if (capacity == 0) return;
  m_buf = new (std::nothrow) char[capacity];
  if (m_buf == nullptr) return;
  (void)memset_s(m_buf, capacity, 0, capacity);
  m_buf_size = capacity;
}

MC_Text_Stream::MC_Text_Stream(char* storage, uint32_t size, uint32_t grow_step)
    : m_buf(storage),
      m_buf_size(storage != nullptr ? size : 0),
      m_grow_step(grow_step == 0 ? MC_TEXT_STREAM_GROW_STEP : grow_step),
      m_owner(false) {
  if (m_buf != nullptr && size != 0) m_buf[0] = '\0';
}

MC_Text_Stream::~MC_Text_Stream() {
  if (m_owner) delete[] m_buf;
  m_buf = nullptr;
}

bool MC_Text_Stream::grow(uint32_t needed) {
  if (m_grow_step == 0) return false;
  const uint32_t increase = needed > m_grow_step ? needed : m_grow_step;
  if (increase > MC_TEXT_STREAM_MAX_GROWTH) return false;
  const uint64_t size = static_cast<uint64_t>(m_buf_size) + increase;
  if (size > UINT32_MAX) return false;
  char* bigger = new (std::nothrow) char[size];
  if (bigger == nullptr) return false;
  (void)memset_s(bigger, size, 0, size);
  if (m_buf != nullptr && m_buf_size != 0) {
    const errno_t ret = memcpy_s(bigger, size, m_buf, m_buf_size);
    if (ret != EOK) mc_write_log(MC_LOG_ERROR, "memcpy_s failed");
  }
  if (m_owner) delete[] m_buf;
  m_buf = bigger;
  m_buf_size = static_cast<uint32_t>(size);
  m_owner = true;
  return true;
}

void MC_Text_Stream::append(const char* text, uint32_t n) {
  if (text == nullptr) {
    text = "NULL";
    n = 4;
  }
  if (m_buf == nullptr) {
    if (m_grow_step == 0) return;
    m_buf = new (std::nothrow) char[static_cast<size_t>(n) + 1];
    if (m_buf == nullptr) return;
    (void)memset_s(m_buf, static_cast<size_t>(n) + 1, 0, static_cast<size_t>(n) + 1);
    m_cur_pos = 0;
    m_buf_size = n + 1;
    m_owner = true;
  }
  if (n >= m_buf_size - m_cur_pos) {
    if (m_grow_step != 0) (void)grow(n + m_cur_pos - m_buf_size + 1);
    if (n >= m_buf_size - m_cur_pos) {
      // A fixed buffer, or one that could not grow: keep what fits.
      if (m_buf_size - m_cur_pos <= 1) return;
      n = m_buf_size - m_cur_pos - 1;
    }
  }
  if (n == 0) return;
  (void)memcpy_s(m_buf + m_cur_pos, m_buf_size - m_cur_pos, text, n);
  m_cur_pos += n;
  m_buf[m_cur_pos] = '\0';
  MC_ASSERT(m_cur_pos < m_buf_size);
}

void MC_Text_Stream::clear(bool release) {
  m_cur_pos = 0;
  if (m_buf == nullptr) return;
  if (release && m_owner) {
    delete[] m_buf;
    m_buf = nullptr;
    m_buf_size = 0;
    return;
  }
  (void)memset_s(m_buf, m_buf_size, 0, m_buf_size);
}

MC_Text_Stream& MC_Text_Stream::operator<<(const char* text) {
  if (text == nullptr) text = "NULL";
  append(text, static_cast<uint32_t>(strlen(text)));
  return *this;
}

#define MC_TEXT_STREAM_NUMBER(type, format)                                      \
  MC_Text_Stream& MC_Text_Stream::operator<<(type value) {                       \
    char scratch[kTextStreamScratch];                                            \
    const int len = snprintf(scratch, sizeof(scratch), format, value);           \
    if (len > 0) append(scratch, static_cast<uint32_t>(strnlen(scratch, sizeof(scratch)))); \
    return *this;                                                                \
  }

MC_TEXT_STREAM_NUMBER(int, "%d")
MC_TEXT_STREAM_NUMBER(unsigned int, "%u")
MC_TEXT_STREAM_NUMBER(long, "%ld")
MC_TEXT_STREAM_NUMBER(unsigned long, "%lu")
MC_TEXT_STREAM_NUMBER(long long, "%lld")
MC_TEXT_STREAM_NUMBER(unsigned long long, "%llu")
MC_TEXT_STREAM_NUMBER(double, "%f")

MC_Text_Stream& MC_Text_Stream::operator<<(float value) {
  return *this << static_cast<double>(value);
}

MC_Text_Stream& MC_Text_Stream::operator<<(unsigned short value) {
  char scratch[kTextStreamScratch];
  const int len = snprintf(scratch, sizeof(scratch), "%u", static_cast<unsigned>(value));
  MC_ASSERT_TEXT(len > 0, "retLen > 0");
  if (len > 0) append(scratch, static_cast<uint32_t>(len));
  return *this;
}

MC_Text_Stream& MC_Text_Stream::operator<<(const mc_hex_bytes& bytes) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes.data);
  if (data == nullptr) return *this;
  char pair[2];
  for (uint16_t i = 0; i < bytes.length; ++i) {
    pair[0] = kTextStreamHex[data[i] >> 4];
    pair[1] = kTextStreamHex[data[i] & 0x0F];
    append(pair, 2);
  }
  return *this;
}

MC_Text_Stream& MC_Text_Stream::operator<<(const mc_mask_text& masked) {
  if (masked.text == nullptr) return *this << "NULL";
  MaskCopy copy(masked.text);
  if (copy.data() == nullptr) return *this << "NULL";
  const uint32_t len = copy.length();
  const uint32_t kept = static_cast<uint32_t>(masked.head) + masked.tail;
  if (len > kept) {
    for (uint32_t i = masked.head; i < len - masked.tail; ++i) copy.data()[i] = '*';
  }
  append(copy.data(), len);
  return *this;
}

MC_Text_Stream& MC_Text_Stream::operator<<(const mc_mask_addr& masked) {
  if (masked.text == nullptr) return *this << "NULL";
  MaskCopy copy(masked.text);
  if (copy.data() == nullptr) return *this << "NULL";
  const uint32_t len = copy.length();
  if (len > kMaskAddrMinLength) {
    uint32_t colons = 0;
    for (uint32_t i = len - 1; i >= 2; --i) {
      char& c = copy.data()[i];
      if (c == '.') break;
      if (c == ':') {
        if (++colons == kMaskAddrColons) break;
        continue;
      }
      c = '*';
    }
  }
  append(copy.data(), len);
  return *this;
}

MC_Text_Stream& MC_Text_Stream::operator<<(const mc_mask_utf8& masked) {
  if (masked.text == nullptr) return *this << "NULL";
  MaskCopy copy(masked.text);
  if (copy.data() == nullptr) return *this << "NULL";
  const uint32_t len = copy.length();
  if (len > masked.keep) {
    uint32_t pos = 0;
    // pos < keep < len: every lead byte read lies inside the text. A lead
    // byte that promises more bytes than remain keeps the rest unmasked
    // rather than walking past the terminator.
    while (pos < masked.keep) pos += Utf8LeadLength(static_cast<unsigned char>(copy.data()[pos]));
    for (uint32_t i = pos; i < len; ++i) copy.data()[i] = '*';
  }
  append(copy.data(), len);
  return *this;
}
