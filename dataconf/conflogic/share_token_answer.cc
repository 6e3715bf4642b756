/*
 * Decodes a server's token answer into a fixed structure through a reader that cannot leave the
 * data. Fields are taken strictly in wire order, since each read moves the shared position.
 */
#include "dataconf/conflogic/share_token_answer.h"

#include <cstring>

namespace {

// A bounded big-endian reader: reads past the end give 0.
class TokenReader {
 public:
  // Null data counts as length 0, so Byte never touches the pointer.
  TokenReader(const uint8_t* data, uint32_t length) : m_data(data), m_length(data != nullptr ? length : 0) {}
  uint8_t Byte() {
    if (m_pos >= m_length) return 0;
    return m_data[m_pos++];
  }
  uint32_t U32() {
    uint32_t value = 0;
    // Missing bytes become zeros at the low end: 12 34 alone reads as 0x12340000.
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return value;
  }
  // Skips `count` bytes, or as many as there are.
  void Skip(uint32_t count) { m_pos = remaining() < count ? m_length : m_pos + count; }
  uint32_t remaining() const { return m_length - m_pos; }
  const uint8_t* here() const { return m_data + m_pos; }

 private:
  const uint8_t* m_data;
  uint32_t m_length;
  uint32_t m_pos = 0;
};

}  // namespace

void read_share_token_answer(const uint8_t* data, uint32_t length, ShareTokenAnswer* answer) {
  if (answer == nullptr) return;
  // Other message types return early, so this clearing gives them an empty token id.
  memset(answer, 0, sizeof(*answer));
  TokenReader reader(data, length);
  answer->msg_type = reader.Byte();
  answer->token_type = reader.Byte();
  answer->node_id = reader.U32();
  answer->result = reader.Byte();
  if (answer->msg_type != SHARE_TOKEN_MSG_IND && answer->msg_type != SHARE_TOKEN_MSG_RELEASE) return;
  answer->has_token_id = true;
  reader.Skip(4);
  reader.Skip(2);
  reader.Skip(32);
  uint32_t available = reader.remaining();
  if (available > SHARE_TOKEN_ID_BYTES) available = SHARE_TOKEN_ID_BYTES;
  const uint8_t* text = reader.here();
  uint32_t copy = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(text), available));
  // Leaves room for the terminator when all 128 bytes are text.
  if (copy > SHARE_TOKEN_ID_BYTES - 1) copy = SHARE_TOKEN_ID_BYTES - 1;
  memcpy(answer->token_id, text, copy);
  answer->token_id[copy] = '\0';
}
