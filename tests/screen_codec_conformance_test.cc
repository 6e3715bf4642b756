// The screen encoder's Main-profile streams with P pictures against models
// of the standard: the project's decoder decodes them with its merge
// derivation and its context initialisation replaced by test-side models
// written from the standard's text (codecs/h265_decoder/testing:
// h265_merge_model.h and h265_init_values.h), and every picture must equal
// the encoder's reconstruction. A decoder that follows the standard reads
// the streams exactly so; an encoder whose merge lists or initial states
// differ from the standard's is caught at its first P picture. The
// decoder's own merge derivation is compared with the model's at every
// merge prediction unit too.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_model_hooks.h"
#include "codecs/h265_decoder/testing/h265_init_values.h"
#include "codecs/h265_decoder/testing/h265_merge_model.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"
#include "tests/screen_text_content.h"

namespace screen_codec_conformance_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Yuv420;

// Both ToModel overloads copy decoder structures into the model's own types, so the model never
// works on the decoder's memory. This one runs again at every hook call that needs the slice.
h265w::MergeSlice ToModel(const QZ265D_ModelSlice& s) {
  h265w::MergeSlice m;
  m.poc = s.poc;
  m.sliceType = s.sliceType;
  m.sliceAddrRs = s.sliceAddrRs;
  m.maxNumMergeCand = s.maxNumMergeCand;
  m.log2ParMrgLevel = s.log2ParMrgLevel;
  m.temporalMvp = s.temporalMvp;
  m.collocatedFromL0 = s.collocatedFromL0;
  m.collocatedRefIdx = s.collocatedRefIdx;
  for (int l = 0; l < 2; ++l) {
    m.numRef[l] = s.numRef[l];
    // All 16 entries of each list are copied whatever numRef says, so entries at or past numRef[l]
    // carry whatever the decoder left there.
    for (int i = 0; i < 16; ++i) {
      m.refPoc[l][i] = s.refPoc[l][i];
      m.refLongTerm[l][i] = s.refLongTerm[l][i] != 0;
    }
  }
  m.picWidth = s.picWidth;
  m.picHeight = s.picHeight;
  m.log2CtbSize = s.log2CtbSize;
  return m;
}

// Brings the motion into one canonical form: a list without its prediction flag gets index -1 and
// a zero vector. Leftover values in an unused list therefore can't show up as a disagreement in
// Merge.
h265w::MergeMotion ToModel(const PuMotion& p) {
  h265w::MergeMotion m;
  m.predFlag[0] = p.predFlagL0;
  m.predFlag[1] = p.predFlagL1;
  m.refIdx[0] = p.predFlagL0 != 0 ? p.refIdxL0 : -1;
  m.refIdx[1] = p.predFlagL1 != 0 ? p.refIdxL1 : -1;
  for (int c = 0; c < 2; ++c) {
    m.mv[0][c] = p.predFlagL0 != 0 ? p.mvL0[c] : 0;
    m.mv[1][c] = p.predFlagL1 != 0 ? p.mvL1[c] : 0;
  }
  return m;
}

void ToDecoder(const h265w::MergeMotion& m, PuMotion* p) {
  // Clears the whole structure first, so a member not set below reads as zero and anything the
  // caller had put in it is lost.
  std::memset(p, 0, sizeof(*p));
  p->predFlagL0 = static_cast<uint8_t>(m.predFlag[0]);
  p->predFlagL1 = static_cast<uint8_t>(m.predFlag[1]);
  p->refIdxL0 = static_cast<int8_t>(m.refIdx[0]);
  p->refIdxL1 = static_cast<int8_t>(m.refIdx[1]);
  for (int c = 0; c < 2; ++c) {
    // The decoder's vectors are 16 bits wide, so the model's components must lie in -32768 to
    // 32767 to pass unchanged.
    p->mvL0[c] = static_cast<int16_t>(m.mv[0][c]);
    p->mvL1[c] = static_cast<int16_t>(m.mv[1][c]);
  }
}

// Writes motion for a failure message: list 0 with index 0 and vector (4, -8) gives "L0 ref 0 (4,
// -8) ". Unused lists are left out, so motion without any prediction flag gives an empty string.
std::string Describe(const h265w::MergeMotion& m) {
  std::string s;
  for (int l = 0; l < 2; ++l) {
    if (m.predFlag[l] == 0) continue;
    s += "L" + std::to_string(l) + " ref " + std::to_string(m.refIdx[l]) + " (" + std::to_string(m.mv[l][0]) + ", " +
         std::to_string(m.mv[l][1]) + ") ";
  }
  return s;
}

// The models behind the decoder's seams, with what they saw.
class StandardModels {
 public:
  StandardModels() {
    // The hooks are static functions that find their object through this pointer. A copied
    // StandardModels would still report to the original, and the object must outlive every decode
    // that uses its hooks.
    hooks_.user = this;
    hooks_.initContexts = &StandardModels::InitContexts;
    hooks_.mergeMotion = &StandardModels::Merge;
    hooks_.puMotion = &StandardModels::Decoded;
  }
  const QZ265D_ModelHooks* hooks() const { return &hooks_; }

  int slicesInitialised = 0;
  int pSlicesInitialised = 0;
  int mergeUnits = 0;
  int disagreements = 0;  // the decoder's own merge derivation differs from the model's
  std::string firstDisagreement;

 private:
  // Fills the decoder's context states from the model's tables for the slice's type,
  // cabac_init_flag and QP. With a wrong state the arithmetic decoder would drift from the
  // encoder's bins.
  static void InitContexts(void* user, const QZ265D_ModelSlice* slice, uint8_t* states) {
    StandardModels* self = static_cast<StandardModels*>(user);
    const int initType = h265w::InitTypeOf(slice->sliceType, slice->cabacInitFlag);
    const std::vector<h265w::ContextPlace>& places = h265w::DecoderContextPlaces();
    h265w::FillInitialStates(places.data(), places.size(), initType, slice->sliceQpY, states);
    ++self->slicesInitialised;
    // In H.265 slice_type 1 is P; 0 is B and 2 is I.
    if (slice->sliceType == 1) ++self->pSlicesInitialised;
  }
  // Derives the unit's motion with the model, compares it with the decoder's own result in
  // `derived`, and returns the model's through `use`. Decoding goes on with the model's answer
  // even after a disagreement.
  static void Merge(void* user, const QZ265D_ModelSlice* slice, const QZ265D_ModelPu* pu, const PuMotion* derived,
                    PuMotion* use) {
    StandardModels* self = static_cast<StandardModels*>(user);
    const h265w::MergePuModel p = {pu->xCb,  pu->yCb,  pu->nCbS,    pu->partMode, pu->xPb,
                                   pu->yPb,  pu->nPbW, pu->nPbH,    pu->partIdx,  pu->mergeIdx};
    const h265w::MergeMotion m = self->merge_.Derive(ToModel(*slice), p);
    ++self->mergeUnits;
    if (!m.Same(ToModel(*derived))) {
      // Counts every disagreement but describes the first alone, since later ones may merely
      // follow from it.
      if (self->disagreements++ == 0) {
        self->firstDisagreement = "POC " + std::to_string(slice->poc) + ", PU at (" + std::to_string(pu->xPb) + ", " +
                                  std::to_string(pu->yPb) + ") " + std::to_string(pu->nPbW) + "x" +
                                  std::to_string(pu->nPbH) + ", merge_idx " + std::to_string(pu->mergeIdx) +
                                  ": the standard gives " + Describe(m) + ", the decoder " +
                                  Describe(ToModel(*derived));
      }
    }
    ToDecoder(m, use);
  }
  // Passes the final motion of the w x h block at (x, y) to the same merge_ object that Merge
  // derives from, so the model works from motion reported here and not from the decoder's stored
  // field.
  static void Decoded(void* user, const QZ265D_ModelSlice* slice, int32_t x, int32_t y, int32_t w, int32_t h,
                      const PuMotion* motion) {
    static_cast<StandardModels*>(user)->merge_.Decoded(ToModel(*slice), x, y, w, h, ToModel(*motion));
  }

  QZ265D_ModelHooks hooks_ = {};
  h265w::MergeModel merge_;
};

// A camera-like pan over a gradient with texture: the picture content
// moves (3, 1) samples a picture, so that most blocks share one motion.
Yuv420 PanPicture(int w, int h, int i) {
  Yuv420 p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Sample (x, y) of picture i has the coordinates of sample (x + 3, y + 1) in picture i - 1,
      // so the luma away from the right and bottom edges is an exact whole-sample shift.
      const int sx = x + 3 * i;
      const int sy = y + i;
      const int texture = ((sx * 7 + sy * 13) % 17) + (((sx / 9) ^ (sy / 7)) & 1) * 12;
      // The texture adds 0 to 28. The 40 in the divisor leaves room for the pan, which adds 5 * i
      // to sx + 2 * sy: at 352x288 and i = 7 the largest sum is 960, so the ramp reaches 960 * 160
      // / 968 = 158 and luma stays at or below 30 + 158 + 28 = 216. Much longer pans could wrap
      // past 255.
      p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(30 + (sx + 2 * sy) * 160 / (w + 2 * h + 40) + texture);
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      // Chroma is a shallow ramp, across in u and down in v, moving by whole chroma samples per
      // picture. At 352x288 over 8 pictures u stays within 100 to 121 and v within 130 to 150.
      p.u[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(100 + (x + 2 * i) * 40 / w);
      p.v[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(150 - (y + i) * 40 / h);
    }
  }
  return p;
}

struct StreamCase {
  const char* name;
  int width, height;
  int pictures;
  uint32_t rcMode;
  uint32_t threads;
  // Called with i from 0 to pictures - 1; each result must have the size given by width and
  // height.
  Yuv420 (*picture)(int w, int h, int i);
};

// Typing, a window dragged across the desktop, scrolling and slide
// changes, over 30 pictures.
Yuv420 SessionPicture(int w, int h, int i) { return qze_testing::ScreenSession(w, h, 30).Picture(i % 30); }

// Text pages typed line by line: each picture adds a little to the last.
Yuv420 TextPicture(int w, int h, int i) {
  // Both pages are rendered anew for each picture; they differ only in the last argument.
  Yuv420 p = screen_test::MakeTextDesktop(w, h, 2, 11.0, 21);
  const Yuv420 next = screen_test::MakeTextDesktop(w, h, 2, 11.0, 22);
  // Picture 0 already shows 12 rows of the second page and picture 9 shows 120; the bound stops
  // the copy at the picture's last row. Only luma is replaced, so chroma stays that of the first
  // page.
  const int rows = std::min(h, 12 * (i + 1));
  for (int y = 0; y < rows; ++y) std::memcpy(&p.y[static_cast<size_t>(y) * w], &next.y[static_cast<size_t>(y) * w], w);
  return p;
}

Yuv420 Pan(int w, int h, int i) { return PanPicture(w, h, i); }

// Encodes the whole stream first, then decodes it with the models in place. A failed ASSERT leaves
// only this function, so the remaining cases still run.
void RunCase(const StreamCase& c) {
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
  p.qualitySet = 2;
  p.wppThreadNum = c.threads;
  p.rcParam.rcMode = c.rcMode;
  p.rcParam.initQP = 30;
  ASSERT_EQ(enc.Open(p), 0) << c.name;
  for (int i = 0; i < c.pictures; ++i) ASSERT_EQ(enc.Encode(c.picture(c.width, c.height, i)), 0) << c.name << ", " << i;
  ASSERT_EQ(enc.pictures.size(), static_cast<size_t>(c.pictures)) << c.name;

  // Declared before the decoder, so it is destroyed after it and the hook pointer stays valid for
  // the decoder's whole life.
  StandardModels models;
  h265_test_decoder::Decoder dec(c.width, c.height, false);
  ASSERT_TRUE(dec.ok()) << c.name;
  // Must be set before the first Decode, or the model would miss slices and motion that later
  // pictures refer to.
  dec.handle()->modelHooks = models.hooks();
  // One decoder takes the access units in coding order, because P pictures predict from earlier
  // ones. The loop stops at the first mismatch, as later pictures could inherit it.
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const qze_testing::CodedPicture& pic = enc.pictures[i];
    Yuv420 decoded;
    bool got = false;
    ASSERT_EQ(dec.Decode(pic.bytes.data(), static_cast<uint32_t>(pic.bytes.size()), &decoded, &got), 0u)
        << c.name << ", picture " << i << ": " << h265_test_decoder::LastLine();
    // Each access unit must give its picture at once; a delayed picture would be compared with the
    // wrong reconstruction.
    ASSERT_TRUE(got) << c.name << ", picture " << i << " did not come out";
    ASSERT_TRUE(decoded.y == pic.recon.y && decoded.u == pic.recon.u && decoded.v == pic.recon.v)
        << c.name << ", picture " << i << " (type " << pic.frameType
        << "): decoded as the standard reads it, the picture differs from the encoder's reconstruction ("
        << qze_testing::Psnr(pic.recon.y, decoded.y) << " dB apart in luma)";
  }
  // The next two checks keep the case from passing on a stream that never used P slices or merge.
  EXPECT_GT(models.pSlicesInitialised, 0) << c.name << ": no P slice was decoded";
  EXPECT_GT(models.mergeUnits, 0) << c.name << ": no merge prediction unit was decoded";
  // Reached only when every picture matched, so a failure here concerns the decoder's own
  // derivation, which the model's motion had replaced.
  EXPECT_EQ(models.disagreements, 0) << c.name << ", first at " << models.firstDisagreement;
}

TEST(ScreenCodecConformance, StreamsWithPPicturesDecodeAsTheStandardReadsThem) {
  std::vector<StreamCase> cases = {
      {"typing, window moves, scrolling and slides", 320, 192, 30, QZE_RC_CQP, 1, SessionPicture},
      {"camera-like pan, 352x288", 352, 288, 8, QZE_RC_CQP, 1, Pan},
      {"pan at a constant rate factor", 352, 288, 8, QZE_RC_CRF, 1, Pan},
      {"session at a constant bit rate, two wavefront threads", 320, 192, 30, QZE_RC_CBR, 2, SessionPicture},
  };
  // Without text rendering the four cases above still run.
  if (screen_test::HaveTextRendering()) {
    cases.push_back({"typed text", 320, 192, 10, QZE_RC_CQP, 1, TextPicture});
  }
  for (const StreamCase& c : cases) RunCase(c);
}

}  // namespace
}  // namespace screen_codec_conformance_test
