// The share-token answer reader over whole, short and oversized answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/conflogic/share_token_answer.h"

namespace {

// Lays out an answer: two type bytes, the node id high byte first, the result, 38 filler bytes,
// then the token from offset 45 with no NUL after it.
std::vector<uint8_t> Answer(uint8_t msg_type, uint8_t token_type, uint32_t node, uint8_t result,
                            const std::string& token) {
  std::vector<uint8_t> bytes = {msg_type, token_type, static_cast<uint8_t>(node >> 24),
                                static_cast<uint8_t>(node >> 16), static_cast<uint8_t>(node >> 8),
                                static_cast<uint8_t>(node), result};
  // A non-zero filler makes a token read from too low an offset show up in the text comparison.
  bytes.insert(bytes.end(), 4 + 2 + 32, 0xEE);
  bytes.insert(bytes.end(), token.begin(), token.end());
  return bytes;
}

TEST(ShareTokenAnswer, FieldsTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t msg_type;
    uint32_t node;
    uint8_t result;
    bool has_token;
    std::string token;
  };
  std::string long_token(200, 'k');
  // In these rows has_token follows the message type, not the token bytes: types 2 and 3 expect
  // true even with an empty text, type 1 expects false. A node id cut after 0xAB counts the
  // missing low bytes as zeros, giving 0xAB000000.
  std::vector<Case> cases = {
      {"indication", Answer(2, 1, 0x01020304, 0, "tok-1"), 2, 0x01020304, 0, true, "tok-1"},
      {"release", Answer(3, 2, 9, 1, "r"), 3, 9, 1, true, "r"},
      {"type 1 carries no token id", Answer(1, 1, 9, 0, "ignored"), 1, 9, 0, false, ""},
      {"token id cut at 127", Answer(2, 1, 9, 0, long_token), 2, 9, 0, true, long_token.substr(0, 127)},
      {"short node id reads as 0 bytes", {2, 1, 0xAB}, 2, 0xAB000000u, 0, true, ""},
      {"empty", {}, 0, 0, 0, false, ""},
      {"header only, no token", Answer(2, 0, 5, 0, ""), 2, 5, 0, true, ""},
  };
  for (const Case& c : cases) {
    ShareTokenAnswer answer;
    read_share_token_answer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &answer);
    EXPECT_EQ(answer.msg_type, c.msg_type) << c.name;
    EXPECT_EQ(answer.node_id, c.node) << c.name;
    EXPECT_EQ(answer.result, c.result) << c.name;
    EXPECT_EQ(answer.has_token_id, c.has_token) << c.name;
    EXPECT_EQ(std::string(answer.token_id), c.token) << c.name;
  }
  ShareTokenAnswer answer;
  // A null buffer must read as an empty answer even when the length says 50.
  read_share_token_answer(nullptr, 50, &answer);
  EXPECT_EQ(answer.msg_type, 0);
}

}  // namespace
