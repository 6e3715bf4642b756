// The timed (and plain) wrappers of the video engine's functions.
#include <atomic>

#include "media/api/rtc_media_qel.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/session/oxe_video_table.h"
#include "media/session/rtc_media_oxe_api.h"
#include "support/commonlib/time_taken/time_taken.h"

namespace {

// Forwards calls to the video engine's functions under C names, passing arguments and result codes
// through unchanged. The wrappers from Engine_Init to Render_SetParams hold a QelTask on the
// stack, so the engine call runs between a Start and an End on the watchdog; those from
// Capture_SetParams on skip the timing. The watchdog is the process-wide one unless a test has set
// another in g_watchdog. This number must be the same in Start and End, and it is also the one
// under which MEDIA_Init registers ReportOXEfunctionTime, which turns a report into a video
// time-taken event.
constexpr uint32_t kQelWatchdogManager = 0;
// Null selects the process-wide watchdog. Atomic because a test may set it on one thread while
// wrappers read it on others; the pointer is borrowed, so nothing here deletes it.
std::atomic<TimeTaken*> g_watchdog{nullptr};

// Loads the pointer once into a local, so the null test and the dereference see the same value.
// With two loads, a reset to null in between could pass the test and then be dereferenced.
TimeTaken& Watchdog() {
  TimeTaken* w = g_watchdog.load();
  return w != nullptr ? *w : TimeTaken::Instance();
}

// One watchdog task around one engine call: started on construction, ended
// on destruction, so every path out of a wrapper ends it.
class QelTask {
 public:
  // `key` is kept as a bare pointer and used again in the destructor, so it must outlive the task;
  // the wrappers pass string literals, which do. `line` is a parameter because __LINE__ has to
  // expand in the wrapper: written in here, it would give one number for all of them.
  QelTask(const char* key, int32_t line, const char* engineCall) : m_key(key) {
    Watchdog().Start(kQelWatchdogManager, key, line, engineCall, kTimeTakenDefaultThresholdMs);
  }
  // Looks the watchdog up again instead of remembering the one that got the Start. A test should
  // therefore swap watchdogs while no timed wrapper is running, or the Start goes to one object
  // and the End to the other.
  ~QelTask() { Watchdog().End(kQelWatchdogManager, m_key); }
  // A copy would have its own destructor and send a second End for a single Start.
  QelTask(const QelTask&) = delete;
  QelTask& operator=(const QelTask&) = delete;

 private:
  // Together with the manager number this is what End gets to name the task, so it has to be the
  // text that Start was given.
  const char* m_key;
};

}  // namespace

// Takes no ownership: the object must stay alive until another pointer or null is set and the
// wrappers already using it have returned. Null brings the process-wide watchdog back.
void MediaSetQelWatchdogForTesting(TimeTaken* watchdog) { g_watchdog = watchdog; }

// The task lives to the end of the function, so its time covers Engine_Init and also the log lines
// and the one or two force calls below, although the name it reports is Engine_Init's alone.
extern "C" int32_t OXE_V_Engine_Init_QEL(OXE_V_INIT_PARAMS* p0) {
  // The task needs a name. An unnamed temporary would be destroyed at the end of this statement,
  // and End would run before the engine was called.
  QelTask task("int32 OXE_V_Engine_Init_QEL(OXE_V_INIT_PARAMS *)", __LINE__, "OXE_V_Engine_Init");
  // Kept in a local because the caller is to get this result: if Engine_Init answers 5 and both
  // switches are forced, the two calls below still run and 5 is returned.
  const int32_t ret = OxeVideoEngine()->Engine_Init(p0);
  // The forced hardware switches hold whatever the initialisation answered.
  if (Media_IsHardEncoderForced() != 0) {
    MEDIA_LOG(kLogInfo, "force hard encoding on this device");
    // The answer is dropped, so a refused switch shows neither in the return value nor in the log.
    // The same holds for the decoder below.
    OxeVideoEngine()->Encoder_SetForceHardEncode(1);
  }
  // Independent of the encoder's test: either, both or neither may be forced. When one is not, its
  // setter is not called at all and the engine keeps its own setting.
  if (Media_IsHardDecoderForced() != 0) {
    MEDIA_LOG(kLogInfo, "force hard decoding on this device");
    OxeVideoEngine()->Decoder_SetForceHardDecode(1);
  }
  return ret;
}

// The pattern of the timed wrappers that follow. The key is the signature written out by hand as
// text, with uint32 where the code says uint32_t; the compiler does not compare the two, so a
// changed signature needs its key changed as well.
extern "C" int32_t OXE_V_Engine_GetCameraCount_QEL(uint32_t* p0) {
  QelTask task("int32 OXE_V_Engine_GetCameraCount_QEL(uint32 *)", __LINE__, "OXE_V_Engine_GetCameraCount");
  // The return value is computed before `task` is destroyed, so the engine call, and fetching the
  // engine through OxeVideoEngine(), both fall inside the timed span.
  return OxeVideoEngine()->Engine_GetCameraCount(p0);
}

extern "C" int32_t OXE_V_Engine_EnumCamera_QEL(uint32_t p0, OXE_V_CAMERA_INFO* p1) {
  QelTask task("int32 OXE_V_Engine_EnumCamera_QEL(uint32, OXE_V_CAMERA_INFO *)", __LINE__, "OXE_V_Engine_EnumCamera");
  return OxeVideoEngine()->Engine_EnumCamera(p0, p1);
}

extern "C" int32_t OXE_V_Engine_GetCodecCount_QEL(uint32_t* p0) {
  QelTask task("int32 OXE_V_Engine_GetCodecCount_QEL(uint32 *)", __LINE__, "OXE_V_Engine_GetCodecCount");
  return OxeVideoEngine()->Engine_GetCodecCount(p0);
}

extern "C" int32_t OXE_V_Engine_EnumCodec_QEL(uint32_t p0, OXE_V_CODEC_CAPABILITY* p1) {
  QelTask task("int32 OXE_V_Engine_EnumCodec_QEL(uint32, OXE_V_CODEC_CAPABILITY *)", __LINE__, "OXE_V_Engine_EnumCodec");
  return OxeVideoEngine()->Engine_EnumCodec(p0, p1);
}

// Create takes a pointer to the handle, while Delete, Start and Stop take the handle itself. No
// handle is recorded or checked here, so the order of those calls is up to the caller.
extern "C" int32_t OXE_V_Capture_Create_QEL(OXE_V_HANDLE* p0, OXE_V_CAMERA_INFO* p1, OXE_V_CAMERA_TYPE p2) {
  QelTask task("int32 OXE_V_Capture_Create_QEL(OXE_V_HANDLE *, OXE_V_CAMERA_INFO *, OXE_V_CAMERA_TYPE)", __LINE__, "OXE_V_Capture_Create");
  return OxeVideoEngine()->Capture_Create(p0, p1, p2);
}

extern "C" int32_t OXE_V_Capture_Delete_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Capture_Delete_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Capture_Delete");
  return OxeVideoEngine()->Capture_Delete(p0);
}

extern "C" int32_t OXE_V_Capture_Start_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Capture_Start_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Capture_Start");
  return OxeVideoEngine()->Capture_Start(p0);
}

extern "C" int32_t OXE_V_Capture_Stop_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Capture_Stop_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Capture_Stop");
  return OxeVideoEngine()->Capture_Stop(p0);
}

extern "C" int32_t OXE_V_Encoder_Create_QEL(OXE_V_HANDLE* p0) {
  QelTask task("int32 OXE_V_Encoder_Create_QEL(OXE_V_HANDLE *)", __LINE__, "OXE_V_Encoder_Create");
  return OxeVideoEngine()->Encoder_Create(p0);
}

// A separate name from Encoder_Create, since functions with C linkage cannot be overloaded on
// their parameters. It has its own key too, so the watchdog can tell the two apart.
extern "C" int32_t OXE_V_Encoder_CreateEx_QEL(OXE_V_HANDLE* p0, OXE_V_ENCODRCREATE_EX_PARAMS* p1) {
  QelTask task("int32 OXE_V_Encoder_CreateEx_QEL(OXE_V_HANDLE *, OXE_V_ENCODRCREATE_EX_PARAMS *)", __LINE__, "OXE_V_Encoder_CreateEx");
  return OxeVideoEngine()->Encoder_CreateEx(p0, p1);
}

extern "C" int32_t OXE_V_Encoder_Delete_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Encoder_Delete_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Encoder_Delete");
  return OxeVideoEngine()->Encoder_Delete(p0);
}

extern "C" int32_t OXE_V_Encoder_Start_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Encoder_Start_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Encoder_Start");
  return OxeVideoEngine()->Encoder_Start(p0);
}

extern "C" int32_t OXE_V_Encoder_Stop_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Encoder_Stop_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Encoder_Stop");
  return OxeVideoEngine()->Encoder_Stop(p0);
}

extern "C" int32_t OXE_V_Encoder_SetParams_QEL(OXE_V_HANDLE p0, OXE_V_ENC_PARAMS* p1) {
  QelTask task("int32 OXE_V_Encoder_SetParams_QEL(OXE_V_HANDLE, OXE_V_ENC_PARAMS *)", __LINE__, "OXE_V_Encoder_SetParams");
  return OxeVideoEngine()->Encoder_SetParams(p0, p1);
}

extern "C" int32_t OXE_V_Encoder_SetArsParams_QEL(OXE_V_HANDLE p0, tBOOL p1, OXE_V_ARS_PARAMS* p2) {
  QelTask task("int32 OXE_V_Encoder_SetArsParams_QEL(OXE_V_HANDLE, tBOOL, OXE_V_ARS_PARAMS *)", __LINE__, "OXE_V_Encoder_SetArsParams");
  return OxeVideoEngine()->Encoder_SetArsParams(p0, p1, p2);
}

extern "C" int32_t OXE_V_Encoder_GetArsParams_QEL(OXE_V_HANDLE p0, tBOOL* p1, OXE_V_ARS_PARAMS* p2) {
  QelTask task("int32 OXE_V_Encoder_GetArsParams_QEL(OXE_V_HANDLE, tBOOL *, OXE_V_ARS_PARAMS *)", __LINE__, "OXE_V_Encoder_GetArsParams");
  return OxeVideoEngine()->Encoder_GetArsParams(p0, p1, p2);
}

extern "C" int32_t OXE_V_Encoder_SetH264Params_QEL(OXE_V_HANDLE p0, OXE_V_H264_PARAMS* p1) {
  QelTask task("int32 OXE_V_Encoder_SetH264Params_QEL(OXE_V_HANDLE, OXE_V_H264_PARAMS *)", __LINE__, "OXE_V_Encoder_SetH264Params");
  return OxeVideoEngine()->Encoder_SetH264Params(p0, p1);
}

extern "C" int32_t OXE_V_Encoder_SetH265Params_QEL(OXE_V_HANDLE p0, OXE_V_H265_PARAMS* p1) {
  QelTask task("int32 OXE_V_Encoder_SetH265Params_QEL(OXE_V_HANDLE, OXE_V_H265_PARAMS *)", __LINE__, "OXE_V_Encoder_SetH265Params");
  return OxeVideoEngine()->Encoder_SetH265Params(p0, p1);
}

extern "C" int32_t OXE_V_Encoder_SetPreProcessParams_QEL(OXE_V_HANDLE p0, OXE_V_PRE_PROCESS_PARAMS* p1) {
  QelTask task("int32 OXE_V_Encoder_SetPreProcessParams_QEL(OXE_V_HANDLE, OXE_V_PRE_PROCESS_PARAMS *)", __LINE__, "OXE_V_Encoder_SetPreProcessParams");
  return OxeVideoEngine()->Encoder_SetPreProcessParams(p0, p1);
}

extern "C" int32_t OXE_V_Decoder_Create_QEL(OXE_V_HANDLE* p0) {
  QelTask task("int32 OXE_V_Decoder_Create_QEL(OXE_V_HANDLE *)", __LINE__, "OXE_V_Decoder_Create");
  return OxeVideoEngine()->Decoder_Create(p0);
}

extern "C" int32_t OXE_V_Decoder_Delete_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Decoder_Delete_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Decoder_Delete");
  return OxeVideoEngine()->Decoder_Delete(p0);
}

extern "C" int32_t OXE_V_Decoder_Start_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Decoder_Start_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Decoder_Start");
  return OxeVideoEngine()->Decoder_Start(p0);
}

extern "C" int32_t OXE_V_Decoder_Stop_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Decoder_Stop_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Decoder_Stop");
  return OxeVideoEngine()->Decoder_Stop(p0);
}

extern "C" int32_t OXE_V_Decoder_SetParams_QEL(OXE_V_HANDLE p0, OXE_V_DEC_PARAMS* p1) {
  QelTask task("int32 OXE_V_Decoder_SetParams_QEL(OXE_V_HANDLE, OXE_V_DEC_PARAMS *)", __LINE__, "OXE_V_Decoder_SetParams");
  return OxeVideoEngine()->Decoder_SetParams(p0, p1);
}

extern "C" int32_t OXE_V_Decoder_SetPostProcessParams_QEL(OXE_V_HANDLE p0, OXE_V_POST_PROCESS_PARAMS* p1) {
  QelTask task("int32 OXE_V_Decoder_SetPostProcessParams_QEL(OXE_V_HANDLE, OXE_V_POST_PROCESS_PARAMS *)", __LINE__, "OXE_V_Decoder_SetPostProcessParams");
  return OxeVideoEngine()->Decoder_SetPostProcessParams(p0, p1);
}

extern "C" int32_t OXE_V_Render_Create_QEL(OXE_V_HANDLE* p0, void* p1, OXE_V_RENDER_MODE p2) {
  QelTask task("int32 OXE_V_Render_Create_QEL(OXE_V_HANDLE *, void *, OXE_V_RENDER_MODE)", __LINE__, "OXE_V_Render_Create");
  return OxeVideoEngine()->Render_Create(p0, p1, p2);
}

extern "C" int32_t OXE_V_Render_CreateEx_QEL(OXE_V_HANDLE* p0, void* p1, OXE_V_RENDER_MODE p2, OXE_V_RENDERCREATE_EX_PARAMS* p3) {
  QelTask task("int32 OXE_V_Render_CreateEx_QEL(OXE_V_HANDLE *, void *, OXE_V_RENDER_MODE, OXE_V_RENDERCREATE_EX_PARAMS *)", __LINE__, "OXE_V_Render_CreateEx");
  return OxeVideoEngine()->Render_CreateEx(p0, p1, p2, p3);
}

extern "C" int32_t OXE_V_Render_Delete_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Render_Delete_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Render_Delete");
  return OxeVideoEngine()->Render_Delete(p0);
}

// Both parameters have the same type, so swapped handles would compile without a complaint.
// Render_RemoveStream takes a single handle, not the pair given here.
extern "C" int32_t OXE_V_Render_AddStream_QEL(OXE_V_HANDLE p0, OXE_V_HANDLE p1) {
  QelTask task("int32 OXE_V_Render_AddStream_QEL(OXE_V_HANDLE, OXE_V_HANDLE)", __LINE__, "OXE_V_Render_AddStream");
  return OxeVideoEngine()->Render_AddStream(p0, p1);
}

extern "C" int32_t OXE_V_Render_RemoveStream_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Render_RemoveStream_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Render_RemoveStream");
  return OxeVideoEngine()->Render_RemoveStream(p0);
}

extern "C" int32_t OXE_V_Render_Start_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Render_Start_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Render_Start");
  return OxeVideoEngine()->Render_Start(p0);
}

extern "C" int32_t OXE_V_Render_Stop_QEL(OXE_V_HANDLE p0) {
  QelTask task("int32 OXE_V_Render_Stop_QEL(OXE_V_HANDLE)", __LINE__, "OXE_V_Render_Stop");
  return OxeVideoEngine()->Render_Stop(p0);
}

extern "C" int32_t OXE_V_Render_SetParams_QEL(OXE_V_HANDLE p0, OXE_V_RENDER_PARAMS* p1) {
  QelTask task("int32 OXE_V_Render_SetParams_QEL(OXE_V_HANDLE, OXE_V_RENDER_PARAMS *)", __LINE__, "OXE_V_Render_SetParams");
  return OxeVideoEngine()->Render_SetParams(p0, p1);
}

// From here on no task is made: a call that hangs or runs long in one of these wrappers is not
// seen by the watchdog. To time one, add a QelTask with a key of its own as its first statement.
extern "C" int32_t OXE_V_Capture_SetParams_QEL(OXE_V_HANDLE p0, OXE_V_CAPTURE_PARAMS* p1) { return OxeVideoEngine()->Capture_SetParams(p0, p1); }

extern "C" int32_t OXE_V_Capture_Connect_QEL(OXE_V_HANDLE p0, OXE_V_HANDLE p1) { return OxeVideoEngine()->Capture_Connect(p0, p1); }

extern "C" int32_t OXE_V_Capture_Disconnect_QEL(OXE_V_HANDLE p0, OXE_V_HANDLE p1) { return OxeVideoEngine()->Capture_Disconnect(p0, p1); }

extern "C" int32_t OXE_V_Capture_InputData_QEL(OXE_V_HANDLE p0, OXE_V_EXTERNAL_FRAME* p1) { return OxeVideoEngine()->Capture_InputData(p0, p1); }

extern "C" int32_t OXE_V_Engine_GetCapabilityCount_QEL(OXE_V_CAMERA_INFO* p0, uint32_t* p1) { return OxeVideoEngine()->Engine_GetCapabilityCount(p0, p1); }

extern "C" int32_t OXE_V_Engine_EnumCapability_QEL(OXE_V_CAMERA_INFO* p0, uint32_t p1, OXE_V_CAPABILITY* p2) { return OxeVideoEngine()->Engine_EnumCapability(p0, p1, p2); }

// Undoes nothing of the forced hardware switches here; Engine_Init_QEL reads them afresh and
// applies them on its next call.
extern "C" int32_t OXE_V_Engine_Exit_QEL(void) { return OxeVideoEngine()->Engine_Exit(); }

extern "C" int32_t OXE_V_Engine_SetAndroidObjects_QEL(void* p0) { return OxeVideoEngine()->Engine_SetAndroidObjects(p0); }

// The handle comes third here, after the two integers, but first in Decoder_SetBufPtrCallback and
// DFX_SetHookCallback, so an argument list cannot be carried over from one to another.
extern "C" int32_t OXE_V_Engine_SetMsgCallback_QEL(uint64_t p0, uint32_t p1, OXE_V_HANDLE p2, OXE_V_MSG_CALLBACK p3) {
  return OxeVideoEngine()->Engine_SetMsgCallback(p0, p1, p2, p3);
}

extern "C" int32_t OXE_V_Engine_SetCameraMode_QEL(int32_t p0) { return OxeVideoEngine()->Engine_SetCameraMode(p0); }

extern "C" int32_t OXE_V_Capture_SetEncodeParams_QEL(OXE_V_HANDLE p0, OXE_V_CAPTURE_ENCODE_PARAMS* p1) {
  return OxeVideoEngine()->Capture_SetEncodeParams(p0, p1);
}

extern "C" int32_t OXE_V_Encoder_SetQulityModeParams_QEL(OXE_V_HANDLE p0, tBOOL p1, OXE_V_QM_PARAMS* p2) {
  return OxeVideoEngine()->Encoder_SetQulityModeParams(p0, p1, p2);
}

extern "C" int32_t OXE_V_Encoder_GetStatistics_QEL(OXE_V_HANDLE p0, uint32_t p1, OXE_V_ENC_STATISTICS* p2) {
  return OxeVideoEngine()->Encoder_GetStatistics(p0, p1, p2);
}

extern "C" int32_t OXE_V_Encoder_SetChrParams_QEL(OXE_V_HANDLE p0, OXE_V_ENC_CHR_PARAMS* p1) {
  return OxeVideoEngine()->Encoder_SetChrParams(p0, p1);
}

extern "C" int32_t OXE_V_Encoder_SetKeyFrame_QEL(OXE_V_HANDLE p0) { return OxeVideoEngine()->Encoder_SetKeyFrame(p0); }

extern "C" int32_t OXE_V_Decoder_SetBufPtrCallback_QEL(OXE_V_HANDLE p0, uint64_t p1, OXE_V_GET_BUF_PTR_CALLBACK p2) {
  return OxeVideoEngine()->Decoder_SetBufPtrCallback(p0, p1, p2);
}

extern "C" int32_t OXE_V_Render_SetRegion_QEL(OXE_V_HANDLE p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
  return OxeVideoEngine()->Render_SetRegion(p0, p1, p2, p3, p4);
}

// Not the mirror of Render_SetRegion: that one takes four integers by value, this one two integer
// pointers and a float pointer, so what is read here cannot be handed straight back.
extern "C" int32_t OXE_V_Render_GetRegion_QEL(OXE_V_HANDLE p0, uint32_t* p1, uint32_t* p2, float* p3) {
  return OxeVideoEngine()->Render_GetRegion(p0, p1, p2, p3);
}

extern "C" int32_t OXE_V_Render_GetParams_QEL(OXE_V_HANDLE p0, OXE_V_RENDER_PARAMS* p1) {
  return OxeVideoEngine()->Render_GetParams(p0, p1);
}

extern "C" int32_t OXE_V_Render_DisplayImage_QEL(OXE_V_HANDLE p0, OXE_V_IMAGE_FRAME* p1) {
  return OxeVideoEngine()->Render_DisplayImage(p0, p1);
}

extern "C" int32_t OXE_V_Render_GetSnapshot_QEL(OXE_V_HANDLE p0, OXE_V_IMAGE_FRAME* p1) {
  return OxeVideoEngine()->Render_GetSnapshot(p0, p1);
}

extern "C" int32_t OXE_V_DFX_SetHookCallback_QEL(OXE_V_HANDLE p0, uint64_t p1, uint32_t p2, OXE_V_DATA_HOOK_CALLBACK p3) {
  return OxeVideoEngine()->DFX_SetHookCallback(p0, p1, p2, p3);
}

extern "C" int32_t OXE_V_Hook_Enable_QEL(void) { return OxeVideoEngine()->Hook_Enable(); }

// Calls no engine function and answers 0 whatever the state, so a caller cannot tell from the
// result whether anything was recording.
extern "C" int32_t OXE_V_Recorder_Stop_QEL(void) { return 0; }
