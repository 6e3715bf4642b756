// The statistics records a transport stream fills for the video network
// layer (TroxStream::GetSendStatistics and GetReceiveStatistics) and the
// header summary of GetRtpPacketHeader. Plain records; the stream fills
// them from its own counters, the pacer's, the retransmission cache's, the
// receive statistics' and the jitter buffer's.
#ifndef TRANSPORT_TROX_TROX_STREAM_STATISTICS_H
#define TRANSPORT_TROX_TROX_STREAM_STATISTICS_H

#include <cstdint>

struct TroxRTPHeaderInfo {
  uint32_t timestamp = 0;
  uint32_t frameMark = 0;  // two-bit mark of the send-information element
  uint32_t ssrc = 0;
  uint16_t sequence = 0;
  uint8_t payloadType = 0;
  uint64_t serviceStreamId = 0;
};

struct TroxSendStatistic {
  uint64_t totalSendBits = 0;  // media, parity and retransmissions
  uint32_t totalPacketNum = 0;
  uint32_t sendBitrate = 0;  // kbit/s, from the pacer
  uint32_t packetRate = 0;   // packets/s of the stream's own window
  uint32_t redRate = 0;
  uint32_t rtt = 0;             // ms, last report block
  uint32_t remoteJitter = 0;    // 90 kHz units
  uint32_t remoteLostRate = 0;  // fraction lost 0..255
  uint32_t firCount = 0;
  uint32_t remoteExtValue = 0;
  uint32_t remoteCumulativeLost = 0;
  uint32_t remoteHighestSeq = 0;
  uint32_t frameRate = 0;
  uint32_t streamBitrate = 0;
  uint32_t encodeBitrate = 0;
  uint32_t configuredRedRate = 0;
  uint32_t inputFrameCount = 0;
  uint32_t pacerFrames = 0;
  uint32_t pacerKeyFrames = 0;
  uint32_t pacerClass1Frames = 0;
  uint32_t pacerClass0Frames = 0;
  uint32_t normalInputs = 0;
  uint32_t fecInputs = 0;
  uint32_t arqInputs = 0;
  uint32_t normalOutputs = 0;
  uint32_t fecOutputs = 0;
  uint32_t arqOutputs = 0;
  uint32_t cachedBytes = 0;
  uint64_t maxFrameDelayMs = 0;
  uint64_t avgFrameDelayMs = 0;
  uint32_t recvKeyRequestCnt = 0;
  uint32_t nackRecvCnt = 0;
  uint32_t arqResent = 0;
  uint32_t arqNotFound = 0;
  uint32_t arqBeforeKey = 0;
  uint32_t arqTooSoon = 0;
  uint32_t arqTimeout = 0;
  uint32_t arqTooMany = 0;
};

struct TroxReceiveStatistic {
  uint64_t totalRecvBits = 0;
  uint32_t totalPacketNum = 0;
  uint32_t recvBitrate = 0;  // kbit/s, latest period
  uint32_t lostRate = 0;     // %, latest period
  uint32_t jitter = 0;       // ms, latest period
  uint32_t rtt = 0;          // receive-side RTT, ms
  uint32_t firRecvCount = 0;
  uint32_t keyFrameCount = 0;
  uint32_t eStatCodecType = 0;
  uint32_t netValue = 0;
  uint32_t maxLostBurst = 0;
  uint32_t redRate = 0;
  uint32_t recoverRate = 0;
  uint32_t JBListpacketNum = 0;
  uint32_t notRecvPktCnt = 0;
  uint64_t notRecvPktTotalTime = 0;
  uint32_t nackRequestCnt = 0;
  uint32_t sendKeyRequestCnt = 0;
  uint32_t jbJitter = 0;
  uint32_t okFramesWaiting = 0;
  uint32_t frameRate = 0;
  uint32_t recvFrames = 0;
  uint32_t recvFramesMark23 = 0;
  uint32_t recvFramesMark1 = 0;
  uint32_t recvFramesMark0 = 0;
  uint32_t outFrames = 0;
  uint32_t outFramesMark23 = 0;
  uint32_t outFramesMark1 = 0;
  uint32_t outFramesMark0 = 0;
  uint32_t framesInList = 0;
  uint32_t failedBuilds = 0;
  uint64_t outputGapTotalMs = 0;
  uint32_t outputGapCount = 0;
  uint32_t refFrameErrorCnt = 0;
  uint32_t refCounters[5] = {};
  uint32_t forcedKeyOutputs = 0;
  uint32_t structureForces = 0;
  uint64_t sinceLastOkOutputMs = 0;
  int32_t lastCompleteResult = 0;
  uint64_t averageOutputDelayMs = 0;
  uint32_t ssrcCnt = 0;
  uint32_t jbFullCount = 0;
  uint32_t jbReinitCount = 0;
};

#endif  // TRANSPORT_TROX_TROX_STREAM_STATISTICS_H
