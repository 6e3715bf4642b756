// Test helpers of the aux side: a recorder of the application's event 1801,
// a stand-in aux media session that records what the aux manager asks of
// it, and a fixture that puts the process-wide aux manager, the
// configuration store and the data conference (a recording table) in a
// known state for each test.
#ifndef MEDIA_DATACONF_TESTING_AUX_TEST_SUPPORT_H
#define MEDIA_DATACONF_TESTING_AUX_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/testing/recording_wuj_conf.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace aux_testing {

// One event 1801 as the application got it, with a copy of its block.
struct AuxEvent {
  int32_t subCode = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  std::vector<uint8_t> data;
  bool hasData = false;

  template <typename T>
  T At(size_t offset) const {
    T value{};
    if (offset + sizeof(T) <= data.size()) std::memcpy(&value, data.data() + offset, sizeof(T));
    return value;
  }
};

// Registers itself as the application's event callback for its scope; takes
// (and frees) every event block as the application would.
class AuxEventRecorder {
 public:
  AuxEventRecorder() { MEDIA_SetCallback(&AuxEventRecorder::OnEvent, reinterpret_cast<uintptr_t>(this)); }
  ~AuxEventRecorder() { MEDIA_SetCallback(nullptr, 0); }
  AuxEventRecorder(const AuxEventRecorder&) = delete;
  AuxEventRecorder& operator=(const AuxEventRecorder&) = delete;

  std::vector<AuxEvent> Events() const {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }
  std::vector<int32_t> SubCodes() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<int32_t> codes;
    for (const AuxEvent& event : events_) codes.push_back(event.subCode);
    return codes;
  }
  size_t Count(int32_t subCode) const {
    size_t count = 0;
    for (int32_t code : SubCodes()) count += code == subCode ? 1 : 0;
    return count;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    events_.clear();
  }

 private:
  static void OnEvent(uintptr_t user, const MEDIA_EVENT* event) {
    if (event == nullptr || event->eventId != kAuxEventId || event->data == nullptr) return;
    const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
    AuxEvent copy;
    copy.subCode = static_cast<int32_t>(info->auxEventType);
    copy.value1 = static_cast<int32_t>(info->value);
    copy.value2 = static_cast<int32_t>(info->value2);
    if (info->payload != nullptr) {
      copy.hasData = true;
      const uint8_t* bytes = static_cast<const uint8_t*>(info->payload);
      copy.data.assign(bytes, bytes + info->payloadLength);
      std::free(info->payload);
    }
    AuxEventRecorder* self = reinterpret_cast<AuxEventRecorder*>(user);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->events_.push_back(std::move(copy));
  }

  mutable std::mutex lock_;
  std::vector<AuxEvent> events_;
};

// What a stand-in session was asked, in order ("UpdateFec 3").
class AuxSessionLog {
 public:
  static AuxSessionLog& Get() {
    static AuxSessionLog log;
    return log;
  }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  bool Has(const std::string& line) const {
    for (const std::string& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
    srtpKeys_.clear();
  }
  void SetSrtpKeys(const MEDIA_SRTP_PARAMS& keys) {
    std::lock_guard<std::mutex> hold(lock_);
    srtpKeys_.assign(reinterpret_cast<const uint8_t*>(&keys), reinterpret_cast<const uint8_t*>(&keys) + sizeof(keys));
  }
  std::vector<uint8_t> SrtpKeys() const {
    std::lock_guard<std::mutex> hold(lock_);
    return srtpKeys_;
  }
  // What the session's queries answer.
  bool upStreamOpen = false;
  bool downStreamStarted = false;
  uint32_t ssrcOfUser = 0;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<uint8_t> srtpKeys_;
};

// A session that records the aux manager's requests in AuxSessionLog.
class FakeAuxSession : public CMediaAux {
 public:
  explicit FakeAuxSession(uint32_t id) : CMediaAux(id, BareForTesting{}) { Log("Create"); }
  ~FakeAuxSession() override { Log("Destroy"); }
  static CMediaAux* Make(uint32_t id) { return new FakeAuxSession(id); }

  void UpdateSendCb(MEDIA_SEND_PACKET_FUNC send) override {
    Log(std::string("UpdateSendCb ") + (send != nullptr ? "set" : "null"));
  }
  void UpdateFec(uint32_t type) override { Log("UpdateFec " + std::to_string(type)); }
  void ConfigSrtpInfo(uint32_t enable, const MEDIA_SRTP_PARAMS* params) override {
    Log("ConfigSrtpInfo " + std::to_string(enable));
    if (params != nullptr) AuxSessionLog::Get().SetSrtpKeys(*params);
  }
  int32_t CloseUpStream() override { return Log("CloseUpStream"); }
  int32_t CloseDownStreamAll() override { return Log("CloseDownStreamAll"); }
  int32_t UpdateDownStreams(const void*) override { return Log("UpdateDownStreams"); }
  int32_t UpdateMaxRecvBandwidth(const uint32_t* bandwidth) override {
    return Log("UpdateMaxRecvBandwidth " + std::to_string(bandwidth[0]) + " " + std::to_string(bandwidth[1]));
  }
  int32_t SendKeyFrame(uint32_t reason) override { return Log("SendKeyFrame " + std::to_string(reason)); }
  int32_t SetDotFeq(uint32_t frequency) override { return Log("SetDotFeq " + std::to_string(frequency)); }
  void ChangeFramePolicy(uint32_t ssrc) override { Log("ChangeFramePolicy " + std::to_string(ssrc)); }
  void GetQosData(void*, uint32_t* count) override {
    Log("GetQosData");
    *count = 1;
  }
  uint32_t GetSsrcByUserNo(uint64_t) override { return AuxSessionLog::Get().ssrcOfUser; }
  bool IsUpStreamOpen() override { return AuxSessionLog::Get().upStreamOpen; }
  bool IsDownStreamStarted() override { return AuxSessionLog::Get().downStreamStarted; }

 private:
  int32_t Log(const std::string& line) {
    AuxSessionLog::Get().Add(line);
    return 0;
  }
};

// The process-wide aux manager reset, an empty configuration store, a
// recording data conference, an event recorder and stand-in sessions.
class AuxManagerTest : public ::testing::Test {
 protected:
  AuxManagerTest() {
    manager_->ResetForTesting();
    WujGlobalCfgReset();
    AuxSessionLog::Get().Clear();
    AuxSessionLog::Get().upStreamOpen = false;
    AuxSessionLog::Get().downStreamStarted = false;
    CMediaAux::SetFactoryForTesting(&FakeAuxSession::Make);
  }
  ~AuxManagerTest() override {
    // Leave no session or conference behind for the next test.
    manager_->LeaveConf();
    CMediaAux::SetFactoryForTesting(nullptr);
    manager_->ResetForTesting();
    WujGlobalCfgReset();
  }

  static void SetItem(uint32_t item, int32_t value) { WujSetGlobalInt32Cfg(item, value); }

  CRTCAuxManager* manager_ = CRTCAuxManager::GetInstance();
  RecordingWujConf conf_;
  AuxEventRecorder events_;
};

}  // namespace aux_testing

#endif  // MEDIA_DATACONF_TESTING_AUX_TEST_SUPPORT_H
