// The stream pair of one engine channel: its send stream (oxe_stream_send),
// its receive stream (oxe_stream_recv), the channel's mute mark and the
// speech-quality estimator (oxe_mos) with the network values last handed to
// it. The run loop and the
// channel functions only ever hold the pair (as the opaque `void*` of the
// channel record) and reach either stream through the OXE_Stream_ functions
// here, which forward to the stream that does the work.
//
// Threads: send-side calls come from "VARN_Process" and API threads (the send
// stream's encoder lock serialises them); receive-side calls come from the
// media layer's receive thread (packets) and the render thread (frames), with
// the jitter buffer's lock between them. Creation and freeing happen with the
// channel, under the run state's table mutexes.
#ifndef AUDIO_ENGINE_ENGINE_OXE_STREAM_H
#define AUDIO_ENGINE_ENGINE_OXE_STREAM_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_stream_recv.h"
#include "audio_engine/engine/oxe_stream_send.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "audio_engine/vqm/oxe_mos.h"

struct OXE_Stream {
  uint32_t uiChannel;
  OXE_StreamSend* pstSend;
  OXE_StreamRecv* pstRecv;
  std::atomic<uint8_t> ucMuteMark;
  // Speech-quality estimation: the simplified rating, every input but the
  // delay and the loss at its default.
  OXE_MOS stMos;
  OXE_MOS_Input stMosInput;
  int32_t iOneWayDelay;  // ms, last given to quality estimation
  int32_t iLoss;         // 1/100 %
};

extern "C" {

// Declared with the engine's neighbour table (oxe_engine_links.h):
// OXE_Stream_Create (0; 0x4035 a stream failed; 0x4004 memory; *pair null on
// failure), OXE_Stream_Free, StreamSendRecordCallBackProc, OXE_Stream_PutFrame,
// OXE_Stream_SetMuteMark, OXE_Stream_GetRtpPacket (copies the mute mark into
// the send stream first), OXE_Stream_ResetSend, OXE_Stream_SetComplexityMode,
// OXE_Stream_SetShareMusic.

// Receive side. The packet is owned by the stream afterwards whatever the
// result (see OXE_StreamRecv_PutPacket).
int32_t OXE_Stream_PutPacket(void* pair, OXE_Packet* packet);
// One 10 ms frame; *sender (may be null) receives the latest sender identity.
int32_t OXE_Stream_GetFrame(void* pair, OXE_AudioFrame* frame, uint64_t* sender);
int32_t OXE_Stream_SetDecoderMap(void* pair, const OXE_CodecInst* params);
// Timestamp format 0 or 1 for both streams.
void OXE_Stream_SetTimeStampFormat(void* pair, int32_t format);
int32_t OXE_Stream_InitJb(void* pair);
// Packets stored in the jitter buffer (0 when it is not initialised).
int32_t OXE_Stream_GetBufferedPackets(void* pair);
int32_t OXE_Stream_ComputeStat(void* pair);
int32_t OXE_Stream_ResetStat(void* pair);
// The speech quality of the receive side as a mean opinion score (1.0 to
// 4.5) in *mos, from the jitter buffer's total loss rate and the one-way
// delay of the round trip `delayMs` (half of it, at most 500 ms, and 500 ms
// when every packet is lost). 0; 0x4001 for a null
// pair or output; 0x4021 when the jitter buffer has no statistics (not
// initialised); 0x4032 when the estimation fails. One caller at a time per
// pair (API threads, under the engine's API lock).
int32_t OXE_Stream_GetNetworkQualityByMos(void* pair, int32_t delayMs, float* mos);
// The receive stream itself, for statistics and tests (null for a null pair).
OXE_StreamRecv* OXE_Stream_GetRecv(void* pair);

// Send side, forwarded to the send stream.
int32_t OXE_Stream_SetEncoder(void* pair, const OXE_CodecInst* params, const OXE_EncoderMode* mode);
int32_t OXE_Stream_GetEncoder(void* pair, OXE_CodecInst* params, OXE_EncoderMode* mode);
int32_t OXE_Stream_GetEventPt(void* pair, int32_t* pt);
void OXE_Stream_SetSendUser(void* pair, uint64_t user);
uint64_t OXE_Stream_GetUser(void* pair);

}  // extern "C"

#endif  // AUDIO_ENGINE_ENGINE_OXE_STREAM_H
