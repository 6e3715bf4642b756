// CMufString and CMufVariant reads from arbitrary archive bytes: nothing is
// read outside the bytes, a forged blob length allocates nothing, and every
// value read writes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "dataconf/mcs/muf_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  uint8_t* copy = new (std::nothrow) uint8_t[size + 1];
  if (copy == nullptr) return 0;
  memcpy(copy, data, size);
  CMufArchive ar(copy, static_cast<uint32_t>(size), 0);
  ar.m_nLength = static_cast<uint32_t>(size);
  ar.m_bAttached = true;
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  while (ar.m_nPosition < ar.m_nLength) {
    const uint32_t before = ar.m_nPosition;
    CMufVariant variant;
    variant.Read(&ar);
    variant.Write(&out);
    if (ar.m_nPosition == before) break;
  }
  ar.m_nPosition = 0;
  CMufString text;
  text.Read(&ar);
  text.Write(&out);
  delete[] copy;
  return 0;
}
