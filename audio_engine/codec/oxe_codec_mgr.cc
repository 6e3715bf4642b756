/*
 * Keeps one process-wide table of codec descriptors and operation tables, and turns a caller's
 * parameter record into a checked descriptor for a stream. Registration fills the table from the
 * codec's own defaults; the calls after it only read, and no lock is taken here.
 * OXE_Codec_CheckEncParams has to run before OXE_Codec_BuildDescriptor when iRate may be a list
 * index, because only the check turns an index into bit/s. Codec objects are separate allocations
 * that point at the codec's own operation table.
 */
#include "audio_engine/codec/oxe_codec_mgr.h"

#include <string.h>

#include <new>

#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/utility/oxe_log.h"
#include "support/securec/securec.h"

namespace oxe_engine {
namespace {

// Position i here is also position i in CodecTable::opusRates, and position 0 is the fallback of
// OpusRateDesc, so the order matters.
constexpr int32_t kOpusRates[] = {16000, 24000, 48000};
constexpr int32_t kVersionBufferSize = 128;

struct CodecEntry {
  const OXE_CodecOps* ops;
  OXE_CodecDesc desc;
};

struct CodecTable {
  int32_t count;
  CodecEntry entries[OXE_CODEC_MAX_NUM];
  OXE_CodecDesc opusRates[sizeof(kOpusRates) / sizeof(kOpusRates[0])];
};

// Static storage starts zeroed, so a lookup before registration sees a count of 0 and finds
// nothing.
CodecTable g_table;

// Names are compared over the record's 30 bytes, which need not hold a
// terminator.
bool NameEquals(const char* a, const char* b) {
  size_t lengthA = strnlen(a, OXE_CODEC_NAME_LEN);
  size_t lengthB = strnlen(b, OXE_CODEC_NAME_LEN);
  // Comparing the lengths first keeps "opus" from matching a longer name, and keeps memcmp inside
  // a short literal passed to OXE_Codec_GetCodecOps.
  return lengthA == lengthB && memcmp(a, b, lengthA) == 0;
}

bool IsOpus(const char* name) { return NameEquals(name, "opus"); }

const CodecEntry* FindEntry(const char* name) {
  for (int32_t i = 0; i < g_table.count; ++i) {
    if (NameEquals(g_table.entries[i].desc.acCodecName, name)) {
      return &g_table.entries[i];
    }
  }
  return nullptr;
}

// The Opus descriptor for `rate`, else the 16000 Hz one.
const OXE_CodecDesc* OpusRateDesc(int32_t rate) {
  for (size_t i = 0; i < sizeof(kOpusRates) / sizeof(kOpusRates[0]); ++i) {
    if (kOpusRates[i] == rate) {
      return &g_table.opusRates[i];
    }
  }
  return &g_table.opusRates[0];
}

// Sign extension turns a stored 255 into -1 and leaves 0 and 1 alone; the cast in
// OXE_Codec_BuildDescriptor turns -1 back into 255.
int32_t ModeValue(uint8_t stored) { return static_cast<int8_t>(stored); }

void FillParams(const OXE_CodecDesc* desc, OXE_CodecInst* params, OXE_EncoderMode* mode) {
  memcpy_s(params->cCodecName, sizeof(params->cCodecName), desc->acCodecName,
           sizeof(desc->acCodecName));
  params->iChannels = desc->iChannels;
  // The last element is taken as the largest, so a codec's lists must ascend. Opus at 16000 Hz
  // gives 320 samples here and 30000 bit/s below.
  params->iPacketSize = desc->ucFrameSizeNum > 0 && desc->piFrameSizes != nullptr
                            ? desc->piFrameSizes[desc->ucFrameSizeNum - 1]
                            : 0;
  params->iPayloadType = desc->ucDefaultPt;
  params->iRate = desc->ucRateNum > 0 && desc->piRates != nullptr
                      ? desc->piRates[desc->ucRateNum - 1]
                      : 0;
  params->iSampleFreq = desc->usSampleFreq;
  params->iComplexity = desc->iComplexity;
  params->ucFecFlag = desc->ucFec;
  params->ucLossPerc = desc->ucLossPerc;
  // At 8000 Hz, 80 samples are 10 ms; such a size, or the 0 of an absent list, is raised to 160
  // samples, which is 20 ms.
  if (params->iSampleFreq == 8000 && params->iPacketSize <= 80) {
    params->iPacketSize = 160;
  }
  if (mode != nullptr) {
    mode->iDtx = ModeValue(desc->ucDtx);
    mode->iMode2 = ModeValue(desc->ucMode2);
  }
}

bool ListContains(const int32_t* list, int32_t count, int32_t value) {
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == value) {
      return true;
    }
  }
  return false;
}

bool MultipleOfAFrameSize(const OXE_CodecDesc* desc, int32_t packetSize) {
  for (int32_t i = 0; i < desc->ucFrameSizeNum; ++i) {
    int32_t frame = desc->piFrameSizes[i];
    // The test for a positive frame size also guards the modulo against division by zero.
    if (frame > 0 && packetSize % frame == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t OXE_Codec_Mgr_CallBackRegCodec() {
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "Get_OPUS_Addr");
  void* address = nullptr;
  Get_OPUS_Addr(&address);
  const OXE_CodecOps* ops = static_cast<const OXE_CodecOps*>(address);
  if (g_table.count < OXE_CODEC_MAX_NUM) {
    CodecEntry& entry = g_table.entries[g_table.count];
    memset_s(&entry, sizeof(entry), 0, sizeof(entry));
    entry.ops = ops;
    ops->pfnSetDefaults(&entry.desc);
    if (IsOpus(entry.desc.acCodecName)) {
      for (size_t i = 0; i < sizeof(kOpusRates) / sizeof(kOpusRates[0]); ++i) {
        OXE_CodecDesc& desc = g_table.opusRates[i];
        memset_s(&desc, sizeof(desc), 0, sizeof(desc));
        // The rate goes in after the clearing and before the defaults call, because pfnSetDefaults
        // reads it to choose its row. The general entry above leaves it 0 and gets the 16000 Hz
        // row.
        desc.usSampleFreq = static_cast<uint16_t>(kOpusRates[i]);
        ops->pfnSetDefaults(&desc);
      }
    }
    ++g_table.count;
  } else {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "RegCodec OPUS Failed");
  }
  char version[kVersionBufferSize] = {0};
  if (ops->pfnGetVersion(version, sizeof(version)) == 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "opus Version: %s\n", version);
  }
  return 0;
}

// Pointers from OXE_Codec_FindDescriptor lead into this table, so they read as zeroed descriptors
// afterwards. Codec objects keep working, since their operation table is not stored here.
void OXE_Codec_Mgr_Clear() { memset_s(&g_table, sizeof(g_table), 0, sizeof(g_table)); }

int32_t OXE_Codec_GetCount(int32_t* count) {
  if (count == nullptr) {
    return OXE_CODEC_ERR_NULL;
  }
  *count = g_table.count;
  return 0;
}

int32_t OXE_Codec_FindDescriptor(const OXE_CodecInst* params, const OXE_CodecDesc** desc) {
  if (params == nullptr || desc == nullptr) {
    return OXE_CODEC_ERR_NULL;
  }
  const CodecEntry* entry = FindEntry(params->cCodecName);
  if (entry == nullptr) {
    return OXE_CODEC_ERR_NOT_FOUND;
  }
  const OXE_CodecDesc* found =
      IsOpus(params->cCodecName) ? OpusRateDesc(params->iSampleFreq) : &entry->desc;
  if (found->usSampleFreq == 0) {
    return OXE_CODEC_ERR_NOT_FOUND;
  }
  if (found->piFrameSizes == nullptr || found->ucFrameSizeNum == 0 || found->piRates == nullptr ||
      found->ucRateNum == 0) {
    return OXE_CODEC_ERR_NULL;
  }
  *desc = found;
  return 0;
}

int32_t OXE_Codec_GetCodecInfo(int32_t index, OXE_CodecInst* params, OXE_EncoderMode* mode) {
  if (params == nullptr) {
    return OXE_CODEC_ERR_NULL;
  }
  if (index < 0 || index >= g_table.count) {
    return OXE_CODEC_ERR_INVALID;
  }
  const OXE_CodecDesc* desc = &g_table.entries[index].desc;
  if (IsOpus(desc->acCodecName)) {
    // The caller's iSampleFreq is an input here, before FillParams overwrites it, so it must be
    // set; 0 selects the 16000 Hz descriptor.
    desc = OpusRateDesc(params->iSampleFreq);
  }
  FillParams(desc, params, mode);
  return 0;
}

int32_t OXE_Codec_GetDescriptorParams(OXE_CodecInst* params, OXE_EncoderMode* mode) {
  const OXE_CodecDesc* desc = nullptr;
  int32_t result = OXE_Codec_FindDescriptor(params, &desc);
  if (result != 0) {
    return result;
  }
  FillParams(desc, params, mode);
  return 0;
}

int32_t OXE_Codec_CheckEncParams(OXE_CodecInst* params) {
  const OXE_CodecDesc* desc = nullptr;
  // This lookup also rejects a null params, so it must stay ahead of the first dereference.
  int32_t result = OXE_Codec_FindDescriptor(params, &desc);
  if (result != 0) {
    return result;
  }
  // Opus at 16000 Hz with iRate 3 becomes 15000. The rewrite comes before the remaining checks, so
  // it stays in the record even when one of them refuses.
  if (params->iRate >= 0 && params->iRate < desc->ucRateNum) {
    params->iRate = desc->piRates[params->iRate];
  }
  const int64_t rate = params->iSampleFreq;
  const int64_t packet = params->iPacketSize;
  // The general limit is 240 ms, which is 3840 samples at 16000 Hz; it also keeps zero and
  // negative sizes away from the modulo test below.
  if (packet <= 0 || packet > rate / 1000 * 240) {
    return OXE_CODEC_ERR_INVALID;
  }
  if (IsOpus(params->cCodecName)) {
    // The unit scales sample counts from 8000 Hz: at 48000 Hz it is 6, so 960, 1920 and 2880
    // samples pass, which are 20, 40 and 60 ms.
    const int64_t unit = rate / 8000;
    bool durationOk = packet == unit * 160 || packet == unit * 320 || packet == unit * 480;
    bool rateOk = rate == 16000 || rate == 24000 || rate == 48000;
    if (!durationOk || !rateOk) {
      return OXE_CODEC_ERR_INVALID;
    }
  }
  if (!MultipleOfAFrameSize(desc, params->iPacketSize)) {
    return OXE_CODEC_ERR_INVALID;
  }
  if (params->iChannels != desc->iChannels) {
    return OXE_CODEC_ERR_INVALID;
  }
  // 96 to 127 is RTP's dynamic payload type range; outside it only the codec's own default is
  // accepted.
  bool ptOk = (params->iPayloadType >= 96 && params->iPayloadType <= 127) ||
              params->iPayloadType == desc->ucDefaultPt;
  if (!ptOk) {
    return OXE_CODEC_ERR_INVALID;
  }
  if (!ListContains(desc->piRates, desc->ucRateNum, params->iRate)) {
    return OXE_CODEC_ERR_INVALID;
  }
  bool fecOk = params->ucFecFlag <= 1 || params->ucFecFlag == OXE_CODEC_LIB_DEFAULT;
  bool lossOk = params->ucLossPerc <= 100 || params->ucLossPerc == OXE_CODEC_LIB_DEFAULT;
  // A lookup may have fallen back to another rate's descriptor, so the rates are compared again
  // here.
  if (!fecOk || !lossOk || rate != desc->usSampleFreq) {
    return OXE_CODEC_ERR_INVALID;
  }
  return 0;
}

int32_t OXE_Codec_BuildDescriptor(const OXE_CodecInst* params, const OXE_EncoderMode* mode,
                                  OXE_CodecDesc* out) {
  if (out == nullptr) {
    return OXE_CODEC_ERR_NULL;
  }
  const OXE_CodecDesc* desc = nullptr;
  int32_t result = OXE_Codec_FindDescriptor(params, &desc);
  if (result != 0) {
    return result;
  }
  *out = *desc;
  out->iComplexity = params->iComplexity;
  // The value is copied as it stands: an index of 9 would stay 9 and later fail the encoder
  // control's bit-rate check. iPacketSize is not applied, so iEncFrameSize keeps the 20 ms
  // default.
  out->iEncRate = params->iRate;
  out->ucFec = params->ucFecFlag;
  out->ucLossPerc = params->ucLossPerc;
  if (params->iChannels != 0) {
    out->iChannels = params->iChannels;
  }
  if (mode != nullptr) {
    out->ucDtx = static_cast<uint8_t>(mode->iDtx);
    out->ucMode2 = static_cast<uint8_t>(mode->iMode2);
  }
  return 0;
}

int32_t OXE_Codec_GetCodecOps(const char* name, OXE_CodecObject** object) {
  if (name == nullptr || object == nullptr) {
    return OXE_CODEC_ERR_NULL;
  }
  const CodecEntry* entry = FindEntry(name);
  if (entry == nullptr) {
    return OXE_CODEC_ERR_NOT_FOUND;
  }
  OXE_CodecObject* made = new (std::nothrow) OXE_CodecObject();
  if (made == nullptr) {
    return OXE_CODEC_ERR_NULL;
  }
  made->pHandle = nullptr;
  made->pstOps = entry->ops;
  *object = made;
  return 0;
}

// Only the wrapper is released; pHandle must already have gone through the codec's destroy
// operation, or the codec's memory leaks.
void OXE_Codec_FreeObject(OXE_CodecObject* object) { delete object; }

}  // namespace oxe_engine
