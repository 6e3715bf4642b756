// The sharer's share preparation (capture, frame ring, encoder) and the
// start, stop, pause and resume of its tasks.
#include <openssl/rand.h>

#include <atomic>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_sharer_journal.h"
#include "dataconf/screenshare/ss_util.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/secure_random.h"

#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Number of entries requested for the frame ring; PrepareShare passes it to InitFrameData and logs
// it as Count.
constexpr uint32_t kFrameRingPdus = 2000;
constexpr uint32_t kCfgEncoderThreadLimit = 13;
constexpr uint32_t kMinBitRate = 64;

// Replacement for OpenSSL's generator; null means RAND_priv_bytes is used. It is atomic so that it
// can be exchanged while another thread draws an identifier.
std::atomic<SsPrivRandFn> g_privRand{nullptr};

// 32 random bits for the share stream identifier. OpenSSL's private
// generator first; when it fails, the platform's secure source, so the
// identifier never carries uninitialised or predictable bits. Only when
// both fail is the value 0, and that is logged.
uint32_t DrawStreamIdLow() {
  uint8_t bytes[4] = {};
  SsPrivRandFn privRand = g_privRand.load();
  if (privRand == nullptr) privRand = &RAND_priv_bytes;
  // RAND_priv_bytes reports success with exactly 1, so both 0 and negative results take the
  // fallback. A replacement function has to follow the same convention.
  if (privRand(bytes, sizeof(bytes)) != 1) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]CSsRoleSharer::InitEncoder RAND_priv_bytes failed, platform source used";
    if (platform::SecureRandomBytes(bytes, sizeof(bytes)) != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsRoleSharer::InitEncoder no random source, stream id low half 0";
      // Either source may have written some bytes before it failed. Clearing them makes the value
      // exactly the 0 that the log line announces.
      memset(bytes, 0, sizeof(bytes));
    }
  }
  uint32_t value = 0;
  // Copying the bytes avoids an alignment or aliasing problem. Byte order does not matter for
  // random bits.
  memcpy(&value, bytes, sizeof(value));
  return value;
}

}  // namespace

// Passing null restores RAND_priv_bytes. The change applies from the next draw and leaves an
// identifier already stored as it is.
void SsSharerSetPrivRand(SsPrivRandFn fn) { g_privRand.store(fn); }

// Runs the preparation in dependency order: InitCap describes the picture, CheckShareState
// publishes its size, InitFrameData builds the ring from that description, StartCap gives the ring
// to the capture, and InitEncoder connects the encoder to it. The first failure ends the sequence
// and its code is returned. Nothing is undone here: capture and encoder objects already created
// stay until UninitCap and UninitEncoder release them.
uint32_t CSsRoleSharer::PrepareShare(uint32_t redundant) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::PrepareShare  majorstate: " << GetMajorState();
  SsFrameSlot frameInfo;
  // InitCap returns without touching the slot when there is no capture object, so the zeros are
  // what the journal and InitFrameData then see.
  memset(&frameInfo, 0, sizeof(frameInfo));
  m_bResolutionSwitching = 0;
  InitCap(&frameInfo);
  SsStartJournal(SS_START_INIT_CAP, "[Ret:0, W:" + std::to_string(frameInfo.dwWidth) +
                                        ", H:" + std::to_string(frameInfo.dwHeight) +
                                        ", Format:" + std::to_string(frameInfo.dwFormat) +
                                        ", bRedundant:" + std::to_string(redundant) + "]");
  // Has to follow InitCap, because it compares the shared record with the picture size of the
  // capture or, without one, with the monitor size.
  uint32_t ret = CheckShareState();
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::PrepareShare(),[Share] Call CheckShareState failed! ret:" << ret;
    return ret;
  }
  ret = InitFrameData(frameInfo, kFrameRingPdus, 1);
  SsStartJournal(SS_START_INIT_BUFFER, "[Ret:" + std::to_string(ret) + ", Count:" + std::to_string(kFrameRingPdus) + "]",
                 ret == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR);
  if (ret != SS_OK) return ret;
  // Only this device type gets the local view. Its buffers and renderer are set up before capture
  // starts, and a failure here ends the preparation.
  if (GetDeviceType() == SS_DEVICE_TYPE_MEETING_ROOM) {
    ret = PrepareCastScreen(frameInfo);
    if (ret != SS_OK) return ret;
  }
  ret = StartCap();
  if (ret != SS_OK) {
    // StartCap also fails when there is no capture object at all, so the sizes can be logged only
    // after this test.
    if (m_pCap != nullptr) {
      SsStartJournal(SS_START_START_CAP,
                     "[Ret:" + std::to_string(ret) + ", CapMonitorW:" + std::to_string(m_pCap->GetCapPicWidth()) +
                         ", CapMonitorH:" + std::to_string(m_pCap->GetCapPicHeight()) + "]",
                     MC_LOG_ERROR);
    }
    // The third argument tells the two init failures apart: 0 for capture here, 1 for the encoder
    // in InitEncoder.
    Sink(SS_CB_SHARE_STATE, SHCBK_STATE_SHARE_INIT_FAIL, 0, ret, nullptr, 0);
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::PrepareShare(),[Share] Call StartCap failed! ret:" << ret;
    return ret;
  }
  // StartCap returns SS_ERR_INVALIDSTATE without a capture object, so from here on m_pCap is not
  // null and is used without a test.
  SsStartJournal(SS_START_START_CAP, "[Ret:0, MonitorID:" + std::to_string(m_dwMonitorIndex) +
                                         ", CapType:0, CapMonitorW:" + std::to_string(m_pCap->GetCapPicWidth()) +
                                         ", CapMonitorH:" + std::to_string(m_pCap->GetCapPicHeight()) + "]");
  CSsSetting* setting = CSsSetting::GetInstance();
  // The last argument packs two values: bit 0 says whether H.264 should be used, and the upper 32
  // bits hold the share type. Share type 2 with H.264 gives (2 << 32) | 1 = 8589934593.
  if (m_pTrack != nullptr) {
    m_pTrack->RecordCaptureInfo(m_dwMonitorIndex, 0, m_pCap->GetCapPicWidth(), m_pCap->GetCapPicHeight(),
                                setting->GetShareStrategy(), GetNodeId(), GetNodeId() & SS_NODE_HIGH_MASK,
                                (setting->GetEncoderShouldUseH264() != 0 ? 1ull : 0ull) |
                                    (static_cast<uint64_t>(GetShareType()) << 32));
  }
  ret = InitEncoder(redundant);
  if (ret != SS_OK) {
    SsStartJournal(SS_START_INIT_ENCODER, SsRet(ret), MC_LOG_ERROR);
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::PrepareShare(),[Share] Call InitEncoder failed! ret:" << ret;
    if (m_pTrack != nullptr) m_pTrack->InitEncoder(static_cast<int32_t>(ret));
    return ret;
  }
  SsStartJournal(SS_START_INIT_ENCODER, SsRet(0));
  if (GetShareType() == 3) return SS_OK;
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::PrepareShare() [Share] iRet:" << 0;
  return SS_OK;
}

// Sets up the local view of the meeting-room device: first the render frame data, then the
// renderer. Failure of either is returned and makes PrepareShare fail as well.
uint32_t CSsRoleSharer::PrepareCastScreen(const SsFrameSlot& frameInfo) {
  uint32_t ret = InitRenderFrameData(frameInfo);
  SS_SHARER_LOG(ret == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR)
      << "=== " << "PrepareShare"
      << (ret == SS_OK ? " [Share] InitRenderFrameData success! ret:" : " [Share] InitRenderFrameData failed! ret:")
      << ret;
  if (ret != SS_OK) return ret;
  ret = InitCastScreenRender();
  SS_SHARER_LOG(ret == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR)
      << "=== " << "PrepareShare"
      << (ret == SS_OK ? " [Share] InitCastScreenRender success! ret:" : " [Share] InitCastScreenRender failed! ret:")
      << ret;
  if (ret != SS_OK) return ret;
  // A player from an earlier preparation is reused. If the allocation fails, the pointer stays
  // null and the function still succeeds, so users of the player have to allow for null.
  if (m_pCastCursorPlayer == nullptr) {
    m_pCastCursorPlayer = new (std::nothrow) CSsCursorPlayer();
    if (m_pCastCursorPlayer == nullptr) SS_SHARER_LOG(MC_LOG_ERROR) << "new failed";
  }
  return SS_OK;
}

// Creates the capture on first use, lets it fill frameInfo, and refreshes the monitor size and
// origin that later steps read. It returns SS_OK even without a capture object; PrepareShare
// notices that case when StartCap fails.
uint32_t CSsRoleSharer::InitCap(SsFrameSlot* frameInfo) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::InitCap [Share] ";
  const uint32_t shareType = GetShareType();
  // Share type 3 never creates a capture here and works only with one that is already set. For
  // other types an existing object is initialised again rather than replaced.
  if (m_pCap == nullptr && shareType != 3) {
    SS_SHARER_LOG(MC_LOG_INFO) << "m_pCap = new CSsCapExternal()";
    m_pCap = NewCapture();
  }
  if (m_pCap == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::InitCap NULL == m_pCap";
    return SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::InitCap m_dwMonitorIndex:" << m_dwMonitorIndex
                             << ", m_motionType:" << m_motionType.load()
                             << ", m_dwUpdateViewMethod: " << m_dwUpdateViewMethod;
  m_pCap->Init(m_dwMonitorIndex, 0, frameInfo, shareType, CSsSetting::GetInstance()->GetShareStrategy(), 0);
  // These members outlive the call: CheckShareState and InitEncoder use the size when there is no
  // capture, and StartCursorHandler passes the origin to the cursor sender.
  CSsCapture::GetMonitorSize(m_dwMonitorIndex, &monitorWidth, &monitorHeight);
  CSsCapture::GetMonitorPosition(m_dwMonitorIndex, &m_displayOrgX, &m_displayOrgY);
  Sink(SS_CB_SHARE_STATE, SHCBK_STATE_CAPTURE_TYPE, 0, m_pCap->GetCaptureType(), nullptr, 0);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::InitCap [Share]  monitorWidth: " << monitorWidth
                             << " monitorHeight: " << monitorHeight << ", m_displayOrgX: " << m_displayOrgX
                             << ", m_displayOrgY: " << m_displayOrgY << " ret:" << 0;
  return SS_OK;
}

// Brings the shared record in line with the size actually captured, and sends the start signal
// again only if the two differ. A failed SetState is logged but not returned, so the only error is
// a missing state object.
uint32_t CSsRoleSharer::CheckShareState() {
  if (m_pState == nullptr) return SS_ERR_INVALIDSTATE;
  SsShareState record = ReadRecord();
  SS_SHARER_LOG(MC_LOG_INFO) << "stStateCurrent.wWidth =  " << record.wWidth
                             << ", stStateCurrent.wHeight = " << record.wHeight;
  const uint32_t width = m_pCap != nullptr ? m_pCap->GetCapPicWidth() : monitorWidth;
  const uint32_t height = m_pCap != nullptr ? m_pCap->GetCapPicHeight() : monitorHeight;
  if (width == record.wWidth && height == record.wHeight) return SS_OK;
  SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::CheckShareState [Share]  ret:" << 0;
  if ((width & 1u) != 0 || (height & 1u) != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCAS]CSsRoleSharer::RefreshInfo, W:" << width << ", H:" << height << ", Need change!";
  }
  // Clearing the lowest bit rounds each side down to an even number: 1367 x 769 is stored as 1366
  // x 768. An even size passes unchanged, so the odd test above decides only whether a line is
  // logged.
  record.wWidth = static_cast<uint16_t>(width & ~1u);
  record.wHeight = static_cast<uint16_t>(height & ~1u);
  const uint32_t stored = m_pState->SetState(GetUserNo(), &record);
  if (stored != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::CheckShareState [Share] SetState failed. ret:" << stored;
  }
  SendStartSingnal(1);
  return SS_OK;
}

// Starts the capture on the frame ring and then stores the picture size as the view size.
// m_pFrameData therefore has to be set up by InitFrameData first, as PrepareShare does.
uint32_t CSsRoleSharer::StartCap() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StartCap [Share] ";
  if (m_pCap == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StartCap [Share], m_pCap is null ret:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  CSsSetting* setting = CSsSetting::GetInstance();
  m_pCap->SetShareMethod(setting->GetScreenShareMethod());
  const uint32_t ret = m_pCap->StartCap(m_pFrameData, 0);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StartCap [Share], Call StartCap failed! ret:" << ret;
    return ret;
  }
  const SsViewSize view = {static_cast<int32_t>(m_pCap->GetCapPicWidth()),
                           static_cast<int32_t>(m_pCap->GetCapPicHeight()), GetUserNo()};
  // The view size is stored only after a successful start. Its result is the return value, so
  // PrepareShare also reports a failed start when just this store fails.
  const uint32_t stored = setting->SetPropViewSize(&view, sizeof(view));
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StartCap [Share]  ret:" << stored;
  return stored;
}

// Chooses the codec and lets the settings fill the parameters for it. With H.264 off, the
// configured codec type is used unchanged.
uint32_t CSsRoleSharer::GetEncodeParams(SsEncodeParam* out) {
  if (m_pState == nullptr || out == nullptr) return SS_ERR_NULL_ARG;
  CSsSetting* setting = CSsSetting::GetInstance();
  uint32_t codec = setting->GetCodecType();
  if (setting->GetEncoderShouldUseH264() != 0) {
    // All three conditions must hold to force the software encoder: the switch is on, the share is
    // being reset, and the reset asks for software H.264. If one is missing, hardware support
    // decides, so a reset value of 0 on a machine with support gives SS_CODEC_H264_HARD.
    if (setting->GetEnableEncoderChangedSwitch() != 0 && setting->GetResetShare() == 1 &&
        setting->GetResetCodecType() == SS_CODEC_H264_SOFT) {
      codec = SS_CODEC_H264_SOFT;
    } else {
      codec = CSsUtil::GetH264HardEncoderSupport(0) != 0 ? SS_CODEC_H264_HARD : SS_CODEC_H264_SOFT;
    }
  }
  return setting->GetEncodeParams(codec, out, 0);
}

// Creates the encoder if needed, gives it a new stream identifier and initialises it on the frame
// ring. On failure after creation the encoder stays in m_pEncoder, so a later call reuses it or
// UninitEncoder frees it.
uint32_t CSsRoleSharer::InitEncoder(uint32_t redundant) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::InitEncoder [Share]";
  if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  // The identifier holds 16 bits of sinkContext1, 16 bits of sinkContext2 and 32 random bits, from
  // high to low. Contexts 0x12345 and 0x7 give the upper half 0x23450007; the masks keep larger
  // values from spilling into neighbouring fields. A new random half is drawn on each call, even
  // when the encoder is reused.
  const uint64_t streamId = (static_cast<uint64_t>(sinkContext1 & 0xFFFFu) << 48) |
                            (static_cast<uint64_t>(sinkContext2 & 0xFFFFu) << 32) | DrawStreamIdLow();
  m_shareStreamId.store(streamId);
  const SsShareState record = ReadRecord();
  if (m_pEncoder == nullptr) {
    CSsEncoder* encoder = NewEncoder();
    {
      // The encoder is built before the lock is taken, so holders of encoderLock wait only for the
      // pointer assignment. TakeEncoder clears the pointer under the same lock.
      std::lock_guard<std::mutex> hold(encoderLock);
      m_pEncoder = encoder;
    }
    if (m_pEncoder == nullptr) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::InitEncoder [Share] CreateSsEncoder Failed";
      return SS_ERR_MISSING;
    }
  }
  // These sizes come from InitCap. Zero in either one means no usable picture area, so the encoder
  // is not initialised.
  if (monitorWidth == 0 || monitorHeight == 0) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::InitEncoder [Share] InitEncoder Failed. width = "
                                << monitorWidth << ", height = " << monitorHeight;
    return SS_ERR_NULL_ARG;
  }
  SsEncodeParam params;
  uint32_t ret = GetEncodeParams(&params);
  if (ret != SS_OK) return ret;
  CSsSetting* setting = CSsSetting::GetInstance();
  SsEncoderRateInfo rate{};
  // A non-zero m_senderTmmbr replaces the configured rate as the starting value. With 1500 there
  // and a dwMaxBitRate of 2000, bitRate is 1500 while maxBitRate stays 2000.
  rate.bitRate = m_senderTmmbr.load() != 0 ? m_senderTmmbr.load() : params.dwMaxBitRate;
  rate.width = m_pCap != nullptr ? m_pCap->GetCapPicWidth() : monitorWidth;
  rate.height = m_pCap != nullptr ? m_pCap->GetCapPicHeight() : monitorHeight;
  rate.maxBitRate = params.dwMaxBitRate;
  rate.minBitRate = kMinBitRate;
  SsEncoderInitParam init{};
  init.codecDesc = params.pEncoderInfo;
  // This is a pointer to the local variable, not a copy, so the width and height changed further
  // down for share type 3 still reach Init.
  init.rateInfo = &rate;
  init.transformSkip = setting->GetDctSkip();
  init.shareStrategy = params.dwShareStrategy;
  // 0xFFFFFFFF is passed on as 0, so the hardware encoder is not enabled; other values go through
  // unchanged.
  init.bEnableHardEncoder = m_canSwtichToHardEncoder == 0xFFFFFFFFu ? 0 : m_canSwtichToHardEncoder;
  init.frameRate = m_pCap != nullptr ? m_pCap->GetCurFrameRate() : 0;
  init.uiEnableRedundant = redundant == 1 ? 1 : 0;
  init.shareType = record.dwShareType;
  if (m_pMediaDotData != nullptr) m_pMediaDotData->SetShareStreamId(streamId);
  const uint32_t threadLimit =
      static_cast<uint32_t>(WujGetGlobalInt32CfgWithDefVal(kCfgEncoderThreadLimit, 0));
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::InitEncoder [Share] limitThreadNum:" << threadLimit;
  const uint32_t detectHigh = setting->GetEnableDetectHigh();
  // The encoder receives this object as its callback context, so it must not outlive the sharer.
  // Registering before Init means that a message raised during Init already has a receiver.
  m_pEncoder->SetMsgCallback(reinterpret_cast<uintptr_t>(this), &CSsRoleSharer::EncodeMsgCallBack);
  SsEncoderCaptureDesc capture{};
  // Share type 3 with a capture takes both the capture size and the encoded size from the stored
  // monitor size. Other cases query the monitor again for the capture size and keep the rate size
  // chosen above.
  if (record.dwShareType == 3 && m_pCap != nullptr) {
    capture.width = monitorWidth;
    capture.height = monitorHeight;
    capture.frameRate = m_pCap->GetMaxFrameRate();
    rate.width = monitorWidth;
    rate.height = monitorHeight;
  } else {
    CSsCapture::GetMonitorSize(m_dwMonitorIndex, &capture.width, &capture.height);
    capture.frameRate = m_pCap != nullptr ? m_pCap->GetMaxFrameRate() : 0;
  }
  ret = m_pEncoder->Init(&capture, &init, m_pFrameData, m_pDispatcher, streamId, threadLimit, detectHigh,
                         setting->GetProductType(), 1);
  m_pEncoder->SetHookEnable(setting->GetCaptureTrace());
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::InitEncoder [Share], Call Init failed! ret:" << ret;
    Sink(SS_CB_SHARE_STATE, SHCBK_STATE_SHARE_INIT_FAIL, 1, ret, nullptr, 0);
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::InitEncoder [Share] width:" << monitorWidth
                             << ", height:" << monitorHeight << ", bitsPerPixel: " << 32 << ", ret: " << ret;
  return ret;
}

// Marks the share as running and then starts its tasks. Encode, decode and media dot are required,
// and the first of them to fail ends the start with its code; cursor and cast-screen failures are
// only logged. Tasks started before a failure are not stopped here, which is the work of StopTask.
uint32_t CSsRoleSharer::StartTask() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StartTask()   [Share] [Task] Handler:"
                             << SsLogPtr(this);
  // The states are set before the first task starts, so a loop that checks them on entry does not
  // find the idle values left by StopTask.
  SetMajorState(SS_MAJOR_STATE_RUNNING);
  m_bInitSharing = 0;
  m_dwTaskState.store(SS_TASK_STATE_RUNNING);
  m_dwTaskStateRender.store(0);
  SetCastRenderTaskState(1);
  const SsShareState record = ReadRecord();
  SsStartJournal(SS_START_SET_STATE, "[MajorState:" + std::to_string(record.dwMajorState) +
                                         ", SubState:" + std::to_string(record.dwSubState) +
                                         ", TaskState:" + std::to_string(m_dwTaskState.load()) +
                                         ", RenderState:" + std::to_string(m_dwTaskStateRender.load()) + "]");
  uint32_t ret = StartEncodeHandler();
  // The task object is missing if its allocation failed, and the journal then shows TaskId 0.
  const unsigned long encodeId =
      m_pTaskEncode != nullptr ? static_cast<unsigned long>(m_pTaskEncode->GetThreadId()) : 0;
  SsStartJournal(SS_START_START_ENCODER, "[Ret:" + std::to_string(ret) + ", TaskId:" + std::to_string(encodeId) + "]",
                 ret == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::StartTask [Share], Call StartFrameHandler failed! ret:" << ret;
    return ret;
  }
  // Share type 3 starts no cursor sender. For other types a failure here is not fatal, since the
  // pictures can be shared without the cursor.
  if (record.dwShareType != 3) {
    const uint32_t cursor = StartCursorHandler();
    SsStartJournal(SS_START_START_CURSOR, SsRet(cursor), cursor == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR);
    if (cursor != SS_OK) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::StartTask [Share], Call StartCursorHandler failed! ret:"
                                  << cursor;
    }
  }
  ret = StartDecodeHandler();
  if (ret != SS_OK) {
    SsStartJournal(SS_START_START_DECODER, SsRet(ret), MC_LOG_ERROR);
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::StartTask [Share], Call StartDecodeHandler failed! ret:" << ret;
    return ret;
  }
  const unsigned long decodeId =
      m_pTaskDecode != nullptr ? static_cast<unsigned long>(m_pTaskDecode->GetThreadId()) : 0;
  SsStartJournal(SS_START_START_DECODER, "[Ret:0, TaskId:" + std::to_string(decodeId) + "]");
  ret = StartMediaDotHandler();
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::StartTask [Share], Call StartMediaDotHandler failed! ret:"
                                << ret;
    return ret;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StartTask [Share], Call StartMediaDotHandler success, taskid = "
                             << (m_pTaskMediaDot != nullptr
                                     ? static_cast<unsigned long>(m_pTaskMediaDot->GetThreadId())
                                     : 0ul);
  // The local view is an extra of the meeting-room device: the share runs
  // without it when its task cannot start.
  const uint32_t cast = StartCastScreenHandler();
  if (cast != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::StartTask [Share], Call StartCastScreenHandler failed! ret:"
                                << cast;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StartTask [Share]  ret:" << 0
                             << ", [Task] Handler:" << SsLogPtr(this);
  return SS_OK;
}

// The task object is created once and reused by later starts. If allocation fails, the result is
// 4294967295, the unsigned form of -1.
uint32_t CSsRoleSharer::StartEncodeHandler() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StartEncodeHandler.... [Share] ";
  if (m_pTaskEncode == nullptr) m_pTaskEncode = new (std::nothrow) CSsTask(SS_TASK_ENCODE, this);
  if (m_pTaskEncode == nullptr) return static_cast<uint32_t>(-1);
  m_pTaskEncode->SetThreadName("ENCODE");
  CSsSetting* setting = CSsSetting::GetInstance();
  // Preset to 0 so that a property read that writes nothing selects the ENCODE loop. The loop is
  // left out only on the meeting-room device with method 1 or 2, and the result is then still
  // SS_OK.
  uint32_t method = 0;
  setting->GetProp(AS_PROP_VIEW_UPDATE_METHOD, &method, sizeof(method));
  uint32_t ret = SS_OK;
  // That device's pictures reach the encoder as textures, not through the
  // ENCODE loop.
  if (!(GetDeviceType() == SS_DEVICE_TYPE_MEETING_ROOM && (method == 1 || method == 2))) ret = m_pTaskEncode->StartTask();
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StartEncodeHandler.... [Share] ";
  return ret;
}

// Stops the loop with MC_INFINITE as its timeout but keeps the task object for the next start. A
// task that was never created is logged and still counts as stopped.
uint32_t CSsRoleSharer::StopEncodeHandler() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StopEncodeHandler [Share] ";
  if (m_pTaskEncode != nullptr) {
    m_pTaskEncode->StopTask(MC_INFINITE);
  } else {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StopEncodeHandler [Share] m_pTaskEncode is NULL";
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StopEncodeHandler [Share]  ret:" << 0;
  return SS_OK;
}

uint32_t CSsRoleSharer::StartCursorHandler() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StartCursorHandler.... [Share][Task], iRet=" << 0;
  // Held from reading the pointer until Start returns, so code that takes the same lock before
  // removing the sender cannot do so in the middle of the call.
  std::lock_guard<std::mutex> use(m_cursorUse);
  CSsCursorSender* cursor = m_pCursor.load();
  // Having no cursor sender is a valid setup, so neither StartTask nor ResumeTask sees an error.
  if (cursor == nullptr) return SS_OK;
  cursor->SetDisplayOrigin(m_displayOrgX, m_displayOrgY);
  const uint32_t ret = cursor->Start(1);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StartCursorHandler.... [Share][Task] ";
  return ret;
}

uint32_t CSsRoleSharer::StopCursorHandler() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StopCursorHandler()  [Share][Task]";
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StopCursorHandler [Share][Task]  ret:" << 0;
  return SS_OK;
}

void CSsRoleSharer::SetCaptureUpdateEvent() {
  SS_SHARER_LOG(MC_LOG_DEBUG) << "=== CSsRoleSharer::SetCaptureUpdateEvent.";
  captureUpdateEvent.set();
}

// Reports why a share ended, using one code for the capture and one for the encoder; 255 means
// that no specific reason is known. It reads the live objects, so it has to run before UninitCap
// and UninitEncoder. A flag other than 1 reports nothing.
void CSsRoleSharer::TrackStopReason(uint32_t trackFlag) {
  if (trackFlag != 1) return;
  uint32_t capCode = 255;
  if (m_pCap != nullptr) {
    switch (m_pCap->GetCapFailResult()) {
      // Capture result 1 becomes code 0, and results 3 and 2 become 1 and 2. Result 4 keeps its
      // value, and any other result is reported as 255.
      case 1: capCode = 0; break;
      case 3: capCode = 1; break;
      case 2: capCode = 2; break;
      case 4: capCode = 4; break;
      default: capCode = 255; break;
    }
  }
  uint32_t encCode = 255;
  if (m_pEncoder != nullptr) {
    // The encoder code shows how far the pictures got: 1 if none was encoded, 2 if some were
    // encoded but no RTP packet was sent, 0 if packets were sent. Capture result 3 with code 2
    // ends in TrackStop(0, 1, 1, 2).
    if (m_pEncoder->GetEncodeFrameCount() == 0) {
      encCode = 1;
    } else {
      const bool sent = m_pEncoder->dwRtpSendCount.load() != 0;
      // Capture result 1 together with sent packets is reported with four zeros instead of as a
      // failure.
      if (m_pCap != nullptr && m_pCap->GetCapFailResult() == 1 && sent) {
        TrackStop(0, 0, 0, 0);
        return;
      }
      encCode = sent ? 0 : 2;
    }
  }
  TrackStop(0, 1, capCode, encCode);
}

// Sets the idle states first, so that loops can end by themselves, and then stops the tasks one by
// one, with capture last. The return value is that of StopCap; errors from the other stops are
// only logged. The capture and encoder objects survive and are freed by UninitCap and
// UninitEncoder.
uint32_t CSsRoleSharer::StopTask(uint32_t trackFlag, uint32_t flushFlag) {
  SetMajorState(SS_MAJOR_STATE_IDLE);
  m_bInitSharing = 0;
  m_dwTaskState.store(SS_TASK_STATE_NULL);
  // Signalled after the task state has changed, so a thread waiting for the next picture wakes up
  // and finds the state already cleared.
  SetCaptureUpdateEvent();
  m_dwTaskStateRender.store(0);
  // A cast-screen loop waiting for the view to be switched on wakes and
  // ends.
  SetCastRenderTaskState(0);
  if (m_pState == nullptr) {
    StopCastScreenHandler();
    return SS_ERR_NULL_ARG;
  }
  const SsShareState record = ReadRecord();
  SsStopJournal(SS_STOP_SET_STATE, "[MajorState:" + std::to_string(record.dwMajorState) +
                                       ", SubState:" + std::to_string(record.dwSubState) +
                                       ", ShareType:" + std::to_string(record.dwShareType) +
                                       ", TaskState:" + std::to_string(m_dwTaskState.load()) +
                                       ", RenderState:" + std::to_string(m_dwTaskStateRender.load()) +
                                       ", track flag:" + std::to_string(trackFlag) + "]");
  // Done while the capture and encoder are still in place, because their results and counters
  // supply the reason.
  TrackStopReason(trackFlag);
  if (record.dwShareType != 3) {
    StopCursorHandler();
    SsStopJournal(SS_STOP_CURSOR, SsRet(0));
  }
  // The thread id is read before the stop so that the log can still name the thread once it has
  // ended. The decode and encode stops below do the same.
  const unsigned long dotId =
      m_pTaskMediaDot != nullptr ? static_cast<unsigned long>(m_pTaskMediaDot->GetThreadId()) : 0;
  const uint32_t dot = StopMediaDotHandler();
  if (dot != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StopTask [Share], Call StopMediaDotHandler failed! ret:" << dot;
  } else {
    SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::StopTask [Share], Call StopMediaDotHandler sucess, taskid = "
                               << dotId;
  }
  const unsigned long decodeId =
      m_pTaskDecode != nullptr ? static_cast<unsigned long>(m_pTaskDecode->GetThreadId()) : 0;
  const uint32_t decode = StopDecodeHandler();
  SsStopJournal(SS_STOP_DECODER, "[Ret:" + std::to_string(decode) + ", TaskID:" + std::to_string(decodeId) + "]",
                decode == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR);
  const unsigned long encodeId =
      m_pTaskEncode != nullptr ? static_cast<unsigned long>(m_pTaskEncode->GetThreadId()) : 0;
  StopEncodeHandler();
  SsStopJournal(SS_STOP_ENCODER, "[Ret:0, TaskID:" + std::to_string(encodeId) + "]");
  // After the ENCODE task, which fills its ring.
  StopCastScreenHandler();
  // Capture was given the frame ring that the encoder reads, so it stops only after the tasks
  // working on the pictures have been stopped.
  const uint32_t cap = StopCap();
  SsStopJournal(SS_STOP_CAP, "[Ret:" + std::to_string(cap) + ", Flush:" + std::to_string(flushFlag) + "]",
                cap == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR);
  return cap;
}

// Tries to pause the capture even when PauseTask fails. Only the PauseTask result is returned; a
// capture that refuses to pause is just logged.
uint32_t CSsRoleSharer::Pause() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::Pause()...[Share] ";
  const uint32_t ret = PauseTask();
  if (ret != SS_OK) SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::Pause(),[Share] Call PauseTask failed!  ret:" << ret;
  if (m_pCap != nullptr && !m_pCap->PauseCapture()) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::Pause(),[Share] Call PauseCapture failed!";
  }
  return ret;
}

uint32_t CSsRoleSharer::PauseTask() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::PauseTask [Share] [Share] ";
  uint32_t expected = SS_TASK_STATE_RUNNING;
  // The exchange succeeds only from the running state, so of two simultaneous calls one pauses and
  // the other gets SS_ERR_INVALIDSTATE. On failure, expected holds the state actually found, which
  // is what the log prints.
  if (m_dwTaskState.compare_exchange_strong(expected, SS_TASK_STATE_PAUSED)) {
    StopCursorHandler();
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::PauseTask [Share] ret:" << 0;
    return SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_WARNING) << "<== CSsRoleSharer::PauseTask [Share] SS_ERR_INVALIDSTATE  m_dwTaskState:"
                                << expected;
  return SS_ERR_INVALIDSTATE;
}

// Counterpart of PauseTask: it accepts only the paused state and then starts the cursor sender
// again with the current display origin. It does not touch the capture, which Pause handles
// separately.
uint32_t CSsRoleSharer::ResumeTask() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::ResumeTask [Share] ";
  uint32_t expected = SS_TASK_STATE_PAUSED;
  if (!m_dwTaskState.compare_exchange_strong(expected, SS_TASK_STATE_RUNNING)) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::ResumeTask [Share] SS_ERR_INVALIDSTATE  m_dwTaskState:"
                                << expected;
    return SS_ERR_INVALIDSTATE;
  }
  const uint32_t ret = StartCursorHandler();
  // The task state is already back to running at this point and stays so, even though the cursor
  // error is returned to the caller.
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::ResumeTask [Share], Call StartCursorHandler failed! ret:" << ret;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::ResumeTask [Share]  ret:" << ret;
  return ret;
}

// Without a capture object there is nothing to stop and the result is SS_OK, unlike UninitCap,
// which reports that case as an error. The object is kept, so its size and fail result can still
// be read.
uint32_t CSsRoleSharer::StopCap() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StopCap [Share] ";
  uint32_t ret = SS_OK;
  if (m_pCap != nullptr) {
    ret = m_pCap->StopCap();
    if (ret != SS_OK) SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StopCap [Share], Call StopCap failed!  ret:" << ret;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StopCap [Share]  ret:" << ret;
  return ret;
}

// Detaches the encoder under encoderLock and passes ownership to the caller. Code that reads the
// pointer under the same lock sees either the whole encoder or null, and a second call returns
// null.
CSsEncoder* CSsRoleSharer::TakeEncoder() {
  std::lock_guard<std::mutex> hold(encoderLock);
  CSsEncoder* encoder = m_pEncoder;
  m_pEncoder = nullptr;
  return encoder;
}

uint32_t CSsRoleSharer::UninitEncoder() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::UninitEncoder [Share] ";
  // The deletion runs after TakeEncoder has released the lock, so a slow teardown does not block
  // its other users. Deleting null does nothing, which makes repeated calls harmless.
  delete TakeEncoder();
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::UninitEncoder [Share] ret:" << 0;
  return SS_OK;
}

// Releases the buffers of the capture and then the object. Clearing the pointer lets InitCap
// create a new capture and sends size queries back to the monitor size. A second call finds null
// and returns SS_ERR_INVALIDSTATE.
uint32_t CSsRoleSharer::UninitCap() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::UninitCap [Share]";
  uint32_t ret = SS_ERR_INVALIDSTATE;
  if (m_pCap != nullptr) {
    m_pCap->UninitBuffer();
    delete m_pCap;
    m_pCap = nullptr;
    ret = SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::UninitCap [Share] ret:" << ret;
  return ret;
}
