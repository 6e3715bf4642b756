#include "dataconf/apiproxy/conf_token_msg.h"

namespace {

// Reads fields in order from a buffer that may end early: what is missing
// reads as 0 and the position still moves on, so later fields stay missing.
class TokenFieldReader {
 public:
  TokenFieldReader(const uint8_t* data, uint32_t length) : m_data(data), m_length(data != nullptr ? length : 0) {}
  uint8_t Byte() { return static_cast<uint8_t>(Take(1)); }
  uint32_t Word() { return Take(4); }

 private:
  uint32_t Take(uint32_t bytes) {
    uint32_t value = 0;
    const bool present = m_pos <= m_length && m_length - m_pos >= bytes;
    for (uint32_t i = 0; present && i < bytes; ++i) value = (value << 8) | m_data[m_pos + i];
    m_pos += bytes;
    return value;
  }

  const uint8_t* m_data;
  uint32_t m_length;
  uint32_t m_pos = 0;
};

}  // namespace

ConfTokenMsg ReadConfTokenMsg(const uint8_t* data, uint32_t length) {
  TokenFieldReader reader(data, length);
  ConfTokenMsg msg;
  msg.msg_type = reader.Byte();
  msg.token_type = reader.Byte();
  msg.user_type = reader.Byte();
  msg.user_id = reader.Word();
  msg.result = reader.Byte();
  msg.extend_data_len = reader.Word();
  return msg;
}
