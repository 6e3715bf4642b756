// The send stream: one per channel, the sending half of the channel's stream
// pair. "VARN_Process" hands it one 10 ms PCM frame at a time
// (OXE_StreamSend_PutFrame): a pending codec change is applied first, then the
// samples are buffered until one encoder frame is complete.
// OXE_StreamSend_GetRtpPacket encodes every complete encoder frame through the
// codec table's operations (oxe_codec_mgr), groups the encoded frames into
// packets of the configured packet length (Opus: the repacketiser) and puts
// one packet record (OXE_Packet) per packet into the channel's send pool, from
// which "VARN_UDPSend" hands it to the channel transport.
//
// Packet records carry what the network adaptation needs to write the RTP
// header later: payload type, marker, media timestamp (the first frame's 10 ms
// counter x samples per 10 ms, 480 per 10 ms for Opus when the 48 kHz
// timestamp format is selected), the new-sequence flag, capture time, mute
// mark, audio level and the channel's user id.
//
// Codec changes (OXE_StreamSend_SetEncoder, OXE_StreamSend_SetComplexity) come
// from API threads and take effect at the next frame: a new encoder waits as
// the pending one and replaces the current one there; parameter changes of the
// current encoder are applied there. The encoder lock serialises them against
// the frame path. The shared-music switch (OXE_StreamSend_SetShareMusic)
// re-initialises the Opus encoders at once, under the same lock. All buffers are fixed inside the record: nothing is
// allocated per frame or per packet.
//
// DTMF digits queued with OXE_StreamSend_PutDigit leave in one of two ways:
// in band, the generator's tone and pause replace the microphone PCM of the
// frames that follow; out of band, as an RFC 4733 telephone event (payload
// type 101) that takes the place of voice packets while it runs: one event
// packet per packet interval with growing duration, all with the event's
// start timestamp, the first with the marker set, and the end record three
// times (the third repeating the sequence number).
//
// These are internal engine functions (C++ linkage); the stream pair calls
// them with its send stream.
#ifndef AUDIO_ENGINE_ENGINE_OXE_STREAM_SEND_H
#define AUDIO_ENGINE_ENGINE_OXE_STREAM_SEND_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/engine/oxe_dtmf.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"

#define OXE_STREAM_ERR_PARAM 0x4001        // missing argument
#define OXE_STREAM_ERR_CODEC_PARAM 0x4002  // invalid codec parameters
#define OXE_STREAM_ERR_ENCODE 0x4003       // encoder failure
#define OXE_STREAM_ERR_NOMEM 0x4004
#define OXE_STREAM_ERR_NO_ENCODER 0x4006
#define OXE_STREAM_ERR_NO_CODEC 0x4008     // codec not in the codec table
#define OXE_STREAM_ERR_OVERFLOW 0x4012     // buffer overflow or frame not usable
#define OXE_STREAM_ERR_QUEUE 0x4016        // the DTMF lock or generator could not be made

#define OXE_STREAM_PCM_SAMPLES 5760
#define OXE_STREAM_PCM_MAX_MS 240
#define OXE_STREAM_FRAME_INFO_NUM 24
#define OXE_STREAM_PAYLOAD_AREA 11520
#define OXE_STREAM_TELEPHONE_EVENT_PT 101
// Timestamp formats: 0 the codec's own rate, 1 a 48 kHz clock for Opus.
#define OXE_STREAM_TS_FORMAT_RATE 0
#define OXE_STREAM_TS_FORMAT_48K 1
// Digits each DTMF queue holds.
#define OXE_STREAM_DIGIT_QUEUE 30

// Packets with an unmeasured level carry this value.
#define OXE_STREAM_LEVEL_UNMEASURED 127

// One encoded frame waiting in the store for its packet.
struct OXE_EncFrameInfo {
  const uint8_t* pucPayload;  // inside the store's payload area
  int32_t iLen;
  int32_t iFrameStamp;  // the channel's 10 ms counter of the frame's first samples
  uint32_t uiEncodeTime;
  int64_t llCaptureTime;
};

struct OXE_StreamSend {
  uint32_t uiChannel;

  // Guards the codec parameters, both encoder objects and the change state,
  // and is held by the frame path for each frame and each encode pass.
  OXE_OS_CriticalSection* hEncLock;
  int32_t iEncChangeState;  // 0 none, 1 a pending encoder waits, 2 apply parameters
  OXE_CodecInst stCodec;    // current parameters; empty name = never set
  OXE_EncoderMode stMode;   // each 0 or 1
  int32_t iReqComplexity;   // the level last requested for the channel
  // Opus application and signal (OXE_OPUS_APP_*, OXE_OPUS_SIGNAL_*) every
  // encoder of the stream is made with: voice until shared music is on.
  int32_t iOpusApplication;
  int32_t iOpusSignal;
  OXE_CodecObject* pstEncoder;
  OXE_CodecObject* pstPendingEncoder;

  // Frame thread: derived at each codec change.
  int32_t iPacketSamples;
  int32_t iEncSampleRate;
  int32_t iPayloadType;
  int32_t iEncFrameLen;
  uint8_t ucMarker;

  // Statistics over every configuration set.
  int32_t iMaxBitRate;
  int32_t iMinBitRate;  // 0: none yet
  int32_t iMaxPacketMs;

  // PCM input buffer.
  int16_t asPcm[OXE_STREAM_PCM_SAMPLES];
  int32_t iPcmSamples;
  int32_t iPcmMs;
  int32_t iPcmFrameStamp;  // 10 ms counter of the buffer's first samples
  int64_t llCaptureTime;   // of the last frame buffered
  int32_t iLastPcmTime;    // engine clock when the last buffered frame entered
  uint8_t ucFirstFrameFlag;
  uint8_t ucLaterFrameFlag;
  uint32_t uiRateDropCount;

  // Encoded-frame store.
  OXE_EncFrameInfo astFrmInfo[OXE_STREAM_FRAME_INFO_NUM];
  int32_t iFrmNum;
  uint8_t aucPayload[OXE_STREAM_PAYLOAD_AREA];
  int32_t iPayloadFill;
  int32_t iVoiceSamples;  // samples encoded since the last packet
  uint8_t ucReset;        // a new encoder replaced one that had a rate
  int32_t iLastStoreTime;  // entry time of the last stored frame

  // Scratch for one encoded frame and one packed payload.
  uint8_t aucEncOut[OXE_OPUS_MAX_PAYLOAD];
  uint8_t aucPackOut[OXE_OPUS_MAX_PAYLOAD];
  uint32_t uiPoolFullCount;

  std::atomic<int32_t> iTimeStampFormat;
  std::atomic<uint8_t> ucMuteMark;
  std::atomic<uint64_t> ullUserId;
  int32_t iEventPt;

  // DTMF. The lock guards both digit queues and the generator's set-up.
  OXE_OS_CriticalSection* hDtmfLock;
  alignas(8) uint8_t aucDtmfMemory[OXE_DTMF_SIZE];
  OXE_Dtmf* pstDtmf;  // lives in aucDtmfMemory
  OXE_DtmfParams stInBand;
  OXE_DtmfEventParams stEvent;
  uint8_t aucInBandQueue[OXE_STREAM_DIGIT_QUEUE];
  int32_t iInBandHead;
  int32_t iInBandCount;
  uint8_t aucEventQueue[OXE_STREAM_DIGIT_QUEUE];
  int32_t iEventHead;
  int32_t iEventCount;
  int16_t asDtmfPcm[480];  // one 10 ms frame of tone at up to 48 kHz
  OXE_DtmfEventRecords stRecords;
  int32_t iRecordNext;     // next prepared record to send
  int32_t iEventSamples;   // event pacing counter
  int32_t iEventStamp;     // frame counter of the running event's start
  uint8_t ucEventRunning;
};

// Where packets take their audio level from: the processing chain's latest
// capture energy (0-127), used only while its encoding switch is on.
struct OXE_StreamSendLevelSource {
  int32_t (*pfnGetUpEnergy)(void);
  int32_t (*pfnIsEncodingEnabled)(void);
};

namespace oxe_engine {

// Creates a zeroed send stream for `channel` with its encoder lock in *out.
// 0; 0x4001 for a null out-pointer; 0x4004 when memory or the lock fails
// (nothing stays allocated, *out null).
int32_t OXE_StreamSend_Create(OXE_StreamSend** out, uint32_t channel);
// Destroys both encoders, the lock and the record (null accepted). No frame
// path call may run.
void OXE_StreamSend_Free(OXE_StreamSend* stream);

// Sets the send codec (API thread). `params` is validated by the codec table
// (a bit-rate index is replaced by its rate in the stored copy); `mode` may be
// null, as may `params` when an encoder exists. 0; 0x4001 both null, or no
// params and no encoder; 0x4008 codec not in the table; 0x4002 invalid
// parameters; 0x4006 the encoder could not be made.
int32_t OXE_StreamSend_SetEncoder(OXE_StreamSend* stream, const OXE_CodecInst* params,
                                  const OXE_EncoderMode* mode);
// Copies the current parameters and mode (either may be null; a mode value
// the codec leaves to the library reads -1). 0; 0x4001 both null; 0x4006
// when no codec was ever set.
int32_t OXE_StreamSend_GetEncoder(OXE_StreamSend* stream, OXE_CodecInst* params,
                                  OXE_EncoderMode* mode);
// Stores the complexity level (0-2) requested for the channel; an existing
// encoder takes it at the next frame. 0; 0x4006 (after storing) without an
// encoder; 0x4001 for a null stream.
int32_t OXE_StreamSend_SetComplexity(OXE_StreamSend* stream, int32_t level);
// Switches the stream's Opus encoding to shared music (`share` non-zero: the
// audio application and the music signal) or back to voice (0: the VoIP
// application, automatic signal). When the send codec is Opus and an encoder
// exists, the current encoder is asked for its parameters and re-initialised
// with them in the new mode, and a pending encoder is made again in it; the
// mode is kept for the encoders made later. Any thread (the caller holds the
// run state's process mutex, so no frame is encoded meanwhile).
// 0 and the encoder's sample rate in *sampleRate (may be null); 0x4001 for a
// null stream; 0x4006 when the send codec is not Opus or no encoder exists
// (the mode is kept all the same); else the codec's code of the parameter
// query or of the re-initialisation.
int32_t OXE_StreamSend_SetShareMusic(OXE_StreamSend* stream, int32_t share, int32_t* sampleRate);
// Selects the timestamp format (OXE_STREAM_TS_FORMAT_*); any thread.
void OXE_StreamSend_SetTimeStampFormat(OXE_StreamSend* stream, int32_t format);
// The telephone-event payload type (101).
int32_t OXE_StreamSend_GetEventPt(OXE_StreamSend* stream, int32_t* pt);
// Queues DTMF digit 0-15 (0-9, * 10, # 11, A-D 12-15): in band when `inBand`
// is non-zero, else as a telephone event. Any thread. 0; 0x4001 for a null
// stream or a digit outside 0-15; 0x4012 when that queue holds 30 digits.
int32_t OXE_StreamSend_PutDigit(OXE_StreamSend* stream, int32_t digit, int32_t inBand);
// The channel's mute flag for the frames that follow (frame thread).
void OXE_StreamSend_SetMuteMark(OXE_StreamSend* stream, uint8_t mark);
// The channel's user id carried by every packet; any thread.
void OXE_StreamSend_SetUser(OXE_StreamSend* stream, uint64_t user);
uint64_t OXE_StreamSend_GetUser(OXE_StreamSend* stream);

// The frame adapter in front of PutFrame: copies `frame` into frames[0] (the
// caller offers room for *count frames, at least 1), sets *count to 1 and
// offers the PCM to data hook point 34 unless `flag` is set. 0, or 0x4001.
int32_t OXE_StreamSend_RecordCallBack(OXE_StreamSend* stream, OXE_AudioFrame* frame,
                                      OXE_AudioFrame* frames, int32_t* count, int32_t flag);
// Applies a pending codec change, then buffers the frame's samples (mono
// 16-bit). A frame at another rate than the encoder's is dropped (0).
// "VARN_Process". 0; 0x4006 without encoder; 0x4012 buffer full or frame not
// usable; 0x4001 null arguments.
int32_t OXE_StreamSend_PutFrame(OXE_StreamSend* stream, const OXE_AudioFrame* frame);
// Encodes every complete encoder frame and queues finished packets into
// `pool` ("VARN_Process"). A full pool loses the packet only. 0; 0x4006 no
// encoder; 0x4003 the encoder failed (the rest waits for the next call).
int32_t OXE_StreamSend_GetRtpPacket(OXE_StreamSend* stream, OXE_PacketPool* pool);
// Forgets buffered PCM and encoded frames (sending stopped).
void OXE_StreamSend_Reset(OXE_StreamSend* stream);

// Installs the level source for every send stream (null: every packet
// carries 127). Install while no frame path runs.
void OXE_StreamSend_SetLevelSource(const OXE_StreamSendLevelSource* source);

}  // namespace oxe_engine

#endif  // AUDIO_ENGINE_ENGINE_OXE_STREAM_SEND_H
