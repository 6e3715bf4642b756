// A device-module test rig: the virtual audio platform in step mode, the
// engine log in a temporary directory, and an engine neighbour table whose
// capture and render entries, notifications and device error codes are
// recorded instead of reaching the engine.
#ifndef AUDIO_ENGINE_DEVICE_TESTS_OXE_DEVICE_TEST_RIG_H
#define AUDIO_ENGINE_DEVICE_TESTS_OXE_DEVICE_TEST_RIG_H

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/device/oxe_audio_device_core_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/main_queue.h"

namespace oxe_test {

namespace pa = platform::audio;

class DeviceRig : public ::testing::Test {
 public:
  static constexpr int32_t kMaxCalls = 4096;

  struct Record {
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> notifications;  // (id, value or -1)
    std::vector<std::pair<int32_t, int32_t>> errCodes;       // (device, code)
    std::vector<int32_t> sysResults;
    float volume = -1.0f;
    // Written on the audio thread without allocating.
    std::atomic<int32_t> captureCalls{0};
    int32_t captureBytes[kMaxCalls] = {0};
    int32_t captureRates[kMaxCalls] = {0};
    std::atomic<int32_t> renderCalls{0};
    int16_t renderNext = 0;
    int16_t captured[kMaxCalls * 160] = {0};
    std::atomic<int32_t> capturedSamples{0};
  };

  static Record*& Current() {
    static Record* record = nullptr;
    return record;
  }

 protected:
  void SetUp() override {
    record_ = new Record();
    Current() = record_;
    pa::Hardware().Reset();
    pa::Session().Reset();
    pa::Hardware().SetMode(pa::ClockMode::kStep);
    OXE_iOS_ResetForTest();
    ASSERT_EQ(OXE_Log_CreateLogWriteThread(), 0);
    ASSERT_EQ(OXE_Log_SetPath(dir_.path().c_str()), 0);
    OXE_Log_Enable(1);
    links_ = *OXE_EngineLinks_Default();
    links_.pfnPutCaptureFrame = [](OXE_AudioFrame* frame) -> int32_t {
      Record* r = Current();
      const int32_t call = r->captureCalls.load();
      if (call < kMaxCalls) {
        r->captureBytes[call] = frame->iLength;
        r->captureRates[call] = frame->iSampleRate;
        const int32_t at = r->capturedSamples.load();
        const int32_t n = frame->iLength / 2;
        if (at + n <= kMaxCalls * 160) {
          memcpy(r->captured + at, frame->psData, static_cast<size_t>(n) * 2);
          r->capturedSamples.store(at + n);
        }
      }
      r->captureCalls.store(call + 1);
      return 0;
    };
    links_.pfnGetRenderFrame = [](OXE_AudioFrame* frame) -> int32_t {
      Record* r = Current();
      // A counter, so the played samples show where each one came from.
      for (int32_t i = 0; i < frame->iLength / 2; ++i) frame->psData[i] = r->renderNext++;
      r->renderCalls.fetch_add(1);
      return 0;
    };
    links_.pfnNotify = [](int32_t id, void* data) {
      Record* r = Current();
      std::lock_guard<std::mutex> hold(r->lock);
      if (id == 2 && data != nullptr) {
        memcpy(&r->volume, data, sizeof(float));
        r->notifications.emplace_back(id, -1);
        return;
      }
      int32_t value = -1;
      if (data != nullptr) memcpy(&value, data, sizeof(value));
      r->notifications.emplace_back(id, value);
    };
    links_.pfnDeviceNotifySetErrCode = [](int32_t device, int32_t code) {
      Record* r = Current();
      std::lock_guard<std::mutex> hold(r->lock);
      r->errCodes.emplace_back(device, code);
    };
    links_.pfnDeviceNotifySetSysApiResult = [](int32_t, int32_t code, int32_t*) {
      Record* r = Current();
      std::lock_guard<std::mutex> hold(r->lock);
      r->sysResults.push_back(code);
    };
    // Routes switch the voice enhancement; there is no chain in these tests.
    OXE_EngineLinks_Set(&links_);
  }

  void TearDown() override {
    pa::Main().FireDelayed();
    pa::Main().Drain();
    OXE_AudDev_Shutdown();
    pa::Main().Drain();
    OXE_EngineLinks_Set(nullptr);
    pa::Hardware().Reset();
    pa::Session().Reset();
    OXE_iOS_ResetForTest();
    OXE_Log_Enable(0);
    OXE_Log_Uninit();
    Current() = nullptr;
    delete record_;
  }

  // Machine identifier (decides the device rate), then the factory and one
  // stream for both directions, as channel creation makes them.
  void CreateDevice(const std::string& machine) {
    pa::DeviceInfo info = pa::DefaultDeviceInfo();
    info.machine = machine;
    pa::Session().SetDeviceInfo(info);
    pa::Session().SetCategory(pa::Category::kPlayAndRecord, 0);
    ASSERT_EQ(OXE_AudDev_System_Init(OXE_DEV_CAPTURE_AND_RENDER), 0);
    ASSERT_EQ(OXE_AudDev_CreateStream(OXE_DEV_CAPTURE_AND_RENDER,
                                      OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE_AND_RENDER)),
              0);
  }

  // What the engine's capture start does once the microphone is allowed: the
  // unit is rebuilt with input and both directions start.
  void StartWithInput() { ASSERT_EQ(OXE_iOS_ReCreateAudioUnitWithInput(0), 0); }

  std::vector<std::pair<int32_t, int32_t>> Notifications() {
    pa::Main().Drain();
    std::lock_guard<std::mutex> hold(record_->lock);
    return record_->notifications;
  }

  void ClearRecords() {
    pa::Main().Drain();
    std::lock_guard<std::mutex> hold(record_->lock);
    record_->notifications.clear();
    record_->errCodes.clear();
    record_->sysResults.clear();
  }

  std::string Log() { return ReadFile(dir_.File("OXE_Audev.txt")); }

  bool LogHas(const std::string& text) {
    return WaitUntil([&] { return Log().find(text) != std::string::npos; });
  }

  TempDir dir_;
  OXE_EngineLinks links_;
  Record* record_ = nullptr;
};

}  // namespace oxe_test

#endif  // AUDIO_ENGINE_DEVICE_TESTS_OXE_DEVICE_TEST_RIG_H
