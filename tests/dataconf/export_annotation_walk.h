// What participant 1 of the export end-to-end run does with annotation and
// documents, once its conference is joined through the relay: three
// application threads annotate at once through the wuj_conf_annotation_
// exports (a laser pointer each: one on the whiteboard, two on the shared
// screens of two sharers), and a document walk through the wuj_conf_ds_
// exports (new document, new page, current page, page information, zoom,
// surface lock and unlock). The components are the recording fakes; a
// hook records, on the thread that calls them, what they were handed.
#ifndef TESTS_DATACONF_EXPORT_ANNOTATION_WALK_H
#define TESTS_DATACONF_EXPORT_ANNOTATION_WALK_H

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/testing/fake_components.h"

namespace export_walk {

class ExportAnnotationWalk {
 public:
  // Installs the hook and the fakes' answers; before the conference starts.
  explicit ExportAnnotationWalk(dc_testing::FakeComponentScript* fakes) {
    fakes->on_call = [this](const dc_testing::ComponentCall& call) { OnCall(call); };
    fakes->SetResult(IID_COMPONENT_WB, "LockSurfaceBmp", reinterpret_cast<uintptr_t>(m_bitmap));
  }

  // Three threads at once; true when every call answered 0 and the fakes
  // saw each thread's calls on "MAIN" in the order it made them.
  bool Annotate(uint64_t handle) {
    std::vector<std::thread> threads;
    bool answered[kThreads] = {};
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([this, handle, t, &answered] { answered[t] = Stroke(handle, t); });
    }
    for (std::thread& thread : threads) thread.join();
    bool ok = true;
    for (int t = 0; t < kThreads; ++t) {
      const std::string thread = "thread " + std::to_string(t);
      if (!answered[t]) ok = Fail(thread + ": a call did not answer 0");
      if (Seen(t) != Expected(t)) ok = Fail(thread + ": the calls arrived out of order or elsewhere");
    }
    return ok;
  }

  bool WalkDocument(uint64_t handle) {
    const uint64_t user = 1001;
    uint32_t doc = 0, page = 0;
    WujDsPageInfo info;
    std::memset(&info, 0, sizeof(info));
    int32_t width = 0, height = 0;
    bool ok = Expect(wuj_conf_ds_new_doc(handle, IID_COMPONENT_WB, &doc) == WUJ_CONF_OK && doc == kDoc, "new doc");
    ok = Expect(wuj_conf_ds_new_page(handle, user, IID_COMPONENT_WB, doc, 1280, 720, &page) == WUJ_CONF_OK &&
                    page == kPage,
                "new page") && ok;
    ok = Expect(wuj_conf_ds_set_current_page(handle, user, IID_COMPONENT_WB, doc, page, 1) == WUJ_CONF_OK,
                "current page") && ok;
    ok = Expect(wuj_conf_ds_get_pageinfo(handle, IID_COMPONENT_WB, doc, page, &info) == WUJ_CONF_OK &&
                    info.frame_width == 19200 && info.frame_height == 10800,
                "page information") && ok;
    ok = Expect(wuj_conf_ds_set_zoom(handle, IID_COMPONENT_WB, doc, 1, 150, 1, 0) == WUJ_CONF_OK, "zoom") && ok;
    void* bitmap = wuj_conf_ds_lock_surfacebmp(handle, IID_COMPONENT_WB, &width, &height);
    ok = Expect(bitmap == m_bitmap && width == 1280 && height == 720, "lock") && ok;
    wuj_conf_ds_unlock_surfacebmp(handle, IID_COMPONENT_WB);
    const std::vector<std::string> expected = {
        "CreateWhiteboard main",
        "CreateWhiteboardPage 7 1280 720 main",
        "SetCurrentPage 7 70 1 main",
        "GetPageInfo 7 70 main",
        "SetZoom 7 1 150 1 0 main",
        "LockSurfaceBmp caller",
        "UnlockSurfaceBmp caller",
    };
    if (Seen(kWalk) != expected) ok = Fail("the walk reached the component otherwise");
    return ok;
  }

 private:
  static constexpr int kThreads = 3;
  static constexpr int kPoints = 40;
  static constexpr int kWalk = kThreads;  // the walk's own record
  static constexpr uint32_t kDoc = 7;
  static constexpr uint32_t kPage = 70;

  // Thread t: 0 on the whiteboard, 1 and 2 on the screens of sharers 2001
  // and 2002.
  static int32_t Com(int t) { return t == 0 ? IID_COMPONENT_WB : IID_COMPONENT_AS; }
  static uint64_t User(int t) { return 2000u + static_cast<uint64_t>(t); }

  bool Stroke(uint64_t handle, int t) {
    bool ok = wuj_conf_annotation_laserpointer_start(handle, User(t), Com(t), {1280, 720}, 1, static_cast<uint32_t>(t),
                                                     0, nullptr, 0, 0, 0, {0, 0}) == WUJ_CONF_OK;
    for (int i = 0; i < kPoints; ++i) {
      ok = wuj_conf_annotation_laserpointer_moveto(handle, User(t), Com(t), {t, i}) == WUJ_CONF_OK && ok;
    }
    return wuj_conf_annotation_laserpointer_stop(handle, User(t), Com(t)) == WUJ_CONF_OK && ok;
  }

  std::vector<std::string> Expected(int t) const {
    std::vector<std::string> calls = {"start main"};
    for (int i = 0; i < kPoints; ++i) calls.push_back("move " + std::to_string(t) + " " + std::to_string(i) + " main");
    calls.push_back("stop main");
    return calls;
  }

  // Called by the fakes: on "MAIN", or on the caller's thread for the
  // surface lock.
  void OnCall(const dc_testing::ComponentCall& call) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    const std::string where = std::string(name) == "MEETING_MAIN" ? " main" : " caller";
    const std::vector<uint64_t>& a = call.args;
    int owner = -1;
    std::string text;
    if (call.op == "LaserPointerStart" || call.op == "SH_LaserPointerStart") {
      owner = call.com_id == IID_COMPONENT_WB ? 0 : static_cast<int>(a[0] - 2000);
      text = "start";
    } else if (call.op == "LaserPointerMove") {  // the point by value
      owner = 0;
      text = "move " + std::to_string(static_cast<int32_t>(a[0])) + " " + std::to_string(static_cast<int32_t>(a[0] >> 32));
    } else if (call.op == "SH_LaserPointerMove") {  // the point by address
      owner = static_cast<int>(a[0] - 2000);
      const WujConfPoint* point = reinterpret_cast<const WujConfPoint*>(a[1]);
      text = "move " + std::to_string(point->x) + " " + std::to_string(point->y);
    } else if (call.op == "LaserPointerStop" || call.op == "SH_LaserPointerStop") {
      owner = call.com_id == IID_COMPONENT_WB ? 0 : static_cast<int>(a[0] - 2000);
      text = "stop";
    } else if (call.com_id == IID_COMPONENT_WB) {
      owner = kWalk;
      text = Walked(call);
    }
    if (owner < 0 || owner > kWalk || text.empty()) return;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_seen.push_back({owner, text + where});
  }

  // The walk's calls with their values; the component's out-values written
  // as the document model would.
  std::string Walked(const dc_testing::ComponentCall& call) {
    const std::vector<uint64_t>& a = call.args;
    if (call.op == "CreateWhiteboard") {
      *reinterpret_cast<uint32_t*>(a[0]) = kDoc;
      return call.op;
    }
    if (call.op == "CreateWhiteboardPage") {
      *reinterpret_cast<uint32_t*>(a[1]) = kPage;
      return call.op + " " + std::to_string(a[0]) + " " + std::to_string(a[2]) + " " + std::to_string(a[3]);
    }
    if (call.op == "SetCurrentPage") return Joined(call, 3);
    if (call.op == "GetPageInfo") {
      WujDsPageInfo* info = reinterpret_cast<WujDsPageInfo*>(a[2]);
      info->frame_width = 19200;  // 1280 pixels of 15 twips
      info->frame_height = 10800;
      return Joined(call, 2);
    }
    if (call.op == "SetZoom") return Joined(call, 5);
    if (call.op == "LockSurfaceBmp") {
      *reinterpret_cast<int32_t*>(a[0]) = 1280;
      *reinterpret_cast<int32_t*>(a[1]) = 720;
      return call.op;
    }
    if (call.op == "UnlockSurfaceBmp") return call.op;
    return "";
  }

  static std::string Joined(const dc_testing::ComponentCall& call, size_t count) {
    std::string text = call.op;
    for (size_t i = 0; i < count && i < call.args.size(); ++i) text += " " + std::to_string(call.args[i]);
    return text;
  }

  std::vector<std::string> Seen(int owner) {
    std::vector<std::string> calls;
    std::lock_guard<std::mutex> hold(m_mutex);
    for (const auto& seen : m_seen) {
      if (seen.first == owner) calls.push_back(seen.second);
    }
    return calls;
  }

  static bool Expect(bool done, const char* step) { return done || Fail(step); }
  static bool Fail(const std::string& what) {
    fprintf(stderr, "annotation walk: %s\n", what.c_str());
    return false;
  }

  uint8_t m_bitmap[64] = {};
  std::mutex m_mutex;
  std::vector<std::pair<int, std::string>> m_seen;
};

}  // namespace export_walk

#endif  // TESTS_DATACONF_EXPORT_ANNOTATION_WALK_H
