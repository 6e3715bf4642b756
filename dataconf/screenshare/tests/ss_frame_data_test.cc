// The frame ring in both layouts: slot choice by state and wrapped tick,
// the once-per-batch callback, and the sharer slot's lock hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "support/testing/alloc_counter.h"

namespace ss_frame_data_test {

// Exercises CSsFrameData in its two layouts, chosen by the last argument of InitBuffer: false
// gives three viewer slots, true a sharer slot guarded by a lock. A picture goes through
// GetFrameToInsert, SetFrameInserted, GetFrameToHandle and SetFrameHandled, moving its slot from
// EMPTY to READY, HANDLING and HANDLED. Some tests run this cycle, while others write states and
// times straight into the slots to set up a situation. Template describes a 16 x 8 I420 picture,
// which needs 192 bytes, and leaves the buffer size to the caller.
SsFrameSlot Template(uint32_t size) {
  SsFrameSlot tmpl{};
  tmpl.dwSize = size;
  tmpl.dwWidth = 16;
  tmpl.dwHeight = 8;
  tmpl.dwBitCount = 12;
  tmpl.dwLineSize = 16;
  tmpl.dwFormat = SS_FRAME_FORMAT_I420;
  return tmpl;
}

// `owner` is the pointer given to InitBuffer, here the fixture's calls_. The counter is atomic, so
// the count holds whichever thread makes the call.
int CountCalls(void* owner, int) {
  static_cast<std::atomic<int>*>(owner)->fetch_add(1);
  return 0;
}

// Whether another thread finds the slot lock free.
bool FreeElsewhere(CSsFrameData& ring) {
  // The question is asked from a second thread because the caller may itself be the holder. The
  // join comes before the read, so the plain bool needs no further synchronisation.
  bool free = false;
  std::thread probe([&] { free = ring.IsSlotLockFree(); });
  probe.join();
  return free;
}

// The ring gets the address of calls_, which is declared before ring_ and therefore destroyed
// after it.
class ViewerRing : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ring_.InitBuffer(&calls_, &CountCalls, Template(256), false), SS_OK); }
  // Puts the three slots into the given states and times.
  void Arrange(const uint32_t states[3], const uint32_t times[3]) {
    // Writes into the slots directly, so no update callback runs and none of the ring's own calls
    // see the change. The three slots lie next to each other, which is why GetFirstSlot() + i
    // reaches them.
    for (int i = 0; i < 3; ++i) {
      SsFrameSlot* slot = ring_.GetFirstSlot() + i;
      slot->dwState = states[i];
      slot->dwTime = times[i];
    }
  }
  SsFrameSlot* Slot(int i) { return ring_.GetFirstSlot() + i; }
  std::atomic<int> calls_{0};
  CSsFrameData ring_;
};

// Slot 2 has the earliest time, 5, but is being drawn and must not be touched, so the choice falls
// on the older READY slot. Overwriting an undrawn picture is logged, and the slot turns EMPTY so
// that the drawing side cannot take it while it is being written.
TEST_F(ViewerRing, FastDecoderOverwritesTheOldestUndrawnPicture) {
  const uint32_t states[3] = {SS_FRAME_STATE_READY, SS_FRAME_STATE_READY, SS_FRAME_STATE_HANDLING};
  const uint32_t times[3] = {10, 20, 5};
  Arrange(states, times);
  mc_testing::LogCapture log;
  SsFrameSlot* insert = ring_.GetFrameToInsert();
  EXPECT_EQ(insert, Slot(0)) << "the t=10 slot is the one to overwrite";
  EXPECT_EQ(log.Count("SS_FRAME_STATE_READY pBuffer="), 1u);
  EXPECT_EQ(insert->dwState, SS_FRAME_STATE_EMPTY);
  SsFrameSlot* handle = ring_.GetFrameToHandle();
  EXPECT_EQ(handle, Slot(1)) << "the one READY slot left is drawn";
  EXPECT_EQ(handle->dwState, SS_FRAME_STATE_HANDLING);
}

TEST_F(ViewerRing, UndrawnPicturesAreDrawnOldestFirstEachOnce) {
  // A burst (pictures decoded together) is drawn picture by picture.
  const uint32_t states[3] = {SS_FRAME_STATE_READY, SS_FRAME_STATE_READY, SS_FRAME_STATE_READY};
  const uint32_t times[3] = {25, 15, 20};
  Arrange(states, times);
  // Times 25, 15 and 20 belong to slots 0, 1 and 2, so drawing by age visits slots 1, 2 and 0.
  for (int expected : {1, 2, 0}) {
    EXPECT_TRUE(ring_.HasReadyFrame());
    SsFrameSlot* taken = ring_.GetFrameToHandle();
    ASSERT_EQ(taken, Slot(expected));
    EXPECT_EQ(taken->bRepeat, 0);
    EXPECT_EQ(ring_.SetFrameHandled(taken), SS_OK);
  }
  EXPECT_FALSE(ring_.HasReadyFrame());
  // With nothing READY left, the handled picture with the latest time, t=25 in slot 0, is handed
  // out again and marked with bRepeat.
  EXPECT_EQ(ring_.GetFrameToHandle(), Slot(0)) << "then the newest repeats";
  EXPECT_EQ(Slot(0)->bRepeat, 1);
}

// With equal times the tick cannot decide, so the ring has to keep the order of insertion by other
// means. The byte written into each buffer tells the pictures apart whatever slots they land in.
TEST_F(ViewerRing, PicturesOfOneMillisecondGoOutInInsertionOrder) {
  for (uint8_t mark : {1, 2, 3}) {
    SsFrameSlot* slot = ring_.GetFrameToInsert();
    ASSERT_NE(slot, nullptr);
    slot->pBuffer[0] = mark;
    slot->dwTime = 7;
    ASSERT_EQ(ring_.SetFrameInserted(slot), SS_OK);
  }
  for (uint8_t mark : {1, 2, 3}) {
    SsFrameSlot* taken = ring_.GetFrameToHandle();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->pBuffer[0], mark);
    EXPECT_EQ(ring_.SetFrameHandled(taken), SS_OK);
  }
  EXPECT_FALSE(ring_.HasReadyFrame());
}

TEST_F(ViewerRing, HandlingAPictureRetiresOlderReadyOnes) {
  const uint32_t states[3] = {SS_FRAME_STATE_READY, SS_FRAME_STATE_READY, SS_FRAME_STATE_EMPTY};
  const uint32_t times[3] = {15, 20, 0};
  Arrange(states, times);
  SsFrameSlot* taken = ring_.GetFrameToHandle();
  ASSERT_EQ(taken, Slot(0));
  Slot(2)->dwState = SS_FRAME_STATE_READY;  // stamped before t=15, inserted during the draw
  Slot(2)->dwTime = 10;
  // Handling compares the READY slots with the finished picture's time, 15: the 10 is earlier and
  // is retired undrawn, the 20 is later and stays.
  EXPECT_EQ(ring_.SetFrameHandled(taken), SS_OK);
  EXPECT_EQ(Slot(2)->dwState, SS_FRAME_STATE_HANDLED) << "t=10 would be drawn after t=15";
  EXPECT_EQ(Slot(0)->dwState, SS_FRAME_STATE_HANDLED);
  EXPECT_EQ(Slot(1)->dwState, SS_FRAME_STATE_READY) << "t=20 is still to be drawn";
}

TEST_F(ViewerRing, WithoutReadyPicturesTheNewestHandledOneRepeats) {
  const uint32_t states[3] = {SS_FRAME_STATE_HANDLED, SS_FRAME_STATE_HANDLED, SS_FRAME_STATE_EMPTY};
  const uint32_t times[3] = {40, 30, 0};
  Arrange(states, times);
  SsFrameSlot* again = ring_.GetFrameToHandle();
  ASSERT_EQ(again, Slot(0));
  EXPECT_EQ(again->bRepeat, 1);
  EXPECT_EQ(ring_.SetFrameHandled(again), SS_OK);
  // The repeat mark lasts for one hand-out, and the slot returns to HANDLED, from where it can be
  // repeated again.
  EXPECT_EQ(again->bRepeat, 0);
  EXPECT_EQ(again->dwState, SS_FRAME_STATE_HANDLED);
  const uint32_t none[3] = {SS_FRAME_STATE_EMPTY, SS_FRAME_STATE_EMPTY, SS_FRAME_STATE_HANDLING};
  Arrange(none, times);
  // An EMPTY slot holds no picture and a HANDLING one is already taken, so there is nothing to
  // give out.
  EXPECT_EQ(ring_.GetFrameToHandle(), nullptr);
}

// The annotation layer takes the newest picture for its background while
// the drawing task wants to repeat: the older picture drawn before must
// not come back after it. Once the layer hands it back, it repeats.
TEST_F(ViewerRing, TheDrawingTaskNeverRepeatsAnOlderPictureThanOneTakenElsewhere) {
  const uint32_t states[3] = {SS_FRAME_STATE_HANDLED, SS_FRAME_STATE_READY, SS_FRAME_STATE_EMPTY};
  const uint32_t times[3] = {30, 40, 0};
  Arrange(states, times);
  SsFrameSlot* background = ring_.GetFrameToHandle();
  ASSERT_EQ(background, Slot(1)) << "the annotation layer takes t=40";
  // GetFrameToDraw answers null here instead of falling back to the handled t=30, because the
  // newer t=40 is out with another user. The caller must therefore expect null even while the ring
  // holds a picture.
  EXPECT_EQ(ring_.GetFrameToDraw(), nullptr) << "t=30 would be drawn after t=40";
  EXPECT_EQ(Slot(0)->dwState, SS_FRAME_STATE_HANDLED);
  EXPECT_EQ(ring_.SetFrameHandled(background), SS_OK);
  SsFrameSlot* again = ring_.GetFrameToDraw();
  ASSERT_EQ(again, Slot(1)) << "then t=40 repeats";
  EXPECT_EQ(ring_.SetFrameHandled(again), SS_OK);
  // While t=40 is taken again, a newer undrawn picture is drawn at once.
  ASSERT_EQ(ring_.GetFrameToHandle(), Slot(1));
  // Set by hand in place of an insert. Being later than the t=40 still out, this picture breaks no
  // order.
  Slot(2)->dwState = SS_FRAME_STATE_READY;
  Slot(2)->dwTime = 50;
  EXPECT_EQ(ring_.GetFrameToDraw(), Slot(2)) << "a newer undrawn picture is drawn";
}

TEST_F(ViewerRing, OrderHoldsAcrossTheTickWrap) {
  // This is 0xFFFFFF00. Modulo 2^32, 15 - 0xFFFFFF00 is 271, so the second time is 271 ms later
  // although its number is far smaller; a plain comparison would reverse the two.
  const uint32_t beforeWrap = 0xFFFFFFFFu - 255;  // 256 ms before the wrap
  const uint32_t afterWrap = 15;                  // 16 ms after it
  const uint32_t states[3] = {SS_FRAME_STATE_READY, SS_FRAME_STATE_READY, SS_FRAME_STATE_HANDLING};
  const uint32_t times[3] = {afterWrap, beforeWrap, 0};
  Arrange(states, times);
  EXPECT_EQ(ring_.GetFrameToHandle(), Slot(1)) << "the slot before the wrap is drawn first";
  // Restores the states, since the take above has moved slot 1 to HANDLING and an insert could not
  // choose it.
  Arrange(states, times);
  EXPECT_EQ(ring_.GetFrameToInsert(), Slot(1)) << "the slot before the wrap is the older";
}

TEST_F(ViewerRing, ABatchOfInsertsCallsBackOnce) {
  for (int i = 0; i < 2; ++i) {
    SsFrameSlot* slot = ring_.GetFrameToInsert();
    ASSERT_NE(slot, nullptr);
    slot->dwTime = 100 + i;
    EXPECT_EQ(ring_.SetFrameInserted(slot), SS_OK);
  }
  // Nothing was taken between the two inserts, so the second belongs to the batch already
  // announced and makes no further call.
  EXPECT_EQ(calls_.load(), 1);
  // With a timeout of 0 this does not wait; it reports the update left pending by the inserts.
  EXPECT_EQ(ring_.WaitFrameUpdate(0), 1);
  SsFrameSlot* taken = ring_.GetFrameToHandle();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->dwTime, 100u) << "the older of the batch is drawn first";
  SsFrameSlot* slot = ring_.GetFrameToInsert();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(ring_.SetFrameInserted(slot), SS_OK);
  EXPECT_EQ(calls_.load(), 2) << "a take opens the next batch";
}

// A slot that is not one of the ring's own is refused by each of the three hand-back calls,
// whereas dropping null is accepted, so a caller may pass on a failed take.
TEST_F(ViewerRing, ForeignSlotsAreRefusedAndAllHandlingGivesNoSlot) {
  SsFrameSlot stranger{};
  EXPECT_EQ(ring_.SetFrameInserted(&stranger), SS_ERR_MISSING);
  EXPECT_EQ(ring_.SetFrameHandled(&stranger), SS_ERR_MISSING);
  EXPECT_EQ(ring_.DropFrame(&stranger), SS_ERR_MISSING);
  EXPECT_EQ(ring_.DropFrame(nullptr), SS_OK);
  const uint32_t states[3] = {SS_FRAME_STATE_HANDLING, SS_FRAME_STATE_HANDLING, SS_FRAME_STATE_HANDLING};
  const uint32_t times[3] = {1, 2, 3};
  Arrange(states, times);
  mc_testing::LogCapture log;
  EXPECT_EQ(ring_.GetFrameToInsert(), nullptr);
  EXPECT_EQ(log.Count("Get buffer NULL"), 1u);
  // Dropping makes slot 1 available again, and it is then the one slot not being handled.
  EXPECT_EQ(ring_.DropFrame(Slot(1)), SS_OK);
  EXPECT_EQ(ring_.GetFrameToInsert(), Slot(1));
}

TEST(SsFrameDataTest, SmallerSizeKeepsTheBuffersAndAllocatesNothing) {
  CSsFrameData ring;
  // The first call sets the capacity of 1024 bytes that the smaller size below has to reuse.
  ASSERT_EQ(ring.InitBuffer(nullptr, nullptr, Template(1024), false), SS_OK);
  uint8_t* first = ring.GetFirstSlot()->pBuffer;
  SsFrameSlot smaller = Template(512);
  smaller.dwWidth = 8;
  {
    // Counts allocations from here to the check at the end of the block, which covers the second
    // InitBuffer and one full insert and take cycle.
    rtc_testing::AllocScope scope;
    ASSERT_EQ(ring.InitBuffer(nullptr, nullptr, smaller, false), SS_OK);
    // Insert and take after the first InitBuffer allocate nothing.
    SsFrameSlot* slot = ring.GetFrameToInsert();
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(ring.SetFrameInserted(slot), SS_OK);
    SsFrameSlot* taken = ring.GetFrameToHandle();
    ASSERT_EQ(ring.SetFrameHandled(taken), SS_OK);
    EXPECT_EQ(scope.Count(), 0u);
  }
  EXPECT_EQ(ring.GetFirstSlot()->pBuffer, first);
  EXPECT_EQ(ring.GetFirstSlot()->dwWidth, 8u);
  // Capacity stays at what was allocated, while the described size drops to 512; the two must not
  // be confused when judging whether a picture fits.
  EXPECT_EQ(ring.GetCapacity(), 1024u);
  SsFrameSlot copy{};
  ring.CopyFrameBufferInfo(&copy);
  // The copy describes the picture but carries no pointer into the ring's memory.
  EXPECT_EQ(copy.pBuffer, nullptr);
  EXPECT_EQ(copy.dwSize, 512u);
}

TEST(SsFrameDataTest, AllocationFailureAnswersMemoryShort) {
  if (!rtc_testing::NothrowFailScope::Supported()) GTEST_SKIP() << "allocation failures cannot be forced here";
  CSsFrameData ring;
  // Created after the ring, so the forced failure covers the two InitBuffer calls and ends before
  // the ring is destroyed.
  rtc_testing::NothrowFailScope fail;
  EXPECT_EQ(ring.InitBuffer(nullptr, nullptr, Template(64), true), SS_ERR_ALLOC);
  EXPECT_EQ(ring.InitBuffer(nullptr, nullptr, Template(64), false), SS_ERR_ALLOC);
}

// The sharer slot's lock is held from GetFrameToInsert to SetFrameInserted and from a successful
// GetFrameToHandle to SetFrameHandled or DropFrame. A take that finds no picture must not keep it,
// or the next producer would wait for a release that never comes.
TEST(SsFrameDataTest, SharerSlotIsHeldUnderItsLockAndStaysUntilDropped) {
  CSsFrameData ring;
  ASSERT_EQ(ring.InitBuffer(nullptr, nullptr, Template(64), true), SS_OK);
  EXPECT_EQ(ring.GetFrameToHandle(), nullptr) << "a never-written slot";
  EXPECT_TRUE(FreeElsewhere(ring));

  SsFrameSlot* slot = ring.GetFrameToInsert();
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(FreeElsewhere(ring)) << "the producer holds the slot";
  slot->pBuffer[0] = 0x5A;
  ASSERT_EQ(ring.SetFrameInserted(slot), SS_OK);
  EXPECT_TRUE(FreeElsewhere(ring));
  // Handling does not use the picture up: the same slot with the same content can be taken again
  // until it is dropped.
  for (int pass = 0; pass < 3; ++pass) {
    SsFrameSlot* taken = ring.GetFrameToHandle();
    ASSERT_EQ(taken, slot) << "pass " << pass;
    EXPECT_EQ(taken->pBuffer[0], 0x5A);
    EXPECT_FALSE(FreeElsewhere(ring));
    ASSERT_EQ(ring.SetFrameHandled(taken), SS_OK);
    EXPECT_TRUE(FreeElsewhere(ring));
  }
  SsFrameSlot* taken = ring.GetFrameToHandle();
  // Dropping does two things at once: it releases the lock and discards the picture, so the next
  // take finds nothing.
  ASSERT_EQ(ring.DropFrame(taken), SS_OK);
  EXPECT_EQ(ring.GetFrameToHandle(), nullptr);
  EXPECT_TRUE(FreeElsewhere(ring));
  // A release without a hold leaves the lock alone.
  ring.CancelInsert();
  EXPECT_EQ(ring.SetFrameHandled(slot), SS_OK);
  EXPECT_TRUE(FreeElsewhere(ring));
  uint32_t w = 0, h = 0, bits = 0;
  EXPECT_EQ(ring.GetFrameBufferInfo(&w, &h, &bits), SS_OK);
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(bits, 12u);
}

}  // namespace ss_frame_data_test

namespace ss_frame_data_test {

// The owner's callback takes the picture itself: no lock of the ring may be
// held around the call (a take from inside it must neither block nor invert
// the slot lock and the callback lock).
struct TakingOwner {
  // Shared between the test and its callback. lockFreeElsewhere is overwritten by each call, so
  // after the loop it holds the answer from the last one.
  CSsFrameData* ring = nullptr;
  int taken = 0;
  bool lockFreeElsewhere = false;
};

int TakeInCallback(void* owner, int) {
  TakingOwner* self = static_cast<TakingOwner*>(owner);
  // Checked before the take, while this thread holds nothing of its own, so a lock found busy
  // would be one the ring kept around the callback.
  self->lockFreeElsewhere = FreeElsewhere(*self->ring);
  SsFrameSlot* slot = self->ring->GetFrameToHandle();
  if (slot != nullptr) {
    ++self->taken;
    self->ring->SetFrameHandled(slot);
  }
  return 0;
}

// Each insert is taken inside its own callback, which opens the next batch, so three inserts give
// three calls; two inserts without a take in between give just one. If the ring held a
// non-recursive lock during the call, the take would block here for good.
TEST(SsFrameDataTest, UpdateCallbackRunsWithoutTheRingsLocks) {
  CSsFrameData ring;
  TakingOwner owner;
  owner.ring = &ring;
  ASSERT_EQ(ring.InitBuffer(&owner, &TakeInCallback, Template(64), false), SS_OK);
  for (int i = 0; i < 3; ++i) {
    SsFrameSlot* slot = ring.GetFrameToInsert();
    ASSERT_NE(slot, nullptr);
    slot->dwTime = 10 + i;
    ASSERT_EQ(ring.SetFrameInserted(slot), SS_OK);
  }
  EXPECT_EQ(owner.taken, 3) << "every insert was taken from inside its callback";
  EXPECT_TRUE(owner.lockFreeElsewhere);
}

}  // namespace ss_frame_data_test
