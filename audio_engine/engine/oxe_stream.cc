#include "audio_engine/engine/oxe_stream.h"

#include <algorithm>
#include <new>

#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr int32_t kErrParam = 0x4001;
constexpr int32_t kErrNoMem = 0x4004;
constexpr int32_t kErrCreate = 0x4035;

// One-way delay for quality estimation: a base for the path, plus whatever
// half of the caller's delay value exceeds the part the path already covers.
constexpr int32_t kMosBaseDelayMs = 150;
constexpr int32_t kMosCoveredDelayMs = 350;
constexpr int32_t kMosMaxDelayMs = 500;
constexpr uint32_t kAllLostPercent = 100;
constexpr int32_t kLossUnitsPerPercent = 100;  // the estimator counts 1/100 %
constexpr float kMosScale = 1000.0f;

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
  OXE_MOS_Init(&stream->stMos, nullptr);
  OXE_MOS_InputUnset(&stream->stMosInput);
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

int32_t OXE_Stream_GetNetworkQualityByMos(void* pair, int32_t delayMs, float* mos) {
  OXE_StreamRecv* recv = Recv(pair);
  if (recv == nullptr || mos == nullptr) {
    return kErrParam;
  }
  OXE_JB_Stat stat;
  if (OXE_JB_GetStat(recv->pstJb, &stat) != 0) {
    return OXE_STREAMRECV_ERR_JB;
  }
  int32_t oneWay = kMosBaseDelayMs + std::max(0, delayMs / 2 - kMosCoveredDelayMs);
  if (oneWay > kMosMaxDelayMs || stat.uiTotalLossRate >= kAllLostPercent) {
    oneWay = kMosMaxDelayMs;
  }
  const uint32_t lossPercent = std::min(stat.uiTotalLossRate, kAllLostPercent);
  OXE_Stream* stream = AsPair(pair);
  stream->iOneWayDelay = oneWay;
  stream->iLoss = static_cast<int32_t>(lossPercent) * kLossUnitsPerPercent;
  stream->stMosInput.ta = static_cast<uint16_t>(oneWay);
  stream->stMosInput.ppl = static_cast<uint16_t>(stream->iLoss);
  OXE_MOS_Output out;
  OXE_MOS_Progress progress;
  if (OXE_MOS_Calc(&stream->stMos, &stream->stMosInput, &out, &progress) != OXE_MOS_OK) {
    return OXE_STREAMRECV_ERR_MOS;
  }
  *mos = static_cast<float>(out.mos) / kMosScale;
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "channel %d MOS: %.2f,delay %4d,loss %5d",
          static_cast<int>(stream->uiChannel), static_cast<double>(*mos), oneWay,
          stream->iLoss);
  return 0;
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
