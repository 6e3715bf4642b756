#include "dataconf/mcs/mc_system.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_result.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/device_profile.h"
#include "platform/os/documents_directory.h"
#include "support/securec/securec.h"

namespace {

constexpr size_t kSystemDirSize = 1024;
constexpr int32_t kBlackMinSide = 101;
constexpr uint8_t kDarkLimit = 16;
constexpr uint8_t kChromaNeutral = 128;

MC_Cpu_Info g_mc_cpu_info = {};
std::once_flag g_mc_cpu_once;
std::atomic<int32_t> g_mc_custom_cpu_level{MC_CPU_LEVEL_NONE};

std::mutex g_mc_dir_lock;
char g_mc_base_dir[kSystemDirSize] = ".";
char g_mc_trace_dir[kSystemDirSize] = {};

// "key<spaces>: value" lines of /proc/cpuinfo.
bool CpuInfoValue(const char* line, const char* key, std::string* value) {
  const size_t key_len = strlen(key);
  if (strncmp(line, key, key_len) != 0) return false;
  const char* colon = strchr(line + key_len, ':');
  if (colon == nullptr) return false;
  for (const char* c = line + key_len; c < colon; ++c) {
    if (*c != ' ' && *c != '\t') return false;
  }
  std::string text(colon + 1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  *value = text;
  return true;
}

void ReadProcCpuInfo(MC_Cpu_Info* info) {
  FILE* file = fopen("/proc/cpuinfo", "r");
  if (file == nullptr) return;
  char line[512];
  std::string value;
  std::string physical_id;
  std::set<std::pair<std::string, std::string>> cores;
  while (fgets(line, sizeof(line), file) != nullptr) {
    if (info->vendor[0] == '\0' && CpuInfoValue(line, "vendor_id", &value)) {
      (void)strncpy_s(info->vendor, sizeof(info->vendor), value.c_str(), sizeof(info->vendor) - 1);
    } else if (info->brand[0] == '\0' && CpuInfoValue(line, "model name", &value)) {
      (void)strncpy_s(info->brand, sizeof(info->brand), value.c_str(), sizeof(info->brand) - 1);
    } else if (CpuInfoValue(line, "physical id", &value)) {
      physical_id = value;
    } else if (CpuInfoValue(line, "core id", &value)) {
      cores.insert(std::make_pair(physical_id, value));
    }
  }
  fclose(file);
  info->physical_cpus = static_cast<uint32_t>(cores.size());
}

uint32_t LogicalCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<uint32_t>(CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<uint32_t>(online) : 0;
}

// Any non-zero byte among 4 consecutive Y bytes of a probe row or the row
// below it.
bool I420ProbesDark(const uint8_t* pixels, int32_t height, int32_t stride) {
  const int64_t a = stride;
  const int64_t q = height / 4;
  for (int64_t k = 0; k < 3; ++k) {
    const int64_t row = (k + 1) * q - 4;
    const int64_t offset = ((k + 1) * a) / 4 + 20 + 24 * k;
    for (int64_t r = row; r <= row + 1; ++r) {
      for (int64_t i = 0; i < 4; ++i) {
        if (pixels[r * a + offset + i] != 0) return false;
      }
    }
  }
  return true;
}

int I420IsBlack(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  if (!I420ProbesDark(pixels, height, stride)) return 0;
  const int64_t luma = static_cast<int64_t>(height) * stride;
  const uint8_t* u_plane = pixels + luma;
  const uint8_t* v_plane = pixels + luma + luma / 4;
  const int64_t chroma_stride = stride / 2;
  for (int64_t r = 0; r < height; ++r) {
    for (int64_t c = 0; c < width; ++c) {
      if (pixels[r * stride + c] != 0) return 0;
      const int64_t at = (r / 2) * chroma_stride + c / 2;
      if (u_plane[at] != kChromaNeutral || v_plane[at] != kChromaNeutral) return 0;
    }
  }
  return 1;
}

bool PixelDark(const uint8_t* colour) {
  return colour[0] < kDarkLimit && colour[1] < kDarkLimit && colour[2] < kDarkLimit;
}
bool PixelBright(const uint8_t* colour) {
  return colour[0] >= kDarkLimit && colour[1] >= kDarkLimit && colour[2] >= kDarkLimit;
}

int RgbIsBlack(const uint8_t* pixels, int32_t format, int32_t width, int32_t height,
               int32_t stride) {
  const int64_t colour = format == MC_FRAME_ARGB ? 1 : 0;
  const int64_t a = stride;
  const int64_t q = height / 4;
  for (int64_t k = 0; k < 3; ++k) {
    const int64_t row = (k + 1) * q - 4;
    const int64_t offset = ((k + 1) * a) / 4 + 96 + 100 * k;
    for (int64_t r = row; r <= row + 1; ++r) {
      for (int64_t i = 0; i < 4; ++i) {
        if (!PixelDark(pixels + r * a + offset + 4 * i + colour)) return 0;
      }
    }
  }
  const int64_t span = static_cast<int64_t>(width) - 40;
  const int64_t limit = static_cast<int64_t>(static_cast<double>(span * span) * 0.01) / 16;
  int64_t bright = 0;
  for (int64_t r = 20; r < static_cast<int64_t>(height) - 20; r += 4) {
    for (int64_t off = 0; off < span; off += 4) {
      if (PixelBright(pixels + r * a + off + colour) && ++bright > limit) return 0;
    }
  }
  return 1;
}

int CreateOneDirectory(const char* path) {
  struct stat st = {};
  if (stat(path, &st) == 0) return S_ISDIR(st.st_mode) ? MC_RESULT_OK : MC_RESULT_FAILED;
  if (mkdir(path, 0700) == 0 || errno == EEXIST) return MC_RESULT_OK;
  return MC_RESULT_FAILED;
}

}  // namespace

void InitializeCpuInfo() {
  std::call_once(g_mc_cpu_once, [] {
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=== InitializeCpuInfo. begin.";
    MC_Cpu_Info info = {};
    ReadProcCpuInfo(&info);
    info.logical_cpus = LogicalCpuCount();
    struct utsname name = {};
    if (uname(&name) == 0) {
      (void)strncpy_s(info.machine, sizeof(info.machine), name.machine, sizeof(info.machine) - 1);
    }
    info.frequency = 0;
    g_mc_cpu_info = info;
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=== InitializeCpuInfo. end.";
  });
}

const MC_Cpu_Info* GetCpuInfo() {
  InitializeCpuInfo();
  return &g_mc_cpu_info;
}

void SetCustomCpuLevel(int32_t level) {
  g_mc_custom_cpu_level.store(level);
  MC_LOG(MC_LOG_INFO) << "[TCAS]" << "==System::SetCustomCpuLevel, level:" << level;
}

int32_t GetCpuLevel() {
  const int32_t custom = g_mc_custom_cpu_level.load();
  if (custom != MC_CPU_LEVEL_NONE) return custom;
  return WujGetGlobalInt32CfgWithDefVal(MC_CPU_LEVEL_CFG_ITEM, MC_CPU_LEVEL_NONE);
}

void* MacroMemcpy(void* dst, size_t dst_size, const void* src, size_t src_size) {
  if (src_size == 0 || dst_size < src_size || dst == nullptr || src == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAS]" << "MacroMemcpy, srcSize < 0 or dstSize <= srcSize dstSize:"
                         << static_cast<unsigned long>(dst_size) << ", srcSize:"
                         << static_cast<unsigned long>(src_size);
    return nullptr;
  }
  MC_LOG(MC_LOG_DEBUG) << "[TCAS]" << "MacroMemcpy, SIMD_SSE_NONE - memcpy_s.";
  const errno_t ret = memcpy_s(dst, dst_size, src, src_size);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  return dst;
}

int IsBlackFrame(const uint8_t* pixels, int32_t format, int32_t width, int32_t height,
                 int32_t stride) {
  if (pixels == nullptr || width < kBlackMinSide || height < kBlackMinSide || stride <= 0) return 0;
  if (format == MC_FRAME_I420) return I420IsBlack(pixels, width, height, stride);
  if (format == MC_FRAME_BGRA || format == MC_FRAME_ARGB) {
    return RgbIsBlack(pixels, format, width, height, stride);
  }
  return 1;
}

int IsBlackFrameInBuffer(const uint8_t* pixels, size_t length, int32_t format, int32_t width,
                         int32_t height, int32_t stride) {
  if (pixels == nullptr || width < kBlackMinSide || height < kBlackMinSide || stride <= 0) return 0;
  const uint64_t plane = static_cast<uint64_t>(height) * static_cast<uint64_t>(stride);
  if (format == MC_FRAME_I420) {
    if (static_cast<uint64_t>(width) > static_cast<uint64_t>(stride) || plane + plane / 2 > length) {
      return 0;
    }
  } else if (format == MC_FRAME_BGRA || format == MC_FRAME_ARGB) {
    if (static_cast<uint64_t>(width) * 4 > static_cast<uint64_t>(stride) || plane > length) return 0;
  }
  return IsBlackFrame(pixels, format, width, height, stride);
}

void SetBaseDirectory(const char* path) {
  std::lock_guard<std::mutex> hold(g_mc_dir_lock);
  (void)strncpy_s(g_mc_base_dir, sizeof(g_mc_base_dir), path != nullptr && path[0] != '\0' ? path : ".",
                  sizeof(g_mc_base_dir) - 1);
}

void GetBaseDirectory(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  std::lock_guard<std::mutex> hold(g_mc_dir_lock);
  (void)strncpy_s(buffer, size, g_mc_base_dir, size - 1);
}

char* GetDocumentDirectory(char* buffer, size_t size) {
  if (buffer == nullptr) {
    fprintf(stderr, "GetDocumentDirectory error : parameter dir is NULL\n");
    return nullptr;
  }
  const std::string dir = platform::DocumentsDirectory();
  if (dir.empty() || dir.size() >= size) return nullptr;
  (void)strcpy_s(buffer, size, dir.c_str());
  const size_t len = dir.size();
  if (len > 1 && (buffer[len - 1] == '/' || buffer[len - 1] == '\\')) buffer[len - 1] = '\0';
  return buffer;
}

int CreateDirectories(const char* path) {
  if (path == nullptr || path[0] == '\0') return MC_RESULT_FAILED;
  char copy[kSystemDirSize] = {};
  (void)strncpy_s(copy, sizeof(copy), path, sizeof(copy) - 1);
  for (size_t i = 2; copy[i - 1] != '\0' && copy[i] != '\0'; ++i) {
    if (copy[i] != '/' && copy[i] != '\\') continue;
    copy[i] = '\0';
    if (CreateOneDirectory(copy) != MC_RESULT_OK) return MC_RESULT_FAILED;
    copy[i] = '/';
  }
  return CreateOneDirectory(copy);
}

int IsValidPath(const char* path) {
  if (path == nullptr || strlen(path) < 2) return 0;
  const char* slash = strrchr(path, '/');
  const size_t len = slash != nullptr ? static_cast<size_t>(slash - path) : strlen(path);
  if (len == 0) return 0;
  for (size_t i = 0; i < len; ++i) {
    if (strchr("*:<>?|", path[i]) != nullptr) return 0;
  }
  return 1;
}

void SetTraceDirectory(const char* path) {
  std::lock_guard<std::mutex> hold(g_mc_dir_lock);
  (void)memset_s(g_mc_trace_dir, sizeof(g_mc_trace_dir), 0, sizeof(g_mc_trace_dir));
  if (path == nullptr || path[0] == '\0' || IsValidPath(path) == 0) return;
  (void)strncpy_s(g_mc_trace_dir, sizeof(g_mc_trace_dir), path, sizeof(g_mc_trace_dir) - 1);
  (void)CreateDirectories(g_mc_trace_dir);
}

const char* GetTraceDirectory() {
  std::lock_guard<std::mutex> hold(g_mc_dir_lock);
  if (g_mc_trace_dir[0] == '\0') {
    // A base too long for "<base>/trace" leaves the trace directory cut;
    // CreateDirectories then makes what the cut path names.
    const int len = snprintf(g_mc_trace_dir, sizeof(g_mc_trace_dir), "%.1016s%c%s", g_mc_base_dir, '/', "trace");
    if (len < 0) g_mc_trace_dir[0] = '\0';
    (void)CreateDirectories(g_mc_trace_dir);
  }
  return g_mc_trace_dir;
}

float GetDeviceDpi() {
  const std::string model = platform::CurrentDeviceProfile().machine;
  if (model.rfind("iPad", 0) == 0) return 132.0f;
  if (model.rfind("iPhone", 0) == 0 || model.rfind("iPod touch", 0) == 0) return 163.0f;
  return 160.0f;
}
