#include "audio_engine/engine/oxe_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr int32_t kErrParam = 0x4001;
constexpr int32_t kErrNoMem = 0x4004;
constexpr int32_t kErrCreate = 0x4035;

// The estimator's absolute delay is the one-way delay: half the round trip
// the caller gives, at most the model's largest.
constexpr int32_t kMosMaxDelayMs = 500;
constexpr uint32_t kAllLostPercent = 100;
constexpr int32_t kLossUnitsPerPercent = 100;  // the estimator counts 1/100 %
// The codec row the receive streams rate with: every field of the estimator's
// input but this one (and the delay and loss set per estimate) takes its
// default. Left unset it would fall back to index 0, whose impairment is
// that of an uncompressed voice path (2 against 19), and every call would
// rate near the top of the scale whatever it carried.
constexpr uint8_t kMosCodecIndex = 10;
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
  stream->stMosInput.codec = kMosCodecIndex;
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

int32_t OXE_Stream_SetShareMusic(void* pair, int32_t share, int32_t* sampleRate) {
  return oxe_engine::OXE_StreamSend_SetShareMusic(Send(pair), share, sampleRate);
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
  // The E-model's delay impairment starts at 100 ms of absolute one-way
  // delay and grows from there: the delay is given to it as heard, not
  // with a first stretch left out (a 150 ms base with the first 350 ms of
  // one-way delay left out rated a 450 ms path like a 100 ms one).
  int32_t oneWay = std::max(0, delayMs / 2);
  if (oneWay > kMosMaxDelayMs || stat.uiTotalLossRate >= kAllLostPercent) {
    oneWay = kMosMaxDelayMs;
  }
  // What the listener lost is what was played concealed as well as what
  // never came: a packet that came too late to be played, or a buffer run dry
  // behind a stalled path, is a drop-out the network counted as received.
  // The buffer's own loss figure leaves the concealed share out for Opus (its
  // depth rules read it that way), so the estimate takes the larger of both.
  const uint32_t heard = std::max(stat.uiTotalLossRate, stat.uiOutLossRate);
  const uint32_t lossPercent = std::min(heard, kAllLostPercent);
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

// The stream's words of the channel statistics: the send codec's rate and
// packet time, and the receive jitter buffer's figures.
void OXE_StreamGetChannelStats(void* pair, OXE_ChannelStatistics* stats) {
  if (pair == nullptr || stats == nullptr) return;
  uint32_t* w = stats->auiWords;
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  const int32_t got = OXE_Stream_GetEncoder(pair, &codec, nullptr);
  const int32_t perMs = codec.iChannels * codec.iSampleFreq / 1000;
  if (got == 0 && perMs > 0) {
    w[OXE_STAT_ENC_RATE] = static_cast<uint32_t>(codec.iRate / 1000) & 0xFFFFu;
    w[OXE_STAT_PACKET_TIME] = static_cast<uint32_t>(codec.iPacketSize / perMs);
  } else {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR,
            ". OXE_StreamGetChannelStats[%d], OXE_Stream_GetEncoder fail, err = 0x%x",
            static_cast<int32_t>(AsPair(pair)->uiChannel), static_cast<uint32_t>(got));
  }
  OXE_StreamRecv* recv = Recv(pair);
  if (recv == nullptr) return;
  OXE_JB_Stat jb;
  memset(&jb, 0, sizeof(jb));
  if (OXE_JB_GetStat(recv->pstJb, &jb) != 0) return;
  const auto nonNegative = [](int64_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v); };
  w[OXE_STAT_BUF_LEN] = nonNegative(jb.iLastBufDelay);
  w[OXE_STAT_PKT_LOSS] = nonNegative(jb.iCumLostNum);
  w[OXE_STAT_PKTS_DISCARDED] = jb.uiJBDroppedNum;
  w[OXE_STAT_LOSS_RATES] = (std::min<uint32_t>(jb.uiTotalLossRate, 255u)) |
                           (std::min<uint32_t>(jb.uiCumLossRatio, 255u) << 8);
  w[OXE_STAT_JB_PKT_LOST] = nonNegative(jb.iCumLostNum);
  w[OXE_STAT_PLC_COUNT] = jb.uiPlcCount;
  w[OXE_STAT_TSM_COUNT] = jb.uiTsmCount;
  w[OXE_STAT_JB_TARGET] = nonNegative(jb.iTargetBufDelay);
  w[OXE_STAT_JB_STRETCHED] = jb.uiStretchCount;
  w[OXE_STAT_JB_TOO_LATE] = jb.uiTooLateCount;
  w[OXE_STAT_RECV_PKT_SIZE] = nonNegative(jb.iSamplesPerPacket);
  w[OXE_STAT_JITTER_90] = nonNegative(jb.iJitter90);
  w[OXE_STAT_JITTER_90 + 1] = nonNegative(jb.iJitter95);
  w[OXE_STAT_JITTER_90 + 2] = nonNegative(jb.iJitter100);
  for (int i = 0; i < OXE_JB_ALGM_JITTER_RANGES; ++i) w[OXE_STAT_JITTER_HIST + i] = jb.auiJitterHist[i];
  w[OXE_STAT_TS_JUMPS] = recv->auiReinitPerReason[OXE_JB_REINIT_STATUS];
  w[OXE_STAT_SSRC_CHANGES] = recv->auiReinitPerReason[OXE_JB_REINIT_SSRC];
  w[OXE_STAT_BUF_MAX] = nonNegative(jb.iMaxBufDelay);
  w[OXE_STAT_BUF_SUM] = static_cast<uint32_t>(jb.llSumBufDelay < 0 ? 0 : jb.llSumBufDelay);
  w[OXE_STAT_BUF_COUNT] = jb.uiBufDelayCount;
  w[OXE_STAT_PKT_CUR] = nonNegative(jb.iCurPacketNum);
  w[OXE_STAT_PKT_MAX] = nonNegative(jb.iMaxPacketNum);
  const uint32_t* h = jb.auiJitterHist;
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "uiJitterBuf %6u %6u %6u %6u %6u %6u %6u %6u %6u", h[0], h[1],
          h[2], h[3], h[4], h[5], h[6], h[7], h[8]);
}
