// The outer interface: argument checks and call logging in front of the
// inner OXE_Vqe_ layer.
#include "voice_enhance/schedule/qz_vqe_api.h"

#include "voice_enhance/schedule/oxe_vqe_log.h"

namespace {

// Faults visible in the arguments become small positive codes here; the rest goes to an OXE_Vqe_
// function, whose result comes back unchanged except for two codes of the frame call. No state is
// kept in this layer: the handle is passed straight through, so whether an instance is initialised
// is decided below. Create, flush, destroy and version calls make no pointer check of their own,
// so a null argument there is answered with a negative inner code. kApiInfo is the level of every
// line logged here.
constexpr uint32_t kApiInfo = kAudioVqeVoiceLogInfo;

}  // namespace

int32_t QZ_VQE_CreateHandle(QZ_VQE_Handle** handle) { return OXE_Vqe_CreateHandle(handle); }

int32_t QZ_VQE_LogConfig(int32_t levelMask, OXE_VqeLogOutput output) {
  return OXE_Vqe_LogConfig(levelMask, output);
}

int32_t QZ_VQE_SetRouteMode(QZ_VQE_Handle* handle, uint32_t mode) {
  VQE_LOG(kApiInfo, "QZ_VQE_SetRouteMode begin mode %d", static_cast<int>(mode));
  if (handle == nullptr) return 1;
  return OXE_Vqe_SetRouteMode(handle, mode);
}

int32_t QZ_VQE_SetMusicMode(QZ_VQE_Handle* handle, uint32_t mode) {
  VQE_LOG(kApiInfo, "QZ_VQE_SetMusicMode begin mode %d", static_cast<int>(mode));
  if (handle == nullptr) return 1;
  return OXE_Vqe_SetMusicMode(handle, mode);
}

int32_t QZ_VQE_SetScenarioType(QZ_VQE_Handle* handle, uint32_t type) {
  VQE_LOG(kApiInfo, "QZ_VQE_SetScenarioType begin type %d", static_cast<int>(type));
  if (handle == nullptr) return 1;
  return OXE_Vqe_SetScenarioType(handle, type);
}

int32_t QZ_VQE_Init(QZ_VQE_Handle* handle, uint64_t config) {
  VQE_LOG(kApiInfo, "QZ_VQE_Init begin");
  if (handle == nullptr) {
    VQE_LOG(kApiInfo, "QZ_VQE_Init handle is null ");
    return 1;
  }
  // Unpacks what QZ_VQE_INIT_CONFIG packed: 0x010100003E80 gives rate 0x3E80 = 16000, one
  // microphone and one reference. Bits 48 to 63 are ignored, and the two counts are not
  // range-checked here but by the inner call.
  const uint32_t rate = static_cast<uint32_t>(config & 0xFFFFFFFFu);
  const uint8_t mics = static_cast<uint8_t>((config >> 32) & 0xFFu);
  const uint8_t refs = static_cast<uint8_t>((config >> 40) & 0xFFu);
  if (rate != 16000 && rate != 48000) {
    VQE_LOG(kApiInfo, "QZ_VQE_Init sampleRate err %d", static_cast<int>(rate));
    return 2;
  }
  VQE_LOG(kApiInfo, "QZ_VQE_Init micNum:%d, refNum:%d", mics, refs);
  return OXE_Vqe_Init(handle, rate, mics, refs);
}

int32_t QZ_VQE_Flush_Cache(QZ_VQE_Handle* handle) {
  VQE_LOG(kApiInfo, "QZ_VQE_Flush_Cache begin");
  return OXE_Vqe_Flush_Cache(handle);
}

int32_t QZ_VQE_Apply(QZ_VQE_Handle* handle, const QZ_VQE_ApplyBuffers* buffers) {
  if (buffers == nullptr) {
    VQE_LOG(kApiInfo, "QZ_VQE_Apply param is null");
    return 1;
  }
  if (handle == nullptr) {
    VQE_LOG(kApiInfo, "QZ_VQE_Apply handle is null");
    return 1;
  }
  if (buffers->micInBuff == nullptr || buffers->refInBuff == nullptr) {
    VQE_LOG(kApiInfo, "QZ_VQE_Apply micInBuff refInBuff is null");
    return 5;
  }
  const int32_t code = OXE_Vqe_Apply(handle, buffers);
  // Two inner failures get positive codes of this layer; other negative codes, such as -196 for a
  // frame before initialisation, reach the caller as they are.
  if (code == -128) return 12;
  if (code == -1133) return 13;
  return code;
}

int32_t QZ_VQE_Destroy(QZ_VQE_Handle* handle) {
  VQE_LOG(kApiInfo, "QZ_VQE_Destroy");
  return OXE_Vqe_Destroy(handle);
}

int32_t QZ_VQE_GetVersion(char* version, uint32_t versionLen, char* buildTime,
                          uint32_t buildTimeLen) {
  return OXE_Vqe_GetVersion(version, versionLen, buildTime, buildTimeLen);
}

int32_t QZ_VQE_SetAECStatus(QZ_VQE_Handle* handle, uint32_t status) {
  if (handle == nullptr) return 1;
  // The handle is tested first, so a null handle with status 2 answers 1, not 6.
  if (status >= 2) return 6;
  return OXE_Vqe_SetAECStatus(handle, status);
}

int32_t QZ_VQE_SetNRStatus(QZ_VQE_Handle* handle, uint32_t status) {
  VQE_LOG(kApiInfo, "QZ_VQE_SetNRStatus status %d", static_cast<int>(status));
  if (handle == nullptr) return 1;
  if (status >= 2) return 9;
  // The last argument selects the up channel, so this switch acts on the capture-side core.
  return OXE_Vqe_SetPMWFStatus(handle, status, 1);
}

int32_t QZ_VQE_LoadAIParams(QZ_VQE_Handle* handle, const QZ_VQE_AIParams* params) {
  if (params == nullptr) {
    VQE_LOG(kApiInfo, "QZ_VQE_LoadAIParams is null");
    return 11;
  }
  VQE_LOG(kApiInfo, "QZ_VQE_LoadAIParams type %d buffLen %d", params->aiType, params->buffLen);
  // The record is checked in full before the handle, so a bad record passed with a null handle
  // answers 11. The sign test on buffLen below also keeps negative lengths from going further.
  if (params->aiType < 1 || params->aiType > 3) {
    VQE_LOG(kApiInfo, "QZ_VQE_LoadAIParams aiType error");
    return 11;
  }
  if (params->buffer == nullptr) {
    VQE_LOG(kApiInfo, "QZ_VQE_LoadAIParams is null");
    return 11;
  }
  if (params->buffLen <= 0) {
    VQE_LOG(kApiInfo, "QZ_VQE_LoadAIParams buffLen == 0");
    return 11;
  }
  if (handle == nullptr) {
    VQE_LOG(kApiInfo, "QZ_VQE_LoadAIParams handle == 0");
    return 1;
  }
  return OXE_Vqe_SetAIParams(handle, params->aiType, params->buffer, params->buffLen);
}

int32_t QZ_VQE_SetRecordFreq(QZ_VQE_Handle* handle, uint32_t rate) {
  VQE_LOG(kApiInfo, "QZ_VQE_SetRecordFreq RecordFreq %d", static_cast<int>(rate));
  if (handle == nullptr) return 1;
  return OXE_Vqe_SetRecordFreq(handle, rate);
}
