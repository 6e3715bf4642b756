// The negotiation record that the media layer hands to a conference when it
// asks for the screen-share codec negotiation (wuj_conf_get_negotiate_data):
// 160 bytes with a decoding and an encoding codec array that the record
// owns, and a one-byte use count. Declared on the media layer, which makes
// the record, and read by the data conference's proxy.
//
// The record is shared: its creator holds one use until the exported call
// returns, the proxy holds one more while it works on it on "MAIN". Whoever
// drops the last use frees both arrays and then the record, so a creator
// that gave up waiting never frees the record under the proxy. The count is
// changed atomically because the two holders drop their uses on different
// threads. The record and its arrays come from the C allocator (malloc
// family) and go back to it.
#ifndef MEDIA_DATACONF_CONF_NEGOTIATE_RECORD_H
#define MEDIA_DATACONF_CONF_NEGOTIATE_RECORD_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// Test seam: every block the last holder frees is handed to `hook` (with
// `context`) instead of free(). Null restores free(). Set while no record
// is being dropped.
typedef void (*ConfNegotiateFreeHook)(void* context, void* block);

// The functions are inline so that both layers use the one protocol without
// the data conference linking the media layer.
namespace conf_negotiate_detail {
struct FreeHook {
  ConfNegotiateFreeHook hook;
  void* context;
};
inline std::atomic<const FreeHook*> g_free_hook{nullptr};
inline FreeHook g_free_hook_storage = {nullptr, nullptr};

inline void free_block(void* block) {
  if (block == nullptr) return;
  const FreeHook* hook = g_free_hook.load(std::memory_order_acquire);
  if (hook != nullptr && hook->hook != nullptr) {
    hook->hook(hook->context, block);
    return;
  }
  std::free(block);
}
}  // namespace conf_negotiate_detail

// A new zeroed record with both arrays and one use, or null (nothing left
// allocated) when memory is short.
inline ConfNegotiateRecord* conf_negotiate_record_new() {
  ConfNegotiateRecord* record = static_cast<ConfNegotiateRecord*>(std::calloc(1, sizeof(ConfNegotiateRecord)));
  if (record == nullptr) return nullptr;
  record->dec_codecs = static_cast<ConfNegotiateCodec*>(std::calloc(1, CONF_NEGOTIATE_ARRAY_BYTES));
  record->enc_codecs = static_cast<ConfNegotiateCodec*>(std::calloc(1, CONF_NEGOTIATE_ARRAY_BYTES));
  if (record->dec_codecs == nullptr || record->enc_codecs == nullptr) {
    std::free(record->dec_codecs);
    std::free(record->enc_codecs);
    std::free(record);
    return nullptr;
  }
  record->use_count = 1;
  return record;
}

// Takes one more use. Any thread.
inline void conf_negotiate_record_add_use(ConfNegotiateRecord* record) {
  if (record == nullptr) return;
  __atomic_add_fetch(&record->use_count, 1, __ATOMIC_ACQ_REL);
}

// Drops one use; the holder that drops the last frees the arrays, then the
// record, and gets true. A null record is ignored. Any thread.
inline bool conf_negotiate_record_drop_use(ConfNegotiateRecord* record) {
  if (record == nullptr) return false;
  if (__atomic_sub_fetch(&record->use_count, 1, __ATOMIC_ACQ_REL) != 0) return false;
  // The arrays are reached through the record: free them before it.
  conf_negotiate_detail::free_block(record->dec_codecs);
  conf_negotiate_detail::free_block(record->enc_codecs);
  conf_negotiate_detail::free_block(record);
  return true;
}

inline void set_conf_negotiate_free_hook(ConfNegotiateFreeHook hook, void* context) {
  using conf_negotiate_detail::g_free_hook;
  if (hook == nullptr) {
    g_free_hook.store(nullptr, std::memory_order_release);
    return;
  }
  conf_negotiate_detail::g_free_hook_storage = {hook, context};
  g_free_hook.store(&conf_negotiate_detail::g_free_hook_storage, std::memory_order_release);
}

#endif  // MEDIA_DATACONF_CONF_NEGOTIATE_RECORD_H
