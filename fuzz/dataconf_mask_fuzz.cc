// The three masking appenders over arbitrary bytes: the masked copy never
// reads past the text's terminator and keeps the text's length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t head = data[0];
  const uint8_t tail = data[1];
  // An exact-size copy, so AddressSanitizer catches a read past the end.
  char* text = new (std::nothrow) char[size - 1];
  if (text == nullptr) return 0;
  memcpy(text, data + 2, size - 2);
  text[size - 2] = '\0';
  const size_t len = strlen(text);
  MC_Text_Stream masked;
  masked << mc_mask_text{text, head, tail};
  MC_Text_Stream addr;
  addr << mc_mask_addr{text, 128};
  MC_Text_Stream utf8;
  utf8 << mc_mask_utf8{text, head};
  if (masked.length() != len || addr.length() != len || utf8.length() != len) __builtin_trap();
  delete[] text;
  return 0;
}
