// The screen share of dataconf_ss_participant and the shows that run on it.
// Participant 1 shares: its aux stream opens, a capture view of kWidth x
// kHeight is made (wuj_conf_as_view_create), the share starts through the
// media layer (native call 23: prepare and start on the component, its
// sharer announces the encoder channel, the media layer opens the up
// stream), and a generated text page is pushed into the view
// (wuj_conf_as_view_updata_data_ex, planar 4:2:0 as the capture takes it)
// every kPushMs by a pusher thread until the end. Participant 2 lists the sharer's stream (the component's viewer
// makes the decoder channel, the media layer opens the down stream) and
// saves what it decoded (wuj_conf_as_save) until the picture matches the
// pushed page at kMinPsnr. Show "h264" shares with H.264 instead of
// screen-content H.265. Show "cursor": the sharer's application reports
// its cursor with every pushed picture (wuj_conf_as_update_mouse_info),
// and the viewer's view must show it where and as the sharer put it. Show
// "cast": the sharer is a meeting-room device, whose share also draws a
// local cast-screen view that its application pulls with the screen-data
// query (wuj_conf_as_get_screendata); the viewer's view must show the page
// too.
//
// Both wait for each other at the relay's barriers, which are passed on
// failure too so that the other side does not wait in vain.
#ifndef TESTS_DATACONF_SS_SHARE_SHOWS_H
#define TESTS_DATACONF_SS_SHARE_SHOWS_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_session.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/testing/ss_cast_picture.h"
#include "dataconf/screenshare/testing/ss_screen_scenes.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_sdk_wrapper.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/draw/raster_image.h"
#include "platform/ui/image_view.h"
#include "support/testing/wait_until.h"

namespace ss_shows {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kBitCount = 32;
constexpr uint32_t kPushMs = 66;
constexpr uint32_t kSharerSsrc = 0x5EC0A11D;
constexpr uint32_t kViewerSsrc = 0x0B5E7E11;
constexpr uint64_t kSharerUserNo = 1001;
constexpr uint64_t kViewerUserNo = 1002;
constexpr double kMinPsnr = 30.0;
constexpr uint32_t kNativeStartShare = 23;
constexpr uint32_t kNativeStopShare = 9;
// Remote control: the moves the viewer sends in each round, the window
// message of a pointer move (the controller's input type) and the
// privilege actions.
constexpr uint32_t kMoves = 5;
constexpr uint32_t kInputMove = 2;
constexpr uint64_t kGrant = 1;
constexpr uint64_t kRevoke = 0;
constexpr uint32_t kExpectedFrameRate = 7;

// The expected frame rate last asked of the sharer's up stream (its SSRC
// in an RTCP APP "MREQ" request) among the aux RTCP this process was
// handed for its aux session; 0 until one came.
inline std::atomic<uint32_t> g_frameRateAsked{0};

// Walks one received aux RTCP compound packet and notes an expected-frame-
// rate request for the sharer's stream. Lengths are checked before every
// read: the packet came from the network.
inline void NoteAuxRtcp(const uint8_t* packet, size_t length) {
  constexpr uint8_t kApp = 204;
  constexpr uint8_t kFrameRateSubtype = 4;
  size_t at = 0;
  while (length - at >= 4) {
    const uint8_t* p = packet + at;
    const size_t size = (static_cast<size_t>((p[2] << 8) | p[3]) + 1) * 4;
    if ((p[0] >> 6) != 2 || size > length - at) return;
    if (p[1] == kApp && (p[0] & 0x1F) == kFrameRateSubtype && size >= 17 && memcmp(p + 8, "MREQ", 4) == 0) {
      const uint32_t ssrc = (static_cast<uint32_t>(p[12]) << 24) | (static_cast<uint32_t>(p[13]) << 16) |
                            (static_cast<uint32_t>(p[14]) << 8) | p[15];
      if (ssrc == kSharerSsrc) g_frameRateAsked.store(p[16]);
    }
    at += size;
  }
}

// The window-message record of wuj_conf_as_inputwndmsg.
struct WindowMsg {
  uint64_t userNo;  // the sharer whose screen the message is for
  uint32_t msg;
  uint64_t param1;
  uint64_t param2;  // the pointer position, y << 16 | x
  uint64_t param3;
  uint32_t param4;
};

struct Settings {
  int number = 1;
  std::string work;
  std::string show;
  uint64_t handle = 0;   // the conference
  uint32_t session = 0;  // the media session
  MEDIA_SEND_PACKET_FUNC send = nullptr;
  std::function<bool(const char* stage)> barrier;
  // Heartbeats until done() holds or a generous bound passed.
  std::function<bool(const std::function<bool()>& done, const char* stage)> beat_until;
  // This process's screen-share component (null before the conference
  // made it), for what only it can tell: counters of what arrived.
  std::function<CSsCtrl*()> component;
};

// The pushed screen: a text page as planar 4:2:0 (neutral chroma), the
// pixel layout the sharer's capture hands its encoder whatever the view's
// bit count.
inline std::vector<uint8_t> PushedScreen() {
  std::vector<uint8_t> i420(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      i420[static_cast<size_t>(y) * kWidth + x] = ss_testing::SceneLuma(kWidth, ss_testing::kTextPage, 0, x, y);
    }
  }
  return i420;
}

// A 32-bit BMP file as top-down B, G, R, A rows (empty when unreadable).
inline std::vector<uint8_t> ReadBmp(const std::string& path, uint32_t* width, uint32_t* height) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) file.insert(file.end(), chunk, chunk + got);
  fclose(f);
  platform::draw::BmpView view;
  if (platform::draw::ParseBmp(file.data(), file.size(), &view, platform::draw::BmpLayout::kRows32) !=
      platform::draw::kRasterOk) {
    return {};
  }
  std::vector<uint8_t> out(static_cast<size_t>(view.width) * view.height * 4);
  platform::draw::CopyBmpRows(view, platform::draw::BmpRowFormat::kStored, false, false, out.data(),
                              static_cast<size_t>(view.width) * 4);
  *width = static_cast<uint32_t>(view.width);
  *height = static_cast<uint32_t>(view.height);
  return out;
}

// Luma PSNR of a B, G, R, A picture against the luma plane of a pushed
// screen of the same size (BT.601 limited range, as the decoder's
// conversion to 32-bit rows expands it).
inline double LumaPsnr(const std::vector<uint8_t>& bgra, const std::vector<uint8_t>& i420) {
  const size_t pixels = static_cast<size_t>(kWidth) * kHeight;
  if (bgra.size() != pixels * 4 || i420.size() < pixels) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &bgra[i * 4];
    const double shown = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
    const double pushed = std::min(255.0, std::max(0.0, (i420[i] - 16.0) * 255.0 / 219.0));
    sum += (shown - pushed) * (shown - pushed);
  }
  const double mse = sum / static_cast<double>(pixels);
  return mse <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class ShareShow {
 public:
  explicit ShareShow(const Settings& settings) : s_(settings), screen_(PushedScreen()) {
    WujSetGlobalInt32Cfg(kAuxCfgMaxBandwidth, 2000);
  }
  ~ShareShow() { StopPushing(); }
  ShareShow(const ShareShow&) = delete;
  ShareShow& operator=(const ShareShow&) = delete;

  bool Run() {
    bool ok = OpenAuxStream();
    if (sharer() && s_.show == "h264") ok = ok && ChooseH264();
    if (sharer()) ok = ok && StartSharing();
    ok = s_.barrier("the share's start") && ok;
    if (!sharer()) ok = ok && StartViewing();
    ok = s_.barrier("the first decoded picture") && ok;
    if (ok && sharer() && s_.show == "h264") ok = EncodedH264();
    if (ok && s_.show == "control") ok = RemoteControl();
    if (ok && s_.show == "anno") ok = Annotate();
    if (ok && s_.show == "cursor") ok = Cursor();
    if (ok && s_.show == "cast") ok = Cast();
    ok = s_.barrier("the show") && ok;
    Close();
    ok = s_.barrier("the share's close") && ok;
    return ok;
  }

 private:
  bool sharer() const { return s_.number == 1; }
  bool Fail(const char* what) const {
    fprintf(stderr, "ss share %s: failed at %s\n", sharer() ? "sharer" : "viewer", what);
    return false;
  }

  // ---- H.264 -------------------------------------------------------------
  //
  // The application picks H.264 instead of screen-content H.265 through the
  // share parameter before the share starts; the sharer's encoder must then
  // be the H.264 one and the viewer must decode its pictures (the run's
  // script reads the payload type off the relay's pcap).
  bool ChooseH264() {
    uint32_t codec = SS_CODEC_H264_SOFT;
    WujConfAsParam param{AS_PROP_CODEC_TYPE, sizeof(codec), &codec};
    const uint32_t set = wuj_conf_as_setparam(s_.handle, &param);
    if (set != WUJ_CONF_OK) {
      fprintf(stderr, "ss share sharer: the codec parameter answered %u\n", set);
      return Fail("the choice of H.264");
    }
    return true;
  }
  bool EncodedH264() const {
    const uint32_t encoder = CSsSetting::GetInstance()->GetEncodeCodecType();
    fprintf(stderr, "ss share sharer: encoder codec type %u\n", encoder);
    return encoder == SS_CODEC_H264_SOFT ? true : Fail("an H.264 encoder");
  }

  // ---- remote control -------------------------------------------------
  //
  // The viewer holds control in its own component throughout (its viewer
  // sends whatever the window gives it); what the sharer's component
  // decides is what counts. Round 1: the sharer has granted nothing, so
  // its front refuses every move (counted) and its sharer sees none.
  // Round 2: the sharer grants the viewer; its sharer counts every move
  // (and answers 1202: no input injector here) and its front refuses
  // none. Round 3: the sharer takes control back: refused again. Then the
  // viewer's expected frame rate and key-frame request travel on the aux
  // stream to the sharer's.
  bool RemoteControl() {
    CSsCtrl* ctrl = s_.component ? s_.component() : nullptr;
    if (ctrl == nullptr) return Fail("the screen-share component");
    bool ok = true;
    if (!sharer()) {
      const uint32_t own = wuj_conf_as_set_remote_control_privilege(s_.handle, kViewerUserNo, kSharerUserNo, kGrant);
      if (own != WUJ_CONF_OK) ok = Fail("the viewer's own grant");
    }
    ok = s_.barrier("the viewer holding control") && ok;
    ok = ControlRound(ctrl, 1, false) && ok;
    if (sharer() && wuj_conf_as_set_remote_control_privilege(s_.handle, kViewerUserNo, kSharerUserNo, kGrant) !=
                        WUJ_CONF_OK) {
      ok = Fail("the sharer's grant");
    }
    ok = s_.barrier("the grant") && ok;
    ok = ControlRound(ctrl, 2, true) && ok;
    if (sharer() && wuj_conf_as_set_remote_control_privilege(s_.handle, kViewerUserNo, kSharerUserNo, kRevoke) !=
                        WUJ_CONF_OK) {
      ok = Fail("the sharer's revoke");
    }
    ok = s_.barrier("the revoke") && ok;
    ok = ControlRound(ctrl, 3, false) && ok;
    ok = KeyFrameRequest(ctrl) && ok;
    return ok;
  }

  // The viewer sends kMoves pointer moves (barrier), then the sharer checks
  // where they went: to its sharer when `granted`, refused at its front
  // otherwise.
  bool ControlRound(CSsCtrl* ctrl, uint32_t round, bool granted) {
    bool ok = true;
    CSsRoleSharer* role = sharer() ? dynamic_cast<CSsRoleSharer*>(ctrl->GetSharer()) : nullptr;
    if (sharer() && role == nullptr) return Fail("the sharer role");
    const uint32_t refusedBefore = ctrl->GetRefusedControlInputs();
    const uint32_t takenBefore = role != nullptr ? role->GetMouseRecvCount() : 0;
    if (!sharer()) {
      for (uint32_t i = 0; i < kMoves; ++i) {
        // A new position every move: a move to the last one sends nothing.
        const uint64_t x = 10 + round * 100 + i * 7;
        const uint64_t y = 20 + round * 50 + i * 3;
        WindowMsg msg{kSharerUserNo, kInputMove, 0, (y << 16) | x, 0, 0};
        const uint32_t sent = wuj_conf_as_inputwndmsg(s_.handle, &msg);
        if (sent != WUJ_CONF_OK) {
          fprintf(stderr, "ss share viewer: round %u move %u answered %u\n", round, i, sent);
          ok = Fail("a move sent");
        }
      }
    }
    ok = s_.barrier("the moves") && ok;
    if (!sharer()) return ok;
    uint32_t refused = 0;
    uint32_t taken = 0;
    const bool arrived = s_.beat_until(
        [&] {
          refused = ctrl->GetRefusedControlInputs() - refusedBefore;
          taken = role->GetMouseRecvCount() - takenBefore;
          return refused + taken >= kMoves;
        },
        "the viewer's moves");
    fprintf(stderr, "ss share sharer: round %u (%s): %u moves refused at the front, %u taken by the sharer\n", round,
            granted ? "granted" : "not granted", refused, taken);
    if (!arrived) return Fail("the viewer's moves");
    if (granted && (taken < kMoves || refused != 0)) ok = Fail("every move taken after the grant");
    if (!granted && (refused < kMoves || taken != 0)) ok = Fail("every move refused without a grant");
    return ok;
  }

  // The viewer's expected frame rate and key-frame request, through its
  // media layer's down stream (the calls its viewer's reports reach) as
  // RTCP to the sharer: the frame rate must arrive in the aux RTCP the
  // sharer's process hands its aux session, the key-frame request must
  // come out of the sharer's up stream as a forced key frame at the
  // sharer's limiter.
  bool KeyFrameRequest(CSsCtrl* ctrl) {
    CSsRoleSharer* role = sharer() ? dynamic_cast<CSsRoleSharer*>(ctrl->GetSharer()) : nullptr;
    const uint32_t forcedBefore = role != nullptr ? role->GetForcedKeyFrameCount(false) + role->GetForcedKeyFrameCount(true) : 0;
    const uint32_t keyFramesBefore = role != nullptr ? role->GetKeyFrameCalls() : 0;
    bool ok = s_.barrier("the counts before the request");
    if (!sharer()) {
      CRTCAuxManager::GetInstance()->SendExpectFrameRateRequest(kSharerUserNo, kExpectedFrameRate);
      CRTCAuxManager::GetInstance()->SendIdrRequest(kSharerUserNo);
    }
    ok = s_.barrier("the request") && ok;
    if (!sharer()) return ok;
    // The expected frame rate arrives as an RTCP request for the sharer's
    // up stream; the conference's media server is the one that answers it,
    // nothing here acts on it.
    uint32_t asked = 0;
    const bool rateArrived = s_.beat_until(
        [&] {
          asked = g_frameRateAsked.load();
          return asked == kExpectedFrameRate;
        },
        "the viewer's expected frame rate");
    fprintf(stderr, "ss share sharer: the viewer's expected frame rate for its up stream: %u\n", asked);
    if (!rateArrived) ok = Fail("the viewer's expected frame rate at the sharer's aux stream");
    uint32_t forced = 0;
    uint32_t keyFrames = 0;
    const bool arrived = s_.beat_until(
        [&] {
          forced = role->GetForcedKeyFrameCount(false) + role->GetForcedKeyFrameCount(true) - forcedBefore;
          keyFrames = role->GetKeyFrameCalls() - keyFramesBefore;
          return forced >= 1 && keyFrames >= 1;
        },
        "the forced key frame");
    fprintf(stderr, "ss share sharer: after the viewer's request %u forced key-frame requests, %u key frames\n",
            forced, keyFrames);
    return (arrived || Fail("the viewer's key-frame request at the sharer's limiter")) && ok;
  }

  // ---- annotation -------------------------------------------------------
  //
  // Both begin annotating the share (the sharer's own layer, the viewer's
  // over what it decoded). The viewer writes a text, then (once the
  // sharer's layer holds it and the sharer saved its "before" picture)
  // draws a stroke, both through the annotation exports; each travels as
  // an edit object of the session's registry through the relay and the
  // sharer's layer draws it. Both save their annotated pictures
  // (sharer_after.bmp, viewer_after.bmp) for the script's comparison over
  // the stroke. Then the viewer deletes the stroke, and the sharer's layer
  // must lose it.
  static constexpr int32_t kAnnoCiid = 2;
  static constexpr uint32_t kDrawing = 12;
  static constexpr uint32_t kFreeLine = 1;
  static constexpr int32_t kHitAll = 3;

  // The annotations on this participant's layer of the share (-1 without a
  // layer): the model takes its own lock.
  int32_t LayerAnnotations(CSsCtrl* ctrl) {
    CSsRole* role = sharer() ? ctrl->GetSharer() : ctrl->GetViewer();
    CSsAnnotation* layer = role != nullptr ? role->GetAnnotation() : nullptr;
    IDsFormat* model = layer != nullptr ? layer->GetFormat() : nullptr;
    if (model == nullptr) return -1;
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    if (model->HitTestRect(layer->GetDocId(), layer->GetPageId(), nullptr, kHitAll, 0, &ids, &count) != 0) return -1;
    return static_cast<int32_t>(count);
  }
  bool AwaitAnnotations(CSsCtrl* ctrl, int32_t want, const char* stage) {
    int32_t seen = -1;
    const bool got = s_.beat_until(
        [&] {
          seen = LayerAnnotations(ctrl);
          return seen == want;
        },
        stage);
    fprintf(stderr, "ss share %s: %d annotations on its layer (%s)\n", sharer() ? "sharer" : "viewer", seen, stage);
    return got || Fail(stage);
  }
  bool Save(const char* name) {
    const std::string path = s_.work + "/" + name;
    remove(path.c_str());
    const uint32_t saved = wuj_conf_as_save(s_.handle, kSharerUserNo, path.c_str());
    if (saved != WUJ_CONF_OK) {
      fprintf(stderr, "ss share %s: saving %s answered %u\n", sharer() ? "sharer" : "viewer", name, saved);
      return Fail("a saved annotated picture");
    }
    return true;
  }

  bool Annotate() {
    CSsCtrl* ctrl = s_.component ? s_.component() : nullptr;
    if (ctrl == nullptr) return Fail("the screen-share component");
    bool ok = true;
    WujConfAsAnnotInfo info{};
    info.width = kWidth;
    info.height = kHeight;
    info.shareNo = kSharerUserNo;
    // The sharer's pixel density, as the share's data gives it to viewers
    // (both processes run on this machine, so it is the local one).
    CSsAnnotation::GetLocalPPI(&info.ppix, &info.ppiy);
    if (sharer()) {
      const uint32_t begun = wuj_conf_as_begin_annotation_new(s_.handle, &info);
      if (begun != WUJ_CONF_OK) ok = Fail("the sharer's annotation start");
    }
    ok = s_.barrier("the sharer annotating") && ok;
    uint32_t doc = 0, page = 0, strokeId = 0;
    // The viewer's layer adopts the sharer's document id when the key
    // arrives: take the ids afresh for every call.
    auto currentIds = [&] {
      CSsRole* role = ctrl->GetViewer();
      CSsAnnotation* layer = role != nullptr ? role->GetAnnotation() : nullptr;
      if (layer != nullptr) {
        doc = layer->GetDocId();
        page = layer->GetPageId();
      }
    };
    if (!sharer()) {
      // The viewer starts at once, as the application does on the sharer's
      // report: the sharer's annotation key may not have reached its
      // session yet, and what it draws meanwhile waits for the key.
      if (wuj_conf_as_begin_annotation_new(s_.handle, &info) != WUJ_CONF_OK) ok = Fail("the viewer's annotation start");
      CSsRole* role = ctrl->GetViewer();
      CSsAnnotation* layer = role != nullptr ? role->GetAnnotation() : nullptr;
      if (ok && !s_.beat_until([&] { return layer != nullptr && layer->GetFormat() != nullptr; }, "the viewer's layer")) {
        ok = Fail("the viewer's layer");
      }
      if (ok) {
        currentIds();
        WujAnnotPen pen{0, 0xFF40C0FFu, 6, 0};
        const uint32_t penSet = wuj_conf_annotation_set_pen(s_.handle, kAnnoCiid, 0, pen, nullptr);
        if (penSet != WUJ_CONF_OK) fprintf(stderr, "ss share viewer: the pen answered %u\n", penSet);
        DsRect box{3000, 2000, 3600, 2300};
        AnnotTextInfo text{&box, "hello", "sans", 0xFF2020FFu, 24};
        uint32_t textId = 0;
        const uint32_t made = wuj_conf_annotation_text_create(s_.handle, kSharerUserNo, kAnnoCiid, doc, page, &text, &textId);
        if (made != WUJ_CONF_OK) {
          fprintf(stderr, "ss share viewer: the text answered %u\n", made);
          ok = Fail("the text");
        }
      }
    }
    ok = s_.barrier("the text") && ok;
    if (sharer()) ok = AwaitAnnotations(ctrl, 1, "the viewer's text at the sharer") && Save("sharer_before.bmp") && ok;
    ok = s_.barrier("the sharer's picture before the stroke") && ok;
    if (!sharer() && ok) {
      // A diagonal stroke across the middle of the screen, from (200, 120)
      // to (440, 240) in the viewer's picture. The annotation exports take
      // page units: the application scales its view pixels by the twips
      // per pixel of the sharer's density (what the aux stream's remote
      // density query gives it); the layer then takes out the view's own
      // scale. The script checks where the stroke lies.
      const double twipsX = 1440.0 / static_cast<double>(info.ppix);
      const double twipsY = 1440.0 / static_cast<double>(info.ppiy);
      auto toPage = [&](int32_t x, int32_t y) {
        return DsPoint{static_cast<int32_t>(x * twipsX + 0.5), static_cast<int32_t>(y * twipsY + 0.5)};
      };
      const DsPoint first = toPage(200, 120);
      currentIds();
      uint32_t made = wuj_conf_annotation_create_start(s_.handle, kSharerUserNo, kAnnoCiid, doc, page, kDrawing,
                                                       kFreeLine, WujConfPoint{first.x, first.y});
      for (int32_t i = 1; i <= 24 && made == WUJ_CONF_OK; ++i) {
        const DsPoint point = toPage(200 + i * 10, 120 + i * 5);
        made = wuj_conf_annotation_create_update(s_.handle, kSharerUserNo, kAnnoCiid, &point);
      }
      if (made == WUJ_CONF_OK) made = wuj_conf_annotation_create_done(s_.handle, kSharerUserNo, kAnnoCiid, 0, &strokeId);
      if (made != WUJ_CONF_OK || strokeId == 0) {
        fprintf(stderr, "ss share viewer: the stroke answered %u (id %u)\n", made, strokeId);
        ok = Fail("the stroke");
      }
    }
    ok = s_.barrier("the stroke") && ok;
    ok = AwaitAnnotations(ctrl, 2, "the text and the stroke") && ok;
    ok = Save(sharer() ? "sharer_after.bmp" : "viewer_after.bmp") && ok;
    ok = s_.barrier("the pictures with the stroke") && ok;
    if (!sharer() && ok) {
      currentIds();
      const uint32_t deleted = wuj_conf_annotation_delete(s_.handle, kSharerUserNo, kAnnoCiid, doc, page, &strokeId, 1);
      if (deleted != WUJ_CONF_OK) ok = Fail("the stroke's deletion");
    }
    ok = s_.barrier("the deletion") && ok;
    if (sharer()) ok = AwaitAnnotations(ctrl, 1, "the stroke deleted at the sharer") && ok;
    ok = s_.barrier("the deletion seen") && ok;
    wuj_conf_as_end_annotation(s_.handle, kSharerUserNo, 0);
    return ok;
  }

  // ---- the cursor ---------------------------------------------------------
  //
  // The sharer's application reports where its cursor is and which shape
  // it has, in the pushed screen's pixels, after every pushed picture. The
  // viewer must draw it there: in its view, over the page's plain paper
  // margins (the text leaves them alone), the pixels that differ from the
  // pushed page (the cursor's dark outline; its white body on the white
  // paper does not differ) must fill exactly the shape's box around the
  // hotspot. The arrow's box reaches from the hotspot 0 to 11 pixels
  // right and 1 to 20 down; the hand's from 4 left to 10 right and from 1
  // up to 20 down. The hidden shape leaves the margins as they were.
  struct CursorStep {
    const char* name;
    int32_t x, y, shape;
    int32_t left, right, top, bottom;  // the box around the hotspot; right < left: nothing drawn
  };
  static constexpr int32_t kPaperMargin = static_cast<int32_t>(kWidth / 24);
  static constexpr int32_t kCursorDiffers = 100;

  // Where the pushed page and the viewer's view differ by more than
  // kCursorDiffers in luma, within the two paper margins: the box (left,
  // top, right, bottom; right < left when nothing differs) and the count.
  static bool DrawnBox(const platform::draw::Raster& view, const std::vector<uint8_t>& pushed, int32_t box[4],
                       int32_t* count) {
    if (view.width != static_cast<int32_t>(kWidth) || view.height != static_cast<int32_t>(kHeight)) return false;
    box[0] = box[1] = INT32_MAX;
    box[2] = box[3] = -1;
    *count = 0;
    for (int32_t y = 0; y < view.height; ++y) {
      const uint8_t* row = view.Row(y);
      for (int32_t x = 0; x < view.width; ++x) {
        if (x >= kPaperMargin && x < view.width - kPaperMargin) continue;
        const uint8_t* p = row + x * 4;
        const double shown = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
        const double page =
            std::min(255.0, std::max(0.0, (pushed[static_cast<size_t>(y) * kWidth + x] - 16.0) * 255.0 / 219.0));
        if (std::fabs(shown - page) <= kCursorDiffers) continue;
        ++*count;
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
      }
    }
    return true;
  }

  bool Cursor() {
    static const CursorStep kSteps[] = {
        {"the arrow in the left margin", 6, 100, 0, 0, 11, 1, 20},
        {"the hand in the right margin", static_cast<int32_t>(kWidth) - 16, 200, 6, -4, 10, -1, 20},
        {"the hidden cursor", static_cast<int32_t>(kWidth) - 16, 200, 1, 0, -1, 0, -1},
    };
    bool ok = true;
    for (const CursorStep& step : kSteps) {
      if (sharer()) {
        cursor_.store(CursorWord(step.x, step.y, step.shape));
        fprintf(stderr, "ss share sharer: reports %s at (%d, %d), shape %d\n", step.name, step.x, step.y, step.shape);
      }
      ok = s_.barrier("the cursor reported") && ok;
      if (!sharer() && ok) ok = CursorShown(step);
      ok = s_.barrier("the cursor seen") && ok;
    }
    return ok;
  }

  bool CursorShown(const CursorStep& step) {
    const bool none = step.right < step.left;
    const int32_t want[4] = {step.x + step.left, step.y + step.top, step.x + step.right, step.y + step.bottom};
    int32_t box[4] = {};
    int32_t count = 0;
    auto near = [](int32_t a, int32_t b) { return a - b <= 1 && b - a <= 1; };
    const bool shown = s_.beat_until(
        [&] {
          std::shared_ptr<const platform::draw::Raster> image = view_ != nullptr ? view_->image() : nullptr;
          if (image == nullptr || !DrawnBox(*image, screen_, box, &count)) return false;
          if (none) return count == 0;
          // Most of the outline: the arrow's has 60 pixels, the hand's 70.
          return count >= 40 && near(box[0], want[0]) && near(box[1], want[1]) && near(box[2], want[2]) &&
                 near(box[3], want[3]);
        },
        step.name);
    if (none) {
      fprintf(stderr, "ss share viewer: %s: %d cursor pixels in the margins\n", step.name, count);
    } else {
      fprintf(stderr,
              "ss share viewer: %s: %d cursor pixels over (%d, %d)-(%d, %d), the shape's box (%d, %d)-(%d, %d)\n",
              step.name, count, box[0], box[1], box[2], box[3], want[0], want[1], want[2], want[3]);
    }
    return shown || Fail(step.name);
  }

  // The cursor the pusher reports with every picture: x, y and the shape
  // in 16 bits each, bit 48 set once there is one.
  static uint64_t CursorWord(int32_t x, int32_t y, int32_t shape) {
    return (1ull << 48) | (static_cast<uint64_t>(static_cast<uint16_t>(shape)) << 32) |
           (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
  }
  void ReportCursor() {
    const uint64_t word = cursor_.load();
    if ((word >> 48) == 0) return;
    wuj_conf_as_update_mouse_info(s_.handle, static_cast<int16_t>(word & 0xFFFF),
                                  static_cast<int16_t>((word >> 16) & 0xFFFF), static_cast<int32_t>(kWidth),
                                  static_cast<int32_t>(kHeight), static_cast<int16_t>((word >> 32) & 0xFFFF));
  }

  // ---- the cast-screen view ------------------------------------------------
  //
  // The sharer joined as a meeting-room device: its share's preparation
  // made the cast-screen view (its frame ring and render), which draws
  // nothing until the application switches it on (share parameter 42).
  // Then the screen-data query gives back the pushed page as a viewer shows
  // it: every pixel within kCastTolerance of what ITU-R BT.601 makes of the
  // page's planes. With the application's pointer reported, the arrow is
  // drawn in it where the pointer is. The viewer meanwhile shows the page in
  // its view.
  static constexpr int kCastTolerance = 4;
  static constexpr int kCastCursorDiffers = 60;

  // The own screen data into `shown`: the export's answer.
  uint32_t CastScreenData(std::vector<uint8_t>* shown, SsScreenDataRecord* record) {
    shown->assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    *record = SsScreenDataRecord{reinterpret_cast<uintptr_t>(shown->data()), shown->size(), 0, 0, kSharerUserNo};
    return wuj_conf_as_get_screendata(s_.handle, record);
  }

  bool Cast() {
    CSsCtrl* ctrl = s_.component ? s_.component() : nullptr;
    if (ctrl == nullptr) return Fail("the screen-share component");
    return sharer() ? CastView(ctrl) : ViewerShowsThePage();
  }

  bool CastView(CSsCtrl* ctrl) {
    CSsRoleSharer* role = dynamic_cast<CSsRoleSharer*>(ctrl->GetSharer());
    if (ctrl->GetDeviceType() != SS_DEVICE_TYPE_MEETING_ROOM || role == nullptr) return Fail("a meeting-room sharer");
    if (role->GetCastFrameData() == nullptr || role->GetCastScreenRender() == nullptr) {
      return Fail("the cast-screen view's ring and render");
    }
    std::vector<uint8_t> shown;
    SsScreenDataRecord record;
    const uint32_t off = CastScreenData(&shown, &record);
    fprintf(stderr, "ss share sharer: screen data with the view switched off: %u\n", off);
    if (off != SS_ERR_NO_SCREEN_DATA) return Fail("no screen data while the view is off");
    uint32_t on = 1;
    WujConfAsParam param{AS_PROP_DATA_RENDERING, sizeof(on), &on};
    if (wuj_conf_as_setparam(s_.handle, &param) != WUJ_CONF_OK) return Fail("switching the cast view on");
    const std::vector<uint8_t> expected = ss_testing::ExpectedBgra(screen_, kWidth, kHeight);
    ss_testing::PictureDifference d;
    uint32_t answer = 0;
    const bool matched = s_.beat_until(
        [&] {
          answer = CastScreenData(&shown, &record);
          if (answer != WUJ_CONF_OK) return false;
          d = ss_testing::ComparePictures(shown, expected, kWidth, kCastTolerance);
          return record.width == kWidth && record.height == kHeight && d.beyond == 0;
        },
        "the pushed page in the cast view");
    fprintf(stderr,
            "ss share sharer: cast view %llux%llu (answer %u): %u pixels off by more than %d, largest difference %d\n",
            static_cast<unsigned long long>(record.width), static_cast<unsigned long long>(record.height), answer,
            d.beyond, kCastTolerance, d.maxError);
    if (!matched) return Fail("the pushed page in the cast view");
    // The pointer, reported with every pushed picture from now on.
    const int32_t x = 100, y = 50;
    cursor_.store(CursorWord(x, y, 0));
    const bool pointed = s_.beat_until(
        [&] {
          if (CastScreenData(&shown, &record) != WUJ_CONF_OK) return false;
          d = ss_testing::ComparePictures(shown, expected, kWidth, kCastCursorDiffers);
          return d.beyond >= 40 && d.left >= x && d.right <= x + 11 && d.top >= y && d.bottom <= y + 20;
        },
        "the pointer in the cast view");
    fprintf(stderr, "ss share sharer: cast view pointer: %u pixels over (%d, %d)-(%d, %d), hotspot (%d, %d)\n", d.beyond,
            d.left, d.top, d.right, d.bottom, x, y);
    return pointed || Fail("the pointer in the cast view");
  }

  bool ViewerShowsThePage() {
    double psnr = 0.0;
    const bool shown = s_.beat_until(
        [&] {
          std::shared_ptr<const platform::draw::Raster> image = view_ != nullptr ? view_->image() : nullptr;
          if (image == nullptr || image->width != static_cast<int32_t>(kWidth) ||
              image->height != static_cast<int32_t>(kHeight)) {
            return false;
          }
          std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
          for (int32_t y = 0; y < image->height; ++y) {
            memcpy(&bgra[static_cast<size_t>(y) * kWidth * 4], image->Row(y), static_cast<size_t>(kWidth) * 4);
          }
          psnr = LumaPsnr(bgra, screen_);
          return psnr >= kMinPsnr;
        },
        "the page in the viewer's view");
    fprintf(stderr, "ss share viewer: its view shows the page at %.1f dB\n", psnr);
    return shown || Fail("the page in the viewer's view");
  }

  bool OpenAuxStream() {
    MEDIA_STREAM_PARAMS params{};
    params.enMediaType = MEDIA_TYPE_AUX;
    params.pfnSendPacket = s_.send;
    params.uiAuxUpStreamSsrc = sharer() ? kSharerSsrc : kViewerSsrc;
    if (MEDIA_OpenStream(s_.session, &params) != 0) return Fail("MEDIA_OpenStream (aux)");
    return true;
  }

  bool StartSharing() {
    const uint32_t view = wuj_conf_as_view_create(s_.handle, kWidth, kHeight, kBitCount);
    if (view != WUJ_CONF_OK) {
      fprintf(stderr, "ss share sharer: wuj_conf_as_view_create answered %u\n", view);
      return Fail("the capture view");
    }
    // The capture holds a picture before the share's first capture.
    Push();
    // The screen changes every kPushMs; the stop wakes the pusher at once.
    pusher_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(stopMutex_);
      while (!stopped_.wait_for(hold, std::chrono::milliseconds(kPushMs), [this] { return stop_; })) {
        hold.unlock();
        Push();
        hold.lock();
      }
    });
    AuxNativeSdkParam call{};
    call.type = kNativeStartShare;
    const int32_t started = MEDIA_Aux_NativeSDKFunc(&call);
    if (started != 0) {
      fprintf(stderr, "ss share sharer: the start answered %d\n", started);
      return Fail("the start of the share");
    }
    if (!s_.beat_until([] { return CRTCAuxManager::GetInstance()->IsAuxUpStreamOpen(); },
                       "the up stream on the share's encoder channel")) {
      return Fail("the up stream");
    }
    return true;
  }

  void Push() {
    // Through the component to the sharer's capture, which marks the
    // capture as updated (wuj_conf_as_view_updata_data fills the capture
    // manager's buffer only, and the sharer then never takes a picture).
    const uint32_t pushed =
        wuj_conf_as_view_updata_data_ex(s_.handle, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight),
                                        static_cast<int32_t>(kBitCount), static_cast<int32_t>(kWidth * 4),
                                        screen_.data(), static_cast<uint32_t>(screen_.size()));
    if (pushed == WUJ_CONF_OK) pushes_.fetch_add(1);
    // The application's cursor goes with its picture.
    ReportCursor();
  }
  void StopPushing() {
    {
      std::lock_guard<std::mutex> hold(stopMutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    if (pusher_.joinable()) pusher_.join();
  }

  bool StartViewing() {
    AuxDownStreamInfo info{};
    info.streamNum = 1;
    info.streams[0].ssrc = kSharerSsrc;
    info.streams[0].userNo = kSharerUserNo;
    info.streams[0].type = 1;
    info.streams[0].width = kWidth;
    info.streams[0].height = kHeight;
    // The view the viewer draws into (headless): the saved picture is the
    // one it drew.
    view_ = new platform::ui::ImageView();
    info.streams[0].render = reinterpret_cast<uintptr_t>(view_);
    info.seq = 1;
    MEDIA_AUX_UpdateDownStream(&info);
    if (!s_.beat_until([] { return CRTCAuxManager::GetInstance()->HasAuxRecvShare(); },
                       "the down stream on the share's decoder channel")) {
      return Fail("the down stream");
    }
    const std::string path = s_.work + "/viewer_decoded.bmp";
    double psnr = 0.0;
    uint32_t saves = 0;
    const bool decoded = s_.beat_until(
        [&] {
          remove(path.c_str());
          const uint32_t saved = wuj_conf_as_save(s_.handle, kSharerUserNo, path.c_str());
          ++saves;
          if (saved != WUJ_CONF_OK) return false;
          uint32_t w = 0;
          uint32_t h = 0;
          const std::vector<uint8_t> picture = ReadBmp(path, &w, &h);
          if (w != kWidth || h != kHeight) return false;
          psnr = LumaPsnr(picture, screen_);
          return psnr >= kMinPsnr;
        },
        "a decoded picture like the pushed one");
    fprintf(stderr, "ss share viewer: %u saves, the last picture at %.1f dB\n", saves, psnr);
    return decoded || Fail("the decoded picture");
  }

  void Close() {
    if (sharer()) {
      AuxNativeSdkParam call{};
      call.type = kNativeStopShare;
      MEDIA_Aux_NativeSDKFunc(&call);
      StopPushing();
      fprintf(stderr, "ss share sharer: %u pictures pushed\n", pushes_.load());
    } else {
      AuxDownStreamInfo none{};
      MEDIA_AUX_UpdateDownStream(&none);
    }
    MEDIA_CloseStream(s_.session, MEDIA_TYPE_AUX);
    if (view_ != nullptr) view_->Release();
    view_ = nullptr;
  }

  Settings s_;
  std::vector<uint8_t> screen_;
  std::thread pusher_;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  bool stop_ = false;  // under stopMutex_
  std::atomic<uint32_t> pushes_{0};
  std::atomic<uint64_t> cursor_{0};  // the sharer's cursor (CursorWord); 0: none yet
  platform::ui::ImageView* view_ = nullptr;  // the viewer's
};

}  // namespace ss_shows

#endif  // TESTS_DATACONF_SS_SHARE_SHOWS_H
