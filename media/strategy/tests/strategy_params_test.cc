/*
 * Checks the parameter store with its rate tables, the helpers that turn table rows into rates and
 * request rows, and the choice of table by codec capability in the send strategy. Tests write
 * records or caller tables, then read a view back for one table type. A view points at the store's
 * rows instead of copying them, so tables can share rows and a later write shows through. The last
 * test reads views while another thread writes records, to prove that each record is stored and
 * read as a unit.
 */
#include <cstdint>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/strategy/strategy_params.h"
#include "media/strategy/svc_strategy_up.h"
#include "media/strategy/tests/svc_strategy_test_util.h"

namespace {

// Height comes before width, in the same order as the table rows, so 720, 1280 means 1280x720.
struct ExpectedRow {
  uint32_t cls;
  uint16_t threshold, height, width, minFps, fps, blMin, blMax;
};

void ExpectRows(const SvcDatarateRow* rows, uint32_t count, const std::vector<ExpectedRow>& want,
                const char* table) {
  // A fatal assertion leaves only this helper, which is enough here: with different sizes the loop
  // could index past want.
  ASSERT_EQ(count, want.size()) << table;
  for (uint32_t i = 0; i < count; ++i) {
    const SvcDatarateRow& r = rows[i];
    const ExpectedRow& w = want[i];
    SCOPED_TRACE(std::string(table) + " row " + std::to_string(i));
    EXPECT_EQ(r.resolutionClass, w.cls);
    EXPECT_EQ(r.bandwidthThreshold, w.threshold);
    EXPECT_EQ(r.height, w.height);
    EXPECT_EQ(r.width, w.width);
    EXPECT_EQ(r.minFrameRate, w.minFps);
    EXPECT_EQ(r.frameRate, w.fps);
    EXPECT_EQ(r.bigLittlePMin, w.blMin);
    EXPECT_EQ(r.bigLittlePMax, w.blMax);
    // The OR of the fields is 0 only if each of them is 0, so one check covers them all.
    EXPECT_EQ(r.singlePMin | r.singlePMax | r.refPMin | r.refPMax | r.reserved, 0)
        << "only big-little P carries bit rates";
  }
}

// Thresholds fall from row to row. The two zero rows at the end belong to the table and are
// included in its row count of 8, so code that walks rowCount rows meets them.
const std::vector<ExpectedRow> kH264 = {
    {3, 1856, 720, 1280, 19, 20, 800, 1638},
    {3, 1216, 540, 960, 19, 20, 468, 918},
    {2, 960, 360, 640, 19, 20, 256, 640},
    {2, 704, 270, 480, 19, 20, 195, 293},
    {1, 448, 180, 320, 19, 20, 160, 195},
    {0, 64, 90, 160, 10, 15, 64, 90},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};
// Same layout with lower rates, for example 1200 instead of 1638 at most for 720p. Its count of 6
// includes one zero row.
const std::vector<ExpectedRow> kH265Hardware = {
    {3, 700, 720, 1280, 19, 20, 480, 1200}, {2, 400, 360, 640, 19, 20, 250, 524},
    {2, 300, 270, 480, 19, 20, 140, 293},   {1, 210, 180, 320, 19, 20, 130, 160},
    {0, 64, 90, 160, 12, 15, 64, 130},      {0, 0, 0, 0, 0, 0, 0, 0},
};

StrategyParamsView Read(const CRTCSvcStrategyParams& params, uint32_t type) {
  StrategyParamsView view{};
  // tableType is an input inside an output structure: it selects the table and has to be set
  // before the call.
  view.tableType = type;
  EXPECT_EQ(params.StrategyParamsGetParams(&view), 0u);
  return view;
}

TEST(StrategyParamsTest, BuiltInTablesMatchEveryRow) {
  CRTCSvcStrategyParams params;
  StrategyParamsView v6 = Read(params, 6);
  StrategyParamsView v7 = Read(params, 7);
  StrategyParamsView v8 = Read(params, 8);
  ExpectRows(v6.rows, v6.rowCount, kH264, "type 6");
  ExpectRows(v8.rows, v8.rowCount, kH264, "type 8");
  // Compares the pointers, not the contents.
  EXPECT_EQ(v6.rows, v8.rows) << "types 6 and 8 share one row array";
  ExpectRows(v7.rows, v7.rowCount, kH265Hardware, "type 7");
  // Indexed by table type, 0 to 5.
  const uint32_t otherCounts[] = {8, 12, 8, 4, 6, 6};
  for (uint32_t type = 0; type < 6; ++type) {
    EXPECT_EQ(Read(params, type).rowCount, otherCounts[type]) << "type " << type;
  }
  EXPECT_EQ(Read(params, 9).rowCount, 8u);
}

TEST(StrategyParamsTest, ConstructionDefaultsAndStoredZeros) {
  CRTCSvcStrategyParams params;
  StrategyParamsView v = Read(params, 8);
  EXPECT_EQ(v.encodeBandwidth, 4096u);
  EXPECT_EQ(v.bweBandwidth, 4096u);
  EXPECT_EQ(v.strategyType, 0u);
  EXPECT_EQ(v.pFrameType, 1u);
  // The stored end is 0 after construction, and reading turns it into the largest SSRC, so the
  // default range has no upper limit.
  EXPECT_EQ(v.ssrcEnd, 0xFFFFFFFFu) << "an SSRC end of 0 reads back as 0xFFFFFFFF";

  StrategyParamsRecord rec{};
  rec.encodeBandwidth = 1000;
  rec.bweBandwidth = 2000;
  rec.pFrameType = 2;
  rec.ssrcStart = 100;
  rec.ssrcEnd = 105;
  EXPECT_EQ(params.StrategyParamsSetParams(&rec), 0u);
  // Zero has two meanings in one record: for the bandwidths it keeps the stored 1000 and 2000, but
  // for ssrcEnd it replaces the stored 105 and reads back as no upper limit.
  rec.encodeBandwidth = 0;
  rec.bweBandwidth = 0;
  rec.ssrcEnd = 0;
  EXPECT_EQ(params.StrategyParamsSetParams(&rec), 0u);
  v = Read(params, 8);
  EXPECT_EQ(v.encodeBandwidth, 1000u) << "0 keeps the stored encode bandwidth";
  EXPECT_EQ(v.bweBandwidth, 2000u);
  EXPECT_EQ(v.pFrameType, 2u);
  EXPECT_EQ(v.ssrcStart, 100u);
  EXPECT_EQ(v.ssrcEnd, 0xFFFFFFFFu);

  EXPECT_EQ(params.StrategyParamsSetParams(nullptr), 1u);
  EXPECT_EQ(params.StrategyParamsGetParams(nullptr), 1u);
  StrategyParamsView untouched{};
  untouched.tableType = 10;
  // A marker value: the call returns 0 even for an unknown type, so only the unchanged 77 shows
  // that nothing was written. Callers cannot rely on the return code to detect a bad type.
  untouched.rowCount = 77;
  EXPECT_EQ(params.StrategyParamsGetParams(&untouched), 0u);
  EXPECT_EQ(untouched.rowCount, 77u) << "a table type above 9 leaves the outputs alone";
}

TEST(StrategyParamsTest, CallerTableIsCheckedAndShared) {
  CRTCSvcStrategyParams params;
  // Backs the 13-row case with real memory. The widths 1000 to 1012 identify each row after it has
  // been stored.
  SvcDatarateRow rows[13]{};
  for (uint32_t i = 0; i < 13; ++i) {
    rows[i].width = static_cast<uint16_t>(1000 + i);
  }
  struct Case {
    const char* name;
    SvcDatarateTableDesc desc;
    bool nullDesc;
    uint32_t result;
  } cases[] = {
      {"null descriptor", {7, 2, rows}, true, 1},
      {"null rows", {7, 2, nullptr}, false, 1},
      {"type 10", {10, 2, rows}, false, 1},
      {"13 rows", {7, 13, rows}, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(params.StrategyParamsSetSvcResolutionTable(c.nullDesc ? nullptr : &c.desc), c.result)
        << c.name;
    // Type 7 still reads its 6 built-in rows, so a refused table replaces neither rows nor count.
    EXPECT_EQ(Read(params, 7).rowCount, 6u) << c.name << " must change nothing";
  }
  SvcDatarateTableDesc twelve{7, 12, rows};
  EXPECT_EQ(params.StrategyParamsSetSvcResolutionTable(&twelve), 0u);
  StrategyParamsView v7 = Read(params, 7);
  ASSERT_EQ(v7.rowCount, 12u);
  // Row 11 is the last of twelve; its width of 1011 shows that the whole table arrived.
  EXPECT_EQ(v7.rows[11].width, 1011);
  SvcDatarateRow other[2]{};
  other[0].width = 42;
  // Only the rows are shared, not the counts: type 3 stores 2 rows into the same array, while type
  // 7 still reports 12 and now finds a foreign row at its start. Setting a table for one type can
  // therefore change another.
  SvcDatarateTableDesc type3{3, 2, other};
  EXPECT_EQ(params.StrategyParamsSetSvcResolutionTable(&type3), 0u);
  v7 = Read(params, 7);
  EXPECT_EQ(v7.rowCount, 12u);
  EXPECT_EQ(v7.rows[0].width, 42) << "one caller table: the type 3 rows overwrite type 7's";

  StrategyParamsRecord rec{};
  // Zero rows inside a parameter record mean that no table is supplied. The record is still
  // accepted, and type 5 keeps its built-in 6 rows.
  rec.datarateTable = {5, 0, rows};
  EXPECT_EQ(params.StrategyParamsSetParams(&rec), 0u);
  EXPECT_EQ(Read(params, 5).rowCount, 6u) << "an empty descriptor is ignored";
}

TEST(StrategyParamsTest, BitRateByFrameType) {
  // Six different values, so a mixed-up field cannot pass by chance.
  SvcDatarateRow row{};
  row.singlePMin = 1;
  row.singlePMax = 2;
  row.bigLittlePMin = 3;
  row.bigLittlePMax = 4;
  row.refPMin = 5;
  row.refPMax = 6;
  struct Case {
    uint32_t type;
    bool wantMax;
    uint16_t expected;
  } cases[] = {{0, false, 1}, {0, true, 2}, {1, false, 3}, {1, true, 4},
               {2, false, 5}, {2, true, 6}, {3, true, 0},  {99, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SvcStrategyGetMaxOrMinDataRateByFrameType(c.type, &row, c.wantMax), c.expected)
        << "type " << c.type << " max " << c.wantMax;
  }
  // Type 1 with wantMax would read 4 from a row, so this 1 comes from the null check and is not a
  // rate.
  EXPECT_EQ(SvcStrategyGetMaxOrMinDataRateByFrameType(1, nullptr, true), 1);
}

TEST(StrategyParamsTest, ConvertRequestRow) {
  SvcResolutionRow req = MakeRequestRow(7, 1280, 720, 900, 1);
  req.status = 3;
  req.requestedClass = 2;
  req.forceUpdate = 1;
  // Size, frame rate and class come from this row, and the bandwidth is its big-little P maximum
  // of 640, selected by frame type 1. The identity of the stream comes from the request.
  SvcDatarateRow dr{2, 960, 360, 640, 19, 20, 0, 0, 256, 640, 0, 0, 0};
  SvcResolutionRow out{};
  // Differs from the request's status of 3, so a copied status would be noticed.
  out.status = 9;
  SvcStrategyConvertConfigTableRowToRawTableRow(1, &req, &dr, &out);
  EXPECT_EQ(out.resolutionClass, 2u);
  EXPECT_EQ(out.width, 640);
  EXPECT_EQ(out.height, 360);
  EXPECT_EQ(out.frameRate, 20);
  EXPECT_EQ(out.bandwidth, 640);
  EXPECT_EQ(out.protocol, 1u);
  EXPECT_EQ(out.ssrc, 7u);
  EXPECT_EQ(out.requestedClass, 2u);
  EXPECT_EQ(out.streamId, 70u);
  EXPECT_EQ(out.ltrfEnabled, 1u);
  EXPECT_EQ(out.forceUpdate, 1u);
  EXPECT_EQ(out.status, 9) << "status is not written";

  SvcStrategyConvertConfigTableRowToRawTableRow(1, &req, nullptr, &out);
  // Here the status is copied too: the bytes match only if the 9 left in out has become the
  // request's 3.
  EXPECT_EQ(std::memcmp(&out, &req, sizeof(req)), 0) << "no data-rate row copies the request";
  SvcStrategyConvertConfigTableRowToRawTableRow(1, nullptr, &dr, &out);  // logged, no crash
  SvcStrategyConvertConfigTableRowToRawTableRow(1, &req, &dr, nullptr);
}

TEST(StrategyParamsTest, TableChoiceFollowsCodecCapabilities) {
  struct Case {
    const char* name;
    bool h264Hw, h265, h265Hw;
    uint32_t protocol;
    uint32_t type;
  } cases[] = {
      {"H.264 hardware", true, false, false, 0, 6},
      {"H.264 software", false, false, false, 0, 8},
      {"H.265 hardware", false, true, true, 1, 7},
      {"H.265 software only", false, true, false, 1, 8},
      {"no H.265 encoder", true, false, false, 1, 8},
  };
  for (const Case& c : cases) {
    FakeCodecCaps caps(c.h264Hw, c.h265, c.h265Hw);
    CRTCSvcStrategyUp up(&caps);
    uint32_t count = 0;
    // Starts at a value that no case expects, so an output left unwritten fails the comparison.
    uint32_t type = 99;
    const SvcDatarateRow* rows = nullptr;
    EXPECT_EQ(up.SvcStrategyGetDatarateTable(c.protocol, &count, &type, &rows), 0u) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(count, c.type == 7 ? 6u : 8u) << c.name;
    EXPECT_NE(rows, nullptr) << c.name;
    EXPECT_EQ(up.ResolutionTableType(), 0u) << c.name << ": the type is restored";
  }
  CRTCSvcStrategyUp up(nullptr);
  uint32_t count = 0;
  uint32_t type = 0;
  const SvcDatarateRow* rows = nullptr;
  // Protocol 2 is refused, as is a null output pointer in the next call.
  EXPECT_EQ(up.SvcStrategyGetDatarateTable(2, &count, &type, &rows), 1u);
  EXPECT_EQ(up.SvcStrategyGetDatarateTable(0, nullptr, &type, &rows), 1u);
  EXPECT_EQ(up.SvcStrategyGetDatarateTable(0, &count, &type, &rows), 0u);
  EXPECT_EQ(type, 8u) << "without capabilities: software H.264";
}

}  // namespace

namespace {

TEST(StrategyParamsTest, ExportedTableForTheApplication) {
  struct Case {
    const char* name;
    bool h265Hw;
    uint32_t protocol;
    uint32_t pFrameType;
    uint32_t type;
    uint16_t firstMax, firstMin;
  } cases[] = {
      {"H.265 without a hardware encoder: type 8", false, 1, 1, 8, 1638, 800},
      {"H.265 hardware", true, 1, 1, 7, 1200, 480},
      {"single P has no rates in the built-in rows", false, 0, 0, 8, 0, 0},
      {"unknown P-frame type leaves the rates 0", false, 0, 7, 8, 0, 0},
  };
  for (const Case& c : cases) {
    FakeCodecCaps caps(false, c.h265Hw, c.h265Hw);
    CRTCSvcStrategyUp up(&caps);
    StrategyParamsRecord rec{};
    // The remaining fields stay 0: zero bandwidths keep the defaults and an empty table is
    // ignored, so only the P-frame type changes.
    rec.pFrameType = c.pFrameType;
    ASSERT_EQ(up.Params()->StrategyParamsSetParams(&rec), 0u);
    MediaDatarateTable out{};
    ASSERT_EQ(up.SvcStrategyGetExportedDatarateTable(c.protocol, &out), 0u) << c.name;
    EXPECT_EQ(out.tableType, c.type) << c.name;
    EXPECT_EQ(out.rowCount, c.type == 7 ? 6 : 8) << c.name;
    EXPECT_EQ(out.rows[0].width, 1280) << c.name;
    EXPECT_EQ(out.rows[0].height, 720) << c.name;
    EXPECT_EQ(out.rows[0].frameRate, 20) << c.name;
    EXPECT_EQ(out.rows[0].minFrameRate, 19) << c.name;
    EXPECT_EQ(out.rows[0].maxBitrate, c.firstMax) << c.name;
    EXPECT_EQ(out.rows[0].minBitrate, c.firstMin) << c.name;
    EXPECT_EQ(out.rows[0].resolutionClass, 3u) << c.name;
  }
  CRTCSvcStrategyUp up(nullptr);
  MediaDatarateTable out{};
  EXPECT_EQ(up.SvcStrategyGetExportedDatarateTable(2, &out), 1u);
  EXPECT_EQ(up.SvcStrategyGetExportedDatarateTable(0, nullptr), 1u);
}

// A stream's open writes the parameters while the up strategy reads them on
// another thread (a close's watch update): every view is one the writer
// stored whole, and ThreadSanitizer sees no race.
TEST(StrategyParamsTest, AViewReadWhileAnotherThreadSetsIsOneRecordWhole) {
  CRTCSvcStrategyParams params;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (uint32_t i = 1; !stop.load(); ++i) {
      StrategyParamsRecord rec{};
      // Alternates between 1001 and 1000 and repeats the value in all four fields, so a view
      // mixing two records shows unequal numbers. None of them is 0, because a 0 would be kept or
      // translated instead of stored.
      rec.encodeBandwidth = 1000 + (i % 2);
      rec.bweBandwidth = rec.encodeBandwidth;
      rec.ssrcStart = rec.encodeBandwidth;
      rec.ssrcEnd = rec.encodeBandwidth;
      rec.pFrameType = 1;
      params.StrategyParamsSetParams(&rec);
    }
  });
  uint32_t torn = 0;
  for (int i = 0; i < 20000; ++i) {
    StrategyParamsView v = Read(params, 8);
    // 4096 is the default seen before the first write, when the SSRC fields do not match the
    // bandwidths.
    if (v.encodeBandwidth != 4096u &&
        (v.bweBandwidth != v.encodeBandwidth || v.ssrcStart != v.encodeBandwidth ||
         v.ssrcEnd != v.encodeBandwidth)) {
      // Counted and checked once after the join. A fatal assertion inside the loop would return
      // while the thread is still joinable, and its destructor would end the program.
      ++torn;
    }
  }
  // Must come before the join, since the writer loops until it sees the flag.
  stop.store(true);
  writer.join();
  EXPECT_EQ(torn, 0u) << "views mixing two records";
}

}  // namespace
