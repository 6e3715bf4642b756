// The H.264 encoder's streams and the decoder's pictures stay byte for byte
// what they were when these figures were taken. The codecs are sped up
// (vector kernels, fewer copies, threads) without changing a single
// decision, and any change that alters a mode choice, a vector, a level or a
// filtered sample shows up here as a changed hash, while the closed-loop
// tests would still pass (encoder and decoder agreeing on a different
// stream).
//
// The clips are generated: a camera-like pan (sensor noise, sub-sample
// motion) and drifting text strokes, coded with the call's settings
// (Baseline, CAVLC, quality 2, constant rate) on one and two slice threads,
// and with the other paths the kernels serve (quality 0, CABAC with 8x8
// transforms, all-intra). The decoder's pictures are hashed over the same
// streams and over the test-side stream generator's CAVLC streams that the
// decoder benchmark decodes. CTest also runs this suite with the vector
// kernels capped to the plain ones (RTC_SIMD=plain), so every kernel table
// produces the same bytes.
//
// When a change is meant to alter the output, the new figures are printed
// by the failing case and replace the old ones in the same commit, with the
// reason in its message.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/testing/h264_test_writer.h"
#include "codecs/h264_decoder/testing/stream_model.h"
#include "codecs/h264_encoder/testing/qz264e_content.h"
#include "tests/h264_codec_test_util.h"

namespace h264_codec_test {
namespace {

using qz264e_test::CameraPan;
using qz264e_test::Content;
using qz264e_test::DefaultParams;
using qz264e_test::MakePicture;
using qz264e_test::Picture;

// FNV-1a, 64 bits: stable across platforms and builds.
struct Fnv64 {
  uint64_t h = 1469598103934665603ull;
  size_t bytes = 0;
  void Add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
    bytes += n;
  }
  void Add(const std::vector<uint8_t>& v) { Add(v.data(), v.size()); }
};

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

enum class Clip { kPan, kText };

struct IdentityCase {
  const char* name;
  Clip clip;
  int32_t threads;
  int32_t profile, cabac, dct8x8;
  int32_t quality;
  int32_t keyInterval;
  int32_t kbps;
  // Figures of the stream and of the decoded pictures.
  uint64_t streamHash;
  size_t streamBytes;
  uint64_t pictureHash;
};

constexpr int32_t kPictures = 10;
constexpr int32_t kPanW = 352, kPanH = 288;
constexpr int32_t kTextW = 320, kTextH = 176;

// clang-format off
const IdentityCase kCases[] = {
    {"pan, call settings, one thread", Clip::kPan, 1, 66, 0, 0, 2, 300, 400,
     0x3be122719044d73aull, 18984, 0x325a0797a98937d9ull},
    {"pan, call settings, two threads", Clip::kPan, 2, 66, 0, 0, 2, 300, 400,
     0x68cf41f4adbfe2fcull, 18286, 0xb148c28c875c7bc6ull},
    {"pan, quality 0, CABAC 8x8", Clip::kPan, 1, 100, 1, 1, 0, 300, 400,
     0x78aeee98842bcdc1ull, 18771, 0xa35707dd4a44a6b0ull},
    {"pan, CABAC 8x8, two threads", Clip::kPan, 2, 100, 1, 1, 2, 300, 600,
     0x28a322295e15ee18ull, 28769, 0x344ef3065f3bbab1ull},
    {"pan, all intra", Clip::kPan, 1, 66, 0, 0, 2, 1, 1500,
     0xf3acbc3d95eaf6b5ull, 69746, 0x765a9be16d2baac6ull},
    {"text, call settings, one thread", Clip::kText, 1, 66, 0, 0, 2, 300, 200,
     0x4461c7b0fadb6f0eull, 12476, 0x4fbed8e658e4c827ull},
    {"text, call settings, two threads", Clip::kText, 2, 66, 0, 0, 2, 300, 200,
     0xa51b15a2160e9848ull, 13068, 0xa90fc495ea202dd3ull},
    {"text, quality 1, CABAC", Clip::kText, 1, 77, 1, 0, 1, 300, 200,
     0xe94c25e2d5f6a689ull, 11606, 0xdb089d1778af2390ull},
    {"text, CABAC 8x8, all intra", Clip::kText, 1, 100, 1, 1, 2, 1, 800,
     0xb32170cdca635579ull, 44870, 0x5ebf2c87e6b0a117ull},
};
// clang-format on

Picture ClipPicture(Clip clip, int32_t t) {
  if (clip == Clip::kText) return MakePicture(Content::kText, kTextW, kTextH, t);
  static const CameraPan pan(kPanW, kPanH, kPictures, 2.6, 0.35, 2.0);
  return pan.Frame(t);
}

void HashDecoded(const h264_test::Harness& dec, Fnv64* pictures) {
  pictures->Add(dec.Luma());
  pictures->Add(dec.Cb());
  pictures->Add(dec.Cr());
}

TEST(H264OutputIdentity, EncoderStreamsAndDecodedPicturesAreUnchanged) {
  for (const IdentityCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool text = c.clip == Clip::kText;
    const int32_t w = text ? kTextW : kPanW;
    const int32_t h = text ? kTextH : kPanH;
    EncoderHarness enc;
    EncoderHarness::Options o;
    o.maxWidth = w;
    o.maxHeight = h;
    o.threads = c.threads;
    ASSERT_EQ(enc.Create(o), QZ264E_OK);
    enc.keepLogs = false;
    QZ264E_CtrlParam p = DefaultParams(w, h, c.profile, c.cabac, c.dct8x8);
    p.iQuality = c.quality;
    p.iKeyInterval = c.keyInterval;
    p.eRcType = 0;
    p.iBitRate = c.kbps;
    p.iMaxBitRate = c.kbps;
    p.fPeakRatio = 3.0f;
    ASSERT_EQ(enc.Control(p), QZ264E_OK);
    h264_test::Harness dec;
    ASSERT_EQ(dec.create_result(), 0u);
    Fnv64 stream;
    Fnv64 pictures;
    for (int32_t t = 0; t < kPictures; ++t) {
      const Picture pic = ClipPicture(c.clip, t);
      QZ264E_OutArgs out{};
      const size_t first = enc.nals.size();
      ASSERT_EQ(enc.Encode(pic, &out), QZ264E_OK) << "picture " << t;
      std::string why;
      ASSERT_TRUE(DecodeUnits(dec, enc.nals, first, enc.nals.size(), &why)) << "picture " << t << ": " << why;
      HashDecoded(dec, &pictures);
      for (size_t i = first; i < enc.nals.size(); ++i) stream.Add(enc.nals[i].bytes);
    }
    EXPECT_TRUE(stream.h == c.streamHash && stream.bytes == c.streamBytes)
        << "the stream changed: now " << Hex(stream.h) << ", " << stream.bytes << " bytes; it was "
        << Hex(c.streamHash) << ", " << c.streamBytes << " bytes";
    EXPECT_EQ(Hex(pictures.h), Hex(c.pictureHash)) << "the decoded pictures changed";
  }
}

// The decoder's pictures over encoder streams at fixed QPs: from fine
// quantisation (large levels, CAVLC's escape codes and long level
// suffixes, many coefficients per block) to coarse (sparse residuals,
// strong deblocking), on camera-like, text and noise clips, with CAVLC and
// CABAC, 4x4 and 8x8 transforms, and slices of a bounded size. The
// decoder's speed work parses and filters these; a changed sample shows
// here even where the encoder's own reconstruction would move with it.
struct FixedQpCase {
  const char* name;
  qz264e_test::Content content;
  int32_t qp;
  int32_t profile, cabac, dct8x8;
  int32_t sliceBytes;
  uint64_t pictureHash;
};

TEST(H264OutputIdentity, DecodedPicturesAtFixedQpsAreUnchanged) {
  constexpr int32_t kW = 176, kH = 144, kClipPictures = 6;
  // clang-format off
  const FixedQpCase cases[] = {
      {"pan, CAVLC, QP 10", Content::kPan, 10, 66, 0, 0, 0, 0x6fcb18baa0fb846bull},
      {"pan, CAVLC, QP 26", Content::kPan, 26, 66, 0, 0, 0, 0x16b0990efc790aeaull},
      {"pan, CAVLC, QP 44", Content::kPan, 44, 66, 0, 0, 0, 0xb523e131ca7b6c58ull},
      {"text, CAVLC, QP 18", Content::kText, 18, 66, 0, 0, 0, 0x0818c980842a60abull},
      {"text, CAVLC, QP 36, slices", Content::kText, 36, 66, 0, 0, 200, 0xc8546c527d2b4560ull},
      {"noise, CAVLC, QP 4", Content::kNoise, 4, 66, 0, 0, 0, 0xbec8cc254d75ec95ull},
      {"noise, CAVLC 8x8, QP 20", Content::kNoise, 20, 100, 0, 1, 0, 0xa38008dc08a52282ull},
      {"noise, CAVLC, QP 30, slices", Content::kNoise, 30, 66, 0, 0, 400, 0x9b45ad59e4f3d3daull},
      {"pan, CAVLC 8x8, QP 30", Content::kPan, 30, 100, 0, 1, 0, 0x8558e7cc00e93fe0ull},
      {"pan, CABAC 8x8, QP 22", Content::kPan, 22, 100, 1, 1, 0, 0x6750a07fc1c069cbull},
      {"noise, CABAC, QP 12", Content::kNoise, 12, 77, 1, 0, 0, 0x5e9bb610cc6853efull},
  };
  // clang-format on
  for (const FixedQpCase& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderHarness enc;
    EncoderHarness::Options o;
    o.maxWidth = kW;
    o.maxHeight = kH;
    ASSERT_EQ(enc.Create(o), QZ264E_OK);
    enc.keepLogs = false;
    QZ264E_CtrlParam p = DefaultParams(kW, kH, c.profile, c.cabac, c.dct8x8);
    p.iKeyInterval = 300;
    p.iSliceBytes = c.sliceBytes;
    ASSERT_EQ(enc.Control(p), QZ264E_OK);
    h264_test::Harness dec;
    ASSERT_EQ(dec.create_result(), 0u);
    Fnv64 pictures;
    for (int32_t t = 0; t < kClipPictures; ++t) {
      const Picture pic = MakePicture(c.content, kW, kH, t);
      QZ264E_OutArgs out{};
      const size_t first = enc.nals.size();
      ASSERT_EQ(enc.Encode(pic, &out, c.qp), QZ264E_OK) << "picture " << t;
      std::string why;
      ASSERT_TRUE(DecodeUnits(dec, enc.nals, first, enc.nals.size(), &why)) << "picture " << t << ": " << why;
      ASSERT_EQ(CompareWithReconstruction(dec, out, kW, kH), "") << "picture " << t;
      HashDecoded(dec, &pictures);
    }
    EXPECT_EQ(Hex(pictures.h), Hex(c.pictureHash)) << "the decoded pictures changed";
  }
}

// The decoder on streams it did not receive from our encoder: the test-side
// generator's pictures of intra, inter and skipped macroblocks, with and
// without the deblocking filter, CAVLC and CABAC.
struct ModelCase {
  const char* name;
  int wm, hm;
  bool deblock;
  bool cabac;
  uint64_t pictureHash;
};

TEST(H264OutputIdentity, DecodedModelStreamsAreUnchanged) {
  const ModelCase cases[] = {
      {"CAVLC, no deblocking", 22, 18, false, false, 0xffdcf158e5a25f42ull},
      {"CAVLC, deblocking", 22, 18, true, false, 0x58951b190b12127dull},
      {"CABAC, deblocking", 22, 18, true, true, 0x58951b190b12127dull},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    h264_test::SpsParams sps;
    sps.profile_idc = 77;
    sps.level_idc = 40;
    sps.width_mbs = c.wm;
    sps.height_mbs = c.hm;
    h264_test::Harness dec;
    ASSERT_EQ(dec.create_result(), 0u);
    ASSERT_EQ(dec.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), 0u);
    h264_test::PpsParams pps;
    pps.cabac = c.cabac;
    ASSERT_EQ(dec.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), 0u);
    h264_test::StreamModel model(c.wm, c.hm, 2024, false);
    if (c.deblock) model.EnableDeblocking();
    Fnv64 pictures;
    for (int f = 0; f < 12; ++f) {
      ASSERT_EQ(dec.Decode(model.Picture(f == 0, f % 16, c.cabac)), 0u) << "picture " << f;
      ASSERT_NE(dec.out().iPicReady, 0) << "picture " << f;
      HashDecoded(dec, &pictures);
    }
    EXPECT_EQ(Hex(pictures.h), Hex(c.pictureHash)) << "the decoded pictures changed";
  }
}

}  // namespace
}  // namespace h264_codec_test
