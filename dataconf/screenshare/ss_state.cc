/*
 * Keeps one fixed-size record per user number in a map and lets callers read or change it by field
 * or as a whole. AddUser has to put a record in before a setter or getter can succeed: these go
 * through Find, and its null becomes SS_ERR_UNKNOWN_USER. Methods hold m_mutex while they touch
 * the map, so the pointer from Find is used only inside that lock. Major and sub state are linked:
 * SetMajorState and SetSubState together keep an idle user from being marked as annotated.
 */
#include "dataconf/screenshare/ss_state.h"

#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_setting_tables.h"

SsShareState CSsState::FreshRecord() {
  // Zeroing already means idle, no sub state and size 0 x 0. The codec type needs its own line
  // because its "none" value is 0xFFFFFFFF, not 0.
  SsShareState record;
  memset(&record, 0, sizeof(record));
  record.stEncInfo.eType = SS_CODEC_TYPE_NONE;
  return record;
}

// The caller must already hold m_mutex. Find does not lock, since a std::mutex cannot be taken
// twice by one thread. The pointer must not outlive the lock, because RemoveUser may erase the
// record afterwards.
SsShareState* CSsState::Find(uint64_t userNo) const {
  auto it = m_users.find(userNo);
  if (it == m_users.end()) {
    SS_LOG(MC_LOG_ERROR) << "userNo is invalid=" << userNo;
    return nullptr;
  }
  return &it->second;
}

uint32_t CSsState::AddUser(uint64_t userNo) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // emplace leaves an existing entry as it is and reports false, so a repeated add cannot wipe a
  // running share.
  if (!m_users.emplace(userNo, FreshRecord()).second) {
    SS_LOG(MC_LOG_ERROR) << "userNo is already in=" << userNo;
    return SS_ERR_UNKNOWN_USER;
  }
  return SS_OK;
}

uint32_t CSsState::RemoveUser(uint64_t userNo) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_users.erase(userNo);
  return SS_OK;
}

void CSsState::CleanUserState(uint64_t userNo) {
  std::lock_guard<std::mutex> hold(m_mutex);
  auto it = m_users.find(userNo);
  // The record is reset in place and the key stays, so later setters still find the user, unlike
  // after RemoveUser.
  if (it != m_users.end()) it->second = FreshRecord();
}

uint32_t CSsState::SetShareType(uint64_t userNo, uint32_t type) {
  std::lock_guard<std::mutex> hold(m_mutex);
  SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  r->dwShareType = type;
  return SS_OK;
}

uint32_t CSsState::SetPPI(uint64_t userNo, uint32_t ppi) {
  std::lock_guard<std::mutex> hold(m_mutex);
  SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  r->dwPPI = ppi;
  return SS_OK;
}

uint32_t CSsState::SetMajorState(uint64_t userNo, uint32_t state) {
  std::lock_guard<std::mutex> hold(m_mutex);
  SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  r->dwMajorState = state;
  // Without this a stop during annotation would leave idle with SS_SUB_STATE_ANNO, the pair
  // SetSubState refuses. Major 1, sub 1 becomes 0, 0 here, and a restart then gives 1, 0.
  if (state == SS_MAJOR_STATE_IDLE) r->dwSubState = SS_SUB_STATE_NONE;
  SS_LOG(MC_LOG_INFO) << "<== CSsState::SetMajorState()  major = " << r->dwMajorState << " sub = " << r->dwSubState
                      << "ret:" << SS_OK;
  return SS_OK;
}

uint32_t CSsState::SetSubState(uint64_t userNo, uint32_t state) {
  std::lock_guard<std::mutex> hold(m_mutex);
  SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  // Annotation needs a share that is not idle, so SetMajorState has to come first. The check and
  // the store below share one lock, so the major state cannot change between them.
  if (state == SS_SUB_STATE_ANNO && r->dwMajorState == SS_MAJOR_STATE_IDLE) {
    SS_LOG(MC_LOG_ERROR) << "<== CSsState::SetSubState() eSubState Input:" << state << ", Major:" << r->dwMajorState
                         << ", Sub:" << r->dwSubState;
    return SS_ERR_NULL_ARG;
  }
  SS_LOG(MC_LOG_INFO) << "<== CSsState::SetSubState() Major:" << r->dwMajorState << ", Sub:" << state
                      << ", old Sub:" << r->dwSubState;
  r->dwSubState = state;
  return SS_OK;
}

uint32_t CSsState::SetSize(uint64_t userNo, uint64_t size) {
  std::lock_guard<std::mutex> hold(m_mutex);
  SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  // For example 0x0000043800000780 gives width 0x780 = 1920 and height 0x438 = 1080. Higher bits
  // of each half are dropped, so a width of 65536 is stored as 0.
  r->wWidth = static_cast<uint16_t>(size & 0xFFFFu);
  r->wHeight = static_cast<uint16_t>((size >> 32) & 0xFFFFu);
  return SS_OK;
}

uint32_t CSsState::SetState(uint64_t userNo, const SsShareState* record) {
  if (record == nullptr) {
    SS_LOG(MC_LOG_ERROR) << "<== CSsState::SetState(), Call InitCap failed!";
    return SS_ERR_NULL_ARG;
  }
  std::lock_guard<std::mutex> hold(m_mutex);
  SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  // Replaces all fields at once and bypasses the link between major and sub state, so the caller's
  // record must already hold a consistent pair.
  memcpy(r, record, sizeof(SsShareState));
  SS_LOG(MC_LOG_INFO) << "<== CSsState::SetState() codecType: " << r->stEncInfo.eType
                      << ", majorType: " << r->dwMajorState;
  return SS_OK;
}

uint32_t CSsState::GetShareType(uint64_t userNo, uint32_t& type) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  const SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  type = r->dwShareType;
  return SS_OK;
}

uint32_t CSsState::GetMajorState(uint64_t userNo, uint32_t& state) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  const SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  state = r->dwMajorState;
  return SS_OK;
}

uint32_t CSsState::GetShareState(uint64_t userNo, uint32_t& type, uint32_t& major, uint32_t& sub) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  const SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  // All three values are read under one lock, so they belong to the same moment. Separate getter
  // calls could fall on either side of a SetMajorState.
  type = r->dwShareType;
  major = r->dwMajorState;
  sub = r->dwSubState;
  return SS_OK;
}

uint32_t CSsState::GetSize(uint64_t userNo, uint32_t& width, uint32_t& height) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  const SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  width = r->wWidth;
  height = r->wHeight;
  return SS_OK;
}

uint32_t CSsState::GetState(uint64_t userNo, SsShareState& record) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  const SsShareState* r = Find(userNo);
  if (r == nullptr) return SS_ERR_UNKNOWN_USER;
  memcpy(&record, r, sizeof(SsShareState));
  return SS_OK;
}

bool CSsState::IsMajorStateSet(uint64_t userNo) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Looks in the map directly, so asking about an unknown user logs no error. The answer false
  // covers both an unknown and an idle user.
  auto it = m_users.find(userNo);
  return it != m_users.end() && it->second.dwMajorState != 0;
}

bool CSsState::IsSubStateSet(uint64_t userNo) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  auto it = m_users.find(userNo);
  return it != m_users.end() && it->second.dwSubState != 0;
}

size_t CSsState::UserCount() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_users.size();
}
