// The screen-share exports for viewing, annotating, displays, cameras and
// the capture view, over the process's controller and its real "MAIN", with
// the recording conference logic, screen-share component and capture
// manager: the frame and each export reaching its operation, the argument
// tests that come before the frame, the copied records, the display walk
// and the capture view.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/testing/as_export_fixture.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_capture_mgr.h"
#include "dataconf/testing/fake_components.h"

namespace wuj_conf_as_view_export_test {

using dc_testing::ComponentCall;
using dc_testing::FakeCaptureMgr;

// Calls the wuj_conf_as_* exports as an application would and reads the effect from two recorders:
// components_ for operations reaching the sharing component, and capture_ for calls on the capture
// manager. Joined() brings one conference to the state in which the exports work, and most tests
// start from it. Results, recorded calls and captured log lines are then compared with what is
// expected. A table of exports is run in three states, before initialisation, with an unknown
// handle and with a joined conference, while the remaining tests look at argument order, copying,
// the display walk and the capture view.
constexpr uint64_t kNoConference = 999999;
constexpr uint32_t kNotOffered = 1203;  // the component: no viewer of that user

// Tests rely on both recorders being drained as they are read: Ops() and Take() are expected to
// give only what was recorded since the previous read, so each check sees just the calls made
// after the one before it.
class WujConfAsViewExportTest : public dc_testing::AsExportFixture {
 protected:
  // A joined conference with its session open.
  uint64_t Joined() {
    // The order matters: initialise, create, join, then open the session. EXPECT is used because
    // gtest's ASSERT macros return without a value and do not compile in a function that returns
    // one. A failed step is therefore reported but the rest still runs, possibly with a handle of
    // 0.
    EXPECT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
    const WujConfInfo info = dc_testing::ConfInfo(62);
    uint64_t handle = 0;
    EXPECT_EQ(wuj_conf_new(dc_testing::IgnoreConfMsg, &info, 5189, &handle), WUJ_CONF_OK);
    EXPECT_EQ(wuj_conf_join(handle), WUJ_CONF_OK);
    WujConfSessionInfo session;
    std::memset(&session, 0, sizeof(session));
    session.channelId = 4;
    EXPECT_EQ(wuj_conf_init_session(handle, &session), WUJ_CONF_OK);
    // Drops whatever the setup itself caused, so a test sees only operations from its own exports.
    components_.calls.clear();
    return handle;
  }

  FakeCaptureMgr capture_;
};

// ---- the frame and each export's operation ------------------------------------------------

struct AsExport {
  // Used only in failure messages, to tell which row of the table failed.
  const char* name;
  // The handle is a parameter so that one entry can be run with an unknown handle as well as the
  // joined one.
  std::function<uint32_t(uint64_t)> call;
  // The rows with "" are view_destroy and view_updata_data, whose work shows up at the capture
  // manager instead.
  const char* op;          // the component's operation, or "" for none
  // This is 0 in every row except message_callback_fun, which answers 440000003.
  uint32_t joined_result;  // what a joined conference answers
};

// The lambdas capture nothing and run after this function has returned, so the arguments they
// point to must be static. Every call of AsExports() shares the same buffers; a new row needing
// memory has to follow the same pattern, as a plain local could not be named in a lambda without a
// capture.
std::vector<AsExport> AsExports() {
  static int window;
  static uint8_t param[64];  // the stream record (40 bytes), zeroed
  static WujConfAsViewInfo view = {1280, 720, {}};
  // The fifth value, the share number 7, must not be 0: begin_annotation_new refuses a zero share
  // number and the row would not reach its operation.
  static WujConfAsAnnotInfo annot = {1280, 720, 96, 96, 7, 0x77};
  static uint8_t wndmsg[48];  // the window message
  static char camera[1280] = "camera-1";
  static char camera_out[1280];
  static uint8_t frame[64];
  // Passed with a null array and capacity 0, which asks only for the number of displays and so
  // yields a single operation.
  static uint32_t count = 0;
  return {
      {"set_sharetype", [](uint64_t h) { return wuj_conf_as_set_sharetype(h, 3); }, "SH_SetSharingType", 0},
      {"set_annowndstate", [](uint64_t h) { return wuj_conf_as_set_annowndstate(h, 1); }, "SH_SetAnnoWndState", 0},
      {"prepare_share", [](uint64_t h) { return wuj_conf_as_prepare_share(h, param); }, "SH_Prepare_Share", 0},
      {"recv_start", [](uint64_t h) { return wuj_conf_as_recv_start(h, &view); }, "SH_Recv_Start", 0},
      {"stop_recv", [](uint64_t h) { return wuj_conf_as_stop_recv(h, 5, 1); }, "SH_Stop_Recv", 0},
      {"set_remote_control_privilege", [](uint64_t h) { return wuj_conf_as_set_remote_control_privilege(h, 5, 6, 1); },
       "SH_SetUserRmoteControlPrivilege", 0},
      {"inputwndmsg", [](uint64_t h) { return wuj_conf_as_inputwndmsg(h, wndmsg); }, "SH_InputWindowMsg", 0},
      {"begin_annotation_new", [](uint64_t h) { return wuj_conf_as_begin_annotation_new(h, &annot); }, "SH_BeginAnno",
       0},
      {"end_annotation", [](uint64_t h) { return wuj_conf_as_end_annotation(h, 7, 1); }, "SH_EndAnno", 0},
      {"setsharingapp", [](uint64_t h) { return wuj_conf_as_setsharingapp(h, &window, 1); }, "SH_SetSharingApp", 0},
      {"flush_screendata", [](uint64_t h) { return wuj_conf_as_flush_screendata(h, 5); }, "SH_FlushScreenData", 0},
      {"detach", [](uint64_t h) { return wuj_conf_as_detach(h, 5, 1, 0); }, "SH_Detach", 0},
      {"get_displayinfo", [](uint64_t h) { return wuj_conf_as_get_displayinfo(h, nullptr, 0, &count); },
       "SH_GetDisplayCount", 0},
      {"set_sharing_camera", [](uint64_t h) { return wuj_conf_as_set_sharing_camera(h, camera); },
       "SH_SetSharingCamera", 0},
      {"get_sharing_camera", [](uint64_t h) { return wuj_conf_as_get_sharing_camera(h, camera_out); },
       "SH_GetSharingCamera", 0},
      {"set_sharing_display", [](uint64_t h) { return wuj_conf_as_set_sharing_display(h, 1); },
       "SH_SetSharingDisplayIndex", 0},
      {"resolution_changed", [](uint64_t h) { return wuj_conf_as_resolution_changed(h, 1920, 1080, 32); },
       "SH_Resolution_changed", 0},
      {"message_callback_fun", [](uint64_t h) { return wuj_conf_as_message_callback_fun(h, 1, 5, 9, frame); },
       "QELMediaMessageFun", 440000003u},
      {"reset_to_h265", [](uint64_t h) { return wuj_conf_as_reset_to_h265(h); }, "SH_ResetToH265", 0},
      {"update_mouse_info", [](uint64_t h) { return wuj_conf_as_update_mouse_info(h, 10, 20, 640, 360, 2); },
       "SH_OnMouseInfoUpdate", 0},
      {"save", [](uint64_t h) { return wuj_conf_as_save(h, 5, "/nonexistent/share.png"); }, "SH_SaveAsPicture", 0},
      {"set_aux_dot_frequence", [](uint64_t h) { return wuj_conf_as_set_aux_dot_frequence(h, 5, 2); },
       "SH_SetAuxDotFrequence", 0},
      {"enable_super_resolution", [](uint64_t h) { return wuj_conf_as_enable_super_resolution(h, 5, 1); },
       "SH_EnableSuperResolution", 0},
      {"view_create", [](uint64_t h) { return wuj_conf_as_view_create(h, 64, 48, 32); }, "SH_ConfigMonitorInfo", 0},
      {"view_update", [](uint64_t h) { return wuj_conf_as_view_update(h, 64, 48, 32); }, "SH_ConfigMonitorInfo", 0},
      {"view_destroy", [](uint64_t h) { return wuj_conf_as_view_destroy(h); }, "", 0},
      {"view_updata_data", [](uint64_t h) { return wuj_conf_as_view_updata_data(h, frame, sizeof(frame)); }, "", 0},
      {"view_updata_data_ex",
       [](uint64_t h) { return wuj_conf_as_view_updata_data_ex(h, 4, 4, 32, 16, frame, sizeof(frame)); },
       "SH_ViewCaptureUpdateData", 0},
  };
}

TEST_F(WujConfAsViewExportTest, TheFrameAndEachExportsOperation) {
  // This pass has to run before Joined(), which initialises the library; afterwards the same
  // handle draws WUJ_CONF_ERR_NULL instead.
  for (const AsExport& e : AsExports()) {
    EXPECT_EQ(e.call(kNoConference), WUJ_CONF_ERR_NOT_INIT) << e.name << " before wuj_conf_init";
  }
  const uint64_t handle = Joined();
  for (const AsExport& e : AsExports()) {
    EXPECT_EQ(e.call(kNoConference), WUJ_CONF_ERR_NULL) << e.name << " for an unknown handle";
  }
  // Covers both passes above: neither an uninitialised library nor an unknown handle let a call
  // through to the component.
  EXPECT_TRUE(Ops().empty());
  for (const AsExport& e : AsExports()) {
    EXPECT_EQ(e.call(handle), e.joined_result) << e.name;
    const std::vector<std::string> ops = Ops();
    // An empty op demands silence from the component; otherwise the list must hold exactly that
    // one operation, so an extra call fails as well.
    if (e.op[0] == '\0') {
      EXPECT_TRUE(ops.empty()) << e.name;
    } else {
      EXPECT_EQ(ops, std::vector<std::string>{e.op}) << e.name;
    }
  }
}

TEST_F(WujConfAsViewExportTest, ArgumentTestsThatComeBeforeTheFrame) {
  const WujConfAsAnnotInfo no_share = {1280, 720, 96, 96, 0, 0x77};
  // Two things are wrong at once here, the argument and the uninitialised library, and the answer
  // shows which is tested first. The frame would say WUJ_CONF_ERR_NOT_INIT at this point, so
  // WUJ_CONF_ERR_NULL can only come from the pointer test.
  EXPECT_EQ(wuj_conf_as_recv_start(kNoConference, nullptr), WUJ_CONF_ERR_NULL) << "pointer first";
  EXPECT_EQ(wuj_conf_as_begin_annotation_new(kNoConference, nullptr), WUJ_CONF_ERR_NULL) << "pointer first";
  // The null count pointer is what is refused; a null array with capacity 0 is a valid query.
  EXPECT_EQ(wuj_conf_as_get_displayinfo(kNoConference, nullptr, 0, nullptr), WUJ_CONF_ERR_INVALID);
  EXPECT_EQ(wuj_conf_as_view_create(kNoConference, 64, 0, 32), WUJ_CONF_ERR_NO_RESOURCE) << "size first";
  EXPECT_EQ(wuj_conf_as_resolution_changed(kNoConference, 0, 48, 32), WUJ_CONF_ERR_NO_RESOURCE) << "size first";
  EXPECT_EQ(wuj_conf_as_prepare_share(kNoConference, nullptr), WUJ_CONF_ERR_NOT_INIT)
      << "the initialisation test comes first";

  const uint64_t handle = Joined();
  mc_testing::LogCapture log;
  EXPECT_EQ(wuj_conf_as_begin_annotation_new(handle, &no_share), WUJ_CONF_ERR_NOT_INIT)
      << "a share number of 0, although the handle is valid";
  // With the library initialised and the handle valid, the same null pointer that drew
  // WUJ_CONF_ERR_NOT_INIT above now reaches the pointer test.
  EXPECT_EQ(wuj_conf_as_prepare_share(handle, nullptr), WUJ_CONF_ERR_NULL);
  EXPECT_EQ(wuj_conf_as_view_create(handle, 64, 0, 32), WUJ_CONF_ERR_NO_RESOURCE);
  // Counted before the next call, which passes the same 64 and 0.
  EXPECT_EQ(log.Count("[TCAP]parameter error, width=64, height=0"), 1u);
  EXPECT_EQ(wuj_conf_as_resolution_changed(handle, 64, 0, 32), WUJ_CONF_ERR_NO_RESOURCE);
  EXPECT_EQ(wuj_conf_as_get_displayinfo(handle, nullptr, 0, nullptr), WUJ_CONF_ERR_INVALID);
  EXPECT_TRUE(Ops().empty()) << "nothing reached the component";
  EXPECT_TRUE(capture_.Take().empty()) << "nor the capture manager";
}

// ---- records are copied ---------------------------------------------------------------------

TEST_F(WujConfAsViewExportTest, TheViewAndAnnotationRecordsReachTheComponentAsCopies) {
  const uint64_t handle = Joined();
  WujConfAsViewInfo view = {1280, 720, {}};
  // Distinct non-zero bytes 1 to 16 in the tail make a shortened or shifted copy visible.
  for (int i = 0; i < 16; ++i) view.rest[i] = static_cast<uint8_t>(i + 1);
  WujConfAsAnnotInfo annot = {1920, 1080, 96, 120, 7, 0x77};
  std::string view_seen, annot_seen;
  const void* view_address = nullptr;
  const void* annot_address = nullptr;
  // The bytes are saved during the call, since a copy handed to the component need not live longer
  // than that. The length is given explicitly because the records contain zero bytes that would
  // end a C string early.
  components_.on_call = [&](const ComponentCall& call) {
    if (call.op == "SH_Recv_Start") {
      view_address = call.pointer;
      view_seen.assign(static_cast<const char*>(call.pointer), sizeof(view));
    } else if (call.op == "SH_BeginAnno") {
      annot_address = call.pointer;
      annot_seen.assign(static_cast<const char*>(call.pointer), sizeof(annot));
    }
  };
  mc_testing::LogCapture log;
  EXPECT_EQ(wuj_conf_as_recv_start(handle, &view), WUJ_CONF_OK);
  EXPECT_EQ(wuj_conf_as_begin_annotation_new(handle, &annot), WUJ_CONF_OK);
  // A different address with equal bytes is what proves a copy: the address alone would allow
  // wrong contents, the bytes alone would allow the caller's own record.
  EXPECT_NE(view_address, &view);
  EXPECT_EQ(view_seen, std::string(reinterpret_cast<const char*>(&view), sizeof(view)));
  EXPECT_NE(annot_address, &annot);
  EXPECT_EQ(annot_seen, std::string(reinterpret_cast<const char*>(&annot), sizeof(annot)));
  EXPECT_EQ(log.Count("[TCAP]Begin, handle=" + std::to_string(handle) + ", width:1280, height:720"), 1u);
  // The window value 0x77 is logged in decimal, 7 * 16 + 7 = 119. The unequal 96 and 120 would
  // expose swapped resolutions.
  EXPECT_EQ(log.Count(", hwnd:119(119), ppix:96, ppiy:120, shareNo:7, width:1920, height:1080"), 1u);
}

// ---- displays -------------------------------------------------------------------------------

TEST_F(WujConfAsViewExportTest, DisplayInformationGivesTheCountOrFillsAtMostTheCapacity) {
  const uint64_t handle = Joined();
  // Stands in for a component with three displays. The recorded arguments are plain integers, so
  // output addresses are cast back: the count's address is args[0], while for an entry args[0] is
  // its index and args[1] its address.
  components_.on_call = [](const ComponentCall& call) {
    if (call.op == "SH_GetDisplayCount") {
      *reinterpret_cast<uint32_t*>(call.args[0]) = 3;
    } else if (call.op == "SH_GetDisplayInfo") {
      WujConfAsDisplayInfo* entry = reinterpret_cast<WujConfAsDisplayInfo*>(call.args[1]);
      entry->index = static_cast<uint32_t>(call.args[0]);
      snprintf(entry->name, sizeof(entry->name), "Display %u", entry->index);
      entry->primary = entry->index == 0 ? 1 : 0;
    }
  };
  uint32_t count = 0;
  EXPECT_EQ(wuj_conf_as_get_displayinfo(handle, nullptr, 0, &count), WUJ_CONF_OK);
  EXPECT_EQ(count, 3u);
  WujConfAsDisplayInfo info[3];
  // The filler makes an unwritten entry recognisable: its index still reads 0xEEEEEEEE.
  std::memset(info, 0xEE, sizeof(info));
  mc_testing::LogCapture log;
  EXPECT_EQ(wuj_conf_as_get_displayinfo(handle, info, 2, &count), WUJ_CONF_OK);
  // The list spans both calls so far: the query gave SH_GetDisplayCount, and the fill gave two
  // SH_GetDisplayInfo for a capacity of 2, although three displays exist.
  EXPECT_EQ(Ops(), (std::vector<std::string>{"SH_GetDisplayCount", "SH_GetDisplayInfo", "SH_GetDisplayInfo"}));
  EXPECT_STREQ(info[0].name, "Display 0");
  EXPECT_EQ(info[0].primary, 1u);
  EXPECT_STREQ(info[1].name, "Display 1");
  EXPECT_EQ(info[1].index, 1u);
  EXPECT_EQ(info[2].index, 0xEEEEEEEEu) << "the third entry is past the capacity";
  EXPECT_EQ(log.Count("[TCAP]Display Name:Display 1, Display Index:1, Primary:0"), 1u);
  // A failing entry is not reported: the walk still answers 0.
  components_.SetResult(IID_COMPONENT_AS, "SH_GetDisplayInfo", 1206);
  EXPECT_EQ(wuj_conf_as_get_displayinfo(handle, info, 3, &count), WUJ_CONF_OK);
  // One request per entry, so a failure does not end the walk either. A caller cannot tell from
  // the result which entries were filled.
  EXPECT_EQ(Ops().size(), 3u);
}

// ---- the capture view -----------------------------------------------------------------------

TEST_F(WujConfAsViewExportTest, TheCaptureViewDrivesTheCaptureManager) {
  const uint64_t handle = Joined();
  EXPECT_EQ(wuj_conf_as_view_create(handle, 1280, 720, 32), WUJ_CONF_OK);
  // A create first destroys the monitor, even when this conference has not made one yet, so the
  // manager is not asked to generate a second beside it.
  EXPECT_EQ(capture_.Take(), (std::vector<std::string>{"DestroyMonitor", "GenerateMonitor(1280, 720, 32)"}));
  EXPECT_EQ(wuj_conf_as_view_update(handle, 64, 0, 24), WUJ_CONF_OK) << "the update has no size test";
  EXPECT_EQ(capture_.Take(), (std::vector<std::string>{"DestroyMonitor", "GenerateMonitor(64, 0, 24)"}));
  // An ASSERT, because the next line reads the last recorded call and needs one to exist.
  ASSERT_EQ(components_.Count(IID_COMPONENT_AS, "SH_ConfigMonitorInfo"), 2);
  // Only width and height reach the component; the depth of 24 goes to the capture manager alone.
  EXPECT_EQ(components_.calls.back().args, (std::vector<uint64_t>{64, 0}));
  const uint8_t screen[100] = {};
  EXPECT_EQ(wuj_conf_as_view_updata_data(handle, screen, sizeof(screen)), WUJ_CONF_OK);
  EXPECT_EQ(capture_.Take(), (std::vector<std::string>{"UpdateScreenBuffer(0, 100)"}));
  // Compares addresses, so the manager is working on the application's own memory during the
  // update.
  EXPECT_EQ(capture_.last_buffer(), screen) << "the caller's buffer, not a copy";
  EXPECT_EQ(wuj_conf_as_view_destroy(handle), WUJ_CONF_OK);
  EXPECT_EQ(capture_.Take(), (std::vector<std::string>{"DestroyMonitor"}));
  // Removes the two SH_ConfigMonitorInfo calls so that index 0 below is the call under test.
  components_.calls.clear();
  EXPECT_EQ(wuj_conf_as_view_updata_data_ex(handle, 4, 2, 32, 16, screen, 32), WUJ_CONF_OK);
  ASSERT_EQ(components_.calls.size(), 1u);
  // The order changes on the way: the export takes the line offset 16 before the buffer and the
  // length 32 after it, but the component receives the length first. Different values make a
  // mix-up show.
  EXPECT_EQ(components_.calls[0].args[4], 32u) << "the length";
  EXPECT_EQ(components_.calls[0].args[5], 16u) << "the line offset last";
}

TEST_F(WujConfAsViewExportTest, TheComponentsOwnAnswersPassThrough) {
  const uint64_t handle = Joined();
  components_.SetResult(IID_COMPONENT_AS, "SH_SetAuxDotFrequence", kNotOffered);
  components_.SetResult(IID_COMPONENT_AS, "SH_EnableSuperResolution", kNotOffered);
  EXPECT_EQ(wuj_conf_as_set_aux_dot_frequence(handle, 99, 2), kNotOffered) << "no viewer of user 99";
  EXPECT_EQ(wuj_conf_as_enable_super_resolution(handle, 99, 1), kNotOffered);
  // No result is scripted for SH_Detach in this test, so the refusal depends on the channel
  // argument; the export table detaches channel 1 and gets 0.
  EXPECT_EQ(wuj_conf_as_detach(handle, 5, 6, 0), 440001202u) << "channel 6 cannot be detached";
  components_.SetResult(IID_COMPONENT_AS, "SH_SetSharingCamera", 1206);
  static char camera[1280] = "camera-2";
  // The exception to passing answers through: the scripted 1206 is dropped, so a caller cannot
  // learn from the result that setting the camera failed.
  EXPECT_EQ(wuj_conf_as_set_sharing_camera(handle, camera), WUJ_CONF_OK) << "answers 0 whatever the component said";
}

}  // namespace wuj_conf_as_view_export_test
