// Small platform services of the data conference: the CPU record and the
// CPU level screen sharing adapts to, a frame copy that refuses a small
// destination, the black-frame test, the base, documents and trace
// directories, the screen density, and the document model's image factory.
#ifndef DATACONF_MCS_MC_SYSTEM_H
#define DATACONF_MCS_MC_SYSTEM_H

#include <cstddef>
#include <cstdint>

// Filled once from /proc/cpuinfo, the scheduler's CPU set and uname; a
// value the system does not give stays zero.
struct MC_Cpu_Info {
  uint32_t physical_cpus;
  uint32_t logical_cpus;
  uint32_t frequency;  // always 0
  char vendor[32];
  char machine[64];
  char brand[256];
};

void InitializeCpuInfo();
const MC_Cpu_Info* GetCpuInfo();

// The platform configuration store's item holding the CPU level, and the
// level that means "no custom level set".
constexpr uint32_t MC_CPU_LEVEL_CFG_ITEM = 66;
constexpr int32_t MC_CPU_LEVEL_NONE = 10;
void SetCustomCpuLevel(int32_t level);
// The custom level when set, else item 66 of the configuration store
// (default 10).
int32_t GetCpuLevel();

// Copies `src_size` bytes; null (nothing copied) for a source size of 0 or
// a destination smaller than the source.
void* MacroMemcpy(void* dst, size_t dst_size, const void* src, size_t src_size);

// Pixel formats of the black-frame test.
enum MC_Frame_Format : int32_t {
  MC_FRAME_BGRA = 0,  // 4-byte pixels, colour in bytes 0..2
  MC_FRAME_ARGB = 1,  // 4-byte pixels, colour in bytes 1..3
  MC_FRAME_I420 = 4,  // planar 4:2:0, chroma rows of stride / 2
};
// 1 when the frame is black, 0 when not (or for frames of width or height
// below 101, a null buffer or a zero stride). Reads `height` x `stride`
// bytes (1.5 times that for I420) without a length check: callers that
// hold the buffer's length use IsBlackFrameInBuffer.
int IsBlackFrame(const uint8_t* pixels, int32_t format, int32_t width, int32_t height,
                 int32_t stride);
// As IsBlackFrame, and 0 when the geometry does not fit `length` bytes or
// a row of `width` pixels does not fit the stride.
int IsBlackFrameInBuffer(const uint8_t* pixels, size_t length, int32_t format, int32_t width,
                         int32_t height, int32_t stride);

// The base directory ("." until set): the settings file and the default
// trace directory lie below it.
void SetBaseDirectory(const char* path);
void GetBaseDirectory(char* buffer, size_t size);
// The documents directory (platform/os) without a trailing separator, or
// null for a null buffer or one too small.
char* GetDocumentDirectory(char* buffer, size_t size);
// Creates every missing level of `path` ('/' or '\' separators from index 2
// on, mode 0700): 0 when it exists at the end, -1 otherwise.
int CreateDirectories(const char* path);
// 1 when the part before the last '/' is non-empty and holds none of
// * : < > ? |, else 0 (also for texts shorter than 2).
int IsValidPath(const char* path);
void SetTraceDirectory(const char* path);
// The set trace directory, else "<base>/trace" (created).
const char* GetTraceDirectory();

// Dots per inch from the device model: iPad 132, iPhone and iPod touch 163,
// else 160.
float GetDeviceDpi();

// The document model's device-independent bitmap (dataconf/docformat/
// mge_image.h): a new empty image and 0, or null and "not available" when
// memory is short.
class CMgeImage;
constexpr int32_t MC_MGE_IMAGE_UNAVAILABLE = -1;
int32_t CreateMgeImage(CMgeImage** out);

#endif  // DATACONF_MCS_MC_SYSTEM_H
