// The screen-share component: factory, lifetime, start-up, attach, sink
// registration and the component's own property steps.
#include "dataconf/screenshare/ss_ctrl.h"

#include <cstring>
#include <new>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_role.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_state.h"
#include "dataconf/screenshare/ss_util.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "video_engine/engine/oxe_video_engine.h"

// Creates the sharer and viewer roles, connects them to the session and passes property changes on
// to them. Initialize builds the shared state and both roles; an attach call then creates the
// session and hands it to them through InitMyNodeId; UnInitialize stops the roles and leaves the
// session, while the objects live until the destructor. m_roles maps user numbers to roles.
// Session calls may still run a role they took from it, so a role has to leave the map, and
// running calls have to end, before it is destroyed.
#define SS_CTRL_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// The roles get a static function as their callback, so RoleCallback finds the component through
// this pointer. A newly built component replaces an older one here.
std::atomic<CSsCtrl*> g_live_component{nullptr};

// The platform configuration item holding the largest share resolution.
constexpr uint32_t SS_CFG_MAX_SHARE_RESOLUTION = 141;
// Eight bytes of size and eight of user number.
constexpr uint32_t SS_VIEW_SIZE_PROP_BYTES = 16;
constexpr uint32_t SS_RENDER_SIZE_PROP_BYTES = 8;

}  // namespace

int32_t SsCustomCpuLevel(uint32_t custom_level) {
  switch (custom_level) {
    case 1:
      return 11;
    case 2:
      return 12;
    default:
      return MC_CPU_LEVEL_NONE;
  }
}

ICOM_Base* CreateComponentSS() {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CreateComponentSS";
  CSsCtrl* component = new (std::nothrow) CSsCtrl();
  if (component == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "pComBase new fail";
    return nullptr;
  }
  return component;
}

CSsCtrl::CSsCtrl(CSsCtrlRoleOps* ops) : m_ops(ops != nullptr ? ops : SsDefaultRoleOps()) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::CSsCtrl... Not has call and not support oxe1.0 and no support netate";
  g_live_component.store(this);
  CapMgr_OnMonitorInfoChange();
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::CSsCtrl...";
}

// The sink and the live pointer go first, so that RoleCallback no longer reaches this object. The
// session and the state go last, because the roles were given pointers to both in InitMyNodeId and
// must be gone before them.
CSsCtrl::~CSsCtrl() {
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::~CSsCtrl...  m_pNetwork:" << SsCtrlPtr(m_pNetwork);
  m_pSink.store(nullptr);
  CSsCtrl* self = this;
  // Clears the pointer only if it still names this component, so a newer one stays reachable. A
  // failed exchange overwrites its first argument, which is why it gets a local copy.
  g_live_component.compare_exchange_strong(self, nullptr);
  std::map<uint64_t, CSsRole*> roles;
  {
    std::lock_guard<std::mutex> lock(m_roleLock);
    // Swapping under the lock empties the map in one step: later session calls find no role, and
    // the wait below covers those that already took one.
    roles.swap(m_roles);
  }
  WaitForRoleCallsElsewhere();
  for (const auto& entry : roles) {
    // The sharer and the viewer may be in the map too; skipping them here keeps them from being
    // deleted twice.
    if (entry.second != m_pSharer && entry.second != m_pViewer) m_ops->DeleteRole(entry.second);
  }
  if (m_pSharer != nullptr) m_ops->DeleteRole(m_pSharer);
  if (m_pViewer != nullptr) m_ops->DeleteRole(m_pViewer);
  m_pSharer = nullptr;
  m_pViewer = nullptr;
  if (m_pNetwork != nullptr) m_pNetwork->release_reference();
  m_pNetwork = nullptr;
  delete m_pState;
  m_pState = nullptr;
  m_annoIdMap.clear();
}

CSsCtrl* CSsCtrl::Live() { return g_live_component.load(); }

uint32_t CSsCtrl::RoleCallback(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data,
                               uint64_t length) {
  CSsCtrl* component = g_live_component.load();
  return component != nullptr ? component->HandleSsSinkCallBack(category, event, sub, value, data, length) : SS_OK;
}

void CSsCtrl::AddRef() { m_refCount.fetch_add(1); }

void CSsCtrl::Release() {
  // fetch_sub returns the count before the step, so 1 means this was the last reference. The
  // caller must not touch the object after giving up its own.
  if (m_refCount.fetch_sub(1) == 1) delete this;
}

// Applies the settings at each call but creates state, sharer and viewer only while they are null.
// If one creation fails, the earlier objects stay for the next call or the destructor.
// SS_ERR_NULL_ARG reports a failed creation as well as a null `init`.
uint32_t CSsCtrl::Initialize(const ComInitParam* init) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::Initialize...";
  if (init == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "<== CSsCtrl::Initialize... init is null";
    return SS_ERR_NULL_ARG;
  }
  SetCustomCpuLevel(SsCustomCpuLevel(init->custom_cpu_level));
  m_ownUserId = init->user_id;
  CSsSetting* setting = CSsSetting::GetInstance();
  setting->ResetSvcLevel();
  setting->SetMaxRecvBandwidth(0);

  uint8_t resolution[8] = {};
  WujGetGlobalCfg(SS_CFG_MAX_SHARE_RESOLUTION, resolution, sizeof(resolution));
  setting->SetMaxShareResolution(resolution, sizeof(resolution));
  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::Initialize... current framerate: " << setting->GetConfFrameRate();

  if (CSsQELAdapter* adapter = CSsQELAdapter::GetInstance()) {
    adapter->InitQEL(init);
    adapter->devType.store(static_cast<uint16_t>(init->dev_type));
  }
  CSsUtil::InvalidateProbes();

  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::Initialize... dwDataBitRate:" << init->data_bit_rate
                           << ", cooperateDetect: " << init->cooperate_detect
                           << ", korvix_annotation_method: " << init->korvix_annotation_method
                           << ", korvix_render_method: " << init->korvix_render_method
                           << ", screen_share_method:" << init->screen_share_method << ", devType:" << init->dev_type
                           << ", winClientType:" << init->win_client_type;
  setting->SetPropMaxDataBitRate(init->data_bit_rate);
  setting->SetCooperateDetect(init->cooperate_detect);
  setting->SetMeetingRoomAnnotMethod(init->korvix_annotation_method);
  setting->SetKorvixRenderMethod(init->korvix_render_method);
  setting->SetScreenShareMethod(init->screen_share_method);
  m_deviceType.store(init->dev_type);
  m_annotMethod.store(init->korvix_annotation_method);
  // Device type in the upper 16 bits, system type in the lower 16: types 3 and 5 give 0x00030005.
  // The mask keeps a large os_type out of the device half.
  m_deviceWord = (init->dev_type << 16) | (init->os_type & 0xFFFFu);

  if (m_pState == nullptr) {
    m_pState = new (std::nothrow) CSsState();
    if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  }
  if (m_pSharer == nullptr) {
    m_pSharer = m_ops->NewSharer();
    if (m_pSharer == nullptr) {
      SS_CTRL_LOG(MC_LOG_ERROR) << "<== CSsCtrl::Initialize... sharer not created";
      return SS_ERR_NULL_ARG;
    }
    m_pSharer->SetDeviceDescriptor(m_deviceWord);
    m_ops->SetAnnotMethod(m_pSharer, init->korvix_annotation_method);
    // The record is filled before its address goes to the engine, because the callback may run as
    // soon as it is registered. UnInitialize passes the same address to remove it.
    m_shareMsg = {};
    m_ops->FillShareMsgRecord(m_pSharer, &m_shareMsg);
    const int32_t result = SsQelApi().Engine_SetMsgCallback(reinterpret_cast<uint64_t>(&m_shareMsg),
                                                            OXE_V_MSG_SUPPORT_HARD_CODEC, nullptr,
                                                            &CSsCtrl::QELShareMessageCallbackFun);
    if (result != 0) {
      SS_CTRL_LOG(MC_LOG_WARNING) << "OXE_V_MSG_SUPPORT_HARD_CODEC error happen, iResult: " << result;
    }
  }
  if (m_pViewer == nullptr) {
    m_pViewer = m_ops->NewViewer();
    if (m_pViewer == nullptr) {
      SS_CTRL_LOG(MC_LOG_ERROR) << "<== CSsCtrl::Initialize... viewer not created";
      return SS_ERR_NULL_ARG;
    }
    m_pViewer->SetDeviceDescriptor(m_deviceWord);
    m_ops->SetAnnotMethod(m_pViewer, init->korvix_annotation_method);
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::Initialize...";
  return SS_OK;
}

uint32_t CSsCtrl::UnInitialize() {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::UnInitialize...";
  // The callback is removed before its record is cleared. The roles then stop while the session is
  // still joined, and the session is left last.
  SsQelApi().Engine_SetMsgCallback(reinterpret_cast<uint64_t>(&m_shareMsg), OXE_V_MSG_SUPPORT_HARD_CODEC, nullptr,
                                   nullptr);
  m_shareMsg = {};
  ExitShare();
  if (m_pNetwork != nullptr) m_pNetwork->ExitSession();
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::UnInitialize...";
  return SS_OK;
}

uint32_t CSsCtrl::ExitShare() {
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> CSsCtrl::ExitShare...";
  for (const auto& entry : m_roles) {
    MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "[Sharer][Stop][Step][" << 1 << "/" << 1 << "][user call stop share API]"
                             << "[pRole:" << SsCtrlPtr(entry.second) << "]";
    // Stopped roles stay in m_roles. StopRole must not erase the entry it is called for, as that
    // would invalidate the iterator of this loop.
    m_ops->StopRole(entry.second, true, false);
  }
  m_annoIdMap.clear();
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] <== CSsCtrl::ExitShare";
  return SS_OK;
}

void CSsCtrl::SetSessionId(uint32_t session_id) { CSsSetting::GetInstance()->SetSessionId(session_id); }

void CSsCtrl::AttachSessionInfo(MC_Conference* conference, uint8_t session_id, uint8_t session_flags,
                                uint32_t info_length, const uint8_t* info) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::AttachSessionInfo...";
  // Both attach paths share one session object: the first to run creates it, the other reuses it.
  if (m_pNetwork == nullptr) m_pNetwork = new (std::nothrow) CSsSession(conference, this);
  if (m_pNetwork == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "<== CSsCtrl::AttachSessionInfo... m_pNetwork == nullptr";
    return;
  }
  const int joined =
      m_pNetwork->JoinSession(session_id, session_flags, static_cast<uint8_t>(info_length), info);
  if (joined != 0) SS_CTRL_LOG(MC_LOG_ERROR) << "=== CSsCtrl::AttachSessionInfo... Call Join failed! ret:" << joined;
  // Reached after a failed join too, which is just logged. The node number is the session's user
  // number cut to 32 bits, and the roles get user number 0; AttachNodeInfo passes the conference's
  // own user number instead.
  const uint32_t result = InitMyNodeId(static_cast<uint32_t>(m_pNetwork->GetMyUserNo()), 0);
  if (result != SS_OK) SS_CTRL_LOG(MC_LOG_ERROR) << "E== CSsCtrl::AttachSessionInfo... InitMyNodeId failed iRet:" << result;
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::AttachSessionInfo...";
}

uint32_t CSsCtrl::AttachNodeInfo(MC_Conference* conference, uint32_t node_id) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::AttachNodeInfo...";
  if (m_pNetwork == nullptr) m_pNetwork = new (std::nothrow) CSsSession(conference, this);
  if (m_pNetwork == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "==> CSsCtrl::AttachNodeInfo... m_pNetwork == nullptr";
    return SS_ERR_NULL_ARG;
  }
  const uint64_t own_user_no = SsOwnUserNo(conference);
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::AttachNodeInfo... ulOwnUserNo: " << own_user_no;
  m_pNetwork->update_session_user_No(own_user_no);
  const int attached = m_pNetwork->AttachSession(static_cast<uint8_t>(node_id & 0xFFu));
  if (attached != 0) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "=== CSsCtrl::AttachNodeInfo... Call AttachSession failed! ret:" << attached;
  }
  InitMyNodeId(node_id, own_user_no);
  CSsSetting* setting = CSsSetting::GetInstance();
  SsDecodersInfo local = {};
  // The entry count is a uint8_t, so 255 places hold the longest possible list; at 24 bytes each
  // they take 6120 bytes of stack.
  SsCodecCapability entries[UINT8_MAX] = {};
  setting->CopyDecoderInfoLocal(&local, entries, UINT8_MAX);
  // The local decoder list is also set as the remote one, so the settings have a remote list right
  // after the attach.
  const uint32_t result = setting->SetDecoderInfoRemote(&local);
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::AttachNodeInfo... ret:" << result;
  return result;
}

// Both roles get the same session and state pointers, which the component keeps owning. A missing
// role is skipped, so Initialize has to come before the attach calls.
uint32_t CSsCtrl::InitMyNodeId(uint32_t node_id, uint64_t user_no) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::InitMyNodeId nNodeID:" << node_id;
  m_nodeId = node_id;
  m_myUserNo.store(user_no);
  CSsNetwork* network = m_pNetwork;
  uint32_t result = SS_OK;
  if (m_pViewer != nullptr) {
    result = m_ops->InitRole(m_pViewer, false, &CSsCtrl::RoleCallback, node_id, network, m_pState, m_ownUserId);
    m_ops->SetMyUserNo(m_pViewer, user_no);
  }
  if (m_pSharer != nullptr) {
    result = m_ops->InitRole(m_pSharer, true, &CSsCtrl::RoleCallback, node_id, network, m_pState, m_ownUserId);
    m_ops->SetMyUserNo(m_pSharer, user_no);
    m_pSharer->SetUserNo(user_no);
    if (m_pState != nullptr) m_pState->AddUser(user_no);
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::InitMyNodeId nNodeID:" << node_id;
  return result;
}

// A null sink is refused and the earlier one stays, so this call cannot unregister. The sink is
// not owned: the destructor just clears the pointer.
uint32_t CSsCtrl::RegSink(IComponentASSink* sink, uint32_t value_m, uint32_t value_t) {
  if (sink == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::RegSink... invalid param!";
    return SS_PROP_ERR_INVALID;
  }
  m_pSink.store(sink);
  if (m_pSharer != nullptr) m_ops->SetSinkContext(m_pSharer, value_m, value_t);
  return SS_OK;
}

uint32_t CSsCtrl::SH_SetProp(uint32_t prop_id, const void* data, uint32_t length) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_SetProp... dwPropID: " << prop_id;
  // Handled here alone and not passed to the settings.
  if (prop_id == AS_PROP_ANNOT_DYNAMIC_BG_CAP) {
    if (data == nullptr || length != sizeof(uint32_t)) {
      SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::SH_SetProp... AS_PROP_ANNOT_DYNAMIC_BG_CAP invalid data length! lenght: "
                                << length;
      return SS_CONF_ERR_PARAM;
    }
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof(value));
    SH_SetAnnoDynamicBG(value != 0);
    SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::SH_SetProp... dwPropID: " << prop_id;
    return SS_OK;
  }
  // The settings come first because AfterRenderSizeProp compares the given size with the one they
  // hold afterwards. The steps below run even when the settings refuse the value, and that
  // comparison depends on it.
  const uint32_t result = CSsSetting::GetInstance()->SetProp(prop_id, data, length);
  if (prop_id == AS_PROP_VIEW_SIZE) AfterViewSizeProp(data, length);
  if (prop_id == AS_PROP_ANDROID_RENDER_SIZE) AfterRenderSizeProp(data, length);
  if (m_pSharer != nullptr) m_ops->OnSharerProperty(m_pSharer, prop_id);
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::SH_SetProp... ret:" << result;
  return result;
}

// The view-size record is the size followed by the user number; only the
// viewer of that user redraws. The caller's bytes are read only when the
// record is all there.
void CSsCtrl::AfterViewSizeProp(const void* data, uint32_t length) {
  if (data == nullptr || length < SS_VIEW_SIZE_PROP_BYTES) return;
  uint64_t user_no = 0;
  std::memcpy(&user_no, static_cast<const uint8_t*>(data) + 8, sizeof(user_no));
  const uint64_t own = GetMyUserNo();
  for (const auto& entry : m_roles) {
    // User numbers are unique keys, so at most one role passes this test.
    if (entry.first != own && entry.first == user_no && entry.second != m_pSharer) {
      m_ops->HandleViewSizeChanged(entry.second, m_viewSizeFlag != 0, true);
    }
  }
}

// A render size the settings refused differs from what they hold: the
// viewers then take the held size at their next frame.
void CSsCtrl::AfterRenderSizeProp(const void* data, uint32_t length) {
  if (data == nullptr || length < SS_RENDER_SIZE_PROP_BYTES) return;
  SsRenderSize given = {};
  std::memcpy(&given, data, sizeof(given) < length ? sizeof(given) : length);
  SsRenderSize held = {};
  CSsSetting::GetInstance()->GetAndroidRenderSize(&held);
  // Equal bytes mean the settings took the size. If 1920 by 1080 was given and 1280 by 720 is
  // still held, the roles other than the sharer are flagged.
  if (std::memcmp(&given, &held, sizeof(given)) == 0) return;
  for (const auto& entry : m_roles) {
    if (entry.second != m_pSharer) m_ops->SetDisplaySizeChanged(entry.second);
  }
}

uint32_t CSsCtrl::SH_GetProp(uint32_t prop_id, void* data, uint32_t length) {
  return CSsSetting::GetInstance()->GetProp(prop_id, data, length);
}

// Returns null for a user without a role. The pointer is borrowed and must not be used once the
// role is destroyed.
CSsRole* CSsCtrl::FindRole(uint64_t user_no) const {
  const auto it = m_roles.find(user_no);
  return it != m_roles.end() ? it->second : nullptr;
}

void CSsCtrl::MapInsert(uint64_t user_no, CSsRole* role) {
  std::lock_guard<std::mutex> lock(m_roleLock);
  // emplace keeps an existing entry: for a user number already in the map the new role is not
  // stored. To replace a role, erase the old one first.
  m_roles.emplace(user_no, role);
}

void CSsCtrl::MapErase(uint64_t user_no) {
  {
    // The lock covers the erase alone. Holding it through the wait could block a running session
    // call that needs it, and the wait would not end.
    std::lock_guard<std::mutex> lock(m_roleLock);
    m_roles.erase(user_no);
  }
  // A session call that took the role before it left the map may still run
  // it: the caller destroys it only afterwards.
  WaitForRoleCallsElsewhere();
}

// Waits for running role calls but keeps no new ones from starting, so the role has to be out of
// the map first, or a new call could still find it.
void CSsCtrl::WaitForRoleCallsElsewhere() {
  m_roleCalls.Lock();
  m_roleCalls.WaitIdleLocked();
  m_roleCalls.Unlock();
}
