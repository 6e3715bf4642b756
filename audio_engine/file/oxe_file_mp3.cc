// Compressed audio files (format 3): the platform's extended audio file
// service decodes them to 16 kHz mono 16-bit PCM, read in 10 ms blocks from
// a reader slot of the file's own (oxe_ext_audio_file.h). Reading only, and
// only from a file path.
//
// At the end of the file the reader has already rewound and read the first
// block; that block is kept and handed out by the next read, so a file that
// loops plays whole every time instead of losing its first 10 ms.
#include <string.h>

#include <new>

#include "audio_engine/file/oxe_ext_audio_file.h"
#include "audio_engine/file/oxe_file_format.h"
#include "audio_engine/utility/oxe_log.h"

namespace oxe_file {
namespace {

#define CF_LOG(level, ...) OXE_LOG(OXE_LOG_MEDIAENGINE, (level), __VA_ARGS__)

constexpr int32_t kCfRate = 16000;
constexpr int32_t kCfChannels = 1;
constexpr int32_t kCfBlockSamples = kCfRate / 100;

struct CfCompressed {
  Format base;
  int32_t slot = -1;
  bool held = false;  // `first` holds the rewound file's first block
  int16_t first[kCfBlockSamples];
};

CfCompressed* CfAs(Format* format) { return reinterpret_cast<CfCompressed*>(format); }

// One block into `out`, the tail past what the reader delivered silenced.
int32_t CfReadBlock(CfCompressed* cf, int16_t* out, bool* ended) {
  OXE_ExtPcmBuffer buffer{};
  buffer.psData = out;
  buffer.iCapacity = kCfBlockSamples * 2;
  buffer.iFrequency = kCfRate;
  const int32_t status = OXE_IOS_ExtAudioFileRead(&buffer, cf->slot);
  if (status != OXE_EXT_AUDIO_FILE_OK) return OXE_FILE_RES_IO;
  int32_t bytes = buffer.iBytes;
  if (bytes < 0) bytes = 0;
  if (bytes > buffer.iCapacity) bytes = buffer.iCapacity;
  memset(reinterpret_cast<uint8_t*>(out) + bytes, 0, static_cast<size_t>(buffer.iCapacity - bytes));
  *ended = (buffer.iFlags & OXE_EXT_AUDIO_FILE_FLAG_END) != 0;
  // An end with nothing after the rewind is an empty file: nothing to hold.
  if (*ended && bytes == 0) return OXE_FILE_RES_END;
  return OXE_FILE_RES_OK;
}

int32_t CfRead(Format* format, int16_t* out) {
  CfCompressed* cf = CfAs(format);
  if (cf->held) {
    memcpy(out, cf->first, sizeof(cf->first));
    cf->held = false;
    return OXE_FILE_RES_OK;
  }
  bool ended = false;
  const int32_t result = CfReadBlock(cf, out, &ended);
  if (result != OXE_FILE_RES_OK || !ended) return result;
  memcpy(cf->first, out, sizeof(cf->first));
  memset(out, 0, sizeof(cf->first));
  cf->held = true;
  return OXE_FILE_RES_END;
}

int32_t CfWrite(Format*, const int16_t*, const int16_t*) { return -1; }

void CfDestroy(Format* format) {
  CfCompressed* cf = CfAs(format);
  if (cf == nullptr) return;
  OXE_IOS_ExtAudioFileClose(cf->slot);
  delete cf;
}

const FormatOps kCfOps = {
    .read = CfRead,
    .write = CfWrite,
    .destroy = CfDestroy,
};

}  // namespace

int32_t CompressedCreate(const OXE_FileOpenParams* params, int32_t direction, Format** format) {
  CF_LOG(OXE_LOG_API, "in");
  if (params == nullptr || format == nullptr) return OXE_FILE_RES_PARAM;
  if (direction != OXE_FILE_DIR_READ) {
    CF_LOG(OXE_LOG_ERR, "enMode error");
    return OXE_FILE_RES_PARAM;
  }
  if (params->stDesc.iType != OXE_FILE_SRC_PATH || params->stDesc.pData == nullptr) {
    CF_LOG(OXE_LOG_ERR, "enType error");
    return OXE_FILE_RES_PARAM;
  }
  CfCompressed* cf = new (std::nothrow) CfCompressed();
  if (cf == nullptr) {
    CF_LOG(OXE_LOG_ERR, "OXE_malloz error");
    return OXE_FILE_RES_NOMEM;
  }
  cf->base.ops = &kCfOps;
  cf->base.direction = direction;
  cf->base.desc = params->stDesc;
  cf->base.channels = kCfChannels;
  cf->base.bits = 16;
  if (OXE_IOS_ExtAudioFileTakeSlot(&cf->slot) != OXE_EXT_AUDIO_FILE_OK) {
    CF_LOG(OXE_LOG_ERR, "no free reader slot");
    delete cf;
    return OXE_FILE_RES_IO;
  }
  const char* path = static_cast<const char*>(params->stDesc.pData);
  if (OXE_IOS_ExtAudioFileOpen(path, kCfRate, kCfChannels, cf->slot) != OXE_EXT_AUDIO_FILE_OK) {
    CfDestroy(&cf->base);
    return OXE_FILE_RES_IO;
  }
  cf->base.rate = kCfRate;
  *format = &cf->base;
  CF_LOG(OXE_LOG_API, "out");
  return OXE_FILE_RES_OK;
}

}  // namespace oxe_file
