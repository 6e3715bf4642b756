// The records behind the channel handles of the flat interface (encoder,
// decoder, capture and render channels) and the steps the families ask of
// each other: the handle checks, the capture connection kept on an
// encoder channel, the internal deletions the engine's teardown runs, and
// the render detach a deleted stream needs. Everything here runs under the
// frame scope the caller already holds (see oxe_video_engine_frame.h).
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_CHANNELS_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_CHANNELS_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/oxe_video_hook_callback.h"
#include "video_engine/engine/oxe_video_records.h"
#include "video_engine/system/call_gate.h"

namespace oxe_engine {

class GetBufPtrCallback;
class DataHookImpl;
class DataPreRecode;
class ViEDecoderIDRRequestImpl;
struct OxeHookTarget;
class DataPreRecode;
class RenderRdrInfoChangeImpl;
class RenderFailNotifyImpl;
class RenderDowngradeNotifyImpl;
struct OxeRenderHookTarget;

constexpr uint32_t kOxeEncoderMagic = 0x40404040;
constexpr uint32_t kOxeDecoderMagic = 0x50505050;
constexpr int32_t kOxeCaptureMaxEncoders = 7;
constexpr int32_t kOxeCaptureTypeExternal = 10;
constexpr int32_t kOxeCaptureTypeCamera = 11;
constexpr int32_t kOxeCaptureIdBase = 4097;
constexpr uint32_t kOxeRenderIdBase = 0x3000;
// Data-hook ids run from 0 to 16; a decoder channel keeps one slot per id.
constexpr uint32_t kOxeHookIdCount = 17;

// One registered data hook of a channel: the engine-side hook object and
// the application's function with its user value that it calls.
struct OxeDataHookSlot {
  DataHookImpl* hook = nullptr;
  OxeHookTarget* target = nullptr;
};

// A channel's two frame-dump recorders (its input and its output point),
// made idle with the channel; stopped when the channel stops, detached and
// destroyed when it is deleted.
struct OxeChannelRecorders {
  DataPreRecode* input = nullptr;
  DataPreRecode* output = nullptr;
};
// Both recorders with their dump points and the stream id: true, or false
// (none kept) when memory runs out.
bool OxeCreateRecorders(OxeChannelRecorders* recorders, uint64_t stream_id, int32_t input_type,
                        int32_t output_type);
void OxeStopRecorders(OxeChannelRecorders* recorders);
void OxeDestroyRecorders(OxeChannelRecorders* recorders);

struct OxeEncoderChannel {
  int32_t channel_id = -1;
  uint32_t magic = kOxeEncoderMagic;
  int32_t params_set = 0;
  OXE_V_ENC_PARAMS params{};
  int32_t h264_set = 0;
  OXE_V_H264_PARAMS h264{};
  int32_t h265_set = 0;
  OXE_V_H265_PARAMS h265{};
  int32_t ars_enabled = 0;
  OXE_V_ARS_PARAMS ars{};
  OXE_V_PRE_PROCESS_PARAMS pre{0, 0, 1};
  // Handed to the H.264 complexity control of the screen-share channel.
  int32_t complexity_qp = 0;
  int32_t started = 0;
  OXE_V_HANDLE capture = nullptr;
  uint64_t stream_id = 0;
  OxeChannelRecorders recorders;
  // The caller's data callback and the application's message callbacks of
  // the encoder's events (index 0: hardware-encoder error, 1: motion
  // change), each with its user value: read on the encoder's threads, which
  // copy a pair under callback_lock (a leaf) and call it with the lock
  // released. A registration stores the new pair there while a call of the
  // old one may still be in flight (the engine's setter, or the
  // registration's scope, then waits for it), so a pair is never torn.
  std::mutex callback_lock;
  uint64_t user = 0;                           // under callback_lock
  OXE_V_ENC_DATA_CALLBACK callback = nullptr;  // under callback_lock
  uint64_t event_user[2] = {};                 // under callback_lock
  OXE_V_MSG_CALLBACK event_fn[2] = {};         // under callback_lock
  // The application's other observers and taps (oxe_video_hook_callback.h).
  OxeEncoderCallbacks callbacks;
  // The caller's inputs in flight (OXE_V_Encoder_InputData), as a
  // decoder's: each begins a call here under the encoder lock, releases the
  // lock and then encodes, so the encoder's input hooks it runs on the
  // caller's thread hold none of the engine's locks. The release of a
  // deleted record waits for them before the send channel and the record go.
  CallGate input_gate;
};

struct OxeDecoderChannel {
  int32_t channel_id = -1;
  uint32_t magic = kOxeDecoderMagic;
  int32_t params_set = 0;
  OXE_V_DEC_PARAMS params{};
  uint32_t sharpness = 0;
  uint32_t dering = 0;
  uint32_t vqa_interval = 0;
  // Stop runs with the decoder lock held shared, beside the frame threads'
  // input (shared too), which reads this flag without a lock, and possibly
  // beside another Stop of the channel.
  std::atomic<int32_t> started{0};
  // One Stop turns the channel off: it claims the stop (started, and not
  // `stopping` yet) under stop_lock, and ends it there. A Start claims and
  // ends the same way (not started, and not `starting` yet): a Start from
  // the channel's own hook runs beside Stops, under the decoder lock held
  // shared. stop_lock is a leaf held for the claims and their ends only,
  // never while the engine is called: a picture's receiver (the
  // application's hook) may stop the channel itself, and so takes this
  // lock while the delivery holds the engine's channel manager.
  std::mutex stop_lock;
  bool stopping = false;  // under stop_lock
  bool starting = false;  // under stop_lock
  // Deleted from inside a decoder's delivery on a thread inside the decoder
  // family (its lock held shared, or a decoder's input under way): the
  // record stays in its table (answered as a bad handle) until the
  // completion thread takes it out.
  std::atomic<int32_t> deleting{0};
  // The caller's inputs in flight (OXE_V_Decoder_InputData/_Ex): each
  // begins a call here under the decoder lock, releases the lock and then
  // decodes and delivers, so the application's hooks and callbacks there
  // run with none of the engine's locks held. The release of a deleted
  // record waits for the inputs on other threads before the receive channel
  // and the record go (one on the deleting thread itself is inside a call
  // out, and leaves the release to the completion thread).
  CallGate input_gate;
  uint32_t merge_enable = 0;
  uint64_t stream_id = 0;
  OxeChannelRecorders recorders;
  // The application's output-buffer callback object (registered with the
  // decode channel), null when none.
  GetBufPtrCallback* buffer_source = nullptr;
  // The application's data hooks on the channel's pictures, by hook id.
  OxeDataHookSlot hooks[kOxeHookIdCount] = {};
  // The application's message callbacks of the channel's events (index 0:
  // decoded size change, 1: IDR request) with their user values; read on
  // the channel's decoding thread.
  std::atomic<uint64_t> event_user[2]{};
  std::atomic<OXE_V_MSG_CALLBACK> event_fn[2]{};
  // The IDR-request adapter handed to the receive channel, null when none.
  ViEDecoderIDRRequestImpl* idr_request = nullptr;
  // The application's other observers (oxe_video_hook_callback.h).
  OxeDecoderCallbacks callbacks;
};

struct OxeCaptureChannel {
  int32_t capture_id = 0;  // first field: the render's stream id
  int32_t type = kOxeCaptureTypeExternal;
  int32_t started = 0;
  int32_t params_set = 0;
  OXE_V_CAPTURE_PARAMS params{};
  OXE_V_CAMERA_INFO camera{};
  uint32_t last_rotation = 0;
  OXE_V_HANDLE encoders[kOxeCaptureMaxEncoders] = {};
  int32_t connected = 0;
  uint64_t stream_id = 0;
  // The application's observers and taps (oxe_video_hook_callback.h).
  OxeCaptureCallbacks callbacks;
  // Set by a deletion once the renders let the stream go (its release
  // does it when the cut could not).
  int32_t renders_detached = 0;
};

struct OxeRenderChannel {
  void* window = nullptr;
  int32_t started = 0;
  OXE_V_HANDLE stream = nullptr;
  int32_t stream_id = -1;
  uint32_t render_id = 0;
  int32_t params_set = 0;
  // 0 none; 1 SetParams entered; 2 applied without a render module.
  int32_t params_state = 0;
  // The stored display parameters (mirror X is always stored as 0).
  OXE_V_RENDER_PARAMS params{};
  int32_t module_created = 0;
  uint32_t render_type = 0;
  int32_t window_resolution_set = 0;
  int32_t merge = 0;
  uint64_t create_stream_id = 0;
  // Debug recorders of the render's input and output pictures, made idle
  // with the record (oxe_video_render_callbacks.cc registers them).
  DataPreRecode* in_pre_record = nullptr;
  DataPreRecode* out_pre_record = nullptr;
  // The application's data hooks: [0] input data (hook id 9), [1] render
  // hook (id 10). A hook object made once stays until the render goes
  // (deliveries read it without a lock); removal only switches it off.
  DataHookImpl* hooks[2] = {};
  OxeRenderHookTarget* hook_targets[2] = {};
  // The notification adapters ([0] size change 500, [1] render fail 501,
  // [2] downgrade 502) with the application's functions they call.
  RenderRdrInfoChangeImpl* rdr_info_cb = nullptr;
  RenderFailNotifyImpl* fail_cb = nullptr;
  RenderDowngradeNotifyImpl* downgrade_cb = nullptr;
  std::atomic<uint64_t> event_user[3]{};
  std::atomic<OXE_V_MSG_CALLBACK> event_fn[3]{};
};

// Handle checks: 0, 0xF00003 (engine stopped) or 0xF00002 (null or not in
// the table), with the family's trace lines. Pointers are compared only.
int32_t FindEncbDeletedInVideoEngine(OXE_V_HANDLE handle);
int32_t FindDecbDeletedInVideoEngine(OXE_V_HANDLE handle);
int32_t FindCapbDeletedInVideoEngine(OXE_V_HANDLE handle);
int32_t FindRenderbDeletedInVideoEngine(OXE_V_HANDLE handle);

// Records `capture` on the encoder: 0, or 0xF0000A when it already records
// one (which it keeps).
int32_t RegisterConnectCap(OXE_V_HANDLE capture, OXE_V_HANDLE encoder);
void ClearConnectCap(OXE_V_HANDLE encoder);

// The encoder's hardware-error and motion callbacks (the engine's message
// registrations call them under their locks): the handle check, then the
// codec interface's registration; null turns one off.
int32_t EncoderChannel_RegisterHardEncoderErrorCB(uint64_t user, OXE_V_HANDLE handle,
                                                  void (*callback)(void*, int32_t, void*));
int32_t EncoderChannel_RegisterMotionCB(uint64_t user, OXE_V_HANDLE handle,
                                        void (*callback)(void*, int32_t, void*));
// The message registration of types 302 (hardware-encoder error) and 303
// (motion change) for the dispatch: the application's callback, with its
// user value, is called with the type and the event's record on the
// encoder's thread; null removes it. The handle is checked first.
int32_t EncoderChannel_RegisterEventMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                                        OXE_V_MSG_CALLBACK fn);

// The data-hook registration of the decoder's hook ids (4 to 8, 13, 14
// and 16) for the dispatch: the application's function, with its user
// value, receives the hook id and a picture record for every picture the
// channel hands that hook; registering again replaces the function in
// place; null removes the hook. The handle is checked first.
int32_t DecoderChannel_RegisterDataHook(OXE_V_HANDLE handle, uint64_t user, uint32_t pid,
                                        OXE_V_DATA_HOOK_CALLBACK fn);
// Removes every data hook of the channel (its deletion).
void DecoderChannel_DeregisterAllHooks(OXE_V_HANDLE handle);

// The message registration of types 400 (decoded size change) and 401
// (IDR request) for the dispatch: the application's callback, with its
// user value, is called with the type and the event's record on the
// channel's decoding thread (400: three 32-bit words, the width and height
// in the second and third; 401: the channel's handle); registering again
// replaces the callback; null removes it. The handle is checked first.
// The render channel's message registrations (500 size change, 501 render
// failure, 502 downgrade) and data hooks (9 input data, 10 render hook) for
// the dispatch: the application's function with its user value is called
// on the render's delivering thread (hooks, 500) or the render main queue
// (501, 502); null removes, and a removal returns once no call is in
// flight. The handle is checked first.
int32_t RenderChannel_RegisterEventMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                                       OXE_V_MSG_CALLBACK fn);
int32_t RenderChannel_RegisterDataHook(OXE_V_HANDLE handle, uint64_t user, uint32_t pid,
                                       OXE_V_DATA_HOOK_CALLBACK fn);

int32_t DecoderChannel_RegisterEventMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                                        OXE_V_MSG_CALLBACK fn);
// Removes both event callbacks of the channel (its deletion); once this
// returns neither runs.
void DecoderChannel_DeregisterEventMsgs(OXE_V_HANDLE handle);
// The engine-wide registration of type 100 (a camera plugged in or out):
// the callback, with its user value, receives the 1548-byte camera-change
// record on the engine's process thread; null removes it. A stored
// registration is always removed before a new one is made.
int32_t Engine_RegisterCameraChangeMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                                       OXE_V_MSG_CALLBACK fn);

// Internal steps (no locks of their own).
//
// A deletion is two steps. Take (under the family lock held exclusive, or
// on the teardown thread) checks the handle, changes what other channels'
// records hold of the channel, takes it out of its table and counts the
// deletion in flight: from then on no caller reaches it. Finish (with no
// frame lock held: it waits for the channel's threads, whose callbacks may
// call the engine) ends the channel and frees the record. Take answers null
// with the failure in `result`. Delete_Internal runs both.
OxeEncoderChannel* EncoderChannel_Take_Internal(OXE_V_HANDLE handle, int32_t* result);
int32_t EncoderChannel_Finish_Internal(OXE_V_HANDLE handle, OxeEncoderChannel* channel);
OxeDecoderChannel* DecoderChannel_Take_Internal(OXE_V_HANDLE handle, int32_t* result);
int32_t DecoderChannel_Finish_Internal(OXE_V_HANDLE handle, OxeDecoderChannel* channel);
OxeCaptureChannel* VideoCapture_Take_Internal(OXE_V_HANDLE handle, int32_t* result);
int32_t VideoCapture_Finish_Internal(OXE_V_HANDLE handle, OxeCaptureChannel* channel);
OxeRenderChannel* VideoRender_Take_Internal(OXE_V_HANDLE handle, int32_t* result);
int32_t VideoRender_Finish_Internal(OXE_V_HANDLE handle, OxeRenderChannel* channel);
int32_t EncoderChannel_Delete_Internal(OXE_V_HANDLE handle);
int32_t EncoderChannel_Stop_Internal(OXE_V_HANDLE handle);
int32_t DecoderChannel_Delete_Internal(OXE_V_HANDLE handle);
int32_t DecoderChannel_Stop_Internal(OXE_V_HANDLE handle);
int32_t VideoCapture_Delete_Internal(OXE_V_HANDLE* handle);
int32_t VideoCapture_Disconnect_Internal(OXE_V_HANDLE capture, OXE_V_HANDLE encoder);
int32_t VideoRender_Delete_Internal(OXE_V_HANDLE handle);
int32_t VideoRender_Stop_Internal(OXE_V_HANDLE handle);
int32_t VideoRender_RemoveStream_Internal(OXE_V_HANDLE handle);
// Stops and detaches every render whose stream is `stream` (a deleted
// decoder or capture channel): under the render lock, which it takes, so
// the caller holds no frame lock.
void OxeDetachRendersOf(OXE_V_HANDLE stream);
// Installs the families' steps into the engine's teardown.
void OxeInstallChannelTeardown();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_CHANNELS_H
