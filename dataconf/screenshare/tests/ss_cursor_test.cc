// Cursor shapes drawn into 32-bit and I420 frames and put back, the cursor
// signals of the sharer, and the viewer's cursor player with its order and
// wake-up rules on a virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"

namespace ss_cursor_test {

constexpr uint32_t kW = 64, kH = 48, kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// A 32-bit frame with guard bytes before and after it.
struct Frame32 {
  explicit Frame32(uint32_t fill) : bytes(kGuard * 2 + kW * kH * 4, kGuardByte) {
    for (uint32_t i = 0; i < kW * kH; ++i) memcpy(data() + i * 4, &fill, 4);
  }
  uint8_t* data() { return bytes.data() + kGuard; }
  uint32_t size() const { return kW * kH * 4; }
  uint32_t At(uint32_t x, uint32_t y) {
    uint32_t v;
    memcpy(&v, data() + y * kW * 4 + x * 4, 4);
    return v;
  }
  bool GuardsIntact() const {
    for (uint32_t i = 0; i < kGuard; ++i) {
      if (bytes[i] != kGuardByte || bytes[bytes.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  std::vector<uint8_t> bytes;
};

// A colour image without alpha whose pixel (cx, cy) is (cx << 8) | cy and
// whose AND mask is 0 everywhere: the frame shows the colour | 0xFF000000.
void InputIndexImage(CSsCursorPlayer& player, uint32_t w, uint32_t h, uint8_t hx, uint8_t hy) {
  std::vector<uint8_t> color(w * h * 4);
  for (uint32_t cy = 0; cy < h; ++cy) {
    for (uint32_t cx = 0; cx < w; ++cx) {
      const uint32_t c = (cx << 8) | cy;
      memcpy(&color[(cy * w + cx) * 4], &c, 4);
    }
  }
  std::vector<uint8_t> mask(64, 0);
  player.InputBitmap(w, h, hx, hy, mask.data(), 64, 4, color.data(), static_cast<uint32_t>(color.size()));
}

class CursorDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { CSsSetting::GetInstance()->SetKorvixRenderMethod(0); }
  void TearDown() override { CSsSetting::GetInstance()->SetKorvixRenderMethod(0); }
  CSsCursorPlayer player_;
  CSsCursorBitmap& bitmap() { return *player_.GetBitmap(); }
};

TEST_F(CursorDrawTest, HiddenShapeOrPositionOutsideDrawsNothingAndKeepsTheRestoreList) {
  Frame32 frame(0x11223344);
  bitmap().SetShapeIdLocked(SS_CURSOR_SHAPE_DEFAULT);
  bitmap().DrawCursor(frame.data(), kW, kH, kW * 4, 5, 5, 0);
  const uint32_t recorded = bitmap().GetRestoreList().size();
  ASSERT_GT(recorded, 0u);
  Frame32 clean(0x11223344);
  struct Case {
    const char* name;
    uint32_t shape, x, y;
  } cases[] = {{"hidden shape", SS_CURSOR_SHAPE_HIDDEN, 5, 5},
               {"x at the frame width", SS_CURSOR_SHAPE_DEFAULT, kW, 5},
               {"y at the frame height", SS_CURSOR_SHAPE_DEFAULT, 5, kH}};
  for (const Case& c : cases) {
    bitmap().SetShapeIdLocked(c.shape);
    bitmap().DrawCursor(clean.data(), kW, kH, kW * 4, c.x, c.y, 0);
    EXPECT_EQ(bitmap().GetRestoreList().size(), recorded) << c.name;
    EXPECT_EQ(clean.bytes, Frame32(0x11223344).bytes) << c.name;
  }
}

TEST_F(CursorDrawTest, HotspotBeyondThePositionCutsTheFirstColumnsAndRows) {
  InputIndexImage(player_, 16, 16, 10, 10);
  Frame32 frame(0);
  bitmap().DrawCursor(frame.data(), kW, kH, kW * 4, 3, 4, 0);
  // x0 = y0 = 0, skip 7 columns and 6 rows.
  EXPECT_EQ(frame.At(0, 0), 0xFF000000u | (7u << 8) | 6u);
  EXPECT_EQ(frame.At(8, 9), 0xFF000000u | (15u << 8) | 15u);
  EXPECT_EQ(frame.At(9, 0), 0u) << "the cursor ends after 16 - 7 columns";
}

TEST_F(CursorDrawTest, OverhangingCursorLeavesTheLastColumnAndRow) {
  InputIndexImage(player_, 21, 4, 0, 0);
  Frame32 frame(0x01020304);
  bitmap().DrawCursor(frame.data(), kW, kH, kW * 4, kW - 5, kH - 2, 0);
  EXPECT_EQ(frame.At(kW - 5, kH - 2), 0xFF000000u);
  EXPECT_EQ(frame.At(kW - 2, kH - 2), 0xFF000000u | (3u << 8));
  EXPECT_EQ(frame.At(kW - 1, kH - 2), 0x01020304u) << "last column untouched";
  EXPECT_EQ(frame.At(kW - 5, kH - 1), 0x01020304u) << "last row untouched";
}

TEST_F(CursorDrawTest, MonochromeRuleOn32BitAndLuma) {
  // One row of four pixels: (a, b) = (0,0), (0,1), (1,0), (1,1).
  const uint8_t mask[2] = {0x30, 0x50};  // AND plane row, XOR plane row
  player_.InputBitmap(4, 1, 0, 0, mask, 2, 1, nullptr, 0);
  Frame32 frame(0x12345678);
  bitmap().DrawCursor(frame.data(), kW, kH, kW * 4, 0, 0, 0);
  EXPECT_EQ(frame.At(0, 0), 0x00000000u) << "AND 0, XOR 0: black with alpha 0";
  EXPECT_EQ(frame.At(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(frame.At(2, 0), 0x12345678u);
  EXPECT_EQ(frame.At(3, 0), ~0x12345678u);

  std::vector<uint8_t> luma(kW * kH, 100);
  bitmap().DrawCursor(luma.data(), kW, kH, kW, 0, 0, SS_CURSOR_FORMAT_I420);
  EXPECT_EQ(luma[0], 0);
  EXPECT_EQ(luma[1], 255);
  EXPECT_EQ(luma[2], 100);
  EXPECT_EQ(luma[3], 155);
}

TEST_F(CursorDrawTest, ColourImageUsesItsMaskUntilOneAlphaByteSwitchesToBlending) {
  const uint32_t w = 2, h = 1;
  uint8_t mask[4] = {0x40, 0, 0, 0};  // AND bit 0 for pixel 0, 1 for pixel 1
  std::vector<uint8_t> color(w * h * 4);
  const uint32_t c0 = 0x000000FF, c1 = 0x0000FF00;
  memcpy(&color[0], &c0, 4);
  memcpy(&color[4], &c1, 4);
  player_.InputBitmap(w, h, 0, 0, mask, 4, 2, color.data(), 8);
  Frame32 frame(0x00000F0F);
  bitmap().DrawCursor(frame.data(), kW, kH, kW * 4, 0, 0, 0);
  EXPECT_EQ(frame.At(0, 0), 0xFF0000FFu) << "AND 0: the cursor colour";
  EXPECT_EQ(frame.At(1, 0), 0xFF000000u | (0x0000FF00u ^ 0x00000F0Fu)) << "AND 1: colour XOR screen";

  // Alpha 128 (cursor byte 255 over 0) and alpha 255 anywhere: blending.
  const uint32_t b0 = 0x80FFFFFF, b1 = 0xFF102030;
  memcpy(&color[0], &b0, 4);
  memcpy(&color[4], &b1, 4);
  player_.InputBitmap(w, h, 0, 0, mask, 4, 2, color.data(), 8);
  Frame32 black(0x7F000000);
  bitmap().DrawCursor(black.data(), kW, kH, kW * 4, 0, 0, 0);
  EXPECT_EQ(black.At(0, 0), 0x7F808080u) << "128 x 255 / 255, the frame's alpha kept";
  EXPECT_EQ(black.At(1, 0), 0x7F102030u) << "alpha 255: the cursor colour";

  std::vector<uint8_t> luma(kW * kH, 90);
  bitmap().DrawCursor(luma.data(), kW, kH, kW, 0, 0, SS_CURSOR_FORMAT_I420);
  EXPECT_EQ(luma[0], 0) << "a colour cursor is a black silhouette on luma";
  EXPECT_EQ(luma[2], 90);
}

TEST_F(CursorDrawTest, I420DrawTouchesOnlyLumaAndEveryDrawIsRestoredByteForByte) {
  const uint32_t lumaSize = kW * kH, frameSize = lumaSize * 3 / 2;
  std::vector<uint8_t> i420(kGuard * 2 + frameSize, kGuardByte);
  uint8_t* frame = i420.data() + kGuard;
  for (uint32_t i = 0; i < frameSize; ++i) frame[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = i420;
  for (uint32_t shape = 0; shape <= 14; ++shape) {
    if (shape == SS_CURSOR_SHAPE_HIDDEN) continue;
    bitmap().SetShapeIdLocked(shape);
    bitmap().DrawCursor(frame, kW, kH, kW, kW - 10, kH - 10, SS_CURSOR_FORMAT_I420);
    EXPECT_GT(bitmap().GetRestoreList().size(), 0u) << "shape " << shape;
    EXPECT_TRUE(std::equal(before.begin() + kGuard + lumaSize, before.end(), i420.begin() + kGuard + lumaSize))
        << "chroma and guards untouched, shape " << shape;
    bitmap().RestoreFrame(frame, SS_CURSOR_FORMAT_I420, frameSize);
    EXPECT_EQ(i420, before) << "shape " << shape;
  }
  // 32-bit, every built-in shape at both corners.
  for (uint32_t shape = 0; shape <= 14; ++shape) {
    for (uint32_t pos : {0u, (kW - 1) | ((kH - 1) << 16)}) {
      Frame32 f(0x55AA33CC);
      const Frame32 clean(0x55AA33CC);
      bitmap().SetShapeIdLocked(shape);
      bitmap().DrawCursor(f.data(), kW, kH, kW * 4, pos & 0xFFFF, pos >> 16, 0);
      bitmap().RestoreFrame(f.data(), 0, f.size());
      EXPECT_EQ(f.bytes, clean.bytes) << "shape " << shape;
      EXPECT_TRUE(bitmap().GetRestoreList().empty());
    }
  }
}

TEST_F(CursorDrawTest, RestoreIntoAShorterBufferStopsAtTheFirstEntryBeyondIt) {
  Frame32 frame(0x01010101);
  bitmap().SetShapeIdLocked(5);
  bitmap().DrawCursor(frame.data(), kW, kH, kW * 4, 20, 20, 0);
  const uint32_t total = bitmap().GetRestoreList().size();
  const uint32_t limit = 22 * kW * 4;  // rows up to 21
  bitmap().RestoreFrame(frame.data(), 0, limit);
  EXPECT_GT(bitmap().GetRestoreList().size(), 0u);
  EXPECT_LT(bitmap().GetRestoreList().size(), total);
  EXPECT_EQ(frame.At(20, 21), 0x01010101u);
  EXPECT_TRUE(frame.GuardsIntact());
}

TEST_F(CursorDrawTest, RenderMethodOneDrawsTheDefaultArrowWithItsOutline) {
  CSsSetting::GetInstance()->SetKorvixRenderMethod(1);
  bitmap().SetShapeIdLocked(6);
  Frame32 frame(0);
  bitmap().DrawCursor(frame.data(), kW, kH, kW * 4, 10, 10, 0);
  CSsSetting::GetInstance()->SetKorvixRenderMethod(0);
  CSsCursorPlayer plain;
  plain.GetBitmap()->SetShapeIdLocked(SS_CURSOR_SHAPE_DEFAULT);
  Frame32 arrow(0);
  plain.GetBitmap()->DrawCursor(arrow.data(), kW, kH, kW * 4, 10, 10, 0);
  // White pixels of the arrow are the same; black (alpha 0) pixels of the
  // plain arrow are opaque black in the outlined one.
  uint32_t whites = 0, outlined = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      if (arrow.At(x, y) == 0xFFFFFFFFu) {
        ++whites;
        EXPECT_EQ(frame.At(x, y), 0xFFFFFFFFu);
      }
      outlined += frame.At(x, y) == 0xFF000000u;
    }
  }
  EXPECT_GT(whites, 10u);
  EXPECT_GT(outlined, 10u);
}

// ---- the player's custom images -------------------------------------------

TEST(CursorPlayerBitmap, ImagesThatDoNotFitAreRefusedAndTheShapeKept) {
  CSsCursorPlayer player;
  std::vector<uint8_t> mask(1024, 0), color(64 * 64 * 4, 0x40);
  player.InputBitmap(64, 64, 1, 2, mask.data(), 1024, 16, color.data(), 16384);
  EXPECT_EQ(player.GetBitmap()->GetShapeId(), SS_CURSOR_SHAPE_CUSTOM) << "64 x 64 is taken";
  EXPECT_EQ(player.GetBitmap()->width, 64u);
  player.GetBitmap()->SetShapeIdLocked(7);
  struct Case {
    const char* name;
    uint32_t w, h, maskSize, maskStride;
    bool color;
    uint32_t colorSize;
  } cases[] = {{"65 x 1", 65, 1, 16, 16, false, 0},
               {"monochrome planes beyond 1024 bytes", 64, 64, 1024, 9, false, 0},
               {"mask size beyond the buffer", 8, 8, 1025, 1, false, 0},
               {"colour shorter than the pixels", 8, 8, 16, 2, true, 8 * 8 * 4 - 1}};
  for (const Case& c : cases) {
    player.InputBitmap(c.w, c.h, 0, 0, mask.data(), c.maskSize, c.maskStride, c.color ? color.data() : nullptr,
                       c.colorSize);
    EXPECT_EQ(player.GetBitmap()->GetShapeId(), 7u) << c.name;
    EXPECT_EQ(player.GetBitmap()->width, 64u) << c.name;
  }
}

// ---- the sharer's signals --------------------------------------------------

TEST(CursorSend, SignalsCarryOneTwoThenThreeRecordsNewestFirstRepeatedAsAsked) {
  platform::os::ManualClock clock(5000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  ss_testing::RecordingNetwork network;
  CSsDispatcher dispatcher(&network);
  CSsCursor cursor(&dispatcher, 2);
  CSsCursor::SetSequenceCounterForTesting(40);
  const uint32_t counts[] = {1, 2, 3, 3, 3};
  for (uint32_t i = 0; i < 5; ++i) {
    clock.AdvanceMs(10);
    cursor.SendPosition(2, static_cast<int16_t>(100 + i), static_cast<int16_t>(200 + i));
    ASSERT_EQ(network.session_data.size(), (i + 1) * 3u) << "three dispatches per position";
    CSsSharerCursorMovePDUSignal got;
    const std::vector<uint8_t>& bytes = network.session_data.back().bytes;
    ASSERT_EQ(CSsSessionData::DeserializeData(&got, bytes.data(), static_cast<uint32_t>(bytes.size())), 0u);
    ASSERT_EQ(got.GetExtraCount() + 1, counts[i]) << "position " << i;
    for (uint32_t k = 0; k < counts[i]; ++k) {
      EXPECT_EQ(got.GetPos(k).x, static_cast<int16_t>(100 + i - k)) << "newest first, position " << i;
      EXPECT_EQ(got.GetPos(k).seq, static_cast<uint8_t>(40 + i - k));
    }
  }
  EXPECT_EQ(cursor.GetSentCount(), 5u);
  CSsCursor silent;
  EXPECT_EQ(silent.SendPosition(2, 1, 1), 0u);
}

// ---- the viewer's player ---------------------------------------------------

int g_wakes = 0;
int CountWake(void*, int) {
  ++g_wakes;
  return 0;
}

class CursorPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_use_.use(&clock_);
    g_wakes = 0;
    CSsCursorPlayer::ResetWakeTickForTesting(0);
    player_.Start(this, &CountWake, 0);
  }
  uint32_t Shape() { return player_.GetBitmap()->GetShapeId(); }
  uint32_t Pos(int16_t x, int16_t y) {
    return static_cast<uint32_t>(static_cast<uint16_t>(x)) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
  }
  platform::os::ManualClock clock_{100000000, platform::os::ManualClock::kSleepAdvances};
  MC_Scoped_Clock clock_use_;
  CSsCursorPlayer player_;
};

TEST_F(CursorPlayerTest, FirstPositionAfterStartIsTakenAndCopiesAreDropped) {
  EXPECT_EQ(Shape(), SS_CURSOR_SHAPE_HIDDEN);
  player_.InputPosition(3, 10, 20, 200, 0, false, true);
  EXPECT_EQ(player_.GetPositionWord(), 0u) << "a position without time stamp is ignored";
  player_.InputPosition(3, 10, 20, 200, 9000, false, true);
  EXPECT_EQ(player_.GetPositionWord(), Pos(10, 20)) << "the first is taken whatever its sequence";
  EXPECT_EQ(Shape(), 3u);
  // The sender repeats each signal: the copies carry the same sequence.
  player_.InputPosition(4, 11, 21, 201, 9010, false, true);
  player_.InputPosition(4, 50, 50, 201, 9010, false, true);
  EXPECT_EQ(player_.GetPositionWord(), Pos(11, 21));
}

TEST_F(CursorPlayerTest, DisorderTestTakesNearPositionsAndDropsFarJumps) {
  mc_testing::LogCapture log;
  player_.InputPosition(2, 1, 1, 10, 1000, false, true);
  player_.InputPosition(2, 2, 2, 15, 11000, false, true);
  EXPECT_EQ(player_.GetPositionWord(), Pos(2, 2)) << "5 ahead is taken even 10 s later";
  player_.InputPosition(2, 3, 3, 21, 11000 + 2151, true, true);
  EXPECT_EQ(player_.GetPositionWord(), Pos(2, 2));
  EXPECT_TRUE(log.Matching("discard pkt because of disorder").empty()) << "a redundant record is dropped silently";
  player_.InputPosition(2, 3, 3, 21, 11000 + 2151, false, true);
  EXPECT_EQ(player_.GetPositionWord(), Pos(2, 2)) << "6 ahead and 2151 ms later is dropped";
  EXPECT_EQ(log.Matching("discard pkt because of disorder").size(), 1u);
  player_.InputPosition(2, 4, 4, 21, 11000 + 2150, false, true);
  EXPECT_EQ(player_.GetPositionWord(), Pos(4, 4)) << "within 2150 ms it passes";
}

TEST_F(CursorPlayerTest, FourFollowingSuspectsResynchronise) {
  player_.InputPosition(2, 1, 1, 10, 1000, false, true);
  const uint8_t s = 100;
  for (uint8_t k = 0; k < 4; ++k) {
    player_.InputPosition(2, static_cast<int16_t>(50 + k), 5, static_cast<uint8_t>(s + k), 30000, false, true);
    if (k < 3) {
      EXPECT_EQ(player_.GetPositionWord(), Pos(1, 1)) << "suspect " << int(k) << " dropped";
    }
  }
  EXPECT_EQ(player_.GetPositionWord(), Pos(53, 5)) << "the fourth is the new reference";
  player_.InputPosition(2, 60, 5, static_cast<uint8_t>(s + 4), 30010, false, true);
  EXPECT_EQ(player_.GetPositionWord(), Pos(60, 5));
}

TEST_F(CursorPlayerTest, RedrawRequestsAreAtLeast200MsApartAcrossPlayers) {
  CSsCursorPlayer other;
  other.Start(this, &CountWake, 0);
  player_.InputPosition(2, 1, 1, 1, 1000, false, true);
  EXPECT_EQ(g_wakes, 1);
  player_.InputPosition(2, 1, 1, 2, 1010, false, true);
  EXPECT_EQ(g_wakes, 1) << "nothing changed";
  clock_.AdvanceMs(150);
  player_.InputPosition(2, 2, 2, 3, 1160, false, true);
  EXPECT_EQ(player_.GetPositionWord(), Pos(2, 2));
  EXPECT_EQ(g_wakes, 1) << "150 ms after the last wake";
  other.InputPosition(2, 9, 9, 1, 1170, false, true);
  EXPECT_EQ(g_wakes, 1) << "another player within the same 200 ms";
  clock_.AdvanceMs(51);
  player_.InputPosition(2, 3, 3, 4, 1211, false, true);
  EXPECT_EQ(g_wakes, 2);
  player_.Stop();
  clock_.AdvanceMs(500);
  player_.InputPosition(2, 4, 4, 5, 1711, false, true);
  EXPECT_EQ(g_wakes, 2) << "a stopped player wakes nobody";
}

}  // namespace ss_cursor_test
