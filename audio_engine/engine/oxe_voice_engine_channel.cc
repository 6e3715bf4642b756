// The engine's entries on one channel: listening, playout and sending,
// packet input, codecs and payload types, per-channel parameters, data type,
// gains, quality and statistics. Each follows the shape of the lifecycle
// entries (oxe_voice_engine.cc): entry record, state test, argument tests,
// channel test, channel record, work, exit record or error line.
#include <string.h>

#include <atomic>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/oxe_transport.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/vqm/oxe_vqm.h"

namespace {

// RTP carries the payload type in seven bits, so 0 to 127 pass and 128 is the first value refused.
constexpr int32_t kPayloadTypeLimit = 128;
// Applied to the number of the packet call, not to a count of failures: a failure on call 250 or
// 500 is reported, one on call 251 is not.
constexpr int32_t kFailLogEvery = 250;
// Least gap between two statistics log lines of the same channel; the statistics themselves are
// filled on each successful call.
constexpr uint32_t kStatLogPeriodMs = 4500;
// The test is strictly greater, so a call of exactly 500 ms is not logged as slow.
constexpr uint32_t kSlowCallMs = 500;
constexpr float kMaxScale = 10.0f;
// This is 2^32 - 2. A counter at this value goes back to 0 instead of up, so 4294967295 is never
// stored.
constexpr uint32_t kCounterWrap = 4294967294u;
// Quality-monitor status changes of the channel functions.
constexpr int32_t kStatusSendStarted = 2;
// These numbers go unchanged to the quality monitor through Status(), so renumbering them changes
// what the monitor is told.
constexpr int32_t kStatusSendStopped = 3;
constexpr int32_t kStatusListenStarted = 4;
constexpr int32_t kStatusListenStopped = 5;
constexpr int32_t kStatusPlayoutStarted = 6;
constexpr int32_t kStatusPlayoutStopped = 7;

#define CH_LOG(level, function, ...) OXE_LOG_FN(OXE_LOG_MEDIAENGINE, (level), (function), __VA_ARGS__)
// Yields the value of the report call, so "return FAIL(...)" both writes the error line and ends
// the entry. Where it stands alone as a statement, the entry goes on or picks its own return
// value.
#define FAIL(code, function, text) OXE_Engine_ReportError((code), (function), (text))

// One counter for all channels, raised by OXE_PacketRecvEX on good and bad calls alike; it only
// decides which failures get an error line.
std::atomic<uint32_t> g_packetCalls{0};
// Tick of the last statistics log line, by channel id. It means something only once the matching
// g_statLogged entry is true.
std::atomic<uint32_t> g_statLogTime[OXE_MAX_CHANNEL_NUM];
// Tells "never logged" apart from a stored tick of 0, so the first statistics call on a channel
// logs at once.
std::atomic<bool> g_statLogged[OXE_MAX_CHANNEL_NUM];

// The strict test, for entries that need a fully initialized engine. NotUninit() is the looser
// one: it lets through any state other than OXE_STATE_UNINIT.
bool Inited() { return OXE_Engine_GetState() == OXE_STATE_INITED; }
bool NotUninit() { return OXE_Engine_GetState() != OXE_STATE_UNINIT; }

// Decides whether a sending channel needs the capture device: data types 0 and 2 do, any other
// value, such as 1 or 3, does not. The type is loaded afresh on each call, so a caller that needs
// one steady answer must keep the result.
bool TakesCapture(const OXE_Channel* channel) {
  const uint32_t type = channel->uiDataType.load();
  return type == 0 || type == 2;
}

// The sign test has to come first: the cast would turn -1 into 4294967295 before OXE_CheckChID saw
// it.
bool ValidId(int32_t id) { return id >= 0 && OXE_CheckChID(static_cast<uint32_t>(id)) == 0; }

// The channel test then the record fetch: 0, or the error line's -1.
int32_t FetchChannel(int32_t id, const char* function, const char* badId, const char* empty,
                     OXE_Channel** channel) {
  // The two failures carry different texts, so the log shows whether the id was bad or the id was
  // fine but had no record. Callers may use *channel only after a return of 0.
  if (!ValidId(id)) return FAIL(OXE_ERR_INVALCHANNELID, function, badId);
  const int32_t result = OXE_EngineRun_GetChannel(channel, static_cast<uint32_t>(id));
  if (result != 0) return FAIL(result, function, empty);
  return 0;
}

// The id is cast without a test, so call this only once the id has passed FetchChannel or ValidId.
void Status(int32_t id, int32_t status) {
  OXE_EngineLinks_Get()->pfnVqmChannelStatusChange(static_cast<uint32_t>(id), status);
}

// Both ends are included: 0.0 and 10.0 pass, 10.5 fails. A NaN fails too, since each comparison
// with it is false.
bool ScaleInRange(float value) { return value >= 0.0f && value <= kMaxScale; }

}  // namespace

// Shared with OXE_SetChannelDataType.
static int32_t OXE_GetEncoderAndStartCapture(int32_t id, OXE_Channel* channel) {
  // Has three outcomes that callers tell apart: 0, -1 when the stream gives no encoder, and
  // OXE_ERR_CAPTURE_START when the encoder is there but the device did not start. OXE_StartSend
  // treats only the -1 as a reason to give up early.
  static const char kName[] = "OXE_GetEncoderAndStartCapture";
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  // The codec read here is not used afterwards; the call is a test that an encoder can be had. It
  // comes first so that a channel without one never starts the device or reports a send start.
  if (OXE_Stream_GetEncoder(channel->pStream, &codec, nullptr) != 0) {
    FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetEncoderAndStartCapture, Encodec Error");
    return -1;
  }
  // The result is held back rather than tested at once: the frame count is reset and the send
  // start reported even when the device fails, because OXE_StartSend still carries on with the
  // transport in that case.
  const int32_t result = OXE_Audio_StartRecord();
  channel->iSentFrames.store(0, std::memory_order_relaxed);
  Status(id, kStatusSendStarted);
  // The device's own code goes into the error line, while the caller gets one fixed code it can
  // compare against.
  if (result != 0) {
    FAIL(result, kName, "OXE_GetEncoderAndStartCapture, devices Error");
    return OXE_ERR_CAPTURE_START;
  }
  CH_LOG(OXE_LOG_INFO, kName, ". OXE_GetEncoderAndStartCapture(%d) Audio StartRecord ret 0x%x", id, 0);
  return 0;
}

// ------------------------------------------------------------ listening ----

int32_t OXE_StartListen(int32_t iChannel) {
  // Needs only an engine that is not uninitialized, unlike playout and sending. Receiving is
  // started first, then the stream's Jb is set up, and only then is the channel marked as
  // listening.
  static const char kName[] = "OXE_StartListen";
  CH_LOG(OXE_LOG_API, kName, "--> OXE_StartListen(iChannel = %d)", iChannel);
  if (!NotUninit()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_StartListen---OXE UnInitialize");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_StartListen---OXE_CheckChID Error",
                   "OXE_StartListen---INVALID CHANNEL 2", &channel) != 0) {
    return -1;
  }
  // A repeated start is an error here and returns the report's value, whereas a repeated
  // OXE_StartPlayout or OXE_StartSend can return 0.
  if (channel->uiListenState.load() == 1) {
    return FAIL(OXE_ERR_STATE, kName, "OXE_StartListen---This Channel is Already Listening");
  }
  int32_t result = OXE_EngineRun_StartRecv(static_cast<uint32_t>(iChannel));
  if (result != 0) return FAIL(result, kName, "OXE_StartListen---OXE_EngineRun_StartRecv error");
  result = OXE_Stream_InitJb(channel->pStream);
  if (result != 0) return FAIL(result, kName, "OXE_StartListen---OXE_Stream_InitJb error");
  // Set last, so a failure in either step above leaves the state as it was and a later call is not
  // turned away as already listening.
  channel->uiListenState.store(1);
  Status(iChannel, kStatusListenStarted);
  CH_LOG(OXE_LOG_API, kName, "<-- OXE_StartListen");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_StopListen(int32_t iChannel) {
  static const char kName[] = "OXE_StopListen";
  CH_LOG(OXE_LOG_API, kName, "--> OXE_StopListen(iChannel = %d)", iChannel);
  if (!NotUninit()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_StopListen---OXE UnInitialize");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_StopListen---OXE_CheckChID Error",
                   "OXE_StopListen---INVALID CHANNEL 2", &channel) != 0) {
    return -1;
  }
  // The exchange reads and clears in one step: of two threads stopping the same channel, only one
  // sees 1 and reports the status change. Stopping a channel that is not listening is not an error
  // and also returns 0.
  if (channel->uiListenState.exchange(0) == 1) {
    Status(iChannel, kStatusListenStopped);
    CH_LOG(OXE_LOG_API, kName, "<-- OXE_StopListen");
  } else {
    CH_LOG(OXE_LOG_INFO, kName, "<-- OXE_StopListen, This Channel is NOT Listening");
  }
  OXE_Engine_SetLastError(0);
  return 0;
}

// -------------------------------------------------------------- playout ----

int32_t OXE_StartPlayout(int32_t iChannel) {
  // Runs wholly under the API lock. Each branch therefore sets result instead of returning, so
  // that the single Leave at the end is reached; an early return added here would keep the lock
  // held.
  static const char kName[] = "OXE_StartPlayout";
  OXE_OS_CriticalSection* api = OXE_Engine_GetApiLock();
  OXE_OS_CriticalSection_Enter(api);
  CH_LOG(OXE_LOG_API, kName, "--> OXE_StartPlayout(iChannel = %d)", iChannel);
  int32_t result = 0;
  OXE_Channel* channel = nullptr;
  int32_t playing = 0;
  if (!Inited()) {
    result = FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_StartPlayout---OXE UnInitialize");
  } else if (FetchChannel(iChannel, kName, "OXE_StartPlayout---INVALID CHANNEL",
                          "OXE_StartPlayout---INVALID CHANNEL 2", &channel) != 0) {
    result = -1;
  } else if (OXE_Conf_GetPlayout(static_cast<uint32_t>(iChannel), &playing) == 0 && playing == 1) {
    // The channel may be marked as playing while the render device has stopped. A repeated start
    // then serves to bring the device back; its outcome does not change the return value, which is
    // 0 on this branch.
    if (OXE_EngineLinks_Get()->pfnAudDevIsRunning(OXE_DEV_RENDER) == 0) {
      CH_LOG(OXE_LOG_INFO, kName, ". OXE_StartPlayout Restart Play");
      OXE_Audio_StartPlay();
    }
    FAIL(OXE_ERR_STATE, kName, "OXE_StartPlayout---This Channel is Already Playing");
    result = 0;
  } else {
    // The channel is marked as playing and the status reported even if the device did not start;
    // the failure is returned only after that. A later call then finds the mark, sees that the
    // device is not running and tries to start it again.
    const int32_t started = OXE_Audio_StartPlay();
    if (started != 0) {
      OXE_Engine_SetLastError(0);
      FAIL(0, kName, "OXE_StartPlayout---OXE_Audio_StartPlay Error");
    }
    OXE_Conf_SetPlayout(static_cast<uint32_t>(iChannel), 1);
    Status(iChannel, kStatusPlayoutStarted);
    // The device's code is reported once the mark and the status are done, so the caller sees a
    // failure although the channel now counts as playing.
    if (started != 0) {
      result = FAIL(started, kName, "OXE_StartPlayout, OXE_StartPlay Error");
    } else {
      CH_LOG(OXE_LOG_API, kName, "<-- OXE_StartPlayout");
      OXE_Engine_SetLastError(0);
    }
  }
  OXE_OS_CriticalSection_Leave(api);
  return result;
}

int32_t OXE_StopPlayout(int32_t iChannel) {
  static const char kName[] = "OXE_StopPlayout";
  CH_LOG(OXE_LOG_API, kName, "--> OXE_StopPlayout(iChannel = %d)", iChannel);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_StopPlayout---OXE UnInitialize");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_StopPlayout---INVALID CHANNEL",
                   "OXE_StopPlayout---INVALID CHANNEL 2", &channel) != 0) {
    return -1;
  }
  // Starts at 0 and the query's result is not tested, so a query that fails without writing a
  // value reads as "not playing" and ends in the state error below.
  int32_t playing = 0;
  OXE_Conf_GetPlayout(static_cast<uint32_t>(iChannel), &playing);
  if (playing == 0) {
    return FAIL(OXE_ERR_STATE, kName, "<-- OXE_StopPlayout, This Channel is NOT Playing");
  }
  Status(iChannel, kStatusPlayoutStopped);
  // The mark must be cleared before OXE_EngineRun_CheckToStopPlay is asked, so that the answer is
  // given with this channel already out. The shared render device is stopped only if that answer
  // is 1.
  OXE_Conf_SetPlayout(static_cast<uint32_t>(iChannel), 0);
  if (OXE_EngineRun_CheckToStopPlay() == 1) {
    const int32_t result = OXE_Audio_StopPlay();
    if (result != 0) return FAIL(result, kName, "OXE_StopPlayout---OXE_Audio_StopPlay Error");
  }
  CH_LOG(OXE_LOG_API, kName, "<-- OXE_StopPlayout");
  OXE_Engine_SetLastError(0);
  return 0;
}

// -------------------------------------------------------------- sending ----

int32_t OXE_StartSend(int32_t iChannel) {
  // A first start goes through encoder and capture (for data types that take capture), then the
  // transport, the send state, the process thread and the conference. A start on a channel that is
  // already sending only looks after the capture device.
  static const char kName[] = "OXE_StartSend";
  CH_LOG(OXE_LOG_API, kName, "--> OXE_StartSend(iChannel = %d)", iChannel);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_StartSend---OXE UnInitialize");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_StartSend---INVALID CHANNEL",
                   "OXE_StartSend---INVALID CHANNEL 2", &channel) != 0) {
    return -1;
  }
  // Taken once and kept, so the restart path and the first-start path work from a single answer
  // even if the data type is changed meanwhile.
  const bool capture = TakesCapture(channel);
  // A repeated start returns 0, after restarting the capture device if it has stopped. If that
  // restart fails the caller gets OXE_ERR_CAPTURE_START itself, not the -1 that a first start
  // gives for a device failure.
  if (channel->uiSendState.load() == 1) {
    if (capture && OXE_EngineLinks_Get()->pfnAudDevIsRunning(OXE_DEV_CAPTURE) == 0) {
      CH_LOG(OXE_LOG_INFO, kName, ". OXE_StartSend Restart Record");
      const int32_t result = OXE_Audio_StartRecord();
      if (result != 0) {
        FAIL(result, kName, "OXE_Audio_StartRecord, Restart Error");
        OXE_Engine_SetLastError(result);
        return OXE_ERR_CAPTURE_START;
      }
    }
    FAIL(OXE_ERR_STATE, kName, "OXE_StartSend---This Channel is Already Sending");
    return 0;
  }
  int32_t captureResult = 0;
  if (capture) {
    oxe_engine::OXE_Transport_SetRTPSending(static_cast<OXE_Transport*>(channel->pTransport));
    captureResult = OXE_GetEncoderAndStartCapture(iChannel, channel);
    // A missing encoder ends the call here, before the transport or the send state is touched. A
    // device failure is let through: the channel still becomes a sending one, and the error is
    // returned at the end.
    if (captureResult != 0 && captureResult != OXE_ERR_CAPTURE_START) {
      return FAIL(OXE_Engine_GetLastError(), kName, "OXE_StartSend, get encoder Error");
    }
  }
  int32_t result = OXE_EngineLinks_Get()->pfnTransportStartSend(channel->pTransport);
  // Stored before the transport's result is tested, so the channel counts as sending even after a
  // transport error. OXE_StopSend does its work only when this state is 1, so it can then undo the
  // start.
  channel->uiSendState.store(1);
  // The process thread takes captured frames only once it has seen a
  // sending channel: it looks now, not at the end of its wait.
  OXE_EngineRun_WakeProcessThread();
  // The conference is told about the sending channel on this path too, which keeps its flag in
  // step with uiSendState set above.
  if (result != 0) {
    OXE_Conf_SetSend(static_cast<uint32_t>(iChannel), 1);
    return FAIL(result, kName, "OXE_StartSend---OXE_Transport_StartSend Error");
  }
  OXE_Audio_EnableRichMedia(0);
  OXE_Conf_SetSend(static_cast<uint32_t>(iChannel), 1);
  // The capture failure kept from above comes out here, once transport and conference are running.
  // The return is -1, yet the channel is sending, and calling OXE_StartSend again retries the
  // device.
  if (captureResult == OXE_ERR_CAPTURE_START) {
    FAIL(OXE_ERR_CAPTURE_START, kName, "OXE_StartSend, OXE_StartCapture Error");
    return -1;
  }
  CH_LOG(OXE_LOG_INFO, kName, ". OXE_StartSend(%d) Transport StartSend success", iChannel);
  CH_LOG(OXE_LOG_API, kName, "<-- OXE_StartSend");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_StopSend(int32_t iChannel) {
  static const char kName[] = "OXE_StopSend";
  CH_LOG(OXE_LOG_API, kName, "--> Enter(iChannel = %d)", iChannel);
  // Comes before the state and channel tests, so the count is cleared even by a call that then
  // fails.
  OXE_VoiceEngine_ClearExternalCaptureCount();
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "INVALID CHANNEL", "INVALID CHANNEL 2", &channel) != 0) {
    return -1;
  }
  // Reported before the sending test, so the quality monitor gets a stop for an idle channel as
  // well.
  Status(iChannel, kStatusSendStopped);
  if (channel->uiSendState.load() != 1) {
    CH_LOG(OXE_LOG_INFO, kName, "<-- This Channel is NOT Sending");
    OXE_Engine_SetLastError(0);
    return 0;
  }
  // The channel's state and its conference flag are both cleared before
  // OXE_EngineRun_CheckToStopRecord is asked below, so the question is put with this channel no
  // longer sending.
  channel->uiSendState.store(0);
  OXE_Conf_SetSend(static_cast<uint32_t>(iChannel), 0);
  void* mixer = nullptr;
  // The handle is not used any further; the fetch only serves as a test that there is a mixer
  // before the recording is dealt with.
  if (OXE_Conference_GetHandle(&mixer) != 0) return FAIL(OXE_CONF_ERR_NO_MIXER, kName, "getConfHandle failed");
  // The capture device is shared between channels, so it is stopped only on an answer of 1;
  // otherwise just this channel's sending ends.
  if (OXE_EngineRun_CheckToStopRecord() == 1) {
    CH_LOG(OXE_LOG_INFO, kName, "stop record");
    const int32_t result = OXE_Audio_StopRecord();
    if (result != 0) return FAIL(result, kName, "OXE_Audio_StopRecord Error");
  }
  OXE_EngineRun_StopSend(static_cast<uint32_t>(iChannel));
  CH_LOG(OXE_LOG_API, kName, "<-- End");
  OXE_Engine_SetLastError(0);
  return 0;
}

// -------------------------------------------------------------- packets ----

int32_t OXE_PacketRecvEX(int32_t iChannel, const void* packet, uint32_t size, int32_t kind) {
  // Writes no entry or exit record. The tests only pick a code and a text, so that one place at
  // the end decides whether a failure is written out or returned silently as -1.
  static const char kName[] = "OXE_PacketRecvEX";
  // On failure compare_exchange_weak reloads calls, so next is worked out again from the current
  // count and two threads do not take the same number. At the top, 4294967293 goes to 4294967294
  // and the call after that gets 0, which the modulo test below counts as a reporting call.
  uint32_t calls = g_packetCalls.load();
  uint32_t next = 0;
  do {
    next = calls >= kCounterWrap ? 0 : calls + 1;
  } while (!g_packetCalls.compare_exchange_weak(calls, next));
  // Only the first failing call and every 250th write an error line.
  const bool report = next == 1 || next % kFailLogEvery == 0;
  int32_t code = 0;
  const char* text = nullptr;
  if (!Inited()) {
    code = OXE_ERR_UNINITIALIZE;
    text = "OXE_PacketRecvEX---OXE UnInitialize";
  } else if (packet == nullptr) {
    code = OXE_ERR_INVALPARAM;
    text = "OXE_PacketRecvEX---INVALID PARAM";
  } else if (!ValidId(iChannel)) {
    code = OXE_ERR_INVALCHANNELID;
    text = "OXE_PacketRecvEX---INVALID CHANNEL";
  } else {
    // The text is set whatever the result, but is used only when the code is not 0.
    code = OXE_RecvPktDistribute(static_cast<uint32_t>(iChannel), packet, size, kind);
    text = "OXE_PacketRecvEX---OXE_EngineRun_PacketRecvEX Error";
  }
  if (code == 0) {
    OXE_Engine_SetLastError(0);
    return 0;
  }
  if (report) return FAIL(code, kName, text);
  return -1;
}

int32_t OXE_NetworkPacketRecv(int32_t iChannel, int32_t kind) {
  // Both failures give a plain -1 with no log line and no error report. Past this test the return
  // is 0, and nothing is learned of what became of the packet.
  if (!Inited() || !ValidId(iChannel)) return -1;
  OXE_EngineRun_NetworkPacketRecv(static_cast<uint32_t>(iChannel), kind);
  return 0;
}

// --------------------------------------------------------------- codecs ----

int32_t OXE_SetSendCodec(int32_t iChannel, OXE_CodecInst* codec, const OXE_EncoderMode* mode) {
  // Either codec or mode may be null, but not both: a null codec changes the mode alone, and a
  // null mode the codec alone.
  static const char kName[] = "OXE_SetSendCodec";
  OXE_LOG_FN(OXE_LOG_NET, OXE_LOG_INFO, kName, "--> OXE_SetSendCodec(%d)", iChannel);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetSendCodec---OXE UnInitialize");
  if (codec == nullptr && mode == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetSendCodec---INVALID PARAM");
  if (codec != nullptr) {
    // Written into the caller's own struct, so any loss or FEC setting the caller put there is
    // replaced and the change is visible after the call.
    codec->ucFecFlag = OXE_CODEC_LIB_DEFAULT;
    codec->ucLossPerc = OXE_CODEC_LIB_DEFAULT;
    // The codec name is a fixed-length array that need not end in a zero. All its bytes are copied
    // into a buffer one longer and the end is set by hand, so "%s" cannot run past it.
    char name[OXE_CODEC_NAME_LEN + 1];
    memcpy(name, codec->cCodecName, OXE_CODEC_NAME_LEN);
    name[OXE_CODEC_NAME_LEN] = '\0';
    OXE_LOG_FN(OXE_LOG_NET, OXE_LOG_INFO, kName, "    stEncInst(%s, %d, %d, %d, %d, %d)", name,
               codec->iChannels, codec->iPacketSize, codec->iPayloadType, codec->iRate,
               codec->iSampleFreq);
  }
  if (mode != nullptr) {
    OXE_LOG_FN(OXE_LOG_NET, OXE_LOG_INFO, kName, "    stEncMode(%d, %d)", mode->iMode2, mode->iDtx);
  }
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_SetSendCodec---INVALID CHANNEL",
                   "OXE_SetSendCodec, ChannelHandle INVALID CHANNEL", &channel) != 0) {
    return -1;
  }
  // The audio codec must not use the payload type the stream keeps for events, or the two could
  // not be told apart. The start value of -1 lies outside the payload type range, so it matches no
  // valid codec if the query writes nothing.
  int32_t eventPt = -1;
  OXE_Stream_GetEventPt(channel->pStream, &eventPt);
  if (codec != nullptr && codec->iPayloadType == eventPt) {
    return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetSendCodec, INVALID PARAM");
  }
  // The encoder is swapped under the mutex that OXE_EngineRun hands out for it; the lock is held
  // for this one call and left before the result is tested, so no error path keeps it.
  OXE_OS_CriticalSection* encoder = OXE_EngineRun_GetEncoderMutex();
  OXE_OS_CriticalSection_Enter(encoder);
  const int32_t result = OXE_Stream_SetEncoder(channel->pStream, codec, mode);
  OXE_OS_CriticalSection_Leave(encoder);
  if (result != 0) return FAIL(result, kName, "OXE_SetSendCodec, OXE_EngineRun_SetEncoder");
  // The conference's output rate has to follow the codec's sample rate, so it is set only after
  // the stream has accepted the encoder, and not when only the mode changes. If it fails, the new
  // encoder is already in place.
  if (codec != nullptr) {
    const int32_t conf = OXE_Conf_OutFreqSet(static_cast<uint32_t>(iChannel), codec->iSampleFreq);
    if (conf != 0) return FAIL(conf, kName, "OXE_SetSendCodec, OXE_Stream_SetEncoder");
  }
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_GetCurrentSendCodec(int32_t iChannel, OXE_CodecInst* codec, OXE_EncoderMode* mode) {
  static const char kName[] = "OXE_GetCurrentSendCodec";
  OXE_LOG_FN(OXE_LOG_NET, OXE_LOG_INFO, kName, "--> OXE_GetCurrentSendCodec(%d)", iChannel);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetCurrentSendCodec---OXE UnInitialize");
  if (codec == nullptr && mode == nullptr) {
    return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetCurrentSendCodec---INVALID PARAM");
  }
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_GetCurrentSendCodec---INVALID CHANNEL",
                   "OXE_GetCurrentSendCodec, ChannelHandle INVALID CHANNEL", &channel) != 0) {
    return -1;
  }
  const int32_t result = OXE_Stream_GetEncoder(channel->pStream, codec, mode);
  if (result != 0) return FAIL(result, kName, "OXE_GetCurrentSendCodec, OXE_Stream_GetEncoder");
  if (codec != nullptr) {
    // Replaces whatever the stream returned, so callers cannot learn a loss setting from this
    // entry.
    codec->ucLossPerc = OXE_CODEC_LIB_DEFAULT;
    // Complexity is passed on for opus only and reads 0 for other codecs. The length bound keeps
    // the comparison inside a name that fills its array without an ending zero.
    if (strncmp(codec->cCodecName, "opus", OXE_CODEC_NAME_LEN) != 0) codec->iComplexity = 0;
    char name[OXE_CODEC_NAME_LEN + 1];
    memcpy(name, codec->cCodecName, OXE_CODEC_NAME_LEN);
    name[OXE_CODEC_NAME_LEN] = '\0';
    OXE_LOG_FN(OXE_LOG_NET, OXE_LOG_INFO, kName,
               "OXE_GetCurrentSendCodec : %s, pt:%d, freq:%d, channels:%d, rate:%d, packsize:%d, complexity:%d",
               name, codec->iPayloadType, codec->iSampleFreq, codec->iChannels, codec->iRate,
               codec->iPacketSize, codec->iComplexity);
  }
  OXE_LOG_FN(OXE_LOG_NET, OXE_LOG_INFO, kName, "<-- OXE_GetCurrentSendCodec ");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_SetRecvPayloadType(int32_t iChannel, OXE_CodecInst* codec) {
  static const char kName[] = "OXE_SetRecvPayloadType";
  CH_LOG(OXE_LOG_INFO, kName, "--> OXE_SetRecvPayloadType(%d)", iChannel);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetRecPayloadType---OXE UnInitialize");
  if (codec == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetRecPayloadType---INVALID PARAM");
  // Tested here because the channel's map is keyed by this value; -1 and 128 are both refused, 0
  // and 127 are accepted.
  if (codec->iPayloadType >= kPayloadTypeLimit || codec->iPayloadType < 0) {
    return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetRecPayloadType---INVALID PARAM:error PT");
  }
  char name[OXE_CODEC_NAME_LEN + 1];
  memcpy(name, codec->cCodecName, OXE_CODEC_NAME_LEN);
  name[OXE_CODEC_NAME_LEN] = '\0';
  // For opus only 16000, 24000 and 48000 are kept. Another rate is corrected rather than refused:
  // 44100 becomes 16000. The correction is made in the caller's struct and before the channel
  // test, so it stays even if the call then fails.
  if (strcmp(name, "opus") == 0 && codec->iSampleFreq != 16000 && codec->iSampleFreq != 24000 &&
      codec->iSampleFreq != 48000) {
    CH_LOG(OXE_LOG_INFO, kName, ". OXE_SetRecvPayloadType : %s,Invalid Samplerate:%d", name,
           codec->iSampleFreq);
    codec->iSampleFreq = 16000;
    CH_LOG(OXE_LOG_INFO, kName, ". OXE_SetRecvPayloadType : %s,Get default Samplerate:%d", name,
           codec->iSampleFreq);
  }
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_SetRecPayloadType---INVALID CHANNEL",
                   "OXE_SetRecPayloadType---INVALID CHANNEL 2", &channel) != 0) {
    return -1;
  }
  int32_t eventPt = -1;
  OXE_Stream_GetEventPt(channel->pStream, &eventPt);
  // A decoder mapped to the event payload type would clash with the stream's events, so this value
  // is refused although it lies within 0 to 127.
  if (codec->iPayloadType == eventPt) {
    return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetRecPayloadType, INVALID PARAM:error PT = 2833pt");
  }
  const int32_t result = OXE_Stream_SetDecoderMap(channel->pStream, codec);
  if (result != 0) return FAIL(result, kName, "OXE_SetRecPayloadType---OXE_Stream_SetDecoderMap");
  CH_LOG(OXE_LOG_INFO, kName,
         "<-- OXE_SetRecvPayloadType(%d, cCodecName = %s, iPayloadType = %d,iChannels = %d,iPacketSize = %d,iSampleFreq = %d,iRate = %d)",
         iChannel, name, codec->iPayloadType, codec->iChannels, codec->iPacketSize,
         codec->iSampleFreq, codec->iRate);
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_SetRTPTimeStampFormat(int32_t iChannel, int32_t format) {
  static const char kName[] = "OXE_SetRTPTimeStampFormat";
  CH_LOG(OXE_LOG_INFO, kName, "Call beg: OXE_SetRTPTimeStampFormat(%d, %d)", iChannel, format);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetRTPTimeStampFormat, OXE UnInitialize");
  // Only the two formats 0 and 1 are let through; the stream call below has no result to test, so
  // a bad value has to be stopped here.
  if (format != 0 && format != 1) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetRTPTimeStampFormat, INVALID PARAM");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_SetRTPTimeStampFormat, INVALID CHANNEL",
                   "OXE_SetRTPTimeStampFormat, ChannelHandle INVALID CHANNEL", &channel) != 0) {
    return -1;
  }
  OXE_Stream_SetTimeStampFormat(channel->pStream, format);
  CH_LOG(OXE_LOG_INFO, kName, "Call end: OXE_SetRTPTimeStampFormat");
  OXE_Engine_SetLastError(0);
  return 0;
}

// ---------------------------------------------- parameters and data type ----

int32_t OXE_SetChannelParams(int32_t iChannel, const uint64_t* userId) {
  // Works in any state other than uninitialized, so the user can be set before the engine is fully
  // initialized. The id is read through the pointer during the call, which is why null is refused
  // first.
  static const char kName[] = "OXE_SetChannelParams";
  CH_LOG(OXE_LOG_INFO, kName, "Call beg: OXE_SetChannelParams(%d)", iChannel);
  if (!NotUninit()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetChannelParams, OXE UnInitialize");
  if (userId == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetChannelParams, INVALID PARAM");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_SetChannelParams, OXE_CheckChID Error",
                   "OXE_SetChannelParams, INVALID CHANNEL", &channel) != 0) {
    return -1;
  }
  OXE_Stream_SetSendUser(channel->pStream, *userId);
  CH_LOG(OXE_LOG_INFO, kName, "Call end OXE_SetChannelParams");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_GetChannelParams(int32_t iChannel, uint64_t* userId) {
  // The answer depends on the data type: channels of type 0 or 2 give the stream's own user, the
  // others the latest user seen by the stream's receiving side. A change of data type can
  // therefore change the value returned.
  static const char kName[] = "OXE_GetChannelParams";
  CH_LOG(OXE_LOG_DETAIL, kName, "Call beg: OXE_GetChannelParams(%d)", iChannel);
  if (!NotUninit()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetChannelParams, OXE UnInitialize");
  if (userId == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetChannelParams, INVALID PARAM");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_GetChannelParams, OXE_CheckChID Error",
                   "OXE_GetChannelParams, INVALID CHANNEL", &channel) != 0) {
    return -1;
  }
  *userId = TakesCapture(channel) ? OXE_Stream_GetUser(channel->pStream)
                                  : oxe_engine::OXE_StreamRecv_GetLatestUser(OXE_Stream_GetRecv(channel->pStream));
  CH_LOG(OXE_LOG_DETAIL, kName, "Call end OXE_GetChannelParams");
  return 0;
}

int32_t OXE_SetChannelDataTypeOnly(int32_t iChannel, int32_t dataType) {
  // Stores the type with no engine state test and without starting or stopping the capture device.
  // OXE_SetChannelDataType is the entry that also adjusts the device on a sending channel.
  static const char kName[] = "OXE_SetChannelDataTypeOnly";
  CH_LOG(OXE_LOG_INFO, kName, "Call beg: (%d, %d)", iChannel, dataType);
  // The range is tested before the cast, and the short circuit keeps a negative id from reaching
  // the engine call. A bad id and a refused store end in the same error code.
  if (iChannel < 0 || iChannel >= OXE_MAX_CHANNEL_NUM ||
      OXE_EngineRun_SetChannelDataType(static_cast<uint32_t>(iChannel),
                                       static_cast<uint32_t>(dataType)) != 0) {
    return FAIL(OXE_ENGINERUN_ERR_CHANNEL_EMPTY, kName, "ChannelHandle INVALID CHANNEL");
  }
  CH_LOG(OXE_LOG_INFO, kName, "Call end: ret is %d", 0);
  return 0;
}

int32_t OXE_SetChannelDataType(int32_t iChannel, int32_t dataType) {
  // Stores the new type and, if the channel is sending, brings the capture device into line with
  // it. On a sending channel, going from 1 to 0 starts capture, and going from 0 to 1 asks whether
  // recording can stop.
  static const char kName[] = "OXE_SetChannelDataType";
  CH_LOG(OXE_LOG_INFO, kName, "Call beg: OXE_SetChannelDataType(%d, %d)", iChannel, dataType);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetChannelDataType, OXE UnInitialize");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "OXE_SetChannelDataType, INVALID CHANNEL",
                   "OXE_SetChannelDataType, ChannelHandle INVALID CHANNEL", &channel) != 0) {
    return -1;
  }
  OXE_EngineRun_SetChannelDataType(static_cast<uint32_t>(iChannel), static_cast<uint32_t>(dataType));
  // Read back from the channel record after the store, so the device follows the type the channel
  // really has, not the argument.
  const bool capture = TakesCapture(channel);
  const uint32_t sending = channel->uiSendState.load();
  CH_LOG(OXE_LOG_INFO, kName, ". OXE_SetChannelDataType iEnableRtcp=%d, bEnableCapture=%d, enSendStatusFlag=%d",
         0, capture ? 1 : 0, static_cast<int32_t>(sending));
  // An idle channel gets only the new type; OXE_StartSend looks at it when sending begins.
  if (sending == 1) {
    if (capture) {
      // Any result other than 0 fails the call, a device failure included, which OXE_StartSend
      // would let pass for a time. The new type stays stored.
      if (OXE_GetEncoderAndStartCapture(iChannel, channel) != 0) {
        return FAIL(OXE_Engine_GetLastError(), kName,
                    "OXE_SetChannelDataType, OXE_GetEncoderAndStartCapture failed");
      }
    } else if (OXE_EngineRun_CheckToStopRecord() == 1) {
      CH_LOG(OXE_LOG_INFO, kName, "stop record");
      OXE_Audio_StopRecord();
    }
  }
  CH_LOG(OXE_LOG_INFO, kName, "Call end: OXE_SetChannelDataType");
  OXE_Engine_SetLastError(0);
  return 0;
}

// ---------------------------------------------------------------- gains ----

int32_t OXE_SetChannelOutputVolumeScale(int32_t iChannel, float fLevel) {
  // Tests only the id and fetches no channel record, unlike the input scale below, so it does not
  // find out whether the channel exists.
  static const char kName[] = "OXE_SetChannelOutputVolumeScale";
  CH_LOG(OXE_LOG_API, kName, "--> (iChannel = %d, fLevel = %f)", iChannel, static_cast<double>(fLevel));
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (!ScaleInRange(fLevel)) return FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  if (!ValidId(iChannel)) return FAIL(OXE_ERR_INVALCHANNELID, kName, "INVALID CHANNEL");
  OXE_Conf_SetOutputScale(static_cast<uint32_t>(iChannel), fLevel);
  CH_LOG(OXE_LOG_API, kName, "<--");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_SetChannelInputVolumeScale(int32_t iChannel, float fLevel) {
  static const char kName[] = "OXE_SetChannelInputVolumeScale";
  CH_LOG(OXE_LOG_API, kName, "--> OXE_SetChannelInputVolumeScale(iChannel = %d, fLevel= %f)", iChannel,
         static_cast<double>(fLevel));
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (!ScaleInRange(fLevel)) return FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  OXE_Channel* channel = nullptr;
  // The record itself is not used; the fetch makes sure the channel exists before its scale is
  // set.
  if (FetchChannel(iChannel, kName, "INVALID CHANNEL", "INVALID CHANNEL 2", &channel) != 0) return -1;
  OXE_Conf_SetInputScale(static_cast<uint32_t>(iChannel), fLevel);
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_GetChannelInputVolumeScale(int32_t iChannel, float* pfLevel) {
  static const char kName[] = "OXE_GetChannelInputVolumeScale";
  // Taken before anything else, so the measured time covers the log call, the tests and the fetch
  // as well as the read.
  const uint32_t start = OXE_OS_GetTickMs();
  CH_LOG(OXE_LOG_DETAIL, kName, "--> OXE_GetChannelInputVolumeScale(%d)", iChannel);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (pfLevel == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "INVALID CHANNEL", "INVALID CHANNEL 2", &channel) != 0) return -1;
  OXE_Conf_GetInputScale(static_cast<uint32_t>(iChannel), pfLevel);
  // A call above the limit leaves a line with its duration; faster ones leave only the detail
  // record from the start.
  const uint32_t cost = OXE_GetCostTime(start);
  if (cost > kSlowCallMs) {
    CH_LOG(OXE_LOG_INFO, kName, "<-- OXE_GetChannelInputVolumeScale(pfLevel = %f) , costTime %dms",
           static_cast<double>(*pfLevel), static_cast<int32_t>(cost));
  }
  OXE_Engine_SetLastError(0);
  return 0;
}

// ------------------------------------------------- quality and statistics ----

int32_t OXE_GetVQMResult(int32_t iChannel, int32_t delay, float* mos) {
  // Leaves no entry or exit record. The delay goes to the stream as given, without a range test,
  // and *mos counts only when the return is 0.
  static const char kName[] = "OXE_GetVQMResult";
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetVQMResult---OXE UnInitialize");
  if (mos == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetVQMResult---INVALID PARAM");
  OXE_Channel* channel = nullptr;
  if (FetchChannel(iChannel, kName, "INVALID CHANNEL", "INVALID CHANNEL 2", &channel) != 0) return -1;
  const int32_t result = OXE_Stream_GetNetworkQualityByMos(channel->pStream, delay, mos);
  if (result != 0) return FAIL(result, kName, "OXE_GetVQMResult---OXE_Stream_GetNetworkQualityByMos err");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_GetChannelStatistics(int32_t iChannel, OXE_ChannelStatistics* stats) {
  static const char kName[] = "OXE_GetChannelStatistics";
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (stats == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  // The id is tested separately instead of through FetchChannel, because the record must be
  // fetched with the delete lock already held.
  if (!ValidId(iChannel)) return FAIL(OXE_ERR_INVALCHANNELID, kName, "INVALID CHANNEL");
  OXE_OS_CriticalSection* deleteLock = OXE_Engine_GetChannelDeleteLock();
  // Held from the fetch to the last use of the record, so that the channel cannot be deleted while
  // its fields are read, provided deletion takes this lock.
  OXE_OS_CriticalSection_Enter(deleteLock);
  OXE_Channel* channel = nullptr;
  const int32_t fetched = OXE_EngineRun_GetChannel(&channel, static_cast<uint32_t>(iChannel));
  if (fetched != 0) {
    // Each path out of this part has to leave the lock itself; here it is left before the error
    // line is written.
    OXE_OS_CriticalSection_Leave(deleteLock);
    return FAIL(fetched, kName, "INVALID CHANNEL 2");
  }
  // Cleared first, so words that neither source below fills read as 0 and not as old data from the
  // caller.
  memset(stats, 0, sizeof(*stats));
  OXE_StreamGetChannelStats(channel->pStream, stats);
  OXE_VQM_GetChannelStatInfo(static_cast<uint32_t>(iChannel), stats->auiWords);
  // Written after the two fills, so this value stands whatever they put in the word. Reading also
  // resets the mark: each call gets the highest value since the call before, and two callers
  // polling the same channel would share the peaks between them.
  stats->auiWords[OXE_STAT_RECV_JB_MAX_PKT] = channel->uiRecvPoolHighMark;
  channel->uiRecvPoolHighMark = 0;
  OXE_OS_CriticalSection_Leave(deleteLock);
  // From here on only the caller's copy is used, so the logging runs without the delete lock.
  const uint32_t now = OXE_OS_GetTickMs();
  const uint32_t id = static_cast<uint32_t>(iChannel);
  // Unsigned subtraction gives the right gap even when the tick count wraps: with a last time of
  // 4294966296 and now at 3500, the difference is 4500 and the lines are written.
  if (!g_statLogged[id].load() || now - g_statLogTime[id].load() >= kStatLogPeriodMs) {
    g_statLogged[id].store(true);
    g_statLogTime[id].store(now);
    const uint32_t* w = stats->auiWords;
    // Only the low byte of word 5 is printed, so 300 would show as 44; the caller's struct keeps
    // the full word.
    OXE_LOG_FN(OXE_LOG_NET, OXE_LOG_INFO, kName,
               "OXE_GetChannelStat Channel(%2d),TtlLos(%2d),PlcCnt(%2d),TsmCnt(%2d) PktLos(%3d)", iChannel,
               static_cast<int32_t>(w[5] & 0xFF), static_cast<int32_t>(w[81]),
               static_cast<int32_t>(w[82]), static_cast<int32_t>(w[3]));
    OXE_LOG_FN(OXE_LOG_NET, OXE_LOG_INFO, kName,
               "Channel(%2d), uiBufferMaxLength(%u), uiBufferTotalLength(%u), uiBufferCalCnt(%u), uiJbPktCurNumDelay(%u), uiJbPktMaxNumDelay(%u), uiRecvJBMaxPkt(%u)",
               iChannel, w[107], w[108], w[109], w[110], w[111], w[OXE_STAT_RECV_JB_MAX_PKT]);
  }
  return 0;
}

int32_t OXE_EnableUpstreamSVC(int32_t iChannel, int32_t enable) {
  static const char kName[] = "OXE_EnableUpstreamSVC";
  CH_LOG(OXE_LOG_INFO, kName, "--> OXE_EnableUpstreamSVC(iChannel=%d, bEnabled = %d)", iChannel, enable);
  if (!Inited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_EnableUpstreamSVC---OXE UnInitialize");
  return 0;
}
