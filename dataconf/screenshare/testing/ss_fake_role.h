// A role over the base that records what the base asks of it: each
// DecodeFrame runs `decode` (if set) and drains the PDU ring into counts;
// the MediaDot loop ticks until the role stops. For tests of the base.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_FAKE_ROLE_H
#define DATACONF_SCREENSHARE_TESTING_SS_FAKE_ROLE_H

#include <atomic>
#include <functional>
#include <vector>

#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_role.h"

namespace ss_testing {

struct ControlerCall {
  uint64_t user;
  uint64_t value;
  uint32_t action;
};

class FakeRole : public CSsRole {
 public:
  uint32_t HandleTask(uint32_t type) override {
    if (CSsRole::HandleTask(type) != 0) return 1;
    if (type != SS_TASK_MEDIA_DOT) return 0;
    while (KeepRunning(m_pTaskMediaDot)) {
      ++media_dot_ticks;
      mc_sleep_ms(20);
    }
    return 1;
  }
  uint32_t RoleChange() override { return 0; }
  uint32_t Stop() override { return 0; }
  uint32_t ClearPrivilege() override { return 0; }
  uint32_t DecodeFrame() override {
    ++decode_calls;
    if (decode) decode();
    // Drain like a decoder would: take, read, release.
    while (SsPduSlot* pdu = GetPdu()) {
      ++decoded;
      decoded_bytes += pdu->dwSizePDU;
      ReleasePdu(pdu);
    }
    return 0;
  }
  uint32_t RenderFrame() override { return 0; }
  void PrintInfo() override { ++print_info_calls; }
  uint32_t CheckFrameState() override { return 0; }
  void SetShareTokenId(const char* token) override { StoreShareTokenId(token); }
  uint32_t OnSetControler(uint64_t user, uint64_t value, uint32_t action, uint32_t, uint32_t) override {
    controler_calls.push_back({user, value, action});
    return 0;
  }

  std::function<void()> decode;
  std::atomic<uint32_t> decode_calls{0};
  std::atomic<uint32_t> decoded{0};
  std::atomic<uint64_t> decoded_bytes{0};
  std::atomic<uint32_t> print_info_calls{0};
  std::atomic<uint32_t> media_dot_ticks{0};
  std::vector<ControlerCall> controler_calls;
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_FAKE_ROLE_H
