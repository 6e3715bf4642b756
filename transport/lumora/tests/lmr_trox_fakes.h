// Test helpers: a transport connection and a transport stream that record
// what the video network layer pushes into them and answer with scripted
// results, so tests check the layer's side without the transport library.
#ifndef TRANSPORT_LUMORA_TESTS_LMR_TROX_FAKES_H
#define TRANSPORT_LUMORA_TESTS_LMR_TROX_FAKES_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "transport/trox/trox_connection.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_stream_statistics.h"

namespace lmr_test {

class FakeTroxStream : public TroxStream {
 public:
  // Names of the configuration calls in the order they came.
  std::vector<std::string> calls;
  // The call named here answers -1; all others 0.
  std::string failing;

  TroxStreamAttr attr;
  TroxRtpParams rtpParams;
  TroxSsrc sendSsrc;
  TroxSsrc receiveSsrc;
  TroxCodecParams codecParams;
  TroxErrorCorrectionParams errorCorrection;

  int32_t SetAttr(const TroxStreamAttr& a) override { attr = a; return Record("SetAttr"); }
  int32_t SetRtpParams(const TroxRtpParams& p) override {
    rtpParams = p;
    return Record("SetRtpParams");
  }
  int32_t SetSendSsrc(const TroxSsrc& s) override { sendSsrc = s; return Record("SetSendSsrc"); }
  int32_t SetReceiveSsrc(const TroxSsrc& s) override {
    receiveSsrc = s;
    return Record("SetReceiveSsrc");
  }
  int32_t SetCodecParams(const TroxCodecParams& p) override {
    codecParams = p;
    return Record("SetCodecParams");
  }
  int32_t SetJitterBufferParams(const TroxJitterBufferParams&) override {
    return Record("SetJitterBufferParams");
  }
  int32_t UpdateFecEncParams(const TroxErrorCorrectionParams&) override {
    return Record("UpdateFecEncParams");
  }
  int32_t SetErrorCorrectionParams(const TroxErrorCorrectionParams& p) override {
    errorCorrection = p;
    return Record("SetErrorCorrectionParams");
  }
  void SetSendBandwidth(uint32_t, uint32_t) override { Record("SetSendBandwidth"); }
  int32_t SetPacingClear(uint32_t, uint32_t) override { return Record("SetPacingClear"); }
  void SetRemoteRecvInfo(const TroxRemoteReceiveInfo&) override { Record("SetRemoteRecvInfo"); }
  int32_t InputFrame(TroxFrameInfo&) override { return Record("InputFrame"); }
  void SendFir(uint32_t) override { Record("SendFir"); }
  void SendExpectFrameRate(uint32_t) override { Record("SendExpectFrameRate"); }
  int32_t RegisterDataOutputCallback(StreamOutputCallback*) override {
    return Record("RegisterDataOutputCallback");
  }
  int32_t RegisterEventCallback(const StreamEventEnabled&, StreamNotifyCallback*) override {
    return Record("RegisterEventCallback");
  }
  int32_t GetSendStatistics(TroxSendStatistic&) override { return Record("GetSendStatistics"); }
  int32_t GetReceiveStatistics(TroxReceiveStatistic&) override {
    return Record("GetReceiveStatistics");
  }
  int32_t GetFrame(TroxFrameInfo&) override { return -1; }
  void GetRtpPacketHeader(const uint8_t*, uint32_t, TroxRTPHeaderInfo&) override {}
  int32_t SetIsZero(uint32_t) override { return Record("SetIsZero"); }
  int32_t SetBweBandwidthParams(uint32_t, uint32_t) override {
    return Record("SetBweBandwidthParams");
  }
  void SetTotalTmmbr(uint32_t) override { Record("SetTotalTmmbr"); }

 private:
  int32_t Record(const char* name) {
    calls.push_back(name);
    return failing == name ? -1 : 0;
  }
};

class FakeTroxConnection : public TroxConnection {
 public:
  // Set by the fake's destructor, so tests see when the layer deleted it.
  explicit FakeTroxConnection(std::atomic<bool>* deleted = nullptr) : deleted_(deleted) {}
  ~FakeTroxConnection() override {
    if (deleted_ != nullptr) {
      *deleted_ = true;
    }
  }

  std::atomic<int> processCalls{0};
  std::atomic<bool> processArgsAsExpected{true};
  ConnectionOutputCallback* outputCallback = nullptr;
  ConnectionNotifyCallback* notifyCallback = nullptr;
  ConnectionEventEnabled eventEnabled;
  TroxBweParams bweParams;
  int bweCalls = 0;
  TroxPacingParams pacingParams;
  int pacingCalls = 0;
  TroxStream* inputStream = nullptr;
  TroxPacketInfo inputPacket;
  int inputCalls = 0;
  int32_t inputResult = 0;

  int32_t SetBweParams(const TroxBweParams& params) override {
    bweParams = params;
    ++bweCalls;
    return 0;
  }
  int32_t SetPacingParams(const TroxPacingParams& params) override {
    pacingParams = params;
    ++pacingCalls;
    return 0;
  }
  int32_t SetPacingPriorityParams(TroxPacingPriority, const TroxPacingPriorityParams&) override {
    return 0;
  }
  TroxStream* CreateDefaultStream(uint32_t, bool) override { return nullptr; }
  TroxStream* CreateStream(uint32_t, bool, const TroxStreamEnabled&) override { return nullptr; }
  int32_t DeleteStream(TroxStream*) override { return -1; }
  int32_t InputPacket(TroxStream* stream, const TroxPacketInfo& packet) override {
    inputStream = stream;
    inputPacket = packet;
    ++inputCalls;
    return inputResult;
  }
  int32_t RegisterOutputCallback(ConnectionOutputCallback* callback) override {
    outputCallback = callback;
    return 0;
  }
  int32_t RegisterEventCallback(const ConnectionEventEnabled& enabled,
                                ConnectionNotifyCallback* callback) override {
    eventEnabled = enabled;
    notifyCallback = callback;
    return 0;
  }
  int32_t Process(TroxStream* stream, uint32_t arg) override {
    if (stream != nullptr || arg != 0xFFFFFFFFu) {
      processArgsAsExpected = false;
    }
    ++processCalls;
    return 0;
  }
  int32_t GetStatistics(TroxConnectionStatistics&) override { return 0; }
  int32_t GetBweStatistics(TroxConnectionBweStatistics&) override { return 0; }
  int32_t RecvRtpSnWithInvalidSsrc(const uint8_t*, uint32_t) override { return 0; }
  int32_t SetMutiStreamRTCPType(uint32_t) override { return 0; }
  int32_t ProcessStreams(uint32_t) override { return 0; }

 private:
  std::atomic<bool>* deleted_;
};

}  // namespace lmr_test

#endif  // TRANSPORT_LUMORA_TESTS_LMR_TROX_FAKES_H
