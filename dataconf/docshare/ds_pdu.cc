#include "dataconf/docshare/ds_pdu.h"

#include <memory>
#include <new>

#include "dataconf/docshare/ds_log.h"
#include "dataconf/docshare/ds_session.h"
#include "dataconf/mcs/muf_archive.h"

namespace {

bool ReadU32(CMufArchive* ar, uint32_t* value) { return ar->ReadUInt32(value) == 4; }
bool ReadI32(CMufArchive* ar, int32_t* value) { return ar->ReadInt32(value) == 4; }

}  // namespace

bool CPsPDU::Deserialize(CMufArchive* archive) {
  if (archive == nullptr) return false;
  const uint32_t start = archive->GetPosition();
  const uint32_t available = archive->GetLength() > start ? archive->GetLength() - start : 0;
  // The object's class is its type: bytes of another kind (a value stored
  // under another PDU's name) are refused, never read into this object and
  // then handled as that other kind.
  uint8_t type = 0;
  if (archive->ReadUInt8(&type) != 1 || type != m_type || archive->ReadUInt8(&m_flags) != 1 ||
      archive->ReadUInt8(&m_reserved) != 1) {
    return false;
  }
  uint32_t header = 4;
  if ((m_flags & DS_PDU_FLAG_SHORT_SIZE) != 0) {
    uint8_t size = 0;
    if (archive->ReadUInt8(&size) != 1) return false;
    m_size = size;
  } else {
    header = 7;
    if (!ReadU32(archive, &m_size)) return false;
  }
  // The size must cover the fields and stay within what was received.
  if (m_size < header + FieldBytes() || m_size > available) return false;
  return ReadFields(archive);
}

void CPsPDU::Serialize(CMufArchive* archive) {
  if (archive == nullptr) return;
  const uint32_t start = archive->GetPosition();
  m_flags |= DS_PDU_FLAG_SHORT_SIZE;
  archive->WriteUInt8(m_type);
  archive->WriteUInt8(m_flags);
  archive->WriteUInt8(m_reserved);
  archive->WriteUInt8(static_cast<uint8_t>(m_size));
  WriteFields(archive);
  const uint32_t end = archive->GetPosition();
  m_size = end - start;
  (void)archive->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  archive->WriteUInt8(m_type);
  archive->WriteUInt8(m_flags);
  archive->WriteUInt8(m_reserved);
  archive->WriteUInt8(static_cast<uint8_t>(m_size));
  (void)archive->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
}

CPsPDU* CPsPDU::Create(CMufArchive* archive) {
  if (archive == nullptr) return nullptr;
  uint8_t type = 0;
  if (archive->ReadUInt8(&type) != 1) return nullptr;
  (void)archive->Seek(-1, MUF_SEEK_CURRENT);
  std::unique_ptr<CPsPDU> pdu;
  if (type == DS_PDU_PAGE_ORG) {
    pdu.reset(new (std::nothrow) CPsPageOrgPDU());
  } else if (type == DS_PDU_FULLSCREEN) {
    pdu.reset(new (std::nothrow) CPsFullScreenPDU());
  } else {
    DS_LOG(MC_LOG_WARNING) << "CPsPDU::Create()... Unknow message type = " << static_cast<uint32_t>(type);
    return nullptr;
  }
  if (pdu == nullptr) return nullptr;
  if (!pdu->Deserialize(archive)) {
    DS_LOG(MC_LOG_WARNING) << "CPsPDU::Create()... malformed PDU refused, type = " << static_cast<uint32_t>(type);
    return nullptr;
  }
  return pdu.release();
}

bool CPsPDU::SendAsGlobal(CDsSession* session, const char* name) {
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  Serialize(&ar);
  const uint16_t length = static_cast<uint16_t>(ar.GetLength());
  uint32_t created = 0;
  CDs_Reg_Parameter* param = session->CreateGlobalConfDocParam(name, ar.m_pData, length, &created);
  if (param == nullptr) return false;
  if (created == 0) param->SetParameter(ar.m_pData, length);
  param->release_reference();
  return true;
}

// ---- full screen ----

bool CPsFullScreenPDU::ReadFields(CMufArchive* archive) { return archive->ReadUInt8(&m_status) == 1; }
void CPsFullScreenPDU::WriteFields(CMufArchive* archive) { archive->WriteUInt8(m_status); }

bool CPsFullScreenPDU::Send(CDsSession* session) {
  return session != nullptr && SendAsGlobal(session, DS_FULLSCREEN_PARAM_NAME);
}

// ---- view ----

bool CPsViewPDU::ReadFields(CMufArchive* archive) {
  return ReadI32(archive, &m_reserved0) && ReadI32(archive, &m_zoomMode) && ReadI32(archive, &m_zoomValue) &&
         ReadU32(archive, &m_docId);
}

void CPsViewPDU::WriteFields(CMufArchive* archive) {
  archive->WriteInt32(m_reserved0);
  archive->WriteInt32(m_zoomMode);
  archive->WriteInt32(m_zoomValue);
  archive->WriteUInt32(m_docId);
}

bool CPsViewPDU::Send(CDsSession* session) {
  if (session == nullptr) return false;
  MC_Reg_Key* key = session->GetDocKey(m_docId);
  if (key == nullptr) return false;
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  Serialize(&ar);
  const uint16_t length = static_cast<uint16_t>(ar.GetLength());
  CDs_Reg_Parameter* existing = DsAsParameter(key->get_object(DS_VIEW_PARAM_NAME));
  if (existing != nullptr) {
    existing->SetParameter(ar.m_pData, length);
    return true;
  }
  CDs_Reg_Parameter* param = session->CreateParameterObj(key, DS_VIEW_PARAM_NAME, 0, ar.m_pData, length);
  if (param == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CPsViewPDU::Send()... Create VIEWPUD_NAM object failed!";
    return false;
  }
  param->release_reference();
  return true;
}

// ---- page origin ----

bool CPsPageOrgPDU::ReadFields(CMufArchive* archive) {
  uint32_t reserved = 0;
  return ReadU32(archive, &m_docId) && ReadU32(archive, &m_pageId) && ReadI32(archive, &m_x) &&
         ReadI32(archive, &m_y) && ReadU32(archive, &reserved) && ReadU32(archive, &reserved);
}

void CPsPageOrgPDU::WriteFields(CMufArchive* archive) {
  archive->WriteUInt32(m_docId);
  archive->WriteUInt32(m_pageId);
  archive->WriteInt32(m_x);
  archive->WriteInt32(m_y);
  archive->WriteUInt32(0);
  archive->WriteUInt32(0);
}

bool CPsPageOrgPDU::Send(CDsSession* session) {
  return session != nullptr && SendAsGlobal(session, DS_PAGE_ORG_PARAM_NAME);
}
