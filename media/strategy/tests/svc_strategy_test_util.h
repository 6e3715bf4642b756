// Fakes shared by the send-strategy tests: codec capabilities and a recorder
// of strategy callbacks.
#ifndef MEDIA_STRATEGY_TESTS_SVC_STRATEGY_TEST_UTIL_H
#define MEDIA_STRATEGY_TESTS_SVC_STRATEGY_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/strategy/strategy_types.h"
#include "media/strategy/svc_strategy_up.h"

class FakeCodecCaps : public ISvcCodecCaps {
 public:
  FakeCodecCaps(bool h264Hardware, bool h265, bool h265Hardware)
      : m_h264Hardware(h264Hardware), m_h265(h265), m_h265Hardware(h265Hardware) {}
  int32_t IsSupportH265Encoder() override { return m_h265 ? 1 : 0; }
  // H.264 (codec 0) is supported in every setup, H.265 (codec 1) only on request. The hardware
  // flag is written on its own, so a fake built with (false, false, true) reports H.265 hardware
  // and yet returns 0. An unknown codec returns 0 and leaves *hardware untouched, so callers must
  // not read it then.
  int32_t IsSupportHardDEncoder(uint32_t codec, uint32_t* hardware) override {
    if (codec == 0) {
      *hardware = m_h264Hardware ? 1 : 0;
      return 1;
    }
    if (codec == 1) {
      *hardware = m_h265Hardware ? 1 : 0;
      return m_h265 ? 1 : 0;
    }
    return 0;
  }

 private:
  bool m_h264Hardware;
  bool m_h265;
  bool m_h265Hardware;
};

// Keeps a copy of every callback the strategy sends.
struct CallbackRecorder {
  struct Event {
    uint32_t type;
    uint32_t value0;
    uint32_t value1;
    SvcUpTmmbrTable tmmbr;
    SvcWatchResponse response;
    MediaSvcResolutionTable media;
  };
  std::vector<Event> events;

  static void OnCallback(void* user, uint32_t type, StrategyCallbackPayload* payload) {
    auto* self = static_cast<CallbackRecorder*>(user);
    // Starts from zero because only the member that matches the type is filled below. The payload
    // is copied by value so that a test can inspect it after the callback has returned.
    Event e{};
    e.type = type;
    e.value0 = payload->value0;
    e.value1 = payload->value1;
    if (type == kStrategyCbUpBitrates) {
      e.tmmbr = *static_cast<SvcUpTmmbrTable*>(payload->data);
    } else if (type == kStrategyCbWatchResponse) {
      e.response = *static_cast<SvcWatchResponse*>(payload->data);
    } else if (type == kStrategyCbUpLayers) {
      e.media = *static_cast<MediaSvcResolutionTable*>(payload->data);
    }
    self->events.push_back(e);
  }
  void Attach(CRTCSvcStrategyUp* up) { up->SvcStrategyRegisterCallback(this, &OnCallback); }
  std::vector<uint32_t> Types() const {
    std::vector<uint32_t> types;
    for (const Event& e : events) {
      types.push_back(e.type);
    }
    return types;
  }
  // Searches from the newest event back and returns null if the type never came. The pointer leads
  // into events, so a later callback or a clear() can invalidate it and tests fetch it again.
  const Event* Last(uint32_t type) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->type == type) {
        return &*it;
      }
    }
    return nullptr;
  }
  size_t CountOf(uint32_t type) const {
    size_t n = 0;
    for (const Event& e : events) {
      n += e.type == type ? 1 : 0;
    }
    return n;
  }
};

inline SvcResolutionRow MakeRequestRow(uint32_t ssrc, uint16_t width, uint16_t height,
                                       uint16_t bandwidth, uint32_t protocol = 0) {
  SvcResolutionRow row{};
  row.ssrc = ssrc;
  row.width = width;
  row.height = height;
  row.bandwidth = bandwidth;
  row.protocol = protocol;
  row.requestedClass = kSvcResolutionAny;
  row.streamId = ssrc * 10ull;
  row.ltrfEnabled = 1;
  return row;
}

inline SvcWatchRequest MakeRequest(const char* seqNo, std::initializer_list<SvcResolutionRow> rows,
                                   uint32_t adjust = 0) {
  SvcWatchRequest req{};
  // Copies at most size - 1 characters into the zeroed record, so the last byte stays 0 and a long
  // number is cut but still terminated.
  std::strncpy(req.seqNo, seqNo, sizeof(req.seqNo) - 1);
  for (const SvcResolutionRow& r : rows) {
    // The capacity is not checked here: the caller must not pass more rows than the table holds.
    req.table.rows[req.table.rowCount++] = r;
  }
  req.bEncAdjustRes = adjust;
  return req;
}

#endif  // MEDIA_STRATEGY_TESTS_SVC_STRATEGY_TEST_UTIL_H
