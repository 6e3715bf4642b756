// The share-token message that the conference's registry (and the
// document-share component) hand to the proxy: who holds or released which
// token. It arrives from other participants through the server, so it is
// read as untrusted bytes: fields in order, multi-byte ones big-endian, and
// any field that lies past the end of the buffer reads as 0.
//
//   message type   1 byte   2 owner indication, 3 release indication
//   token type     1 byte
//   user type      1 byte   0: the user id must be turned into a user number
//   user id        4 bytes
//   result         1 byte
//   extended data length 4 bytes (only logged)
#ifndef DATACONF_APIPROXY_CONF_TOKEN_MSG_H
#define DATACONF_APIPROXY_CONF_TOKEN_MSG_H

#include <cstdint>

constexpr uint8_t CONF_TOKEN_MSG_OWNER_IND = 2;
constexpr uint8_t CONF_TOKEN_MSG_RELEASE_IND = 3;
// The bytes of a whole token message.
constexpr uint32_t CONF_TOKEN_MSG_BYTES = 12;

struct ConfTokenMsg {
  uint8_t msg_type;
  uint8_t token_type;
  uint8_t user_type;
  uint32_t user_id;
  uint8_t result;
  uint32_t extend_data_len;
};

// Reads `length` bytes of `data` (null counts as empty); never reads past
// them. Any thread.
ConfTokenMsg ReadConfTokenMsg(const uint8_t* data, uint32_t length);

#endif  // DATACONF_APIPROXY_CONF_TOKEN_MSG_H
