// Made by tests/exercise/gen_calls.py from the headers: do not edit; change the
// generator (or the hand-written operations) and run it again.
// One breadth operation per flat function of the engine interface the worlds do
// not call themselves: arguments chosen by type and name, the answer checked.
#include "tests/exercise/exercise_args.h"

#include <cstring>
#include <string>

namespace exercise {
namespace {

void Call_OXE_V_Engine_SetCameraMode(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_SetCameraMode", std::to_string(static_cast<int64_t>(v0)), [&] { return OXE_V_Engine_SetCameraMode(v0); }));
  ExpectEngineCode("OXE_V_Engine_SetCameraMode", answer);
}

void Call_OXE_V_Engine_GetCodecCount(OpContext& c) {
  Args a(c);
  uint32_t* v0 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_GetCodecCount", Ptr(v0), [&] { return OXE_V_Engine_GetCodecCount(v0); }));
  ExpectEngineCode("OXE_V_Engine_GetCodecCount", answer);
}

void Call_OXE_V_Engine_EnumCodec(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  OXE_V_CODEC_CAPABILITY* v1 = static_cast<OXE_V_CODEC_CAPABILITY*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_EnumCodec", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + Ptr(v1), [&] { return OXE_V_Engine_EnumCodec(v0, v1); }));
  ExpectEngineCode("OXE_V_Engine_EnumCodec", answer);
}

void Call_OXE_V_Engine_GetAlgoAbility(OpContext& c) {
  Args a(c);
  OXE_V_ALGO_ABILITY* v0 = static_cast<OXE_V_ALGO_ABILITY*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_GetAlgoAbility", Ptr(v0), [&] { return OXE_V_Engine_GetAlgoAbility(v0); }));
  ExpectEngineCode("OXE_V_Engine_GetAlgoAbility", answer);
}

void Call_OXE_V_Engine_AlgoUninit(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_AlgoUninit", std::to_string(static_cast<int64_t>(v0)), [&] { return OXE_V_Engine_AlgoUninit(v0); }));
  ExpectEngineCode("OXE_V_Engine_AlgoUninit", answer);
}

void Call_OXE_V_Engine_GetAlgoInfo(OpContext& c) {
  Args a(c);
  OXE_V_ALGO_INFO* v0 = static_cast<OXE_V_ALGO_INFO*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_GetAlgoInfo", Ptr(v0), [&] { return OXE_V_Engine_GetAlgoInfo(v0); }));
  ExpectEngineCodeOr("OXE_V_Engine_GetAlgoInfo", answer, {1});
}

void Call_OXE_V_Engine_SetOptimalFlowEnable(OpContext& c) {
  Args a(c);
  const int32_t v0 = a.I32();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_SetOptimalFlowEnable", std::to_string(static_cast<int64_t>(v0)), [&] { return OXE_V_Engine_SetOptimalFlowEnable(v0); }));
  ExpectEngineCode("OXE_V_Engine_SetOptimalFlowEnable", answer);
}

void Call_OXE_V_Engine_UnRegisterCodecEngine(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_UnRegisterCodecEngine", std::string(), [&] { return OXE_V_Engine_UnRegisterCodecEngine(); }));
  ExpectEngineCode("OXE_V_Engine_UnRegisterCodecEngine", answer);
}

void Call_OXE_V_Hook_Enable(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Hook_Enable", std::string(), [&] { return OXE_V_Hook_Enable(); }));
  ExpectEngineCode("OXE_V_Hook_Enable", answer);
}

void Call_OXE_V_Encoder_SetH264Params(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_H264_PARAMS* v1 = static_cast<OXE_V_H264_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_SetH264Params", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetH264Params(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_SetH264Params", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_SetH264Params", answer);
}

void Call_OXE_V_Encoder_GetH264Params(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_H264_PARAMS* v1 = static_cast<OXE_V_H264_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_GetH264Params", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_GetH264Params(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_GetH264Params", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_GetH264Params", answer);
}

void Call_OXE_V_Encoder_SetH265Params(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_H265_PARAMS* v1 = static_cast<OXE_V_H265_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_SetH265Params", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetH265Params(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_SetH265Params", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_SetH265Params", answer);
}

void Call_OXE_V_Encoder_GetH265Params(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_H265_PARAMS* v1 = static_cast<OXE_V_H265_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_GetH265Params", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_GetH265Params(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_GetH265Params", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_GetH265Params", answer);
}

void Call_OXE_V_Encoder_SetQulityModeParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  const tBOOL v1 = static_cast<tBOOL>(a.Small());
  OXE_V_QM_PARAMS* v2 = static_cast<OXE_V_QM_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_SetQulityModeParams", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Encoder_SetQulityModeParams(v0.handle, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_SetQulityModeParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_SetQulityModeParams", answer);
}

void Call_OXE_V_Encoder_SetChrParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_ENC_CHR_PARAMS* v1 = static_cast<OXE_V_ENC_CHR_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_SetChrParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetChrParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_SetChrParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_SetChrParams", answer);
}

void Call_OXE_V_Encoder_GetStatistics(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  const uint32_t v1 = a.U32();
  OXE_V_ENC_STATISTICS* v2 = static_cast<OXE_V_ENC_STATISTICS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_GetStatistics", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Encoder_GetStatistics(v0.handle, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_GetStatistics", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_GetStatistics", answer);
}

void Call_OXE_V_Decoder_SetPostProcessParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kDecoder);
  OXE_V_POST_PROCESS_PARAMS* v1 = static_cast<OXE_V_POST_PROCESS_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Decoder_SetPostProcessParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Decoder_SetPostProcessParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Decoder_SetPostProcessParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Decoder_SetPostProcessParams", answer);
}

void Call_OXE_V_Decoder_GetStatistics(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kDecoder);
  const uint32_t v1 = a.U32();
  OxeDecChrStatistics* v2 = static_cast<OxeDecChrStatistics*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Decoder_GetStatistics", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Decoder_GetStatistics(v0.handle, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Decoder_GetStatistics", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Decoder_GetStatistics", answer);
}

void Call_OXE_V_Decoder_EnableCaculateFreezeTime(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kDecoder);
  const uint32_t v1 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Decoder_EnableCaculateFreezeTime", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)), [&] { return OXE_V_Decoder_EnableCaculateFreezeTime(v0.handle, v1); }));
  const bool pointersGiven = true;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Decoder_EnableCaculateFreezeTime", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Decoder_EnableCaculateFreezeTime", answer);
}

void Call_OXE_V_Encoder_SetPreProcessParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_PRE_PROCESS_PARAMS* v1 = static_cast<OXE_V_PRE_PROCESS_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_SetPreProcessParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetPreProcessParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_SetPreProcessParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_SetPreProcessParams", answer);
}

void Call_OXE_V_Encoder_SetForceHardEncode(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_SetForceHardEncode", std::to_string(static_cast<int64_t>(v0)), [&] { return OXE_V_Encoder_SetForceHardEncode(v0); }));
  ExpectEngineCode("OXE_V_Encoder_SetForceHardEncode", answer);
}

void Call_OXE_V_Encoder_SetParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  OXE_V_ENC_PARAMS* v1 = static_cast<OXE_V_ENC_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_SetParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Encoder_SetParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_SetParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_SetParams", answer);
}

void Call_OXE_V_Encoder_SetArsParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  const tBOOL v1 = static_cast<tBOOL>(a.Small());
  OXE_V_ARS_PARAMS* v2 = static_cast<OXE_V_ARS_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_SetArsParams", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Encoder_SetArsParams(v0.handle, v1, v2); }));
  const bool pointersGiven = (v2) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_SetArsParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_SetArsParams", answer);
}

void Call_OXE_V_Encoder_GetArsParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kEncoder);
  tBOOL* v1 = static_cast<tBOOL*>(a.Buf());
  OXE_V_ARS_PARAMS* v2 = static_cast<OXE_V_ARS_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Encoder_GetArsParams", v0.text + std::string(", ") + Ptr(v1) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Encoder_GetArsParams(v0.handle, v1, v2); }));
  const bool pointersGiven = (v1) != nullptr && (v2) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Encoder_GetArsParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Encoder_GetArsParams", answer);
}

void Call_OXE_V_Decoder_SetParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kDecoder);
  OXE_V_DEC_PARAMS* v1 = static_cast<OXE_V_DEC_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Decoder_SetParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Decoder_SetParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Decoder_SetParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Decoder_SetParams", answer);
}

void Call_OXE_V_Decoder_GetParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kDecoder);
  OXE_V_DEC_PARAMS* v1 = static_cast<OXE_V_DEC_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Decoder_GetParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Decoder_GetParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Decoder_GetParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Decoder_GetParams", answer);
}

void Call_OXE_V_Decoder_SetForceHardDecode(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Decoder_SetForceHardDecode", std::to_string(static_cast<int64_t>(v0)), [&] { return OXE_V_Decoder_SetForceHardDecode(v0); }));
  ExpectEngineCode("OXE_V_Decoder_SetForceHardDecode", answer);
}

void Call_OXE_V_Capture_SetParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  OXE_V_CAPTURE_PARAMS* v1 = static_cast<OXE_V_CAPTURE_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Capture_SetParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Capture_SetParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Capture_SetParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Capture_SetParams", answer);
}

void Call_OXE_V_Capture_GetParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  OXE_V_CAPTURE_PARAMS* v1 = static_cast<OXE_V_CAPTURE_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Capture_GetParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Capture_GetParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Capture_GetParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Capture_GetParams", answer);
}

void Call_OXE_V_Capture_SetVideoPreview(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Capture_SetVideoPreview", v0.text + std::string(", ") + "null", [&] { return OXE_V_Capture_SetVideoPreview(v0.handle, nullptr); }));
  const bool pointersGiven = true;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Capture_SetVideoPreview", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Capture_SetVideoPreview", answer);
}

void Call_OXE_V_Capture_SetEncodeParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  OXE_V_CAPTURE_ENCODE_PARAMS* v1 = static_cast<OXE_V_CAPTURE_ENCODE_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Capture_SetEncodeParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Capture_SetEncodeParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Capture_SetEncodeParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Capture_SetEncodeParams", answer);
}

void Call_OXE_V_Capture_SetProcessParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  OXE_V_CAPTURE_PROCESS_PARAMS* v1 = static_cast<OXE_V_CAPTURE_PROCESS_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Capture_SetProcessParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Capture_SetProcessParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Capture_SetProcessParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Capture_SetProcessParams", answer);
}

void Call_OXE_V_Capture_GetChrStatistics(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  OXE_V_CAPTURE_STATISTICS* v1 = static_cast<OXE_V_CAPTURE_STATISTICS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Capture_GetChrStatistics", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Capture_GetChrStatistics(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Capture_GetChrStatistics", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Capture_GetChrStatistics", answer);
}

void Call_OXE_V_Capture_SetChrParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kCapture);
  OXE_V_CAPTURE_CHR_PARAMS* v1 = static_cast<OXE_V_CAPTURE_CHR_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Capture_SetChrParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Capture_SetChrParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Capture_SetChrParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Capture_SetChrParams", answer);
}

void Call_OXE_V_Engine_GetCameraCount(OpContext& c) {
  Args a(c);
  uint32_t* v0 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_GetCameraCount", Ptr(v0), [&] { return OXE_V_Engine_GetCameraCount(v0); }));
  ExpectEngineCode("OXE_V_Engine_GetCameraCount", answer);
}

void Call_OXE_V_Engine_EnumCamera(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  OXE_V_CAMERA_INFO* v1 = static_cast<OXE_V_CAMERA_INFO*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_EnumCamera", std::to_string(static_cast<int64_t>(v0)) + std::string(", ") + Ptr(v1), [&] { return OXE_V_Engine_EnumCamera(v0, v1); }));
  ExpectEngineCode("OXE_V_Engine_EnumCamera", answer);
}

void Call_OXE_V_Engine_GetCapabilityCount(OpContext& c) {
  Args a(c);
  OXE_V_CAMERA_INFO* v0 = static_cast<OXE_V_CAMERA_INFO*>(a.Buf());
  uint32_t* v1 = static_cast<uint32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_GetCapabilityCount", Ptr(v0) + std::string(", ") + Ptr(v1), [&] { return OXE_V_Engine_GetCapabilityCount(v0, v1); }));
  ExpectEngineCode("OXE_V_Engine_GetCapabilityCount", answer);
}

void Call_OXE_V_Engine_EnumCapability(OpContext& c) {
  Args a(c);
  OXE_V_CAMERA_INFO* v0 = static_cast<OXE_V_CAMERA_INFO*>(a.Buf());
  const uint32_t v1 = a.U32();
  OXE_V_CAPABILITY* v2 = static_cast<OXE_V_CAPABILITY*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_EnumCapability", Ptr(v0) + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Engine_EnumCapability(v0, v1, v2); }));
  ExpectEngineCode("OXE_V_Engine_EnumCapability", answer);
}

void Call_OXE_V_Engine_GetOrientation(OpContext& c) {
  Args a(c);
  OXE_V_CAMERA_INFO* v0 = static_cast<OXE_V_CAMERA_INFO*>(a.Buf());
  int32_t* v1 = static_cast<int32_t*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Engine_GetOrientation", Ptr(v0) + std::string(", ") + Ptr(v1), [&] { return OXE_V_Engine_GetOrientation(v0, v1); }));
  ExpectEngineCode("OXE_V_Engine_GetOrientation", answer);
}

void Call_OXE_V_Render_SetWindowResolution_Ex(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  OXE_V_RENDER_MERGE_PARAMS* v1 = static_cast<OXE_V_RENDER_MERGE_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_SetWindowResolution_Ex", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Render_SetWindowResolution_Ex(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Render_SetWindowResolution_Ex", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Render_SetWindowResolution_Ex", answer);
}

void Call_OXE_V_Render_SetParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  OXE_V_RENDER_PARAMS* v1 = static_cast<OXE_V_RENDER_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_SetParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Render_SetParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Render_SetParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Render_SetParams", answer);
}

void Call_OXE_V_Render_GetParams(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  OXE_V_RENDER_PARAMS* v1 = static_cast<OXE_V_RENDER_PARAMS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_GetParams", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Render_GetParams(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Render_GetParams", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Render_GetParams", answer);
}

void Call_OXE_V_Render_GetOptimalMode(OpContext& c) {
  Args a(c);
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_GetOptimalMode", std::string(), [&] { return OXE_V_Render_GetOptimalMode(); }));
  ExpectEngineCodeOr("OXE_V_Render_GetOptimalMode", answer, {20, 21});
}

void Call_OXE_V_Render_SetHighExtAttribute(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  const uint32_t v1 = a.U32();
  void* v2 = a.Buf();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_SetHighExtAttribute", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + Ptr(v2), [&] { return OXE_V_Render_SetHighExtAttribute(v0.handle, v1, static_cast<void*>(v2)); }));
  const bool pointersGiven = (static_cast<void*>(v2)) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Render_SetHighExtAttribute", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Render_SetHighExtAttribute", answer);
}

void Call_OXE_V_Render_GetRenderStatistics(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  OXE_V_RENDER_STATISTICS* v1 = static_cast<OXE_V_RENDER_STATISTICS*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_GetRenderStatistics", v0.text + std::string(", ") + Ptr(v1), [&] { return OXE_V_Render_GetRenderStatistics(v0.handle, v1); }));
  const bool pointersGiven = (v1) != nullptr;
  if (v0.bad && pointersGiven) {
    ExpectEngineBadHandle("OXE_V_Render_GetRenderStatistics", answer, v0);
    return;
  }
  ExpectEngineCode("OXE_V_Render_GetRenderStatistics", answer);
}

void Call_OXE_V_Render_SetRegion(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  const uint32_t v1 = a.U32();
  const uint32_t v2 = a.U32();
  const uint32_t v3 = a.U32();
  const uint32_t v4 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_SetRegion", v0.text + std::string(", ") + std::to_string(static_cast<int64_t>(v1)) + std::string(", ") + std::to_string(static_cast<int64_t>(v2)) + std::string(", ") + std::to_string(static_cast<int64_t>(v3)) + std::string(", ") + std::to_string(static_cast<int64_t>(v4)), [&] { return OXE_V_Render_SetRegion(v0.handle, v1, v2, v3, v4); }));
  ExpectEngineCode("OXE_V_Render_SetRegion", answer);
}

void Call_OXE_V_Render_GetRegion(OpContext& c) {
  Args a(c);
  HandleArg v0 = a.Handle(kRender);
  uint32_t* v1 = static_cast<uint32_t*>(a.Buf());
  uint32_t* v2 = static_cast<uint32_t*>(a.Buf());
  float* v3 = static_cast<float*>(a.Buf());
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_GetRegion", v0.text + std::string(", ") + Ptr(v1) + std::string(", ") + Ptr(v2) + std::string(", ") + Ptr(v3), [&] { return OXE_V_Render_GetRegion(v0.handle, v1, v2, v3); }));
  ExpectEngineCode("OXE_V_Render_GetRegion", answer);
}

void Call_OXE_V_Render_SetD3DCacheDeviceNum(OpContext& c) {
  Args a(c);
  const uint32_t v0 = a.U32();
  const int64_t answer = static_cast<int64_t>(Invoke("OXE_V_Render_SetD3DCacheDeviceNum", std::to_string(static_cast<int64_t>(v0)), [&] { return OXE_V_Render_SetD3DCacheDeviceNum(v0); }));
  ExpectEngineCode("OXE_V_Render_SetD3DCacheDeviceNum", answer);
}

}  // namespace

void RegisterEngineCallOps() {
  RegisterOps({
      {"call OXE_V_Engine_SetCameraMode", 1, 1, true, Call_OXE_V_Engine_SetCameraMode},
      {"call OXE_V_Engine_GetCodecCount", 1, 1, true, Call_OXE_V_Engine_GetCodecCount},
      {"call OXE_V_Engine_EnumCodec", 1, 1, true, Call_OXE_V_Engine_EnumCodec},
      {"call OXE_V_Engine_GetAlgoAbility", 1, 1, true, Call_OXE_V_Engine_GetAlgoAbility},
      {"call OXE_V_Engine_AlgoUninit", 1, 1, true, Call_OXE_V_Engine_AlgoUninit},
      {"call OXE_V_Engine_GetAlgoInfo", 1, 1, true, Call_OXE_V_Engine_GetAlgoInfo},
      {"call OXE_V_Engine_SetOptimalFlowEnable", 1, 1, true, Call_OXE_V_Engine_SetOptimalFlowEnable},
      {"call OXE_V_Engine_UnRegisterCodecEngine", 1, 1, true, Call_OXE_V_Engine_UnRegisterCodecEngine},
      {"call OXE_V_Hook_Enable", 1, 1, true, Call_OXE_V_Hook_Enable},
      {"call OXE_V_Encoder_SetH264Params", 1, 1, true, Call_OXE_V_Encoder_SetH264Params},
      {"call OXE_V_Encoder_GetH264Params", 1, 1, true, Call_OXE_V_Encoder_GetH264Params},
      {"call OXE_V_Encoder_SetH265Params", 1, 1, true, Call_OXE_V_Encoder_SetH265Params},
      {"call OXE_V_Encoder_GetH265Params", 1, 1, true, Call_OXE_V_Encoder_GetH265Params},
      {"call OXE_V_Encoder_SetQulityModeParams", 1, 1, true, Call_OXE_V_Encoder_SetQulityModeParams},
      {"call OXE_V_Encoder_SetChrParams", 1, 1, true, Call_OXE_V_Encoder_SetChrParams},
      {"call OXE_V_Encoder_GetStatistics", 1, 1, true, Call_OXE_V_Encoder_GetStatistics},
      {"call OXE_V_Decoder_SetPostProcessParams", 1, 1, true, Call_OXE_V_Decoder_SetPostProcessParams},
      {"call OXE_V_Decoder_GetStatistics", 1, 1, true, Call_OXE_V_Decoder_GetStatistics},
      {"call OXE_V_Decoder_EnableCaculateFreezeTime", 1, 1, true, Call_OXE_V_Decoder_EnableCaculateFreezeTime},
      {"call OXE_V_Encoder_SetPreProcessParams", 1, 1, true, Call_OXE_V_Encoder_SetPreProcessParams},
      {"call OXE_V_Encoder_SetForceHardEncode", 1, 1, true, Call_OXE_V_Encoder_SetForceHardEncode},
      {"call OXE_V_Encoder_SetParams", 1, 1, true, Call_OXE_V_Encoder_SetParams},
      {"call OXE_V_Encoder_SetArsParams", 1, 1, true, Call_OXE_V_Encoder_SetArsParams},
      {"call OXE_V_Encoder_GetArsParams", 1, 1, true, Call_OXE_V_Encoder_GetArsParams},
      {"call OXE_V_Decoder_SetParams", 1, 1, true, Call_OXE_V_Decoder_SetParams},
      {"call OXE_V_Decoder_GetParams", 1, 1, true, Call_OXE_V_Decoder_GetParams},
      {"call OXE_V_Decoder_SetForceHardDecode", 1, 1, true, Call_OXE_V_Decoder_SetForceHardDecode},
      {"call OXE_V_Capture_SetParams", 1, 1, true, Call_OXE_V_Capture_SetParams},
      {"call OXE_V_Capture_GetParams", 1, 1, true, Call_OXE_V_Capture_GetParams},
      {"call OXE_V_Capture_SetVideoPreview", 1, 1, true, Call_OXE_V_Capture_SetVideoPreview},
      {"call OXE_V_Capture_SetEncodeParams", 1, 1, true, Call_OXE_V_Capture_SetEncodeParams},
      {"call OXE_V_Capture_SetProcessParams", 1, 1, true, Call_OXE_V_Capture_SetProcessParams},
      {"call OXE_V_Capture_GetChrStatistics", 1, 1, true, Call_OXE_V_Capture_GetChrStatistics},
      {"call OXE_V_Capture_SetChrParams", 1, 1, true, Call_OXE_V_Capture_SetChrParams},
      {"call OXE_V_Engine_GetCameraCount", 1, 1, true, Call_OXE_V_Engine_GetCameraCount},
      {"call OXE_V_Engine_EnumCamera", 1, 1, true, Call_OXE_V_Engine_EnumCamera},
      {"call OXE_V_Engine_GetCapabilityCount", 1, 1, true, Call_OXE_V_Engine_GetCapabilityCount},
      {"call OXE_V_Engine_EnumCapability", 1, 1, true, Call_OXE_V_Engine_EnumCapability},
      {"call OXE_V_Engine_GetOrientation", 1, 1, true, Call_OXE_V_Engine_GetOrientation},
      {"call OXE_V_Render_SetWindowResolution_Ex", 1, 1, true, Call_OXE_V_Render_SetWindowResolution_Ex},
      {"call OXE_V_Render_SetParams", 1, 1, true, Call_OXE_V_Render_SetParams},
      {"call OXE_V_Render_GetParams", 1, 1, true, Call_OXE_V_Render_GetParams},
      {"call OXE_V_Render_GetOptimalMode", 1, 1, true, Call_OXE_V_Render_GetOptimalMode},
      {"call OXE_V_Render_SetHighExtAttribute", 1, 1, true, Call_OXE_V_Render_SetHighExtAttribute},
      {"call OXE_V_Render_GetRenderStatistics", 1, 1, true, Call_OXE_V_Render_GetRenderStatistics},
      {"call OXE_V_Render_SetRegion", 1, 1, true, Call_OXE_V_Render_SetRegion},
      {"call OXE_V_Render_GetRegion", 1, 1, true, Call_OXE_V_Render_GetRegion},
      {"call OXE_V_Render_SetD3DCacheDeviceNum", 1, 1, true, Call_OXE_V_Render_SetD3DCacheDeviceNum},
  });
}

}  // namespace exercise
