// The data conference's settings file "conf.xml" from arbitrary bytes, as
// the conference reads it: looked up in memory by fixed paths and by a path
// of the input's own (text cut to a buffer of any size), then written as the
// file in the base directory and read back as the conference takes its MTU
// (the file read, the lookup, the text's conversion to a number and its
// clamping to the segment size). Never a crash, an out-of-bounds read or an
// unterminated text; a cut text is a prefix of the whole; the number read
// from the file is the one the text gives; the segment size stays in range.
//
// Input: the file's bytes; optionally a NUL byte, then the lookup path
// (segments separated by '\'; its last byte also sizes the small buffer).
// The settings' XML parser is the system's tinyxml2 library, which carries
// no coverage of its own: what is measured here is the lookup around it.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dataconf/mcs/mc_conf.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/mcs/mc_system.h"

namespace {

constexpr size_t kMaxPath = 1024;

// The number a settings text stands for: its leading decimal digits,
// UINT32_MAX once they pass it.
uint32_t DigitsValue(const char* text) {
  uint64_t value = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

// A base directory of this process's own, removed at exit: in memory where
// the system has such a folder (a file rewritten on disk each run costs the
// fuzzer nine in ten of its runs).
std::string& ConfPath() {
  static std::string* path = [] {
    char shm[] = "/dev/shm/dataconf_conf_fuzz_XXXXXX";
    char tmp[] = "/tmp/dataconf_conf_fuzz_XXXXXX";
    const char* dir = mkdtemp(shm);
    if (dir == nullptr) dir = mkdtemp(tmp);
    if (dir == nullptr) __builtin_trap();
    SetBaseDirectory(dir);
    auto* p = new std::string(std::string(dir) + "/" + MC_CONF_FILE_NAME);
    static std::string base = dir;
    atexit([] {
      std::remove(ConfPath().c_str());
      rmdir(base.c_str());
    });
    return p;
  }();
  return *path;
}

void Lookup(const char* bytes, size_t size, const char* path, size_t small) {
  char text[MC_CONF_VALUE_SIZE];
  char cut[MC_CONF_VALUE_SIZE];
  const int whole = mc_conf_lookup(bytes, size, path, text, sizeof(text));
  const int part = mc_conf_lookup(bytes, size, path, cut, small);
  if (whole != part) __builtin_trap();
  if (whole != MC_RESULT_OK) return;
  const size_t length = strnlen(text, sizeof(text));
  if (length == sizeof(text) || strnlen(cut, small) == small) __builtin_trap();
  if (strncmp(text, cut, small - 1) != 0 || strlen(cut) != std::min(length, small - 1)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MC_CONF_MAX_FILE_BYTES + kMaxPath) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = memchr(data, 0, size);
  const size_t fileSize = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  std::string path;
  if (nul != nullptr) path.assign(bytes + fileSize + 1, std::min(size - fileSize - 1, kMaxPath));
  path.resize(strnlen(path.c_str(), path.size()));
  const size_t small = 1 + (path.empty() ? 0 : static_cast<uint8_t>(path.back()) % 16);

  static const char* const kPaths[] = {"ms\\mtu", "ms", "a\\b\\c", "", "\\", "ms\\\\mtu"};
  for (const char* fixed : kPaths) Lookup(bytes, fileSize, fixed, small);
  if (!path.empty()) Lookup(bytes, fileSize, path.c_str(), small);

  // The file as the conference reads it.
  FILE* file = std::fopen(ConfPath().c_str(), "wb");
  if (file == nullptr) __builtin_trap();
  if (fileSize > 0 && std::fwrite(bytes, 1, fileSize, file) != fileSize) __builtin_trap();
  std::fclose(file);
  char text[MC_CONF_VALUE_SIZE];
  const bool found = fileSize <= MC_CONF_MAX_FILE_BYTES &&
                     mc_conf_lookup(bytes, fileSize, "ms\\mtu", text, sizeof(text)) == MC_RESULT_OK;
  uint32_t value = 0;
  const int read = GetConfValue(nullptr, "ms\\mtu", &value, MC_MTU_DEFAULT);
  if ((read == MC_RESULT_OK) != found) __builtin_trap();
  if (value != (found ? DigitsValue(text) : MC_MTU_DEFAULT)) __builtin_trap();
  if (GetConfUInt("ms", "mtu", MC_MTU_DEFAULT) != value) __builtin_trap();
  mc_reset_max_segment_size();
  const uint16_t segment = get_max_segment_size();
  if (segment < MC_MTU_MIN - MC_SEGMENT_OVERHEAD || segment > MC_MTU_MAX - MC_SEGMENT_OVERHEAD) {
    __builtin_trap();
  }
  return 0;
}
