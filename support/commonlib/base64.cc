/*
 * Turns bytes into padded Base64 text in a buffer from QARN_Malloc and gives that buffer back
 * through QARN_Free, so each text needs one matching free. The output pointer is cleared before
 * any other check, which lets a caller free it after a failure too.
 */
#include "support/commonlib/base64.h"

#include <cstddef>
#include <cstdint>

#include "support/msg/qarn_os.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

int32_t Base64Encode(const uint8_t* data, int32_t len, char** text) {
  if (text == nullptr) return 0;
  *text = nullptr;
  if (data == nullptr || len <= 0) return 0;
  const size_t n = static_cast<size_t>(len);
  // The largest accepted input is 1,610,612,733 bytes, giving 2,147,483,644 characters; one byte
  // more would need 2,147,483,648.
  if ((n + 2) / 3 * 4 > static_cast<size_t>(INT32_MAX)) return 0;  // length must fit the result
  // 4 characters per started group of 3 bytes, and the terminator.
  char* out = static_cast<char*>(QARN_Malloc((n + 2) / 3 * 4 + 1, __LINE__, __FILE__));
  if (out == nullptr) return 0;
  size_t o = 0;
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out[o++] = kAlphabet[(group >> 18) & 0x3F];
    out[o++] = kAlphabet[(group >> 12) & 0x3F];
    out[o++] = kAlphabet[(group >> 6) & 0x3F];
    out[o++] = kAlphabet[group & 0x3F];
  }
  // Two bytes are left: 0x4D 0x61 make the group 0x4D6100, written as "TWE=". The fourth character
  // would carry no input bits, so "=" stands there.
  if (n - i == 2) {
    const uint32_t group = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    out[o++] = kAlphabet[(group >> 18) & 0x3F];
    out[o++] = kAlphabet[(group >> 12) & 0x3F];
    out[o++] = kAlphabet[(group >> 6) & 0x3F];
    out[o++] = '=';
  } else if (n - i == 1) {
    const uint32_t group = uint32_t{data[i]} << 16;
    out[o++] = kAlphabet[(group >> 18) & 0x3F];
    out[o++] = kAlphabet[(group >> 12) & 0x3F];
    out[o++] = '=';
    out[o++] = '=';
  }
  out[o] = '\0';
  *text = out;
  return static_cast<int32_t>(o);
}

void Base64Free(char** text) {
  if (text == nullptr || *text == nullptr) return;
  QARN_Free(*text, __LINE__, __FILE__);
  *text = nullptr;
}
