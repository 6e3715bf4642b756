#include "dataconf/docshare/ds_key_name.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "dataconf/docshare/ds_log.h"

namespace {

// Reads [0-9]+ into a value of at most `max`; advances `p` past the digits.
bool ReadDecimal(const char*& p, uint64_t max, uint64_t* out) {
  if (*p < '0' || *p > '9') return false;
  uint64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
    ++p;
  }
  *out = value;
  return true;
}

bool ReadHex(const char*& p, uint64_t* out) {
  uint64_t value = 0;
  int count = 0;
  for (;; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      break;
    }
    if (++count > 16) return false;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  if (count == 0) return false;
  *out = value;
  return true;
}

// "<not underscore>+_<sharer>_<doc>" from the start of `name`; `p` ends
// after the document id.
bool ReadDocumentPart(const char* name, const char*& p, DsKeyNameParts* parts) {
  const char* underscore = strchr(name, '_');
  if (underscore == nullptr || underscore == name) return false;
  p = underscore + 1;
  uint64_t sharer = 0;
  uint64_t doc = 0;
  if (!ReadDecimal(p, UINT64_MAX, &sharer) || *p != '_') return false;
  ++p;
  if (!ReadDecimal(p, UINT32_MAX, &doc)) return false;
  parts->sharer = sharer;
  parts->doc_id = static_cast<uint32_t>(doc);
  return true;
}

bool Formatted(int written, char* out, uint32_t capacity) {
  if (written < 0 || static_cast<uint32_t>(written) >= capacity) {
    DS_LOG(MC_LOG_WARNING) << "snprintf_s failed.";
    out[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

DsKeyKind DsClassifyKeyName(const char* name, DsKeyNameParts* parts) {
  if (name == nullptr || name[0] == '\0') return DS_KEY_OTHER;
  DsKeyNameParts found;
  const char* p = nullptr;
  if (strstr(name, "Page") != nullptr) {
    uint64_t page = 0;
    if (!ReadDocumentPart(name, p, &found) || strncmp(p, "/Page", 5) != 0) return DS_KEY_BAD_PAGE;
    p += 5;
    if (!ReadDecimal(p, UINT32_MAX, &page) || *p != '\0') return DS_KEY_BAD_PAGE;
    found.page_id = static_cast<uint32_t>(page);
    if (parts != nullptr) *parts = found;
    return DS_KEY_PAGE;
  }
  if (strstr(name, "Document_") != nullptr) {
    if (!ReadDocumentPart(name, p, &found) || *p != '\0') return DS_KEY_BAD_DOCUMENT;
    if (parts != nullptr) *parts = found;
    return DS_KEY_DOCUMENT;
  }
  return DS_KEY_OTHER;
}

void ParseKeyName(const char* name, uint32_t* doc_id, uint32_t* page_id) {
  if (name == nullptr || name[0] == '\0') return;
  DsKeyNameParts parts;
  switch (DsClassifyKeyName(name, &parts)) {
    case DS_KEY_PAGE:
      if (doc_id != nullptr) *doc_id = parts.doc_id;
      if (page_id != nullptr) *page_id = parts.page_id;
      DS_LOG(MC_LOG_INFO) << "ParseKeyName. sharerUserNo:" << parts.sharer << ", docId:" << parts.doc_id
                          << ", pageId:" << parts.page_id;
      break;
    case DS_KEY_DOCUMENT:
      if (doc_id != nullptr) *doc_id = parts.doc_id;
      break;
    case DS_KEY_BAD_PAGE:
      DS_LOG(MC_LOG_ERROR) << "ParseKeyName.  page case parse failed, keyname: " << name;
      break;
    case DS_KEY_BAD_DOCUMENT:
      DS_LOG(MC_LOG_ERROR) << "ParseKeyName.  document case parse failed, keyname: " << name;
      break;
    default:
      DS_LOG(MC_LOG_ERROR) << "ParseKeyName.  non-standard format keyname:" << name;
      break;
  }
}

bool DsBuildDocKeyName(char* out, const char* documents_key, uint64_t sharer, uint32_t doc_id) {
  return Formatted(snprintf(out, DS_KEY_NAME_SIZE, "%s/Document_%llu_%u", documents_key,
                            static_cast<unsigned long long>(sharer), doc_id),
                   out, DS_KEY_NAME_SIZE);
}

bool DsBuildPageKeyName(char* out, const char* doc_key, uint32_t page_id) {
  return Formatted(snprintf(out, DS_KEY_NAME_SIZE, "%s/Page%u", doc_key, page_id), out, DS_KEY_NAME_SIZE);
}

bool DsBuildSharerPageKeyName(char* out, const char* documents_key, uint64_t sharer, uint32_t doc_id,
                              uint32_t page_id) {
  return Formatted(snprintf(out, DS_KEY_NAME_SIZE, "%s/Document_%llu_%u/Page%u", documents_key,
                            static_cast<unsigned long long>(sharer), doc_id, page_id),
                   out, DS_KEY_NAME_SIZE);
}

bool DsBuildChildKeyName(char* out, const char* parent, const char* name) {
  return Formatted(snprintf(out, DS_KEY_NAME_SIZE, "%s/%s", parent, name), out, DS_KEY_NAME_SIZE);
}

void DsBuildAnnotName(char* out, uint32_t annot_id, uint64_t author) {
  // A ten-digit id with a sixteen-digit author makes 32 characters: such a
  // name is refused (left empty) rather than cut into another author's.
  const int written = snprintf(out, DS_OBJ_NAME_SIZE, "Annot%u_%llx", annot_id,
                               static_cast<unsigned long long>(author));
  if (written < 0 || static_cast<uint32_t>(written) >= DS_OBJ_NAME_SIZE) out[0] = '\0';
}

bool DsNameHasPrefix(const char* name, const char* prefix) {
  return name != nullptr && strncasecmp(name, prefix, strlen(prefix)) == 0;
}

bool DsParseAnnotName(const char* name, uint32_t* annot_id, uint64_t* author) {
  if (!DsNameHasPrefix(name, "Annot")) return false;
  const char* p = name + 5;
  uint64_t id = 0;
  uint64_t user = 0;
  if (!ReadDecimal(p, UINT32_MAX, &id) || *p != '_') return false;
  ++p;
  if (!ReadHex(p, &user) || *p != '\0') return false;
  *annot_id = static_cast<uint32_t>(id);
  *author = user;
  return true;
}

bool DsParseIdAfterPrefix(const char* name, const char* prefix, char stop, uint32_t* id) {
  if (!DsNameHasPrefix(name, prefix)) return false;
  const char* p = name + strlen(prefix);
  uint64_t value = 0;
  if (!ReadDecimal(p, UINT32_MAX, &value)) return false;
  if (*p != '\0' && (stop == '\0' || *p != stop)) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}
