// A relay participant whose screen share is the library's own screen-share
// component (no test factory): the media layer drives the conference
// (aux_media_driver.h), the conference proxy drives the component through
// the wuj_conf_as_ exports. Participant 1 shares pushed screens (a capture
// view filled with wuj_conf_as_view_updata_data_ex), participant 2 views them
// (MEDIA_AUX_UpdateDownStream: the component's viewer makes the decoder
// channel, the media layer opens the down stream on it) and must decode a
// picture close to what was pushed (its saved picture, wuj_conf_as_save).
// The show that follows is chosen with --show (ss_share_shows.h); in show
// "cast" participant 1 joins as a meeting-room device (device type 14).
//
//   dataconf_ss_participant --relay-port P --number N --work DIR
//                           --show control|anno|h264|cursor|cast
// Exit code 0 when the share, the view and the show's checks held and
// nothing of the library was left behind.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/export_conference.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/conflogic/class_com_mgr.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/testing/fake_components.h"
#include "platform/draw/bitmap_context.h"
#include "tests/dataconf/aux_media_driver.h"
#include "tests/dataconf/participant_main.h"
#include "tests/dataconf/relay_socket.h"
#include "tests/dataconf/relay_wire.h"
#include "tests/dataconf/ss_share_shows.h"

namespace {

using namespace relay_wire;

struct Options {
  uint16_t relay_port = 0;
  int number = 1;
  std::string work = ".";
  std::string show = "control";
};

Options g_options;
RelaySocket g_socket;

void SendDatagram(const uint8_t* data, size_t length) { g_socket.Send(data, length); }

// The media layer's send function: the data channel's frames (kind 6) and
// the aux stream's RTP and RTCP (kinds 4 and 5) go to the relay as they are.
long MediaSend(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  if (length > 1500) return 0;
  if (kind != MEDIA_PACKET_DATA && kind != MEDIA_PACKET_AUX_RTP && kind != MEDIA_PACKET_AUX_RTCP &&
      kind != MEDIA_PACKET_AUX_KEEPALIVE) {
    return 0;
  }
  uint8_t buffer[1 + 1500];
  buffer[0] = static_cast<uint8_t>(kind);
  memcpy(buffer + 1, data, length);
  SendDatagram(buffer, 1 + length);
  return 0;
}

int LibraryThreads() {
  return dc_testing::ThreadsNamed("MEETING_", true) + dc_testing::ThreadsNamed("CONF_", true);
}

class SsParticipant {
 public:
  SsParticipant() : conference_(&components_), media_(&conference_) {
    // The document-share fake stays (its attach makes the session the
    // relay's start needs); the screen share is the library's component.
    ComponentFactories factories = get_component_factories();
    factories.create_ss = &MakeSs;
    set_component_factories(&factories);
  }
  // The library's component, kept for the shows' counters.
  static ICOM_Base* MakeSs() {
    ICOM_Base* made = CreateComponentSS();
    s_component.store(made != nullptr ? static_cast<CSsCtrl*>(static_cast<IComponentAS*>(made)) : nullptr);
    return made;
  }
  static inline std::atomic<CSsCtrl*> s_component{nullptr};
  int Run();

 private:
  bool Stage(bool done, const char* stage) {
    if (!done) fprintf(stderr, "ss participant %d: gave up waiting for %s\n", g_options.number, stage);
    return done;
  }
  template <typename Predicate>
  bool BeatUntil(Predicate done, const char* stage) {
    return Stage(media_.BeatUntil(done, 90000), stage);
  }
  // Once a barrier was missed (the other side failed or left), the later
  // ones cannot come either: they fail at once, so a failed run ends
  // within one bound instead of one per barrier.
  bool Barrier(const char* stage) {
    if (barrier_missed_) return Stage(false, stage);
    const int round = control_.finished() + 1;
    RepeatedControl done(g_socket, DoneMessage(round));
    barrier_missed_ = !BeatUntil(
        [&] {
          done.Repeat();
          return control_.finished() >= round;
        },
        stage);
    return !barrier_missed_;
  }
  void Receive();
  bool Start();
  bool Finish();

  dc_testing::FakeComponentScript components_;
  dc_testing::ExportConference conference_;
  aux_media::AuxMediaDriver media_;
  std::thread receiver_;
  std::atomic<bool> stop_{false};
  ControlAnswers control_;
  bool barrier_missed_ = false;
};

void SsParticipant::Receive() {
  std::vector<uint8_t> buffer(kUdpMax);
  while (!stop_.load()) {
    const size_t got = g_socket.Receive(buffer.data(), buffer.size());
    if (got == 0 || control_.Take(buffer.data(), got)) continue;
    if ((buffer[0] == kKindAuxRtp || buffer[0] == kKindAuxRtcp) && got > 1) {
      if (buffer[0] == kKindAuxRtcp) ss_shows::NoteAuxRtcp(buffer.data() + 1, got - 1);
      MEDIA_Aux_DataConf_RecvPacket(media_.session(), buffer[0], buffer.data() + 1, static_cast<uint32_t>(got - 1));
      continue;
    }
    if (buffer[0] == kKindData && got > 1) media_.Receive(buffer.data() + 1, static_cast<uint32_t>(got - 1));
  }
}

bool SsParticipant::Start() {
  aux_media::DriverOptions options;
  options.number = g_options.number;
  options.server_port = g_options.relay_port;
  options.session_id = kSessionId;
  options.log_dir = g_options.work + "/logs_" + std::to_string(g_options.number);
  options.send = MediaSend;
  options.video = true;
  // Show "cast": the sharer is a meeting-room device.
  if (g_options.show == "cast" && g_options.number == 1) options.dev_type = SS_DEVICE_TYPE_MEETING_ROOM;
  if (!Stage(media_.Start(options) != 0, "the media layer's join")) return false;
  receiver_ = std::thread([this] { Receive(); });
  if (!BeatUntil(
          [&] {
            dc_testing::ExportSession* session = conference_.session();
            return session != nullptr && session->attached.load();
          },
          "the attach")) {
    return false;
  }
  RepeatedControl hello(g_socket, HelloMessage(g_options.number));
  return BeatUntil(
      [&] {
        hello.Repeat();
        return control_.started();
      },
      "the start");
}

bool SsParticipant::Finish() {
  bool ok = Stage(conference_.CloseSession([this](const std::function<bool()>& done) {
    return media_.BeatUntil(done, 90000);
  }),
                  "the session's end");
  stop_.store(true);
  if (receiver_.joinable()) receiver_.join();
  ok = Stage(media_.Finish(), "the media layer's end") && ok;
  return ok;
}

int SsParticipant::Run() {
  bool ok = Start();
  if (ok) {
    ss_shows::Settings settings;
    settings.number = g_options.number;
    settings.work = g_options.work;
    settings.show = g_options.show;
    settings.handle = conference_.handle();
    settings.session = media_.session();
    settings.send = MediaSend;
    settings.barrier = [this](const char* stage) { return Barrier(stage); };
    settings.beat_until = [this](const std::function<bool()>& done, const char* stage) {
      return BeatUntil(done, stage);
    };
    settings.component = [] { return s_component.load(); };
    ss_shows::ShareShow show(settings);
    ok = show.Run();
  }
  ok = Finish() && ok;
  if (!rtc_testing::WaitUntil([] { return LibraryThreads() == 0; })) {
    fprintf(stderr, "ss participant %d: %d threads of the library left\n", g_options.number, LibraryThreads());
    ok = false;
  }
  if (!g_socket.Leave()) {
    fprintf(stderr, "ss participant %d: no farewell from the relay\n", g_options.number);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options& o = g_options;
  ReadParticipantOptions(argc, argv,
                         {NumberOption("--relay-port", &o.relay_port), NumberOption("--number", &o.number),
                          TextOption("--work", &o.work), TextOption("--show", &o.show)});
  const int result = RunParticipant(g_socket, o.relay_port, ParticipantThread::kCaller, [] {
    SsParticipant participant;
    return participant.Run();
  });
  // The annotation text is drawn through cairo and fontconfig: their
  // process caches go before the leak check at exit.
  platform::draw::ReleaseDrawCaches();
  return result;
}
