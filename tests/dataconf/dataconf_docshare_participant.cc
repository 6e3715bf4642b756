// A participant of the whiteboard run across two processes: it drives its
// conference only through the library's wuj_conf_ exports, with the
// library's own document-share component (the conference logic creates it
// when the negotiation asks for component 512; no factory is installed),
// and meets the other participant through the test relay.
//
// Participant 1 creates a whiteboard of three pages and draws on the second
// (two freehand strokes and a text). Participant 2 waits until its model
// holds the document, the three pages in the same order and the three
// annotations where they were drawn; its application shows the owners'
// names, as a meeting client does (message 2908 answered with the name).
// Then both save their display surface of each page as a BMP file, once the
// owner-name labels' time has passed. Participant 2 turns to the third page
// for everybody and draws a stroke on it; participant 1's current page
// follows, the stroke reaches its model, and both save that page again.
// The script compares the pictures (ImageMagick's `compare -metric AE`).
//
// Time: the labels are hidden by the model's redraw timer once they are
// 3000 ms old on the core's tick. The process runs the core on a stepped
// clock, real time plus an offset, so the label time is passed by stepping
// the offset rather than by waiting: after the step, a redraw of the page
// that began after it (flushes fenced by the surface notices, 2808) shows
// what the page looks like without its labels.
//
// The late-join run (--ready and --late) has one participant make the
// whiteboard and its drawing alone, save its pages and touch the --ready
// file; the script then starts the other with --late, which joins the
// running conference, says its link is up the way the media layer does (a
// keep-alive toward the server, no data-conference frame), waits until the
// whole whiteboard has arrived, saves its pages and touches its --ready
// file, which the first one awaits (--wait-for) before it leaves. No
// barrier: the relay starts with the first participant alone.
//
//   dataconf_docshare_participant --relay-port P --number N --out DIR
//                                 [--log-dir DIR] [--late 1]
//                                 [--ready FILE] [--wait-for FILE]
// Exit code 0 when every step was seen within its bound; DIR gets
// page<k>.bmp for k = 1..3 and, in the run with a page turn, turned.bmp
// (the third page after the stroke).

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/component_contract.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/mcs/mc_misc.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "platform/draw/bitmap_context.h"
#include "support/testing/wait_until.h"
#include "tests/dataconf/participant_main.h"
#include "tests/dataconf/relay_socket.h"
#include "tests/dataconf/relay_wire.h"

namespace {

using namespace relay_wire;

constexpr uint32_t kCiid = IID_COMPONENT_WB;
// The display and the pages, in twips: 640 x 360 pixels at the
// whiteboard's 163 pixels per inch.
constexpr int32_t kPageWidth = 5654;
constexpr int32_t kPageHeight = 3180;
constexpr int kPages = 3;
constexpr uint32_t kBoundMs = 60000;
// The owner-name labels' time on the core's tick, and a step past it.
constexpr uint32_t kLabelStepMs = DS_LABEL_SHOW_MS + 1;

// Where participant 1 draws on the second page (twips of the page), and
// where participant 2 draws on the third.
const WujConfPoint kStrokeA[] = {{500, 500}, {1500, 1100}, {2500, 900}, {3500, 1500}};
const WujConfPoint kStrokeB[] = {{600, 2000}, {2000, 2400}, {3000, 2200}};
const WujConfPoint kStrokeC[] = {{1000, 800}, {2500, 1800}, {4000, 1200}};
DsRect g_textRect{3600, 2400, 5400, 2900};

struct Options {
  uint16_t relay_port = 0;
  int number = 1;
  std::string out = ".";
  std::string log_dir;
  bool late = false;     // joins a running conference
  std::string ready;     // touched once the pages are saved
  std::string wait_for;  // awaited before leaving
};

Options g_options;
RelaySocket g_socket;
std::atomic<uint64_t> g_handle{0};

// ---- the core's clock: real milliseconds plus a step offset ----

std::atomic<uint32_t> g_clockOffset{0};

// The conference's own monotonic clock, moved on by the offset; sleeps are
// real.
class SteppedClock : public platform::os::Clock {
 public:
  int64_t NowUs() const override {
    return platform::os::Clock::Monotonic()->NowUs() + int64_t{g_clockOffset.load()} * 1000;
  }
  void SleepUs(int64_t us) override { platform::os::Clock::Monotonic()->SleepUs(us); }
};
SteppedClock g_steppedClock;

// ---- the application's side: frames, messages ----

int32_t SendFrame(uint32_t, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  uint8_t buffer[1 + 1500];
  if (length > 1500) return -1;
  buffer[0] = kKindData;
  memcpy(buffer + 1, data, length);
  uint32_t framed = length;
  if (wuj_conf_data_add_t120_header(g_handle.load(), 0, buffer + 1, &framed, 1500) != WUJ_CONF_OK)
    return -1;
  g_socket.Send(buffer, 1 + framed);
  return 0;
}

int32_t AcceptDecrypt(uint8_t*, uint32_t*, uint32_t, uint8_t) { return 0; }

// What the conference told the application ("MAIN"), read by the program's
// thread.
struct Messages {
  std::mutex mutex;
  std::deque<AnnotNameRecord> names;  // 2908 not yet answered
  int names_seen = 0;
  std::vector<std::pair<uint32_t, uint32_t>> current_pages;  // 2805
  uint64_t surface_notices = 0;                              // 2808
};
Messages g_messages;

void OnConfMsg(uint64_t, uint32_t msg_id, uint32_t, int64_t, const void* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_messages.mutex);
  if (msg_id == COMPT_MSG_ANNOT_NAME_DISPLAY && data != nullptr &&
      length >= sizeof(AnnotNameRecord)) {
    AnnotNameRecord record;
    memcpy(&record, data, sizeof(record));
    g_messages.names.push_back(record);
    ++g_messages.names_seen;
  } else if (msg_id == COMPT_MSG_WB_ON_CURRENT_PAGE_IND && data != nullptr &&
             length >= sizeof(WbCurrentPageRecord)) {
    WbCurrentPageRecord record;
    memcpy(&record, data, sizeof(record));
    g_messages.current_pages.emplace_back(record.doc_id, record.page_id);
  } else if (msg_id == COMPT_MSG_WB_DOC_DATA_NOTIFY) {
    ++g_messages.surface_notices;
  }
}

uint64_t SurfaceNotices() {
  std::lock_guard<std::mutex> hold(g_messages.mutex);
  return g_messages.surface_notices;
}

class Participant {
 public:
  int Run();

 private:
  uint64_t me() const { return 1000u + static_cast<uint64_t>(g_options.number); }
  bool Stage(bool done, const char* stage) {
    if (!done) fprintf(stderr, "docshare participant %d: %s failed\n", g_options.number, stage);
    return done;
  }
  bool Ok(uint32_t result, const char* stage) {
    if (result != WUJ_CONF_OK)
      fprintf(stderr, "docshare participant %d: %s answered %u\n", g_options.number, stage, result);
    return result == WUJ_CONF_OK;
  }
  // Heartbeats and answers to the labels' names while waiting.
  template <typename Predicate>
  bool Wait(Predicate done, const char* stage) {
    const uint64_t handle = g_handle.load();
    return Stage(rtc_testing::WaitUntil(
                     [&] {
                       (void)wuj_conf_heartbeat(handle);
                       AnswerNames();
                       return done();
                     },
                     kBoundMs),
                 stage);
  }
  // Tells the relay this participant reached the end of a round and waits
  // until every participant has.
  bool Barrier(const char* stage) {
    const int round = control_.finished() + 1;
    RepeatedControl done(g_socket, DoneMessage(round));
    return Wait(
        [&] {
          done.Repeat();
          return control_.finished() >= round;
        },
        stage);
  }
  void Receive();
  bool Start();
  void AnswerNames();
  bool Draw(const WujConfPoint* points, size_t count, uint32_t page);
  bool Create();
  bool SeeWhiteboard();
  bool AnnotationAt(uint32_t page, WujConfPoint point, uint32_t type);
  bool SavePages();
  bool Save(uint32_t page, const std::string& name);
  bool Turn();
  bool Finish();
  // Says bye (the receiving thread has ended).
  void Leave() {
    if (!g_socket.Leave()) {
      fprintf(stderr, "docshare participant %d: no farewell from the relay\n", g_options.number);
    }
  }
  int RunLateJoin();

  std::thread receiver_;
  std::atomic<bool> stop_{false};
  ControlAnswers control_;
  uint32_t doc_ = 0;
  std::vector<uint32_t> pages_;
};

void Participant::Receive() {
  std::vector<uint8_t> buffer(kUdpMax);
  while (!stop_.load()) {
    const size_t got = g_socket.Receive(buffer.data(), buffer.size());
    if (got == 0 || control_.Take(buffer.data(), got)) continue;
    if (buffer[0] == kKindData && got > 1) {
      wuj_conf_data_recv_package(g_handle.load(), buffer.data() + 1,
                                 static_cast<uint32_t>(got - 1));
    }
  }
}

// The application answers each label request with the owner's name.
void Participant::AnswerNames() {
  std::deque<AnnotNameRecord> names;
  {
    std::lock_guard<std::mutex> hold(g_messages.mutex);
    names.swap(g_messages.names);
  }
  for (AnnotNameRecord& record : names) {
    snprintf(reinterpret_cast<char*>(record.name), sizeof(record.name), "Participant %llu",
             static_cast<unsigned long long>(record.user_no));
    (void)wuj_conf_annotation_add_annot_name(g_handle.load(), kCiid, &record);
  }
}

bool Participant::Start() {
  WujConfInitParam param;
  memset(&param, 0, sizeof(param));
  param.os_type = 4;
  param.media_log_level = param.sdk_log_level = param.agent_log_level =
      g_options.log_dir.empty() ? 9 : 2;
  snprintf(param.log_path, sizeof(param.log_path), "%s", g_options.log_dir.c_str());
  if (!Ok(wuj_conf_init(&param), "wuj_conf_init")) return false;
  WujConfInfo info;
  memset(&info, 0, sizeof(info));
  info.conf_id = kConfId;
  info.userid = static_cast<uint32_t>(g_options.number);
  snprintf(info.site_id, sizeof(info.site_id), "ABCD");
  snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "127.0.0.1");
  uint64_t handle = 0;
  if (!Ok(wuj_conf_new(&OnConfMsg, &info, 5189, &handle), "wuj_conf_new")) return false;
  g_handle.store(handle);
  wuj_conf_data_reg_send_package_callback(handle, 1, SendFrame);
  wuj_conf_data_reg_recv_package_decrypt_callback(handle, 1, AcceptDecrypt);
  // The negotiation loads the document-share component only; its answer is
  // screen share's filling of the record, which without that component is
  // a failure that does not concern the whiteboard.
  ConfNegotiateRecord* record = conf_negotiate_record_new();
  (void)wuj_conf_get_negotiate_data(handle, record, COM_FLAG_WB, &OnConfMsg);
  conf_negotiate_record_drop_use(record);
  WujConfSessionInfo session;
  memset(&session, 0, sizeof(session));
  session.channelId = 0x01020300u + static_cast<uint32_t>(g_options.number);
  session.sessionId = kSessionId;
  session.userNo = static_cast<uint32_t>(me());
  snprintf(session.serverIp, sizeof(session.serverIp), "127.0.0.1");
  snprintf(session.udpPort, sizeof(session.udpPort), "%u", g_options.relay_port);
  if (!Ok(wuj_conf_init_session(handle, &session), "wuj_conf_init_session")) return false;
  receiver_ = std::thread([this] { Receive(); });
  // Owners' names are shown, as a meeting client shows them.
  if (!Ok(wuj_conf_annotation_set_annoname_display_ctrl(handle, kCiid, 1), "the names' display"))
    return false;
  WujConfSize canvas = {kPageWidth, kPageHeight};
  if (!Wait([&] { return wuj_conf_ds_set_canvas_size(handle, kCiid, canvas, 1) == WUJ_CONF_OK; },
            "the component's join")) {
    return false;
  }
  RepeatedControl hello(g_socket, HelloMessage(g_options.number));
  return Wait(
      [&] {
        hello.Repeat();
        return control_.started();
      },
      "the start");
}

bool Participant::Draw(const WujConfPoint* points, size_t count, uint32_t page) {
  const uint64_t handle = g_handle.load();
  bool ok = Ok(wuj_conf_annotation_create_start(handle, me(), kCiid, doc_, page, DS_ANNOT_DRAWING,
                                                1, points[0]),
               "a stroke's start");
  for (size_t i = 1; i < count && ok; ++i) {
    const AnnotPoint point{points[i].x, points[i].y};
    ok = Ok(wuj_conf_annotation_create_update(handle, me(), kCiid, &point), "a stroke's point");
  }
  uint32_t id = 0;
  return Ok(wuj_conf_annotation_create_done(handle, me(), kCiid, 0, &id), "a stroke's end") && ok &&
         Stage(id != 0, "a stroke's id");
}

// Participant 1: the whiteboard, its pages, and the drawing on page 2.
bool Participant::Create() {
  const uint64_t handle = g_handle.load();
  if (!Ok(wuj_conf_ds_new_doc(handle, kCiid, &doc_), "the new whiteboard")) return false;
  for (int i = 0; i < kPages; ++i) {
    uint32_t page = 0;
    if (!Ok(wuj_conf_ds_new_page(handle, me(), kCiid, doc_, kPageWidth, kPageHeight, &page),
            "a new page")) {
      return false;
    }
    pages_.push_back(page);
  }
  const uint32_t second = pages_[1];
  if (!Ok(wuj_conf_ds_set_current_page(handle, me(), kCiid, doc_, second, 1), "showing page 2"))
    return false;
  if (!Draw(kStrokeA, sizeof(kStrokeA) / sizeof(kStrokeA[0]), second)) return false;
  if (!Draw(kStrokeB, sizeof(kStrokeB) / sizeof(kStrokeB[0]), second)) return false;
  AnnotTextInfo text{&g_textRect, "whiteboard", "Sans", 0x204080FF, 14};
  uint32_t text_id = 0;
  if (!Ok(wuj_conf_annotation_text_create(handle, me(), kCiid, doc_, second, &text, &text_id),
          "the text")) {
    return false;
  }
  fprintf(stderr, "docshare participant 1: whiteboard %u, pages %u %u %u, text %u\n", doc_,
          pages_[0], pages_[1], pages_[2], text_id);
  return true;
}

bool Participant::AnnotationAt(uint32_t page, WujConfPoint point, uint32_t type) {
  uint32_t id = 0;
  uint32_t kind = 0;
  if (wuj_conf_annotation_hittest(g_handle.load(), me(), kCiid, doc_, page, point, 0, 0, &id, &kind,
                                  nullptr) != WUJ_CONF_OK) {
    return false;
  }
  DsAnnotInfo info = {};
  return wuj_conf_annotation_get_annotinfo(g_handle.load(), me(), kCiid, doc_, page, id, &info) ==
             WUJ_CONF_OK &&
         info.type == type;
}

// Participant 2: the whiteboard as participant 1 made it.
bool Participant::SeeWhiteboard() {
  const uint64_t handle = g_handle.load();
  if (!Wait(
          [&] {
            uint32_t count = 0;
            return wuj_conf_ds_get_doc_count(handle, kCiid, &count) == WUJ_CONF_OK && count == 1 &&
                   wuj_conf_ds_get_docid_byindex(handle, kCiid, 0, &doc_) == WUJ_CONF_OK;
          },
          "the whiteboard")) {
    return false;
  }
  if (!Wait(
          [&] {
            uint32_t count = 0;
            return wuj_conf_ds_get_page_count(handle, kCiid, doc_, &count) == WUJ_CONF_OK &&
                   count == kPages;
          },
          "three pages")) {
    return false;
  }
  pages_.clear();
  for (uint32_t no = 0; no < kPages; ++no) {
    uint32_t page = 0;
    if (!Ok(wuj_conf_ds_get_pageid_byno(handle, kCiid, doc_, no, &page), "a page's id"))
      return false;
    pages_.push_back(page);
  }
  const uint32_t second = pages_[1];
  const WujConfPoint text_point = {(g_textRect.left + g_textRect.right) / 2,
                                   (g_textRect.top + g_textRect.bottom) / 2};
  if (!Wait(
          [&] {
            return AnnotationAt(second, kStrokeA[1], DS_ANNOT_DRAWING) &&
                   AnnotationAt(second, kStrokeB[1], DS_ANNOT_DRAWING) &&
                   AnnotationAt(second, text_point, DS_ANNOT_TEXT);
          },
          "the three annotations of page 2")) {
    return false;
  }
  // Every annotation was labelled with its owner's name.
  if (!Wait(
          [&] {
            std::lock_guard<std::mutex> hold(g_messages.mutex);
            return g_messages.names_seen >= 3 && g_messages.names.empty();
          },
          "the owners' names")) {
    return false;
  }
  fprintf(stderr, "docshare participant 2: whiteboard %u, pages %u %u %u\n", doc_, pages_[0],
          pages_[1], pages_[2]);
  return true;
}

// Shows `page` and writes its surface to DIR/name once a redraw that began
// after the page was shown and after the labels' time has finished.
bool Participant::Save(uint32_t page, const std::string& name) {
  const uint64_t handle = g_handle.load();
  if (!Ok(wuj_conf_ds_set_current_page(handle, me(), kCiid, doc_, page, 0), "showing a page"))
    return false;
  // Three fenced redraws: the notice of the third comes from a tick that
  // began after the second's notice was delivered, which came after the
  // first flush, which came after the page was shown; that tick hid the
  // labels before it drew.
  for (int round = 0; round < 3; ++round) {
    const uint64_t before = SurfaceNotices();
    (void)wuj_conf_ds_flush_current_page(handle, kCiid);
    if (!Wait([&] { return SurfaceNotices() > before; }, "a redraw")) return false;
  }
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* bits =
      static_cast<const uint8_t*>(wuj_conf_ds_lock_surfacebmp(handle, kCiid, &width, &height));
  bool ok = bits != nullptr && width > 0 && height > 0 && bits[0] == 'B' && bits[1] == 'M';
  if (ok) {
    uint32_t file_size = 0;
    memcpy(&file_size, bits + 2, sizeof(file_size));
    const std::string path = g_options.out + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    ok = f != nullptr && fwrite(bits, 1, file_size, f) == file_size;
    if (f != nullptr) ok = fclose(f) == 0 && ok;
  }
  wuj_conf_ds_unlock_surfacebmp(handle, kCiid);
  return Stage(ok, ("saving " + name).c_str());
}

bool Participant::SavePages() {
  // Every label is past its time from here on.
  g_clockOffset.fetch_add(kLabelStepMs);
  for (int i = 0; i < kPages; ++i) {
    if (!Save(pages_[i], "page" + std::to_string(i + 1) + ".bmp")) return false;
  }
  return true;
}

// Participant 2 turns to the third page for everybody and draws on it;
// participant 1 follows and sees the stroke.
bool Participant::Turn() {
  const uint64_t handle = g_handle.load();
  const uint32_t third = pages_[2];
  if (g_options.number == 2) {
    if (!Ok(wuj_conf_ds_set_current_page(handle, me(), kCiid, doc_, third, 1), "turning to page 3"))
      return false;
    if (!Draw(kStrokeC, sizeof(kStrokeC) / sizeof(kStrokeC[0]), third)) return false;
  } else {
    if (!Wait(
            [&] {
              WujDsDocInfo info;
              memset(&info, 0, sizeof(info));
              return wuj_conf_ds_get_docinfo(handle, kCiid, doc_, &info) == WUJ_CONF_OK &&
                     info.current_page_id == third;
            },
            "following the page turn")) {
      return false;
    }
    {
      std::lock_guard<std::mutex> hold(g_messages.mutex);
      bool told = false;
      for (const auto& shown : g_messages.current_pages)
        told = told || (shown.first == doc_ && shown.second == third);
      if (!Stage(told, "the page turn's message")) return false;
    }
    if (!Wait([&] { return AnnotationAt(third, kStrokeC[1], DS_ANNOT_DRAWING); },
              "participant 2's stroke")) {
      return false;
    }
    if (!Wait(
            [&] {
              std::lock_guard<std::mutex> hold(g_messages.mutex);
              return g_messages.names_seen >= 1 && g_messages.names.empty();
            },
            "the stroke owner's name")) {
      return false;
    }
  }
  if (!Barrier("everybody's page turn")) return false;
  g_clockOffset.fetch_add(kLabelStepMs);
  return Save(third, "turned.bmp");
}

bool Participant::Finish() {
  const uint64_t handle = g_handle.load();
  bool ok = Ok(wuj_conf_uninit_session(handle), "uninit_session");
  stop_.store(true);
  if (receiver_.joinable()) receiver_.join();
  ok = Ok(wuj_conf_release(handle), "release") && ok;
  ok = Ok(wuj_conf_uninit(), "uninit") && ok;
  // The library's threads end after uninit returns; the leak check at exit
  // must not catch one still releasing what it holds for itself.
  const auto library_threads = [] {
    return dc_testing::ThreadsNamed("MEETING_", true) + dc_testing::ThreadsNamed("CONF_", true);
  };
  if (!rtc_testing::WaitUntil([&] { return library_threads() == 0; })) {
    fprintf(stderr, "docshare participant %d: %d threads of the library left\n", g_options.number,
            library_threads());
    ok = false;
  }
  return ok;
}

// Writes a line to `path` (a file, or the pipe the script reads).
bool Touch(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const bool written = fputs("ready\n", f) >= 0;
  return fclose(f) == 0 && written;
}

bool Exists(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

// One participant makes the whiteboard alone; the late one must receive it
// whole, annotations included, though it sends nothing of the data
// conference itself.
int Participant::RunLateJoin() {
  bool ok = Start();
  if (g_options.late) {
    // The media layer's first packets toward the server are its empty and
    // keep-alive packets, sent once its streams are open.
    g_socket.Control(kKindKeepAlive);
    ok = ok && SeeWhiteboard();
  } else {
    ok = ok && Create();
  }
  ok = ok && SavePages() && Stage(Touch(g_options.ready), "touching the ready file");
  if (ok && !g_options.wait_for.empty()) {
    ok = Wait([] { return Exists(g_options.wait_for); }, "the late participant's pages");
  }
  ok = Finish() && ok;
  Leave();
  return ok ? 0 : 1;
}

int Participant::Run() {
  if (!g_options.ready.empty()) return RunLateJoin();
  bool ok = Start();
  ok = ok && Barrier("everybody's join");
  if (ok) ok = g_options.number == 1 ? Create() : SeeWhiteboard();
  ok = ok && Barrier("the whiteboard at everybody");
  ok = ok && SavePages();
  ok = ok && Barrier("everybody's pictures");
  ok = ok && Turn();
  ok = ok && Barrier("the end");
  ok = Finish() && ok;
  Leave();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options& o = g_options;
  ReadParticipantOptions(argc, argv,
                         {NumberOption("--relay-port", &o.relay_port), NumberOption("--number", &o.number),
                          TextOption("--out", &o.out), TextOption("--log-dir", &o.log_dir),
                          FlagOption("--late", &o.late), TextOption("--ready", &o.ready),
                          TextOption("--wait-for", &o.wait_for)});
  const int result = RunParticipant(g_socket, o.relay_port, ParticipantThread::kCaller, [] {
    mc_use_clock(&g_steppedClock);
    int status = 1;
    {
      Participant participant;
      status = participant.Run();
    }
    mc_use_clock(nullptr);
    return status;
  });
  // The text's font caches, so the leak check sees only the library's own.
  platform::draw::ReleaseDrawCaches();
  return result;
}
