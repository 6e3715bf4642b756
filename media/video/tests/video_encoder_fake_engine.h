// Test helper: an encoder side of the video engine that records every call
// the encoder set-up and the up stream make, keeps the last record of each
// kind and answers what the test sets per entry.
#ifndef MEDIA_VIDEO_TESTS_VIDEO_ENCODER_FAKE_ENGINE_H
#define MEDIA_VIDEO_TESTS_VIDEO_ENCODER_FAKE_ENGINE_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/session/oxe_video_table.h"

namespace video_encoder_fake {

// Replaces the encoder half of the video engine for tests. The fake entries log their name through
// Note, many also copy arguments into one shared State, and they return the answer Note looked up.
// Table puts them into an engine table that the code under test calls. A test sets answers with
// SetResult before the calls, then reads the log with Calls or CountOf and the records straight
// from S(). The State lives as long as the process, so Reset has to run between tests or old calls
// and answers carry over.
struct State {
  std::mutex lock;
  std::vector<std::string> calls;
  std::map<std::string, int32_t> results;  // an entry's answer; 0 when absent
  uint32_t handlesMade = 0;
  OXE_V_ENCODRCREATE_EX_PARAMS create = {};
  OXE_V_ENC_PARAMS enc = {};
  OXE_V_H264_PARAMS h264 = {};
  // Filled by the test alone: SetH264Params writes h264, not this, so a get does not echo an
  // earlier set.
  OXE_V_H264_PARAMS h264Current = {};  // what GetH264Params answers
  OXE_V_H265_PARAMS h265 = {};
  OXE_V_ARS_PARAMS ars = {};
  tBOOL arsEnable = 0;
  OXE_V_PRE_PROCESS_PARAMS pre = {};
  OXE_V_CHR_PARAMS chr = {};
  OXE_V_QULITY_MODE_PARAMS quality = {};
  uint64_t dataUser = 0;
  OXE_V_ENC_DATA_CALLBACK dataCallback = nullptr;
  uint64_t msgUser = 0;
  uint32_t msgType = 0;
  uint64_t ltrInfo = 0;
  uint32_t ltrFlag = 0;
  uint32_t bitrate = 0;
  OXE_V_ENC_INPUT_FRAME input = {};
  std::vector<std::pair<OXE_V_HANDLE, OXE_V_HANDLE>> connects;
  std::vector<std::pair<OXE_V_HANDLE, OXE_V_HANDLE>> disconnects;
  // Called with each entry's name as it is called, without the lock (a
  // test looks at its object in the middle of a set-up).
  std::function<void(const std::string&)> onCall;
};

// A static inside an inline function is one object for the whole program, so the test and the
// entries in the table share it even across source files.
inline State& S() {
  static State state;
  return state;
}

inline int32_t Note(const char* name) {
  std::function<void(const std::string&)> onCall;
  int32_t result = 0;
  {
    // The lock ends with this block, before the hook runs. std::mutex is not recursive, so a hook
    // that calls CountOf, Calls or SetResult would otherwise lock it twice.
    std::lock_guard<std::mutex> hold(S().lock);
    S().calls.push_back(name);
    auto it = S().results.find(name);
    // The answer is read before the hook runs, so a SetResult made inside the hook for the same
    // entry counts from the next call on.
    result = it != S().results.end() ? it->second : 0;
    onCall = S().onCall;
  }
  if (onCall) onCall(name);
  return result;
}

// handlesMade is left out, so handle values keep rising across tests: if one test made 0x1001 and
// 0x1002, the next one starts at 0x1003.
inline void Reset() {
  std::lock_guard<std::mutex> hold(S().lock);
  State& s = S();
  s.calls.clear();
  s.results.clear();
  s.create = {};
  s.enc = {};
  s.h264 = {};
  s.h264Current = {};
  s.h265 = {};
  s.ars = {};
  s.arsEnable = 0;
  s.pre = {};
  s.chr = {};
  s.quality = {};
  s.dataUser = 0;
  s.dataCallback = nullptr;
  s.msgUser = 0;
  s.msgType = 0;
  s.ltrInfo = 0;
  s.ltrFlag = 0;
  s.bitrate = 0;
  s.input = {};
  s.connects.clear();
  s.disconnects.clear();
  s.onCall = nullptr;
}

// Matches the whole name, so counting "SetDataCallBack" leaves out "ClearDataCallBack".
inline size_t CountOf(const std::string& name) {
  std::lock_guard<std::mutex> hold(S().lock);
  size_t n = 0;
  for (const std::string& call : S().calls) {
    n += call == name ? 1 : 0;
  }
  return n;
}

// Returns a copy made under the lock, so entries called later do not change the list a test is
// looking at.
inline std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> hold(S().lock);
  return S().calls;
}

// The key is the name the entry passes to Note, such as "SetBitrate", not the table's field
// "Encoder_SetBitrate". The answer stays until it is set again or Reset clears it.
inline void SetResult(const std::string& name, int32_t result) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().results[name] = result;
}

// Note runs first, so during the hook `create` still holds the previous record. The parameters are
// recorded even when the answer is a failure, but `*handle` is written only on 0.
inline int32_t CreateEx(OXE_V_HANDLE* handle, OXE_V_ENCODRCREATE_EX_PARAMS* params) {
  const int32_t result = Note("CreateEx");
  S().create = *params;
  if (result == 0) {
    *handle = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(0x1000 + ++S().handlesMade));
  }
  return result;
}
// The handle is ignored here and in the setters below, so with several encoders the log does not
// tell them apart and each record holds the latest call from whichever made it.
inline int32_t Delete(OXE_V_HANDLE) { return Note("Delete"); }
inline int32_t Start(OXE_V_HANDLE) { return Note("Start"); }
inline int32_t Stop(OXE_V_HANDLE) { return Note("Stop"); }
// The record is stored before Note, so a hook on this entry already sees the new parameters.
inline int32_t SetParams(OXE_V_HANDLE, OXE_V_ENC_PARAMS* p) {
  S().enc = *p;
  return Note("SetParams");
}
inline int32_t SetArsParams(OXE_V_HANDLE, tBOOL enable, OXE_V_ARS_PARAMS* p) {
  S().ars = *p;
  S().arsEnable = enable;
  return Note("SetArsParams");
}
inline int32_t SetH264Params(OXE_V_HANDLE, OXE_V_H264_PARAMS* p) {
  S().h264 = *p;
  return Note("SetH264Params");
}
// The output is filled whatever the answer, even when a test sets a failing result.
inline int32_t GetH264Params(OXE_V_HANDLE, OXE_V_H264_PARAMS* p) {
  *p = S().h264Current;
  return Note("GetH264Params");
}
inline int32_t SetH265Params(OXE_V_HANDLE, OXE_V_H265_PARAMS* p) {
  S().h265 = *p;
  return Note("SetH265Params");
}
inline int32_t SetPreProcessParams(OXE_V_HANDLE, OXE_V_PRE_PROCESS_PARAMS* p) {
  S().pre = *p;
  return Note("SetPreProcessParams");
}
inline int32_t SetChrParams(OXE_V_HANDLE, OXE_V_CHR_PARAMS* p) {
  S().chr = *p;
  return Note("SetChrParams");
}
inline int32_t SetQulityModeParams(OXE_V_HANDLE, tBOOL, OXE_V_QULITY_MODE_PARAMS* p) {
  S().quality = *p;
  return Note("SetQulityModeParams");
}
inline int32_t SetDataCallBack(OXE_V_HANDLE, uint64_t user, OXE_V_ENC_DATA_CALLBACK callback) {
  // Clearing is logged under its own name, so a test can count it or make it fail apart from
  // setting.
  const int32_t result = Note(callback != nullptr ? "SetDataCallBack" : "ClearDataCallBack");
  S().dataUser = user;
  S().dataCallback = callback;
  return result;
}
inline int32_t SetMsgCallback(uint64_t user, uint32_t type, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) {
  S().msgUser = user;
  S().msgType = type;
  return Note("SetMsgCallback");
}
inline int32_t SetKeyFrame(OXE_V_HANDLE) { return Note("SetKeyFrame"); }
inline int32_t SetLtrfInfo(OXE_V_HANDLE, uint64_t info, uint32_t flag) {
  S().ltrInfo = info;
  S().ltrFlag = flag;
  return Note("SetLtrfInfo");
}
inline int32_t SetBitrate(OXE_V_HANDLE, uint32_t bitrate) {
  S().bitrate = bitrate;
  return Note("SetBitrate");
}
inline int32_t DropFrame(OXE_V_HANDLE) { return Note("DropFrame"); }
inline int32_t GetStatistics(OXE_V_HANDLE, uint32_t, OXE_V_ENC_STATISTICS* stat) {
  // Only this element is written; the rest of the caller's structure stays as it was passed in.
  stat->auiValue[1] = 640;
  return Note("GetStatistics");
}
inline int32_t InputData(OXE_V_HANDLE, OXE_V_ENC_INPUT_FRAME* frame) {
  S().input = *frame;
  return Note("InputData");
}
inline int32_t CaptureConnect(OXE_V_HANDLE capture, OXE_V_HANDLE encoder) {
  // The pair is kept in the order capture, encoder, and is added even when the answer is a
  // failure.
  S().connects.emplace_back(capture, encoder);
  return Note("CaptureConnect");
}
inline int32_t CaptureDisconnect(OXE_V_HANDLE capture, OXE_V_HANDLE encoder) {
  S().disconnects.emplace_back(capture, encoder);
  return Note("CaptureDisconnect");
}

inline const OxeVideoEngineApi* Table() {
  static const OxeVideoEngineApi table = [] {
    // Starting from the default table keeps its entries for whatever is not replaced below. The
    // copy is made once, on first use, and later calls return the same pointer.
    OxeVideoEngineApi api = *OxeVideoDefaultEngine();
    api.Encoder_CreateEx = CreateEx;
    api.Encoder_Delete = Delete;
    api.Encoder_Start = Start;
    api.Encoder_Stop = Stop;
    api.Encoder_SetParams = SetParams;
    api.Encoder_SetArsParams = SetArsParams;
    api.Encoder_SetH264Params = SetH264Params;
    api.Encoder_GetH264Params = GetH264Params;
    api.Encoder_SetH265Params = SetH265Params;
    api.Encoder_SetPreProcessParams = SetPreProcessParams;
    api.Encoder_SetChrParams = SetChrParams;
    api.Encoder_SetQulityModeParams = SetQulityModeParams;
    api.Encoder_SetDataCallBack = SetDataCallBack;
    api.Engine_SetMsgCallback = SetMsgCallback;
    api.Encoder_SetKeyFrame = SetKeyFrame;
    api.Encoder_SetLtrfInfo = SetLtrfInfo;
    api.Encoder_SetBitrate = SetBitrate;
    api.Encoder_DropFrame = DropFrame;
    api.Encoder_GetStatistics = GetStatistics;
    api.Encoder_InputData = InputData;
    api.Capture_Connect = CaptureConnect;
    api.Capture_Disconnect = CaptureDisconnect;
    return api;
  }();
  return &table;
}

// A resolution set of `count` entries, largest first: entry i is
// (1280 >> i) x (720 >> i) at 15..30 fps, 100..(2000 >> i) kbit/s.
inline VideoResolutionSet MakeResSet(uint32_t count, uint16_t maxBitrate = 2000) {
  // Zero-initialised, so entries past `count` stay zero.
  VideoResolutionSet set = {};
  set.uiSsrc = 0x2222;
  set.usWidth = 1280;
  set.usHeight = 720;
  // maxBitrate changes only this limit for the whole set; the entries below always start from
  // 2000.
  set.usMaxBitRate = maxBitrate;
  set.usFrameRate = 30;
  // Stored as given, even above kRtcMaxResolutionEntries, while the loop stops at that bound.
  set.uiNum = count;
  for (uint32_t i = 0; i < count && i < kRtcMaxResolutionEntries; ++i) {
    VideoResolution& e = set.astRes[i];
    // Entry 1 is 640x360 at 14 to 29 fps with 101 to 1000 kbit/s. The shift wraps every eight
    // entries, so entry 8 is 1280x720 again, with a minimum bitrate of 108.
    e.usWidth = static_cast<uint16_t>(1280 >> (i % 8));
    e.usHeight = static_cast<uint16_t>(720 >> (i % 8));
    e.usMinFrameRate = static_cast<uint16_t>(15 - i % 8);
    e.usMaxFrameRate = static_cast<uint16_t>(30 - i % 8);
    e.usMaxBitRate = static_cast<uint16_t>(2000 >> (i % 8));
    e.usMinBitRate = static_cast<uint16_t>(100 + i);
  }
  return set;
}

}  // namespace video_encoder_fake

#endif  // MEDIA_VIDEO_TESTS_VIDEO_ENCODER_FAKE_ENGINE_H
