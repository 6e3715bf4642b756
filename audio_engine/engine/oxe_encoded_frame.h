// The descriptor of one outgoing packet that the send thread "VARN_UDPSend"
// builds from an OXE_Packet and hands to a channel's send callback through the
// channel transport. The descriptor and the packet it points to are valid only
// during the callback: the packet returns to its pool as soon as it returns.
#ifndef AUDIO_ENGINE_ENGINE_OXE_ENCODED_FRAME_H
#define AUDIO_ENGINE_ENGINE_OXE_ENCODED_FRAME_H

#include <stdint.h>

#include "audio_engine/utility/oxe_packet_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OXE_EncodedFrame {
  uint8_t ucMarker;
  uint32_t uiPayloadType;
  uint32_t uiNewSeq;          // 1 when the packet takes a new sequence number
  uint32_t uiMediaTimeStamp;  // before the network side adds its base
  OXE_Packet* pstPacket;      // the payload starts at its data area
  uint32_t uiPayloadLen;
  int64_t llCaptureTime;  // ms
  uint8_t ucMuteMark;
  uint8_t ucAudioLevel;  // 0..127, 127 when not measured
  uint64_t ullUserId;
  int32_t iSilence;  // always 0 from the engine
  uint8_t ucFirstFrameFlag;
  uint8_t ucLaterFrameFlag;
} OXE_EncodedFrame;

// Fills `frame` from an outgoing packet.
void OXE_EncodedFrame_FromPacket(OXE_EncodedFrame* frame, OXE_Packet* packet);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_ENCODED_FRAME_H
