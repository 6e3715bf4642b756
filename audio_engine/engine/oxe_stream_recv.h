// The receive stream: the receiving half of a channel's stream pair
// (oxe_stream). Received packet records enter through
// OXE_StreamRecv_PutPacket on the packet-distribution thread: telephone events
// are reported, packets without a decoder are refused, Opus timestamps on the
// 48 kHz clock are brought to the decoder's clock, and the rest go into the
// adaptive jitter buffer (oxe_jb) with its PCM processing (oxe_jb_pcm). The
// render pull takes one 10 ms frame per call through OXE_StreamRecv_GetFrame,
// made of two 5 ms jitter-buffer pulls; the buffer decodes through
// StreamRecv_Decode, which keeps the decoder matching the packets' payload
// type using the decoder map (payload type -> codec, most recently mapped
// first).
//
// Locks: the jitter buffer's own lock serialises the two threads; the decoder
// lock guards the map and the decoder objects against OXE_StreamRecv_SetDecoderMap
// from API threads (taken inside the buffer's lock by the decode callback,
// never the other way round); the user lock guards the sender list. Nothing
// is allocated per packet or per frame.
#ifndef AUDIO_ENGINE_ENGINE_OXE_STREAM_RECV_H
#define AUDIO_ENGINE_ENGINE_OXE_STREAM_RECV_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/ajb/oxe_jb_pcm.h"
#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"

#define OXE_STREAM_OK 0
#define OXE_STREAMRECV_ERR_PARAM 0x4001
#define OXE_STREAMRECV_ERR_EVENT 0x4002
#define OXE_STREAMRECV_ERR_DECODE 0x4003
#define OXE_STREAMRECV_ERR_NOMEM 0x4004
#define OXE_STREAMRECV_ERR_NO_CODEC 0x4008
#define OXE_STREAMRECV_ERR_JB 0x4021
#define OXE_STREAMRECV_ERR_NO_DECODER 0x4022
#define OXE_STREAMRECV_ERR_JB_CREATE 0x4023
#define OXE_STREAMRECV_ERR_MOS 0x4032
#define OXE_STREAMRECV_ERR_CREATE 0x4035

#define OXE_STREAMRECV_EVENT_PT 101
#define OXE_STREAMRECV_CN_PT 13
#define OXE_STREAMRECV_USER_NUM 16
#define OXE_STREAMRECV_DEC_CAPACITY 5760
// Notifications raised by the receive stream.
#define OXE_NOTIFY_TELEPHONE_EVENT 10
#define OXE_NOTIFY_UNSUPPORTED_PT 29
// Re-initialisation reasons.
enum { OXE_JB_REINIT_SSRC = 1, OXE_JB_REINIT_STATUS = 2 };

struct OXE_RecvUser {
  uint64_t ullUserId;
  uint8_t ucAudioLevel;
};

struct OXE_StreamRecv {
  uint32_t uiChannel;

  // Decoder lock: map, order, current decoder and its entry.
  OXE_OS_CriticalSection* hDecLock;
  OXE_CodecInst astMap[OXE_CODEC_MAX_NUM];
  int32_t aiOrder[OXE_CODEC_MAX_NUM];  // map indices, most recently mapped first
  int32_t iMapNum;
  int32_t iMapChanged;
  OXE_CodecObject* pstDecoder;
  int32_t iCurEntry;  // -1 none
  std::atomic<int32_t> iDecRate;  // 0 before the first decoder
  std::atomic<int32_t> iCurIsOpus;

  std::atomic<int32_t> iTimeStampFormat;

  OXE_JB* pstJb;
  OXE_JB_PcmProcess* pstPcm;
  OXE_JB_Params stJbParams;
  uint32_t uiSecondMode;
  int32_t iPeakStoreLimit;

  std::atomic<int32_t> iReinitReason;  // 0 none
  uint32_t uiReinitCount;
  uint32_t auiReinitPerReason[3];

  int32_t iEventPt;
  uint32_t uiLastEventTs;
  int32_t iLastEventCode;
  int32_t iLastEventDuration;

  int32_t iLastUnsupportedPt;
  uint32_t uiUnsupportedCount;

  OXE_OS_CriticalSection* hUserLock;
  uint64_t ullLatestUser;
  OXE_RecvUser astUsers[OXE_STREAMRECV_USER_NUM];  // ring of the latest senders
  int32_t iUserNext;
  int32_t iUserCount;

  int16_t asPull[OXE_JB_ZERO_BLOCK];
  // The received payload handed to the application's hook before it is
  // decoded: a copy, so the hook runs with the stream's locks free and may
  // still rewrite what is decoded (render pull only).
  uint8_t aucHookPayload[OXE_PACKET_DATA_SIZE];
};

namespace oxe_engine {

// Creates the stream with its decoder map (from the codec table), locks, user
// list and jitter buffer (with its PCM processing). 0; 0x4001 null out;
// 0x4004 memory or locks; 0x4023 the jitter buffer could not be made.
int32_t OXE_StreamRecv_Create(OXE_StreamRecv** out, uint32_t channel);
void OXE_StreamRecv_Free(OXE_StreamRecv* stream);

// Takes ownership of `packet` in every case (stored or released). 0; 0x4022
// no decoder for its payload type; 0x4001 null arguments.
// Packet-distribution thread.
int32_t OXE_StreamRecv_PutPacket(OXE_StreamRecv* stream, OXE_Packet* packet);
// Fills `frame` (psData with room for 20 ms at 48 kHz) with 10 ms at the
// decoder's rate (16 kHz before the first decoder). Render thread. 0, 0x4001.
int32_t OXE_StreamRecv_GetFrame(OXE_StreamRecv* stream, OXE_AudioFrame* frame);
// (Re)initialises the jitter buffer at the decoder's rate: 0 or 0x4021.
int32_t OXE_StreamRecv_InitJb(OXE_StreamRecv* stream);
// Maps params->iPayloadType to the codec named params->cCodecName. 0, 0x4001,
// 0x4008. API threads.
int32_t OXE_StreamRecv_SetDecoderMap(OXE_StreamRecv* stream, const OXE_CodecInst* params);
void OXE_StreamRecv_SetTimeStampFormat(OXE_StreamRecv* stream, int32_t format);
// Latest sender identity.
uint64_t OXE_StreamRecv_GetLatestUser(OXE_StreamRecv* stream);
// The jitter buffer's decode entry (owner = the stream, request =
// OXE_JB_DecodeRequest). 0; 0x4001; 0x4022 no decoder for the payload type;
// 0x4003 decoder missing or failed.
int32_t StreamRecv_Decode(void* owner, void* request);

}  // namespace oxe_engine

#endif  // AUDIO_ENGINE_ENGINE_OXE_STREAM_RECV_H
