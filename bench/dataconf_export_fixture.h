// The fixture of the data-path benchmarks: the library, one conference of
// the real logic and core opened through the exports, its session attached
// (components: the recording fakes), and one framed data PDU of it
// (kPduBytes of PDU, a 1,152-byte frame). Made on first use, ended at exit.
// Include it in one source file of a benchmark program.
#ifndef BENCH_DATACONF_EXPORT_FIXTURE_H
#define BENCH_DATACONF_EXPORT_FIXTURE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/export_conference.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/testing/fake_components.h"

namespace export_bench {

constexpr uint32_t kPduBytes = 1140;
constexpr uint32_t kFrameBuffer = 1500;
constexpr uint32_t kFramedBytes = 1400;

inline std::mutex g_frame_mutex;
inline std::vector<uint8_t> g_frame;  // the first framed PDU of kPduBytes
inline std::atomic<uint64_t> g_handle{0};
inline std::atomic<uint32_t> g_data_bytes{0};  // what the next beat sends, 0: nothing
inline std::atomic<uint32_t> g_last_pdu{0};     // the length of the last PDU sent

inline int32_t KeepFrame(uint32_t, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  g_last_pdu.store(length);
  if (length != kPduBytes) return 0;
  std::vector<uint8_t> frame(data, data + length);
  frame.resize(kFrameBuffer);
  uint32_t framed = length;
  if (wuj_conf_data_add_t120_header(g_handle.load(), 0, frame.data(), &framed, kFrameBuffer) != WUJ_CONF_OK) return -1;
  frame.resize(framed);
  std::lock_guard<std::mutex> hold(g_frame_mutex);
  if (g_frame.empty()) g_frame = frame;
  return 0;
}

inline int32_t Accept(uint8_t*, uint32_t*, uint32_t, uint8_t) { return 0; }

inline void SendData(dc_testing::ExportSession* session) {
  const uint32_t bytes = g_data_bytes.exchange(0);
  if (bytes == 0) return;
  std::vector<uint8_t> data(bytes, 0x5A);
  imcc_send_data_request(session->get_user_handle(), 0, 4, 1, 1, 1, 1, 5, 0, 0, nullptr, data.data(), bytes);
}

// The library, one attached conference and a 1,140-byte frame of it.
class Fixture {
 public:
  Fixture() : conference_(&components_) {
    if (wuj_conf_init(nullptr) != WUJ_CONF_OK) return;
    conference_.on_beat = SendData;
    dc_testing::ExportConferenceOptions options;
    options.send = KeepFrame;
    options.decrypt = Accept;
    handle_ = conference_.Open(options);
    g_handle.store(handle_);
    if (handle_ == 0 || !conference_.Attach()) return;
    // A data request's PDU is its bytes and a header: measured on a small
    // one, then the frame is made of the size that gives kPduBytes.
    constexpr uint32_t kProbe = 100;
    Send(kProbe, [] { return g_last_pdu.load() > kProbe; });
    const uint32_t header = g_last_pdu.load() - kProbe;
    if (header < kPduBytes) Send(kPduBytes - header, [this] { return !Frame().empty(); });
  }
  template <typename Predicate>
  void Send(uint32_t bytes, Predicate sent) {
    g_data_bytes.store(bytes);
    conference_.BeatUntil([] { return g_data_bytes.load() == 0; });
    conference_.BeatUntil(sent);
  }
  ~Fixture() {
    conference_.CloseSession();
    wuj_conf_uninit();
    // Gone, with its thread-local state, before the process's clean-up.
    rtc_testing::WaitUntil([] { return dc_testing::ThreadsNamed("MEETING_", true) == 0; });
  }
  std::vector<uint8_t> Frame() {
    std::lock_guard<std::mutex> hold(g_frame_mutex);
    return g_frame;
  }
  uint64_t handle() const { return handle_; }
  IMCC_Domain_Handle domain() { return conference_.domain(); }

 private:
  dc_testing::FakeComponentScript components_;
  dc_testing::ExportConference conference_;
  uint64_t handle_ = 0;
};

// Made on first use, ended at exit (before the crypto library's own
// clean-up, registered while the conference opened).
inline Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

}  // namespace export_bench

#endif  // BENCH_DATACONF_EXPORT_FIXTURE_H
