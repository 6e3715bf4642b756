// A thin layer over the real video engine for tests of the engine adapter:
// every call goes to the engine's own function, is recorded by name (with
// copies of the records the adapter fills), and can be scripted to fail
// with a chosen result instead of reaching the engine. Install with
// SsSetQelEngineApi(&QelEngineProbe::Api()); one probe per process.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_QEL_ENGINE_PROBE_H
#define DATACONF_SCREENSHARE_TESTING_SS_QEL_ENGINE_PROBE_H

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/screenshare/ss_qel_adapter.h"

namespace ss_testing {

// Keeps a process-wide log of engine calls behind a table of function wrappers. A wrapper that has
// a record to keep stores a copy through Keep, then asks Enter to log the name and look for a
// scripted result, and goes on to the engine only if there is none. Tests script results before
// the calls and read the log afterwards as copies, while one mutex covers the log and the scripts.
// Both outlive a single test, so Reset has to run between tests that must not see each other's
// calls.
class QelEngineProbe {
 public:
  // The wrappers capture nothing, so this accessor is how they find the log.
  static QelEngineProbe& Get() {
    static QelEngineProbe probe;
    return probe;
  }
  void Reset() {
    // One hold over all the clears, so a call on another thread cannot record into a half-cleared
    // log. Scripted results go too: a Fail made before Reset has no effect after it.
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
    failures_.clear();
    encParams_.clear();
    qm_.clear();
    ars_.clear();
    decParams_.clear();
    h265_.clear();
    msgRegistrations_.clear();
    msgResults_.clear();
    frames_.clear();
  }
  // The next calls of `name` (e.g. "Encoder_Start") answer `result`.
  void Fail(const std::string& name, int32_t result) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Stays in force for every later call of that name until Reset, and a second Fail for the name
    // replaces the first. The key must match the table's field name exactly. A result of 0 is
    // still a script: the call answers 0 and the engine is not reached.
    failures_[name] = result;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  int Count(const std::string& name) {
    int n = 0;
    // Walks the copy that Calls returns; taking the mutex here as well would deadlock, since Calls
    // locks it.
    for (const std::string& call : Calls()) n += call == name ? 1 : 0;
    return n;
  }
  // Entries are in the order they were kept. Only a reference to the member is passed on here; its
  // contents are read inside Copy, under the lock.
  std::vector<OXE_V_ENC_PARAMS> EncParams() { return Copy(encParams_); }
  std::vector<OXE_V_QM_PARAMS> QualityModes() { return Copy(qm_); }
  std::vector<OXE_V_ARS_PARAMS> Ars() { return Copy(ars_); }
  std::vector<OXE_V_DEC_PARAMS> DecParams() { return Copy(decParams_); }
  std::vector<OXE_V_H265_PARAMS> H265() { return Copy(h265_); }
  std::vector<OXE_V_EXTERNAL_FRAME> Frames() { return Copy(frames_); }
  // (type, handle) of every message registration with a function.
  std::vector<std::pair<uint32_t, OXE_V_HANDLE>> MsgRegistrations() { return Copy(msgRegistrations_); }
  // What the engine answered each message registration with a function.
  struct MsgResult {
    uint32_t type;
    OXE_V_HANDLE handle;
    // The wrapper's return value, so a scripted result shows up here too.
    int32_t result;
  };
  std::vector<MsgResult> MsgResults() { return Copy(msgResults_); }

  static const SsQelEngineApi& Api();

  // Records the call; true with `*result` set when it is scripted to fail.
  bool Enter(const char* name, int32_t* result) {
    // Released on return, before the wrapper calls the engine, so a call that enters the probe
    // while the engine is running does not block on it.
    std::lock_guard<std::mutex> hold(mutex_);
    // Logged ahead of the lookup, so calls that get a scripted result are counted as well.
    calls_.push_back(name);
    // Uses find because operator[] would insert a 0 entry, and from then on the name would count
    // as scripted.
    auto found = failures_.find(name);
    if (found == failures_.end()) return false;
    *result = found->second;
    return true;
  }
  // `into` must be a vector of this probe, as the mutex protects no other. A raw pointer inside a
  // record is copied as a pointer, not what it points to.
  template <typename T>
  void Keep(std::vector<T>* into, const T& value) {
    std::lock_guard<std::mutex> hold(mutex_);
    into->push_back(value);
  }

  // Filled through Keep under the mutex. Read these through the accessors above, since direct
  // access skips the lock.
  std::vector<OXE_V_ENC_PARAMS> encParams_;
  std::vector<OXE_V_QM_PARAMS> qm_;
  std::vector<OXE_V_ARS_PARAMS> ars_;
  std::vector<OXE_V_DEC_PARAMS> decParams_;
  std::vector<OXE_V_H265_PARAMS> h265_;
  std::vector<OXE_V_EXTERNAL_FRAME> frames_;
  std::vector<std::pair<uint32_t, OXE_V_HANDLE>> msgRegistrations_;
  std::vector<MsgResult> msgResults_;

 private:
  template <typename T>
  std::vector<T> Copy(const std::vector<T>& from) {
    // The returned copy is built before the guard is released, so no Keep can grow the vector
    // meanwhile.
    std::lock_guard<std::mutex> hold(mutex_);
    return from;
  }
  // Not recursive: code holding it must not call Enter, Keep, Copy or Calls.
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, int32_t> failures_;
};

// One wrapper per engine function: record, answer a scripted failure, else
// call the engine.
#define SS_PROBE_FN(field, ...)                                                  \
  [](auto... args) -> int32_t {                                                 \
    int32_t scripted = 0;                                                       \
    if (QelEngineProbe::Get().Enter(#field, &scripted)) return scripted;        \
    return SsQelRealEngineApi().field(args...);                                 \
  }

inline const SsQelEngineApi& QelEngineProbe::Api() {
  static const SsQelEngineApi api = {
      .Engine_Init = [](OXE_V_INIT_PARAMS* p) { return SS_PROBE_FN(Engine_Init)(p); },
      .Engine_SetCameraMode = [](int32_t m) { return SS_PROBE_FN(Engine_SetCameraMode)(m); },
      .Engine_GetCameraCount = [](uint32_t* c) { return SS_PROBE_FN(Engine_GetCameraCount)(c); },
      .Engine_EnumCamera = [](uint32_t i, OXE_V_CAMERA_INFO* c) { return SS_PROBE_FN(Engine_EnumCamera)(i, c); },
      .Engine_SetMsgCallback =
          [](uint64_t u, uint32_t t, OXE_V_HANDLE h, OXE_V_MSG_CALLBACK f) {
            // Kept before the call and its result after it, so the two lists can differ in length
            // while a registration is running. A null function is logged by name only.
            if (f != nullptr) Get().Keep(&Get().msgRegistrations_, std::make_pair(t, h));
            const int32_t result = SS_PROBE_FN(Engine_SetMsgCallback)(u, t, h, f);
            if (f != nullptr) Get().Keep(&Get().msgResults_, MsgResult{t, h, result});
            return result;
          },
      .DFX_SetHookCallback = [](OXE_V_HANDLE h, uint64_t u, uint32_t p,
                                OXE_V_DATA_HOOK_CALLBACK f) { return SS_PROBE_FN(DFX_SetHookCallback)(h, u, p, f); },
      .Capture_Create = [](OXE_V_HANDLE* h, OXE_V_CAMERA_INFO* c,
                           OXE_V_CAMERA_TYPE t) { return SS_PROBE_FN(Capture_Create)(h, c, t); },
      .Capture_Delete = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Capture_Delete)(h); },
      .Capture_Start = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Capture_Start)(h); },
      .Capture_Stop = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Capture_Stop)(h); },
      .Capture_SetParams = [](OXE_V_HANDLE h, OXE_V_CAPTURE_PARAMS* p) { return SS_PROBE_FN(Capture_SetParams)(h, p); },
      .Capture_Connect = [](OXE_V_HANDLE c, OXE_V_HANDLE e) { return SS_PROBE_FN(Capture_Connect)(c, e); },
      .Capture_Disconnect = [](OXE_V_HANDLE c, OXE_V_HANDLE e) { return SS_PROBE_FN(Capture_Disconnect)(c, e); },
      .Capture_InputData =
          [](OXE_V_HANDLE h, OXE_V_EXTERNAL_FRAME* f) {
            // Copied before a script is looked up, so a frame whose call is scripted to fail still
            // appears in Frames. The pointer must not be null.
            Get().Keep(&Get().frames_, *f);
            return SS_PROBE_FN(Capture_InputData)(h, f);
          },
      .Encoder_Create = [](OXE_V_HANDLE* h) { return SS_PROBE_FN(Encoder_Create)(h); },
      .Encoder_Delete = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Encoder_Delete)(h); },
      .Encoder_Start = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Encoder_Start)(h); },
      .Encoder_Stop = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Encoder_Stop)(h); },
      .Encoder_SetParams =
          [](OXE_V_HANDLE h, OXE_V_ENC_PARAMS* p) {
            // Copied before the engine gets the pointer, so the log holds what the caller passed
            // in. With Fail("Encoder_SetParams", 5), one call adds one entry here, counts once and
            // returns 5.
            Get().Keep(&Get().encParams_, *p);
            return SS_PROBE_FN(Encoder_SetParams)(h, p);
          },
      .Encoder_SetQulityModeParams =
          [](OXE_V_HANDLE h, tBOOL e, OXE_V_QM_PARAMS* p) {
            // Kept whatever `e` is, so `p` must point to a record even when `e` is 0.
            Get().Keep(&Get().qm_, *p);
            return SS_PROBE_FN(Encoder_SetQulityModeParams)(h, e, p);
          },
      .Encoder_SetChrParams = [](OXE_V_HANDLE h, OXE_V_ENC_CHR_PARAMS* p) { return SS_PROBE_FN(Encoder_SetChrParams)(h, p); },
      .Encoder_SetH264Params = [](OXE_V_HANDLE h, OXE_V_H264_PARAMS* p) { return SS_PROBE_FN(Encoder_SetH264Params)(h, p); },
      .Encoder_SetH265Params =
          [](OXE_V_HANDLE h, OXE_V_H265_PARAMS* p) {
            Get().Keep(&Get().h265_, *p);
            return SS_PROBE_FN(Encoder_SetH265Params)(h, p);
          },
      .Encoder_SetPreProcessParams = [](OXE_V_HANDLE h, OXE_V_PRE_PROCESS_PARAMS* p) {
        return SS_PROBE_FN(Encoder_SetPreProcessParams)(h, p);
      },
      .Encoder_SetArsParams =
          [](OXE_V_HANDLE h, tBOOL e, OXE_V_ARS_PARAMS* p) {
            // With `e` at 0 the record is neither read nor kept. Calls with `e` at 1, 0, 1 give a
            // Count of 3 but two entries in Ars.
            if (e != 0) Get().Keep(&Get().ars_, *p);
            return SS_PROBE_FN(Encoder_SetArsParams)(h, e, p);
          },
      .Encoder_GetArsParams = [](OXE_V_HANDLE h, tBOOL* e, OXE_V_ARS_PARAMS* p) {
        // A scripted result leaves `*e` and `*p` as the caller had them.
        return SS_PROBE_FN(Encoder_GetArsParams)(h, e, p);
      },
      .Encoder_SetKeyFrame = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Encoder_SetKeyFrame)(h); },
      .Decoder_Create = [](OXE_V_HANDLE* h) { return SS_PROBE_FN(Decoder_Create)(h); },
      .Decoder_Delete = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Decoder_Delete)(h); },
      .Decoder_Start = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Decoder_Start)(h); },
      .Decoder_Stop = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Decoder_Stop)(h); },
      .Decoder_SetParams =
          [](OXE_V_HANDLE h, OXE_V_DEC_PARAMS* p) {
            Get().Keep(&Get().decParams_, *p);
            return SS_PROBE_FN(Decoder_SetParams)(h, p);
          },
      .Decoder_SetPostProcessParams = [](OXE_V_HANDLE h, OXE_V_POST_PROCESS_PARAMS* p) {
        return SS_PROBE_FN(Decoder_SetPostProcessParams)(h, p);
      },
      .Decoder_SetBufPtrCallback = [](OXE_V_HANDLE h, uint64_t u, OXE_V_GET_BUF_PTR_CALLBACK f) {
        // The callback is handed over as it is, so the engine's calls to it are not logged.
        return SS_PROBE_FN(Decoder_SetBufPtrCallback)(h, u, f);
      },
      .Render_Create = [](OXE_V_HANDLE* h, void* w, OXE_V_RENDER_MODE m) { return SS_PROBE_FN(Render_Create)(h, w, m); },
      .Render_Delete = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Render_Delete)(h); },
      .Render_AddStream = [](OXE_V_HANDLE r, OXE_V_HANDLE s) { return SS_PROBE_FN(Render_AddStream)(r, s); },
      .Render_RemoveStream = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Render_RemoveStream)(h); },
      .Render_Start = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Render_Start)(h); },
      .Render_Stop = [](OXE_V_HANDLE h) { return SS_PROBE_FN(Render_Stop)(h); },
      .Render_SetParams = [](OXE_V_HANDLE h, OXE_V_RENDER_PARAMS* p) { return SS_PROBE_FN(Render_SetParams)(h, p); },
  };
  return api;
}

#undef SS_PROBE_FN

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_QEL_ENGINE_PROBE_H
