// The remote-control controller: history rings, view scale, point
// conversion and the pointer handling of the one concrete controller.
#include "dataconf/screenshare/ss_controller.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_result_codes.h"

// Turns a pointer message into a mouse signal: HandleRcUserInputMsg gives copies of the message to
// HandleMouseMsg, which picks the event code and maps the position with ConvertPoint, and
// CreateMouseEventPDU then stores the event in the ring and fills the signal from it.
// InitController has to run first, since rings and signals are null until then. Grant sets how
// many older events a signal repeats and whose number it carries; Release clears both.
#define SS_RC_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// The view-scale limits are single-precision constants compared in double
// precision, so 1.001 as a float (slightly above 1.001) still counts as 1.
constexpr double kMinViewScale = static_cast<double>(0.001f);
constexpr double kUnitLow = static_cast<double>(0.999f);
constexpr double kUnitHigh = static_cast<double>(1.001f);
constexpr int32_t kTwipsPerInch = 1440;

}  // namespace

CSsController::~CSsController() {
  delete m_mouseRing;
  delete m_keyRing;
  delete m_keySignal;
  delete m_mouseSignal;
}

uint32_t CSsController::InitController() {
  // A repeated call keeps existing rings with their history and creates just what is still null.
  // The empty parentheses zero count and redundancy, which Push may read before SetRedundancy has
  // run.
  if (m_mouseRing == nullptr) m_mouseRing = new (std::nothrow) Ring<SsMouseEventEntry>();
  if (m_keyRing == nullptr) m_keyRing = new (std::nothrow) Ring<SsKeyEventEntry>();
  if (m_keySignal == nullptr) m_keySignal = new (std::nothrow) CSsCoreKeyEventPDUSignal();
  if (m_mouseSignal == nullptr) m_mouseSignal = new (std::nothrow) CSsCoreMouseEventPDUSignal();
  if (m_mouseRing == nullptr || m_keyRing == nullptr || m_keySignal == nullptr || m_mouseSignal == nullptr) {
    SS_RC_LOG(MC_LOG_ERROR) << "E== CSsController::InitController, new failed";
  }
  return SS_OK;
}

void CSsController::SetRedundancy(uint32_t mouse, uint32_t key) {
  // A request for 9 is stored as 5. Stored entries stay as they are; the next Push trims them to
  // the new limit.
  if (m_mouseRing != nullptr) m_mouseRing->redundancy = std::min(mouse, SS_REDUNDANCY_MAX);
  if (m_keyRing != nullptr) m_keyRing->redundancy = std::min(key, SS_REDUNDANCY_MAX);
  SS_RC_LOG(MC_LOG_INFO) << "CSsController::SetRedundancy. mouse: " << mouse << ", key:" << key;
}

uint32_t CSsController::GetRedundancy(uint32_t kind) const {
  if (kind == SS_REDUNDANCY_MOUSE && m_mouseRing != nullptr) return m_mouseRing->redundancy;
  if (kind == SS_REDUNDANCY_KEY && m_keyRing != nullptr) return m_keyRing->redundancy;
  return 1;
}

uint32_t CSsController::GetStoredCount(uint32_t kind) const {
  if (kind == SS_REDUNDANCY_MOUSE && m_mouseRing != nullptr) return m_mouseRing->count;
  if (kind == SS_REDUNDANCY_KEY && m_keyRing != nullptr) return m_keyRing->count;
  return 0;
}

// Leaves count alone: old entries stay until the next Push, which at redundancy 0 keeps none of
// them and sets count to 1.
void CSsController::ClearRedundancy() {
  if (m_mouseRing != nullptr) m_mouseRing->redundancy = 0;
  if (m_keyRing != nullptr) m_keyRing->redundancy = 0;
}

// The sequence numbers are not reset, so events after a new grant continue from the last number.
void CSsController::ResetHistory() {
  if (m_mouseRing != nullptr) m_mouseRing->count = m_mouseRing->redundancy = 0;
  if (m_keyRing != nullptr) m_keyRing->count = m_keyRing->redundancy = 0;
}

void CSsController::Grant(uint64_t controlling_user) {
  ClearRedundancy();
  m_controllingUser = controlling_user;
  SetRedundancy(SS_GRANT_MOUSE_REDUNDANCY, SS_GRANT_KEY_REDUNDANCY);
}

void CSsController::Release() {
  ResetHistory();
  m_controllingUser = 0;
}

uint32_t CSsController::SetViewScale(double scale) {
  // Refusing zero and negative scales here lets ConvertPoint divide without a zero check.
  if (scale < kMinViewScale) return SS_ERR_NULL_ARG;
  m_viewScale = m_scaleX = m_scaleY = scale;
  // A scale of 1.0005 is stored, but m_scaling becomes 0 and ConvertPoint then skips the division.
  m_scaling = (scale < kUnitLow || scale > kUnitHigh) ? 1 : 0;
  return SS_OK;
}

// Subtracts the view origin, then divides by the scale: with origin 100 and scale 2.0, an x of 300
// in mode 0 becomes (300 - 100) / 2 = 100.
uint32_t CSsController::ConvertPoint(const SsControlPoint* in, SsControlPoint* out, uint32_t mode) const {
  if (in == nullptr || out == nullptr || mode > 1) return SS_ERR_NULL_ARG;
  int64_t dx = 0;
  int64_t dy = 0;
  if (mode == 0) {
    dx = static_cast<int64_t>(in->x) - m_origin[0];
    dy = static_cast<int64_t>(in->y) - m_origin[1];
  } else {
    const int64_t ppi = m_ppi[0];
    // The origin is held in pixels and must become twips first: 48 pixels at 96 per inch give 48 *
    // 1440 / 96 = 720. Dividing first would give 0 in whole numbers.
    dx = static_cast<int64_t>(in->x) - (ppi != 0 ? m_origin[0] * kTwipsPerInch / ppi : 0);
    dy = static_cast<int64_t>(in->y) - (ppi != 0 ? m_origin[1] * kTwipsPerInch / ppi : 0);
  }
  auto scaled = [this](int64_t value, double axis) -> int32_t {
    // Points left of or above the origin land on 0, so no result is negative.
    if (value < 1) return 0;
    if (m_scaling == 0) return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
    const double result = static_cast<double>(value) / axis;
    // The limit is tested before the cast because converting a double outside the int32_t range is
    // undefined: 2000000000 at scale 0.5 gives 4000000000 and so INT32_MAX.
    return result >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(result);
  };
  out->x = scaled(dx, m_scaleX);
  out->y = scaled(dy, m_scaleY);
  return SS_OK;
}

template <typename Entry>
void CSsController::Push(Ring<Entry>* ring, const Entry& entry) {
  // Entry 0 is the newest; only as many older entries survive as the
  // redundancy repeats, so six places always suffice.
  const uint32_t keep = std::min(ring->count, ring->redundancy);
  // The ranges overlap, hence memmove, and it must run before entry 0 is overwritten. With
  // redundancy 2, the first three events give counts 1, 2 and 3; the fourth keeps two older
  // entries and the count stays 3.
  std::memmove(&ring->entries[1], &ring->entries[0], keep * sizeof(Entry));
  ring->entries[0] = entry;
  ring->count = std::min(ring->count + 1, ring->redundancy + 1);
}

void CSsController::CreateMouseEventPDU(CSsCoreMouseEventPDUSignal* signal, uint32_t code, uint32_t position,
                                        uint32_t extra) {
  if (signal == nullptr || m_mouseRing == nullptr) return;
  // Taken only when the event will be stored, so a skipped call leaves no gap. It wraps from 255
  // to 0.
  const uint8_t seq = m_mouseSeq++;
  Push(m_mouseRing, SsMouseEventEntry{code, position, extra, seq, 0, 0});
  signal->Create(m_mouseRing->count, m_mouseRing->entries, false);
  signal->SetPrefixUserNo(m_controllingUser);
}

void CSsController::CreateKeyEventPDU(CSsCoreKeyEventPDUSignal* signal, uint32_t flag, uint8_t key) {
  if (signal == nullptr || m_keyRing == nullptr) return;
  const uint8_t seq = m_keySeq++;
  Push(m_keyRing, SsKeyEventEntry{key, flag, seq, 0});
  // Without redundancy nothing repeats the event, so it travels reliably.
  signal->Create(m_keyRing->count, m_keyRing->entries, m_keyRing->redundancy == 0);
  signal->SetPrefixUserNo(m_controllingUser);
}

uint32_t CSsControllerIOS::HandleMouseMsg(uint32_t* type, uint64_t* wParam, uint64_t* lParam) {
  if (type == nullptr || wParam == nullptr || lParam == nullptr) return SS_ERR_NULL_ARG;
  // x sits in the low 16 bits, y in the next 16: 0x00C80064 is x 100, y 200. With origin 0 and
  // scale 2.0 it goes back as 0x00640032, x 50 and y 100.
  const uint16_t x = static_cast<uint16_t>(*lParam & 0xFFFFu);
  const uint16_t y = static_cast<uint16_t>((*lParam >> 16) & 0xFFFFu);
  uint32_t code = 0;
  switch (*type) {
    case SS_INPUT_MOVE:
      // Compares raw view positions, before origin and scale. Button messages do not update the
      // last position.
      if (x == m_lastPos[0] && y == m_lastPos[1]) {
        SS_RC_LOG(MC_LOG_INFO) << "Sharing**** === CSsControllerIOS::HandleControlWndMsg_Mouse. NO MOVE! Don't Send "
                                  "Mouse Control Data. Type:"
                               << SS_INPUT_MOVE;
        return SS_ERR_NO_MOVE;
      }
      m_lastPos[0] = x;
      m_lastPos[1] = y;
      code = SS_MOUSE_EVENT_MOVE;
      break;
    case SS_INPUT_BUTTON_DOWN:
      code = SS_MOUSE_EVENT_DOWN;
      break;
    case SS_INPUT_BUTTON_UP:
      code = SS_MOUSE_EVENT_UP;
      break;
    default:
      code = 0;
      break;
  }
  const SsControlPoint in = {x, y};
  SsControlPoint out = {0, 0};
  const uint32_t converted = ConvertPoint(&in, &out, 0);
  if (converted != SS_OK) {
    MC_LOG(MC_LOG_ERROR) << "[TCAS]" << "==E CSsControllerIOS::HandleControlWndMsg_Mouse pRender->ConvertPoint Error!";
    return converted;
  }
  *type = code;
  *lParam = (static_cast<uint64_t>(static_cast<uint16_t>(out.y)) << 16) | static_cast<uint16_t>(out.x);
  return SS_OK;
}

uint32_t CSsControllerIOS::HandleRcUserInputMsg(uint32_t type, uint64_t wParam, uint64_t lParam, uint64_t, uint32_t,
                                                CSsSessionSignal** signal, SsKeyReleaseList*) {
  // Other message types succeed with `*signal` untouched, so the caller has to check the pointer
  // as well as the result.
  if (type > SS_INPUT_MOVE) return SS_OK;
  uint32_t code = type;
  uint64_t extra = wParam;
  uint64_t position = lParam;
  const uint32_t handled = HandleMouseMsg(&code, &extra, &position);
  if (handled != SS_OK) {
    SS_RC_LOG(MC_LOG_ERROR) << "==E CSsControllerIOS::HandleRcUserInputMsg iRet=" << handled;
    return handled;
  }
  if (m_mouseSignal == nullptr || signal == nullptr) {
    SS_RC_LOG(MC_LOG_ERROR) << "==E CSsControllerIOS::HandleRcUserInputMsg iRet=" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  m_mouseSignal->SetDestNodeId(m_destNode);
  CreateMouseEventPDU(m_mouseSignal, code, static_cast<uint32_t>(position), static_cast<uint32_t>(extra));
  *signal = m_mouseSignal;
  return SS_OK;
}
