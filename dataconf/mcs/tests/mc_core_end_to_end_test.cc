// Two domains of the one provider, each linked to its own host session: the
// test host frames every outgoing PDU, protects it (XOR and a tag), and
// feeds the other domain in chunks cut at random, decrypting on the way in.
// A "MAIN" thread beats an attached engine and the callback queue. User
// data of 1 byte to 64 KiB, parameter and edit updates sent from one thread
// arrive whole and in order; a reader written here from the frame layout
// decodes every frame and agrees with the library's reader.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <vector>

#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_thread.h"
#include "dataconf/mcs/mc_user.h"
#include "dataconf/mcs/testing/mc_core_host.h"

namespace mc_core_end_to_end_test {

using mc_testing::CoreHost;
using mc_testing::UserEvent;
using mc_testing::UserRecorder;

constexpr uint32_t kMessages = 1000;
constexpr uint8_t kKey = 0x5C;
constexpr uint32_t kTagBytes = 4;
constexpr uint32_t kLongPatienceMs = 120000;

uint32_t Tag(const uint8_t* bytes, uint32_t length) {
  uint32_t tag = 2166136261u;
  for (uint32_t i = 0; i < length; ++i) tag = (tag ^ bytes[i]) * 16777619u;
  return tag;
}

// The host's "MAIN": one engine beat and one callback drain per pass.
class MainThread : public MC_Thread {
 public:
  MainThread() { SetThreadName("MAIN"); }

 protected:
  void thread_run() override {
    MC_Attached_Server_Engine engine("NC_E2E");
    engine.set_timeout(50, 1);
    while (!is_stop_requested()) {
      engine.heartbeat();
      imcc_nc_heartbeat();
    }
  }
};

// One direction of the wire: framed bytes waiting to be cut into chunks.
struct Wire {
  MC_Domain* from = nullptr;
  MC_Domain* to = nullptr;
  std::vector<uint8_t> pending;
  std::vector<std::vector<uint8_t>> frames;   // as framed
  std::vector<std::vector<uint8_t>> clear;    // the PDUs before protection
  std::mt19937 random{7};
  uint32_t next_chunk = 1;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = host_.CreateDomain(1, 1, 11, 1001);
    b_ = host_.CreateDomain(1, 2, 22, 2002);
    wires_[0].from = a_;
    wires_[0].to = b_;
    wires_[1].from = b_;
    wires_[1].to = a_;
    host_.send_hook = [this](const IMCC_Send_Record& r) { Send(r); };
    host_.decrypt_hook = [this](IMCC_Decrypt_Record* r) { Decrypt(r); };
    ASSERT_TRUE(host_.Link(a_, 1));
    ASSERT_TRUE(host_.Link(b_, 2));
    user_a_ = host_.Attach(a_, 0, &at_a_);
    user_b_ = host_.Attach(b_, 0, &at_b_);
    ASSERT_NE(user_a_, nullptr);
    ASSERT_NE(user_b_, nullptr);
  }

  // "RQMX": protect, frame on the sending domain, cut into chunks.
  void Send(const IMCC_Send_Record& r) {
    Wire& wire = wires_[r.session_id == 1 ? 0 : 1];
    std::vector<uint8_t> frame(r.length + kTagBytes + MC_UDP_HEADER_SIZE);
    memcpy(frame.data(), r.data, r.length);
    const uint32_t tag = Tag(r.data + r.header_length, r.length - r.header_length);
    for (uint32_t i = r.header_length; i < r.length; ++i) frame[i] ^= kKey;
    memcpy(frame.data() + r.length, &tag, kTagBytes);
    uint32_t length = r.length + kTagBytes;
    if (imcc_data_add_t120_header(wire.from, 0, frame.data(), &length, static_cast<uint32_t>(frame.size())) != 0) {
      framing_failures_.fetch_add(1);
      return;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    wire.clear.emplace_back(r.data, r.data + r.length);
    wire.frames.push_back(frame);
    wire.pending.insert(wire.pending.end(), frame.begin(), frame.end());
    Cut(&wire, false);
  }
  void Cut(Wire* wire, bool all) {
    while (!wire->pending.empty() && (all || wire->pending.size() >= wire->next_chunk)) {
      const size_t n = std::min<size_t>(wire->next_chunk, wire->pending.size());
      imcc_data_recv_package(wire->to, wire->pending.data(), static_cast<uint32_t>(n));
      wire->pending.erase(wire->pending.begin(), wire->pending.begin() + static_cast<std::ptrdiff_t>(n));
      wire->next_chunk = std::uniform_int_distribution<uint32_t>(1, 3000)(wire->random);
    }
  }
  void Decrypt(IMCC_Decrypt_Record* r) {
    if (*r->length < r->header_length + kTagBytes) return;
    const uint32_t body_end = *r->length - kTagBytes;
    for (uint32_t i = r->header_length; i < body_end; ++i) r->data[i] ^= kKey;
    uint32_t tag = 0;
    memcpy(&tag, r->data + body_end, kTagBytes);
    if (tag != Tag(r->data + r->header_length, body_end - r->header_length)) {
      bad_tags_.fetch_add(1);
      return;
    }
    *r->length = body_end;
    r->decrypt_result = 0;
  }

  CoreHost host_;
  MC_Domain* a_ = nullptr;
  MC_Domain* b_ = nullptr;
  MC_User* user_a_ = nullptr;
  MC_User* user_b_ = nullptr;
  UserRecorder at_a_, at_b_;
  std::mutex mutex_;
  Wire wires_[2];
  std::atomic<uint32_t> framing_failures_{0};
  std::atomic<uint32_t> bad_tags_{0};
};

struct Expected {
  uint32_t code;
  std::vector<uint8_t> data;
};

// Retries while the user pushes back (too many outstanding references).
template <typename Send>
int SendWithPatience(Send send) {
  int result = 0;
  rtc_testing::WaitUntil([&] {
    result = send();
    return result != IMCC_ERROR_NOT_LIVE;
  }, kLongPatienceMs);
  return result;
}

// The frame layout read byte by byte, apart from the library's reader.
struct FrameFields {
  uint32_t kind, header, payload, sequence;
};
FrameFields ReadFrame(const std::vector<uint8_t>& f) {
  return FrameFields{static_cast<uint32_t>(f[0] & 0x0F), static_cast<uint32_t>(f[0] >> 4) * 2u,
                     static_cast<uint32_t>(f[2] << 8 | f[3]),
                     static_cast<uint32_t>(f[8]) << 24 | static_cast<uint32_t>(f[9]) << 16 |
                         static_cast<uint32_t>(f[10]) << 8 | f[11]};
}

TEST_F(EndToEnd, EverythingArrivesWholeAndInOrder) {
  MainThread main;
  ASSERT_TRUE(main.create());
  std::mt19937 random(42);
  std::vector<Expected> expected;
  for (uint32_t i = 0; i < kMessages; ++i) {
    const uint32_t kind = i % 10;
    const uint32_t size = kind == 0 ? 65536 : std::uniform_int_distribution<uint32_t>(1, kind < 5 ? 3000 : 65536)(random);
    std::vector<uint8_t> data(size);
    for (uint32_t k = 0; k < size; ++k) data[k] = static_cast<uint8_t>(random());
    if (kind == 3) {
      ASSERT_EQ(SendWithPatience([&] {
                  return imcc_parameter_update_request_new(user_a_, 1, 1, "/SESS65/p", 1, 1,
                                                           MC_PARAMETER_TYPE_LONG_DATA, "v", size, data.data());
                }),
                0);
      expected.push_back({IMCC_CB_PARAMETER_UPDATE_INDICATION, data});
    } else if (kind == 7) {
      if (data.size() < 16) data.resize(16);
      ASSERT_EQ(SendWithPatience([&] {
                  return imcc_edit_update_request(user_a_, 1, 1, i, 0, 1, data.data(),
                                                  static_cast<uint32_t>(data.size()), 9, 0);
                }),
                0);
      expected.push_back({IMCC_CB_EDIT_UPDATE_INDICATION, data});
    } else {
      ASSERT_EQ(SendWithPatience([&] {
                  return imcc_send_data_request(user_a_, 0, 65, 1, 0, 1, 0, 1, 0, 0, nullptr, data.data(), size);
                }),
                0);
      expected.push_back({IMCC_CB_DATA_INDICATION, data});
    }
  }
  auto arrived = [&] {
    return at_b_.Count(IMCC_CB_DATA_INDICATION) + at_b_.Count(IMCC_CB_PARAMETER_UPDATE_INDICATION) +
           at_b_.Count(IMCC_CB_EDIT_UPDATE_INDICATION);
  };
  // The last bytes of the wire wait for a chunk that never fills up.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      Cut(&wires_[0], true);
    }
    return arrived() >= kMessages;
  }, kLongPatienceMs));
  main.stop(kLongPatienceMs);
  EXPECT_EQ(framing_failures_.load(), 0u);
  EXPECT_EQ(bad_tags_.load(), 0u);
  std::vector<UserEvent> got;
  for (const UserEvent& e : at_b_.Events()) {
    if (e.code != IMCC_CB_USER_ATTACH_CONFIRM) got.push_back(e);
  }
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].code, expected[i].code) << "message " << i;
    ASSERT_EQ(got[i].data, expected[i].data) << "message " << i << " of " << expected[i].data.size() << " bytes";
  }

  std::lock_guard<std::mutex> hold(mutex_);
  const Wire& wire = wires_[0];
  ASSERT_EQ(wire.frames.size(), wire.clear.size());
  for (size_t i = 0; i < wire.frames.size(); ++i) {
    const FrameFields mine = ReadFrame(wire.frames[i]);
    MC_Udp_Header_View theirs;
    ASSERT_TRUE(mc_read_udp_header(wire.frames[i].data(), static_cast<uint32_t>(wire.frames[i].size()), &theirs));
    EXPECT_EQ(mine.kind, 6u);
    EXPECT_EQ(mine.kind, theirs.kind);
    EXPECT_EQ(mine.header, theirs.header_length);
    EXPECT_EQ(mine.payload, theirs.payload_length);
    EXPECT_EQ(mine.payload + mine.header, wire.frames[i].size());
    if (i > 0) {
      EXPECT_EQ(mine.sequence, ReadFrame(wire.frames[i - 1]).sequence + 1) << i;
    }
    // PDU fields: the base header travels in clear.
    const std::vector<uint8_t>& pdu = wire.clear[i];
    EXPECT_EQ(mine.payload, pdu.size() + kTagBytes);
    EXPECT_TRUE(std::equal(pdu.begin(), pdu.begin() + MC_PDU_BASE_HEADER, wire.frames[i].begin() + 12)) << i;
    EXPECT_EQ(pdu[3], 65) << "channel";
    EXPECT_EQ((pdu[8] << 24 | pdu[9] << 16 | pdu[10] << 8 | pdu[11]), 0) << "user number high word";
    EXPECT_EQ(pdu[15], 1001 & 0xFF) << "user number of domain A";
  }
}

}  // namespace mc_core_end_to_end_test
