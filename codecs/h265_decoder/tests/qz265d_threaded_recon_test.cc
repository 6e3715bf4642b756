// Thread type 1: pictures decoded row by row on the worker pool equal the
// reference (and so the single-thread output) for intra, wavefront,
// filtered, palette and inter pictures; a picture whose slice data fails
// reports the same code as the single-thread path, and the next picture
// decodes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/tests/qz265d_recon_harness.h"
#include "support/testing/alloc_counter.h"

namespace {

using qz265d_test::CompareWithReference;
using qz265d_test::DecoderTest;
using qz265d_test::ReconSetup;

// The tests have the stream writer produce slice data together with a Reference of the expected
// pixels, send the stream through a decoder with the real slice data stage, and compare the output
// with that Reference. ThreadedParam raises the fixture's 64x64 limit to 128x128, since the
// pictures here are up to 96x96. Tests that run both paths overwrite eThreadType and expect the
// same result from each. The fixture holds one decoder in handle_, so a test that creates several
// deletes each one and clears handle_ before the next Create.
IQZ265D_InitParam ThreadedParam(int32_t scc) {
  IQZ265D_InitParam p = qz265d_test::DefaultParam();
  p.iMaxWidth = 128;
  p.iMaxHeight = 128;
  p.bSccEnable = scc;
  p.eThreadType = IH265D_MULTI_THREAD;
  return p;
}

// One coding-tool combination. scc goes into the decoder's creation parameters, while apply edits
// the stream side just before a picture is written. apply is a plain function pointer, so the
// lambdas in the table cannot capture anything.
struct ThreadedCase {
  const char* name;
  int32_t scc;
  void (*apply)(ReconSetup* setup, h265w::WriterOptions* options, h265w::SliceSyntax* slice);
};

const ThreadedCase kCases[] = {
    {"intra rows with residuals", 0, [](ReconSetup*, h265w::WriterOptions*, h265w::SliceSyntax*) {}},
    {"wavefront substreams", 0, [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) {
       // With wavefronts each CTU row is its own substream and starts from the entropy contexts
       // saved in the row above, so a row depends on its upper neighbour during parsing too.
       s->pps.entropy_coding_sync_enabled_flag = 1;
     }},
    {"deblocking, SAO and QP deltas across rows", 0,
     [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       s->sps.sample_adaptive_offset_enabled_flag = 1;
       // The flag is a "disabled" flag: 0 turns deblocking on, which makes a row's final samples
       // depend on the row below it.
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       s->pps.cu_qp_delta_enabled_flag = 1;
       s->pps.entropy_coding_sync_enabled_flag = 1;
       // The slice flags matter only because the SPS flag above enables SAO; the slice header
       // carries them just in that case.
       sl->slice_sao_luma_flag = 1;
       sl->slice_sao_chroma_flag = 1;
       sl->slice_qp_delta = 12;
       o->qpDelta = 50;
       o->sao = 80;
     }},
    {"32x32 CTBs with PCM and bypass", 0, [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       // A difference of 2 gives CTBs of 8 << 2 = 32, so the 96x80 picture has three rows and the
       // last one is cut to 16 lines.
       s->sps.log2_diff_max_min_luma_coding_block_size = 2;
       s->sps.pcm_enabled_flag = 1;
       s->pps.transquant_bypass_enabled_flag = 1;
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       o->pcm = 30;
       o->bypass = 30;
       sl->slice_qp_delta = 14;
     }},
    {"palette CUs in wavefront rows", 1, [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       // The palette fields are part of the SCC extension, so both the general extension flag and
       // the SCC flag must be set for them to be in the SPS.
       s->sps.sps_extension_present_flag = 1;
       s->sps.sps_scc_extension_flag = 1;
       s->sps.palette_mode_enabled_flag = 1;
       s->sps.palette_max_size = 31;
       // The delta is added to palette_max_size, so the predictor can hold 31 + 32 = 63 entries.
       s->sps.delta_palette_max_predictor_size = 32;
       s->pps.entropy_coding_sync_enabled_flag = 1;
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       o->palette = 50;
     }},
};

class ThreadedReconTest : public DecoderTest {};

// One decoder serves all three seeds of a case, so the second and third pictures also run on state
// left by the one before.
TEST_F(ThreadedReconTest, RowTasksMatchTheReference) {
  for (const ThreadedCase& c : kCases) {
    ASSERT_EQ(Create(ThreadedParam(c.scc), false), QZ265D_OK) << c.name;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      ReconSetup setup(96, 80);
      h265w::WriterOptions o;
      o.seed = seed * 31337;
      h265w::SliceSyntax slice;
      c.apply(&setup, &o, &slice);
      h265w::Reference ref;
      std::vector<uint8_t> stream = setup.ParameterSets();
      // Seeds 1, 2 and 3 pass 1, 2 and 0 as the last argument.
      h265w::Append(stream, setup.Picture(slice, &ref, o, static_cast<int>(seed % 3)));
      const qz265d_test::DecodeResult r = Decode(stream);
      ASSERT_EQ(r.code, QZ265D_OK) << c.name << ", seed " << o.seed << ": " << qz265d_test::Callbacks::All();
      // Both checks return a description of the first problem as text, so an empty string means a
      // match.
      EXPECT_EQ(qz265d_test::CheckOutputHash(stream, r.out), "") << c.name << ", seed " << o.seed;
      EXPECT_EQ(CompareWithReference(r.out, ref.Output()), "") << c.name << ", seed " << o.seed;
    }
    IQZ265D_Delete(handle_);
    // Clearing the handle keeps TearDown from deleting the same decoder again if a later Create
    // fails.
    handle_ = nullptr;
  }
}

// A wavefront picture sent as one slice segment per CTU row (the rows after
// the first as dependent slice segments) decodes to the reference on both
// thread types, with and without the in-loop filters across the segments.
TEST_F(ThreadedReconTest, PicturesOfSeveralSliceSegmentsMatchTheReference) {
  struct SegmentCase {
    const char* name;
    bool filters;
  };
  const SegmentCase cases[] = {{"intra rows, no filters", false}, {"deblocking, SAO and QP deltas", true}};
  for (int threaded = 0; threaded < 2; ++threaded) {
    for (const SegmentCase& c : cases) {
      const std::string name = std::string(c.name) + ", thread type " + std::to_string(threaded);
      IQZ265D_InitParam p = ThreadedParam(0);
      p.eThreadType = threaded != 0 ? IH265D_MULTI_THREAD : IH265D_SINGLE_THREAD;
      ASSERT_EQ(Create(p, false), QZ265D_OK) << name;
      for (uint32_t seed = 1; seed <= 3; ++seed) {
        ReconSetup setup(96, 80);
        setup.pps.entropy_coding_sync_enabled_flag = 1;
        setup.pps.dependent_slice_segments_enabled_flag = 1;
        h265w::WriterOptions o;
        o.seed = seed * 7919;
        // The writer ends a slice segment after each CTU row; the loop below cuts its output at
        // those ends and gives each piece its own header.
        o.segmentPerRow = true;
        h265w::SliceSyntax slice;
        if (c.filters) {
          setup.sps.sample_adaptive_offset_enabled_flag = 1;
          setup.pps.pps_deblocking_filter_disabled_flag = 0;
          setup.pps.cu_qp_delta_enabled_flag = 1;
          slice.slice_sao_luma_flag = 1;
          slice.slice_sao_chroma_flag = 1;
          slice.slice_qp_delta = 10;
          o.qpDelta = 50;
          o.sao = 80;
        }
        h265w::Reference ref;
        h265w::CtuWriter writer(setup.sps, setup.pps, slice, &ref, o);
        std::vector<uint32_t> rowSizes;
        const std::vector<uint8_t> data = writer.WritePicture(&rowSizes);
        // The CTB size is the minimum block size scaled up by the difference: with log2Ctb 4, the
        // width is (96 + 15) >> 4 = 6 CTBs. The 96 must stay equal to the setup's width.
        const int log2Ctb = static_cast<int>(setup.sps.log2_min_luma_coding_block_size_minus3 + 3 +
                                             setup.sps.log2_diff_max_min_luma_coding_block_size);
        const uint32_t widthInCtbs = (96u + (1u << log2Ctb) - 1) >> log2Ctb;
        ASSERT_GE(rowSizes.size(), 2u) << name << ": the picture must have several rows";
        std::vector<uint8_t> stream = setup.ParameterSets();
        size_t at = 0;
        // rowSizes has an entry for each row but the last and stores size minus 1, hence the extra
        // pass. Entries {9, 4} with 20 bytes of data give pieces of 10, 5 and 5 bytes, the last
        // being whatever remains.
        for (size_t row = 0; row <= rowSizes.size(); ++row) {
          const size_t size = row < rowSizes.size() ? rowSizes[row] + 1u : data.size() - at;
          // This also keeps `at` within the data, so the subtraction for the last row cannot wrap.
          ASSERT_LE(at + size, data.size()) << name;
          h265w::SliceSyntax segment = slice;
          segment.slice_data.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                                    data.begin() + static_cast<std::ptrdiff_t>(at + size));
          at += size;
          // A dependent segment takes the rest of its header from the segment before it, so order
          // matters. The address counts CTBs in raster order: row 2 of a picture 6 CTBs wide
          // starts at 12.
          if (row > 0) {
            segment.first_slice_segment_in_pic_flag = 0;
            segment.dependent_slice_segment_flag = 1;
            segment.slice_segment_address = static_cast<uint32_t>(row) * widthInCtbs;
          }
          h265w::Append(stream, h265w::WriteSlice(segment, setup.sps, setup.pps));
        }
        const qz265d_test::DecodeResult r = Decode(stream);
        ASSERT_EQ(r.code, QZ265D_OK) << name << ", seed " << o.seed << ": " << qz265d_test::Callbacks::All();
        EXPECT_EQ(CompareWithReference(r.out, ref.Output()), "") << name << ", seed " << o.seed;
      }
      IQZ265D_Delete(handle_);
      handle_ = nullptr;
    }
  }
}

// P pictures that predict from the previous output through the row tasks.
TEST_F(ThreadedReconTest, InterPicturesMatchTheReference) {
  // All four pictures use one decoder, because each P picture predicts from a picture that decoder
  // has kept.
  ASSERT_EQ(Create(ThreadedParam(0), false), QZ265D_OK);
  ReconSetup setup(96, 64);
  setup.pps.pps_deblocking_filter_disabled_flag = 0;
  h265w::WriterOptions o;
  o.intra = 10;
  std::vector<h265w::RefPicture> outputs;
  // The reference lists hold pointers into this vector; room for eight keeps the addresses stable
  // while four pictures are added.
  outputs.reserve(8);
  for (uint32_t poc = 0; poc <= 3; ++poc) {
    o.seed = 1000 + poc;
    h265w::SliceSyntax s;
    if (poc > 0) {
      // NAL type 1 is a trailing picture that others may refer to, and slice type 1 is P. POC 0
      // keeps the defaults and starts the sequence.
      s.nal_unit_type = 1;
      s.slice_type = 1;
      s.slice_pic_order_cnt_lsb = poc;
    }
    h265w::Reference ref;
    ref.recon.poc = static_cast<int>(poc);
    if (poc > 0) {
      ref.refList[0].push_back(&outputs.back());
    }
    h265w::CtuWriter writer(setup.sps, setup.pps, s, &ref, o);
    std::vector<uint32_t> entries;
    s.slice_data = writer.WritePicture(&entries);
    // The writer's sizes are already in minus-1 form and go into the header unchanged; a length
    // field of 15 gives each offset 16 bits.
    s.entry_point_offset_minus1 = entries;
    s.offset_len_minus1 = 15;
    std::vector<uint8_t> stream = poc == 0 ? setup.ParameterSets() : std::vector<uint8_t>{};
    h265w::Append(stream, h265w::WriteSlice(s, setup.sps, setup.pps));
    // Checked before decoding, so that a failure of the writer is not mistaken for one of the
    // decoder.
    ASSERT_FALSE(writer.Failed()) << "the writer found no valid motion";
    h265w::RefPicture out = ref.Output();
    // The POC and col are copied from recon separately, so that the next picture's reference entry
    // carries them as well as the samples.
    out.poc = ref.recon.poc;
    out.col = ref.recon.col;
    outputs.push_back(out);
    const qz265d_test::DecodeResult r = Decode(stream);
    ASSERT_EQ(r.code, QZ265D_OK) << "POC " << poc << ": " << qz265d_test::Callbacks::All();
    EXPECT_EQ(CompareWithReference(r.out, out), "") << "POC " << poc;
  }
}

// Slice data that the parser refuses in a middle row fails the picture
// with the code of the single-thread path; the rows below stop without
// blocking and the next picture decodes.
TEST_F(ThreadedReconTest, AFailedRowFailsThePictureLikeTheSerialPath) {
  ReconSetup setup(96, 96);
  setup.pps.cu_qp_delta_enabled_flag = 1;
  h265w::WriterOptions o;
  o.seed = 77;
  o.qpDelta = 80;
  o.maxQpDelta = 26;
  h265w::Reference ref;
  h265w::SliceSyntax slice;
  const std::vector<uint8_t> good = setup.Picture(slice, &ref, o);
  // The picture to be corrupted uses another seed and its own Reference; ref stays tied to the
  // good picture decoded after it.
  o.seed = 78;
  h265w::Reference ref2;
  h265w::CtuWriter writer(setup.sps, setup.pps, slice, &ref2, o);
  std::vector<uint32_t> entries;
  const std::vector<uint8_t> data = writer.WritePicture(&entries);

  // Corrupts the slice data from a third of the way on until the
  // single-thread path refuses the picture.
  std::vector<uint8_t> broken;
  uint32_t serialCode = QZ265D_OK;
  // Each attempt gets a fresh decoder, so no state carries over, and the loop stops at the first
  // refusal with broken holding exactly that stream.
  for (uint32_t attempt = 0; attempt < 64 && serialCode == QZ265D_OK; ++attempt) {
    h265w::SliceSyntax bad = slice;
    bad.slice_data = data;
    // The bytes come from a fixed sequence with wrapping 32-bit arithmetic, so every run tries the
    // same corruptions. For 900 bytes, attempt 0 starts at 300 and attempt 5 at 305; the data
    // before that stays intact.
    uint32_t state = 0x9E3779B9u * (attempt + 1);
    for (size_t i = data.size() / 3 + attempt; i < data.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      bad.slice_data[i] = static_cast<uint8_t>(state >> 24);
    }
    broken = setup.ParameterSets();
    h265w::Append(broken, h265w::WriteSlice(bad, setup.sps, setup.pps));
    IQZ265D_InitParam p = ThreadedParam(0);
    p.eThreadType = IH265D_SINGLE_THREAD;
    ASSERT_EQ(Create(p, false), QZ265D_OK);
    serialCode = Decode(broken).code;
    IQZ265D_Delete(handle_);
    handle_ = nullptr;
  }
  // Without a refusal the comparison below would only show that both paths accept the stream.
  ASSERT_NE(serialCode, static_cast<uint32_t>(QZ265D_OK)) << "no corruption made the parser refuse the picture";

  for (int threaded = 0; threaded < 2; ++threaded) {
    IQZ265D_InitParam p = ThreadedParam(0);
    p.eThreadType = threaded != 0 ? IH265D_MULTI_THREAD : IH265D_SINGLE_THREAD;
    ASSERT_EQ(Create(p, false), QZ265D_OK);
    EXPECT_EQ(Decode(broken).code, serialCode) << "thread type " << threaded << " reports the failed picture differently";
    // The good picture goes to the decoder that has just failed, which shows that the failed rows
    // left nothing behind that stops later work.
    std::vector<uint8_t> next = setup.ParameterSets();
    h265w::Append(next, good);
    const qz265d_test::DecodeResult r = Decode(next);
    ASSERT_EQ(r.code, QZ265D_OK) << "thread type " << threaded << ": " << qz265d_test::Callbacks::All();
    EXPECT_EQ(CompareWithReference(r.out, ref.Output()), "") << "thread type " << threaded;
    IQZ265D_Delete(handle_);
    handle_ = nullptr;
  }
}

// After the first picture, decoding allocates nothing: neither through the
// caller's allocation function nor on the calling thread's heap, on either
// path (the workers' records are made when the decoder is created).
TEST_F(ThreadedReconTest, PicturesAfterTheFirstAllocateNothing) {
  ReconSetup setup(96, 64);
  setup.sps.sample_adaptive_offset_enabled_flag = 1;
  setup.pps.pps_deblocking_filter_disabled_flag = 0;
  h265w::SliceSyntax slice;
  slice.slice_sao_luma_flag = 1;
  slice.slice_sao_chroma_flag = 1;
  // All streams are written before any counting starts, so the writer's own allocations stay out
  // of the result.
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    h265w::WriterOptions o;
    o.seed = seed;
    h265w::Reference ref;
    std::vector<uint8_t> au = setup.ParameterSets();
    h265w::Append(au, setup.Picture(slice, &ref, o));
    pictures.push_back(au);
  }
  for (int threaded = 0; threaded < 2; ++threaded) {
    IQZ265D_InitParam p = ThreadedParam(0);
    p.eThreadType = threaded != 0 ? IH265D_MULTI_THREAD : IH265D_SINGLE_THREAD;
    ASSERT_EQ(Create(p, false), QZ265D_OK);
    // The spare bytes leave room for later pictures that are larger than the first.
    std::vector<uint8_t> copy(pictures[0].size() + 4096);
    // The fixture's Decode makes a heap copy of its input on each call, which would be counted;
    // this version reuses one buffer.
    auto decode = [&](const std::vector<uint8_t>& au) {
      std::memcpy(copy.data(), au.data(), au.size());
      IQZ265D_InArgs in{};
      in.pStream = copy.data();
      in.uiStreamLen = static_cast<uint32_t>(au.size());
      IQZ265D_OutArgs out{};
      return IQZ265D_Decode(handle_, &in, &out);
    };
    // The first picture may allocate, so it is decoded before both counts start.
    ASSERT_EQ(decode(pictures[0]), QZ265D_OK);
    const int before = qz265d_test::Callbacks::Mallocs();
    // Callbacks::Log stores each line in a vector, so a message logged on this thread while the
    // scope is open can count as well.
    rtc_testing::AllocScope scope;
    for (size_t i = 1; i < pictures.size(); ++i) {
      ASSERT_EQ(decode(pictures[i]), QZ265D_OK) << "thread type " << threaded;
    }
    EXPECT_EQ(scope.Count(), 0u) << "thread type " << threaded << " allocated on the heap per picture";
    EXPECT_EQ(qz265d_test::Callbacks::Mallocs(), before)
        << "thread type " << threaded << " called the allocation function per picture";
    IQZ265D_Delete(handle_);
    handle_ = nullptr;
  }
}

}  // namespace
