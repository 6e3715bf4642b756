// The exported conference interface called back from inside the notices of
// the real sharing components, as a table. One conference runs the
// library's own screen-share component, sharing its screen and viewing a
// peer's, and its own document-share component with a real document model,
// whose peer shares a whiteboard through a server-like registry in this
// process. The peer's screen, encoded by the screen encoder over the video
// engine, is fed into the viewer's decoder channel by a thread of its own,
// as the media layer's down stream feeds it: that thread decodes, and the
// first picture's notices (3001, 3002) reach the application there. The
// sharer's start reports 3001 and 3002 on "MAIN"; the whiteboard's notices
// 2801 (a document came), 2803 (a page came), 2805 (the shared current page)
// and 2814 (a page header changed) come on "MAIN" too.
//
// Each notice is crossed with what the application calls inside it (a
// query, the stop of what the notice is about: the share, the viewing of
// the peer's share, the document; the release of the conference; the
// library's shutdown), alone and while the application's UI thread
// releases the conference or shuts the library down at the same moment.
// Every row answers its documented code (wuj_conf_api.h) at once, under a
// watchdog: a stop is posted and answers 0 (on "MAIN" it runs after the
// component's operation that raised the notice), a query runs at once on
// "MAIN" and answers 440000011 on the decoder's thread; a stop answered 0
// takes effect; a call of the application's that waits for "MAIN" while
// the callback runs there (the share's start, the stroke) is not held up
// by the callback or the UI thread; nothing of the conference reaches the
// application after a release returned; the racing call returns only once
// the callback has returned; and the library ends with no thread left.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/capture/capture_manager.h"
#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docshare/testing/ds_component_fakes.h"
#include "dataconf/docshare/testing/ds_pair_registry.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_encoder.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "dataconf/screenshare/testing/ss_screen_scenes.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine_frame.h"

namespace conf_share_reentry_table_test {

using rtc_testing::CallWatchdog;
using rtc_testing::Latch;
using rtc_testing::WaitUntil;

// The sink messages of this table (sink_msg_ids.h names them; its names
// clash with the screen-share headers this test needs).
constexpr uint32_t kMsgHeartbeat = 5000;
constexpr uint32_t kMsgTrackText = 3001;
constexpr uint32_t kMsgTrackCode = 3002;
constexpr uint32_t kMsgDocChange = 2801;
constexpr uint32_t kMsgDocPage = 2803;
constexpr uint32_t kMsgCurrentPage = 2805;
constexpr uint32_t kMsgPageHeader = 2814;
// The event-track records behind 3001 (its first value): the share's
// start, and the first picture of a view.
constexpr uint32_t kTrackStartShare = 23110;
constexpr uint32_t kTrackFirstFrame = 23105;

constexpr uint64_t kOwn = 100;   // this participant, the sharer
constexpr uint64_t kPeer = 200;  // the peer whose screen it views and whose whiteboard it gets
constexpr uint32_t kConfId = 93;
constexpr uint32_t kW = 640, kH = 360, kI420 = kW * kH * 3 / 2;
// The video engine's frame flag of the share's payload type.
constexpr uint8_t kPayloadType = 125;
// The bound of one row: never reached when the code is right (a row takes
// well under a second); a 10 s stall inside a callback cannot hide in it.
constexpr uint32_t kRowBoundMs = 60000;

// ---- the peer's screen ---------------------------------------------------------------

struct Frame {
  std::vector<uint8_t> bytes;
  uint32_t rtp;
  uint32_t type;
};

struct Encoded {
  std::mutex lock;
  std::vector<Frame> frames;
};

void KeepEncoded(uint64_t user, const EncodedDataCallbackRecord* r) {
  Encoded* e = reinterpret_cast<Encoded*>(static_cast<uintptr_t>(user));
  std::lock_guard<std::mutex> hold(e->lock);
  e->frames.push_back(
      {std::vector<uint8_t>(r->pData, r->pData + r->uiLength), r->uiRtpTimeStamp, r->uiFrameType});
}

// The peer's screens as the share's encoder makes them (a key picture
// first), encoded once for the process.
std::vector<Frame> EncodePeerFrames() {
  {
    CSsDispatcher dispatcher(nullptr);
    CSsFrameData ring;
    EXPECT_EQ(ring.InitBuffer(nullptr, nullptr, ss_testing::I420Slot(kW, kH, kI420), true), 0u);
    SsCodecCapability codec{};
    codec.eType = SS_CODEC_H265_SCC;
    codec.ucPT = kPayloadType;
    const SsEncoderRateInfo rate{2048, kW, kH, {0, 0}, 2048, 64};
    SsEncoderInitParam params{};
    params.codecDesc = &codec;
    params.rateInfo = &rate;
    params.frameRate = 15;
    params.uiEnableRedundant = 1;
    const SsEncoderCaptureDesc capture{kW, kH, 15, 0, 0, nullptr};
    CSsEncoderQel encoder;
    Encoded encoded;
    EXPECT_EQ(encoder.Init(&capture, &params, &ring, &dispatcher, 7, 0, 0, 0, 0), 0u);
    EXPECT_EQ(OXE_V_Encoder_SetDataCallBack(encoder.GetQELParam()->hEncChannel,
                                            reinterpret_cast<uintptr_t>(&encoded), &KeepEncoded),
              0);
    // Offered until the engine, which keeps its frame rate on the wall
    // clock, has encoded a few.
    uint32_t k = 0;
    EXPECT_TRUE(WaitUntil([&] {
      const std::vector<uint8_t> screen =
          ss_testing::SceneI420(kW, kH, ss_testing::kTextPage, k++ % 3, 8);
      SsFrameSlot* in = ring.GetFrameToInsert();
      if (in != nullptr) {
        memcpy(in->pBuffer, screen.data(), kI420);
        ring.SetFrameInserted(in);
      }
      SsFrameSlot* out = ring.GetFrameToHandle();
      if (out != nullptr) {
        encoder.EncodeFrame(out, 0, 0, 0);
        ring.SetFrameHandled(out);
      }
      std::lock_guard<std::mutex> hold(encoded.lock);
      return encoded.frames.size() >= 3;
    }));
    EXPECT_EQ(encoder.Uninit(), 0u);
    std::lock_guard<std::mutex> hold(encoded.lock);
    return encoded.frames;
  }
}

// ---- the table -----------------------------------------------------------------------

// The notices, by the component that raises them and the thread they come on.
enum class Notice {
  kShareStartText,  // 3001 of the share's start, "MAIN"
  kShareStartCode,  // 3002 of the share's start, "MAIN"
  kFirstFrameText,  // 3001 of the view's first picture, the decoder's thread
  kFirstFrameCode,  // 3002 of the view's first picture, the decoder's thread
  kDocChange,       // 2801, "MAIN"
  kDocPage,         // 2803, "MAIN"
  kCurrentPage,     // 2805, "MAIN"
  kPageHeader,      // 2814, "MAIN"
};
// What the application calls inside.
enum class Inside { kQuery, kStop, kRelease, kUninit };
// What the UI thread does meanwhile.
enum class Race { kAlone, kRelease, kUninit };

struct Row {
  Notice notice;
  Inside inside;
  Race race;
};

const char* NoticeName(Notice notice) {
  switch (notice) {
    case Notice::kShareStartText:
      return "ShareStart3001";
    case Notice::kShareStartCode:
      return "ShareStart3002";
    case Notice::kFirstFrameText:
      return "FirstFrame3001";
    case Notice::kFirstFrameCode:
      return "FirstFrame3002";
    case Notice::kDocChange:
      return "DocChange2801";
    case Notice::kDocPage:
      return "DocPage2803";
    case Notice::kCurrentPage:
      return "CurrentPage2805";
    case Notice::kPageHeader:
      return "PageHeader2814";
  }
  return "";
}

const char* InsideName(Inside inside) {
  switch (inside) {
    case Inside::kQuery:
      return "Query";
    case Inside::kStop:
      return "Stop";
    case Inside::kRelease:
      return "Release";
    case Inside::kUninit:
      return "Uninit";
  }
  return "";
}

const char* RaceName(Race race) {
  switch (race) {
    case Race::kAlone:
      return "Alone";
    case Race::kRelease:
      return "WhileReleased";
    case Race::kUninit:
      return "WhileUninit";
  }
  return "";
}

bool OnDecoderThread(Notice notice) {
  return notice == Notice::kFirstFrameText || notice == Notice::kFirstFrameCode;
}
bool FromScreenShare(Notice notice) { return notice <= Notice::kFirstFrameCode; }

// The stop that belongs to the notice: the share, the viewing of the
// peer's share, the document.
const char* StopCall(Notice notice) {
  switch (notice) {
    case Notice::kShareStartText:
    case Notice::kShareStartCode:
      return "wuj_conf_as_stop";
    case Notice::kFirstFrameText:
    case Notice::kFirstFrameCode:
      return "wuj_conf_as_stop_recv";
    default:
      return "wuj_conf_ds_delete_doc";
  }
}

std::string InsideCall(const Row& row) {
  switch (row.inside) {
    case Inside::kQuery:
      return FromScreenShare(row.notice) ? "wuj_conf_get_share_data" : "wuj_conf_ds_get_doc_count";
    case Inside::kStop:
      return StopCall(row.notice);
    case Inside::kRelease:
      return "wuj_conf_release";
    case Inside::kUninit:
      return "wuj_conf_uninit";
  }
  return "";
}

// The documented answer of the call made inside.
uint32_t Expected(const Row& row) {
  switch (row.race) {
    case Race::kAlone:
      if (row.inside == Inside::kUninit) return WUJ_CONF_ERR_IN_CALLBACK;
      // A query answers from "MAIN": on the decoder's thread it is refused.
      if (row.inside == Inside::kQuery && OnDecoderThread(row.notice))
        return WUJ_CONF_ERR_IN_CALLBACK;
      return WUJ_CONF_OK;
    case Race::kRelease:
      return row.inside == Inside::kUninit ? WUJ_CONF_ERR_IN_CALLBACK : WUJ_CONF_ERR_NULL;
    case Race::kUninit:
      return WUJ_CONF_ERR_NOT_INIT;
  }
  return 0;
}

std::string CaseName(const Row& row) {
  return std::string(NoticeName(row.notice)) + "_" + InsideName(row.inside) + "_" +
         RaceName(row.race);
}

void PrintTo(const Row& row, std::ostream* out) { *out << CaseName(row); }

// One case as the callback sees it.
struct Case {
  Row row{};
  CallWatchdog* dog = nullptr;
  uint64_t handle = 0;
  uint32_t doc = 0;  // the peer's whiteboard, once it came
  std::atomic<bool> armed{false};
  Latch entered{1};
  Latch inside_done{1};
  std::atomic<bool> entered_on_main{false};
  std::atomic<bool> callback_returned{false};
  std::atomic<uint32_t> inside_result{0};
  std::atomic<bool> effect_seen{false};
  // The answer of the application's call whose operation on "MAIN" raised
  // the notice (the start of the share, the stroke), when one did: that
  // thread waits for "MAIN" while the callback runs there.
  std::atomic<uint32_t> trigger_result{0};
  // Set once the conference is torn down after a release (or the
  // shutdown) answered 0: no delivery of it can be in flight any more, and
  // one that starts later is late. (A release made outside the callbacks
  // returns after the teardown; one made inside returns at once, and its
  // teardown follows the callback.)
  std::atomic<bool> gone{false};
  std::atomic<int> late{0};
  // Work the case runs on "MAIN" from the heartbeat's notice.
  std::mutex main_lock;
  std::function<void()> on_main;
  std::shared_ptr<Latch> main_done;
};
std::atomic<Case*> g_case{nullptr};

bool IsMain() { return CConfController::Instance().IsInCallerThread(); }

bool Matches(const Row& row, uint32_t msg_id, uint32_t value1) {
  switch (row.notice) {
    case Notice::kShareStartText:
      return msg_id == kMsgTrackText && value1 == kTrackStartShare;
    case Notice::kShareStartCode:
      return msg_id == kMsgTrackCode && value1 == 6;
    case Notice::kFirstFrameText:
      return msg_id == kMsgTrackText && value1 == kTrackFirstFrame;
    case Notice::kFirstFrameCode:
      return msg_id == kMsgTrackCode && value1 == 5;
    case Notice::kDocChange:
      return msg_id == kMsgDocChange;
    case Notice::kDocPage:
      return msg_id == kMsgDocPage;
    case Notice::kCurrentPage:
      return msg_id == kMsgCurrentPage;
    case Notice::kPageHeader:
      return msg_id == kMsgPageHeader;
  }
  return false;
}

bool RaceTookEffect(const Case& c) {
  if (c.row.race == Race::kRelease)
    return CConfController::Instance().FindConfProxy(c.handle) == nullptr;
  return !CConfController::Instance().IsInited();
}

uint32_t DoInside(Case& c) {
  const uint64_t h = c.handle;
  switch (c.row.inside) {
    case Inside::kQuery: {
      if (FromScreenShare(c.row.notice)) {
        alignas(8) uint8_t share[sizeof(ShareDataInfo)] = {};
        return wuj_conf_get_share_data(h, share);
      }
      uint32_t count = 0;
      return wuj_conf_ds_get_doc_count(h, IID_COMPONENT_WB, &count);
    }
    case Inside::kStop:
      switch (c.row.notice) {
        case Notice::kShareStartText:
        case Notice::kShareStartCode:
          return wuj_conf_as_stop(h);
        case Notice::kFirstFrameText:
        case Notice::kFirstFrameCode:
          return wuj_conf_as_stop_recv(h, kPeer, 0);
        default:
          return wuj_conf_ds_delete_doc(h, IID_COMPONENT_WB, c.doc);
      }
    case Inside::kRelease:
      return wuj_conf_release(h);
    case Inside::kUninit:
      return wuj_conf_uninit();
  }
  return 0;
}

// Every message of the conference comes here.
void ConfCallback(uint64_t handle, uint32_t msg_id, uint32_t value1, int64_t, const void*,
                  uint32_t) {
  Case* c = g_case.load();
  if (c == nullptr || handle != c->handle) return;
  if (c->gone.load()) c->late.fetch_add(1);
  if (msg_id == kMsgHeartbeat) {
    std::function<void()> work;
    std::shared_ptr<Latch> done;
    {
      std::lock_guard<std::mutex> hold(c->main_lock);
      work.swap(c->on_main);
      done.swap(c->main_done);
    }
    if (work) work();
    if (done != nullptr) done->CountDown();
    return;
  }
  if (msg_id == kMsgDocChange && value1 != 0 && c->doc == 0) c->doc = value1;
  if (!Matches(c->row, msg_id, value1) || !c->armed.exchange(false)) return;
  c->entered_on_main.store(IsMain());
  c->entered.CountDown();
  if (c->row.race != Race::kAlone) {
    CallWatchdog::Pending wait(*c->dog,
                               "the UI thread's call taking effect, seen from inside the callback");
    c->effect_seen.store(WaitUntil([c] { return RaceTookEffect(*c); }));
  }
  {
    const std::string call = InsideCall(c->row) + " inside the callback";
    CallWatchdog::Pending pending(*c->dog, call.c_str());
    c->inside_result.store(DoInside(*c));
  }
  c->inside_done.CountDown();
  c->callback_returned.store(true);
}

class ConfShareReentryTable : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    static rtc_testing::TempDir* trace = new rtc_testing::TempDir("conf_share_trace");
    SetTraceDirectory(trace->path().c_str());
  }

  void SetUp() override {
    WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, 2048);
    CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
    ASSERT_NE(adapter, nullptr);
    // Another test may have stopped the engine under the adapter.
    if (!oxe_engine::OxeEngineInitialized()) adapter->ForgetEngineInitForTesting();
    adapter->InitQEL(nullptr);
    ASSERT_TRUE(oxe_engine::OxeEngineInitialized());
    ss_testing::UseScreenCodecSettings();
    ASSERT_EQ(ss_testing::NegotiateScreenCodecs(), SS_OK);
    // The peer's document share, outside the library; its session is made
    // on the thread that drives the case (PeerJoins), which pumps the
    // registry and so answers it there.
    peer_conf_ = new MC_Conference(0, 0);
    peer_conf_->set_my_user_No(kPeer);
    peer_ = new ds_testing::Participant(&registry_, static_cast<uint32_t>(kPeer));
    ASSERT_EQ(peer_->Initialize(nullptr), 0u);
    peer_->RegSink(&peer_sink_);
  }

  void TearDown() override {
    // A case that failed early leaves the library up.
    if (CConfController::Instance().IsInited()) wuj_conf_uninit();
    EXPECT_TRUE(WaitUntil([] { return dc_testing::ThreadsNamed("MEETING_", true) == 0; }))
        << "threads of the library are left";
    mc_set_registry_engine(nullptr);
    g_case.store(nullptr);
    registry_.Drop();
    registry_.sessions.clear();
    (void)peer_->UnInitialize();
    peer_->Release();
    peer_conf_->release_reference();
    if (conf_ != nullptr) conf_->release_reference();
    CapMgr_DestroyMonitor();
    SsDecodersInfo none{};
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&none);
    WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, 0);
  }

  // Runs `work` on "MAIN" (from the heartbeat's notice) and waits for it.
  bool OnMain(Case& c, std::function<void()> work) {
    std::shared_ptr<Latch> done = std::make_shared<Latch>(1);
    {
      std::lock_guard<std::mutex> hold(c.main_lock);
      c.on_main = std::move(work);
      c.main_done = done;
    }
    // A conference released meanwhile delivers nothing more: no wait then.
    const bool beat = wuj_conf_heartbeat(c.handle) == WUJ_CONF_OK;
    if (beat && WaitUntil([&] {
          return done->IsReleased() ||
                 CConfController::Instance().FindConfProxy(c.handle) == nullptr;
        }) &&
        done->IsReleased()) {
      return true;
    }
    std::lock_guard<std::mutex> hold(c.main_lock);
    c.on_main = nullptr;
    c.main_done = nullptr;
    return false;
  }

  // The library up, and the conference joined with its two real
  // components loaded and their sessions attached.
  void StartConference(Case& c) {
    ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
    script_.own_components = true;
    ICOM_Base* made = CreateComponentSS();
    ASSERT_NE(made, nullptr);
    ss_ = static_cast<CSsCtrl*>(static_cast<IComponentAS*>(made));
    ComInitParam init;
    std::memset(&init, 0, sizeof(init));
    init.user_id = static_cast<uint32_t>(kOwn);
    ASSERT_EQ(ss_->Initialize(&init), SS_OK);
    ss_->AttachNodeInfo(nullptr, 7);
    ss_->InitMyNodeId(7, kOwn);
    ds_ = new ds_testing::Participant(&registry_, static_cast<uint32_t>(kOwn));
    ASSERT_EQ(ds_->Initialize(nullptr), 0u);
    conf_ = new MC_Conference(0, 0);
    conf_->set_my_user_No(kOwn);
    script_.components[IID_COMPONENT_AS] = made;
    script_.components[IID_COMPONENT_WB] = static_cast<IComponentDS*>(ds_);

    const WujConfInfo info = dc_testing::ConfInfo(kConfId);
    ASSERT_EQ(wuj_conf_new(ConfCallback, &info, 5189, &c.handle), WUJ_CONF_OK);
    g_case.store(&c);
    ASSERT_EQ(wuj_conf_join(c.handle), WUJ_CONF_OK);
    // The components' own messages come to the same callback.
    ConfNegotiateRecord* record = conf_negotiate_record_new();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(wuj_conf_get_negotiate_data(c.handle, record, IID_COMPONENT_AS | IID_COMPONENT_WB,
                                          ConfCallback),
              WUJ_CONF_OK);
    conf_negotiate_record_drop_use(record);
    WujConfSessionInfo session;
    std::memset(&session, 0, sizeof(session));
    session.channelId = kConfId;
    session.userNo = kOwn;
    ASSERT_EQ(wuj_conf_init_session(c.handle, &session), WUJ_CONF_OK);
    // The whiteboard's session is made and joined on "MAIN", its home,
    // with the indications that reach it elsewhere posted to "NC", which
    // "MAIN" beats (the conference manager of the real logic does this when
    // the conference starts).
    ASSERT_TRUE(OnMain(c, [this] {
      mc_set_registry_engine(MC_Node_Controller::instance());
      ds_->AttachSessionInfo(conf_, 4, 0, 0, nullptr);
      ds_->OnSessionJoin();
      (void)ds_->SetDispSize(AnnotSize{320, 240}, true);
    }));
    registry_.Pump();
    ASSERT_EQ(wuj_conf_as_view_create(c.handle, kW, kH, 32), WUJ_CONF_OK);
    AuxStreamInfo aux{};
    ASSERT_EQ(wuj_conf_as_prepare_share(c.handle, &aux), WUJ_CONF_OK);
  }

  // The steps that raise the notices, in order, each run by `driver`
  // (false: the case's notice came, or a step failed).
  bool StartShare(Case& c) {
    const uint32_t result = wuj_conf_as_start_share(c.handle);
    if (c.entered.IsReleased()) c.trigger_result.store(result);
    return result == WUJ_CONF_OK;
  }
  bool ViewPeer(Case& c) {
    WujConfAsViewInfo view{};
    view.width = kW;
    view.height = kH;
    std::memcpy(view.rest, &kPeer, sizeof(kPeer));
    if (wuj_conf_as_recv_start(c.handle, &view) != WUJ_CONF_OK) return false;
    return OnMain(c,
                  [this] {
                    CSsRoleViewer* viewer = dynamic_cast<CSsRoleViewer*>(ss_->FindRole(kPeer));
                    if (viewer != nullptr && viewer->GetDecoder() != nullptr)
                      channel_ = viewer->GetDecoder()->GetQelParam()->hDecChannel;
                  }) &&
           channel_ != nullptr;
  }
  // The peer's pictures into the viewer's decoder channel, on the thread
  // that plays the media layer's down stream, until the case's notice came.
  void FeedPeerScreen(Case& c) {
    pthread_setname_np(pthread_self(), "LmrTroxDownStre");
    // Encoded afresh for each case: a decoder channel opened later in the
    // process does not take the pictures an earlier channel decoded.
    const std::vector<Frame> frames = EncodePeerFrames();
    EXPECT_FALSE(frames.empty()) << "the peer's screen was not encoded";
    for (const Frame& f : frames) {
      if (c.entered.IsReleased()) return;
      OXE_V_DEC_INPUT_FRAME in{};
      in.pcData = const_cast<uint8_t*>(f.bytes.data());
      in.uiLength = static_cast<uint32_t>(f.bytes.size());
      in.uiTimeStamp = f.rtp;
      in.ucFrameFlag = kPayloadType;
      in.uiFrameType = f.type;
      (void)OXE_V_Decoder_InputData(channel_, &in);
    }
  }
  // The registry's deliveries until both ends are done with them: each
  // pass hands out what is queued, then lets "MAIN" handle what reached the
  // conference's session there (which may ask the registry again). Ends
  // early once the case's notice came.
  bool Exchange(Case& c) {
    for (;;) {
      registry_.Pump();
      if (c.entered.IsReleased()) return true;
      if (!OnMain(c, [] {})) return false;
      if (registry_.Queued() == 0) return true;
    }
  }
  void PeerJoins() {
    peer_->AttachSessionInfo(peer_conf_, 4, 0, 0, nullptr);
    peer_->OnSessionJoin();
  }
  bool PeerWhiteboard(Case& c) { return peer_->CreateWhiteboard(&peer_doc_) == 0 && Exchange(c); }
  bool PeerPage(Case& c) {
    return peer_->CreateWhiteboardPage(peer_doc_, &peer_page_, 1280, 720) == 0 && Exchange(c);
  }
  bool PeerTurnsPage(Case& c) {
    return peer_->SetCurrentPage(peer_doc_, peer_page_, true) == 0 && Exchange(c);
  }
  // A pen-print stroke on the page changes its header (2814).
  bool PenPrintStroke(Case& c) {
    const uint32_t result =
        wuj_conf_annotation_create_start(c.handle, kOwn, IID_COMPONENT_WB, peer_doc_, peer_page_,
                                         DS_ANNOT_DRAWING, 12, WujConfPoint{1000, 1000});
    if (c.entered.IsReleased()) c.trigger_result.store(result);
    return result == WUJ_CONF_OK;
  }

  // Runs the steps up to the one that raises the row's notice, that one
  // armed.
  void Drive(Case& c) {
    const Notice n = c.row.notice;
    const auto arm_before = [&](bool raises) {
      if (raises) c.armed.store(true);
    };
    arm_before(n == Notice::kShareStartText || n == Notice::kShareStartCode);
    if (!StartShare(c) || c.entered.IsReleased()) return;
    if (!ViewPeer(c)) return;
    arm_before(OnDecoderThread(n));
    if (OnDecoderThread(n)) {
      FeedPeerScreen(c);
      return;
    }
    // The whiteboard reaches the conference with it or with its first
    // page (2801), the page then (2803).
    PeerJoins();
    arm_before(n == Notice::kDocChange);
    if (!PeerWhiteboard(c) || c.entered.IsReleased()) return;
    arm_before(n == Notice::kDocPage);
    if (!PeerPage(c) || c.entered.IsReleased()) return;
    arm_before(n == Notice::kCurrentPage);
    if (!PeerTurnsPage(c) || c.entered.IsReleased()) return;
    arm_before(n == Notice::kPageHeader);
    PenPrintStroke(c);
  }

  // Whether the stop answered 0 inside took effect.
  bool StopTookEffect(Case& c) {
    return WaitUntil([&] {
      bool stopped = false;
      const bool ran = OnMain(c, [&] {
        switch (c.row.notice) {
          case Notice::kShareStartText:
          case Notice::kShareStartCode:
            stopped = !ss_->GetState()->IsMajorStateSet(kOwn);
            break;
          case Notice::kFirstFrameText:
          case Notice::kFirstFrameCode:
            stopped = ss_->FindRole(kPeer) == nullptr;
            break;
          default:
            stopped = ds_->GetDocCount() == 0;
            break;
        }
      });
      return ran && stopped;
    });
  }

  dc_testing::FakeLogicScript script_;
  ds_testing::PairRegistry registry_;
  ds_testing::RecordingDsSink peer_sink_;
  ds_testing::Participant* peer_ = nullptr;
  MC_Conference* peer_conf_ = nullptr;
  uint32_t peer_doc_ = 0;
  uint32_t peer_page_ = 0;
  // The conference's components, owned by its logic from the join on.
  CSsCtrl* ss_ = nullptr;
  ds_testing::Participant* ds_ = nullptr;
  MC_Conference* conf_ = nullptr;
  OXE_V_HANDLE channel_ = nullptr;
};

TEST_P(ConfShareReentryTable, AnswersAtOnceAndDeliversNothingLate) {
  const Row row = GetParam();
  CallWatchdog dog(CaseName(row), kRowBoundMs);
  Case c;
  c.row = row;
  c.dog = &dog;
  {
    CallWatchdog::Pending setup(dog, "the library's start and the conference with its components");
    StartConference(c);
    if (HasFatalFailure()) return;
  }
  std::thread driver([&] {
    CallWatchdog::Pending drive(dog, OnDecoderThread(row.notice)
                                         ? "the decoder's input of the peer's pictures"
                                         : "the steps that raise the notice");
    Drive(c);
  });
  const bool came = c.entered.Wait(rtc_testing::kPatienceMs);
  if (!came) {
    driver.join();
    FAIL() << NoticeName(row.notice) << " did not come";
  }
  EXPECT_EQ(c.entered_on_main.load(), !OnDecoderThread(row.notice))
      << "the thread the notice came on";

  // The UI thread's call, while the callback runs.
  std::thread ui;
  std::atomic<uint32_t> ui_result{0};
  std::atomic<bool> ui_after_callback{false};
  if (row.race != Race::kAlone) {
    ui = std::thread([&] {
      CallWatchdog::Pending call(dog, row.race == Race::kRelease
                                          ? "wuj_conf_release on the UI thread"
                                          : "wuj_conf_uninit on the UI thread");
      const uint32_t result =
          row.race == Race::kRelease ? wuj_conf_release(c.handle) : wuj_conf_uninit();
      ui_after_callback.store(c.callback_returned.load());
      if (result == WUJ_CONF_OK) c.gone.store(true);
      ui_result.store(result);
    });
  }
  EXPECT_TRUE(c.inside_done.Wait(rtc_testing::kPatienceMs)) << "the call inside did not return";
  if (ui.joinable()) ui.join();
  driver.join();

  EXPECT_EQ(c.inside_result.load(), Expected(row))
      << InsideCall(row) << " inside " << NoticeName(row.notice);
  // The call that waits for "MAIN" while the callback runs there is not
  // kept waiting by what the callback or the UI thread does meanwhile.
  EXPECT_EQ(c.trigger_result.load(), WUJ_CONF_OK) << "the call whose operation raised the notice";
  if (row.race != Race::kAlone) {
    EXPECT_TRUE(c.effect_seen.load())
        << "the UI thread's call never took effect while the callback ran";
    EXPECT_EQ(ui_result.load(), WUJ_CONF_OK) << RaceName(row.race) << " on the UI thread";
    EXPECT_TRUE(ui_after_callback.load())
        << "the UI thread's call returned while the callback still ran";
  }
  if (row.race == Race::kAlone && row.inside == Inside::kStop) {
    CallWatchdog::Pending wait(dog, "the stop taking effect on \"MAIN\"");
    EXPECT_TRUE(StopTookEffect(c)) << StopCall(row.notice) << " answered 0 and did not take effect";
  }
  if (row.race == Race::kAlone && row.inside == Inside::kUninit) {
    EXPECT_TRUE(CConfController::Instance().IsInited())
        << "a shutdown refused inside changed something";
    EXPECT_EQ(wuj_conf_heartbeat(c.handle), WUJ_CONF_OK) << "the conference serves on";
  }
  if (row.race == Race::kAlone && row.inside == Inside::kRelease &&
      c.inside_result.load() == WUJ_CONF_OK) {
    CallWatchdog::Pending wait(dog, "the teardown after the release made inside");
    EXPECT_TRUE(WaitUntil([] { return CConfController::Instance().released_count() == 0; }));
    c.gone.store(true);
  }
  if (c.gone.load()) {
    EXPECT_NE(wuj_conf_heartbeat(c.handle), WUJ_CONF_OK)
        << "the released conference's handle still works";
  }
  {
    CallWatchdog::Pending end(dog, "wuj_conf_uninit at the end of the case");
    wuj_conf_uninit();
  }
  EXPECT_EQ(c.late.load(), 0) << "messages of the conference after its release returned";
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (Notice notice : {Notice::kShareStartText, Notice::kShareStartCode, Notice::kFirstFrameText,
                        Notice::kFirstFrameCode, Notice::kDocChange, Notice::kDocPage,
                        Notice::kCurrentPage, Notice::kPageHeader}) {
    for (Inside inside : {Inside::kQuery, Inside::kStop, Inside::kRelease, Inside::kUninit}) {
      for (Race race : {Race::kAlone, Race::kRelease, Race::kUninit})
        rows.push_back({notice, inside, race});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfShareReentryTable, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return CaseName(info.param);
                         });

}  // namespace conf_share_reentry_table_test
