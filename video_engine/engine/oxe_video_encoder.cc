// Encoder channel functions: creation and deletion, start and stop, the
// data callback through which every encoded frame leaves the engine, the
// runtime controls and the raw-frame entry. The parameter functions are in
// oxe_video_encoder_params.cc.
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/data_pre_recode.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

constexpr const char* kEncTag = "Dfx_0_Bs_Enc";
constexpr const char* kEncFailTag = "Dfx_1_Bs_Enc";
constexpr uint32_t kEncMinArsBitRate = 12;
constexpr uint32_t kEncMaxArsBitRate = 8000;
// The bit-rate range the encoder parameters accept (kbit/s); a runtime rate
// outside it is either a mistake of unit (bit/s) or nothing the encoders
// can take.
constexpr uint32_t kEncMinBitRate = 12;
constexpr uint32_t kEncMaxBitRate = 30000;

// The engine's encoded-frame record becomes the interface's record.
void EncodedFrameTrampoline(void* user, EncodedDataCallbackRecord* in) {
  OxeEncoderChannel* channel = static_cast<OxeEncoderChannel*>(user);
  OXE_V_ENC_DATA_CALLBACK callback = nullptr;
  uint64_t callback_user = 0;
  {
    std::lock_guard<std::mutex> hold(channel->callback_lock);
    callback = channel->callback;
    callback_user = channel->user;
  }
  if (callback == nullptr || in == nullptr) return;
  ::EncodedDataCallbackRecord out{};
  out.pData = in->data;
  out.uiLength = in->length;
  out.uiRtpTimeStamp = in->timeStamp;
  out.iPayloadType = in->payloadType;
  out.uiFrameType = static_cast<uint32_t>(in->frameType);
  out.uiWidth = in->width;
  out.uiHeight = in->height;
  out.bIsLtrf = in->ltrEnabled;
  out.bMarkLtrf = in->ltrMarked;
  out.bUseLtrf = in->ltrUsed;
  out.ulCaptureTimeMs = static_cast<uint64_t>(in->captureTimeMs);
  if (PassMark::Ended()) return;
  rtc_thread::CallOutMark mark;
  callback(callback_user, &out);
}

OxeEncoderChannel* Enc(OXE_V_HANDLE handle) { return static_cast<OxeEncoderChannel*>(handle); }

// The encoder's events reach the application as messages of their own type.
int EventSlot(int32_t type) { return type == OXE_V_MSG_HARD_ENCODER_ERROR ? 0 : 1; }

void EncoderEventTrampoline(void* user, int32_t event, void* record) {
  OxeEncoderChannel* channel = static_cast<OxeEncoderChannel*>(user);
  const int slot = EventSlot(event);
  OXE_V_MSG_CALLBACK fn = nullptr;
  uint64_t fn_user = 0;
  {
    std::lock_guard<std::mutex> hold(channel->callback_lock);
    fn = channel->event_fn[slot];
    fn_user = channel->event_user[slot];
  }
  if (fn == nullptr || PassMark::Ended()) return;
  rtc_thread::CallOutMark mark;
  fn(fn_user, static_cast<uint32_t>(event), record);
}

bool HasEventCallback(OxeEncoderChannel* channel, int slot) {
  std::lock_guard<std::mutex> hold(channel->callback_lock);
  return channel->event_fn[slot] != nullptr;
}

// Turns both event callbacks of the channel off at the encoder; once this
// returns none of them runs.
// Reaches the encoder directly: the channel being deleted is no longer in
// its table.
void ClearEventCallbacks(OXE_V_HANDLE handle) {
  const uint64_t self = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  OxeEncoderChannel* channel = Enc(handle);
  if (HasEventCallback(channel, 0)) {
    OxeCodec()->RegisterHardEncoderErrorCB(self, channel->channel_id, nullptr);
  }
  if (HasEventCallback(channel, 1)) {
    OxeCodec()->RegisterMotionCB(self, channel->channel_id, nullptr);
  }
}

int32_t CreateInternal(OXE_V_HANDLE* out, uint64_t stream_id) {
  const int32_t slot = OxeFindFreeSlot(OxeTable::kEncoder);
  if (slot < 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s No free encoder channel id to create a new encoder channel!", kEncTag);
    return OXE_V_ERR_NO_FREE_CHANNEL;
  }
  OxeEncoderChannel* channel = new (std::nothrow) OxeEncoderChannel();
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstEncChannelHandle is NULL!", kEncFailTag);
    return OXE_V_ERR_NO_MEMORY;
  }
  if (!OxeCreateRecorders(&channel->recorders, stream_id, kDumpEncoderInput, kDumpEncoderOutput)) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstEncChannelHandle is NULL!", kEncFailTag);
    delete channel;
    return OXE_V_ERR_NO_MEMORY;
  }
  if (OxeBase()->CreateChannel(&channel->channel_id) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, " %s CreateChannel(ChannelId[%d]) failed!",
               kEncFailTag, channel->channel_id);
    const int32_t error = OxeLastError();
    OxeDestroyRecorders(&channel->recorders);
    delete channel;
    return error;
  }
  channel->stream_id = stream_id;
  OxeStoreHandle(OxeTable::kEncoder, slot, channel);
  *out = channel;
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hEncHandle", static_cast<void*>(channel));
  return OXE_V_OK;
}

int32_t Create(const char* name, OXE_V_HANDLE* out, OXE_V_ENCODRCREATE_EX_PARAMS* params) {
  if (out == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s phEncHandle is NULL!", kEncTag);
    return OXE_V_ERR_BAD_PARAM;
  }
  const int32_t entered = OxeFrameEnter(name);
  if (entered != 0) return entered;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kEncoder, OxeHold::kExclusive);
    result = scope.result();
    if (result == 0) {
      const uint64_t stream_id = params != nullptr ? params->ulStreamId : 0;
      if (params != nullptr) {
        OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%llu", "streamId",
                   static_cast<unsigned long long>(stream_id));
      }
      OxeInstallChannelTeardown();
      result = CreateInternal(out, stream_id);
    }
  }
  Trace::TraceFxnOut(name);
  return result;
}

// Stops the recorder of a started channel; failures are the caller's to log.
int32_t StopRecordInternal(OxeEncoderChannel* channel) {
  if (channel->started == 0) return 0;
  if (OxeBase()->StopRecord(channel->channel_id, 1) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "StopRecord(ChannelId[%d]) failed!",
               channel->channel_id);
    return OxeLastError();
  }
  return 0;
}

// Runs `body` under the frame with the encoder lock held as `hold` and the
// handle checked; the result of `body` or of the frame.
template <typename Body>
int32_t WithEncoder(const char* name, OXE_V_HANDLE handle, OxeHold hold, Body body) {
  const int32_t entered = OxeFrameEnter(name);
  if (entered != 0) return entered;
  // What an encoder function removes or stops (its data deliveries, its
  // capture's fan-out to it) may be in a delivery on another thread, whose
  // receiver may call this family: its wait is made once the encoder lock
  // is released.
  DeferredGateWaits waits;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kEncoder, hold);
    result = scope.result();
    if (result == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hEncHandle", handle);
      result = FindEncbDeletedInVideoEngine(handle);
    }
    if (result == 0) result = body(Enc(handle));
  }
  Trace::TraceFxnOut(name);
  return result;
}

// The handle check plus the prerequisite of the runtime controls.
int32_t CheckEnccoderHandle(OXE_V_HANDLE handle) {
  const int32_t result = FindEncbDeletedInVideoEngine(handle);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "FindEncbDeletedInVideoEngine failed!");
    return result;
  }
  if (Enc(handle)->params_set == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Enc channel(0x%p) has not configed some prerequisite params!", handle);
    return OXE_V_ERR_FAILED;
  }
  return 0;
}

// Quality-mode ranges of each level, then into the channel's ARS record.
int32_t SetQualityModeBody(OxeEncoderChannel* channel, const OXE_V_QM_PARAMS& p) {
  if (p.uiResolutionLevel < 1 || p.uiResolutionLevel > OXE_V_MAX_RESOLUTION_LEVEL) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiResolutionLevel:%u is error!",
               p.uiResolutionLevel);
    return OXE_V_ERR_BAD_PARAM;
  }
  for (uint32_t i = 0; i < p.uiResolutionLevel; ++i) {
    const OXE_V_QM_RATE& rate = p.qmRateArch[i];
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "qmRateArch[%u]:  uiMinQmRate-%u, uiMaxQmRate-%u", i,
               rate.uiMinQmRate, rate.uiMaxQmRate);
    if (rate.uiMaxQmRate < rate.uiMinQmRate) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiMinQmRate:%d is greater than uiMaxQmRate:%d!",
                 rate.uiMinQmRate, rate.uiMaxQmRate);
      return OXE_V_ERR_BAD_PARAM;
    }
    if (rate.uiMinQmRate < kEncMinArsBitRate) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiMinQmRate:%d is less than MIN_ARS_BIT_RATE:%d",
                 rate.uiMinQmRate, kEncMinArsBitRate);
      return OXE_V_ERR_BAD_PARAM;
    }
    if (rate.uiMaxQmRate > kEncMaxArsBitRate) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 "uiMinQmRate:%d is greater than MAX_ARS_BIT_RATE:%d", rate.uiMaxQmRate,
                 kEncMaxArsBitRate);
      return OXE_V_ERR_BAD_PARAM;
    }
  }
  ArsParamRecord ars;
  OxeBase()->GetArsParam(channel->channel_id, &ars);
  ars.qualityMode = 1;
  for (uint32_t i = 0; i < ArsParamRecord::kMaxLevels; ++i) {
    ars.levels[i][4] = p.qmRateArch[i].uiMinQmRate;
    ars.levels[i][5] = p.qmRateArch[i].uiMaxQmRate;
  }
  OxeBase()->SetArsParam(channel->channel_id, ars);
  return OXE_V_OK;
}

// Statistics of a started channel: the engine's figures, then the
// configured size, the protocol class and the automatic-mode encoder.
int32_t GetStatisticsBody(OxeEncoderChannel* channel, uint32_t type, OXE_V_ENC_STATISTICS* stat) {
  if (channel->started == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Encode is not start");
    return OXE_V_ERR_NOT_STARTED;
  }
  memset(stat, 0, sizeof(*stat));
  uint32_t* words = stat->auiValue;
  words[OXE_V_ENC_STAT_WIDTH] = channel->params.uiWidth;
  words[OXE_V_ENC_STAT_HEIGHT] = channel->params.uiHeight;
  int32_t encoder_kind = 24;
  if (OxeCodec()->GetCurEncInfo(channel->channel_id, static_cast<int32_t>(type),
                                &words[OXE_V_ENC_STAT_INPUT_WIDTH],
                                &words[OXE_V_ENC_STAT_INPUT_HEIGHT],
                                &words[OXE_V_ENC_STAT_FRAME_RATE], &words[OXE_V_ENC_STAT_WINDOW_MS],
                                words, &encoder_kind) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "ChannelId[%d], failed!", channel->channel_id);
    return OxeLastError();
  }
  words[OXE_V_ENC_STAT_PROTOCOL] =
      static_cast<uint32_t>(OXE_Video_CodecTypeConversionToProtocol(channel->params.eCodecType));
  if (channel->params.eCodecType == OXE_V_ENCODER_H265_SCC_AUTO) {
    words[OXE_V_ENC_STAT_AUTO_ENCODER] = encoder_kind == 7 ? 2 : (encoder_kind == 6 ? 1 : 0);
  }
  words[OXE_V_ENC_STAT_BITRATE] /= 1000;
  if (OxeCodec()->GetChrEncoderStatistics(channel->channel_id, words) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "ChannelId[%d], failed!", channel->channel_id);
    return OxeLastError();
  }
  return OXE_V_OK;
}

int32_t DeleteInstall(OXE_V_HANDLE handle) { return EncoderChannel_Delete_Internal(handle); }
int32_t DecoderDeleteInstall(OXE_V_HANDLE handle) { return DecoderChannel_Delete_Internal(handle); }
int32_t CaptureDeleteInstall(OXE_V_HANDLE handle) {
  OXE_V_HANDLE copy = handle;
  return VideoCapture_Delete_Internal(&copy);
}

}  // namespace

int32_t FindEncbDeletedInVideoEngine(OXE_V_HANDLE handle) {
  if (!OxeChannelsReachable()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, " %s OXE Video Engine is not inited!", kEncTag);
    return OXE_V_ERR_NOT_INITED;
  }
  if (handle == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s hEncHandle is NULL!", kEncTag);
    return OXE_V_ERR_BAD_HANDLE;
  }
  if (OxeFindHandle(OxeTable::kEncoder, handle) < 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s hEncHandle(0x%p) has been deleted by another thread, or hEncHandle is not "
               "invalid encode handle.",
               kEncTag, handle);
    return OXE_V_ERR_BAD_HANDLE;
  }
  return 0;
}

int32_t RegisterConnectCap(OXE_V_HANDLE capture, OXE_V_HANDLE encoder) {
  OxeEncoderChannel* channel = Enc(encoder);
  if (channel->capture != nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Enc channel(0x%p) has already connect with cap channel(0x%p), so can not connect "
               "with cap channel(0x%p)!",
               encoder, channel->capture, capture);
    return OXE_V_ERR_ALREADY_CONNECTED;
  }
  channel->capture = capture;
  return 0;
}

void ClearConnectCap(OXE_V_HANDLE encoder) { Enc(encoder)->capture = nullptr; }

int32_t EncoderChannel_RegisterHardEncoderErrorCB(uint64_t user, OXE_V_HANDLE handle,
                                                  void (*callback)(void*, int32_t, void*)) {
  const int32_t checked = FindEncbDeletedInVideoEngine(handle);
  if (checked != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "handle not available:userId :%llu, handle:0x%p, cb:0x%p",
               static_cast<unsigned long long>(user), handle, reinterpret_cast<void*>(callback));
    return checked;
  }
  const int32_t channel_id = Enc(handle)->channel_id;
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "uiUserID:%llu, channel:%d, hardEncoderCallback:0x%p",
             static_cast<unsigned long long>(user), channel_id, reinterpret_cast<void*>(callback));
  return OxeCodec()->RegisterHardEncoderErrorCB(user, channel_id, callback);
}

int32_t EncoderChannel_RegisterMotionCB(uint64_t user, OXE_V_HANDLE handle,
                                        void (*callback)(void*, int32_t, void*)) {
  const int32_t checked = FindEncbDeletedInVideoEngine(handle);
  if (checked != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "handle not available:userId:%llu, handle:0x%p, cb:0x%p",
               static_cast<unsigned long long>(user), handle, reinterpret_cast<void*>(callback));
    return checked;
  }
  const int32_t channel_id = Enc(handle)->channel_id;
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "userID:%llu, channel:%d, motionCallback:0x%p",
             static_cast<unsigned long long>(user), channel_id, reinterpret_cast<void*>(callback));
  return OxeCodec()->RegisterMotionCB(user, channel_id, callback);
}

int32_t EncoderChannel_RegisterEventMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                                        OXE_V_MSG_CALLBACK fn) {
  int32_t (*registering)(uint64_t, OXE_V_HANDLE, void (*)(void*, int32_t, void*)) =
      type == OXE_V_MSG_HARD_ENCODER_ERROR ? &EncoderChannel_RegisterHardEncoderErrorCB
                                           : &EncoderChannel_RegisterMotionCB;
  const uint64_t self = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  // Off first; the encoder's setter (or, under the dispatch's encoder lock,
  // its scope once the lock is released) waits for a call of the old pair
  // in flight, which copied its pair whole before the new one is stored.
  const int32_t cleared = registering(self, handle, nullptr);
  if (cleared != 0) return cleared;
  const int slot = EventSlot(static_cast<int32_t>(type));
  OxeEncoderChannel* channel = Enc(handle);
  {
    std::lock_guard<std::mutex> hold(channel->callback_lock);
    channel->event_user[slot] = user;
    channel->event_fn[slot] = fn;
  }
  return fn != nullptr ? registering(self, handle, &EncoderEventTrampoline) : OXE_V_OK;
}

// Stops the encoding of a started channel (its record only; the handle
// check is the caller's).
// Once this returns (inside a DeferredGateWaits scope: once the scope
// waited) nothing of the channel's pictures reaches the application: no
// input hook, up-resample notice, output hook or encoded frame (its
// events, which a configured encoder raises outside its pictures, still
// do); inside a call out the wait is left to the completion thread, and
// only a callback already running elsewhere may still run. The delivery
// goes off first: it marks the stop, which a picture's pass under way
// (this thread's own included) asks before each callback.
void StopChannel(OxeEncoderChannel* channel) {
  OxeCodec()->SetDataDelivery(channel->channel_id, 0);
  if (StopRecordInternal(channel) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "EncoderChannel_StopRecord_Internel failed");
  }
  channel->started = 0;
  OxeCodec()->SetSessionStarting(channel->channel_id, 0);
  OxeStopRecorders(&channel->recorders);
}

int32_t EncoderChannel_Stop_Internal(OXE_V_HANDLE handle) {
  const int32_t checked = FindEncbDeletedInVideoEngine(handle);
  if (checked != 0) return checked;
  OxeEncoderChannel* channel = Enc(handle);
  if (channel->started == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "Enc channel(0x%p) has not started before!",
               handle);
    return 0;
  }
  StopChannel(channel);
  return 0;
}

OxeEncoderChannel* EncoderChannel_Take_Internal(OXE_V_HANDLE handle, int32_t* result) {
  *result = FindEncbDeletedInVideoEngine(handle);
  if (*result != 0) return nullptr;
  OxeEncoderChannel* channel = Enc(handle);
  // The connection is a record of both channels, kept under this lock.
  if (channel->capture != nullptr &&
      VideoCapture_Disconnect_Internal(channel->capture, handle) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "VideoCapture_Disconnect_Internal(hCapHandle=0x%p, hEncHandle=0x%p) failed!",
               channel->capture, handle);
  }
  OxeStoreHandle(OxeTable::kEncoder, OxeFindHandle(OxeTable::kEncoder, handle), nullptr);
  OxeDeletionBegin();
  return channel;
}

namespace {

// No encoded frame or event reaches the record's callbacks once the cut's
// waits are made. The removals store under the channel manager's lock,
// and a callback in flight may create or delete a channel, which takes
// that lock exclusive: each wait is left to the deletion's scope, made
// once every removal released it.
void EncoderCut(OXE_V_HANDLE handle, void* record) {
  OxeEncoderChannel* channel = static_cast<OxeEncoderChannel*>(record);
  if (channel->started != 0) StopChannel(channel);
  OxeCodec()->SetEncInPreRecord(channel->channel_id, nullptr);
  OxeCodec()->SetEncOutPreRecord(channel->channel_id, nullptr);
  OxeCodec()->SetDataCallBack(channel->channel_id, nullptr, nullptr);
  ClearEventCallbacks(handle);
  OxeEncoderCallbacksRemove(handle);
}

// The encoder object goes (its encoding threads are joined), then the
// recorders and what the removed callbacks used, then the record.
int32_t EncoderRelease(OXE_V_HANDLE handle, void* record) {
  OxeEncoderChannel* channel = static_cast<OxeEncoderChannel*>(record);
  // The caller's inputs that pinned the record before it left its table
  // still encode on the send channel: it goes once they returned.
  channel->input_gate.WaitForCallsElsewhere();
  int32_t result = 0;
  if (OxeBase()->DeleteChannel(channel->channel_id) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "DeleteChannel(ChannelId[%d]) failed!",
               channel->channel_id);
    result = OxeLastError();
  }
  OxeDestroyRecorders(&channel->recorders);
  OxeEncoderCallbacksFree(handle);
  delete channel;
  OxeDeletionEnd();
  return result;
}

}  // namespace

int32_t EncoderChannel_Finish_Internal(OXE_V_HANDLE handle, OxeEncoderChannel* channel) {
  return OxeFinishDeletion(handle, channel, &EncoderCut, &EncoderRelease);
}

int32_t EncoderChannel_Delete_Internal(OXE_V_HANDLE handle) {
  int32_t result = 0;
  OxeEncoderChannel* channel = EncoderChannel_Take_Internal(handle, &result);
  return channel != nullptr ? EncoderChannel_Finish_Internal(handle, channel) : result;
}

void OxeInstallChannelTeardown() {
  // Installed at every creation (under the engine lock held shared, which
  // keeps it apart from the teardown that reads it under the lock held
  // exclusive): whatever replaced the steps meanwhile, a channel that
  // exists is one the teardown can end.
  static std::mutex installing;
  std::lock_guard<std::mutex> hold(installing);
  OxeFamilyTeardown steps;
  steps.delete_capture = &CaptureDeleteInstall;
  steps.stop_decoder = &DecoderChannel_Stop_Internal;
  steps.stop_encoder = &EncoderChannel_Stop_Internal;
  steps.delete_decoder = &DecoderDeleteInstall;
  steps.delete_encoder = &DeleteInstall;
  steps.delete_render = &VideoRender_Delete_Internal;
  OxeSetFamilyTeardown(steps);
}

// Shared with the parameter functions.
int32_t OxeEncoderWithLock(const char* name, OXE_V_HANDLE handle, OxeHold hold,
                           int32_t (*body)(OxeEncoderChannel*, void*), void* context) {
  return WithEncoder(name, handle, hold,
                     [&](OxeEncoderChannel* channel) { return body(channel, context); });
}

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

int32_t OXE_V_Encoder_Create(OXE_V_HANDLE* phEncHandle) {
  return Create("OXE_V_Encoder_Create", phEncHandle, nullptr);
}

int32_t OXE_V_Encoder_CreateEx(OXE_V_HANDLE* phEncHandle, OXE_V_ENCODRCREATE_EX_PARAMS* params) {
  return Create("OXE_V_Encoder_CreateEx", phEncHandle, params);
}

int32_t OXE_V_Encoder_Delete(OXE_V_HANDLE hEncHandle) {
  // Taken out under the encoder lock, finished without it: finishing waits
  // for the channel's callbacks, which may call this family.
  OxeEncoderChannel* taken = nullptr;
  const int32_t result = WithEncoder("OXE_V_Encoder_Delete", hEncHandle, OxeHold::kExclusive,
                                     [&](OxeEncoderChannel*) {
    int32_t taking = 0;
    taken = EncoderChannel_Take_Internal(hEncHandle, &taking);
    return taking;
  });
  return taken != nullptr ? EncoderChannel_Finish_Internal(hEncHandle, taken) : result;
}

int32_t OXE_V_Encoder_Start(OXE_V_HANDLE hEncHandle) {
  // Starting configures the encoder, which may replace one that is still
  // delivering (see OXE_V_Encoder_SetParams).
  DeferredGateWaits waits;
  return WithEncoder("OXE_V_Encoder_Start", hEncHandle, OxeHold::kExclusive,
                     [&](OxeEncoderChannel* channel) {
    if (channel->params_set == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 "Enc channel(0x%p) OXE_V_Encoder_SetParams first!", hEncHandle);
      return OXE_V_ERR_PARAMS_NOT_SET;
    }
    if (channel->started != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "Enc channel(0x%p) has started already!",
                 hEncHandle);
      return OXE_V_OK;
    }
    if (OxeBase()->StartSend(channel->channel_id) != 0) {
      const int32_t error = OxeLastError();
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "StartSend(ChannelId[%d]) failed[%d]!",
                 channel->channel_id, error);
      return error != 0 ? error : OXE_V_ERR_FAILED;
    }
    const int32_t starting = OxeCodec()->SetSessionStarting(channel->channel_id, 1);
    if (starting == 0) {
      channel->started = 1;
      OxeCodec()->SetDataDelivery(channel->channel_id, 1);
      return OXE_V_OK;
    }
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "SetSessionStarting failed [%d]!", OxeLastError());
    return starting == -32 ? OXE_V_ERR_NO_MEMORY : OXE_V_ERR_FAILED;
  });
}

int32_t OXE_V_Encoder_Stop(OXE_V_HANDLE hEncHandle) {
  return WithEncoder("OXE_V_Encoder_Stop", hEncHandle, OxeHold::kExclusive,
                     [&](OxeEncoderChannel*) { return EncoderChannel_Stop_Internal(hEncHandle); });
}

int32_t OXE_V_Encoder_SetDataCallBack(OXE_V_HANDLE hEncHandle, uint64_t uiUserID,
                                      OXE_V_ENC_DATA_CALLBACK fxnDataCallback) {
  // The data callback runs on the encoder's thread, which holds no frame
  // lock and may call this family's functions (statistics, a key frame):
  // the wait for a call of the old callback in flight is made once the
  // encoder lock is released, before this returns.
  DeferredGateWaits waits;
  return WithEncoder("OXE_V_Encoder_SetDataCallBack", hEncHandle, OxeHold::kExclusive,
                     [&](OxeEncoderChannel* channel) {
    // A call in flight copied its pair whole under the channel's callback
    // lock; the engine's setter (through the scope) waits for it.
    OxeCodec()->SetDataCallBack(channel->channel_id, nullptr, nullptr);
    {
      std::lock_guard<std::mutex> hold(channel->callback_lock);
      channel->user = uiUserID;
      channel->callback = fxnDataCallback;
    }
    if (OxeCodec()->SetDataCallBack(channel->channel_id, channel, &EncodedFrameTrampoline) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Enc channel(0x%p) failed!", hEncHandle);
      return OxeLastError();
    }
    return OXE_V_OK;
  });
}

int32_t OXE_V_Encoder_SetKeyFrame(OXE_V_HANDLE hEncHandle) {
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "hEncHandle 0x%p", hEncHandle);
  const int32_t checked = CheckEnccoderHandle(hEncHandle);
  if (checked != 0) return checked;
  const int32_t channel_id = Enc(hEncHandle)->channel_id;
  if (OxeCodec()->SendKeyFrame(channel_id) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Enc channel(0x%p) SendKeyFrame(channelId:%d) failed, last error %d!", hEncHandle,
               channel_id, OxeLastError());
    return OXE_V_ERR_FAILED;
  }
  return OXE_V_OK;
}

int32_t OXE_V_Encoder_DropFrame(OXE_V_HANDLE hEncHandle) {
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "hEncHandle: 0x%p", hEncHandle);
  const int32_t checked = CheckEnccoderHandle(hEncHandle);
  if (checked != 0) return checked;
  const int32_t channel_id = Enc(hEncHandle)->channel_id;
  if (OxeCodec()->DropFrame(channel_id) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Enc channel(0x%p) SendKeyFrame(channelId:%d) failed! last error %d", hEncHandle,
               channel_id, OxeLastError());
    return OXE_V_ERR_FAILED;
  }
  return OXE_V_OK;
}

int32_t OXE_V_Encoder_SetBitrate(OXE_V_HANDLE hEncHandle, uint32_t bitrate) {
  OXE_V_BITRATE_PARAMS pair{};
  pair.uiArsBitrate = bitrate;
  pair.uiEncBitrate = bitrate;
  return OXE_V_Encoder_SetBitrate_Ext(hEncHandle, &pair);
}

int32_t OXE_V_Encoder_SetBitrate_Ext(OXE_V_HANDLE hEncHandle, OXE_V_BITRATE_PARAMS* pstBitrate) {
  if (pstBitrate == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstBitrate is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (!OxeEngineInitialized()) return OxeFrameEnter("OXE_V_Encoder_SetBitrate_Ext");
  OxeApiScope scope(OxeLock::kEncoder, OxeHold::kShared);
  if (scope.result() != 0) return scope.result();
  const uint32_t ars = pstBitrate->uiArsBitrate;
  const uint32_t enc = pstBitrate->uiEncBitrate;
  OXEV_TRACE(kTraceTypeApi, kTraceDebug, -1, "hEncHandle 0x%p arsBitrate %d encBitrate %d",
             hEncHandle, ars, enc);
  const int32_t checked = CheckEnccoderHandle(hEncHandle);
  if (checked != 0) return checked;
  // The engine takes a zero rate as "send nothing" and would stop encoding
  // without a word; a caller's zero or out-of-range rate is refused here
  // and the channel keeps its rate.
  if (ars < kEncMinBitRate || ars > kEncMaxBitRate || enc < kEncMinBitRate || enc > kEncMaxBitRate) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Enc channel(0x%p) bit rates ars %u enc %u kbps are not in [%u, %u]!", hEncHandle, ars,
               enc, kEncMinBitRate, kEncMaxBitRate);
    return OXE_V_ERR_BAD_PARAM;
  }
  const int32_t channel_id = Enc(hEncHandle)->channel_id;
  if (OxeCodec()->SetBitrate(channel_id, ars, enc) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Enc channel(0x%p) SetBitrate(channelId:%d) failed! last error %d", hEncHandle,
               channel_id, OxeLastError());
    return OXE_V_ERR_FAILED;
  }
  return OXE_V_OK;
}

int32_t OXE_V_Encoder_SetLtrfInfo(OXE_V_HANDLE hEncHandle, uint64_t info, uint32_t useFlag) {
  const uint32_t frame_ts = static_cast<uint32_t>(info & 0xFFFFFFFFu);
  const uint32_t rtt = static_cast<uint32_t>(info >> 32);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "hEncHandle: 0x%p, rtt: %d, frameTs: %d, useLtrf: %d",
             hEncHandle, rtt, frame_ts, useFlag & 1u);
  const int32_t checked = CheckEnccoderHandle(hEncHandle);
  if (checked != 0) return checked;
  const int32_t channel_id = Enc(hEncHandle)->channel_id;
  if (OxeCodec()->SetLtrfInfo(channel_id, info, useFlag) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Enc channel(0x%p) SendKeyFrame(channelId:%d) failed! last error %d", hEncHandle,
               channel_id, OxeLastError());
    return OXE_V_ERR_FAILED;
  }
  return OXE_V_OK;
}

int32_t OXE_V_Encoder_SetQulityModeParams(OXE_V_HANDLE hEncHandle, tBOOL bEnable,
                                          OXE_V_QM_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams is NULL, failed!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithEncoder("OXE_V_Encoder_SetQulityModeParams", hEncHandle, OxeHold::kExclusive,
                     [&](OxeEncoderChannel* channel) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%d", "bEnable", bEnable);
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "uiResolutionLevel",
               pstParams->uiResolutionLevel);
    if (bEnable == 0) return OXE_V_OK;
    return SetQualityModeBody(channel, *pstParams);
  });
}

int32_t OXE_V_Encoder_SetChrParams(OXE_V_HANDLE hEncHandle, OXE_V_ENC_CHR_PARAMS* pstEncParams) {
  if (pstEncParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, " pstEncParams is NULL, failed!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithEncoder("OXE_V_Encoder_SetChrParams", hEncHandle, OxeHold::kExclusive,
                     [&](OxeEncoderChannel* channel) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-50s%u", "uiEncDelayOverTimeInterval",
               pstEncParams->uiEncDelayOverTimeInterval);
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-50s%u", "uiEncOverTimeInterval",
               pstEncParams->uiEncOverTimeInterval);
    const uint32_t pair[2] = {pstEncParams->uiEncOverTimeInterval,
                              pstEncParams->uiEncDelayOverTimeInterval};
    if (OxeCodec()->SetChrEncoderParams(channel->channel_id, pair) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "SetChrEncoderParams failed!");
      return OxeLastError();
    }
    return OXE_V_OK;
  });
}

int32_t OXE_V_Encoder_GetStatistics(OXE_V_HANDLE hEncHandle, uint32_t eType,
                                    OXE_V_ENC_STATISTICS* pstStat) {
  if (hEncHandle == nullptr || pstStat == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "hEncHandle is 0x%p", hEncHandle);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (eType >= 4) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eType(%d) is not in range [%d, %d]!", eType, 0, 3);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (!OxeEngineInitialized()) return OxeFrameEnter("OXE_V_Encoder_GetStatistics");
  OxeApiScope scope(OxeLock::kEncoder, OxeHold::kShared);
  if (scope.result() != 0) return scope.result();
  if (OxeAutoTestLog()) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hEncHandle", hEncHandle);
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "pstStat", static_cast<void*>(pstStat));
  }
  const int32_t checked = FindEncbDeletedInVideoEngine(hEncHandle);
  if (checked != 0) return checked;
  return GetStatisticsBody(Enc(hEncHandle), eType, pstStat);
}
int32_t OXE_V_Encoder_SetPreProcessParams(OXE_V_HANDLE hEncHandle,
                                          OXE_V_PRE_PROCESS_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (pstParams->eResizeMode >= 6) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eResizeMode(%d) is not in range[%d , %d]",
               pstParams->eResizeMode, 0, 5);
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithEncoder("OXE_V_Encoder_SetPreProcessParams", hEncHandle, OxeHold::kExclusive,
                     [&](OxeEncoderChannel* channel) {
    if (OxeCodec()->SetResizeMode(channel->channel_id,
                                  static_cast<int32_t>(pstParams->eResizeMode)) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "set failed!");
      return OxeLastError();
    }
    channel->pre = *pstParams;
    return OXE_V_OK;
  });
}

int32_t OXE_V_Encoder_InputData(OXE_V_HANDLE hEncHandle, OXE_V_ENC_INPUT_FRAME* pstFrame) {
  if (hEncHandle == nullptr) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "hEncHandle is null");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (pstFrame == nullptr || pstFrame->pcData == nullptr || pstFrame->uiDataLen == 0) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1,
               "pstFrame is NULL or pcData is NULL or uiDataLen = 0!");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (pstFrame->uiRawType != 100) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "Encoder channel(0x%p): input rawType(%d) is invalid!",
               hEncHandle, pstFrame->uiRawType);
    return OXE_V_ERR_BAD_PARAM;
  }
  // 64-bit products: a side so large that the 32-bit product wraps is refused.
  const uint64_t area = static_cast<uint64_t>(pstFrame->uiWidth) * pstFrame->uiHeight;
  if (area < 90ull * 90 || area > 3840ull * 2160) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1,
               "Encoder channel(0x%p): input width(%d) or height(%d) is invalid!Range[%d*%d, %d*%d]",
               hEncHandle, pstFrame->uiWidth, pstFrame->uiHeight, 90, 90, 3840, 2160);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (pstFrame->uiDataLen < area * 3 / 2) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "uiDataLen:%u is less than :%d",
               pstFrame->uiDataLen, static_cast<int32_t>(area * 3 / 2));
    return OXE_V_ERR_BAD_PARAM;
  }
  if (!OxeEngineInitialized()) return OxeFrameEnter("OXE_V_Encoder_InputData");
  // The encode runs the encoder's input hooks on this thread (the
  // application's code, whose OXE_V_ calls take family locks exclusively in
  // orders of their own): no lock of the engine is held across it. The
  // record is found and pinned under the encoder lock (its input gate; a
  // deletion's release waits for it), and what the input needs is copied.
  std::optional<CallGate::Call> pinned;
  int32_t channel_id = -1;
  ViECodec* codec = nullptr;
  {
    OxeApiScope scope(OxeLock::kEncoder, OxeHold::kShared);
    if (scope.result() != 0) return scope.result();
    const int32_t checked = FindEncbDeletedInVideoEngine(hEncHandle);
    if (checked != 0) return checked;
    OxeEncoderChannel* channel = Enc(hEncHandle);
    if (channel->params_set == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_V_Encoder_SetParams not set!");
      return OXE_V_ERR_NOT_INITED;
    }
    if (pstFrame->uiWidth > channel->params.uiWidth ||
        pstFrame->uiHeight > channel->params.uiHeight) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiWidth or uiHeight too big!");
      return OXE_V_ERR_NOT_INITED;
    }
    pinned.emplace(channel->input_gate);
    channel_id = channel->channel_id;
    codec = OxeCodec();
  }
  // The calls made from inside see the encoder family as under a shared
  // hold: its exclusive calls answer OXE_V_ERR_IN_CALLBACK, as before.
  OxeFamilyCallMark inside(OxeLock::kEncoder);
  if (codec->DeliverFrame(channel_id, pstFrame->pcData, pstFrame->uiDataLen, pstFrame->uiWidth,
                          pstFrame->uiHeight) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "DeliverFrame is error!");
    return OXE_V_ERR_NOT_INITED;
  }
  return OXE_V_OK;
}

int32_t OXE_V_Encoder_SetForceHardEncode(uint32_t) { return OXE_V_OK; }

}  // extern "C"
