// The sharer's reactions to what is not a picture: display changes, the
// shared display, remote-control input, key-frame requests, the CPU verdict
// and the viewers' hardware-decoding answer; and the application's inputs:
// pointer positions, YUV planes and textures, the cast size, the dynamic
// annotation background, and the capture-stall detector.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_sharer_journal.h"
#include "dataconf/screenshare/ss_signal.h"

// Turns outside events into sharer actions. Display changes end in SetSharingDisplayIndex or
// Reset, while frame rates and key-frame requests are left as stored values for the encoding side.
// Remote input PDUs are counted, decoded, scaled and given to the key and cursor players; the
// OnControl...Play methods pass played records to m_pSimulate. Pointer reports from the
// application need a cast size, which the YUV, texture and resolution inputs set. The stall
// detector is shared by all sharers of the process, unlike the other state here.
#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Reason code given to Reset on both display paths, whether the shared display changes or the
// current one is set up again.
constexpr uint32_t kResetReasonDisplay = 6;
constexpr uint32_t kTrackKindMouse = 1;
constexpr uint32_t kTrackKindKey = 2;

// Share types for which OnDisplayChange takes a changed monitor count as grounds to set up the
// shared display again.
bool SharesMonitor(uint32_t shareType) { return shareType == 0 || shareType == 1 || shareType == 4; }

// A received pointer coordinate times the capture's scale factor, truncated
// toward zero. The coordinate comes from a peer and the factor from the
// capture: a product outside int32 is clamped to its ends (and a factor
// that is not a number gives 0), never converted out of range.
int32_t ScaledPosition(double factor, uint32_t coordinate) {
  // A factor of 1.5 and a coordinate of 101 give 151.5, returned as 151.
  const double scaled = factor * static_cast<double>(coordinate);
  // A value that is not a number is the one that differs from itself. This test has to come first:
  // such a value fails both range tests below and would reach the cast.
  if (!(scaled == scaled)) return 0;
  // Converting a double outside the int32 range is undefined in C++, so both ends are caught
  // before the cast.
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

}  // namespace

uint32_t CSsRoleSharer::HandleDisplayEvent(uint32_t eventId, uint32_t, uint32_t) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::HandleDisplayEvent()...[Share] eEventID:" << eventId;
  uint32_t ret = SS_OK;
  // Events other than 1 and 3 are logged and answered with SS_OK. The capture manager refreshes
  // its monitor data first, because OnDisplayChange asks it for the new count.
  if (eventId == 1 || eventId == 3) {
    CapMgr_OnMonitorInfoChange();
    ret = OnDisplayChange();
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::HandleDisplayEvent()...[Share] m_bResolutionSwitching: "
                             << SsSharerBool(m_bResolutionSwitching != 0);
  return ret;
}

// Picks one of three reactions: a changed monitor count sets up the same display index again, a
// full-screen presentation moves the share to the display it plays on, and anything else resets
// the share in place. An idle sharer does nothing.
uint32_t CSsRoleSharer::OnDisplayChange() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::OnDisplayChange()...[Share] ";
  if (GetMajorState() == SS_MAJOR_STATE_IDLE) {
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::OnDisplayChange()...State Null.";
    return SS_OK;
  }
  const uint32_t count = CapMgr_GetMonitorCount();
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::OnDisplayChange()...[Share] count:" << count
                             << ", m_dwMonitorCount:" << m_dwMonitorCount << ", m_dwMonitorIndex:" << m_dwMonitorIndex;
  if (SharesMonitor(GetShareType()) && count != m_dwMonitorCount) {
    // Forced, because the index is the same as before and an unforced call would return without
    // resetting.
    SetSharingDisplayIndex(m_dwMonitorIndex, 1);
    return SS_OK;
  }
  // Filled in by IsPPTFullScreenPlaying and used only when that call answers true.
  uint32_t index = 0;
  uint32_t ret = SS_OK;
  if (m_pCap != nullptr && m_pCap->IsPPTFullScreenPlaying(&index)) {
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::OnDisplayChange()...  IsPPTFullScreenPlaying is true. index = "
                               << index;
    // Forced as well, so the share is reset even if the presentation plays on the display already
    // shared.
    SetSharingDisplayIndex(index, 1);
  } else {
    ret = Reset(kResetReasonDisplay);
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::OnDisplayChange()...[Share] ";
  return ret;
}

// The application's form: choosing the display that is already shared changes nothing.
uint32_t CSsRoleSharer::SetSharingDisplayIndex(uint32_t index) {
  SetSharingDisplayIndex(index, 0);
  return SS_OK;
}

// Stores the index in every case, then resets a share that is not idle. Going from 1 to 1 with
// force 0 stops at the comparison; with force 1, or going from 1 to 2, the motion type returns to
// normal and the share is reset.
uint32_t CSsRoleSharer::SetSharingDisplayIndex(uint32_t index, uint32_t force) {
  const uint32_t previous = m_dwMonitorIndex;
  m_dwMonitorIndex = index;
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::SetSharingDisplayIndex dwDisplayIndex:" << index
                             << ", m_dwMonitorIndex:" << m_dwMonitorIndex << ", m_dwMonitorName: "
                             << ", m_dwMonitorCount: " << m_dwMonitorCount << ", m_motionType: " << m_motionType.load()
                             << ", dwTemp: " << previous << ",lastMonitorName:" << ",IsPPTFullScreen:"
                             << SsSharerBool(force != 0);
  // The index has been stored by now, so a choice made while idle is kept.
  if (GetMajorState() == SS_MAJOR_STATE_IDLE) return SS_OK;
  if (index == previous && force == 0) return SS_OK;
  // Another display is ordinary content until something says otherwise:
  // black filtering stays on.
  m_motionType.store(MOTION_TYPE_NORMAL);
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::SetSharingDisplayIndex reset m_motionType:" << MOTION_TYPE_NORMAL;
  Reset(kResetReasonDisplay);
  return SS_OK;
}

uint32_t CSsRoleSharer::SetShareType(uint32_t type) {
  if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  m_pState->SetShareType(GetUserNo(), type);
  return SS_OK;
}

uint32_t CSsRoleSharer::HandleShareContent(uint32_t motionType) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::HandleShareContent()...[Share] uiMotionType:" << motionType;
  return SS_ERR_INVALIDSTATE;
}

void CSsRoleSharer::ClearPrivilege(uint64_t controllerId) {
  if (controllerId == 0) return;
  SsStopJournal(SS_STOP_CLEAR_PRIVILEGE, "[ControllerID:" + std::to_string(controllerId) + "]");
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::ClearPrivilege() ClearPrivilege successued!!! iRet=" << 0;
}

// Limits reports to one per SS_CTRL_TRACK_INTERVAL_MS. Keys and mouse share the same tick, so a
// key that follows a reported mouse event too closely gets no report of its own; its count goes
// out with the next report, which carries both totals.
void CSsRoleSharer::TrackControl(uint32_t kind) {
  const uint32_t now = get_tick_count();
  // A tick of 0 is "no record yet", not "a record at tick 0": the first
  // input of a young process is reported like any other first input.
  if (ctrlTrackTick != 0 && now - ctrlTrackTick <= SS_CTRL_TRACK_INTERVAL_MS) return;
  ctrlTrackTick = now;
  if (m_pTrack != nullptr) {
    m_pTrack->TrackControlData(kind, GetControlPduSent(), keyRecvCount.load(), mouseRecvCount.load());
  }
}

// A token bucket: each report costs a token, elapsed periods refill them, and the bucket holds at
// most SS_CTRL_REFUSAL_REPORT_BURST. False tells the caller to leave the report out.
bool CSsRoleSharer::TakeRefusalReport() {
  std::lock_guard<std::mutex> hold(refusalReportLock);
  const uint32_t now = get_tick_count();
  // The refill clock starts with the first request, not at tick 0, so the time before it earns no
  // tokens.
  if (!refusalReportStarted) {
    refusalReportStarted = true;
    refusalReportRefillTick = now;
  }
  // Counts whole periods only. After two and a half periods this is 2: up to two tokens are added,
  // and the refill tick moves on by exactly two periods.
  const uint32_t periods = (now - refusalReportRefillTick) / SS_CTRL_REFUSAL_REPORT_REFILL_MS;
  if (periods > 0) {
    // Tokens are never raised above the burst, so this unsigned difference cannot wrap below zero.
    const uint32_t room = SS_CTRL_REFUSAL_REPORT_BURST - refusalReportTokens;
    refusalReportTokens += std::min(periods, room);
    // Advanced by the periods counted and not set to now, so the unfinished part of a period goes
    // towards the next token.
    refusalReportRefillTick += periods * SS_CTRL_REFUSAL_REPORT_REFILL_MS;
  }
  if (refusalReportTokens == 0) return false;
  --refusalReportTokens;
  return true;
}

void CSsRoleSharer::TrackControlInput(uint32_t refused, uint64_t sender) {
  if (m_pTrack == nullptr) return;
  // A sender of 0 is reported without limit; a report that names a sender needs a token. The
  // tracker is checked first, so no token is spent when there is nobody to report to.
  if (sender != 0 && !TakeRefusalReport()) return;
  m_pTrack->TrackControlInput(refused, keyRecvCount.load(), mouseRecvCount.load(), sender);
}

// Counts and reports the PDU, decodes it and feeds its events one by one to the key player. An
// error return means that none of its events was played.
uint32_t CSsRoleSharer::OnReceiveKeyInputPDU(const uint8_t* data, uint32_t length) {
  SS_SHARER_LOG(MC_LOG_DEBUG) << "==> CSsRoleSharer::OnReceiveKeyInputPDU()...";
  // Counted before any check, so the totals include PDUs that are turned down below.
  ++keyRecvCount;
  AddKeyInputReceived();
  TrackControl(kTrackKindKey);
  // Without a simulator nothing could be injected: the PDU is only counted.
  if (m_pSimulate == nullptr) return SS_ERR_NULL_ARG;
  CSsCoreKeyEventPDUSignal signal;
  const uint32_t ret = CSsSessionData::DeserializeData(&signal, data, length);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveKeyInputPDU() : simulate keyboard action failed!"
                                << ", ret:" << ret;
    return ret;
  }
  if (m_pCtrlKeyPlayer == nullptr) {
    // Nothing plays the keys: the input is lost, which the caller must hear.
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveKeyInputPDU(): m_pCtrlKeyPlayer NULL";
    return SS_ERR_NULL_ARG;
  }
  // Caps the work a single PDU can cause; events beyond SS_INPUT_EVENTS_APPLIED are left out, and
  // the call still returns SS_OK.
  const uint32_t count = signal.GetCount() < SS_INPUT_EVENTS_APPLIED ? signal.GetCount() : SS_INPUT_EVENTS_APPLIED;
  for (uint32_t i = 0; i < count; ++i) {
    const SsKeyEventEntry& e = signal.GetEntry(i);
    // Flag, key code, sequence number and the reserved word go into the record unchanged; the
    // values are positional and have to match the order of ControlKeyRecord's fields.
    const ControlKeyRecord record = {e.dwFlag, e.ucKeyCode, e.ucSeq, e.wReserved};
    m_pCtrlKeyPlayer->Input(SS_CTRL_RECORD_KEY, &record, sizeof(record));
  }
  return SS_OK;
}

// Follows the same steps as the key input and adds the conversion from picture coordinates to
// screen coordinates. The display's origin is not added here but in OnControlCursorPlay.
uint32_t CSsRoleSharer::OnReceiveMouseInputPDU(const uint8_t* data, uint32_t length) {
  SS_SHARER_LOG(MC_LOG_DEBUG) << "==> CSsRoleSharer::OnReceiveMouseInputPDU()";
  ++mouseRecvCount;
  AddMouseInputReceived();
  TrackControl(kTrackKindMouse);
  if (m_pSimulate == nullptr) return SS_ERR_NULL_ARG;
  CSsCoreMouseEventPDUSignal signal;
  const uint32_t ret = CSsSessionData::DeserializeData(&signal, data, length);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveMouseInputPDU(): CSsCoreMouseEventPDUSignal  "
                                   "Deserialize failed!"
                                << ", ret:" << ret;
    return ret;
  }
  // Without a capture the factors stay 1.0 and positions pass through unscaled.
  double fx = 1.0;
  double fy = 1.0;
  if (m_pCap != nullptr) m_pCap->GetScaleFactor(&fx, &fy);
  // The remembered factors serve to log a change once; the scaling below uses the fresh values.
  if (fx != m_factorX || fy != m_factorY) {
    SS_SHARER_LOG(MC_LOG_INFO) << "m_factorX: " << m_factorX << ", m_factorY: " << m_factorY << ", factorX: " << fx
                               << ", factorY: " << fy;
    m_factorX = fx;
    m_factorY = fy;
  }
  if (m_pCtrlCursorPlayer == nullptr) {
    // Nothing plays the pointer: the input is lost, which the caller must hear.
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveMouseInputPDU(): m_pCtrlCursorPlayer NULL";
    return SS_ERR_NULL_ARG;
  }
  // The same cap as for keys, applied to the pointer events of one PDU.
  const uint32_t count = signal.GetCount() < SS_INPUT_EVENTS_APPLIED ? signal.GetCount() : SS_INPUT_EVENTS_APPLIED;
  for (uint32_t i = 0; i < count; ++i) {
    const SsMouseEventEntry& e = signal.GetEntry(i);
    ControlMouseRecord record;
    // One word carries both coordinates, x in the low 16 bits and y in the high 16. 0x00C80064
    // holds x 100 and y 200, which factors of 1.5 turn into 150 and 300.
    record.x = ScaledPosition(fx, e.dwPos & 0xFFFFu);
    record.y = ScaledPosition(fy, e.dwPos >> 16);
    record.flag = e.dwEvent;
    record.data = e.dwExtra;
    record.seq = e.ucSeq;
    record.zero = 0;
    // The event's reserved word serves as the record's timestamp.
    record.timestamp = e.wReserved;
    m_pCtrlCursorPlayer->Input(SS_CTRL_RECORD_MOUSE, &record, sizeof(record));
  }
  SS_SHARER_LOG(MC_LOG_DEBUG) << "<== CSsRoleSharer::OnReceiveMouseInputPDU() iRet=" << 0;
  return SS_OK;
}

// Moves a position from the shared display into the whole desktop by adding the display's origin,
// then injects it. With an origin of -1920 for a display to the left, x 100 becomes -1820. A
// failed injection is logged and not repeated.
void CSsRoleSharer::OnControlCursorPlay(const ControlMouseRecord& record) {
  if (m_pSimulate == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnControlCursorPlay(): m_pSimulate is nullptr";
    return;
  }
  // Wrapping sums: the positions come from a peer.
  const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(record.x) + static_cast<uint32_t>(m_displayOrgX));
  // The addition is done on unsigned values because signed overflow is undefined in C++.
  const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(record.y) + static_cast<uint32_t>(m_displayOrgY));
  const int32_t ret = m_pSimulate->MouseAction(record.flag, x, y, record.data, 1);
  if (ret != 0) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnControlCursorPlay(): simulate mouse action failed!"
                                << ", ret:" << ret;
  }
  // Events with flag 1 are left out of this log line.
  if (record.flag != 1) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]E== CSsRoleSharer::OnControlCursorPlay(), frame.flag:" << record.flag
                             << ", ixpos:" << x << ", iypos:" << y;
  }
}

// The counterpart for keys: the record's flag and key code go to the simulator as they are, and a
// failure is logged without a retry.
void CSsRoleSharer::OnControlKeyPlay(const ControlKeyRecord& record) {
  if (m_pSimulate == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnControlKeyPlay(): m_pSimulate is nullptr";
    return;
  }
  const int32_t ret = m_pSimulate->KeyAction(record.flag, record.keyCode);
  if (ret != 0) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnControlKeyPlay() : simulate keyboard action failed!"
                                << ", ret:" << ret;
  }
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]E== CSsRoleSharer::OnControlKeyPlay(), frame.flag:" << record.flag
                           << ", frame.vkey:" << static_cast<uint32_t>(record.keyCode);
}

// Decoding serves as a check of the PDU; none of its fields is read here. The delay comes from the
// caller.
uint32_t CSsRoleSharer::OnReceiveKeyFramePDU(const uint8_t* data, uint32_t length, uint32_t delayMs) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::OnReceiveKeyFramePDU()...[Share] keyFrameReqDelay:" << delayMs;
  CSsCoreKeyFramePDUSignal signal;
  const uint32_t ret = CSsSessionData::DeserializeData(&signal, data, length);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveKeyFramePDU CSsCoreKeyFramePDUSignal Deserialize failed!"
                                << ", ret:" << ret;
    return ret;
  }
  // Placed after the check, so a malformed PDU neither requests a key frame nor raises the count.
  SetKeyFrameReq(delayMs);
  ++keyFramePduCount;
  return SS_OK;
}

// Derives a new rate from the one in use and the maximum, and leaves it for EncodePass to apply.
// The return value is the new rate if it differs, otherwise 0: from 15, a verdict rate of 10
// returns 10 and a verdict rate of 15 returns 0. An idle sharer also returns 0 and stores nothing.
uint32_t CSsRoleSharer::SetCpuDetectResult(uint32_t verdict) {
  if (m_pState == nullptr || GetMajorState() == SS_MAJOR_STATE_IDLE) return 0;
  // Based on the rate last applied, not on one still waiting in m_uiNewFrameRate.
  const uint32_t oldRate = m_uiOldFrameRate.load();
  const uint32_t maxRate = m_uiMaxFrameRate.load();
  const uint32_t rate = SsCpuVerdictRate(verdict, oldRate, maxRate);
  m_uiNewFrameRate.store(rate);
  SS_SHARER_LOG(MC_LOG_INFO) << "[CPU] CSsRoleSharer::SetCpuDetectResult. cpuDetectResult: " << verdict
                             << " framerate: " << oldRate << "->" << rate << "[" << maxRate << "]";
  return rate != oldRate ? rate : 0;
}

void CSsRoleSharer::DynamicSwitchEncoder(uint32_t allow) {
  if (m_pState == nullptr) return;
  // An answer the encoder has already accepted is not sent again. After a failure
  // hardEncoderApplied is 0, so the same answer gets through and is tried once more.
  if (hardEncoderApplied == 1 && allow == m_canSwtichToHardEncoder) return;
  // Remembered even when the sharer is idle or has no encoder yet.
  m_canSwtichToHardEncoder = allow;
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::DynamicSwitchEncoder m_canSwtichToHardEncoder =  " << allow;
  if (GetMajorState() != SS_MAJOR_STATE_IDLE && m_pEncoder != nullptr) {
    const uint32_t ret = m_pEncoder->EnableHardEncoder(allow);
    if (ret != 0) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::DynamicSwitchEncoder EnableHardEncoder error. ret =  " << ret;
      hardEncoderApplied = 0;
    } else {
      hardEncoderApplied = 1;
    }
  }
}

// ---- inputs from the application -------------------------------------------

namespace {

// The process-wide capture-stall detector (one for every sharer).
struct FrameStallDetector {
  // Recursive, so a call made by CheckFrameState while it holds the lock may enter the detector
  // again on the same thread.
  std::recursive_mutex mutex;
  // Whether the capture was running at the previous check; false also stands for a detector that
  // has just been reset.
  bool lastCapState = false;
  uint32_t lastFrameCount = 0;
  // Tick at which the frame count last moved, from which the length of a stall is measured.
  uint32_t lastFrameChangeTick = 0;
};

FrameStallDetector& StallDetector() {
  // Built on first use; C++ makes the initialisation of a local static thread-safe.
  static FrameStallDetector detector;
  return detector;
}

}  // namespace

void CSsRoleSharer::SetCursorSender(CSsCursorSender* cursor) {
  // The encode task may be using the cursor it had: this returns once it
  // no longer does (the own one stays until the sharer goes, an attached one
  // belongs to whoever attached it, who may free it from here on).
  std::lock_guard<std::mutex> hold(m_cursorUse);
  // Null is allowed and detaches the cursor: Encode and UpdateMouseInfo both test for it under the
  // same lock.
  m_pCursor.store(cursor);
}

// Serves two consumers from one report: the viewers get the position scaled to the cast size
// through the cursor sender, and the local cast view gets the unscaled position together with the
// size it refers to.
void CSsRoleSharer::UpdateMouseInfo(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t cursorId) {
  // One size for the whole report, taken once.
  const SsCastSize cast = GetCastSize();
  // Width and height are divisors below, and a cast size of zero would put each position at 0.
  if (width == 0 || height == 0 || cast.width == 0 || cast.height == 0) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::UpdateMouseInfo()...nWidth = " << width << ", nHeight = " << height
                                << ", m_castWidth = " << cast.width << ", m_castHeight = " << cast.height;
    return;
  }
  {
    // Covers only the use of the sender and is released before the cast view is served.
    std::lock_guard<std::mutex> use(m_cursorUse);
    CSsCursorSender* cursor = m_pCursor.load();
    if (cursor == nullptr) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::UpdateMouseInfo()...m_pCursor is NULL";
      return;
    }
    // Unsigned 32-bit arithmetic, as the cast size and the position come.
    const uint32_t castX = cast.width * static_cast<uint32_t>(x) / static_cast<uint32_t>(width);
    // Multiplied before dividing to keep the precision: y 540 in a height of 1080, with a cast
    // height of 720, gives 720 * 540 / 1080 = 360. Dividing first would give 0.
    const uint32_t castY = cast.height * static_cast<uint32_t>(y) / static_cast<uint32_t>(height);
    cursor->SendPosition(cursorId, static_cast<int16_t>(castX), static_cast<int16_t>(castY));
  }
  if (m_pCastCursorPlayer == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::UpdateMouseInfo()...m_pCastCursorPlayer is NULL";
    return;
  }
  // The cast view draws the position in the application's own picture,
  // scaled from the size it was reported in.
  if (CSsCastScreenRender* render = dynamic_cast<CSsCastScreenRender*>(m_pCastScreenRender)) {
    // Reached only if the render exists and is a cast-screen render, since the member is held
    // through its base type.
    render->SetCursorSpace(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  }
  // The player ignores a position without a timestamp (its mark of "no
  // position"): a local one carries the tick, never 0, so the view's
  // cursor follows the application's pointer.
  const uint16_t stamp = static_cast<uint16_t>(get_tick_count());
  // Takes x and y as reported, not castX and castY, because the render was just told the size they
  // belong to.
  m_pCastCursorPlayer->InputPosition(cursorId, static_cast<int16_t>(x), static_cast<int16_t>(y), 255,
                                     stamp != 0 ? stamp : 1, false, false);
  // Logs the first report and then one in SS_MOUSE_LOG_EVERY, as pointer movement comes in quick
  // succession.
  if (m_mouseInfoUpdateNum % SS_MOUSE_LOG_EVERY == 0) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CSsRoleSharer::UpdateMouseInfo...m_mouseInfoUpdateNum:"
                             << m_mouseInfoUpdateNum << ", input_x:" << x << ", input_y:" << y << ", width:" << width
                             << ", Height:" << height << ", nCursorId:" << cursorId << ", m_castWidth:" << cast.width
                             << ", m_castHeight:" << cast.height;
  }
  ++m_mouseInfoUpdateNum;
}

void CSsRoleSharer::ViewUpdateYuvData(uint32_t width, uint32_t height, const uint8_t* const planes[3],
                                      const uint32_t lengths[3], const uint32_t rowStrides[3],
                                      const uint32_t pixelStrides[3], uint32_t planeCount) {
  if (m_pCap == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << " CSsRoleSharer::ViewUpdateYuvData  m_pCap == NULL";
    return;
  }
  m_pCap->UpdateYuvData(width, height, planes, lengths, rowStrides, pixelStrides, planeCount);
  // The picture's size becomes the cast size, so later pointer reports are scaled to the picture
  // being shared.
  SetCastSize(width, height);
}

// A second way to the encoder beside the ENCODE task: the texture goes straight from the caller to
// the encoder, without capture or frame ring. It therefore picks the frame type itself and gives
// back a key-frame request that fails, as EncodeFrame does.
uint32_t CSsRoleSharer::UpdateViewTextureId(void* context, uint32_t textureId, uint32_t width, uint32_t height) {
  if (m_pEncoder == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::UpdateViewTextureId..m_pEncoder is NULL!";
    return SS_ERR_NULL_ARG;
  }
  const uint32_t state = m_dwTaskState.load();
  // Refused before GetNextFrameType is asked, so a texture that arrives while the task is not
  // running does not use up a pending key frame.
  if (state != SS_TASK_STATE_RUNNING) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::UpdateViewTextureId..m_dwTaskState is not start! state = " << state;
    return SS_ERR_INVALIDSTATE;
  }
  if (context == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::UpdateViewTextureId..pEglContext is NULL!";
    return SS_ERR_NULL_ARG;
  }
  SetCastSize(width, height);
  const uint32_t frameType = GetNextFrameType();
  const uint32_t ret = m_pEncoder->SetTextureIdForEncodeFrame(context, textureId, width, height, frameType);
  if (ret != 0 && frameType == SS_FRAME_TYPE_KEY) KeyFrameNotMade();
  const uint32_t now = get_tick_count();
  // A start of 0 means that no window has been opened yet.
  if (textureRateWindowStart == 0) textureRateWindowStart = now;
  if (now - textureRateWindowStart < SS_TEXTURE_RATE_WINDOW_MS) {
    ++textureUpdateCount;
  } else {
    // The call that finds the window over logs its count and opens the next one from zero.
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "UpdateViewTextureId..UpdateTextureIdCount = " << textureUpdateCount
                             << ", Width = " << width << ", Height = " << height;
    textureUpdateCount = 0;
    textureRateWindowStart = now;
  }
  return ret;
}

void CSsRoleSharer::SetViewDataUpdateMethod(uint32_t method) {
  // Kept in the sharer even when there is no adapter to pass it to; the adapter's absence is just
  // logged.
  m_dwUpdateViewMethod = method;
  CSsQELAdapter* adapter = CSsQELAdapter::PeekInstance();
  if (adapter != nullptr) {
    adapter->viewUpdateMethod.store(method);
  } else {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::SetViewDataUpdateMethod..pQelAdapter is NULL";
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::SetViewDataUpdateMethod..dataUpdateMethod: " << method;
}

void CSsRoleSharer::SetExternalCameraType(int32_t type) {
  CSsQELAdapter* adapter = CSsQELAdapter::PeekInstance();
  if (adapter == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::SetExternalCameraType..pQelAdapter is NULL";
    return;
  }
  // Stored as unsigned with the same bits, so -1 is held as 0xFFFFFFFF and reads back as -1 when
  // converted to a signed value.
  adapter->externalCameraType.store(static_cast<uint32_t>(type));
}

void CSsRoleSharer::SetExternalCameraId(int32_t id) {
  CSsQELAdapter* adapter = CSsQELAdapter::PeekInstance();
  if (adapter == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::SetExternalCameraId..pQelAdapter is NULL";
    return;
  }
  adapter->externalCameraId.store(static_cast<uint32_t>(id));
}

void CSsRoleSharer::UpdateCastResolution(uint32_t width, uint32_t height) {
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::UpdateCastResolution..Width: " << width << "Height: " << height;
  // Lets the application set the size that pointer reports are scaled to without delivering a
  // picture.
  SetCastSize(width, height);
}

uint32_t CSsRoleSharer::SetAnnoWndState(uint32_t show) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::SetAnnoWndState bShow: " << show;
  return SS_OK;
}

void CSsRoleSharer::SetDynamicBg(uint32_t flag) {
  m_bDynamicBg = flag;
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::SetDynamicBg() m_bDynamicBg:" << flag;
}

// Works out the background anew on each call, and pauses the share when a user of the old type
// appears during annotation. With flag 1 the background is off, unless m_bUSGDynamicBg forces it
// on; with flag 0 it is on.
void CSsRoleSharer::SetHaveOldTypeUser(uint32_t flag) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::SetHaveOldTypeUser() m_bHaveOldTypeUser=" << m_bHaveOldTypeUser
                             << ", bHaveOldTypeUser:" << flag << ", m_bDynamicBg:" << m_bDynamicBg
                             << " m_bUSGDynamicBg:" << m_bUSGDynamicBg;
  // The background follows the screen unless a user of the old type is
  // present, and always while the dynamic background is forced.
  SetDynamicBg(flag == 0 || m_bUSGDynamicBg != 0 ? 1 : 0);
  // Tested after the background is set, because m_bUSGDynamicBg may have changed although the flag
  // has not.
  if (flag == m_bHaveOldTypeUser) return;
  m_bHaveOldTypeUser = flag;
  // Happens on the change to a non-zero flag only; when the flag returns to 0, nothing is resumed
  // here.
  if (flag != 0 && IsMajorStateSet() && GetSubState() == SS_SUB_STATE_ANNO) Pause();
}

void CSsRoleSharer::SetUSGDynamicBg(uint32_t flag) {
  SS_SHARER_LOG(MC_LOG_INFO) << " CSsRole::SetUSGDynamicBg bDynamicBg: " << flag;
  // Forcing takes effect at once. Lifting it leaves m_bDynamicBg alone until SetHaveOldTypeUser or
  // SetDynamicBg sets it again.
  if (flag != 0) m_bDynamicBg = 1;
  m_bUSGDynamicBg = flag;
}

// Does not clear the event: the caller follows up with ResetCaptureUpdateEvent, or the next wait
// returns at once.
bool CSsRoleSharer::WaitForCaptureUpdateEvent(uint32_t timeOut) {
  SS_SHARER_LOG(MC_LOG_DEBUG) << "=== CSsRoleSharer::WaitForCaptureUpdateEvent.";
  return captureUpdateEvent.wait(timeOut) != 0;
}

void CSsRoleSharer::ResetCaptureUpdateEvent() {
  SS_SHARER_LOG(MC_LOG_DEBUG) << "=== CSsRoleSharer::ResetCaptureUpdateEvent.";
  captureUpdateEvent.reset();
}

bool CSsRoleSharer::CaptureRunning(uint32_t index) { return CapMgr_IsCaptureRunning(index); }

uint32_t CSsRoleSharer::CaptureFrameCount(uint32_t index) { return CapMgr_GetCaptureFrameCount(index); }

// Compares the capture's frame count with that of the previous call, so it has to be called
// repeatedly to find a stall. False means no capture object, or a running capture whose count has
// stood still for SS_CAPTURE_STALL_MS; true covers the rest, including a capture that is not
// running and a reset.
bool CSsRoleSharer::CheckFrameState(uint32_t reset) {
  FrameStallDetector& d = StallDetector();
  std::lock_guard<std::recursive_mutex> hold(d.mutex);
  if (reset != 0) {
    SS_SHARER_LOG(MC_LOG_INFO) << "CheckFrameState reset";
    d.lastCapState = false;
    d.lastFrameChangeTick = 0;
    d.lastFrameCount = 0;
    return true;
  }
  if (m_pCap == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CheckFrameState m_pCap NULL";
    return false;
  }
  const uint32_t index = m_pCap->GetCaptureIndex();
  const bool running = CaptureRunning(index);
  // The first check after a reset, and any check while the capture is stopped, just records the
  // state. With the count set to 0, the next non-zero count is taken as progress and stamps the
  // tick.
  if (!d.lastCapState || !running) {
    SS_SHARER_LOG(MC_LOG_INFO) << "isCaptureing: " << SsSharerBool(running)
                               << ", lastCapState: " << SsSharerBool(d.lastCapState);
    d.lastCapState = running;
    d.lastFrameCount = 0;
    return true;
  }
  const uint32_t count = CaptureFrameCount(index);
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::CheckFrameState, curFrame: " << count
                             << ", lastFrame: " << d.lastFrameCount;
  const uint32_t now = get_tick_count();
  // Any difference counts as progress, including a smaller count after the capture has started
  // over.
  if (count != d.lastFrameCount) {
    d.lastFrameCount = count;
    d.lastFrameChangeTick = now;
    return true;
  }
  // If the count last moved at tick 10000, calls up to 10000 + SS_CAPTURE_STALL_MS - 1 still
  // return true, and the next tick reports the stall.
  const uint32_t interval = now - d.lastFrameChangeTick;
  if (interval < SS_CAPTURE_STALL_MS) {
    SS_SHARER_LOG(MC_LOG_WARNING) << "frame no increase, intervalTime: " << interval;
    return true;
  }
  TrackCapInterrupted(d.lastCapState ? 1 : 0, 1, d.lastFrameCount, count, interval);
  // Makes the next check see a non-zero count as new and restart the interval, so a lasting stall
  // is reported once per interval and not on each call.
  d.lastFrameCount = 0;
  return false;
}

void CSsRoleSharer::PrintInfo() {
  // On the DECODE task while the component's thread may replace the
  // encoder: its counters are read under the lock of its replacement.
  bool present = false;
  uint32_t encoded = 0, encodeFailed = 0, rtp = 0, rtpFailed = 0, input = 0, rtcp = 0, rtcpFailed = 0;
  {
    // Held only while the counters are copied; the log line is written afterwards, so logging does
    // not hold up a replacement of the encoder.
    std::lock_guard<std::mutex> hold(encoderLock);
    present = m_pEncoder != nullptr;
    if (present) {
      encoded = m_pEncoder->dwEncodeCount.load();
      encodeFailed = m_pEncoder->dwEncodeFailCount.load();
      rtp = m_pEncoder->dwRtpSendCount.load();
      rtpFailed = m_pEncoder->dwRtpSendFailCount.load();
      input = m_pEncoder->dwTextureFrameCount.load();
      rtcp = m_pEncoder->dwRtcpSendCount.load();
      rtcpFailed = m_pEncoder->dwRtcpSendFailCount.load();
    }
  }
  // Uses the answer found under the lock, since m_pEncoder itself may have changed since then.
  if (!present) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "== CSsRoleSharer::PrintInfo [Share] m_pEncoder is NULL";
    return;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "== CSsRoleSharer::PrintInfo [Share] Encode info, Frame S:" << encoded
                             << ", F:" << encodeFailed << ", RTP S:" << rtp << ", F:" << rtpFailed
                             << ", dwInputFrameCount:" << input << ", RTCP S:" << rtcp << ", F:" << rtcpFailed;
}

void CSsRoleSharer::SetAuxDotFrequence(uint32_t value) {
  m_dwAuxDotFrequence = value;
  SS_SHARER_LOG(MC_LOG_INFO) << "set m_dwAuxDotFrequence to " << value;
}
