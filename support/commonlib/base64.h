// Base64 text (RFC 4648, standard alphabet "A-Za-z0-9+/" with "=" padding)
// of a byte string, in a newly allocated, terminated text. Used to print
// binary values (the media layer masks keys this way before any log line).
// Both functions may be called from any thread.
#ifndef SUPPORT_COMMONLIB_BASE64_H
#define SUPPORT_COMMONLIB_BASE64_H

#include <cstdint>

// Encodes `len` bytes of `data` into a new text stored in `*text`. Answers
// the text's length in characters (always a multiple of 4); 0 with `*text`
// null for null data, a length of 0 or below, or a failed allocation. The
// caller releases the text with Base64Free.
int32_t Base64Encode(const uint8_t* data, int32_t len, char** text);

// Releases a text made by Base64Encode and sets `*text` to null; does
// nothing for a null pointer or text.
void Base64Free(char** text);

#endif  // SUPPORT_COMMONLIB_BASE64_H
