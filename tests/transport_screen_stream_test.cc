// A real H.265 stream through the transport: the screen encoder codes
// moving desktop pictures at test time (an IDR picture, then P pictures, a
// new IDR picture whenever the receiver asks for a key frame), the frames
// go through a send connection and a simulated network with loss, FEC and
// retransmission, and every frame out of the receive connection's GetFrame
// must be byte-exact (access unit delimiters and SEI aside) and decode with
// the project's H.265 decoder to the picture the encoder reconstructed.
// (The transport may not include the codecs, so the check lives here.)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "transport/trox/tests/trox_loopback.h"

namespace transport_screen_stream_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Yuv420;
using trox_loopback::Bytes;
using trox_loopback::Loopback;
using trox_loopback::LoopbackConfig;
using trox_loopback::LossModel;

constexpr int kWidth = 320;
constexpr int kHeight = 192;

// Moving screen content as a shared desktop shows it: a still desktop with
// windows of glyph-like text, a block dragged across it 8 samples a
// picture, and a line being typed (two new glyphs a picture), so each P
// picture differs from its reference by moved and new detail. At 320x192
// and QP 32 a picture codes to about 8 KB, seven packets.
class MovingDesktop {
 public:
  MovingDesktop() : desktop_(qze_testing::MakeDesktop(kWidth, kHeight, 3, 17)) {}

  Yuv420 Picture(uint32_t n) const {
    Yuv420 p = desktop_;
    const int step = static_cast<int>(n);
    qze_testing::FillRect(&p, (8 * step) % (kWidth - 48), 16 + (4 * step) % (kHeight - 64), 48, 32, 200, 90, 170);
    const int glyphs = std::min(2 * step, (kWidth - 16) / 7);
    for (int g = 0; g < glyphs; ++g) {
      qze_testing::Lcg rng(1000 + static_cast<uint32_t>(g));
      const uint32_t shape = rng.Next();
      const int x = 8 + 7 * g;
      for (int gy = 0; gy < 9; ++gy) {
        for (int gx = 0; gx < 5; ++gx) {
          const bool stroke = gx == 0 || gy == 0 || ((shape >> (gy * 2 + gx % 2)) & 1) != 0;
          if (stroke) p.y[static_cast<size_t>(kHeight - 14 + gy) * kWidth + x + gx] = 16;
        }
      }
    }
    return p;
  }

 private:
  Yuv420 desktop_;
};

// How the encoder codes the stream: the quality set (2 Main, 3 and 4 with
// the screen-content extensions in the parameter sets) and the wavefront
// row threads (two or more put entry points in every slice header).
struct StreamKind {
  const char* name;
  uint32_t qualitySet;
  uint32_t rowThreads;
};

QZE_CreateParams EncoderParams(const StreamKind& kind) {
  QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
  p.rcParam.initQP = 32;
  p.qualitySet = kind.qualitySet;
  p.wppThreadNum = kind.rowThreads;
  return p;
}

// The coded pictures of one run. The stream of a run without key requests
// (one IDR picture, then P pictures) is the same for every case, so it is
// coded once and shared; a run whose receiver asks for a key frame gets an
// encoder of its own, brought to the same state by coding the pictures
// before again (the encoder is deterministic: they must come out the same),
// and codes from there on with its IDR pictures where they were asked for.
class PictureSource {
 public:
  PictureSource(const StreamKind& kind, const std::vector<qze_testing::CodedPicture>* shared)
      : kind_(kind), shared_(shared) {}

  // Picture `n`, coded as an IDR picture when `forceIdr`; null with
  // *fault set when the encoder refused it.
  const qze_testing::CodedPicture* Code(uint32_t n, bool forceIdr, std::string* fault) {
    if (own_ == nullptr && !forceIdr && n < shared_->size()) return &(*shared_)[n];
    if (own_ == nullptr) {
      own_.reset(new EncoderDriver);
      if (own_->Open(EncoderParams(kind_)) != 0) {
        *fault = "the encoder did not open";
        return nullptr;
      }
      for (uint32_t k = 0; k < n; ++k) {
        if (own_->Encode(content_.Picture(k)) != 0 || own_->pictures.size() != k + 1 ||
            (k < shared_->size() && own_->pictures[k].bytes != (*shared_)[k].bytes)) {
          *fault = "coding picture " + std::to_string(k) + " again gave another stream";
          return nullptr;
        }
      }
    }
    const size_t before = own_->pictures.size();
    if (own_->Encode(content_.Picture(n), forceIdr) != 0 || own_->pictures.size() != before + 1) {
      *fault = "the encoder refused picture " + std::to_string(n);
      return nullptr;
    }
    return &own_->pictures.back();
  }

  // The stream without key requests, `frames` pictures long.
  static bool CodePlainStream(const StreamKind& kind, uint32_t frames,
                              std::vector<qze_testing::CodedPicture>* out) {
    EncoderDriver encoder;
    if (encoder.Open(EncoderParams(kind)) != 0) return false;
    const MovingDesktop content;
    for (uint32_t n = 0; n < frames; ++n) {
      if (encoder.Encode(content.Picture(n)) != 0) return false;
    }
    *out = std::move(encoder.pictures);
    return out->size() == frames;
  }

 private:
  StreamKind kind_;
  const std::vector<qze_testing::CodedPicture>* shared_;
  std::unique_ptr<EncoderDriver> own_;
  MovingDesktop content_;
};

// Per-case figures of one run.
struct Outcome {
  uint32_t framesSent = 0;
  uint32_t keyFramesSent = 0;
  uint32_t framesOut = 0;
  uint32_t intact = 0;
  uint32_t corrupt = 0;
  uint32_t byFec = 0;
  uint32_t byRetransmission = 0;
  uint32_t keyRequests = 0;
  uint32_t decodeErrors = 0;
  uint32_t pictureMismatches = 0;
  uint32_t rtpSent = 0;
  uint32_t rtpLost = 0;
  uint32_t streamBytes = 0;
  std::string firstFault;
};

// The loopback's turn structure (3 ms turns, frames at 30 fps, a pull every
// other turn) with frames coded on demand by the screen encoder.
class RealStreamRun {
 public:
  RealStreamRun(const LoopbackConfig& config, const LossModel& loss, const StreamKind& kind,
                const std::vector<qze_testing::CodedPicture>* plain)
      : loop_(config), source_(kind, plain), decoder_(kWidth, kHeight, kind.qualitySet >= 3) {
    loop_.forward_.loss = loss;
  }

  bool Open() { return decoder_.ok(); }

  Outcome Run(uint32_t frames, uint32_t drainMs = 1500) {
    uint32_t sent = 0;
    uint64_t nextFrameMs = loop_.clock_.NowMs();
    const uint64_t end = loop_.clock_.NowMs() + frames * 33ull + drainMs;
    bool pullTurn = false;
    while (loop_.clock_.NowMs() < end) {
      if (sent < frames && loop_.clock_.NowMs() >= nextFrameMs) {
        SendFrame(sent);
        ++sent;
        nextFrameMs += 33;
      }
      loop_.sender_->Process(nullptr, 0xFFFFFFFFu);
      loop_.forward_.Deliver(loop_.receiver_.get());
      loop_.receiver_->Process(nullptr, 0xFFFFFFFFu);
      loop_.backward_.Deliver(loop_.sender_.get());
      pullTurn = !pullTurn;
      if (pullTurn) Pull();
      loop_.clock_.AdvanceMs(3);
    }
    out_.framesSent = static_cast<uint32_t>(loop_.sentFrames.size());
    out_.keyRequests = loop_.senderEvents_.keyRequests;
    out_.rtpSent = loop_.forward_.rtpSent;
    out_.rtpLost = loop_.forward_.rtpLost;
    out_.byFec = loop_.repairedByFec;
    out_.byRetransmission = loop_.repairedByRetransmission;
    return out_;
  }

 private:
  void Fault(const std::string& what) {
    if (out_.firstFault.empty()) out_.firstFault = what;
  }

  void SendFrame(uint32_t n) {
    // A key request that reached the sender is served by the next picture.
    const bool forceIdr = loop_.senderEvents_.keyRequests > keyRequestsServed_;
    keyRequestsServed_ = loop_.senderEvents_.keyRequests;
    std::string fault;
    const qze_testing::CodedPicture* picture = source_.Code(n, forceIdr, &fault);
    if (picture == nullptr) {
      Fault(fault);
      return;
    }
    const qze_testing::CodedPicture& coded = *picture;
    if (coded.frameType == QZE_FRAME_SKIPPED || coded.bytes.empty()) return;
    const bool key = coded.frameType == QZE_FRAME_IDR;
    const uint32_t ts = 90000 + n * 3000;
    TroxFrameInfo info;
    Bytes bytes = coded.bytes;  // the send path gets a buffer of its own, as from an encoder
    info.data = bytes.data();
    info.length = static_cast<uint32_t>(bytes.size());
    info.bufferSize = info.length;
    info.timestamp = ts;
    info.frameType = key ? 1 : 2;
    info.encodeInfo1 = kWidth;
    info.encodeInfo2 = kHeight;
    if (loop_.send_->InputFrame(info) == 0) {
      loop_.sentFrames[ts] = coded.bytes;
      recon_[ts] = coded.recon;
      out_.streamBytes += info.length;
      if (key) ++out_.keyFramesSent;
    }
  }

  void Pull() {
    for (;;) {
      TroxFrameInfo frame;
      frame.data = loop_.buffer_.data();
      frame.bufferSize = static_cast<uint32_t>(loop_.buffer_.size());
      const int32_t r = loop_.recv_->GetFrame(frame);
      if (r != 1) return;
      ++out_.framesOut;
      const auto sent = loop_.sentFrames.find(frame.timestamp);
      if (sent == loop_.sentFrames.end() ||
          loop_.Coded(Loopback::Units(sent->second.data(), sent->second.size())) !=
              loop_.Coded(Loopback::Units(frame.data, frame.length))) {
        ++out_.corrupt;
        Fault("frame " + std::to_string(frame.timestamp) + " came out different");
        continue;
      }
      ++out_.intact;
      loop_.CountRepair(frame.timestamp);
      Yuv420 picture;
      bool got = false;
      if (decoder_.Decode(frame.data, frame.length, &picture, &got) != 0 || !got) {
        ++out_.decodeErrors;
        Fault("frame " + std::to_string(frame.timestamp) + " did not decode: " + h265_test_decoder::LastLine());
        continue;
      }
      const Yuv420& rec = recon_[frame.timestamp];
      if (picture.y != rec.y || picture.u != rec.u || picture.v != rec.v) {
        ++out_.pictureMismatches;
        Fault("frame " + std::to_string(frame.timestamp) + " decoded to another picture than the encoder's");
      }
    }
  }

  Loopback loop_;
  PictureSource source_;
  h265_test_decoder::Decoder decoder_;
  std::map<uint32_t, Yuv420> recon_;
  uint32_t keyRequestsServed_ = 0;
  Outcome out_;
};

TEST(TransportScreenStream, RealH265FramesComeOutByteExactAndDecodeUnderLoss) {
  struct Case {
    const StreamKind* stream;
    const char* name;
    TroxFecType fec;
    LossModel loss;
  };
  const StreamKind mainStream{"Main", 2, 1};
  const StreamKind screenStream{"SCC 3 rows", 4, 3};
  const LossModel none;
  LossModel random5;
  random5.kind = LossModel::kRandom;
  random5.rate = 0.05;
  LossModel burst20;  // mean burst 4 packets, 20 % of packets lost
  burst20.kind = LossModel::kBurst;
  burst20.enterBurst = 0.0625;
  burst20.leaveBurst = 0.25;
  // Every loss and parity case on the Main stream; the screen-content
  // stream with wavefront entry points (more slice header and parameter set
  // syntax for the receiver's reference analysis) in three of them.
  const Case cases[] = {
      {&mainStream, "SEC3 no loss", TROX_FEC_SEC3, none},
      {&mainStream, "SEC3 5% random", TROX_FEC_SEC3, random5},
      {&mainStream, "SEC3 20% burst", TROX_FEC_SEC3, burst20},
      {&mainStream, "RERS no loss", TROX_FEC_RERS, none},
      {&mainStream, "RERS 5% random", TROX_FEC_RERS, random5},
      {&mainStream, "RERS 20% burst", TROX_FEC_RERS, burst20},
      {&screenStream, "SEC3 no loss", TROX_FEC_SEC3, none},
      {&screenStream, "SEC3 20% burst", TROX_FEC_SEC3, burst20},
      {&screenStream, "RERS 5% random", TROX_FEC_RERS, random5},
  };
  constexpr uint32_t kFrames = 40;
  std::map<const StreamKind*, std::vector<qze_testing::CodedPicture>> plain;
  for (const StreamKind* kind : {&mainStream, &screenStream}) {
    ASSERT_TRUE(PictureSource::CodePlainStream(*kind, kFrames, &plain[kind]))
        << kind->name << ": the encoder refused the moving desktop";
  }
  for (const Case& c : cases) {
    LoopbackConfig config;
    config.codec = TROX_CODEC_H265;
    config.fec = c.fec;
    RealStreamRun run(config, c.loss, *c.stream, &plain[c.stream]);
    ASSERT_TRUE(run.Open()) << c.name << ": the decoder did not open";
    const Outcome o = run.Run(kFrames);
    const std::string name = std::string(c.stream->name) + ", " + c.name;
    std::printf("H.265 %-26s sent %2u frames (%u key, %u bytes), out %2u: intact %2u, by FEC %2u, "
                "by retransmission %2u, key requests %u, corrupt %u, decode errors %u, pictures "
                "differing %u | rtp %u lost %u\n",
                name.c_str(), o.framesSent, o.keyFramesSent, o.streamBytes, o.framesOut, o.intact, o.byFec,
                o.byRetransmission, o.keyRequests, o.corrupt, o.decodeErrors, o.pictureMismatches, o.rtpSent,
                o.rtpLost);
    EXPECT_EQ(o.framesSent, kFrames) << name << ": " << o.firstFault;
    EXPECT_EQ(o.corrupt, 0u) << name << ": " << o.firstFault;
    EXPECT_EQ(o.decodeErrors, 0u) << name << ": " << o.firstFault;
    EXPECT_EQ(o.pictureMismatches, 0u) << name << ": " << o.firstFault;
    if (c.loss.kind == LossModel::kNone) {
      EXPECT_EQ(o.intact, kFrames) << name << ": without loss every frame must come out";
      EXPECT_EQ(o.rtpLost + o.byFec + o.byRetransmission + o.keyRequests, 0u)
          << name << ": without loss nothing is repaired or asked for";
      EXPECT_EQ(o.keyFramesSent, 1u) << name << ": one IDR picture, then P pictures";
    } else {
      EXPECT_GT(o.rtpLost, 0u) << name << ": the network lost nothing";
      EXPECT_GE(o.intact, kFrames * 8 / 10) << name << ": recovery keeps most frames";
      EXPECT_GT(o.byFec + o.byRetransmission, 0u) << name << ": no frame was repaired";
    }
  }
}

}  // namespace

}  // namespace transport_screen_stream_test
