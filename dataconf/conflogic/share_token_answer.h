// The share-token answer: the value of the conference's "NewShareToken"
// parameter, sent by the server. Big-endian fields: message type (byte),
// token type (byte), node id (u32), result (byte); for message types 2 and
// 3 then a skipped u32, two skipped bytes, 32 skipped bytes and the token
// id text (up to 128 bytes). Received bytes: every field is read within the
// data, a missing field reads as 0, the token id is cut at 127 bytes and
// terminated.
#ifndef DATACONF_CONFLOGIC_SHARE_TOKEN_ANSWER_H
#define DATACONF_CONFLOGIC_SHARE_TOKEN_ANSWER_H

#include <cstdint>

constexpr uint32_t SHARE_TOKEN_ID_BYTES = 128;
constexpr uint8_t SHARE_TOKEN_MSG_IND = 2;
constexpr uint8_t SHARE_TOKEN_MSG_RELEASE = 3;

struct ShareTokenAnswer {
  uint8_t msg_type;
  uint8_t token_type;
  uint32_t node_id;
  uint8_t result;
  bool has_token_id;  // message types 2 and 3 carry one (possibly empty)
  char token_id[SHARE_TOKEN_ID_BYTES];
};

// Fills `answer` from `length` bytes at `data` (null reads as empty).
void read_share_token_answer(const uint8_t* data, uint32_t length, ShareTokenAnswer* answer);

#endif  // DATACONF_CONFLOGIC_SHARE_TOKEN_ANSWER_H
