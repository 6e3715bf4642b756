#include "audio_engine/engine/oxe_stream.h"

#include <new>

#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr int32_t kErrParam = 0x4001;
constexpr int32_t kErrNoMem = 0x4004;
constexpr int32_t kErrCreate = 0x4035;

OXE_Stream* AsPair(void* pair) { return static_cast<OXE_Stream*>(pair); }

OXE_StreamSend* Send(void* pair) { return pair == nullptr ? nullptr : AsPair(pair)->pstSend; }

OXE_StreamRecv* Recv(void* pair) { return pair == nullptr ? nullptr : AsPair(pair)->pstRecv; }

}  // namespace

int32_t OXE_Stream_Create(void** pair, uint32_t channel) {
  if (pair == nullptr) {
    return kErrParam;
  }
  *pair = nullptr;
  OXE_Stream* stream = new (std::nothrow) OXE_Stream;
  if (stream == nullptr) {
    return kErrNoMem;
  }
  stream->uiChannel = channel;
  stream->pstSend = nullptr;
  stream->pstRecv = nullptr;
  stream->ucMuteMark.store(0);
  stream->iOneWayDelay = 0;
  stream->iLoss = 0;
  if (oxe_engine::OXE_StreamSend_Create(&stream->pstSend, channel) != 0 ||
      oxe_engine::OXE_StreamRecv_Create(&stream->pstRecv, channel) != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "OXE_Stream_Create channel %u failed", channel);
    OXE_Stream_Free(stream);
    return kErrCreate;
  }
  *pair = stream;
  return 0;
}

void OXE_Stream_Free(void* pair) {
  if (pair == nullptr) {
    return;
  }
  OXE_Stream* stream = AsPair(pair);
  oxe_engine::OXE_StreamSend_Free(stream->pstSend);
  oxe_engine::OXE_StreamRecv_Free(stream->pstRecv);
  delete stream;
}

int32_t StreamSendRecordCallBackProc(void* pair, OXE_AudioFrame* frame, OXE_AudioFrame* frames,
                                     int32_t* count, int32_t flag) {
  return oxe_engine::OXE_StreamSend_RecordCallBack(Send(pair), frame, frames, count, flag);
}

int32_t OXE_Stream_PutFrame(void* pair, OXE_AudioFrame* frame) {
  return oxe_engine::OXE_StreamSend_PutFrame(Send(pair), frame);
}

void OXE_Stream_SetMuteMark(void* pair, uint8_t mark) {
  if (pair != nullptr) {
    AsPair(pair)->ucMuteMark.store(mark);
  }
}

int32_t OXE_Stream_GetRtpPacket(void* pair, OXE_PacketPool* sendPool) {
  OXE_StreamSend* send = Send(pair);
  if (send == nullptr) {
    return kErrParam;
  }
  oxe_engine::OXE_StreamSend_SetMuteMark(send, AsPair(pair)->ucMuteMark.load());
  return oxe_engine::OXE_StreamSend_GetRtpPacket(send, sendPool);
}

void OXE_Stream_ResetSend(void* pair) {
  if (Send(pair) != nullptr) {
    oxe_engine::OXE_StreamSend_Reset(Send(pair));
  }
}

int32_t OXE_Stream_SetComplexityMode(void* pair, int32_t mode) {
  return oxe_engine::OXE_StreamSend_SetComplexity(Send(pair), mode);
}

int32_t OXE_Stream_PutPacket(void* pair, OXE_Packet* packet) {
  return oxe_engine::OXE_StreamRecv_PutPacket(Recv(pair), packet);
}

int32_t OXE_Stream_GetFrame(void* pair, OXE_AudioFrame* frame, uint64_t* sender) {
  OXE_StreamRecv* recv = Recv(pair);
  if (recv == nullptr) {
    return kErrParam;
  }
  if (sender != nullptr) {
    *sender = oxe_engine::OXE_StreamRecv_GetLatestUser(recv);
  }
  return oxe_engine::OXE_StreamRecv_GetFrame(recv, frame);
}

int32_t OXE_Stream_SetDecoderMap(void* pair, const OXE_CodecInst* params) {
  return oxe_engine::OXE_StreamRecv_SetDecoderMap(Recv(pair), params);
}

void OXE_Stream_SetTimeStampFormat(void* pair, int32_t format) {
  if (pair == nullptr) {
    return;
  }
  oxe_engine::OXE_StreamSend_SetTimeStampFormat(Send(pair), format);
  oxe_engine::OXE_StreamRecv_SetTimeStampFormat(Recv(pair), format);
}

int32_t OXE_Stream_InitJb(void* pair) { return oxe_engine::OXE_StreamRecv_InitJb(Recv(pair)); }

int32_t OXE_Stream_GetBufferedPackets(void* pair) {
  OXE_StreamRecv* recv = Recv(pair);
  return recv == nullptr ? 0 : OXE_JB_GetPacketNum(recv->pstJb);
}

int32_t OXE_Stream_ComputeStat(void* pair) {
  OXE_StreamRecv* recv = Recv(pair);
  if (recv == nullptr) {
    return kErrParam;
  }
  return OXE_JB_ComputeStatInfo(recv->pstJb, recv->uiChannel);
}

int32_t OXE_Stream_ResetStat(void* pair) {
  OXE_StreamRecv* recv = Recv(pair);
  return recv == nullptr ? kErrParam : OXE_JB_ResetStat(recv->pstJb);
}

OXE_StreamRecv* OXE_Stream_GetRecv(void* pair) { return Recv(pair); }

int32_t OXE_Stream_SetEncoder(void* pair, const OXE_CodecInst* params, const OXE_EncoderMode* mode) {
  return oxe_engine::OXE_StreamSend_SetEncoder(Send(pair), params, mode);
}

int32_t OXE_Stream_GetEncoder(void* pair, OXE_CodecInst* params, OXE_EncoderMode* mode) {
  return oxe_engine::OXE_StreamSend_GetEncoder(Send(pair), params, mode);
}

int32_t OXE_Stream_GetEventPt(void* pair, int32_t* pt) {
  return oxe_engine::OXE_StreamSend_GetEventPt(Send(pair), pt);
}

void OXE_Stream_SetSendUser(void* pair, uint64_t user) {
  if (Send(pair) != nullptr) {
    oxe_engine::OXE_StreamSend_SetUser(Send(pair), user);
  }
}

uint64_t OXE_Stream_GetUser(void* pair) {
  return Send(pair) == nullptr ? 0 : oxe_engine::OXE_StreamSend_GetUser(Send(pair));
}
