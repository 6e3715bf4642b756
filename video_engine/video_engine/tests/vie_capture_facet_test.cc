// The capture interface facet of the engine object: the initialised check of
// its device operations, its last errors, the allocation forms with the
// capture-failure callbacks, connection to encoder channels, observers, the
// facet's own hooks on pushed frames, and the capturer operations it
// forwards.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/os/serial_queue.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_capture/device_info_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_encoder.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace vie_capture_facet_test {
namespace {

using namespace oxe_engine;
namespace camera = platform::camera;

// First id of the capture range. The tests allocate here and at kId + 1, so both ids pass as
// capture ids, while an id above kViECaptureIdMax stands for something else.
constexpr int32_t kId = kViECaptureIdBase;

// Holds one engine and one reference to each of two of its interfaces for the length of a test.
// With init false, Init is left out, which is the state the first test needs.
class Engine {
 public:
  // A failed Init is reported with EXPECT because the fatal ASSERT macros return from the function
  // and so can't be used in a constructor.
  explicit Engine(bool init = true) : engine_(VideoEngine::Create()) {
    base_ = ViEBase::GetInterface(engine_);
    capture_ = ViECapture::GetInterface(engine_);
    if (init) {
      EXPECT_EQ(base_->Init(), 0);
    }
  }
  // Both interface references go back before the engine is deleted. The camera session queue isn't
  // owned by the engine object, so it is drained afterwards; work still queued there would
  // otherwise run against the devices that the last line resets. RetainSessionQueue hands out a
  // reference, which is released here, or null when there is no queue.
  ~Engine() {
    capture_->Release();
    base_->Release();
    VideoEngine::Delete(engine_);
    platform::SerialQueue* queue = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
    if (queue != nullptr) {
      platform::SerialQueueDrain(queue);
      platform::SerialQueueRelease(queue);
    }
    camera::CameraResetDevices();
  }
  ViECapture* capture() { return capture_; }
  ViEBase* base() { return base_; }
  VideoEngineImpl* impl() { return engine_; }
  // The tests count on reading to clear the code: a second read with no failing call in between
  // gives 0.
  int32_t LastError() { return base_->LastError(); }

 private:
  VideoEngineImpl* engine_;
  ViEBase* base_;
  ViECapture* capture_;
};

// Keeps a copy of the frame record but not of the pixels, so a stored data pointer is worth
// comparing only while the caller's picture is alive.
class RecordingHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override {
    seen.push_back(frame);
    if (order != nullptr) order->push_back(name);
  }
  std::vector<DataHookFrame> seen;
  // Optional and borrowed. Two hooks that share one vector write their names into it in call
  // order, which shows which ran first.
  std::vector<std::string>* order = nullptr;
  std::string name;
};

class Observer : public CaptureObserver {
 public:
  void CapturedFrameRate(int32_t, uint8_t) override {}
  void NoPictureAlarm(int32_t, bool) override {}
};

// The notifications do nothing; what counts is the id. It starts at -1, outside the ids used here,
// so a test can tell an id handed over by the engine from one never set.
class FailNotify : public CapFailNotify {
 public:
  void NotifyDeviceNoPermission() override {}
  void NotifyDeviceBusy() override {}
  void NotifyAppInBackGround() override {}
  void NotifyOpenCameraFailed() override {}
  void NotifyDeviceNoStream() override {}
  void NotifyMultipleForegroundApp() override {}
  void NotifyCaptureDeviceDisconnected() override {}
  void NotifyCaptureFailedUnknowError() override {}
  int32_t CaptureId() const override { return id; }
  void SetCaptureId(int32_t captureId) override { id = captureId; }
  int32_t id = -1;
};

// Second form of the failure callback, whose notifications carry two more arguments and whose
// SetCaptureId answers a status. It keeps the id in the same way.
class FailV2Notify : public CapFailV2Notify {
 public:
  void NotifyDeviceNoPermission(const char*, int32_t) override {}
  void NotifyDeviceBusy(const char*, int32_t) override {}
  void NotifyAppInBackGround(const char*, int32_t) override {}
  void NotifyOpenCameraFailed(const char*, int32_t) override {}
  void NotifyDeviceNoStream(const char*, int32_t) override {}
  void NotifyMultipleForegroundApp(const char*, int32_t) override {}
  void NotifyCaptureDeviceDisconnected(const char*, int32_t) override {}
  void NotifyCaptureFailedUnknowError(const char*, int32_t) override {}
  int32_t SetCaptureId(int32_t captureId) override {
    id = captureId;
    return 0;
  }
  int32_t GetCaptureId() const override { return id; }
  int32_t id = -1;
};

// Answers -1 to a request for a frame, so the frame-source form of allocation can be tried without
// any picture.
class EmptySource : public CaptureFrameSource {
 public:
  int32_t GetFrame(CaptureDeviceSettings*, uint8_t*, uint32_t) override { return -1; }
};

TEST(ViECaptureFacet, DeviceOperationsBeforeInitRecord12000) {
  Engine e(false);
  ViECapture* c = e.capture();
  EmptySource source;
  ViEExternalCapture* push = nullptr;
  CameraBasicInfo info;
  ViECaptureFormat format;
  int32_t out = 0;
  struct Case {
    const char* name;
    int32_t result;
  };
  // The calls run here, while the array is built, and a braced list is evaluated from left to
  // right. The loop below checks stored results and makes no engine call.
  const Case cases[] = {
      {"RefreshCaptureDevices", c->RefreshCaptureDevices()},
      {"NumberOfCaptureDevices", c->NumberOfCaptureDevices()},
      {"AddExtCameraDev", c->AddExtCameraDev(0, 0)},
      {"GetCaptureDevice", c->GetCaptureDevice(0, &info)},
      {"AllocateCaptureDevice", c->AllocateCaptureDevice("camera.back.0", 1024, kId, 0, 0, 0)},
      {"AllocateExternalCaptureDevice", c->AllocateExternalCaptureDevice(kId, &push, 0)},
      {"AllocateScreenCaptureDevice", c->AllocateScreenCaptureDevice(kId, 0)},
      {"AllocateCaptureDevice (frame source)", c->AllocateCaptureDevice(&source, kId, 0)},
      {"QueryCameraCapability", c->QueryCameraCapability("camera.back.0", 0, 640, 480, &out)},
      {"NumberOfCapabilities", c->NumberOfCapabilities("camera.back.0", 1024)},
      {"GetCaptureCapability", c->GetCaptureCapability("camera.back.0", 1024, 0, &format)},
      {"GetOrientation", c->GetOrientation("camera.back.0", &out)},
      {"GetCameraConnectType", c->GetCameraConnectType("camera.back.0", &out)},
  };
  for (const Case& cs : cases) {
    EXPECT_EQ(cs.result, -1) << cs.name;
  }
  // Each call recorded 12000; the last one is still there to read.
  EXPECT_EQ(e.LastError(), kViENotInitialized);
  // The read just above cleared the code, so the 0 expected after this call means that the dialog
  // recorded nothing, although it fails like the others.
  EXPECT_EQ(c->ShowCaptureSettingsDialogBox("camera.back.0", 0, 0, 0, 0, 0), -1)
      << "no dialog on this platform";
  EXPECT_EQ(e.LastError(), 0) << "the dialog has no initialised check";
}

TEST(ViECaptureFacet, ReleasingOnceTooOftenRecords12003) {
  Engine e;
  // Both pointers count on one shared counter. The fixture holds 1, this makes 2, and the releases
  // that follow answer 1, then 0, then -1.
  ViECapture* extra = ViECapture::GetInterface(e.impl());
  EXPECT_EQ(extra->Release(), 1);
  EXPECT_EQ(e.capture()->Release(), 0);
  EXPECT_EQ(e.capture()->Release(), -1) << "one release more than GetInterface";
  EXPECT_EQ(e.LastError(), kViEAPIDoesNotExist);
  // Back to the one reference ~Engine releases.
  ViECapture::GetInterface(e.impl());
  ViECapture::GetInterface(e.impl());
}

// No device is allocated in this test, so the id lies in the capture range but has no capturer
// behind it.
TEST(ViECaptureFacet, CapturerOperationsOnAnUnknownCaptureIdRecord12301) {
  Engine e;
  ViECapture* c = e.capture();
  ViECaptureFormat format;
  Observer observer;
  RecordingHook hook;
  const uint8_t pixel[6] = {};
  struct Case {
    const char* name;
    int32_t result;
  };
  const Case cases[] = {
      {"ReleaseCaptureDevice", c->ReleaseCaptureDevice(kId)},
      {"StartCapture", c->StartCapture(kId)},
      {"StopCapture", c->StopCapture(kId)},
      {"SetCaptureParams", c->SetCaptureParams(kId, format)},
      {"GetCaptureParams", c->GetCaptureParams(kId, &format)},
      {"SetDeinterleave", c->SetDeinterleave(kId, 1)},
      {"SetCapturePreviewDisplayMode", c->SetCapturePreviewDisplayMode(kId, 1)},
      {"RotateCamera", c->RotateCamera(kId, 0, 0)},
      {"RegisterObserver", c->RegisterObserver(kId, observer)},
      {"DeregisterObserver", c->DeregisterObserver(kId)},
      {"SetCapDevCfgStatus", c->SetCapDevCfgStatus(kId, 1)},
      {"RegisterCapDataHook", c->RegisterCapDataHook(kId, &hook)},
      {"SetCapInputDataHook", c->SetCapInputDataHook(kId, &hook, 1)},
      {"SetExposurePosition", c->SetExposurePosition(kId, 0.5, 0.5)},
      {"CaptureLookup", c->CaptureLookup(kId, 0)},
      {"ViECaptureIncomingFrame", c->ViECaptureIncomingFrame(kId, pixel, format)},
      {"ConnectCaptureDevice", c->ConnectCaptureDevice(kId, 0)},
  };
  // The results were stored before the loop began, so the loop judges the answers alone. Reading
  // the error here throws away what the table left behind, so that the codes checked further down
  // come from the calls right before them.
  for (const Case& cs : cases) {
    EXPECT_EQ(cs.result, -1) << cs.name;
    e.LastError();
  }
  e.LastError();
  // Kept out of the table because a yes or no question answers 0 for an unknown id, not -1. The
  // error code is what tells "no such capturer" from "not supported".
  EXPECT_EQ(c->IsExposurePositionSupported(kId), 0);
  EXPECT_EQ(e.LastError(), kViECaptureDeviceDoesNotExist);
  // The same goes for a call that answers a pointer: null is the failure, and the code gives the
  // reason.
  EXPECT_EQ(c->CurrentDeviceId(kId), nullptr);
  EXPECT_EQ(e.LastError(), kViECaptureDeviceDoesNotExist);
  // The camera name is a real one, so the failure can come from the length alone. It is recorded
  // as a bad argument, not as a missing device.
  EXPECT_EQ(c->GetCaptureCapability("camera.back.0", 0, 0, &format), -1) << "a zero id length";
  EXPECT_EQ(e.LastError(), kViECaptureDeviceInvalidArgument);
}

TEST(ViECaptureFacet, CameraAllocationHandsTheFailureCallbacksTheCaptureId) {
  // Cameras are shared by the whole process, so the test starts from the default set whatever ran
  // before it.
  camera::CameraResetDevices();
  Engine e;
  ViECapture* c = e.capture();
  FailNotify fail;
  FailV2Notify failV2;
  // Registered before allocation, since allocating the camera is the step that passes the capture
  // id to the callbacks.
  ASSERT_EQ(c->RegisterCapFail(&fail), 0);
  ASSERT_EQ(c->RegisterCapFailV2(&failV2), 0);
  ASSERT_EQ(c->AllocateCaptureDevice("camera.back.0", 1024, kId, 0, 0, 5), 0);
  EXPECT_EQ(fail.id, kId);
  EXPECT_EQ(failV2.id, kId);
  EXPECT_STREQ(c->CurrentDeviceId(kId), "camera.back.0");
  // kId + 1 is still free, so the refusal is about the camera, which kId holds. A caller that
  // compares the answer with -1 alone would take this failure for a success.
  EXPECT_EQ(c->AllocateCaptureDevice("camera.back.0", 1024, kId + 1, 0, 0, 5),
            kViECaptureDeviceAlreadyAllocated)
      << "a taken camera answers its code, not -1";
  EXPECT_EQ(e.LastError(), kViECaptureDeviceAlreadyAllocated);
  // An unknown camera does answer -1. Neither failed attempt uses up kId + 1, which is allocated
  // successfully further down.
  EXPECT_EQ(c->AllocateCaptureDevice("camera.nowhere", 1024, kId + 1, 0, 0, 5), -1);
  EXPECT_EQ(e.LastError(), kViECaptureDeviceDoesNotExist);

  // The callbacks are locals declared after the engine, so they are destroyed before it.
  // Deregistering keeps the engine from holding pointers to them by then.
  EXPECT_EQ(c->DeregisterCapFail(), 0);
  EXPECT_EQ(c->DeregisterCapFailV2(), 0);
  EXPECT_EQ(c->DeregisterCapFail(), 0) << "nothing kept any more";
  // A camera allocated now gets no failure callback.
  ASSERT_EQ(c->AllocateCaptureDevice("camera.front.1", 1024, kId + 1, 0, 0, 5), 0);
  // Still kId and not kId + 1: the second camera was allocated after the callbacks had been taken
  // out.
  EXPECT_EQ(fail.id, kId);
  EXPECT_EQ(c->ReleaseCaptureDevice(kId + 1), 0);
  EXPECT_EQ(c->ReleaseCaptureDevice(kId), 0);
  // The first release removed the id, so a second one is treated like an id that was never
  // allocated.
  EXPECT_EQ(c->ReleaseCaptureDevice(kId), -1);
  EXPECT_EQ(e.LastError(), kViECaptureDeviceDoesNotExist);
}

TEST(ViECaptureFacet, ConnectionToAnEncoderChannel) {
  Engine e;
  ViECapture* c = e.capture();
  int32_t channel = -1;
  ASSERT_EQ(e.base()->CreateChannel(&channel), 0);
  ViEExternalCapture* push = nullptr;
  // The second allocation overwrites push. That does no harm, as the test addresses both capturers
  // by id and pushes no frames.
  ASSERT_EQ(c->AllocateExternalCaptureDevice(kId, &push, 0), 0);
  ASSERT_EQ(c->AllocateExternalCaptureDevice(kId + 1, &push, 0), 0);

  // The capture id is valid, so the code that follows is about the channel, which doesn't exist.
  EXPECT_EQ(c->ConnectCaptureDevice(kId, channel + 100), -1);
  EXPECT_EQ(e.LastError(), kViECaptureInvalidChannelId);
  ASSERT_EQ(c->ConnectCaptureDevice(kId, channel), 0);
  EXPECT_EQ(c->ConnectCaptureDevice(kId + 1, channel), -1) << "one capturer per channel";
  EXPECT_EQ(e.LastError(), kViECaptureAlreadyConnected);
  {
    // The inner block ends the scoped access to the channel manager before the facet is called
    // again.
    ViEChannelManagerScoped channels(*e.impl()->channel_manager());
    // Set to 1 by hand so that the -1 read after the disconnect proves a reset and can't be a
    // starting value.
    channels.Encoder(channel)->SetCaptureConnection(1);
  }
  ASSERT_EQ(c->DisconnectCaptureDevice(channel), 0);
  {
    ViEChannelManagerScoped channels(*e.impl()->channel_manager());
    EXPECT_EQ(channels.Encoder(channel)->GetCaptureConnection(), -1);
  }
  // The channel still exists but has no provider now, so the code differs from the one for an
  // unknown channel just below.
  EXPECT_EQ(c->DisconnectCaptureDevice(channel), -1);
  EXPECT_EQ(e.LastError(), kViECaptureDeviceNotConnected);
  EXPECT_EQ(c->DisconnectCaptureDevice(channel + 100), -1);
  EXPECT_EQ(e.LastError(), kViECaptureInvalidChannelId);

  // A provider outside the capture ids (such as a decode channel) is not a
  // capture device of the channel.
  const int32_t outside = kViECaptureIdMax + 1;
  // Created straight on the input manager with an id one past the capture range, so that the
  // channel gets a provider that is not a capture device.
  ASSERT_EQ(e.impl()->input_manager()->CreateExternalCaptureDevice(&push, &outside, 0), 0);
  {
    ViEInputManagerScoped captures(*e.impl()->input_manager());
    ViEChannelManagerScoped channels(*e.impl()->channel_manager());
    ViECapturer* provider = captures.FrameProvider(outside);
    ASSERT_NE(provider, nullptr);
    // Registering the encoder as a frame callback gives the channel a real provider. The
    // disconnect below must therefore refuse because of the provider's id, not because the channel
    // has none.
    ASSERT_EQ(provider->RegisterFrameCallback(channel, channels.Encoder(channel)), 0);
  }
  EXPECT_EQ(c->DisconnectCaptureDevice(channel), -1);
  EXPECT_EQ(e.LastError(), kViECaptureDeviceNotConnected);
  {
    // The refused disconnect left the provider attached, so the encoder is taken off here, before
    // DeleteChannel destroys it.
    ViEInputManagerScoped captures(*e.impl()->input_manager());
    ViEChannelManagerScoped channels(*e.impl()->channel_manager());
    captures.FrameProvider(outside)->DeregisterFrameCallback(channels.Encoder(channel));
  }
  EXPECT_EQ(e.base()->DeleteChannel(channel), 0);
}

TEST(ViECaptureFacet, ObserversAndSettingsOfACapturer) {
  Engine e;
  ViECapture* c = e.capture();
  ViEExternalCapture* push = nullptr;
  ASSERT_EQ(c->AllocateExternalCaptureDevice(kId, &push, 0), 0);
  Observer observer;
  ASSERT_EQ(c->RegisterObserver(kId, observer), 0);
  // One observer per capturer: a second registration is refused even when it is the same object.
  EXPECT_EQ(c->RegisterObserver(kId, observer), -1);
  EXPECT_EQ(e.LastError(), kViECaptureObserverAlreadyRegistered);
  // The observer is a local that dies before the engine, so it must be off the capturer by the end
  // of the test.
  ASSERT_EQ(c->DeregisterObserver(kId), 0);
  EXPECT_EQ(c->DeregisterObserver(kId), -1);
  EXPECT_EQ(e.LastError(), kViECaptureObserverNotRegistered);

  ViECaptureFormat format;
  format.width = 320;
  format.height = 240;
  format.maxFPS = 15;
  format.rawType = 0;
  ASSERT_EQ(c->SetCaptureParams(kId, format), 0);
  // A fresh object, so that 320, 240 and 15 can come only from what the capturer stored.
  ViECaptureFormat back;
  ASSERT_EQ(c->GetCaptureParams(kId, &back), 0);
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.height, 240);
  EXPECT_EQ(back.maxFPS, 15);
  EXPECT_EQ(c->GetCaptureParams(kId, nullptr), -1);

  // An external capturer has no capture module. On the capturer itself the deinterleave and rotate
  // calls answer -1 in that case, yet the facet answers 0, so a 0 here is no proof that a module
  // took the setting.
  EXPECT_EQ(c->SetCapDevCfgStatus(kId, 1), 0);
  EXPECT_EQ(c->SetDeinterleave(kId, 1), 0);
  EXPECT_EQ(c->RotateCamera(kId, 1, 0), 0);
  EXPECT_EQ(c->CaptureLookup(kId, 0), 0);
  EXPECT_EQ(c->NoOperationA(), 0);
  EXPECT_EQ(c->NoOperationB(), 0);
  // Returns nothing, so the test shows no more than that the call gets through on a capturer
  // without a module.
  c->SetStreamId(kId, 77);
  // Unlike the deinterleave and rotate calls above, this one does pass the capturer's failure on,
  // as -1 with the unknown-error code.
  EXPECT_EQ(c->SetCapturePreviewDisplayMode(kId, 1), -1) << "an external capturer has no preview";
  EXPECT_EQ(e.LastError(), kViECaptureDeviceUnknownError);
  EXPECT_EQ(c->IsExposurePositionSupported(kId), 0);
  EXPECT_EQ(c->RegisterDeviceChangeCallback(nullptr), 0);
  EXPECT_EQ(c->DeregisterDeviceChangeCallback(), 0);
  EXPECT_EQ(c->StartCapture(kId), 0);
  EXPECT_EQ(c->StopCapture(kId), 0);
}

TEST(ViECaptureFacet, FacetInputHooksSeePushedFramesFirst) {
  Engine e;
  ViECapture* c = e.capture();
  ViEExternalCapture* push = nullptr;
  ASSERT_EQ(c->AllocateExternalCaptureDevice(kId, &push, 0), 0);
  ASSERT_EQ(c->StartCapture(kId), 0);
  std::vector<std::string> order;
  RecordingHook hook;
  hook.name = "input";
  hook.order = &order;
  RecordingHook pre;
  pre.name = "pre-record";
  pre.order = &order;
  // The last argument picks the receiver: 1 keeps the hook in the facet, where it sees pushed
  // frames, and 0 sends it on to the capture module, as tried at the end of the test.
  ASSERT_EQ(c->SetCapInputDataHook(kId, &hook, 1), 0);
  ASSERT_EQ(c->SetCapInputPreRecord(kId, &pre, 1), 0);

  // An I420 picture has a full luma plane and two quarter-size chroma planes: 64 * 48 * 3 / 2 =
  // 4608 bytes.
  std::vector<uint8_t> picture(64 * 48 * 3 / 2, 100);
  ViECaptureFormat format;
  format.width = 64;
  format.height = 48;
  format.rawType = 0;
  format.dataLength = static_cast<uint32_t>(picture.size());
  ASSERT_EQ(c->ViECaptureIncomingFrame(kId, picture.data(), format), 0);
  // Checked without waiting, because the facet's hooks run before the push call returns.
  ASSERT_EQ(order, (std::vector<std::string>{"input", "pre-record"}));
  // A reference into the vector, used only until the next push, since a further push_back may move
  // the elements.
  const DataHookFrame& seen = hook.seen[0];
  EXPECT_EQ(seen.type, 0);
  EXPECT_EQ(seen.codecType, kHookCodecNone);
  EXPECT_EQ(seen.width, 64);
  EXPECT_EQ(seen.height, 48);
  // The same address as the caller's buffer: the hook gets the picture itself and no copy.
  EXPECT_EQ(seen.data, picture.data());
  EXPECT_EQ(seen.size, picture.size());

  // A caller that hands fewer bytes than the picture size gives the hook no
  // more than it handed.
  format.dataLength = 1000;
  c->ViECaptureIncomingFrame(kId, picture.data(), format);
  ASSERT_EQ(hook.seen.size(), 2u);
  EXPECT_EQ(hook.seen[1].size, 1000u);

  // A frame passed by handle has no pixels for the hooks.
  ViECaptureFormat byHandle = format;
  byHandle.pixelBuffer = 1;
  byHandle.pixelBufferCount = 1;
  c->ViECaptureIncomingFrame(kId, picture.data(), byHandle);
  // Still the two earlier frames, although a valid pixel pointer was passed along with the handle.
  EXPECT_EQ(hook.seen.size(), 2u);

  ASSERT_EQ(c->SetCapInputDataHook(kId, nullptr, 1), 0);
  ASSERT_EQ(c->SetCapInputPreRecord(kId, nullptr, 1), 0);
  // Back to 4608 bytes, so that this push is a complete frame and silence from the hooks can only
  // mean that they were removed.
  format.dataLength = static_cast<uint32_t>(picture.size());
  ASSERT_EQ(c->ViECaptureIncomingFrame(kId, picture.data(), format), 0);
  EXPECT_EQ(hook.seen.size(), 2u) << "removed";
  EXPECT_EQ(pre.seen.size(), 2u) << "removed";
  // Other modes go to the capture module (none for an external capturer).
  EXPECT_EQ(c->SetCapInputDataHook(kId, &hook, 0), 0);
  EXPECT_EQ(c->ViECaptureIncomingFrame(kId, picture.data(), format), 0);
  EXPECT_EQ(hook.seen.size(), 2u);
}

TEST(ViECaptureFacet, OtherAllocationForms) {
  camera::CameraResetDevices();
  Engine e;
  ViECapture* c = e.capture();
  EmptySource source;
  ASSERT_EQ(c->AllocateCaptureDevice(&source, kId, 3), 0);
  EXPECT_EQ(c->AllocateScreenCaptureDevice(kId + 1, 3), -1) << "no screen-capture module here";
  EXPECT_EQ(e.LastError(), kViECaptureDeviceUnknownError);
  // The cast chooses the overload. A bare nullptr would fit both the frame-source and the module
  // pointer and would not compile.
  EXPECT_EQ(c->AllocateCaptureDevice(static_cast<VideoCaptureModule*>(nullptr), kId + 1, 3), -1)
      << "the module form needs a module";
  EXPECT_EQ(e.LastError(), kViECaptureDeviceUnknownError);
  // The source is a local, so its capturer is released while the source is still alive.
  EXPECT_EQ(c->ReleaseCaptureDevice(kId), 0);
  EXPECT_GE(c->NumberOfCaptureDevices(), 2);
  CameraBasicInfo info;
  char name[256] = {};
  // One byte more than the capacity stated below, so the zeroed last byte ends the string even if
  // all 1024 are filled.
  char unique[1025] = {};
  info.name = name;
  info.nameCapacity = sizeof(name);
  info.uniqueId = unique;
  info.uniqueIdCapacity = 1024;
  ASSERT_EQ(c->GetCaptureDevice(0, &info), 0);
  EXPECT_STREQ(unique, "camera.back.0");
  // Here a length of 0 gives the same count as 1024, whereas GetCaptureCapability refuses a zero
  // length.
  EXPECT_EQ(c->NumberOfCapabilities(unique, 1024), c->NumberOfCapabilities(unique, 0));
}

}  // namespace
}  // namespace vie_capture_facet_test
