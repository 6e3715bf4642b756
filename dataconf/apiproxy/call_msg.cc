#include "dataconf/apiproxy/call_msg.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

void ClearBlock(void* block, size_t size) {
  const errno_t ret = memset_s(block, size, 0, size);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

}  // namespace

// One copy Lend or LendOut made: the link, the caller's out-record it goes
// back to (null for an input), then the bytes at an alignment any record
// takes.
struct CCallMsg::Kept {
  Kept* next;
  void* out;
  size_t length;
  alignas(std::max_align_t) unsigned char bytes[1];
};

CCallMsg::CCallMsg(uint16_t msg_type) : m_msgType(msg_type) {}

CCallMsg::~CCallMsg() {
  while (m_kept != nullptr) {
    Kept* next = m_kept->next;
    ::operator delete(m_kept);
    m_kept = next;
  }
}

unsigned char* CCallMsg::KeptBytes(Kept* kept) {
  return reinterpret_cast<unsigned char*>(kept) + offsetof(Kept, bytes);
}

CCallMsg::Kept* CCallMsg::Keep(const void* data, size_t length, void* out) {
  // An out-record keeps a second copy after the storage: the record's bytes
  // as they were, so that what the handler left unchanged is not written
  // back (an out-record the operation does not fill may be read-only memory
  // of the caller's).
  const size_t copies = out != nullptr ? 2 : 1;
  void* block = ::operator new(offsetof(Kept, bytes) + copies * length, std::nothrow);
  if (block == nullptr) {
    m_lendFailed = true;
    return nullptr;
  }
  Kept* kept = new (block) Kept;
  kept->next = m_kept;
  kept->out = out;
  kept->length = length;
  m_kept = kept;
  for (size_t i = 0; i < copies; ++i) std::memcpy(KeptBytes(kept) + i * length, data, length);
  return kept;
}

const void* CCallMsg::Lend(const void* data, size_t length) {
  if (data == nullptr || length == 0) return nullptr;
  Kept* kept = Keep(data, length, nullptr);
  return kept != nullptr ? KeptBytes(kept) : nullptr;
}

void* CCallMsg::LendOut(void* out, size_t length) {
  if (out == nullptr || length == 0) return nullptr;
  Kept* kept = Keep(out, length, out);
  return kept != nullptr ? KeptBytes(kept) : nullptr;
}

void CCallMsg::DeliverOut() {
  if (!IsCompleted()) return;
  for (Kept* kept = m_kept; kept != nullptr; kept = kept->next) {
    if (kept->out == nullptr) continue;
    const unsigned char* bytes = KeptBytes(kept);
    if (std::memcmp(bytes, bytes + kept->length, kept->length) != 0) std::memcpy(kept->out, bytes, kept->length);
  }
}

const char* CCallMsg::LendText(const char* text) {
  if (text == nullptr) return nullptr;
  return static_cast<const char*>(Lend(text, std::strlen(text) + 1));
}

void CCallMsg::AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }

void CCallMsg::Release() {
  if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool CCallMsg::MarkAbandoned(bool* was_running) {
  uint8_t state = m_state.load(std::memory_order_acquire);
  while (state == kQueued || state == kRunning) {
    if (m_state.compare_exchange_weak(state, kAbandoned, std::memory_order_acq_rel)) {
      *was_running = state == kRunning;
      return true;
    }
  }
  return false;
}

CProxyCallMsg::CProxyCallMsg(uint16_t msg_type) : CCallMsg(msg_type) {
  m_pConfInfo = new (std::nothrow) WujConfInfo();
  if (m_pConfInfo == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "m_pConfInfo is null.";
}

bool CProxyCallMsg::SetUserInfo(const uint8_t* info, uint16_t length) {
  if (m_pConfInfo == nullptr) return false;
  delete[] m_pUserInfo;
  m_pUserInfo = nullptr;
  m_pConfInfo->user_info = nullptr;
  m_pConfInfo->user_info_len = 0;
  if (info == nullptr || length == 0) return true;
  m_pUserInfo = new (std::nothrow) uint8_t[length];
  if (m_pUserInfo == nullptr) return false;
  const errno_t ret = memcpy_s(m_pUserInfo, length, info, length);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  m_pConfInfo->user_info = m_pUserInfo;
  m_pConfInfo->user_info_len = length;
  return true;
}

CProxyCallMsg::~CProxyCallMsg() {
  delete[] m_pUserInfo;
  m_pUserInfo = nullptr;
  delete m_pConfInfo;
  m_pConfInfo = nullptr;
  m_pfnConfCallback = nullptr;
  m_pfnUserCallback = nullptr;
  m_dwOptions = 0;
  m_value = 0;
}

CAsCallMsg::CAsCallMsg(uint16_t msg_type) : CCallMsg(msg_type) {
  ClearBlock(m_block16, sizeof(m_block16));
  ClearBlock(m_block8, sizeof(m_block8));
  ClearBlock(m_camera, sizeof(m_camera));
}

CAnnotCallMsg::CAnnotCallMsg(uint16_t msg_type) : CCallMsg(msg_type) {
  ClearBlock(m_block16, sizeof(m_block16));
  ClearBlock(m_block8, sizeof(m_block8));
}
