// Test helpers of the document model: a callback receiver that records
// every report, and a fixture that runs the model on a virtual clock with
// a test-beaten "NC" engine and a started drawing layer.
#ifndef DATACONF_DOCFORMAT_TESTING_DS_FORMAT_TEST_UTIL_H
#define DATACONF_DOCFORMAT_TESTING_DS_FORMAT_TEST_UTIL_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/drawsurface/testing/surface_test_util.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/mc_server_engine.h"

namespace ds_testing {

// One recorded report. pageId is 0 for reports without a page, and ids holds either annotation ids
// or the report's single value, such as a colour or a flag.
struct FormatCall {
  std::string name;
  uint32_t docId;
  uint32_t pageId;
  std::vector<uint32_t> ids;
};

// Turns the model's callbacks into a list that tests can query. The recording callbacks go through
// Add, which takes the lock, so reports and queries may come from different threads.
class RecordingFormatCB : public IDsFormatCB {
 public:
  void OnDocDelete(uint32_t docId) override { Add({"OnDocDelete", docId, 0, {}}); }
  void OnPageDelete(uint32_t docId, uint32_t pageId) override { Add({"OnPageDelete", docId, pageId, {}}); }
  // Only the fact of the notice is kept; pixels and sizes are dropped.
  void OnSurfaceDataNotify(uint32_t docId, uint32_t pageId, const uint8_t*, int32_t, int32_t, uint32_t) override {
    Add({"OnSurfaceDataNotify", docId, pageId, {}});
  }
  void Reserved5() override {}
  void OnCurrentPageChange(uint32_t docId, uint32_t pageId) override {
    Add({"OnCurrentPageChange", docId, pageId, {}});
  }
  void OnNewAnnot(uint64_t, uint32_t docId, uint32_t pageId, const uint32_t* ids, uint32_t count) override {
    // Copies the ids during the call, so the record does not depend on the caller's array; a count
    // of 0 gives an empty list.
    Add({"OnNewAnnot", docId, pageId, std::vector<uint32_t>(ids, ids + count)});
  }
  void OnAnnotsEdit(uint64_t, uint32_t docId, uint32_t pageId, const uint32_t* ids, uint32_t count,
                    uint32_t) override {
    Add({"OnAnnotsEdit", docId, pageId, std::vector<uint32_t>(ids, ids + count)});
  }
  void OnAnnotsDelete(uint64_t, uint32_t docId, uint32_t pageId, const uint32_t* ids, uint32_t count) override {
    Add({"OnAnnotsDelete", docId, pageId, std::vector<uint32_t>(ids, ids + count)});
  }
  void OnViewChange(uint32_t docId, uint16_t zoomType, float) override {
    // The zoom type is stored as ids[0], and the float is not recorded.
    Add({"OnViewChange", docId, 0, {zoomType}});
  }
  void OnPageOrgChange(uint32_t docId, uint32_t pageId, DsPoint) override {
    Add({"OnPageOrgChange", docId, pageId, {}});
  }
  void OnPageRotate(uint32_t docId, uint32_t pageId, uint8_t) override { Add({"OnPageRotate", docId, pageId, {}}); }
  void OnPageBgColor(uint32_t docId, uint32_t pageId, uint32_t colour) override {
    Add({"OnPageBgColor", docId, pageId, {colour}});
  }
  void OnDocPageSize(uint32_t docId, int32_t, int32_t, uint32_t flag) override {
    Add({"OnDocPageSize", docId, 0, {flag}});
  }
  bool IsAnnoUserValid(uint64_t) override { return userValid; }
  void OnPageHeaderUpdate(uint32_t docId, uint32_t pageId, uint32_t flag) override {
    Add({"OnPageHeaderUpdate", docId, pageId, {flag}});
  }
  void OnAnnoGetUserName(void*, void*) override {}
  void OnAnnoAddAnnotNameDisPlay(AnnotNameInfo* info) override {
    // ids[0] is the annotation and ids[1] the creator's number cut to its low 32 bits.
    Add({"OnAnnoAddAnnotNameDisPlay", info->docId, info->pageId,
         {info->annotId, static_cast<uint32_t>(info->creatorUserNo)}});
  }

  // Returns a copy, so a test can walk through it while further reports arrive.
  std::vector<FormatCall> Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  std::vector<FormatCall> Named(const std::string& name) {
    std::vector<FormatCall> found;
    // Locking is left to Calls(): std::mutex is not recursive, so holding lock_ here as well would
    // deadlock.
    for (const FormatCall& call : Calls()) {
      if (call.name == name) found.push_back(call);
    }
    return found;
  }
  size_t Count(const std::string& name) { return Named(name).size(); }
  // What IsAnnoUserValid answers.
  bool userValid = true;
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
  }

 private:
  void Add(FormatCall call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(std::move(call));
  }
  std::mutex lock_;
  std::vector<FormatCall> calls_;
};

// The model's timer ticks on "NC", beaten here by Beat on the virtual clock.
class FormatTest : public surface_testing::SurfaceTest {
 protected:
  void SetUp() override {
    SurfaceTest::SetUp();
    // The virtual clock is put in place before the engine is made and beaten for the first time.
    clock_use_.use(&clock_);
    engine_ = new MC_Attached_Server_Engine(MC_NC_ENGINE_NAME);
    engine_->set_timeout(50, 0);
    engine_->heartbeat();
  }
  void TearDown() override {
    // The model goes before the engine, because its timer ticks on that engine.
    if (format_ != nullptr) DestroyDsFormat(format_);
    format_ = nullptr;
    delete engine_;
    SurfaceTest::TearDown();
  }
  // Keeps the model in format_ for TearDown to destroy. There is one slot, so call this once per
  // test; the callback must live until TearDown.
  CDsFormat* Make(IDsFormatCB* callback, uint32_t my_user_id = 7) {
    format_ = static_cast<CDsFormat*>(CreateDsFormat(callback, my_user_id, 0xFF0000FF, 100, false, true, true));
    return format_;
  }
  void Beat(uint32_t advance_ms) {
    // Time moves first, so the heartbeat sees the new time. Beat(500) is one heartbeat after 500
    // ms, not several along the way.
    clock_.AdvanceMs(advance_ms);
    engine_->heartbeat();
  }

  platform::os::ManualClock clock_{1000000, platform::os::ManualClock::kSleepAdvances};
  // Declared after clock_, so it is destroyed before the clock it refers to.
  MC_Scoped_Clock clock_use_;
  MC_Attached_Server_Engine* engine_ = nullptr;
  CDsFormat* format_ = nullptr;
  // As a fixture member it outlives TearDown, so reports made while the model is destroyed still
  // find a live receiver.
  RecordingFormatCB cb_;
};

}  // namespace ds_testing

#endif  // DATACONF_DOCFORMAT_TESTING_DS_FORMAT_TEST_UTIL_H
