// The adapter's capture and encoder operations: an engine capture fed frame
// by frame, the encoder channel connected to it, and the parameter records
// that make it code screen content at the configured rate.
#include <cstdio>
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_util.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/commonlib/time_taken/time_taken.h"

namespace {

// Passed to Engine_SetCameraMode in CaptureOpen before the cameras are searched, and used nowhere
// else in these operations.
constexpr int32_t kCameraModeCaptureCard = 4;
constexpr OXE_V_CAMERA_TYPE kCaptureCardType = 203;
// Ceiling for the lower end of the quality mode rate range. The record's own bit rate is used when
// it is smaller.
constexpr uint32_t kQmMinCap = 512;
// Plays two parts in EncoderSetBasicParams: the configured value that triggers the codec-dependent
// rate, and the cap on every other configured value.
constexpr uint32_t kPptRate = 5120;
constexpr uint32_t kPptOtherRate = 3072;
constexpr uint32_t kEncMinRate = 12;
// EncoderSetARSParams clamps the configured maximum into the range from this value to kArsMaxRate,
// and also uses this value as the floor for the record's minimum rate.
constexpr uint32_t kArsMinRate = 32;
constexpr uint32_t kArsMaxRate = 10240;
// The two size limits are compared differently: the longer side may equal 4095, while the shorter
// side must stay below 2400. So 3840x2160 qualifies for hardware H.265, but 4096x2160 and
// 3840x2400 do not.
constexpr uint32_t kH265HardMaxSide = 4095;
constexpr uint32_t kH265HardMaxShortSide = 2400;
constexpr uint32_t kTimeTakenManager = 0;

// A missing, zero or negative setting comes back as 0. Without the sign test, a value of -1 would
// turn into 4294967295 in the cast and pass for a huge rate.
uint32_t AuxMaxBitrate() {
  const int32_t value = WujGetGlobalInt32CfgWithDefVal(SS_CFG_AUX_MAX_BITRATE, 0);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

// Clears the lowest bit, so 1081 becomes 1080, while 1080 and 0 stay as they are.
uint32_t EvenDown(uint32_t v) { return v & ~1u; }

}  // namespace

// Creates the capture in one of two forms. Screen casting with update method 2 opens a camera
// found by name; every other combination creates an external capture with no camera behind it,
// which gets its pictures through CaptureInput. On success hCapture holds the new handle, unless
// the caller supplies its own.
int32_t CSsQELAdapter::CaptureOpen(QELPARAM* param) {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureOpen, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  // With an external handle the adapter creates nothing and reports success. CaptureStart,
  // CaptureStop and CaptureClose make the same test, so such a handle is not started, stopped or
  // deleted here either.
  if (param->bExternalCapHandle == 1) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]E== CSsQELAdapter::CaptureOpen, bExternalCapHandle is true";
    return 0;
  }
  const SsQelEngineApi& api = SsQelApi();
  if (devType.load() == SS_QEL_DEV_TYPE_CAST_SCREEN) {
    // Loaded once, so the value logged and the value tested are the same even if another thread
    // changes the setting in between.
    const uint32_t method = viewUpdateMethod.load();
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::CaptureOpen viewUpdateMethod: " << method;
    if (method == 2) {
      int32_t result = api.Engine_SetCameraMode(kCameraModeCaptureCard);
      if (result != 0) {
        MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureOpen, call OXE_V_Engine_SetCameraMod failed, iRet: "
                             << result;
        return SS_QEL_ERR_FAILED;
      }
      // Fills m_pCameraInfo, which Capture_Create takes just below. Creating the capture without a
      // successful search would use whatever an earlier search left there.
      result = SearchShareCameraInfo();
      if (result != 0) {
        MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureOpen, call GetCameraInfo failed, iRet: "
                             << result;
        return SS_QEL_ERR_FAILED;
      }
      result = api.Capture_Create(&param->hCapture, m_pCameraInfo, kCaptureCardType);
      if (result != 0) {
        MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureOpen, call OXE_V_Capture_Create failed, iRet: "
                             << result;
        return SS_QEL_ERR_FAILED;
      }
      result = api.Capture_SetParams(param->hCapture, &param->capParams);
      if (result == 0) return 0;
      MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureOpen, call OXE_V_Capture_SetParams failed, iRet: "
                           << result;
      // The capture already exists when its parameters are refused, so it has to be deleted here
      // or its handle would leak.
      result = api.Capture_Delete(param->hCapture);
      if (result != 0) {
        MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureOpen, call OXE_V_Capture_Delete failed, iRet: "
                             << result;
      }
      // Cleared even when the delete failed, because the other methods take a non-null hCapture as
      // a usable capture.
      param->hCapture = nullptr;
      return SS_QEL_ERR_FAILED;
    }
  }
  const int32_t result = api.Capture_Create(&param->hCapture, nullptr, OXE_V_CAPTURE_EXTERNAL);
  if (result == 0) return 0;
  MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureOpen, call OXE_V_Capture_Create failed, iRet: "
                       << result;
  return SS_QEL_ERR_FAILED;
}

// Builds the text that SearchShareCameraInfo looks for in the camera names. Type 1 with id 7 gives
// "Virtual Type-C, value:7"; with id 0 the suffix is left out and the text is "Virtual Type-C". A
// long result is cut to the given size and still terminated.
void CSsQELAdapter::GetShareExternalCameraName(char* buffer, uint32_t size) const {
  if (buffer == nullptr || size == 0) return;
  // Terminated first, so the caller can read the buffer as a string even when the type matches no
  // name and nothing more is written.
  buffer[0] = '\0';
  char suffix[32] = {0};
  const uint32_t id = externalCameraId.load();
  if (id != 0 && snprintf(suffix, sizeof(suffix), ", value:%u", id) < 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]snprintf_s failed.";
    suffix[0] = '\0';
  }
  static const char* const kNames[] = {"Virtual HDMI%s", "Virtual Type-C%s", "Virtual Wireless%s"};
  const uint32_t type = externalCameraType.load();
  // The bound keeps the index inside the three entries of kNames. A new name needs both a table
  // entry and a higher bound.
  if (type < 3) snprintf(buffer, size, kNames[type], suffix);
}

// Walks the engine's camera list and copies the first camera whose name contains the expected text
// into m_pCameraInfo. It fails when the list is empty or cannot be counted, when there is no
// record to copy into, or when no name matches; in those cases the record keeps its old content.
int32_t CSsQELAdapter::SearchShareCameraInfo() {
  const SsQelEngineApi& api = SsQelApi();
  uint32_t count = 0;
  int32_t result = api.Engine_GetCameraCount(&count);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::SearchShareCameraInfo, call OXE_V_Engine_GetCameraCount failed, result = "
                         << result;
    // A failed count is treated as zero cameras, so the name being looked for is still logged
    // before the shared check below ends the search.
    count = 0;
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::SearchShareCameraInfo puicount: " << count;
  }
  char pattern[512];
  GetShareExternalCameraName(pattern, sizeof(pattern));
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::SearchShareCameraInfo shareCameraName: " << pattern;
  if (count == 0 || m_pCameraInfo == nullptr) return SS_QEL_ERR_FAILED;
  for (uint32_t index = 0; index < count; ++index) {
    OXE_V_CAMERA_INFO camera;
    memset(&camera, 0, sizeof(camera));
    result = api.Engine_EnumCamera(index, &camera);
    if (result != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::SearchShareCameraInfo failed, result = " << result;
      // A camera that cannot be read is skipped rather than ending the search, since a later index
      // may still hold the right one.
      continue;
    }
    // The name and the id are fixed arrays filled by the engine. Forcing a terminator into the
    // last byte keeps the log output and strstr from reading past their ends.
    camera.szCameraName[sizeof(camera.szCameraName) - 1] = '\0';
    camera.szCameraID[sizeof(camera.szCameraID) - 1] = '\0';
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::SearchShareCameraInfo uiIndex: " << index
                        << ", szCameraID: " << camera.szCameraID
                        << ", szCameraName: " << camera.szCameraName;
    // A substring test, so the engine's name may carry extra text before or after the expected
    // one. The first match wins and later cameras are not examined.
    if (strstr(camera.szCameraName, pattern) != nullptr) {
      memcpy(m_pCameraInfo, &camera, sizeof(camera));
      MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::SearchShareCameraInfo got it";
      return 0;
    }
  }
  return SS_QEL_ERR_FAILED;
}

// Needs a non-null hCapture even for an external handle, because the null test comes before the
// external one. CaptureOpen does not fill the field in that case, so the caller must have set it.
int32_t CSsQELAdapter::CaptureStart(const QELPARAM* param) const {
  if (param == nullptr || param->hCapture == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureStart, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  if (param->bExternalCapHandle == 1) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]E== CSsQELAdapter::CaptureStart, bExternalCapHandle is true";
    return 0;
  }
  const int32_t result = SsQelApi().Capture_Start(param->hCapture);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureStart, call OXE_V_Capture_Start failed, iRet: "
                         << result << ", hCapture: " << SsQelLogHandle(param->hCapture);
    return SS_QEL_ERR_FAILED;
  }
  return 0;
}

// Hands one frame to the capture. Missing input gives SS_QEL_ERR_NO_FRAME and a refusal by the
// engine gives SS_QEL_ERR_FAILED, so callers can tell the two apart. An external capture handle is
// fed like one made by CaptureOpen.
int32_t CSsQELAdapter::CaptureInput(const QELPARAM* param, OXE_V_EXTERNAL_FRAME* frame) {
  if (frame == nullptr || frame->pData == nullptr || param == nullptr || param->hCapture == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureInput, pQELParam is null";
    return SS_QEL_ERR_NO_FRAME;
  }
  MC_LOG_OPER(MC_LOG_DEBUG) << "[TCSS]I== CSsQELAdapter::CaptureInput, width = " << frame->uiWidth
                            << ", height = " << frame->uiHeight
                            << ", pCaptureData->uiDataLen: " << frame->uiDataLen
                            << ", hCapHandle:" << SsQelLogHandle(param->hCapture);
  const int32_t result = SsQelApi().Capture_InputData(param->hCapture, frame);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== OXE_V_Capture_InputData failed, iRet: " << result
                         << ", hCapture: " << SsQelLogHandle(param->hCapture);
    return SS_QEL_ERR_FAILED;
  }
  // The exchange returns the old value, so exactly one caller sees false and reports the first
  // frame, even if several threads feed frames at once. It comes after the engine has accepted the
  // frame, so a refused one does not count. EncoderStop resets the flag for the next run.
  if (!firstFrameTracked.exchange(true)) {
    ISsQelEventTrack* track = eventTrack.load();
    if (track != nullptr) track->TrackFirstEncodeFrame(frame->uiWidth, frame->uiHeight);
  }
  MC_LOG_OPER(MC_LOG_DEBUG) << "[TCSS]I== CSsQELAdapter::CaptureInput, end";
  return 0;
}

// Feeds a frame through a bare capture handle instead of a parameter record. Unlike CaptureInput,
// it does not check pData and leaves the first-frame flag alone, so frames sent this way are not
// reported to the event track.
int32_t CSsQELAdapter::CaptureInputTextureId(const OXE_V_HANDLE* hCapture,
                                             OXE_V_EXTERNAL_FRAME* frame) const {
  if (frame == nullptr || hCapture == nullptr || *hCapture == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureInputTextureId, pQELParam is null";
    return SS_QEL_ERR_NO_FRAME;
  }
  const int32_t result = SsQelApi().Capture_InputData(*hCapture, frame);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== OXE_V_Capture_InputData failed, iRet: " << result
                         << ", hCapture: " << SsQelLogHandle(*hCapture);
    return SS_QEL_ERR_FAILED;
  }
  return 0;
}

// Stops the capture but keeps the handle and the encoder connection; CaptureClose is what releases
// them.
int32_t CSsQELAdapter::CaptureStop(const QELPARAM* param) const {
  if (param == nullptr || param->hCapture == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureStop, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  if (param->bExternalCapHandle == 1) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]E== CSsQELAdapter::CaptureStop, bExternalCapHandle is true";
    return 0;
  }
  const int32_t result = SsQelApi().Capture_Stop(param->hCapture);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureStop, call OXE_V_Capture_Stop failed, iRet: "
                         << result << ", hCapture: " << SsQelLogHandle(param->hCapture);
    return SS_QEL_ERR_FAILED;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::CaptureStop, call OXE_V_Capture_Stop success, hCapture: "
                      << SsQelLogHandle(param->hCapture);
  return 0;
}

// Disconnects and then deletes the capture. For an external handle it returns before either step,
// leaving both the handle and the connection flag as they were.
int32_t CSsQELAdapter::CaptureClose(QELPARAM* param) const {
  if (param == nullptr || param->hCapture == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureClose, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  if (param->bExternalCapHandle == 1) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]E== CSsQELAdapter::CaptureClose, bExternalCapHandle is true";
    return 0;
  }
  // Must run before the delete, while the capture handle is still valid. Its result is ignored,
  // because it also returns a failure when there is no encoder channel to disconnect from.
  CaptureDisconnect(param);
  const int32_t result = SsQelApi().Capture_Delete(param->hCapture);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureClose, call OXE_V_Capture_Delete failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  // Reached only after a successful delete. A failed one keeps the handle, so the close can be
  // called again.
  param->hCapture = nullptr;
  return 0;
}

// Links the capture to the encoder channel, so both must exist first. Repeated calls are harmless:
// captureConnected makes the second one return success without calling the engine.
int32_t CSsQELAdapter::CaptureConnect(QELPARAM* param) const {
  if (param == nullptr || param->hCapture == nullptr || param->hEncChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureConnect, stQELEncoder.hEncChannel is null";
    return SS_QEL_ERR_FAILED;
  }
  if (param->captureConnected != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::CaptureConnect, the capture is alreay connected with the encoder.";
    return 0;
  }
  const int32_t result = SsQelApi().Capture_Connect(param->hCapture, param->hEncChannel);
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::CaptureConnect hCapture: " << SsQelLogHandle(param->hCapture)
                      << ", hEncChannel: " << SsQelLogHandle(param->hEncChannel);
  if (result != 0) {
    // A capture that is not connected feeds no encoder: the caller must
    // know, or the share runs without pictures.
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureConnect, call OXE_V_Capture_Connect failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  // Set only once the engine has accepted the link, so a failed attempt can be repeated and
  // CaptureDisconnect will not try to undo a link that was never made.
  param->captureConnected = 1;
  return 0;
}

// Undoes CaptureConnect. An engine refusal is logged and counted in m_ignoredFailures but not
// returned, so the close that called it can carry on. A capture that is not connected also counts
// as success.
int32_t CSsQELAdapter::CaptureDisconnect(QELPARAM* param) const {
  if (param == nullptr || param->hCapture == nullptr || param->hEncChannel == nullptr) {
    return SS_QEL_ERR_FAILED;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::CaptureDisconnect  hCapture: " << SsQelLogHandle(param->hCapture)
                      << ", hEncChannel: " << SsQelLogHandle(param->hEncChannel)
                      << ", pQELParam: " << SsQelLogHandle(param);
  if (param->captureConnected != 0) {
    const int32_t result = SsQelApi().Capture_Disconnect(param->hCapture, param->hEncChannel);
    if (result != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::CaptureDisconnect, call OXE_V_Capture_Disconnect failed, iRet: "
                           << result;
      m_ignoredFailures.fetch_add(1);
    }
    // Cleared whether or not the engine agreed, so a later CaptureConnect calls the engine again
    // instead of assuming the old link still holds.
    param->captureConnected = 0;
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::CaptureDisconnect, the capture(" << SsQelLogHandle(param->hCapture)
                        << ") is alreay disconnected with the encoder(" << SsQelLogHandle(param->hEncChannel) << ").";
  }
  return 0;
}

// Publishes the record as the current one, creates the channel if needed, then applies the
// parameters and connects the capture. A failed parameter step does not stop the later ones: all
// of them run, and any failure that counts is returned as SS_QEL_ERR_FAILED.
int32_t CSsQELAdapter::EncoderOpen(QELPARAM* param) {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderOpen, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  if (m_qelMessage != nullptr) {
    // fetch_add returns the old value, so adding 1 gives the number just reached: with the counter
    // at 4, the counter and this record both end up at 5.
    const uint32_t generation = m_qelMessage->s_newestInstCounter.fetch_add(1) + 1;
    // Written before the pointer is stored on the next line, so a thread that picks up the record
    // through that pointer finds the new generation already in place.
    __atomic_store_n(&param->encoderGeneration, generation, __ATOMIC_RELEASE);
    m_qelMessage->m_pCurrentEncodeQELParam.store(param);
  }
  const SsQelEngineApi& api = SsQelApi();
  // A record that already has a channel keeps it, so opening again only applies the parameters
  // anew and does not leak the earlier channel.
  if (param->hEncChannel == nullptr) {
    const int32_t result = api.Encoder_Create(&param->hEncChannel);
    if (result != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderOpen, call OXE_V_Encoder_Create failed, iRet: "
                           << result;
      return SS_QEL_ERR_FAILED;
    }
    CSsSetting::GetInstance()->SetEncChannel(reinterpret_cast<uintptr_t>(param->hEncChannel));
  }
  // Mode 2 gets a bare channel: no parameters are set and no capture is connected.
  // EncoderSetARSParams and EncoderStop leave out their rate control work for the same mode.
  if (param->encChannelMode == 2) return 0;
  // An encoder whose quality mode or parameters were refused would run on
  // values nobody chose: the caller must hear of it.
  int32_t result = EncoderSetBasicParams(param, 0);
  // Read after EncoderSetBasicParams, because that call decides the encoder and stores its codec
  // type here. Types 1 and 2 are hardware and software H.264; the others take the H.265 record.
  const uint32_t codec = CSsSetting::GetInstance()->GetEncodeCodecType();
  const int32_t codecResult =
      (codec == 1 || codec == 2) ? EncoderSetH264Params(param) : EncoderSetH265Params(param);
  // Keeps the first failure, so the codec step cannot hide an error from the basic parameters.
  if (result == 0) result = codecResult;
  EncoderSetPreProcessParams(param);
  const int32_t connected = CaptureConnect(param);
  // CaptureConnect also fails when no capture has been opened yet. That is not an error for the
  // encoder, so the result counts only when there was a capture to connect.
  if (result == 0 && connected != 0 && param->hCapture != nullptr) result = connected;
  return result == 0 ? 0 : SS_QEL_ERR_FAILED;
}

// Sets eCodecType and uiPayloadType in layers, each overriding the one before: first the record's
// encode type and picture size, then the H.264 setting, then the fallbacks after encoder errors.
// Moving a block changes which rule wins. The width and height in params must be filled in before
// the call.
void CSsQELAdapter::ChooseEncoderTypeH265(const QELPARAM* param, OXE_V_ENC_PARAMS* params,
                                          uint32_t errorCode) const {
  const uint32_t lastErr = lastErrCode.load();
  if (param->encodeType == 2) {
    const int hard = CSsUtil::GetH265HardEncoderSupport(0);
    const int automatic = CSsUtil::GetH265SccEncoderSupport(0);
    MC_LOG(MC_LOG_INFO) << "[TCSS]EncoderSetBasicParams supportH265HardEncoder:" << hard
                        << ", supportAutoEncoder:" << automatic << ", shareStrategy:" << param->shareStrategy
                        << ", bEnableHardEncoder:" << param->bEnableHardEncoder
                        << ", uiWidth:" << params->uiWidth << ", uiHeight:" << params->uiHeight
                        << ", eCodecDataType:" << params->eCodecDataType << ", lastErrCode: " << lastErr;
    params->eCodecType = OXE_V_ENCODER_H265_SCC_SW;
    // Sorting the sides makes the limits independent of orientation: 2160x3840 is judged just like
    // 3840x2160.
    const uint32_t longer = params->uiWidth > params->uiHeight ? params->uiWidth : params->uiHeight;
    const uint32_t shorter = params->uiWidth > params->uiHeight ? params->uiHeight : params->uiWidth;
    if (longer <= kH265HardMaxSide && shorter < kH265HardMaxShortSide && param->bEnableHardEncoder != 0) {
      // Hardware is preferred over the automatic encoder. If neither is supported, the software
      // choice made above stands.
      if (hard != 0) {
        params->eCodecType = OXE_V_ENCODER_H265_HW;
      } else if (automatic != 0) {
        params->eCodecType = OXE_V_ENCODER_H265_SCC_AUTO;
      }
    }
  } else {
    params->eCodecType = OXE_V_ENCODER_H264_SW;
  }
  params->uiPayloadType = param->payloadType;
  CSsSetting* setting = CSsSetting::GetInstance();
  const bool useH264 = setting->GetEncoderShouldUseH264() != 0;
  // Replaces the H.265 choice as well. Codec and payload type change together in every branch from
  // here on; changing just one would label the stream as something it is not.
  if (useH264) {
    if (CSsUtil::GetH264HardEncoderSupport(0) != 0) {
      params->eCodecType = OXE_V_ENCODER_H264_HW;
      params->uiPayloadType = 109;
    } else {
      params->eCodecType = OXE_V_ENCODER_H264_SW;
      params->uiPayloadType = 107;
    }
  }
  if (setting->GetEnableEncoderChangedSwitch() != 0) {
    // Tested before the H.264 case, so a reset share with codec type 4 returns to software H.265
    // even while the H.264 setting is on.
    if (setting->GetResetShare() != 0 && setting->GetResetCodecType() == 4) {
      params->eCodecType = OXE_V_ENCODER_H265_SCC_SW;
      params->uiPayloadType = 125;
      MC_LOG(MC_LOG_INFO) << "[TCSS]Fallback to H265 SCC soft encoder due to hardware encoder failure";
    } else if (useH264 && setting->GetResetCodecType() == 2) {
      params->eCodecType = OXE_V_ENCODER_H264_SW;
      params->uiPayloadType = 107;
      MC_LOG(MC_LOG_INFO) << "[TCSS]Fallback to H264 soft encoder due to H265 encoder failure";
    }
    // Comes last and so overrides the fallbacks above. The error may come from this call's
    // argument or from the stored last error; EncoderOpen passes 0, so there only the stored one
    // can trigger it.
    if (useH264 && (errorCode == 2 || lastErr == 2)) {
      params->eCodecType = OXE_V_ENCODER_H264_SW;
      params->uiPayloadType = 107;
      MC_LOG(MC_LOG_INFO) << "[TCSS]Force H264 soft encoder due to H264 hardware encoder error";
    }
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]EncoderSetBasicParams shareStrategy:" << param->shareStrategy
                      << ", bEnableHardEncoder:" << param->bEnableHardEncoder
                      << ", uiWidth:" << params->uiWidth << ", uiHeight:" << params->uiHeight
                      << ", eCodecType:" << params->eCodecType << ", lastErrCode: " << lastErr;
}

// Builds the main encoder record and sends it after the quality mode. A refusal of either is
// returned as a failure, while refused chroma parameters are only logged. The chosen codec type is
// left in CSsSetting, where EncoderOpen reads it to pick the matching codec record.
int32_t CSsQELAdapter::EncoderSetBasicParams(QELPARAM* param, uint32_t errorCode) {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetBasicParams, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  OXE_V_ENC_PARAMS params;
  memset(&params, 0, sizeof(params));
  const uint16_t dev = devType.load();
  const uint32_t method = viewUpdateMethod.load();
  params.eChannelMode = 3;
  params.bDataChannel = 1;
  // Screen casting passes update method 1 or 2 on as the data type; any other method, and any
  // other device type, gives 0.
  params.eCodecDataType = (dev == SS_QEL_DEV_TYPE_CAST_SCREEN && (method == 1 || method == 2)) ? method : 0;
  params.uiEncQuality = 2;
  params.eEffectPriority = (param->shareStrategy == 1 || param->shareStrategy == 2) ? 2 : 1;
  params.uiResolutionLevel = 1;
  // Both sides are rounded down to even numbers, so 1367x769 is encoded as 1366x768. The
  // resolution entry below copies the rounded values, which keeps the two sizes equal.
  params.uiWidth = EvenDown(param->encodeWidth);
  params.uiHeight = EvenDown(param->encodeHeight);
  params.stResolutionArch[0].uiWidth = params.uiWidth;
  params.stResolutionArch[0].uiHeight = params.uiHeight;
  params.stResolutionArch[0].uiMinFrameRate = param->minFrameRate != 0 ? param->minFrameRate : 1;
  params.stResolutionArch[0].uiMaxFrameRate = param->frameRate;
  params.uiKeyInterval = param->keyInterval;
  params.fFrameRate = static_cast<float>(param->frameRate);
  params.eRCType = 1;
  params.bExternalStreamCtrl = dev == SS_QEL_DEV_TYPE_CAST_SCREEN ? 1 : 0;
  // Must follow the size and data type above, which it reads, and precede the rate choice below,
  // which depends on the codec.
  ChooseEncoderTypeH265(param, &params, errorCode);

  const SsQelEngineApi& api = SsQelApi();
  const uint32_t item = AuxMaxBitrate();
  OXE_V_QM_PARAMS quality;
  memset(&quality, 0, sizeof(quality));
  quality.uiResolutionLevel = 1;
  // Takes the smaller of the two: a bit rate of 300 gives 300 and one of 2000 gives 512. The cap
  // also makes the value fit the 16-bit field.
  quality.qmRateArch[0].uiMinQmRate = static_cast<uint16_t>(param->bitRate < kQmMinCap ? param->bitRate : kQmMinCap);
  // Limited before the cast, because the field has 16 bits: 70000 would otherwise wrap to 4464
  // instead of becoming 65535.
  quality.qmRateArch[0].uiMaxQmRate = static_cast<uint16_t>(item > 0xFFFF ? 0xFFFF : item);
  int32_t result = api.Encoder_SetQulityModeParams(param->hEncChannel, 1, &quality);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetBasicParams, call OXE_V_Encoder_SetQulityModeParams failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::EncoderSetBasicParams, call OXE_V_Encoder_SetQulityModeParams success";

  const bool h264 = params.eCodecType == OXE_V_ENCODER_H264_SW || params.eCodecType == OXE_V_ENCODER_H264_HW;
  // A setting of exactly 5120 makes the rate depend on the codec: H.264 gets 5120 and H.265 gets
  // 3072. Other settings skip this branch, so 2000 gives 2000 for both fields.
  if (item == kPptRate) {
    uint32_t rate = kPptOtherRate;
    if (h264) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]H264 PPT mode.";
      rate = kPptRate;
    }
    params.uiMaxBitRate = rate;
    params.uiBitRate = rate;
  } else {
    const uint32_t capped = item < kPptRate ? item : kPptRate;
    params.uiMaxBitRate = capped;
    params.uiBitRate = capped > kEncMinRate ? capped : kEncMinRate;
  }

  CSsSetting* setting = CSsSetting::GetInstance();
  // The starting values cover the two H.265 SCC encoders, software and automatic, which no branch
  // below names. The protocol number goes only into the log line.
  uint32_t codecType = 4;
  uint32_t protocol = 3;
  if (params.eCodecType == OXE_V_ENCODER_H265_HW) {
    codecType = 3;
    protocol = 2;
  } else if (params.eCodecType == OXE_V_ENCODER_H264_HW) {
    codecType = 1;
    protocol = 0;
  } else if (params.eCodecType == OXE_V_ENCODER_H264_SW) {
    codecType = 2;
    protocol = 1;
  }
  setting->SetEncodeCodecType(codecType);
  setting->SetEngineCodecId(static_cast<uint32_t>(params.eCodecType));
  MC_LOG(MC_LOG_INFO) << "[TCSS]EncoderSetBasicParams codecType: " << codecType
                      << ", eCodecType:" << params.eCodecType << ", protocolType:" << protocol
                      << ", uiPayloadType:" << params.uiPayloadType << ", fFrameRate:" << params.fFrameRate
                      << ",bEncodeAdaptMode: " << params.bEncodeAdaptMode
                      << ",uiMaxBitRate: " << params.uiMaxBitRate;
  result = api.Encoder_SetParams(param->hEncChannel, &params);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetBasicParams, call OXE_V_Encoder_SetParams failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  // Loaded into a local so that the pointer tested is the pointer used, even if another thread
  // replaces it meanwhile. The report callback below is handled the same way.
  ISsQelEventTrack* track = eventTrack.load();
  if (track != nullptr) {
    uint32_t monitorWidth = 0;
    uint32_t monitorHeight = 0;
    setting->GetMonitorInfo(&monitorWidth, &monitorHeight);
    track->TrackCodecParams(params.eCodecType, params.uiWidth, params.uiHeight, monitorWidth,
                            monitorHeight, static_cast<uint32_t>(params.fFrameRate), param->shareStrategy);
  }
  SsQelReportCallback report = reportCallback.load();
  if (report != nullptr) report(50, 20, 0, static_cast<uint32_t>(params.eCodecType), nullptr, 0);
  OXE_V_ENC_CHR_PARAMS chr = {33, 5};
  result = api.Encoder_SetChrParams(param->hEncChannel, &chr);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetBasicParams, call OXE_V_Encoder_SetChrParams failed, iRet: "
                         << result;
  }
  return 0;
}

// Sends the H.264 record, used for codec types 1 and 2. It starts from zero, so every field not
// set here reaches the engine as 0.
int32_t CSsQELAdapter::EncoderSetH264Params(const QELPARAM* param) const {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetH264Params, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  OXE_V_H264_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.eProfile = OXE_V_H264_BP;
  params.uiPeakRatio = 2;
  params.uiScalePNum = CSsSetting::GetInstance()->GetSvcLevel();
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::EncoderSetH264Params svclevel:" << params.uiScalePNum;
  const int32_t result = SsQelApi().Encoder_SetH264Params(param->hEncChannel, &params);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetH264Params, call OXE_V_Encoder_SetH264Params failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  return 0;
}

// Sends the H.265 record, used for every codec type other than 1 and 2. Threads, quality level and
// static frame skipping come straight from the parameter record, while the layer count also
// depends on the service level in CSsSetting.
int32_t CSsQELAdapter::EncoderSetH265Params(const QELPARAM* param) const {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetH265Params, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  OXE_V_H265_PARAMS params;
  memset(&params, 0, sizeof(params));
  const uint32_t svc = CSsSetting::GetInstance()->GetSvcLevel();
  params.uiPeakRatio = 5;
  params.uiWppThreadNum = param->threadNum;
  params.eQualityLevel = param->sccQualityLevel;
  params.iHierarchical = param->sccHierarchical > 0 ? 1 : 0;
  params.bSkipStaticFrameOn = param->bSkipStaticFrameOn;
  // The service level counts only when hierarchical coding is on. With sccHierarchical 2 and level
  // 3 the record gets iHierarchical 1 and three layers; with sccHierarchical 0 it gets one layer
  // whatever the level.
  params.iTemporallayerNum = param->sccHierarchical >= 1 ? static_cast<int32_t>(svc) : 1;
  params.enableWppThreadAdaptOff = param->customThreadType;
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::EncoderSetH265Params svclevel:" << svc
                      << ", iTemporallayerNum:" << params.iTemporallayerNum;
  const int32_t result = SsQelApi().Encoder_SetH265Params(param->hEncChannel, &params);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetH265Params, call OXE_V_Encoder_SetH265Params failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  return 0;
}

// Only a null record is reported as a failure. An engine refusal is logged and the method still
// returns 0, and EncoderOpen does not look at the result.
int32_t CSsQELAdapter::EncoderSetPreProcessParams(const QELPARAM* param) const {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetPreProcessParams, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  OXE_V_PRE_PROCESS_PARAMS params = {0, 0, 1};
  const int32_t result = SsQelApi().Encoder_SetPreProcessParams(param->hEncChannel, &params);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetPreProcessParams, call OXE_V_Encoder_SetPreProcessParams failed, iRet: "
                         << result;
  }
  return 0;
}

// Turns on the engine's rate adaptation with limits that are ordered and never zero. The maximum
// is settled first and the minimum is then lowered to it if needed, for both bit rate and frame
// rate.
int32_t CSsQELAdapter::EncoderSetARSParams(const QELPARAM* param) const {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetARSParams, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  if (param->encChannelMode == 2) return 0;
  OXE_V_ARS_PARAMS ars;
  memset(&ars, 0, sizeof(ars));
  uint32_t item = AuxMaxBitrate();
  // A setting of 0 or 20 becomes 32 and one of 20000 becomes 10240.
  if (item < kArsMinRate) item = kArsMinRate;
  if (item > kArsMaxRate) item = kArsMaxRate;
  ars.bCtrlFrameRate = 1;
  ars.uiMaxBitRate = item;
  const uint32_t minRate = param->minBitRate > kArsMinRate ? param->minBitRate : kArsMinRate;
  // With a configured maximum of 200 and a record minimum of 500, both limits end up at 200.
  ars.uiMinBitRate = minRate < ars.uiMaxBitRate ? minRate : ars.uiMaxBitRate;
  ars.uiMaxFrameRate = param->targetFrameRate != 0 ? param->targetFrameRate : 1;
  const uint32_t minFps = param->minFrameRate != 0 ? param->minFrameRate : 1;
  // A target frame rate of 0 counts as 1, so a minimum of 5 is then lowered to 1 as well.
  ars.uiMinFrameRate = minFps < ars.uiMaxFrameRate ? minFps : ars.uiMaxFrameRate;
  const int32_t result = SsQelApi().Encoder_SetArsParams(param->hEncChannel, 1, &ars);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderSetARSParams, call OXE_V_Encoder_SetArsParams failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  return 0;
}

// With start false it returns success before looking at the record, so even a null one is
// accepted. A failed start returns the engine's own code rather than SS_QEL_ERR_FAILED, and passes
// it to the report callback too.
int32_t CSsQELAdapter::EncoderStart(const QELPARAM* param, bool start) const {
  if (!start) return 0;
  if (param == nullptr || param->hEncChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderStart, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  // The same key opens and closes the time measurement, so both calls must use it unchanged.
  const char* key = "int CSsQELAdapter::EncoderStart(const QELPARAM *, BOOL) const";
  TimeTakenStart(kTimeTakenManager, key, __LINE__, "AUX_OXE_V_Encoder_Start");
  const int32_t result = SsQelApi().Encoder_Start(param->hEncChannel);
  // Placed before the result check, so the measurement ends on the failure path too.
  TimeTakenEnd(kTimeTakenManager, key);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderStart, call OXE_V_Encoder_Start failed, iRet: "
                         << result;
    SsQelReportCallback report = reportCallback.load();
    if (report != nullptr) report(10, 9, 0, static_cast<uint32_t>(result), nullptr, 0);
    return result;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::EncoderStart OK";
  return 0;
}

// Stops the encoder and then switches off rate adaptation if it was on. The channel itself stays,
// so it can be started again until EncoderClose deletes it.
int32_t CSsQELAdapter::EncoderStop(const QELPARAM* param) {
  if (param == nullptr || param->hEncChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderStop, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  const SsQelEngineApi& api = SsQelApi();
  int32_t result = api.Encoder_Stop(param->hEncChannel);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderStop, call OXE_V_Encoder_Stop failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  // Lets CaptureInput report the first frame of the next run. A failed stop returns before this
  // and leaves the flag alone.
  firstFrameTracked = false;
  if (param->encChannelMode == 2) return 0;
  tBOOL enabled = 0;
  OXE_V_ARS_PARAMS ars;
  memset(&ars, 0, sizeof(ars));
  // Reads the current limits back so that the call that disables adaptation passes the same values
  // instead of an empty record.
  result = api.Encoder_GetArsParams(param->hEncChannel, &enabled, &ars);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderStop, call OXE_V_Encoder_GetArsParams failed, iRet: "
                         << result;
    return SS_QEL_ERR_FAILED;
  }
  if (enabled != 0) api.Encoder_SetArsParams(param->hEncChannel, 0, &ars);
  return 0;
}

// Withdraws the record from the message object, disconnects the capture and deletes the channel,
// in that order, so no other thread is offered the record as the current one while its channel is
// going away.
int32_t CSsQELAdapter::EncoderClose(QELPARAM* param) {
  if (param == nullptr || param->hEncChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderClose, pQELParam is null";
    return SS_QEL_ERR_FAILED;
  }
  if (m_qelMessage != nullptr) {
    QELPARAM* expected = param;
    // Clears the current record only if it is still this one. If a later EncoderOpen has already
    // published another, that one stays. The local copy is needed because a failed exchange
    // overwrites its first argument.
    m_qelMessage->m_pCurrentEncodeQELParam.compare_exchange_strong(expected, nullptr);
  }
  // Needs hEncChannel still set, so it has to come before the delete and the clearing below.
  if (param->encChannelMode == 0) CaptureDisconnect(param);
  const char* key = "int CSsQELAdapter::EncoderClose(QELPARAM *) const";
  TimeTakenStart(kTimeTakenManager, key, __LINE__, "AUX_OXE_V_Encoder_Delete");
  const int32_t result = SsQelApi().Encoder_Delete(param->hEncChannel);
  TimeTakenEnd(kTimeTakenManager, key);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderClose, call OXE_V_Encoder_Delete failed, iRet: "
                         << result;
    m_ignoredFailures.fetch_add(1);
  }
  // Cleared even after a failed delete, which is logged and counted. The next EncoderOpen then
  // creates a new channel instead of reusing this handle.
  param->hEncChannel = nullptr;
  return 0;
}

// Asks the engine for a key frame. A refusal is logged and counted in m_ignoredFailures, yet 0 is
// returned, so the return value does not tell the caller whether a key frame will come. A null
// record has its own code, SS_QEL_ERR_NO_RECORD.
int32_t CSsQELAdapter::EncoderForceKeyFrame(const QELPARAM* param) const {
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderForceKeyFrame, pQELParam is null.";
    return SS_QEL_ERR_NO_RECORD;
  }
  const int32_t result = SsQelApi().Encoder_SetKeyFrame(param->hEncChannel);
  if (result == 0) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsQELAdapter::EncoderForceKeyFrame, call OXE_V_Encoder_SetKeyFrame success";
  } else {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsQELAdapter::EncoderForceKeyFrame, call OXE_V_Encoder_SetKeyFrame failed, iRet: "
                         << result;
    m_ignoredFailures.fetch_add(1);
  }
  return 0;
}
