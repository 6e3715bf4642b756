// The screen encoder's CTU data read by an independent CABAC parser (see
// screen_cabac_parser.h), with the slice header parsed by the project's
// H.265 decoder: intra slices parse exactly to their end, and with
// wavefront substreams every entry point of the slice header equals the
// real size of its substream, emulation-prevention bytes included (the
// decoder finds substreams without the entry points, so it cannot catch a
// wrong one).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_bit_reader.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_param_sets.h"
#include "codecs/h265_decoder/qz265d_slice_header.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "tests/screen_cabac_parser.h"

namespace screen_codec_slice_data_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::MakeDesktop;
using qze_testing::Yuv420;

void* DecMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void DecFree(uint32_t, void* block) { std::free(block); }
// Holds just the newest log line, since each DecLog call overwrites it. The test prints it when
// IQZ265D_Decode fails.
std::string g_lastDecoderLine;
void DecLog(uint32_t, uint32_t, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_lastDecoderLine = text;
}

// A failed ASSERT returns from the test body at once, so the handle is released by a destructor
// and not by a call at the end of the loop. It also keeps dec, and the parameter sets read through
// it, alive until the round is over.
struct DecoderDeleter {
  IQZ265D_Handle h = nullptr;
  ~DecoderDeleter() {
    if (h != nullptr) IQZ265D_Delete(h);
  }
};

// What the decoder had parsed when the first CTU of the slice was due: the
// slice's RBSP (emulation prevention removed) and the bits its header used.
struct HeaderCapture {
  std::vector<uint8_t> rbsp;
  // Stays -1 until the first CTU is due. CaptureCtu uses that to capture once, and the test uses
  // it to tell that the slice data was reached.
  int32_t headerBits = -1;
  uint32_t entryPoints = 0;
  uint32_t offsetLen = 0;
};
// The CTU callback has no argument for user data, so the test passes its local HeaderCapture
// through this pointer and must clear it before that object goes out of scope.
HeaderCapture* g_capture = nullptr;

// Takes the place of the decoder's CTU decoding and reads no bits, so at address 0 the reader
// still stands where the header parser left it. It sets *end at the last CTU of the picture, so
// the walk over the CTUs finishes without any entropy decoding.
uint32_t CaptureCtu(QZ265D_DecObj* dec, int32_t ctbAddrTs, int32_t, int32_t* end) {
  if (ctbAddrTs == 0 && g_capture != nullptr && g_capture->headerBits < 0) {
    const QZ265D_BitReader& br = dec->bitReader;
    // Copied, because the test reads these bytes after the decode call has returned.
    g_capture->rbsp.assign(br.data, br.data + br.size);
    g_capture->headerBits = BitReaderPosition(&br);
    g_capture->entryPoints = dec->sliceHeader.num_entry_point_offsets;
    g_capture->offsetLen = dec->sliceHeader.offset_len;
  }
  *end = ctbAddrTs + 1 == dec->geometry.PicSizeInCtbsY ? 1 : 0;
  return 0;
}

// The slice NAL unit (after its start code) of an Annex B picture.
std::vector<uint8_t> SliceNal(const std::vector<uint8_t>& s) {
  // The last NAL unit of a type below 32 wins and the result runs to the end of the stream, so the
  // slice has to be the picture's last unit. If none is found, start stays 0 and the whole stream
  // comes back.
  size_t start = 0;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      // The type sits in the six bits below the top one: 0x26 gives 19, an IDR slice, and 0x42
      // gives 33, an SPS.
      const int type = (s[i + 3] >> 1) & 0x3F;
      if (type < 32) start = i + 3;
      i += 2;
    }
  }
  return std::vector<uint8_t>(s.begin() + static_cast<long>(start), s.end());
}

// For each RBSP byte of a NAL payload (after the two-byte header), its
// index in the escaped payload.
std::vector<size_t> RbspToEscaped(const std::vector<uint8_t>& nal) {
  std::vector<size_t> map;
  int zeros = 0;
  for (size_t i = 2; i < nal.size(); ++i) {
    // The payload 00 00 03 01 gives the map 0, 1, 3: the 03 has no RBSP byte, and the zero count
    // starts afresh after it.
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    map.push_back(i - 2);
  }
  return map;
}

// Reads n bits, most significant first; from byte 0xB0, three bits at bit 1 give 3. The range must
// lie inside d and n must not exceed 32. With n 0 the result is 0.
uint32_t ReadBitsAt(const std::vector<uint8_t>& d, size_t bit, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((d[bit >> 3] >> (7 - (bit & 7))) & 1u);
  return v;
}

struct Case {
  const char* name;
  int width, height;
  uint32_t threads;
  uint8_t qp;
  int windows;
};

TEST(ScreenCodecSliceData, IntraSlicesParseToTheirEndAndEntryPointsMatchSubstreams) {
  const Case cases[] = {
      {"one thread, QP 27", 200, 136, 1, 27, 2},
      {"two threads, QP 22", 256, 200, 2, 22, 3},
      {"four threads, QP 17", 320, 264, 4, 17, 3},
      {"three threads, QP 37, narrow", 136, 320, 3, 37, 2},
  };
  for (const Case& c : cases) {
    EncoderDriver enc;
    QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
    p.wppThreadNum = c.threads;
    p.rcParam.initQP = c.qp;
    ASSERT_EQ(enc.Open(p), 0) << c.name;
    const Yuv420 src = MakeDesktop(c.width, c.height, c.windows, 31);
    ASSERT_EQ(enc.Encode(src), 0) << c.name;
    ASSERT_EQ(enc.pictures.size(), 1u);
    const std::vector<uint8_t>& stream = enc.pictures[0].bytes;

    IQZ265D_InitParam dp{};
    dp.iMaxWidth = c.width;
    dp.iMaxHeight = c.height;
    dp.iMaxRefNum = 2;
    dp.iMaxVPSNum = dp.iMaxSPSNum = dp.iMaxPPSNum = 1;
    dp.iBitDepth = 8;
    dp.eOutputOrder = IH265D_DISPLAY_ORDER;
    dp.MallocFxn = DecMalloc;
    dp.FreeFxn = DecFree;
    dp.LogFxn = DecLog;
    IQZ265D_Handle dec = nullptr;
    ASSERT_EQ(IQZ265D_Create(&dec, &dp), 0u);
    DecoderDeleter owner{dec};
    dec->DecodeCtu = CaptureCtu;
    HeaderCapture cap;
    g_capture = &cap;
    // The decoder works on its own copy, so the encoded stream stays as it was for SliceNal below.
    std::vector<uint8_t> copy = stream;
    IQZ265D_InArgs in{};
    in.pStream = copy.data();
    in.uiStreamLen = static_cast<uint32_t>(copy.size());
    IQZ265D_OutArgs out{};
    // EXPECT and not ASSERT: after a failure the next line must still run, or g_capture would keep
    // pointing at a dead local.
    EXPECT_EQ(IQZ265D_Decode(dec, &in, &out), 0u) << c.name << ": " << g_lastDecoderLine;
    g_capture = nullptr;
    ASSERT_GE(cap.headerBits, 0) << c.name << ": the decoder never reached the slice data";
    const QZ265D_SPS* sps = dec->curSps;
    const QZ265D_PPS* pps = dec->curPps;
    screen_test::IntraSliceParams sp;
    sp.picWidth = static_cast<int>(sps->pic_width_in_luma_samples);
    sp.picHeight = static_cast<int>(sps->pic_height_in_luma_samples);
    sp.ctbLog2 = static_cast<int>(sps->CtbLog2SizeY);
    sp.minCbLog2 = static_cast<int>(sps->MinCbLog2SizeY);
    sp.minTbLog2 = static_cast<int>(sps->Log2MinTrafoSize);
    sp.maxTbLog2 = static_cast<int>(sps->MaxTbLog2SizeY);
    sp.maxTrDepthIntra = static_cast<int>(sps->max_transform_hierarchy_depth_intra);
    sp.sliceQp = 26 + pps->init_qp_minus26 + dec->sliceHeader.slice_qp_delta;
    sp.wpp = pps->entropy_coding_sync_enabled_flag != 0;
    sp.signHiding = pps->sign_data_hiding_enabled_flag != 0;
    sp.transformSkip = pps->transform_skip_enabled_flag != 0;
    sp.saoLuma = dec->sliceHeader.slice_sao_luma_flag != 0;
    sp.saoChroma = dec->sliceHeader.slice_sao_chroma_flag != 0;
    ASSERT_TRUE(sp.saoLuma && sp.saoChroma) << c.name << ": an IDR slice with SAO on for both kinds";
    ASSERT_EQ(pps->cu_qp_delta_enabled_flag, 0u) << c.name << ": the parser does not read CU QP deltas";
    ASSERT_EQ(pps->transquant_bypass_enabled_flag, 0u) << c.name;
    ASSERT_EQ(sps->pcm_enabled_flag, 0u) << c.name;
    const uint32_t headerExtension = pps->slice_segment_header_extension_present_flag;

    // byte_alignment() closes the header: a one bit, then zeros.
    const size_t alignBit = static_cast<size_t>(cap.headerBits);
    ASSERT_EQ(ReadBitsAt(cap.rbsp, alignBit, 1), 1u) << c.name << ": alignment bit after the slice header";
    // A header of 83 bits has its one bit at bit 83 and four zeros after it, so the data starts at
    // byte 11. With 80 bits the alignment fills a whole byte, and with 87 no zeros follow.
    const size_t dataStart = alignBit / 8 + 1;
    ASSERT_EQ(ReadBitsAt(cap.rbsp, alignBit + 1, static_cast<int>(dataStart * 8 - alignBit - 1)), 0u) << c.name;

    screen_test::IntraSliceParser parser(sp, cap.rbsp.data() + dataStart, cap.rbsp.size() - dataStart);
    const screen_test::ParseResult r = parser.Parse();
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_GT(r.nonZeroTus, 0) << c.name;
    EXPECT_GT(r.saoNewParams, 0) << c.name << ": no CTU chose SAO parameters of its own";
    ASSERT_FALSE(r.substreamEnds.empty());
    EXPECT_EQ(r.substreamEnds.back(), cap.rbsp.size() - dataStart)
        << c.name << ": the slice data must end where the NAL unit ends";

    // Counts rows of 64 luma lines, so it relies on 64x64 CTUs: a height of 200 gives 4 rows and 3
    // entry points.
    const uint32_t rows = static_cast<uint32_t>((sp.picHeight + 63) / 64);
    ASSERT_EQ(cap.entryPoints, sp.wpp ? rows - 1 : 0u) << c.name;
    ASSERT_EQ(r.substreamEnds.size(), static_cast<size_t>(cap.entryPoints) + 1) << c.name;
    if (cap.entryPoints == 0) continue;
    // The offsets sit right before the alignment bit (no header extension).
    ASSERT_EQ(headerExtension, 0u);
    const std::vector<uint8_t> nal = SliceNal(stream);
    const std::vector<size_t> toEscaped = RbspToEscaped(nal);
    const size_t escapedDataStart = toEscaped[dataStart];
    // Found by counting back from the alignment bit: 3 offsets of 10 bits before bit 100 start at
    // bit 70.
    size_t firstOffsetBit = alignBit - static_cast<size_t>(cap.entryPoints) * cap.offsetLen;
    size_t previousEnd = escapedDataStart;
    for (uint32_t k = 0; k < cap.entryPoints; ++k) {
      // The header codes each offset less one.
      const uint32_t coded = ReadBitsAt(cap.rbsp, firstOffsetBit + k * cap.offsetLen, static_cast<int>(cap.offsetLen)) + 1;
      const size_t rbspEnd = dataStart + r.substreamEnds[k];
      // The end is the escaped index of the next substream's first byte, so an
      // emulation-prevention byte just before it counts towards the earlier substream. An end past
      // the last RBSP byte maps to the payload's full length, less the two header bytes.
      const size_t escapedEnd = rbspEnd < toEscaped.size() ? toEscaped[rbspEnd] : nal.size() - 2;
      EXPECT_EQ(coded, escapedEnd - previousEnd) << c.name << ": entry point " << k << " against substream " << k;
      // Moves on from the measured end, not the coded one, so a wrong offset does not shift the
      // later comparisons.
      previousEnd = escapedEnd;
    }
  }
}

}  // namespace

}  // namespace screen_codec_slice_data_test
