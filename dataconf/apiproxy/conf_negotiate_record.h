// The negotiation record that the media layer hands to a conference when it
// asks for the screen-share codec negotiation: 160 bytes with a decoding and
// an encoding codec array that the record owns, and a one-byte use count.
//
// The record is shared: its creator holds one use until the exported call
// returns, the proxy holds one more while it works on it on "MAIN". Whoever
// drops the last use frees both arrays and then the record, so a creator
// that gave up waiting never frees the record under the proxy. The count is
// changed atomically because the two holders drop their uses on different
// threads. The record and its arrays come from the C allocator (malloc
// family) and go back to it.
#ifndef DATACONF_APIPROXY_CONF_NEGOTIATE_RECORD_H
#define DATACONF_APIPROXY_CONF_NEGOTIATE_RECORD_H

#include <cstddef>
#include <cstdint>

// One codec entry of either array: 24 bytes.
struct ConfNegotiateCodec {
  uint32_t reserved;     // 0
  int32_t codec;         // 4
  uint32_t frame_size;   // 8
  uint32_t mb_rate;      // 12
  uint8_t payload_type;  // 16
  uint8_t pad_17[2];
  uint8_t svc_level;  // 19
  uint8_t pad_20[4];
};
static_assert(sizeof(ConfNegotiateCodec) == 24, "codec entry is 24 bytes");

// Each array has room for four entries.
constexpr uint32_t CONF_NEGOTIATE_CODECS = 4;
constexpr uint32_t CONF_NEGOTIATE_ARRAY_BYTES = CONF_NEGOTIATE_CODECS * sizeof(ConfNegotiateCodec);

struct ConfNegotiateRecord {
  uint16_t size;                        // 0: written by the screen-share component
  uint8_t key_req;                      // 2
  uint8_t dec_count;                    // 3: on the way in, the room of the decoding array
  uint8_t pad_4[4];
  ConfNegotiateCodec* dec_codecs;       // 8
  uint16_t max_bit_rate;                // 16
  uint16_t encrypt;                     // 18
  uint32_t max_encode_bit_rate;         // 20
  uint32_t max_decode_bit_rate;         // 24
  uint32_t enable_detect_high;          // 28
  uint16_t detect_high_encode_bit_rate;  // 32
  uint16_t detect_high_decode_bit_rate;  // 34
  uint16_t udp_port;                    // 36
  uint16_t tcp_port;                    // 38
  uint8_t reserved_40[102];
  uint8_t crypt_algo;                   // 142
  uint8_t enc_count;                    // 143
  ConfNegotiateCodec* enc_codecs;       // 144
  uint8_t use_count;                    // 152
  uint8_t pad_153[7];
};
static_assert(sizeof(ConfNegotiateRecord) == 160, "negotiation record is 160 bytes");
static_assert(offsetof(ConfNegotiateRecord, dec_codecs) == 8, "decoding array at 8");
static_assert(offsetof(ConfNegotiateRecord, max_encode_bit_rate) == 20, "encode bit rate at 20");
static_assert(offsetof(ConfNegotiateRecord, detect_high_encode_bit_rate) == 32, "detection rates at 32");
static_assert(offsetof(ConfNegotiateRecord, enc_count) == 143, "encoding count at 143");
static_assert(offsetof(ConfNegotiateRecord, enc_codecs) == 144, "encoding array at 144");
static_assert(offsetof(ConfNegotiateRecord, use_count) == 152, "use count at 152");

// A new zeroed record with both arrays and one use, or null (nothing left
// allocated) when memory is short.
ConfNegotiateRecord* conf_negotiate_record_new();
// Takes one more use. Any thread.
void conf_negotiate_record_add_use(ConfNegotiateRecord* record);
// Drops one use; the holder that drops the last frees the arrays, then the
// record, and gets true. A null record is ignored. Any thread.
bool conf_negotiate_record_drop_use(ConfNegotiateRecord* record);

// Test seam: every block the last holder frees is handed to `hook` (with
// `context`) instead of free(). Null restores free(). Set while no record
// is being dropped.
typedef void (*ConfNegotiateFreeHook)(void* context, void* block);
void set_conf_negotiate_free_hook(ConfNegotiateFreeHook hook, void* context);

#endif  // DATACONF_APIPROXY_CONF_NEGOTIATE_RECORD_H
