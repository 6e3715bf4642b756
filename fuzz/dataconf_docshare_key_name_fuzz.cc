// Document-share key and object names from peers: ParseKeyName and the
// name readers must never read past the name, must write only what they
// parsed, and a name they accept must read back the numbers it was built
// from.
//
// Input: the name's bytes (terminated here).
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataconf/docshare/ds_key_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  const std::string name(reinterpret_cast<const char*>(data), size);
  uint32_t doc = 0xA5A5A5A5u;
  uint32_t page = 0x5A5A5A5Au;
  ParseKeyName(name.c_str(), &doc, &page);
  DsKeyNameParts parts;
  const DsKeyKind kind = DsClassifyKeyName(name.c_str(), &parts);
  if (kind == DS_KEY_PAGE || kind == DS_KEY_DOCUMENT) {
    char rebuilt[DS_KEY_NAME_SIZE];
    const bool built = kind == DS_KEY_PAGE
                           ? DsBuildSharerPageKeyName(rebuilt, "/S", parts.sharer, parts.doc_id, parts.page_id)
                           : DsBuildDocKeyName(rebuilt, "/S", parts.sharer, parts.doc_id);
    DsKeyNameParts again;
    if (built && (DsClassifyKeyName(rebuilt, &again) != kind || again.doc_id != parts.doc_id ||
                  again.page_id != parts.page_id || again.sharer != parts.sharer)) {
      __builtin_trap();
    }
  } else if (doc != 0xA5A5A5A5u || page != 0x5A5A5A5Au) {
    __builtin_trap();  // a refused name wrote an output
  }
  uint32_t id = 0;
  uint64_t author = 0;
  if (DsParseAnnotName(name.c_str(), &id, &author)) {
    char annot[DS_OBJ_NAME_SIZE];
    DsBuildAnnotName(annot, id, author);
    uint32_t id2 = 0;
    uint64_t author2 = 0;
    if (annot[0] != '\0' && (!DsParseAnnotName(annot, &id2, &author2) || id2 != id || author2 != author)) {
      __builtin_trap();
    }
  }
  (void)DsParseIdAfterPrefix(name.c_str(), "PageDe", '\0', &id);
  return 0;
}
