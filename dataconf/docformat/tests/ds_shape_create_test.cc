// Shapes made from pointer input and the model's redraw timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_draw_timer.h"
#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_server_engine.h"

namespace ds_shape_create_test {

// Which surface calls a shape made, in order.
std::vector<std::string> g_calls;

// Each stub drops its arguments and appends one name, so a test can compare the order of drawing
// calls as a list of strings. The poly_lines stub also adds its point count, because that count is
// what the segment tests check: three points give "poly3".
const DsShapeDrawCalls kCallNames = {
    .line = [](int, int, int, uint32_t, int, float, float, float, float) { g_calls.push_back("line"); },
    .poly_lines = [](int, const float*, int count, int, int, uint32_t, int) {
      g_calls.push_back("poly" + std::to_string(count));
    },
    .rect = [](int, int, int, uint32_t, uint32_t, int, int, float, float, float, float) { g_calls.push_back("rect"); },
    .round_rect = [](int, int, int, int, uint32_t, uint32_t, int, int, float, float, float, float) {
      g_calls.push_back("round_rect");
    },
    .ellipse = [](int, int, int, uint32_t, uint32_t, int, int, float, float, float, float) {
      g_calls.push_back("ellipse");
    },
    .triangle = [](int, float*, int, int, uint32_t, uint32_t, int, int) { g_calls.push_back("triangle"); },
    .pen_print_path = [](int, const void*, int, int, uint32_t, int, uint32_t, int, float, float, float, float, float,
                         float, float, float) { g_calls.push_back("path"); },
    .end_ticks = [](int, DsPointF, DsPointF, float, uint32_t) { g_calls.push_back("ticks"); },
};

class DsShapeCreateTest : public ::testing::Test {
 protected:
  // The call list is global and outlives a single test, so it is emptied before the table goes in.
  // Otherwise the names left by an earlier test would count against this one.
  DsShapeCreateTest() {
    g_calls.clear();
    DsSetShapeDrawCalls(&kCallNames);
  }
  // The table pointer is process-wide state. Putting null back keeps shapes in later tests of the
  // same program from recording into this list.
  ~DsShapeCreateTest() override { DsSetShapeDrawCalls(nullptr); }

  // The shapes hold this document by address. They are locals of the test body and so are
  // destroyed before the fixture and its document.
  CDsDoc doc_{nullptr};
};

// S_Create with subtype 1 stores the start corner at indexes 0 and 1, so a new stroke already
// counts two points and the next AddPoint writes index 2. Buffer growth is then tested on both
// sides of the limit.
TEST_F(DsShapeCreateTest, FreehandStartsWithTheStartCornerTwiceAndGrowsBy40) {
  CDsDrawingShape s(&doc_, nullptr);
  s.S_Create(1, {100, 200, 100, 200}, nullptr, nullptr);
  EXPECT_EQ(s.shapeType, DS_SHAPE_FREEHAND);
  EXPECT_EQ(s.m_pen.m_Width, 60);
  EXPECT_EQ(s.m_pen.m_Rop2, DS_ROP2_COPY_PEN);
  ASSERT_EQ(s.pointCount, 2) << "the first point is stored twice";
  EXPECT_EQ(s.m_pUnitPoints[0].x, s.m_pUnitPoints[1].x);
  EXPECT_EQ(s.m_pUnitPoints[0].y, s.m_pUnitPoints[1].y);
  EXPECT_EQ(s.m_wPointCapacity, 40);
  EXPECT_TRUE(g_calls.empty()) << "the first point is not drawn";

  // Adds 38 points to the two already there, which fills the 40 places exactly. Capacity must
  // still be 40 here, so growth happens when a point no longer fits and not when the buffer
  // becomes full.
  for (int i = 2; i < 40; ++i) s.AddPoint(0, {100 + i, 200 + i});
  EXPECT_EQ(s.m_wPointCapacity, 40);
  s.AddPoint(0, {500, 600});
  EXPECT_EQ(s.pointCount, 41);
  EXPECT_EQ(s.m_wPointCapacity, 80) << "the 41st point grows the buffers by 40";
  EXPECT_EQ(s.m_pUnitPoints[40].x, 500);
  EXPECT_EQ(s.m_pfloatPoints[40].y, 600.0f);
  // Index 39 was written by the last pass of the loop, 100 + 39 = 139. It checks that the copy
  // into the larger buffer includes the last old element.
  EXPECT_EQ(s.m_pUnitPoints[39].x, 139) << "old points are kept";
}

// Subtype 3 starts without points and with room for four. The first S_AddPoint stores its point
// twice, so three calls give four points, and the fourth call needs a fifth place and adds 40 to
// the capacity.
TEST_F(DsShapeCreateTest, RectangleBuffersGrowFrom4To44) {
  CDsDrawingShape s(&doc_, nullptr);
  s.S_Create(3, {0, 0, 0, 0}, nullptr, nullptr);
  ASSERT_EQ(s.shapeType, DS_SHAPE_RECT);
  ASSERT_TRUE(s.S_AddPoint({10, 10}));  // stored at 0 and 1
  ASSERT_TRUE(s.S_AddPoint({20, 20}));
  ASSERT_TRUE(s.S_AddPoint({30, 30}));
  EXPECT_EQ(s.pointCount, 4);
  EXPECT_EQ(s.m_wPointCapacity, 4);
  ASSERT_TRUE(s.S_AddPoint({40, 40}));
  EXPECT_EQ(s.pointCount, 5);
  EXPECT_EQ(s.m_wPointCapacity, 44);
}

// AddPoint takes the surface first. On a real surface it draws just the newest part of the shape,
// up to three points, so the cost of a pointer move does not grow with the stroke. Surface 0
// stores the point without drawing.
TEST_F(DsShapeCreateTest, NewestSegmentIsDrawnAtOnceExceptForHighlighters) {
  CDsDrawingShape stroke(&doc_, nullptr);
  stroke.S_Create(1, {0, 0, 0, 0}, nullptr, nullptr);
  stroke.AddPoint(3, {10, 10});
  stroke.AddPoint(0, {20, 20});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"poly3"})) << "three newest points, nothing for surface 0";

  g_calls.clear();
  CDsDrawingShape first(&doc_, nullptr);
  // A rectangle subtype is used because S_Create leaves it without points. The first AddPoint then
  // makes two, the one state in which a single line is drawn instead of a polyline.
  first.S_Create(3, {0, 0, 0, 0}, nullptr, nullptr);
  first.AddPoint(3, {10, 10});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"line"})) << "two points: one line";

  g_calls.clear();
  CDsDrawingShape marker(&doc_, nullptr);
  marker.S_Create(12, {0, 0, 0, 0}, nullptr, nullptr);
  marker.AddPoint(3, {10, 10});
  EXPECT_EQ(marker.shapeType, DS_SHAPE_HIGHLIGHT);
  EXPECT_TRUE(g_calls.empty());
}

// The passed pen and brush carry values unlike the defaults, so each row shows which of them
// S_Create takes over and which the subtype decides itself.
TEST_F(DsShapeCreateTest, SubtypesPickTypePenAndBrush) {
  CDsDrawingPen pen;
  pen.m_Color = 0x11223344;
  pen.m_Width = 90;
  pen.m_Rop2 = DS_ROP2_XOR_PEN;
  CDsDrawingBrush brush;
  brush.m_Style = 3;
  brush.m_Color = 0x55667788;
  struct Case {
    uint16_t subtype;
    bool with_pen;
    uint16_t type;
    int32_t width;
    int32_t rop2;
    uint8_t brush_style;
  };
  // Subtypes 1 and 13 take the pen's width of 90 but keep the copy mode, while 2 and 4 also take
  // its XOR mode. Subtype 2 without a pen falls back to width 360 and the mask mode. Subtype 4
  // uses the passed brush style 3, or 1 when there is none.
  const Case cases[] = {
      {1, true, DS_SHAPE_FREEHAND, 90, DS_ROP2_COPY_PEN, 0},
      {2, false, DS_SHAPE_FREEHAND, 360, DS_ROP2_MASK_PEN, 0},
      {2, true, DS_SHAPE_FREEHAND, 90, DS_ROP2_XOR_PEN, 0},
      {4, true, DS_SHAPE_RECT, 90, DS_ROP2_XOR_PEN, 3},
      {4, false, DS_SHAPE_RECT, 60, DS_ROP2_COPY_PEN, 1},
      {8, false, DS_SHAPE_ELLIPSE2, 60, DS_ROP2_COPY_PEN, 1},
      {10, false, DS_SHAPE_ARROW, 30, DS_ROP2_COPY_PEN, 0},
      {13, true, DS_SHAPE_HIGHLIGHT, 90, DS_ROP2_COPY_PEN, 0},
      {15, false, DS_SHAPE_RECT, 60, DS_ROP2_COPY_PEN, 0},
  };
  for (const Case& c : cases) {
    CDsDrawingShape s(&doc_, nullptr);
    s.S_Create(c.subtype, {5, 6, 7, 8}, c.with_pen ? &pen : nullptr, c.with_pen ? &brush : nullptr);
    EXPECT_EQ(s.shapeType, c.type) << "subtype " << c.subtype;
    EXPECT_EQ(s.m_pen.m_Width, c.width) << "subtype " << c.subtype;
    EXPECT_EQ(s.m_pen.m_Rop2, c.rop2) << "subtype " << c.subtype;
    EXPECT_EQ(s.m_brush.m_Style, c.brush_style) << "subtype " << c.subtype;
    EXPECT_EQ(s.shapeBounds.right, 7) << "subtype " << c.subtype << ": bounds are the start rectangle";
  }

  // S_Create returns before it touches the shape when the document is null. Even the bounds stay
  // zero, although they need no document.
  CDsDrawingShape orphan(nullptr, nullptr);
  orphan.S_Create(1, {5, 6, 7, 8}, nullptr, nullptr);
  EXPECT_EQ(orphan.pointCount, 0) << "without document nothing happens";
  EXPECT_EQ(orphan.shapeBounds.right, 0);
}

// CreateDone decides whether the finished shape is worth keeping. A line is judged by the distance
// between its ends, so a flat one survives, while a rectangle without height is dropped.
TEST_F(DsShapeCreateTest, CreateDoneKeepsOrDropsTheShape) {
  struct Case {
    const char* name;
    uint16_t subtype;
    DsRect bounds;
    DsNormPoint p0, p1;
    bool kept;
  };
  const Case cases[] = {
      {"line whose ends lie within 1e-6", 9, {0, 0, 100, 100}, {0.5, 0.5}, {0.5000005, 0.5000005}, false},
      {"zero-height line with distinct ends", 9, {0, 50, 100, 50}, {0.0, 1.0}, {1.0, 1.0}, true},
      {"zero-height rectangle", 3, {0, 50, 100, 50}, {}, {}, false},
      {"rectangle", 3, {0, 0, 100, 50}, {}, {}, true},
  };
  for (const Case& c : cases) {
    CDsDrawingShape s(&doc_, nullptr);
    s.S_Create(c.subtype, c.bounds, nullptr, nullptr);
    // The end points are written straight into the fraction array, past the methods that derive
    // them, so a row can set a distance of 0.0000005, which whole pointer coordinates could not
    // give in these bounds.
    if (s.shapeType == DS_SHAPE_LINE) {
      ASSERT_EQ(s.pointCount, 2) << c.name;
      s.m_pPoint[0] = c.p0;
      s.m_pPoint[1] = c.p1;
    }
    EXPECT_EQ(s.CreateDone({0, 0}), c.kept) << c.name;
  }

  CDsDrawingShape stroke(&doc_, nullptr);
  stroke.S_Create(1, {0, 0, 0, 0}, nullptr, nullptr);
  stroke.AddPoint(0, {100, 40});
  // The flag 1 keeps the fractions derived from the empty start rectangle, so they are out of date
  // at this point. The values of 1.0 checked below can therefore only come from CreateDone, which
  // divides the raw point again: 100 / 100 and 40 / 40.
  stroke.SetShapeBounds({0, 0, 100, 40}, 1);
  ASSERT_TRUE(stroke.CreateDone({0, 0}));
  EXPECT_DOUBLE_EQ(stroke.m_pPoint[2].x, 1.0) << "fractions rebuilt against the final bounds";
  EXPECT_DOUBLE_EQ(stroke.m_pPoint[2].y, 1.0);
}

// The single point of a round rectangle holds the corner size and not a place on the page. The
// bounds are 400 by 200, so a quarter is 100 by 50.
TEST_F(DsShapeCreateTest, RoundRectangleCornersAreAQuarterOfItsSize) {
  CDsDrawingShape s(&doc_, nullptr);
  s.S_Create(5, {1000, 1000, 1400, 1200}, nullptr, nullptr);
  ASSERT_EQ(s.shapeType, DS_SHAPE_ROUND_RECT);
  ASSERT_EQ(s.pointCount, 1);
  DsPoint corner{};
  // Mapping normally adds the left edge of the bounds: in the next test 0.5 within 1000..1400
  // gives 1200. Here the result is the bare size 100 and not 1100, so callers must not treat it as
  // a position.
  MapPointsToRect(&s.shapeBounds, s.m_pPoint, 1, &corner);
  EXPECT_EQ(corner.x, 100);
  EXPECT_EQ(corner.y, 50);
}

// A shape keeps raw points and fractions of its bounds side by side. Flag 0 recomputes the
// fractions from the raw points, 100 / 200 = 0.5. Flag 1 leaves them alone, so the drawing moves
// and scales with the new bounds: 1000 + 0.5 * 400 = 1200.
TEST_F(DsShapeCreateTest, BoundsFollowRawPointsUnlessKept) {
  CDsDrawingShape s(&doc_, nullptr);
  s.S_Create(1, {0, 0, 0, 0}, nullptr, nullptr);
  s.AddPoint(0, {100, 100});
  s.SetShapeBounds({0, 0, 200, 200}, 0);
  EXPECT_DOUBLE_EQ(s.m_pPoint[2].x, 0.5) << "re-derived from the raw point";
  s.SetShapeBounds({1000, 1000, 1400, 1400}, 1);
  EXPECT_DOUBLE_EQ(s.m_pPoint[2].x, 0.5) << "kept: the drawing moves with its bounds";
  DsPoint mapped{};
  MapPointsToRect(&s.shapeBounds, &s.m_pPoint[2], 1, &mapped);
  EXPECT_EQ(mapped.x, 1200);
}

// A line has its two points from the start, and S_Create must give them a value although the
// rectangle has no size to divide by.
TEST_F(DsShapeCreateTest, LineEndFollowsThePointer) {
  CDsDrawingShape s(&doc_, nullptr);
  s.S_Create(9, {100, 100, 100, 100}, nullptr, nullptr);
  ASSERT_EQ(s.pointCount, 2);
  EXPECT_DOUBLE_EQ(s.m_pPoint[0].x, 1.0) << "an empty start rectangle gives 1.0";
  // The bounds come first because SetLineEndPoint stores a fraction of them: (300 - 100) / 200 =
  // 1.0 and (150 - 100) / 100 = 0.5.
  s.SetShapeBounds({100, 100, 300, 200}, 0);
  s.SetLineEndPoint({300, 150});
  EXPECT_DOUBLE_EQ(s.m_pPoint[1].x, 1.0);
  EXPECT_DOUBLE_EQ(s.m_pPoint[1].y, 0.5);
}

// There is no S_Create here, so the shape starts without points. Unlike AddPoint, SelectAddPoint
// does not double the first one. One point draws nothing, two draw a line, three a polyline.
TEST_F(DsShapeCreateTest, SelectionOutlineAddsOnePointPerCall) {
  CDsDrawingShape s(&doc_, nullptr);
  s.SetShapeBounds({0, 0, 100, 100}, 1);
  s.SelectAddPoint(3, {100, 100});
  EXPECT_EQ(s.pointCount, 1);
  EXPECT_TRUE(g_calls.empty());
  s.SelectAddPoint(3, {50, 50});
  s.SelectAddPoint(3, {0, 0});
  EXPECT_EQ(s.pointCount, 3);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"line", "poly3"}));
  EXPECT_DOUBLE_EQ(s.m_pPoint[1].x, 0.5);
}

TEST_F(DsShapeCreateTest, SubtypeFourteenMakesAShapeThatDrawsNothing) {
  CDsDrawingShape s(&doc_, nullptr);
  s.S_Create(14, {0, 0, 100, 100}, nullptr, nullptr);
  EXPECT_EQ(s.shapeType, DS_SHAPE_NONE);
  s.Render(3, false);
  s.Render(3, true);
  EXPECT_TRUE(g_calls.empty());
}

// ---- the redraw timer --------------------------------------------------------

class FakeModel : public IDsDrawTimerTarget {
 public:
  // An expiring label raises the delay request inside the check. The timer has to run this check
  // before it asks TakeDelayDraw, or the hidden label would stay on screen for one more interval.
  void AnnoNameInvisibleCheck() override {
    ++checks;
    if (label_expires) {
      label_expires = false;
      delay = true;
    }
  }
  // Reads and clears the request in one step, so one request leads to one redraw however many
  // ticks follow.
  bool TakeDelayDraw() override {
    const bool due = delay;
    delay = false;
    return due;
  }
  void RedrawCurrentPage() override { ++redraws; }
  int checks = 0;
  int redraws = 0;
  bool delay = false;
  bool label_expires = false;
};

class DrawTimerTest : public ::testing::Test {
 protected:
  // The manual clock is put in place before the engine exists, so the engine never runs on real
  // time in these tests.
  void SetUp() override {
    clock_use_.use(&clock_);
    engine_ = new MC_Attached_Server_Engine("NC");
    engine_->set_timeout(50, 0);
  }
  // The engine goes while the manual clock is still installed, because the members are destroyed
  // after TearDown.
  void TearDown() override { delete engine_; }
  // Moves the clock and then runs one engine cycle on the test's own thread. Any tick that is due
  // has finished when this returns, so the counters can be read without waiting.
  void Beat(uint32_t ms) {
    clock_.AdvanceMs(ms);
    engine_->heartbeat();
  }
  // Declared before clock_use_, so that it is destroyed after it and the scoped installation never
  // refers to a dead clock.
  platform::os::ManualClock clock_{5000000, platform::os::ManualClock::kSleepAdvances};
  MC_Scoped_Clock clock_use_;
  MC_Attached_Server_Engine* engine_ = nullptr;
};

TEST_F(DrawTimerTest, TicksEveryIntervalAndRedrawsOnlyWhenDue) {
  FakeModel model;
  CDrawTimer* timer = new CDrawTimer(engine_, &model);
  Beat(0);  // the engine's first cycle: intervals count from here
  ASSERT_EQ(timer->Start(100), MC_RESULT_OK);
  EXPECT_STREQ(timer->engine_name(), "NC");
  // 99 ms and then 1 ms test the limit from both sides: no tick just before the interval is over,
  // one as soon as it is.
  Beat(99);
  EXPECT_EQ(model.checks, 0);
  Beat(1);
  EXPECT_EQ(model.checks, 1);
  EXPECT_EQ(model.redraws, 0) << "nothing due: nothing drawn";
  model.delay = true;
  Beat(100);
  EXPECT_EQ(model.redraws, 1);
  EXPECT_FALSE(model.delay) << "the request is taken";
  model.label_expires = true;
  Beat(100);
  EXPECT_EQ(model.redraws, 2) << "a label hidden by this tick is drawn by this tick";
  Beat(100);
  EXPECT_EQ(model.checks, 4);
  EXPECT_EQ(model.redraws, 2);

  // A request is left pending after Stop and two full intervals pass. A timer that was still
  // scheduled would raise the check count above 4.
  timer->Stop();
  model.delay = true;
  Beat(100);
  Beat(100);
  EXPECT_EQ(model.checks, 4) << "a stopped timer calls the model no more";
  // The timer is reference counted, so the test gives up its reference instead of deleting it, and
  // does so before TearDown deletes the engine.
  timer->release_reference();
}

// A model whose ticks another thread waits for.
class CountingModel : public IDsDrawTimerTarget {
 public:
  // Runs on the engine's thread. The lock guards the counter, which the test thread reads in
  // WaitForTicks.
  void AnnoNameInvisibleCheck() override {
    std::lock_guard<std::mutex> hold(mutex);
    ++ticks;
    ticked.notify_all();
  }
  // A redraw is due on each tick, so each tick goes the whole way to RedrawCurrentPage and touches
  // the model's heap memory there.
  bool TakeDelayDraw() override { return true; }
  void RedrawCurrentPage() override { ++page[0]; }
  // The condition is checked under the lock before sleeping, so ticks that came earlier are not
  // missed. After 20 seconds it returns false, and a dead engine thread fails the test instead of
  // hanging it.
  bool WaitForTicks(int count) {
    std::unique_lock<std::mutex> hold(mutex);
    return ticked.wait_for(hold, std::chrono::seconds(20), [&] { return ticks >= count; });
  }
  std::mutex mutex;
  std::condition_variable ticked;
  int ticks = 0;
  std::vector<int> page = std::vector<int>(1, 0);
};

TEST(DrawTimerThreadTest, StopFromAnotherThreadLetsTheModelGoAtOnce) {
  MC_Detached_Server_EngineEx* engine = new MC_Detached_Server_EngineEx("DS_DRAW_TIMER_NC");
  engine->set_timeout(1, 1);
  ASSERT_EQ(engine->init(1), MC_RESULT_OK);
  ASSERT_TRUE(engine->start());
  // Allocated on the heap so that it can be deleted while the engine thread is still running,
  // which is the situation under test.
  CountingModel* model = new CountingModel();
  CDrawTimer* timer = new CDrawTimer(engine, model);
  ASSERT_EQ(timer->Start(1), MC_RESULT_OK);
  ASSERT_TRUE(model->WaitForTicks(3)) << "the engine thread ticks";
  timer->Stop();
  // A tick that ran after Stop would touch the freed model (a sanitizer
  // report); Stop waited for a tick in progress.
  delete model;
  timer->release_reference();
  // The engine thread is stopped before the engine is deleted, as it would otherwise run on a
  // freed object.
  engine->stop(5000);
  delete engine;
}

}  // namespace ds_shape_create_test
