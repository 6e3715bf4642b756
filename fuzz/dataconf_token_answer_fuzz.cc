// The share-token answer reader over arbitrary bytes: never reads past the
// data, and the token id it answers is always terminated within its field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "dataconf/conflogic/share_token_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // An exact-size copy, so AddressSanitizer catches a read past the end.
  uint8_t* bytes = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
  if (bytes == nullptr) return 0;
  if (size != 0) memcpy(bytes, data, size);
  ShareTokenAnswer answer;
  read_share_token_answer(bytes, static_cast<uint32_t>(size), &answer);
  if (strnlen(answer.token_id, sizeof(answer.token_id)) >= sizeof(answer.token_id)) __builtin_trap();
  if (!answer.has_token_id && answer.token_id[0] != '\0') __builtin_trap();
  delete[] bytes;
  return 0;
}
