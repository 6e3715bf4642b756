/*
 * Reads single unsigned settings out of an XML file. GetConfUInt joins section and key into a
 * path, GetConfValue loads the file and converts the text found, and mc_conf_lookup walks the
 * elements. Nothing is cached, so an edited file takes effect at the next call. A missing or
 * malformed file or an absent element ends in the caller's default, but an element whose text does
 * not start with a digit reads as 0.
 */
#include "dataconf/mcs/mc_conf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tinyxml2.h>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/mcs/mc_thread.h"
#include "support/securec/securec.h"

namespace {

constexpr size_t kConfSegmentMax = 127;
constexpr size_t kConfPathSize = 1024;

MC_Critical_Section& ConfLock() {
  // Created on first use and never deleted, so a lookup made while static objects are being
  // destroyed still finds a live lock.
  static MC_Critical_Section* const lock = new MC_Critical_Section();
  return *lock;
}

// The whole file, or false when it is missing, unreadable or too large.
bool ReadConfFile(const char* path, std::string* bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  bool ok = false;
  if (fseek(file, 0, SEEK_END) == 0) {
    const long size = ftell(file);
    // ftell answers -1 on failure, so the sign is tested before the cast to size_t, where -1 would
    // become a huge size.
    if (size >= 0 && static_cast<size_t>(size) <= MC_CONF_MAX_FILE_BYTES &&
        fseek(file, 0, SEEK_SET) == 0) {
      bytes->resize(static_cast<size_t>(size));
      ok = size == 0 || fread(&(*bytes)[0], 1, bytes->size(), file) == bytes->size();
    }
  }
  fclose(file);
  return ok;
}

// Reads leading digits and stops at the first other character: "1200ms" gives 1200, while "-5" and
// " 1200" give 0. Testing after each digit keeps the 64-bit value from overflowing; 4294967296
// gives UINT32_MAX.
uint32_t ConfTextToUInt(const char* text) {
  uint64_t value = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

int mc_conf_lookup(const char* bytes, size_t length, const char* path, char* text,
                   size_t text_size) {
  if (path == nullptr || text == nullptr || text_size == 0) return MC_RESULT_FAILED;
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (bytes == nullptr || length == 0 || length > MC_CONF_MAX_FILE_BYTES ||
      doc.Parse(bytes, length) != tinyxml2::XML_SUCCESS) {
    doc.Clear();
    doc.Parse("<?xml version='1.0'?>");
  }
  const tinyxml2::XMLElement* element = doc.FirstChildElement();
  const char* segment = path;
  // For "ms\mtu" the first pass finds ms inside the root, the second finds mtu inside ms and, with
  // no separator left, sets segment to null. A name that is not found makes element null and ends
  // the walk early.
  while (element != nullptr && segment != nullptr) {
    const char* separator = strchr(segment, '\\');
    const size_t segment_len = separator != nullptr ? static_cast<size_t>(separator - segment) : strlen(segment);
    char name[kConfSegmentMax + 1] = {};
    (void)memcpy_s(name, sizeof(name), segment,
                   segment_len < kConfSegmentMax ? segment_len : kConfSegmentMax);
    element = element->FirstChildElement(name);
    segment = separator != nullptr ? separator + 1 : nullptr;
  }
  if (element == nullptr) return MC_RESULT_FAILED;
  const char* value = element->GetText();
  (void)strncpy_s(text, text_size, value != nullptr ? value : "", text_size - 1);
  return MC_RESULT_OK;
}

int GetConfValue(const char* file_name, const char* path, uint32_t* out_value, uint32_t def) {
  char text[MC_CONF_VALUE_SIZE] = {};
  (void)snprintf(text, sizeof(text), "%u", def);
  char base[kConfPathSize] = {};
  GetBaseDirectory(base, sizeof(base));
  char file_path[kConfPathSize] = {};
  const int path_len = snprintf(file_path, sizeof(file_path), "%s%c%s", base, '/',
                                file_name != nullptr ? file_name : MC_CONF_FILE_NAME);
  // A path cut short names another file; the settings file is then taken as missing.
  const bool named = path_len > 0 && static_cast<size_t>(path_len) < sizeof(file_path);
  int result = MC_RESULT_FAILED;
  {
    MC_Lock_Guard hold(ConfLock());
    std::string bytes;
    const bool loaded = named && ReadConfFile(file_path, &bytes);
    char found[MC_CONF_VALUE_SIZE] = {};
    if (mc_conf_lookup(loaded ? bytes.data() : nullptr, loaded ? bytes.size() : 0, path, found,
                       sizeof(found)) == MC_RESULT_OK) {
      (void)strcpy_s(text, sizeof(text), found);
      result = MC_RESULT_OK;
    }
  }
  if (out_value != nullptr) *out_value = result == MC_RESULT_OK ? ConfTextToUInt(text) : def;
  return result;
}

uint32_t GetConfUInt(const char* section, const char* key, uint32_t def) {
  if (section == nullptr || key == nullptr) return def;
  // Two segments of 127 characters, the separator and the terminator need 256 bytes, which fit.
  char path[2 * kConfSegmentMax + 4] = {};
  (void)snprintf(path, sizeof(path), "%s\\%s", section, key);
  uint32_t value = def;
  (void)GetConfValue(nullptr, path, &value, def);
  return value;
}
