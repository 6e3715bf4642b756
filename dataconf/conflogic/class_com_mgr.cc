/*
 * Creates, initialises, finds and releases the sharing components of one conference. A fixed table
 * ties each component id to its load flag, its names and its session type, and the lookups go
 * through it. A created component lives in a heap record held by m_components, with its bit set in
 * m_loaded; both go away together in the release unload. The init record and the user data must be
 * set before a load, since the creators hand them to the new component at once. Unloading works in
 * two passes: one uninitialises and keeps the records, the next releases them.
 */
#include "dataconf/conflogic/class_com_mgr.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "dataconf/conflogic/conf_logic_codes.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// One row per known component. session_type is what SessionInviteInd matches against; flag is the
// bit kept in m_loaded.
struct ComKind {
  uint32_t com_id;
  uint32_t flag;
  const char* log_name;
  const wchar_t* record_name;
  uint8_t session_type;
};

// The ids and flags are separate number spaces, so a flag must never be passed where a com_id is
// expected. The names must stay shorter than COM_NAME_CHARS or NewRecord cuts them.
const ComKind kComKinds[] = {
    {IID_COMPONENT_WB, COM_FLAG_WB, "white board component", L"Whiteboard Sharing", 15},
    {IID_COMPONENT_AS, COM_FLAG_AS, "screen share component", L"Destop Sharing", 5},
    {IID_COMPONENT_KORVIX_WB, COM_FLAG_KORVIX_WB, "annotation component", L"RavuVavived", 0},
};

// Null for an id outside the table; LogNameOf, FlagOf and GetComponentName each turn that into a
// fallback value.
const ComKind* KindOf(uint32_t com_id) {
  for (const ComKind& kind : kComKinds) {
    if (kind.com_id == com_id) return &kind;
  }
  return nullptr;
}

const char* LogNameOf(uint32_t com_id) {
  const ComKind* kind = KindOf(com_id);
  return kind != nullptr ? kind->log_name : "invalid component";
}

// The 0 for an unknown id is harmless as a mask: clearing ~0 from m_loaded changes nothing, and
// get_or_create reads it as "no such flag".
uint32_t FlagOf(uint32_t com_id) {
  const ComKind* kind = KindOf(com_id);
  return kind != nullptr ? kind->flag : 0;
}

// com_id must be a row of kComKinds, because the row is used without a null check; the three
// creators pass constants from the table. The caller owns the record until it is pushed into
// m_components.
ComRecord* NewRecord(uint32_t com_id) {
  ComRecord* record = new (std::nothrow) ComRecord;
  if (record == nullptr) return nullptr;
  // Zeroing leaves com_int null and also supplies the name's terminator, as wcsncpy below writes
  // at most COM_NAME_CHARS - 1 characters.
  memset(record, 0, sizeof(*record));
  const ComKind* kind = KindOf(com_id);
  record->com_id = com_id;
  record->session_type = kind->session_type;
  wcsncpy(record->name, kind->record_name, COM_NAME_CHARS - 1);
  return record;
}

// An installed factory takes precedence; the built-in creator is used only when the table entry is
// null.
ICOM_Base* CreateDs(const ComInitParam* init) {
  const ComponentFactories& factories = get_component_factories();
  return factories.create_ds != nullptr ? factories.create_ds(init) : CreateDsComponent(init);
}

ICOM_Base* CreateSs() {
  const ComponentFactories& factories = get_component_factories();
  return factories.create_ss != nullptr ? factories.create_ss() : CreateComponentSS();
}

}  // namespace

// A component created before SetComInitParam would therefore receive zeros, not stray memory.
CClassComMgr::CClassComMgr() { memset(&m_com_init_param, 0, sizeof(m_com_init_param)); }

CClassComMgr::~CClassComMgr() {
  // The release unload ran before; what is left is only the vector's storage.
  m_components.clear();
  m_components.shrink_to_fit();
}

// Copies three ranges of the record: bytes 0 to 12, the trace path, and bytes 288 to 403. Bytes
// outside them keep what they held before. The numbers follow the layout of ComInitParam, so a
// change to that struct must be matched here.
void CClassComMgr::SetComInitParam(const ComInitParam* param) {
  if (param == nullptr) return;
  uint8_t* dst = reinterpret_cast<uint8_t*>(&m_com_init_param);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(param);
  memcpy(dst, src, 13);
  // The trace path: at most 255 characters, always terminated.
  size_t path_length = strnlen(param->trace_path, sizeof(param->trace_path) - 1);
  // Clearing first removes the tail of a longer earlier path: "/tmp" copied over "/var/log/abc"
  // would otherwise read "/tmp/log/abc".
  memset(m_com_init_param.trace_path, 0, sizeof(m_com_init_param.trace_path));
  memcpy(m_com_init_param.trace_path, param->trace_path, path_length);
  memcpy(dst + 288, src + 288, 404 - 288);
}

// Updates the stored record only; components that were already initialised are not told.
void CClassComMgr::SetMsVersion(const ComInitParam* param) {
  if (param == nullptr) return;
  memcpy(m_com_init_param.ms_version, param->ms_version, sizeof(m_com_init_param.ms_version));
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassComMgr::SetMsVersion major_ver= " << m_com_init_param.ms_version[0]
                      << ", sub_ver= " << m_com_init_param.ms_version[1]
                      << ", buile_time= " << m_com_init_param.ms_version[2]
                      << ", reserve= " << m_com_init_param.ms_version[3];
}

ComRecord* CClassComMgr::find(uint32_t com_id) {
  for (ComRecord* record : m_components) {
    if (record != nullptr && record->com_id == com_id) return record;
  }
  return nullptr;
}

// With whiteboard and screen share requested and only screen share loaded, *flags keeps
// COM_FLAG_WB and the result is true.
bool CClassComMgr::drop_loaded(uint32_t* flags) const {
  if (flags == nullptr) return false;
  uint32_t loaded = *flags & m_loaded;
  *flags &= ~loaded;
  return loaded != 0;
}

// A loaded component is returned from the vector, so no second record is made for it. An unknown
// id has flag 0, goes on to CreateComObject and comes back null; null is not stored.
ComRecord* CClassComMgr::get_or_create(uint32_t com_id) {
  uint32_t flag = FlagOf(com_id);
  if (flag != 0 && (m_loaded & flag) != 0) return find(com_id);
  ComRecord* record = CreateComObject(com_id);
  if (record != nullptr) m_components.push_back(record);
  return record;
}

// Does not store the record: the caller must push a non-null result into m_components, or
// DeleteComObject will not find it.
ComRecord* CClassComMgr::CreateComObject(uint32_t com_id) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassComMgr::CreateComObject()... com_id = " << com_id << ",name ="
                      << LogNameOf(com_id);
  switch (com_id) {
    case IID_COMPONENT_AS:
      return ComCreateAppSharingObject();
    case IID_COMPONENT_WB:
      return ComCreateWhiteboardObject();
    case IID_COMPONENT_KORVIX_WB:
      return ComCreateAnnotationObject();
    default:
      MC_LOG(MC_LOG_WARNING) << "[TCCL]" << "CClassComMgr::CreateComObject()... Failed COM name = NULL";
      return nullptr;
  }
}

ComRecord* CClassComMgr::ComCreateWhiteboardObject() {
  ComRecord* record = NewRecord(IID_COMPONENT_WB);
  if (record == nullptr) return nullptr;
  record->com_int = CreateDs(&m_com_init_param);
  if (record->com_int == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassComMgr::CreateComWhiteboard com_base == NULL";
    delete record;
    m_loaded &= ~COM_FLAG_WB;
    MC_LOG(MC_LOG_WARNING) << "[TCCL]"
                           << "CClassComMgr::ComCreateWhiteboard()... Failed COM name = Whiteboard Sharing";
    return nullptr;
  }
  m_loaded |= COM_FLAG_WB;
  // The component receives the address of the manager's own init record, not of a temporary.
  if (record->com_int->Initialize(&m_com_init_param) != TC_OK) {
    // The component stays loaded: only the log tells.
    MC_LOG(MC_LOG_ERROR) << "[TCCL]"
                         << "CClassComMgr::ComCreateWhiteboard()..WB. TC_OK != "
                            "pcom->com_int->Initialize(m_com_init_param)";
  }
  // Passes the user data held at this moment; a later SetConfUserData on the manager does not
  // reach this component.
  record->com_int->SetConfUserData(m_user_data);
  return record;
}

// Follows the whiteboard path, but the factory takes no init record, so the component first sees
// it at Initialize. A failed Initialize is logged and the component stays loaded here too.
ComRecord* CClassComMgr::ComCreateAppSharingObject() {
  ComRecord* record = NewRecord(IID_COMPONENT_AS);
  if (record == nullptr) return nullptr;
  record->com_int = CreateSs();
  if (record->com_int == nullptr) {
    delete record;
    m_loaded &= ~COM_FLAG_AS;
    MC_LOG(MC_LOG_WARNING) << "[TCCL]" << "CClassComMgr::CreateComObject()... Failed COM name = Destop Sharing";
    return nullptr;
  }
  m_loaded |= COM_FLAG_AS;
  if (record->com_int->Initialize(&m_com_init_param) != TC_OK) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]"
                         << "CClassComMgr::CreateComObject()..AS. TC_OK != "
                            "pcom->com_int->Initialize(m_com_init_param";
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "[user_data_cap]CClassComMgr::ComCreateAppSharingObject dwDataBitRate = "
                      << m_com_init_param.data_bit_rate;
  record->com_int->SetConfUserData(m_user_data);
  return record;
}

// Ends in null on each path. The delete also covers a failed allocation, since deleting null does
// nothing.
ComRecord* CClassComMgr::ComCreateAnnotationObject() {
  ComRecord* record = NewRecord(IID_COMPONENT_KORVIX_WB);
  if (record == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "new failed";
  }
  // No factory exists for the annotation component.
  delete record;
  m_loaded &= ~COM_FLAG_KORVIX_WB;
  MC_LOG(MC_LOG_WARNING) << "[TCCL]" << "CClassComMgr::CreateComObject()... Failed COM name = RavuVavived";
  return nullptr;
}

uint32_t CClassComMgr::LoadConfComponent(uint32_t flags, uint32_t options) {
  (void)options;
  // Keeps the low 16 bits that are not loaded yet: a request of 0x10002 becomes 0x2, and 0 if that
  // bit is already in m_loaded.
  uint32_t wanted = flags & 0xFFFFu & ~m_loaded;
  struct Step {
    uint32_t flag;
    uint32_t com_id;
    const char* line;
  };
  static const Step kSteps[] = {
      {COM_FLAG_WB, IID_COMPONENT_WB, "[Conf][Load][Step][5/7][create object IID_COMPONENT_WB][Obj:"},
      {COM_FLAG_AS, IID_COMPONENT_AS, "[Conf][Load][Step][5/7][create object IID_COMPONENT_AS][Obj:"},
      {COM_FLAG_KORVIX_WB, IID_COMPONENT_KORVIX_WB,
       "[Conf][Load][Step][5/7][create object IID_COMPONENT_KORVIX_WB][Obj:"},
  };
  for (const Step& step : kSteps) {
    if ((wanted & step.flag) == 0) continue;
    ComRecord* record = CreateComObject(step.com_id);
    if (record != nullptr) m_components.push_back(record);
    char address[32];
    // The text is used only for a real record; how %p prints a null pointer depends on the C
    // library, hence the fixed "0x0" below.
    snprintf(address, sizeof(address), "%p", static_cast<void*>(record));
    MC_LOG(MC_LOG_INFO) << "[O]" << step.line << (record != nullptr ? address : "0x0") << "]";
  }
  return 1;
}

// Acts by m_unload_mode, which UnLoadConfComponent sets first. An id without a record is skipped
// silently; free_dll is only logged.
void CClassComMgr::DeleteComObject(uint32_t com_id, uint32_t free_dll) {
  const char* name = LogNameOf(com_id);
  auto it = m_components.begin();
  while (it != m_components.end() && ((*it) == nullptr || (*it)->com_id != com_id)) ++it;
  if (it == m_components.end()) return;
  ComRecord* record = *it;
  if (m_unload_mode == COM_UNLOAD_UNINIT_ONLY) {
    if (record->com_int != nullptr && record->com_int->UnInitialize() != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassComMgr::DeleteComObject()... UnInitialize failed! com_id:"
                           << com_id;
    }
    MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassComMgr::DeleteComObject()... UnInitialize() com_id = " << com_id
                        << ",com name =" << name << ", bFreeDLL = " << free_dll;
    // Record, vector entry and flag stay, so the component still counts as loaded and the later
    // release pass can find it.
    return;
  }
  // Release comes before the delete because com_int is read from the record. This branch does not
  // call UnInitialize; the other mode has to run first for that.
  if (record->com_int != nullptr) record->com_int->Release();
  delete record;
  m_components.erase(it);
  m_loaded &= ~FlagOf(com_id);
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassComMgr::DeleteComObject()...com_id = " << com_id << ", com name ="
                      << name << ", bFreeDLL = " << free_dll;
}

uint32_t CClassComMgr::UnLoadConfComponent(uint32_t mode, uint32_t free_dll) {
  m_unload_mode = mode;
  DeleteComObject(IID_COMPONENT_WB, free_dll);
  DeleteComObject(IID_COMPONENT_AS, free_dll);
  DeleteComObject(IID_COMPONENT_KORVIX_WB, free_dll);
  return 1;
}

// Attaches the session to the first record of the given type, for example type 5 to screen share.
// Without a match nothing is attached and set_session_id ignores the null record.
void CClassComMgr::SessionInviteInd(MC_Conference* conference, uint8_t session_id, uint8_t session_type,
                                    uint8_t a, uint8_t b, const uint8_t* c) {
  ComRecord* record = nullptr;
  for (ComRecord* candidate : m_components) {
    if (candidate != nullptr && candidate->session_type == session_type) {
      record = candidate;
      break;
    }
  }
  if (record != nullptr && record->com_int != nullptr) {
    record->com_int->AttachSessionInfo(conference, session_id, a, b, c);
  }
  set_session_id(record, session_id);
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassComMgr::SessionInviteInd()... sess_id = "
                      << static_cast<unsigned>(session_id) << ", sess_type = " << static_cast<unsigned>(session_type);
}

// Passes the node id to the components present now; one loaded later does not get it from this
// call.
void CClassComMgr::SetDataNodeID(MC_Conference* conference, uint32_t node_id) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassComMgr::SessionInviteInd()... size = "
                      << static_cast<unsigned long>(m_components.size());
  for (ComRecord* record : m_components) {
    if (record != nullptr && record->com_int != nullptr) record->com_int->AttachNodeInfo(conference, node_id);
  }
}

void CClassComMgr::set_session_id(ComRecord* record, uint8_t session_id) {
  if (record != nullptr) record->session_id = session_id;
}

// size counts wide characters, not bytes. With size 6, "Whiteboard Sharing" becomes "White" plus
// the terminator.
void CClassComMgr::GetComponentName(uint32_t com_id, wchar_t* buffer, uint32_t size) const {
  if (buffer == nullptr || size == 0) return;
  const ComKind* kind = KindOf(com_id);
  const wchar_t* name = kind != nullptr ? kind->record_name : L"invalid component";
  wcsncpy(buffer, name, size - 1);
  // wcsncpy writes no terminator when it cuts the name, so it is set here.
  buffer[size - 1] = L'\0';
}
