// The kernel table's fill: every slot that must hold a kernel does, the
// selection groups and spare slots stay empty, the slots without a NEON
// version keep their plain kernels, the context words and the log line.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "support/testing/alloc_counter.h"

namespace qz264e {
namespace {

// Fills kernel tables with the plain and the NEON choice and compares them slot by slot, then
// drives the context set-up and a run of kernels. The slots are function pointers of many types,
// so the emptiness check treats the table as a flat array of one pointer type. The context test
// sends log output through a callback into a global capture object, which has to be in place
// before the first set-up call and is detached after the last. The allocation test prepares its
// buffers first, then calls kernels from a NEON-filled table inside a counting scope.
struct LogCapture {
  std::vector<std::string> lines;
  std::vector<int32_t> levels;
};
// The log callback is a plain function pointer and can carry no captured state, so it finds its
// destination here. It is null except while the context test runs, and CaptureLog dereferences it
// without a check.
LogCapture* g_capture = nullptr;

// Formats as printf would and records text and level in step, so index i in both vectors belongs
// to one message. A wrong user value makes ASSERT_EQ return from this void function before
// anything is recorded, which also shows up later as a missing line.
void CaptureLog(uint64_t user, int32_t level, const char* format, ...) {
  ASSERT_EQ(user, 0xABCDu);
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_capture->lines.push_back(text);
  g_capture->levels.push_back(level);
}

using Slot = void (*)();

// The table viewed as its sequence of pointer slots.
std::vector<Slot> Slots(const KernelFxnTable& t) {
  static_assert(sizeof(KernelFxnTable) % sizeof(Slot) == 0, "the table holds only pointers");
  std::vector<Slot> out(sizeof(KernelFxnTable) / sizeof(Slot));
  // Copying the bytes lets function pointers of different types be read as Slot values without
  // accessing the table through a mismatched type.
  std::memcpy(out.data(), &t, sizeof(KernelFxnTable));
  return out;
}

// Turns a byte offset from offsetof into an index into the vector Slots returns; with 8-byte
// pointers, offset 24 is slot 3.
size_t SlotIndex(size_t offset) { return offset / sizeof(Slot); }

// Checks both fill modes against the same list of exempt slots, so a slot missing in just one mode
// is caught and its message names the mode.
TEST(Qz264eKernelTable, EverySlotIsFilledButTheSelectionGroupsAndSpares) {
  for (bool neon : {false, true}) {
    KernelFxnTable t;
    // Starting from zero bytes lets a slot the fill skips read as a null pointer; on uninitialised
    // memory it could look filled.
    std::memset(&t, 0, sizeof(t));
    KernelFillTable(&t, neon);
    std::vector<bool> mayBeEmpty(sizeof(KernelFxnTable) / sizeof(Slot), false);
    auto allow = [&](size_t offset, size_t count) {
      for (size_t i = 0; i < count; ++i) mayBeEmpty[SlotIndex(offset) + i] = true;
    };
    const size_t pixel = offsetof(KernelFxnTable, pixel);
    allow(pixel + offsetof(PixelFxn, sel_x3), 7);
    allow(pixel + offsetof(PixelFxn, sel_x4), 7);
    allow(pixel + offsetof(PixelFxn, intra_sel_x3), INTRA_COST_SLOTS);
    // Skips four pointers, so entries 0 to 3 must be filled and entries 4 and 5 must be empty.
    allow(pixel + offsetof(PixelFxn, intra_sad_x3) + 4 * sizeof(Slot), 2);
    allow(pixel + offsetof(PixelFxn, intra_satd_x3) + 4 * sizeof(Slot), 2);
    const std::vector<Slot> slots = Slots(t);
    for (size_t i = 0; i < slots.size(); ++i) {
      // Despite the vector's name, a marked slot has to be null: a fill that writes one fails just
      // like a fill that misses a required slot.
      if (mayBeEmpty[i]) {
        EXPECT_EQ(slots[i], nullptr) << "slot " << i << " should be left for the analysis set-up";
      } else {
        EXPECT_NE(slots[i], nullptr) << "slot " << i << " left empty (neon " << neon << ")";
      }
    }
  }
}

// Equality of two function pointers here means the NEON fill left the plain kernel in place. The
// two tables are filled independently, and the second half checks the opposite for a sample of
// slots, so a NEON flag that had no effect would fail there.
TEST(Qz264eKernelTable, SlotsWithoutANeonKernelKeepThePlainOne) {
  KernelFxnTable p{}, n{};
  KernelFillTable(&p, false);
  KernelFillTable(&n, true);
  EXPECT_EQ(n.predict.predict_16x16[I_PRED_16x16_P], p.predict.predict_16x16[I_PRED_16x16_P]);
  EXPECT_EQ(n.predict.predict_8x8c[I_PRED_CHROMA_P], p.predict.predict_8x8c[I_PRED_CHROMA_P]);
  EXPECT_EQ(n.predict.predict_16x16[I_PRED_16x16_DC_128], p.predict.predict_16x16[I_PRED_16x16_DC_128]);
  EXPECT_EQ(n.predict.predict_8x8c[I_PRED_CHROMA_DC_128], p.predict.predict_8x8c[I_PRED_CHROMA_DC_128]);
  for (int32_t m : {I_PRED_4x4_VR, I_PRED_4x4_HD, I_PRED_4x4_VL, I_PRED_4x4_HU, I_PRED_4x4_DC_LEFT,
                    I_PRED_4x4_DC_128}) {
    EXPECT_EQ(n.predict.predict_4x4[m], p.predict.predict_4x4[m]) << "4x4 mode " << m;
  }
  // The 8x8 predictors are indexed with the 4x4 mode constants, but the set of shared slots
  // differs: DC_TOP stays plain here, while VR, HD and HU, plain for 4x4, are expected to be NEON
  // kernels in the list below.
  for (int32_t m : {I_PRED_4x4_DC_LEFT, I_PRED_4x4_DC_TOP, I_PRED_4x4_DC_128}) {
    EXPECT_EQ(n.predict.predict_8x8[m], p.predict.predict_8x8[m]) << "8x8 mode " << m;
  }
  EXPECT_EQ(n.predict.predict_8x8_filter, p.predict.predict_8x8_filter);
  EXPECT_EQ(n.dct.add16x16_idct8, p.dct.add16x16_idct8);
  EXPECT_EQ(n.dct.dct2x2dc, p.dct.dct2x2dc);
  EXPECT_EQ(n.zigzag.zigzag_scan_4x4ac_frame, p.zigzag.zigzag_scan_4x4ac_frame);
  EXPECT_EQ(n.zigzag.zigzag_scan_2x2dc_frame, p.zigzag.zigzag_scan_2x2dc_frame);
  EXPECT_EQ(n.quant.dequant_2x2_dc, p.quant.dequant_2x2_dc);
  EXPECT_EQ(n.quant.decimate_score64, p.quant.decimate_score64);
  EXPECT_EQ(n.log2_cost_table, p.log2_cost_table);
  EXPECT_EQ(n.optimize_chroma_2x2_dc, p.optimize_chroma_2x2_dc);
  // The multi-candidate SATD slots stay plain for the seven block sizes even though the
  // single-block satd slot is replaced (4x4 is checked below).
  for (int32_t s = 0; s < 7; ++s) {
    EXPECT_EQ(n.pixel.satd_x3[s], p.pixel.satd_x3[s]) << "satd_x3 keeps the plain members";
    EXPECT_EQ(n.pixel.satd_x4[s], p.pixel.satd_x4[s]) << "satd_x4 keeps the plain members";
  }
  EXPECT_EQ(n.pixel.sa8d[PIXEL_16x8], p.pixel.sa8d[PIXEL_16x8]);
  EXPECT_EQ(n.pixel.sa8d[PIXEL_8x16], p.pixel.sa8d[PIXEL_8x16]);
  EXPECT_EQ(n.pixel.level_check, p.pixel.level_check);
  EXPECT_EQ(n.var2_8x8, p.var2_8x8);
  EXPECT_EQ(n.mc.mc_hv20, p.mc.mc_hv20);
  EXPECT_EQ(n.mc.mc_hv02, p.mc.mc_hv02);
  EXPECT_EQ(n.mc.mc_hv22, p.mc.mc_hv22);
  EXPECT_EQ(n.mc.avg[PIXEL_2x4], p.mc.avg[PIXEL_2x4]);
  EXPECT_EQ(n.mc.avg[PIXEL_2x2], p.mc.avg[PIXEL_2x2]);
  // The NEON members these kernels already have are installed.
  EXPECT_NE(n.zigzag.zigzag_scan_4x4_frame, p.zigzag.zigzag_scan_4x4_frame);
  EXPECT_NE(n.zigzag.zigzag_scan_8x8_frame, p.zigzag.zigzag_scan_8x8_frame);
  EXPECT_NE(n.quant.decimate_score15, p.quant.decimate_score15);
  EXPECT_NE(n.quant.decimate_score16, p.quant.decimate_score16);
  // The kernels have different signatures, so each pointer is cast to Slot to fit one array. The
  // casts serve comparison alone; calling through Slot would be undefined behaviour.
  const struct {
    const char* name;
    Slot neon;
    Slot plain;
  } installed[] = {
      {"sub4x4_dct", reinterpret_cast<Slot>(n.dct.sub4x4_dct), reinterpret_cast<Slot>(p.dct.sub4x4_dct)},
      {"sub16x16_dct8", reinterpret_cast<Slot>(n.dct.sub16x16_dct8), reinterpret_cast<Slot>(p.dct.sub16x16_dct8)},
      {"sub8x8_dct_dc", reinterpret_cast<Slot>(n.dct.sub8x8_dct_dc), reinterpret_cast<Slot>(p.dct.sub8x8_dct_dc)},
      {"add8x8_idct8", reinterpret_cast<Slot>(n.dct.add8x8_idct8), reinterpret_cast<Slot>(p.dct.add8x8_idct8)},
      {"add16x16_idct_dc", reinterpret_cast<Slot>(n.dct.add16x16_idct_dc), reinterpret_cast<Slot>(p.dct.add16x16_idct_dc)},
      {"idct4x4dc", reinterpret_cast<Slot>(n.dct.idct4x4dc), reinterpret_cast<Slot>(p.dct.idct4x4dc)},
      {"quant_4x4x4", reinterpret_cast<Slot>(n.quant.quant_4x4x4), reinterpret_cast<Slot>(p.quant.quant_4x4x4)},
      {"quant_2x2_dc", reinterpret_cast<Slot>(n.quant.quant_2x2_dc), reinterpret_cast<Slot>(p.quant.quant_2x2_dc)},
      {"sad 4x8", reinterpret_cast<Slot>(n.pixel.sad[PIXEL_4x8]), reinterpret_cast<Slot>(p.pixel.sad[PIXEL_4x8])},
      {"sad_alt 16x16", reinterpret_cast<Slot>(n.pixel.sad_alt[PIXEL_16x16]), reinterpret_cast<Slot>(p.pixel.sad_alt[PIXEL_16x16])},
      {"sad_x4 8x4", reinterpret_cast<Slot>(n.pixel.sad_x4[PIXEL_8x4]), reinterpret_cast<Slot>(p.pixel.sad_x4[PIXEL_8x4])},
      {"satd 4x4", reinterpret_cast<Slot>(n.pixel.satd[PIXEL_4x4]), reinterpret_cast<Slot>(p.pixel.satd[PIXEL_4x4])},
      {"sa8d 16x16", reinterpret_cast<Slot>(n.pixel.sa8d[PIXEL_16x16]), reinterpret_cast<Slot>(p.pixel.sa8d[PIXEL_16x16])},
      {"ssd 16x8", reinterpret_cast<Slot>(n.pixel.ssd[PIXEL_16x8]), reinterpret_cast<Slot>(p.pixel.ssd[PIXEL_16x8])},
      {"var 8x8", reinterpret_cast<Slot>(n.pixel.var[1]), reinterpret_cast<Slot>(p.pixel.var[1])},
      {"avg 4x2", reinterpret_cast<Slot>(n.mc.avg[PIXEL_4x2]), reinterpret_cast<Slot>(p.mc.avg[PIXEL_4x2])},
      {"copy w4", reinterpret_cast<Slot>(n.mc.copy[2]), reinterpret_cast<Slot>(p.mc.copy[2])},
      {"mc_chroma", reinterpret_cast<Slot>(n.mc.mc_chroma), reinterpret_cast<Slot>(p.mc.mc_chroma)},
      {"init_lowres", reinterpret_cast<Slot>(n.mc.init_lowres), reinterpret_cast<Slot>(p.mc.init_lowres)},
      {"memzero_aligned", reinterpret_cast<Slot>(n.mc.memzero_aligned), reinterpret_cast<Slot>(p.mc.memzero_aligned)},
      {"predict 16x16 DC", reinterpret_cast<Slot>(n.predict.predict_16x16[I_PRED_16x16_DC]), reinterpret_cast<Slot>(p.predict.predict_16x16[I_PRED_16x16_DC])},
      {"predict 4x4 DDR", reinterpret_cast<Slot>(n.predict.predict_4x4[I_PRED_4x4_DDR]), reinterpret_cast<Slot>(p.predict.predict_4x4[I_PRED_4x4_DDR])},
      {"predict chroma DC", reinterpret_cast<Slot>(n.predict.predict_8x8c[I_PRED_CHROMA_DC]), reinterpret_cast<Slot>(p.predict.predict_8x8c[I_PRED_CHROMA_DC])},
      {"predict 8x8 DDL", reinterpret_cast<Slot>(n.predict.predict_8x8[I_PRED_4x4_DDL]), reinterpret_cast<Slot>(p.predict.predict_8x8[I_PRED_4x4_DDL])},
      {"predict 8x8 VR", reinterpret_cast<Slot>(n.predict.predict_8x8[I_PRED_4x4_VR]), reinterpret_cast<Slot>(p.predict.predict_8x8[I_PRED_4x4_VR])},
      {"predict 8x8 HD", reinterpret_cast<Slot>(n.predict.predict_8x8[I_PRED_4x4_HD]), reinterpret_cast<Slot>(p.predict.predict_8x8[I_PRED_4x4_HD])},
      {"predict 8x8 HU", reinterpret_cast<Slot>(n.predict.predict_8x8[I_PRED_4x4_HU]), reinterpret_cast<Slot>(p.predict.predict_8x8[I_PRED_4x4_HU])},
      {"deblock_h_luma", reinterpret_cast<Slot>(n.deblock.deblock_h_luma), reinterpret_cast<Slot>(p.deblock.deblock_h_luma)},
      {"deblock_v_chroma_intra", reinterpret_cast<Slot>(n.deblock.deblock_v_chroma_intra), reinterpret_cast<Slot>(p.deblock.deblock_v_chroma_intra)},
      {"dequant_4x4_dc", reinterpret_cast<Slot>(n.quant.dequant_4x4_dc), reinterpret_cast<Slot>(p.quant.dequant_4x4_dc)},
  };
  for (const auto& slot : installed) EXPECT_NE(slot.neon, slot.plain) << slot.name << " keeps its plain kernel";
}

TEST(Qz264eKernelTable, ContextFillSetsTheWordsLogsOnceAndIsRepeatable) {
  LogCapture capture;
  g_capture = &capture;
  QZ264E_InitParam init{};
  init.pUserData = 0xABCD;
  init.LogFxn = CaptureLog;
  // A context is zero-filled at creation; the two words may hold anything.
  std::vector<uint8_t> raw(sizeof(QZ264ENCODER), 0);
  QZ264ENCODER* enc = reinterpret_cast<QZ264ENCODER*>(raw.data());
  // Non-zero values show that the fill writes both words itself instead of leaning on the zeroed
  // context.
  enc->uiCpuFlag = 0x5A5A5A5A;
  enc->iAlign = 0x5A5A5A5A;
  QZ264E_InitArch(enc, &init);
  EXPECT_EQ(enc->uiCpuFlag, 0u);
  EXPECT_EQ(enc->iAlign, 16);
  KernelFxnTable expect{};
  KernelFillContextTable(&expect);
  // Both sides began as zero bytes, so slots the fill leaves empty compare equal and the memcmp
  // can cover the whole table.
  EXPECT_EQ(std::memcmp(&enc->stKernel, &expect, sizeof(expect)), 0)
      << "the context takes plain kernels, NEON ones only where NEON is native, else its x86 sets";
  QZ264E_InitArch(enc, &init);
  EXPECT_EQ(std::memcmp(&enc->stKernel, &expect, sizeof(expect)), 0) << "a second fill differs";

  QZ264PreA_InitParam preInit{};
  preInit.pUserData = 0xABCD;
  preInit.LogFxn = CaptureLog;
  QZ264PreA_InitArch(enc, &preInit);
  // Detached before the ASSERT below, which can return early and would otherwise leave the global
  // pointing at a destroyed local.
  g_capture = nullptr;
  // Two lines come from the repeated encoder set-up and one from the pre-analyser. The ASSERT
  // guards the indexing that follows.
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_EQ(capture.lines[0], "------------- enable ENC NEON asm --------------\n");
  EXPECT_EQ(capture.lines[2], "-------------- enable ENC NEON asm --------------\n");
  EXPECT_EQ(capture.lines[2], "-" + capture.lines[0]) << "the pre-analyser's line has one more leading dash";
  for (int32_t level : capture.levels) EXPECT_EQ(level, QZ264E_LOG_INFO);
}

// The per-macroblock kernels allocate nothing, first call included (the
// cost-table filler builds its logarithm table once, without the heap).
TEST(Qz264eKernelTable, KernelsAllocateNothing) {
  KernelFxnTable t{};
  KernelFillTable(&t, true);
  std::vector<uint8_t> plane(96 * 48, 100);
  // The filler gets a pointer to the middle element, so 8192 entries on either side can be reached
  // with negative and positive indices.
  std::vector<uint16_t> costs(2 * 8192 + 1);
  // Row 2, column 16 leaves samples above and to the left for the predictors to read.
  uint8_t* fdec = plane.data() + 2 * 96 + 16;
  const uint8_t* fenc = plane.data() + 20 * 96 + 8;
  uint8_t edge[PRED8x8_EDGE_SIZE] = {};
  int16_t dct[16][16] = {};
  int16_t d8[4][64] = {};
  int16_t level[64];
  uint16_t mf[64], bias[64];
  for (int32_t i = 0; i < 64; ++i) mf[i] = 1000, bias[i] = 30;
  int32_t dq[6][64] = {};
  int16_t buf[64];
  const int8_t tc0[4] = {1, 1, 1, 1};
  int32_t res[4];
  // Placed after the vectors are built so that their allocations stay outside the count.
  rtc_testing::AllocScope scope;
  for (int32_t m = 0; m < I_PRED_4x4_COUNT; ++m) t.predict.predict_4x4[m](fdec);
  t.predict.predict_8x8_filter(fdec, edge, MB_TOPLEFT, PRED_EDGE_LEFT | PRED_EDGE_TOP);
  // The scores overwrite each other because their values are irrelevant; the loop is there to
  // enter the seven size variants.
  for (int32_t s = 0; s < 7; ++s) res[0] = t.pixel.satd[s](fenc, 96, fdec, 96);
  t.pixel.sad_x4[PIXEL_16x16](fenc, fdec, fdec + 1, fdec + 2, fdec + 3, 96, res);
  t.pixel.intra_satd_x3[INTRA_COST_8x8](fenc, edge, res);
  t.dct.sub16x16_dct(dct, fenc, fdec);
  t.quant.quant_4x4x4(dct, mf, bias);
  t.quant.dequant_8x8(d8[0], dq, 20);
  t.dct.add16x16_idct8(fdec, d8);
  t.zigzag.zigzag_scan_8x8_frame(level, d8[1]);
  res[1] = t.quant.decimate_score64(level);
  t.deblock.deblock_v_luma(fdec + 4 * 96, 96, 40, 8, tc0);
  t.mc.hpel_filter(fdec, fdec + 16, fdec + 32, fenc, 96, 8, 1, buf);
  t.mc.mc_chroma(fdec, fdec + 8, 96, fenc, 96, 5, -3, 4, 2);
  t.log2_cost_table(costs.data() + 8192, 4, 7.4f);
  EXPECT_EQ(scope.Count(), 0u) << "a kernel allocated";
}

}  // namespace
}  // namespace qz264e
