// A CSsNetwork that records what the dispatcher and the signals hand it,
// for tests of everything above the session. Every send answers `result`.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_RECORDING_NETWORK_H
#define DATACONF_SCREENSHARE_TESTING_SS_RECORDING_NETWORK_H

#include <cstdint>
#include <vector>

#include "dataconf/screenshare/ss_session_network.h"

namespace ss_testing {

struct SentSessionData {
  uint32_t dest_node_id;
  uint32_t reliable;
  uint32_t priority;
  std::vector<uint8_t> bytes;
  uint32_t data_id;
  uint32_t key;
  uint8_t packet_type;
};

// SendData fills packet_type and leaves msg_type 0; SendMspMsg leaves packet_type 0 and puts its
// type in msg_type. Read the field that goes with the list the entry came from.
struct SentPacket {
  uint8_t packet_type;  // the message type for server messages
  std::vector<uint8_t> bytes;
  uint8_t msg_type;
};

struct RootKeyCall {
  uint64_t sharer;
  uint32_t key_id;
  uint32_t doc_id;
};

class RecordingNetwork : public CSsNetwork {
 public:
  // The session and identity calls answer a fixed 0 whatever `result` holds, so a test that sets
  // an error there still gets through joining and attaching.
  int JoinSession(uint8_t, uint8_t, uint8_t, const uint8_t*) override { return 0; }
  int AttachSession(uint8_t) override { return 0; }
  void RegisterSessionKey(uint8_t) override {}
  void ExitSession() override {}
  uint32_t GetUserID(uint64_t) override { return 0; }
  uint64_t GetMyUserNo() override { return 0; }
  uint32_t GetServerNodeID() override { return 0; }
  void SetEnableRtpEncrypt(bool) override {}
  uint32_t SendData(uint8_t packet_type, const uint8_t* data, uint32_t length) override {
    // The bytes are copied, so the record stays valid after the caller reuses its buffer. The
    // entry is added before the answer, so a failing send is recorded too: with result = 5, two
    // sends return 5 twice and packets holds two entries.
    packets.push_back({packet_type, std::vector<uint8_t>(data, data + length), 0});
    return result;
  }
  uint32_t SendMspMsg(uint8_t msg_type, const uint8_t* data, uint32_t length) override {
    msp.push_back({0, std::vector<uint8_t>(data, data + length), msg_type});
    return result;
  }
  uint32_t SendSessionData(uint32_t dest_node_id, uint32_t reliable, uint32_t priority, const uint8_t* data,
                           uint32_t length, uint32_t data_id, uint32_t key, uint8_t packet_type) override {
    // Filled by position: data_id and key are both uint32_t, so swapping them here or in the
    // struct would still compile and mislabel the records.
    session_data.push_back({dest_node_id, reliable, priority, std::vector<uint8_t>(data, data + length), data_id,
                            key, packet_type});
    return result;
  }
  uint32_t QueryUserID(uint64_t) override { return 0; }
  uint32_t GetConfID() override { return 0; }
  uint32_t OnAnnoBegin(uint64_t, uint32_t) override { return result; }
  uint32_t OnAnnoEnd(uint64_t, uint32_t) override { return result; }
  uint32_t CreateRootKey(uint64_t sharer, uint32_t key_id, uint32_t doc_id) override {
    root_keys.push_back({sharer, key_id, doc_id});
    return result;
  }
  // Leaves root_keys as it is: that list is a log of creations, not the set of live keys.
  uint32_t DestoryRootKey(uint64_t) override { return result; }
  MC_Reg_Edit* CreateAnnotEdit(uint64_t, uint32_t, uint32_t) override { return nullptr; }
  MC_Reg_Edit* GetAnnotEdit(uint64_t, uint32_t, uint32_t) override { return nullptr; }
  MC_Reg_Edit* GetDeleteAnnotEdit(uint64_t, uint32_t, uint32_t) override { return nullptr; }
  uint32_t DeleteAnnotEdit(uint64_t, uint32_t, uint32_t) override { return result; }
  // Returns nothing, so `result` has no say here; the content is dropped and the call leaves just
  // a count.
  void SendEditData(uint64_t, uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) override {
    ++edit_data_calls;
  }
  int StartSessionTimer(uint32_t) override { return 0; }

  uint32_t result = 0;
  std::vector<SentSessionData> session_data;
  std::vector<SentPacket> msp;
  std::vector<SentPacket> packets;
  std::vector<RootKeyCall> root_keys;
  int edit_data_calls = 0;
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_RECORDING_NETWORK_H
