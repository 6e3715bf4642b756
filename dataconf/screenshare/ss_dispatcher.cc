/*
 * Passes a role's sends, annotation calls and root-key calls to the one CSsNetwork pointer taken
 * at construction. A call writes a debug line, tests the pointer, forwards, and in most methods
 * logs the answer on the way out. No method checks sizes, ids or data pointers, so the caller
 * answers for them. There is no lock and no queue: the session's work is done by the time a method
 * returns its result.
 */
#include "dataconf/screenshare/ss_dispatcher.h"

#include <cstdint>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_result_codes.h"

#define SS_DISP_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Goes through uintptr_t so that a pointer is logged as a plain number; null prints as 0, the same
// value CreateAnnotEdit logs when it has no network.
unsigned long long SsDispPtrValue(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// A null network is accepted here without an error line; it first shows when a method is called,
// as each one tests the pointer for itself.
CSsDispatcher::CSsDispatcher(CSsNetwork* network) : m_pNetwork(network) {
  SS_DISP_LOG(MC_LOG_INFO) << "=== CSsDispatcher::CSsDispatcher() pNetwork:" << SsDispPtrValue(network)
                           << ", this:" << SsDispPtrValue(this);
}

// Drops the pointer only. The network object is not deleted, and nothing is sent to it at this
// point.
CSsDispatcher::~CSsDispatcher() { m_pNetwork = nullptr; }

// An answer of SS_ERR_NULL_ARG from the test below means that nothing was sent. The data pointer
// and length are not looked at here, so even an empty packet is handed on.
uint32_t CSsDispatcher::SendData(uint8_t packet_type, const uint8_t* data, uint32_t length) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::SendData() ucDataType:" << static_cast<unsigned>(packet_type);
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "<== CSsDispatcher::SendData(). m_pNetwork is NULL.  ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  const uint32_t ret = m_pNetwork->SendData(packet_type, data, length);
  SS_DISP_LOG(MC_LOG_DEBUG) << "<== CSsDispatcher::SendData()  ret:" << ret;
  return ret;
}

// Same path as SendData but to another entry of the session, SendMspMsg, so the two type numbers
// belong to separate calls and must not be swapped.
uint32_t CSsDispatcher::SendMsg(uint8_t msg_type, const uint8_t* data, uint32_t length) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::SendMsg() ucMsgType:" << static_cast<unsigned>(msg_type);
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "<== CSsDispatcher::SendMsg(). m_pNetwork is NULL.  ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  const uint32_t ret = m_pNetwork->SendMspMsg(msg_type, data, length);
  SS_DISP_LOG(MC_LOG_DEBUG) << "<== CSsDispatcher::SendMsg()  ret:" << ret;
  return ret;
}

uint32_t CSsDispatcher::SendSessionData(uint32_t dest_node_id, uint32_t reliable, uint32_t priority,
                                        const uint8_t* data, uint32_t length, uint32_t data_id, uint32_t key,
                                        uint32_t packet_type) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::SendSessionData() ";
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "E== CSsDispatcher::SendSessionData(). m_pNetwork is NULL.  ret:"
                              << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  // The mask makes the narrowing to 8 bits explicit: a packet_type of 0x105 goes out as 5, with no
  // error to the caller.
  const uint32_t ret = m_pNetwork->SendSessionData(dest_node_id, reliable, priority, data, length, data_id, key,
                                                   static_cast<uint8_t>(packet_type & 0xFF));
  SS_DISP_LOG(MC_LOG_DEBUG) << "<== CSsDispatcher::SendSessionData()  ret:" << ret;
  return ret;
}

uint32_t CSsDispatcher::OnAnnoBegin(uint64_t sharer, uint32_t clear) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::OnAnnoBegin() ";
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "E== CSsDispatcher::OnAnnoBegin(). m_pNetwork is NULL.  ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  const uint32_t ret = m_pNetwork->OnAnnoBegin(sharer, clear);
  SS_DISP_LOG(MC_LOG_DEBUG) << "<== CSsDispatcher::OnAnnoBegin()  ret:" << ret;
  return ret;
}

// The only failure a caller can see is the missing network; past that test the answer is SS_OK, so
// it does not prove that a key exists.
uint32_t CSsDispatcher::CreateRootKey(uint64_t sharer, uint32_t doc_id) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::CreateRootKey() sharerUserNo:"
                            << static_cast<unsigned long long>(sharer);
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "E== CSsDispatcher::CreateRootKey(). m_pNetwork is NULL";
    return SS_ERR_NULL_ARG;
  }
  // The local sharer's key gets its id from the registry.
  m_pNetwork->CreateRootKey(sharer, 0, doc_id);
  return SS_OK;
}

// Like CreateRootKey, reports just whether there was a network to ask. The sharer number alone
// picks the key; no document id is needed.
uint32_t CSsDispatcher::DestoryRootKey(uint64_t sharer) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::DestoryRootKey() sharerUserNo:"
                            << static_cast<unsigned long long>(sharer);
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "E== CSsDispatcher::DestoryRootKey(). m_pNetwork is NULL";
    return SS_ERR_NULL_ARG;
  }
  m_pNetwork->DestoryRootKey(sharer);
  return SS_OK;
}

// The log lines call this OnAnnotationEnd, so search the journal for that name and not for the
// method's own.
uint32_t CSsDispatcher::OnAnnoEnd(uint64_t sharer, uint32_t clear) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::OnAnnotationEnd() bClear:" << clear;
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "E== CSsDispatcher::OnAnnotationEnd(). m_pNetwork is NULL.  ret:"
                              << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  const uint32_t ret = m_pNetwork->OnAnnoEnd(sharer, clear);
  SS_DISP_LOG(MC_LOG_DEBUG) << "<== CSsDispatcher::OnAnnotationEnd()  ret:" << ret;
  return ret;
}

// Null is the answer when there is no network, so callers must test the pointer before use. The
// edit is passed through as received, and the dispatcher keeps no copy of it.
MC_Reg_Edit* CSsDispatcher::CreateAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::CreateAnnotEdit() dwAnnotID:" << annot_id;
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "E== CSsDispatcher::CreateAnnotEdit(). m_pNetwork is NULL.  pEdit:" << 0;
    return nullptr;
  }
  MC_Reg_Edit* edit = m_pNetwork->CreateAnnotEdit(sharer, page_id, annot_id);
  SS_DISP_LOG(MC_LOG_DEBUG) << "<== CSsDispatcher::CreateAnnotEdit()  pEdit:" << SsDispPtrValue(edit);
  return edit;
}

// Takes the same three ids as CreateAnnotEdit, not the edit pointer, so the caller has to keep the
// ids for as long as the edit is in use.
uint32_t CSsDispatcher::DeleteAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::DeleteAnnotEdit() dwAnnotID:" << annot_id;
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "E== CSsDispatcher::DeleteAnnotEdit(). m_pNetwork is NULL.  ret:"
                              << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  const uint32_t ret = m_pNetwork->DeleteAnnotEdit(sharer, page_id, annot_id);
  SS_DISP_LOG(MC_LOG_DEBUG) << "<== CSsDispatcher::DeleteAnnotEdit()  ret:" << ret;
  return ret;
}

// Has no return value: without a network the data is dropped, and the error line is the only trace
// of it.
void CSsDispatcher::SendEditData(uint64_t sharer, uint32_t page_id, uint32_t annot_id, const uint8_t* data,
                                 uint32_t length, uint32_t begin, uint32_t end) {
  SS_DISP_LOG(MC_LOG_DEBUG) << "==> CSsDispatcher::SendEditData() dwAnnotID:" << annot_id << ", len:" << length;
  if (m_pNetwork == nullptr) {
    SS_DISP_LOG(MC_LOG_ERROR) << "E== CSsDispatcher::SendEditData(). m_pNetwork is NULL.  ";
    return;
  }
  m_pNetwork->SendEditData(sharer, page_id, annot_id, data, length, begin, end);
}
