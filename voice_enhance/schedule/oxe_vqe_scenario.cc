// Scenario sets: per scenario type, the settings copied into the up and down
// records, after which the cores are re-configured.
#include <cstring>

#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/schedule/oxe_vqe_handle.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"

namespace {

// Takes as parameters only what differs between the up sets; the values fixed here are common to
// them. The target of -20 means -5 dB in 0.25 dB units. `curve` must hold at least
// kAudioVqeVoiceEqGains bytes.
OXE_VqeScenarioUpSet MakeUp(uint8_t guard, uint8_t maxGain, const int8_t* curve) {
  OXE_VqeScenarioUpSet s{};
  s.guardSwitch = guard;
  s.aPosterioriSwitch = 1;
  s.auxUnitSwitch = 1;
  s.targetLevel = -20;
  s.maxGain = maxGain;
  std::memcpy(s.curve, curve, kAudioVqeVoiceEqGains);
  return s;
}

OXE_VqeScenarioDownSet MakeDown(uint8_t eq, uint8_t bandCut, int8_t target, const int8_t* curve) {
  OXE_VqeScenarioDownSet s{};
  s.eqSwitch = eq;
  s.bandCut = bandCut;
  s.targetLevel = target;
  std::memcpy(s.curve, curve, kAudioVqeVoiceEqGains);
  return s;
}

}  // namespace

const OXE_VqeScenarioUpSet& OXE_VqeScenarioUp(uint32_t type) {
  // Built once on the first call, which the language makes thread-safe, and kept until the program
  // ends, so callers may hold the reference. The gain limits 60 and 48 are 15 dB and 12 dB.
  static const OXE_VqeScenarioUpSet kDefault = MakeUp(1, 60, kAudioVqeVoiceUpCurveDefault);
  static const OXE_VqeScenarioUpSet kType3 = MakeUp(0, 48, kAudioVqeVoiceUpCurveType3);
  return type == 3 ? kType3 : kDefault;
}

const OXE_VqeScenarioDownSet& OXE_VqeScenarioDown(uint32_t type) {
  static const OXE_VqeScenarioDownSet kDefault =
      MakeDown(0, 0, -32, kAudioVqeVoiceDownCurveDefault);
  static const OXE_VqeScenarioDownSet kType3 = MakeDown(1, 1, -20, kAudioVqeVoiceDownCurveType3);
  // Types 1 and 2 share the default set with unknown types.
  return type == 3 ? kType3 : kDefault;
}

// Overwrites only the fields a set carries; the rest of the record keeps its earlier settings and
// goes to the core with them.
void OXE_Vqe_SetParamByScenarioType(QZ_VQE_Handle* handle, const OXE_VqeScenarioUpSet& set) {
  AudioVqeVoiceParam* p = handle->upParam;
  p->guardSwitch = set.guardSwitch;
  p->aec.aPosterioriSwitch[0] = set.aPosterioriSwitch;
  p->aec.auxUnitSwitch = set.auxUnitSwitch;
  // The block holds bytes, so a negative level is stored in two's complement: -20 becomes 236.
  p->olcBlock[kAudioVqeVoiceOlcTargetLevel] = static_cast<uint8_t>(set.targetLevel);
  p->olcBlock[kAudioVqeVoiceOlcMaxGain] = set.maxGain;
  std::memcpy(p->eq.gains, set.curve, kAudioVqeVoiceEqGains);
  // The record is already changed here, so it keeps the new values even when the core returns an
  // error.
  const int32_t ret = AudioVqeVoiceSetParam(handle->upCore, p);
  VQE_LOG(kAudioVqeVoiceLogInfo, "OXE_Vqe_SetParam nUpRet:%d, ", ret);
}

void OXE_Vqe_SetDownParamByScenarioType(QZ_VQE_Handle* handle,
                                        const OXE_VqeScenarioDownSet& set) {
  AudioVqeVoiceParam* p = handle->downParam;
  p->downSwitch[3] = set.eqSwitch;
  p->aec.highCut = set.bandCut;
  // Unlike the up set, a down set has no maximum gain, so that byte of the block stays as it was.
  p->olcBlock[kAudioVqeVoiceOlcTargetLevel] = static_cast<uint8_t>(set.targetLevel);
  std::memcpy(p->eq.gains, set.curve, kAudioVqeVoiceEqGains);
  const int32_t ret = AudioVqeVoiceDownSetParam(handle->downCore, p);
  VQE_LOG(kAudioVqeVoiceLogInfo, "OXE_Vqe_SetParam nDownRet:%d", ret);
}
