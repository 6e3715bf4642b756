// The component's engine and media messages and the small operations that
// hand values from the owner to the sharer, to the viewers or to the share
// settings. The engine's message 304 arrives on the engine's thread; the
// rest runs on "MAIN".
#include <algorithm>
#include <cstring>

#include "dataconf/capture/capture_base.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_role.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_state.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "video_engine/engine/oxe_video_engine.h"

// Routes incoming values to roles in steps: a CSsCtrl method picks the target, checks that it is
// there and hands it to m_ops, whose CSsCtrlRoleOps defaults at the end narrow the CSsRole pointer
// to the concrete sharer or viewer. Values for the sharer go to m_pSharer, values for one user to
// the role FindRole returns, and a new receive bandwidth to the entries of m_roles other than the
// own one. The codec support callback stays outside this path: it touches no member and reaches
// its handler through a record whose address arrives as the user value. The monitor size goes
// straight to CSsSetting.
#define SS_CTRL_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_CTRL_AS_LOG(level) MC_LOG(level) << "[TCAS]"

namespace {

// The engine's codec type of the hardware codec whose support message 304
// reports, and the message the sharer's handler takes as "supported".
constexpr uint32_t kHardCodecType = 1031;
constexpr uint32_t kShareMsgHardCodecSupported = 1;
// The largest cursor id the sharer draws; others travel as 0.
constexpr int32_t kMaxCursorId = 14;
// What SH_ResetToH265 answers without a sharer.
constexpr uint32_t kErrNoSharer = 440000003;

// Media message ids of the auxiliary streams.
constexpr uint16_t kMsgForceKeyFrame = 101;   // MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME
constexpr uint16_t kMsgReceiveTmmbr = 102;    // MEDIA_UPSTREAM_MSG_RECEIVE_TMMBR
constexpr uint16_t kMsgStreamChanged = 201;   // MEDIA_DOWNSTREAM_MSG_STREAM_CHANGED
constexpr uint16_t kMsgBitrateReport = 202;   // MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT
constexpr uint16_t kMsgJbIsFull = 203;        // MEDIA_DOWNSTREAM_MSG_JB_ISFULL
constexpr uint16_t kMsgSenderTmmbr = 204;     // MEDIA_DOWNSTREAM_MSG_SENDER_TMMBR

// Reads 32-bit word number index, not byte number index: index 1 covers bytes 4 to 7. Copying with
// memcpy lets data have any alignment. There is no null or length check, so the caller must have
// tested the pointer and the record must hold at least index + 1 words.
uint32_t ReadU32(const void* data, uint32_t index) {
  uint32_t value = 0;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + index * sizeof(value), sizeof(value));
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine message 304 (the engine's thread).

int32_t CSsCtrl::QELShareMessageCallbackFun(uint64_t user, uint32_t msg_type, void* payload) {
  SS_CTRL_LOG(MC_LOG_INFO) << "=== QELShareMessageCallbackFun, eMsg:" << msg_type;
  if (msg_type != OXE_V_MSG_SUPPORT_HARD_CODEC) {
    SS_CTRL_LOG(MC_LOG_INFO) << "QELShareMessageCallbackFun, eMsg: unknown(" << msg_type << "), uiUserID: " << user;
    return 0;
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::QELShareMessageCallbackFun, eMsg: OXE_V_MSG_SUPPORT_HARD_CODEC, uiUserID: "
                           << user;
  // The user value is not a user number here but the address of an SsShareMsgRecord, so that
  // record has to stay alive for as long as the engine can deliver this message. A value of 0
  // becomes a null record and is caught by the next test.
  const SsShareMsgRecord* record = reinterpret_cast<const SsShareMsgRecord*>(static_cast<uintptr_t>(user));
  if (payload == nullptr || record == nullptr || record->handler == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR)
        << "E== QELShareMessageCallbackFun, userId = 0 or callback function is null. uiUserID: " << user;
    return 0;
  }
  // The payload is two words, codec type first and support flag second. A payload of (1031, 1)
  // calls the handler; (1031, 0) or another codec type is just logged, and the return value is 0
  // either way.
  const uint32_t codec_type = ReadU32(payload, 0);
  const uint32_t supported = ReadU32(payload, 1);
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::QELShareMessageCallbackFun codecType:" << codec_type
                           << ", isSupport:" << supported;
  if (supported != 0 && codec_type == kHardCodecType) record->handler(record->context, kShareMsgHardCodecSupported);
  return 0;
}

// ---------------------------------------------------------------------------
// Media messages of the auxiliary streams.

void CSsCtrl::QELMediaMessageFun(uint32_t is_sharer, uint64_t user_no, uint16_t msg_id, const void* data) {
  // At most one of the two pointers is set, because is_sharer selects which lookup is made. On the
  // sharer side user_no plays no part in choosing the role. Either pointer can still be null, so
  // each forwarding below tests its own.
  CSsRole* viewer = is_sharer == 0 ? FindRole(user_no) : nullptr;
  CSsRole* sharer = is_sharer != 0 ? m_pSharer : nullptr;
  switch (msg_id) {
    case kMsgForceKeyFrame:
      // Messages 101, 203 and 204 always come with their record; one
      // without is dropped rather than read.
      if (data == nullptr) {
        SS_CTRL_LOG(MC_LOG_ERROR) << "CSsQELAdapter::QELMediaMessageCallbackFun, eMsg: "
                                     "MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME without data";
        return;
      }
      SS_CTRL_LOG(MC_LOG_INFO)
          << "CSsQELAdapter::QELMediaMessageCallbackFun, eMsg: MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME, keyFrameType: "
          << ReadU32(data, 0);
      if (sharer != nullptr) m_ops->ForceKeyFrame(sharer, ReadU32(data, 0));
      return;
    case kMsgReceiveTmmbr:
      if (data == nullptr) return;
      SS_CTRL_LOG(MC_LOG_INFO) << "CSsQELAdapter::QELMessageCallbackFun, eMsg: MEDIA_UPSTREAM_MSG_RECEIVE_TMMBR("
                               << kMsgReceiveTmmbr << "), tmmbr: " << ReadU32(data, 0);
      if (sharer != nullptr) m_ops->SetSenderTmmbr(sharer, ReadU32(data, 0));
      return;
    case kMsgStreamChanged: {
      if (data == nullptr) return;
      uint64_t stream_id = 0;
      std::memcpy(&stream_id, data, sizeof(stream_id));
      SS_CTRL_LOG(MC_LOG_INFO) << "CSsQELAdapter::QELMessageCallbackFun, eMsg: MEDIA_DOWNSTREAM_MSG_STREAM_CHANGED("
                               << kMsgStreamChanged << "), newStreamId: " << stream_id;
      if (viewer != nullptr) m_ops->SetDotDataStreamId(viewer, stream_id);
      return;
    }
    // Handled without logging. The record must hold two words because the value used is at index
    // 1: a record (1, 800) sets the viewer's limit to 800.
    case kMsgBitrateReport:
      // The record is (1, TMMBR value); the second value is the limit.
      if (data != nullptr && viewer != nullptr) m_ops->SetMaxRecvBandwidth(viewer, ReadU32(data, 1));
      return;
    case kMsgJbIsFull:
      if (data == nullptr) {
        SS_CTRL_LOG(MC_LOG_ERROR) << "CSsQELAdapter::QELMediaMessageCallbackFun, eMsg: MEDIA_DOWNSTREAM_MSG_JB_ISFULL "
                                     "without data";
        return;
      }
      SS_CTRL_LOG(MC_LOG_ERROR)
          << "CSsQELAdapter::QELMediaMessageCallbackFun, eMsg: MEDIA_DOWNSTREAM_MSG_JB_ISFULL jbIsFullCount: "
          << ReadU32(data, 0);
      return;
    case kMsgSenderTmmbr:
      if (data == nullptr) {
        SS_CTRL_LOG(MC_LOG_ERROR) << "CSsQELAdapter::QELMessageCallbackFun, eMsg: MEDIA_DOWNSTREAM_MSG_SENDER_TMMBR "
                                     "without data";
        return;
      }
      SS_CTRL_LOG(MC_LOG_INFO) << "CSsQELAdapter::QELMessageCallbackFun, eMsg: MEDIA_DOWNSTREAM_MSG_SENDER_TMMBR("
                               << kMsgSenderTmmbr << "), tmmbr: " << ReadU32(data, 0);
      // The same number is used differently per side: the sharer takes it as its sender TMMBR, as
      // with message 102, and a viewer as its receive limit, as with message 202. With neither
      // role found it is just logged.
      if (sharer != nullptr) {
        m_ops->SetSenderTmmbr(sharer, ReadU32(data, 0));
      } else if (viewer != nullptr) {
        m_ops->SetMaxRecvBandwidth(viewer, ReadU32(data, 0));
      }
      return;
    default:
      SS_CTRL_LOG(MC_LOG_INFO) << "CSsQELAdapter::QELMessageCallbackFun, eMsg: unknown(" << msg_id
                               << "), userNo: " << user_no;
      return;
  }
}

// ---------------------------------------------------------------------------
// Values for the sharer.

bool CSsCtrl::IsOwnShareRunning() const {
  // The order of the tests matters: the sharer's user number is read only after both pointers are
  // known to be set. A true result therefore also tells the caller that m_pSharer is not null,
  // which the mouse and texture calls rely on instead of testing it again.
  return m_pSharer != nullptr && m_pState != nullptr && m_pState->IsMajorStateSet(m_pSharer->GetUserNo());
}

void CSsCtrl::SH_OnMouseInfoUpdate(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cursor_id) {
  if (!IsOwnShareRunning()) {
    SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::SH_OnMouseInfoUpdate...is not sharing";
    return;
  }
  // An id the viewers do not know travels as the default arrow. A negative
  // one too: its low byte would reach them as 255, the sharer's custom
  // image, which this report never sends.
  const bool known = cursor_id >= 0 && cursor_id <= kMaxCursorId;
  // Ids 0 to 14 pass unchanged; 15 or -1 goes out as 0. Position and size are forwarded whatever
  // the cursor id was.
  m_ops->UpdateMouseInfo(m_pSharer, x, y, width, height, known ? cursor_id : 0);
}

// Needs just a sharer, not a running share as the mouse and texture calls do, so frames are passed
// on even while the sharer's user is not marked in the state. The frame itself is checked later,
// in CSsCtrlRoleOps::ViewUpdateYuvData.
void CSsCtrl::SH_ViewUpdateYuvData(int32_t width, int32_t height, const void* data, uint32_t length) {
  if (m_pSharer == nullptr) {
    SS_CTRL_AS_LOG(MC_LOG_ERROR) << "CSsCtrl::SH_ViewUpdateYuvData pSharer is NULL";
    return;
  }
  m_ops->ViewUpdateYuvData(m_pSharer, width, height, data, length);
}

uint32_t CSsCtrl::SH_ViewUpdateTextureId(void* context, uint32_t texture_id, uint32_t width, uint32_t height) {
  if (!IsOwnShareRunning()) {
    SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::SH_ViewUpdateTextureId...is not sharing";
    return SS_ERR_INVALIDSTATE;
  }
  return m_ops->UpdateViewTextureId(m_pSharer, context, texture_id, width, height);
}

uint32_t CSsCtrl::SH_IsDevType14() { return GetDeviceType() == SS_DEVICE_TYPE_KORVIX ? 1 : 0; }

void CSsCtrl::UpdateCastResolution(uint32_t width, uint32_t height) {
  if (m_pSharer == nullptr) {
    SS_CTRL_AS_LOG(MC_LOG_ERROR) << "CSsCtrl::UpdateCastResolution pSharer is NULL";
    return;
  }
  m_ops->UpdateCastResolution(m_pSharer, width, height);
}

// Three kinds of answer are possible: kErrNoSharer without a sharer, SS_ERR_NOT_IMPLEMENTED from
// the default operation when the role is not a CSsRoleSharer, and otherwise the sharer's own
// result.
uint32_t CSsCtrl::SH_ResetToH265() {
  SS_CTRL_AS_LOG(MC_LOG_INFO) << "CSsCtrl::SH_ResetToH265";
  if (m_pSharer == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "=== CSsCtrl::SH_ResetToH265. sharer is null";
    return kErrNoSharer;
  }
  return m_ops->ResetToH265(m_pSharer);
}

uint32_t CSsCtrl::SH_ConfigMonitorInfo(uint32_t width, uint32_t height) {
  SS_CTRL_AS_LOG(MC_LOG_INFO) << "CSsCtrl::SH_ConfigMonitorInfo. dwWidth: " << width << ", dwHeight: " << height;
  // The size goes to the shared settings object, not to a role, so it is accepted with or without
  // a sharer.
  CSsSetting::GetInstance()->ConfigMonitorInfo(width, height);
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Values for the role of one user.

CSsRole* CSsCtrl::FindRoleLogged(uint64_t user_no) const {
  CSsRole* role = FindRole(user_no);
  if (role == nullptr) SS_CTRL_LOG(MC_LOG_ERROR) << "userNo: " << user_no << " not found in RoleManager!";
  return role;
}

// This and the next three calls follow one pattern: an unknown user gives SS_ERR_UNKNOWN_USER
// without a log line, and SS_OK says that the value was handed to the role, not that the role made
// use of it. The value is not range-checked here.
uint32_t CSsCtrl::SH_UpdateDecodeFrameTimeTaken(uint64_t user_no, uint32_t value) {
  CSsRole* role = FindRole(user_no);
  if (role == nullptr) return SS_ERR_UNKNOWN_USER;
  m_ops->SetExtraFrameTime(role, value);
  return SS_OK;
}

uint32_t CSsCtrl::SH_UpdateJBBufferUsedLevel(uint64_t user_no, uint32_t value) {
  CSsRole* role = FindRole(user_no);
  if (role == nullptr) return SS_ERR_UNKNOWN_USER;
  m_ops->UpdateJBFrameBufferUsedLevel(role, value);
  return SS_OK;
}

uint32_t CSsCtrl::SH_ExpectFrameRateTimeout(uint64_t user_no, uint32_t value) {
  CSsRole* role = FindRole(user_no);
  if (role == nullptr) return SS_ERR_UNKNOWN_USER;
  m_ops->TrackExpectFrameRateTimeout(role, value);
  return SS_OK;
}

uint32_t CSsCtrl::SH_SetAuxDotFrequence(uint64_t user_no, uint32_t value) {
  CSsRole* role = FindRole(user_no);
  if (role == nullptr) return SS_ERR_UNKNOWN_USER;
  m_ops->SetAuxDotFrequence(role, value);
  return SS_OK;
}

uint32_t CSsCtrl::SH_EnableSuperResolution(uint64_t user_no, uint32_t enable) {
  // Takes the logging lookup, so unlike in the four calls above a miss also shows in the log.
  CSsRole* role = FindRoleLogged(user_no);
  if (role == nullptr) return SS_ERR_UNKNOWN_USER;
  m_ops->EnableSuperResolution(role, enable);
  return SS_OK;
}

uint32_t CSsCtrl::SH_UpdateMaxRecvBandwidth(uint32_t bandwidth) {
  CSsSetting* setting = CSsSetting::GetInstance();
  setting->SetMaxRecvBandwidth(bandwidth);
  const uint32_t remote_max = setting->GetRemoteMaxBitRate();
  const uint32_t decode_max = setting->GetDecodeMaxBitRate();
  // Stands as the answer when m_roles holds nobody but the own user.
  uint32_t result = decode_max;
  const uint64_t own = GetMyUserNo();
  for (const auto& entry : m_roles) {
    if (entry.first == own) continue;
    // The bandwidth can raise a maximum for this call but not lower it: with a remote maximum of
    // 2000 and a decode maximum of 4000, a bandwidth of 3000 sends 3000 and 4000 to the role.
    result = m_ops->UpdateMaxRecvBandwidth(entry.second, std::max(remote_max, bandwidth),
                                           std::max(decode_max, bandwidth));
  }
  return result;
}

// ---------------------------------------------------------------------------
// The role operations' defaults for these messages.

namespace {
// dynamic_cast gives null both for a null pointer and for a role of another class. The sharer
// operations below test for that, so a value handed to a role that is no sharer does nothing, or
// gives SS_ERR_NOT_IMPLEMENTED where there is a result to return.
CSsRoleSharer* MsgSharer(CSsRole* role) { return dynamic_cast<CSsRoleSharer*>(role); }
CSsRoleViewer* MsgViewer(CSsRole* role) { return dynamic_cast<CSsRoleViewer*>(role); }
}  // namespace

void CSsCtrlRoleOps::ForceKeyFrame(CSsRole* sharer, uint32_t type) {
  if (CSsRoleSharer* real = MsgSharer(sharer)) real->RTSPForceKeyFrame(type);
}
void CSsCtrlRoleOps::SetSenderTmmbr(CSsRole* sharer, uint32_t tmmbr) {
  if (CSsRoleSharer* real = MsgSharer(sharer)) real->SetSenderTmmbr(tmmbr);
}
uint32_t CSsCtrlRoleOps::ResetToH265(CSsRole* sharer) {
  CSsRoleSharer* real = MsgSharer(sharer);
  return real != nullptr ? real->ResetToH265() : SS_ERR_NOT_IMPLEMENTED;
}
// What the application hands the sharer beside its pictures: the cursor
// (sent to the viewers as cursor-move signals, in cast-picture pixels),
// YUV frames and textures for the encoder, and the cast picture's size.
void CSsCtrlRoleOps::UpdateMouseInfo(CSsRole* sharer, int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t cursor_id) {
  if (CSsRoleSharer* real = MsgSharer(sharer)) real->UpdateMouseInfo(x, y, width, height, static_cast<uint32_t>(cursor_id));
}
void CSsCtrlRoleOps::ViewUpdateYuvData(CSsRole* sharer, int32_t width, int32_t height, const void* data,
                                       uint32_t length) {
  CSsRoleSharer* real = MsgSharer(sharer);
  if (real == nullptr) return;
  // data has to begin with a CapYuvPlanes record, and length must cover at least that record.
  // Width and height are tested while still signed: after the casts below, -1 would look like a
  // width of 4294967295.
  if (data == nullptr || length < sizeof(CapYuvPlanes) || width <= 0 || height <= 0) {
    SS_CTRL_AS_LOG(MC_LOG_ERROR) << "CSsCtrl::SH_ViewUpdateYuvData invalid frame, width:" << width
                                 << ", height:" << height << ", length:" << length;
    return;
  }
  // The record is copied to a local, so data may have any alignment. The local ends with this
  // call, so the sharer must not hold on to its address.
  CapYuvPlanes yuv;
  std::memcpy(&yuv, data, sizeof(yuv));
  real->ViewUpdateYuvData(static_cast<uint32_t>(width), static_cast<uint32_t>(height), yuv.planes, yuv.lengths,
                          yuv.rowStrides, yuv.pixelStrides, yuv.planeCount);
}
uint32_t CSsCtrlRoleOps::UpdateViewTextureId(CSsRole* sharer, void* context, uint32_t texture_id, uint32_t width,
                                             uint32_t height) {
  CSsRoleSharer* real = MsgSharer(sharer);
  return real != nullptr ? real->UpdateViewTextureId(context, texture_id, width, height) : SS_ERR_NOT_IMPLEMENTED;
}
void CSsCtrlRoleOps::UpdateCastResolution(CSsRole* sharer, uint32_t width, uint32_t height) {
  if (CSsRoleSharer* real = MsgSharer(sharer)) real->UpdateCastResolution(width, height);
}
void CSsCtrlRoleOps::SetDotDataStreamId(CSsRole* viewer, uint64_t stream_id) {
  if (CSsRoleViewer* real = MsgViewer(viewer)) real->SetDotDataStreamId(stream_id);
}
void CSsCtrlRoleOps::SetMaxRecvBandwidth(CSsRole* viewer, uint32_t limit) {
  if (CSsRoleViewer* real = MsgViewer(viewer)) real->SetMaxRecvBandwidth(limit);
}
uint32_t CSsCtrlRoleOps::UpdateMaxRecvBandwidth(CSsRole* role, uint32_t remote_max, uint32_t decode_max) {
  // A viewer answers with a result of its own. Another kind of role gets the same two limits
  // through the base class and is reported as SS_OK. That fallback calls through role, which
  // therefore must not be null.
  if (CSsRoleViewer* real = MsgViewer(role)) return real->UpdateMaxRecvBandwidthResult(remote_max, decode_max);
  role->UpdateMaxRecvBandwidth(remote_max, decode_max);
  return SS_OK;
}
// No cast is needed here or in the other operations for one user's role: the method belongs to
// CSsRole, so sharer and viewer both accept the call. role must not be null; the per-user calls in
// CSsCtrl test it first.
void CSsCtrlRoleOps::SetExtraFrameTime(CSsRole* role, uint32_t value) { role->SetExtraFrameTime(value); }
void CSsCtrlRoleOps::UpdateJBFrameBufferUsedLevel(CSsRole* role, uint32_t level) {
  role->UpdateJBFrameBufferUsedLevel(level);
}
void CSsCtrlRoleOps::TrackExpectFrameRateTimeout(CSsRole* role, uint32_t value) {
  role->TrackExpectFrameRateTimeout(value);
}
void CSsCtrlRoleOps::TrackControlInput(CSsRole* sharer, uint32_t refused, uint64_t sender) {
  if (CSsRoleSharer* real = MsgSharer(sharer)) real->TrackControlInput(refused, sender);
}
void CSsCtrlRoleOps::SetAuxDotFrequence(CSsRole* role, uint32_t value) { role->SetAuxDotFrequence(value); }
void CSsCtrlRoleOps::EnableSuperResolution(CSsRole* role, uint32_t enable) { role->EnableSuperResolution(enable); }
