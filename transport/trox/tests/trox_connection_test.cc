// The transport connection and its streams end to end: a send connection
// and a receive connection over a simulated network on virtual time.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/tests/trox_log_capture.h"
#include "transport/trox/tests/trox_loopback.h"
#include "transport/trox/trox_connection_impl.h"

namespace trox {
namespace {

using trox_loopback::Loopback;
using trox_loopback::LoopbackConfig;
using trox_loopback::LossModel;

TEST(TroxLoopbackTest, FramesComeOutByteExactUnderLoss) {
  struct Case {
    const char* name;
    TroxCodecType codec;
    TroxFecType fec;
    LossModel loss;
  };
  const LossModel none;
  LossModel random5;
  random5.kind = LossModel::kRandom;
  random5.rate = 0.05;
  LossModel burst20;  // mean burst 4 packets, 20 % of packets lost
  burst20.kind = LossModel::kBurst;
  burst20.enterBurst = 0.0625;
  burst20.leaveBurst = 0.25;
  const Case cases[] = {
      {"H.264 SEC3 no loss", TROX_CODEC_H264, TROX_FEC_SEC3, none},
      {"H.264 SEC3 5% random", TROX_CODEC_H264, TROX_FEC_SEC3, random5},
      {"H.264 SEC3 20% burst", TROX_CODEC_H264, TROX_FEC_SEC3, burst20},
      {"H.264 RERS 5% random", TROX_CODEC_H264, TROX_FEC_RERS, random5},
      {"H.264 RERS 20% burst", TROX_CODEC_H264, TROX_FEC_RERS, burst20},
      {"H.265 SEC3 no loss", TROX_CODEC_H265, TROX_FEC_SEC3, none},
      {"H.265 SEC3 5% random", TROX_CODEC_H265, TROX_FEC_SEC3, random5},
      {"H.265 RERS 20% burst", TROX_CODEC_H265, TROX_FEC_RERS, burst20},
  };
  for (const Case& c : cases) {
    LoopbackConfig config;
    config.codec = c.codec;
    config.fec = c.fec;
    config.refCheck = c.codec == TROX_CODEC_H264;
    Loopback loop(config);
    loop.forward_.loss = c.loss;
    loop.Run(150);
    const uint32_t restored = loop.recv_->jitterBuffer()->RestoredTotal();
    TroxSendStatistic send;
    loop.send_->GetSendStatistics(send);
    TroxReceiveStatistic recv;
    loop.recv_->GetReceiveStatistics(recv);
    std::printf("%-22s sent %3zu frames (%u key), out %3u intact %3u corrupt %u | rtp %u lost %u | "
                "fec restored %u packets, retransmitted %u | key requests %u\n",
                c.name, loop.sentFrames.size(), loop.keyFramesSent, loop.framesOut,
                loop.intactFrames, loop.corruptFrames, loop.forward_.rtpSent, loop.forward_.rtpLost,
                restored, send.arqResent, loop.senderEvents_.keyRequests);
    EXPECT_EQ(loop.corruptFrames, 0u) << c.name << ": a frame came out different";
    if (c.loss.kind == LossModel::kNone) {
      EXPECT_EQ(loop.intactFrames, loop.sentFrames.size()) << c.name;
      EXPECT_EQ(loop.forward_.rtpLost, 0u) << c.name;
    } else {
      EXPECT_GE(loop.intactFrames, loop.sentFrames.size() * 8 / 10)
          << c.name << ": recovery keeps most frames";
      EXPECT_GT(loop.forward_.rtpLost, 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace trox
