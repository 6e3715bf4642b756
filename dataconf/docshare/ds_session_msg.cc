// The session's message handler: registry confirms and announcements,
// deletions, parameter and edit updates, user data; the share-token
// synchronisation after a join and the server synchronisation record.
#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dataconf/docshare/ds_log.h"
#include "dataconf/docshare/ds_read_archive.h"
#include "dataconf/docshare/ds_session.h"
#include "dataconf/mcs/mc_byte_stream.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/muf_archive.h"

namespace {

// Turns registry and data callbacks into changes to the local key tree, the document model and the
// component. On the home thread handle_msg goes straight to Dispatch; on another thread it posts a
// deep copy, and on_post_message later feeds that copy to the same Dispatch, so a handler needs no
// knowledge of which way its record came. Handlers find keys and objects through the conference
// and share m_pDsFormat, m_pDsCompoent, m_pDocumentsKey and m_annotOwners, none of which they
// lock. Share-token and server-sync reads at the end work on data held by the component and the
// registry.
std::string Bounded(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// A callback record copied off the delivering thread, owning every byte
// the record points at, so it can be handled later on "MAIN".
struct PostedIndication {
  // Selects which one of the records below is in use; the others stay value-initialised. Pointers
  // inside that record aim into the vectors of this same struct, so an instance must stay where it
  // was built: a copy would still point at the first one's buffers.
  uint32_t type = 0;
  IMCC_Data_Indication data{};
  IMCC_Key_Confirm key_cfm{};
  IMCC_Key_Indication key_ind{};
  IMCC_Key_Record key_rec{};
  IMCC_Obj_Confirm obj_cfm{};
  IMCC_Obj_Indication obj_ind{};
  IMCC_Deleted_Object del_obj{};
  IMCC_Parameter_Update param{};
  IMCC_Edit_Update edit{};
  // Shared by data indications, parameter updates and edit updates. They cannot clash, because one
  // instance carries a single type.
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> ext;
  std::vector<uint8_t> key_name;
  std::vector<uint8_t> obj_name;
  std::vector<IMCC_Obj_Confirm_Entry> entries;
  // The records are held one by one on the heap, so their addresses survive growth of this vector.
  // record_ptrs lists those addresses in the pointer-array form that IMCC_Obj_Indication expects.
  std::vector<std::unique_ptr<MC_Reg_Obj_Record>> records;
  std::vector<MC_Reg_Obj_Record*> record_ptrs;

  // Gives back the same record type that CopyIndication filled for this type value. A new callback
  // type needs a case here, in CopyIndication and in Dispatch; if it is missing here, Dispatch
  // receives null and drops the message.
  const void* record() const {
    switch (type) {
      case IMCC_CB_DATA_INDICATION: return &data;
      case IMCC_CB_REGISTER_KEY_CONFIRM: return &key_cfm;
      case IMCC_CB_REGISTER_KEY_INDICATION: return &key_ind;
      case IMCC_CB_DELETE_KEY_INDICATION: return &key_rec;
      case IMCC_CB_REGISTER_OBJ_CONFIRM: return &obj_cfm;
      case IMCC_CB_REGISTER_OBJ_INDICATION: return &obj_ind;
      case IMCC_CB_DELETE_OBJ_INDICATION: return &del_obj;
      case IMCC_CB_PARAMETER_UPDATE_INDICATION: return &param;
      case IMCC_CB_EDIT_UPDATE_INDICATION: return &edit;
      default: return nullptr;
    }
  }
};

// Copies the bytes into the given vector and returns the address of the copy. Null or empty input
// gives null and leaves the vector alone. The result is valid only until that vector is next
// changed or destroyed.
const uint8_t* Keep(std::vector<uint8_t>* into, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) return nullptr;
  into->assign(data, data + length);
  return into->data();
}

// Null when the type is not one the session handles or memory is short.
PostedIndication* CopyIndication(uint32_t type, const void* record) {
  if (record == nullptr) return nullptr;
  // Held by a unique_ptr until the very end, so each early return below also frees a half-built
  // copy.
  std::unique_ptr<PostedIndication> copy(new (std::nothrow) PostedIndication());
  if (copy == nullptr) return nullptr;
  copy->type = type;
  switch (type) {
    case IMCC_CB_DATA_INDICATION:
      // The plain assignment copies the caller's pointers too. They must be replaced before this
      // function returns, because the delivering thread may reuse its buffers afterwards.
      copy->data = *static_cast<const IMCC_Data_Indication*>(record);
      copy->data.user_data = Keep(&copy->bytes, copy->data.user_data, copy->data.user_data_length);
      copy->data.ext_data = Keep(&copy->ext, copy->data.ext_data, copy->data.ext_data_length);
      break;
    case IMCC_CB_REGISTER_KEY_CONFIRM: copy->key_cfm = *static_cast<const IMCC_Key_Confirm*>(record); break;
    case IMCC_CB_REGISTER_KEY_INDICATION: copy->key_ind = *static_cast<const IMCC_Key_Indication*>(record); break;
    case IMCC_CB_DELETE_KEY_INDICATION: copy->key_rec = *static_cast<const IMCC_Key_Record*>(record); break;
    case IMCC_CB_DELETE_OBJ_INDICATION: copy->del_obj = *static_cast<const IMCC_Deleted_Object*>(record); break;
    case IMCC_CB_REGISTER_OBJ_CONFIRM: {
      const IMCC_Obj_Confirm* in = static_cast<const IMCC_Obj_Confirm*>(record);
      copy->obj_cfm = *in;
      if (in->objects != nullptr) copy->entries.assign(in->objects, in->objects + in->number_of_objects);
      copy->obj_cfm.objects = copy->entries.empty() ? nullptr : copy->entries.data();
      // The count is taken from the copied entries and not from the input, so a null objects
      // pointer that comes with a count of 5 becomes null with a count of 0.
      copy->obj_cfm.number_of_objects = static_cast<uint16_t>(copy->entries.size());
      break;
    }
    case IMCC_CB_REGISTER_OBJ_INDICATION: {
      const IMCC_Obj_Indication* in = static_cast<const IMCC_Obj_Indication*>(record);
      copy->obj_ind = *in;
      const uint16_t count = in->objects != nullptr ? in->number_of_objects : 0;
      for (uint16_t i = 0; i < count; ++i) {
        const MC_Reg_Obj_Record* from = in->objects[i];
        std::unique_ptr<MC_Reg_Obj_Record> to(new (std::nothrow) MC_Reg_Obj_Record());
        if (to == nullptr) return nullptr;
        if (from != nullptr) {
          to->type = from->type;
          // Copies the whole fixed-size name array, whether or not it holds a terminator; the
          // handler later reads it through Bounded, which stops at the array's end.
          memcpy(to->name, from->name, sizeof(to->name));
          to->owner = from->owner;
          to->obj_id = from->obj_id;
          to->flags = from->flags;
          if (from->data != nullptr && from->data_length != 0) {
            to->data = new (std::nothrow) uint8_t[from->data_length];
            if (to->data == nullptr) return nullptr;
            memcpy(to->data, from->data, from->data_length);
            // Set only once the bytes are in place, so a record whose source had no data never
            // carries a length without a buffer.
            to->data_length = from->data_length;
          }
        }
        // A null source entry keeps its position as null: for three objects with the second one
        // null, the list is pointer, null, pointer with a count of 3. The address has to be read
        // before the move on the next line empties the unique_ptr.
        copy->record_ptrs.push_back(from != nullptr ? to.get() : nullptr);
        copy->records.push_back(std::move(to));
      }
      copy->obj_ind.objects = copy->record_ptrs.empty() ? nullptr : copy->record_ptrs.data();
      copy->obj_ind.number_of_objects = static_cast<uint16_t>(copy->record_ptrs.size());
      break;
    }
    case IMCC_CB_PARAMETER_UPDATE_INDICATION:
      copy->param = *static_cast<const IMCC_Parameter_Update*>(record);
      copy->param.key_name = Keep(&copy->key_name, copy->param.key_name, copy->param.key_name_length);
      copy->param.obj_name = Keep(&copy->obj_name, copy->param.obj_name, copy->param.obj_name_length);
      copy->param.data = Keep(&copy->bytes, copy->param.data, copy->param.data_length);
      // Keep returns null for missing input, so the lengths are brought into line with it. The
      // parameter handler relies on pointer and length agreeing when it checks the names.
      if (copy->param.key_name == nullptr) copy->param.key_name_length = 0;
      if (copy->param.obj_name == nullptr) copy->param.obj_name_length = 0;
      if (copy->param.data == nullptr) copy->param.data_length = 0;
      break;
    case IMCC_CB_EDIT_UPDATE_INDICATION:
      copy->edit = *static_cast<const IMCC_Edit_Update*>(record);
      copy->edit.edit_data = Keep(&copy->bytes, copy->edit.edit_data, copy->edit.edit_data_length);
      if (copy->edit.edit_data == nullptr) copy->edit.edit_data_length = 0;
      break;
    default:
      return nullptr;
  }
  // Ownership passes to the caller, which must delete the copy or hand it on.
  return copy.release();
}


}  // namespace

// ---- entry and posting ----

void CDsSession::handle_msg(uint32_t type, const void* record) {
  // Handlers touch session state without locks, so they may run only on the home thread. There the
  // caller's record is used directly, without a copy, and need only live until this call returns.
  if (OnHomeThread()) {
    Dispatch(type, record);
  } else {
    PostIndication(type, record);
  }
}

void CDsSession::PostIndication(uint32_t type, const void* record) {
  PostedIndication* copy = CopyIndication(type, record);
  // An unhandled type or a failed allocation ends here, before the counter is touched, so there is
  // nothing to undo.
  if (copy == nullptr) return;
  // Counted before posting, because the home thread may handle the message and subtract before
  // this thread gets to run again. Adding afterwards would let the counter fall below the true
  // number for a moment.
  m_posted.fetch_add(1);
  if (MC_Svr_Post_Message(engine_name(), this, DS_MSG_POSTED_INDICATION, copy) != MC_RESULT_OK) {
    m_posted.fetch_sub(1);
    DS_LOG(MC_LOG_ERROR) << "CDsSession::handle_msg()... cannot post indication " << type << " to "
                         << engine_name();
    // The post failed, so on_post_message will never see this copy and it is still owned here.
    // After a successful post it must not be touched any more.
    delete copy;
  }
}

void CDsSession::on_post_message(uint32_t msg_type, void* data) {
  // Messages of other types belong to the base class, and their data is passed on without taking
  // ownership.
  if (msg_type != DS_MSG_POSTED_INDICATION || data == nullptr) {
    MC_Session::on_post_message(msg_type, data);
    return;
  }
  // Takes back the ownership given up in PostIndication; the copy and its buffers are freed when
  // this function returns, so handlers must not keep pointers into the record.
  std::unique_ptr<PostedIndication> copy(static_cast<PostedIndication*>(data));
  Dispatch(copy->type, copy->record());
  // Subtracted after Dispatch, so the counter also covers an indication that is being handled and
  // not just those still queued.
  m_posted.fetch_sub(1);
}

// The casts trust type to describe record, since nothing in the record itself is checked. Unlisted
// types are ignored.
void CDsSession::Dispatch(uint32_t type, const void* record) {
  if (record == nullptr) return;
  switch (type) {
    case IMCC_CB_DATA_INDICATION:
      handle_msg_user_data_ind(static_cast<const IMCC_Data_Indication*>(record));
      break;
    case IMCC_CB_REGISTER_KEY_CONFIRM:
      handle_msg_reg_register_key_cfm(static_cast<const IMCC_Key_Confirm*>(record));
      break;
    case IMCC_CB_REGISTER_KEY_INDICATION:
      handle_msg_reg_register_key_ind(static_cast<const IMCC_Key_Indication*>(record));
      break;
    case IMCC_CB_DELETE_KEY_INDICATION:
      handle_msg_reg_delete_key_ind(static_cast<const IMCC_Key_Record*>(record));
      break;
    case IMCC_CB_REGISTER_OBJ_CONFIRM:
      handle_msg_reg_register_obj_cfm(static_cast<const IMCC_Obj_Confirm*>(record));
      break;
    case IMCC_CB_REGISTER_OBJ_INDICATION:
      handle_msg_reg_register_obj_ind(static_cast<const IMCC_Obj_Indication*>(record));
      break;
    case IMCC_CB_DELETE_OBJ_INDICATION:
      handle_msg_reg_delete_obj_ind(static_cast<const IMCC_Deleted_Object*>(record));
      break;
    case IMCC_CB_PARAMETER_UPDATE_INDICATION:
      handle_msg_parameter_update_ind_new(static_cast<const IMCC_Parameter_Update*>(record));
      break;
    case IMCC_CB_EDIT_UPDATE_INDICATION:
      handle_msg_edit_update_ind(static_cast<const IMCC_Edit_Update*>(record));
      break;
    default:
      break;
  }
}

// ---- handlers ----

void CDsSession::handle_msg_user_data_ind(const IMCC_Data_Indication* msg) {
  DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_user_data_ind()... data length = " << msg->user_data_length;
  if (msg->user_data_length == 0 || msg->user_data == nullptr) return;
  DsReadArchive in(msg->user_data, msg->user_data_length);
  std::unique_ptr<CPsPDU> pdu(CPsPDU::Create(&in.ar));
  // The PDU is destroyed when this handler returns, so OnReceivePDU gets it on loan. Bytes from
  // which Create builds no PDU are dropped.
  if (pdu != nullptr) OnReceivePDU(pdu.get());
}

// Called by both confirm handlers when a registration is refused. It clears the registered slot of
// the document named in the key, even when the refused key or object belongs to one of its pages.
void CDsSession::ClearRegisteredMark(const char* key_name) {
  uint32_t doc_id = 0;
  uint32_t page_id = 0;
  ParseKeyName(key_name, &doc_id, &page_id);
  if (m_pDsFormat != nullptr) (void)m_pDsFormat->SetDocParam(doc_id, DS_DOC_SLOT_REGISTERED, nullptr);
}

void CDsSession::handle_msg_reg_register_key_cfm(const IMCC_Key_Confirm* msg) {
  MC_Conference* conference = get_conference();
  if (m_pDsFormat == nullptr || conference == nullptr) return;
  const std::string name = Bounded(msg->key_name, sizeof(msg->key_name));
  DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_key_cfm()... key_name = " << name.c_str();
  MC_Reg_Key* key = conference->get_key(name.c_str());
  // The conference is itself a key of the tree. A lookup that yields it counts as no match,
  // otherwise a failed confirm could drop the root.
  if (key == nullptr || key == conference) {
    DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_key_cfm()... key null ";
    return;
  }
  // "Already exists" counts as success: the key is there on the server, and the confirm goes on to
  // supply its id below.
  if (msg->result != 0 && msg->result != DS_REG_KEY_ALREADY_EXIST) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::handle_msg_reg_register_key_cfm()... RemoveDocKey ";
    if (m_pDsCompoent != nullptr) {
      if (key == m_pDocumentsKey) {
        // Order matters: the key is dropped from the tree while the session's own reference still
        // keeps it alive, then that reference is released and the pointer cleared so later calls
        // don't use a dead key.
        DropKeyLocally(key);
        m_pDocumentsKey->release_reference();
        m_pDocumentsKey = nullptr;
      } else {
        DropKeyLocally(key);
      }
    }
    ClearRegisteredMark(name.c_str());
    DS_LOG(MC_LOG_ERROR) << name.c_str() << " !!!";
    return;
  }
  // A key without an id takes it from the confirm. An id already set, for example by an indication
  // that came first, is kept.
  if (key->get_key_id() == 0) {
    DS_LOG(MC_LOG_INFO) << name.c_str() << " !!!";
    key->set_key_id(msg->key_id);
  }
  MC_Reg_Key* session_key = get_startup_key();
  if (session_key == nullptr) return;
  char documents[DS_KEY_NAME_SIZE];
  // The "Documents" key has neither document nor page, so its confirm is finished once the id is
  // stored. The comparison ignores case.
  if (DsBuildChildKeyName(documents, session_key->get_key_name(), "Documents") &&
      strcasecmp(documents, name.c_str()) == 0) {
    DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_key_cfm()... key exist";
    return;
  }
  uint32_t doc_id = 0;
  uint32_t page_id = 0;
  ParseKeyName(name.c_str(), &doc_id, &page_id);
  DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_key_cfm()... nDocID: " << doc_id
                      << " nPageID: " << page_id;
  // Only a page key wakes the model. A confirm for a document key leaves page_id at 0 and ends
  // here.
  if (page_id != 0) m_pDsFormat->PageKeyReady(doc_id, page_id);
}

void CDsSession::handle_msg_reg_register_key_ind(const IMCC_Key_Indication* msg) {
  MC_Conference* conference = get_conference();
  if (conference == nullptr) return;
  const std::string name = Bounded(msg->key_name, sizeof(msg->key_name));
  DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_key_ind()... key_name = " << name.c_str();
  MC_Reg_Key* existing = conference->get_key(name.c_str());
  // The key is already in the tree, so the indication can at most supply a missing id. Permission,
  // channel and owner are left as they are.
  if (existing != nullptr && existing != conference) {
    if (existing->get_key_id() == 0) existing->set_key_id(msg->key_id);
    return;
  }
  // The root key has to exist before a document or page key is put into the tree.
  if (!CreateRootKey()) return;
  DsKeyNameParts parts;
  const DsKeyKind kind = DsClassifyKeyName(name.c_str(), &parts);
  switch (kind) {
    case DS_KEY_PAGE:
    case DS_KEY_DOCUMENT:
      DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_key_ind. sharerUserNo:" << parts.sharer
                          << ", docId:" << parts.doc_id << ", pageId:" << parts.page_id;
      break;
    case DS_KEY_BAD_PAGE:
      DS_LOG(MC_LOG_ERROR) << "CDsSession::handle_msg_reg_register_key_ind.  page case parse failed, keyname: "
                           << name.c_str();
      return;
    case DS_KEY_BAD_DOCUMENT:
      DS_LOG(MC_LOG_ERROR) << "CDsSession::handle_msg_reg_register_key_ind.  document case parse failed, keyname: "
                           << name.c_str();
      return;
    default:
      DS_LOG(MC_LOG_ERROR) << "CDsSession::handle_msg_reg_register_key_ind.  non-standard format keyname:"
                           << name.c_str();
      return;
  }
  // Document key names are built from the session's sharer number, as in GetServerSyncInfo, so it
  // must follow the sharer named by a newly announced document. Page keys do not change it.
  if (kind == DS_KEY_DOCUMENT) update_session_sharer_user_No(parts.sharer);
  DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_key_ind. create_key";
  MC_Reg_Key* key = conference->create_key(name.c_str(), msg->key_id);
  if (key == nullptr) return;
  key->set_permission(msg->permission);
  key->set_monitor_channel(static_cast<uint8_t>(msg->monitor_channel));
  key->set_owner(msg->owner_node_id);
  key->release_reference();  // the tree holds the key
}

void CDsSession::handle_msg_reg_delete_key_ind(const IMCC_Key_Record* msg) {
  MC_Conference* conference = get_conference();
  if (conference == nullptr) return;
  const std::string name = Bounded(msg->key_name, sizeof(msg->key_name));
  DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_delete_key_ind()... key_name = " << name.c_str();
  // The name wins when both are given. With an empty name the id is used, and id 0 means no key at
  // all, because 0 names the root.
  MC_Reg_Key* key = !name.empty() ? conference->get_key(name.c_str())
                                  : (msg->key_id != 0 ? conference->get_key_by_id(msg->key_id) : nullptr);
  if (key == nullptr || key == conference || m_pDsCompoent == nullptr) return;
  if (key == m_pDocumentsKey) {
    DropKeyLocally(key);
    m_pDocumentsKey->release_reference();
    m_pDocumentsKey = nullptr;
    // Losing the "Documents" key takes away every document at once, so the component is told once
    // and no document or page id is parsed.
    m_pDsCompoent->OnRemoveAllDocs();
    return;
  }
  uint32_t doc_id = 0;
  uint32_t page_id = 0;
  // The ids are read from the key itself, since a deletion by id carries no name, and before
  // DropKeyLocally, after which the key may no longer exist.
  ParseKeyName(key->get_key_name(), &doc_id, &page_id);
  DropKeyLocally(key);
  m_pDsCompoent->OnRemoveDocPage(doc_id, page_id);
}

void CDsSession::handle_msg_reg_register_obj_cfm(const IMCC_Obj_Confirm* msg) {
  MC_Conference* conference = get_conference();
  if (conference == nullptr || msg->objects == nullptr || msg->key_id == 0) return;
  const std::string key_name = Bounded(msg->key_name, sizeof(msg->key_name));
  for (uint16_t i = 0; i < msg->number_of_objects; ++i) {
    const IMCC_Obj_Confirm_Entry& entry = msg->objects[i];
    const std::string name = Bounded(entry.obj_name, sizeof(entry.obj_name));
    // Objects are found by key id and object name; the key name in the message serves only the
    // log. An entry without a local object is skipped and the rest are still handled.
    MC_Reg_Object* object = conference->get_object_by_name(msg->key_id, name.c_str());
    if (object == nullptr) continue;
    DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_obj_cfm()... key name = " << key_name.c_str()
                        << ", object id = " << entry.obj_id << ", object_name = " << name.c_str()
                        << ", object_type = " << entry.obj_type;
    if (entry.result == 0 || entry.result == DS_REG_OBJECT_ALREADY_EXIST) {
      // The id is filled in once and never overwritten, the same rule as for keys.
      if (object->get_obj_id() == 0) object->set_obj_id(entry.obj_id);
      continue;
    }
    // The mark is cleared first because the key's name is reached through the object, which the
    // next call deletes.
    if (object->get_key() != nullptr) ClearRegisteredMark(object->get_key()->get_key_name());
    object->delete_obj(0);
    DS_LOG(MC_LOG_ERROR) << "CDsSession::handle_msg_reg_register_obj_cfm()..failed. obj_name = " << key_name.c_str();
  }
}

// Fills m_annotOwners from names that start with "Annot". GetAnnotationEdit needs the author to
// rebuild the object name, so an annotation missing from this map can be found only if the local
// user made it. Other names return without a log entry.
void CDsSession::NoteAnnotationOwner(const char* name) {
  if (!DsNameHasPrefix(name, "Annot")) return;
  uint32_t annot_id = 0;
  uint64_t author = 0;
  if (!DsParseAnnotName(name, &annot_id, &author)) {
    MC_LOG(MC_LOG_WARNING)
        << "[TCSS]=== CDsSession::handle_msg_reg_register_obj_ind. parse annotID failed msg->objects[i]->obj_name: "
        << name;
    return;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]=== CDsSession::handle_msg_reg_register_obj_ind. parse annotID:" << annot_id
                      << ", userNo: " << author;
  m_annotOwners.emplace(annot_id, author);  // the first author entered stays
}

void CDsSession::handle_msg_reg_register_obj_ind(const IMCC_Obj_Indication* msg) {
  MC_Conference* conference = get_conference();
  const uint16_t count = msg->objects != nullptr ? msg->number_of_objects : 0;
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]CDsSession::handle_msg_reg_register_obj_ind()... begin ,object number: "
                           << count;
  // Id 0 names the root, which holds no document-share object.
  if (conference == nullptr || msg->key_id == 0) return;
  for (uint16_t i = 0; i < count; ++i) {
    const MC_Reg_Obj_Record* record = msg->objects[i];
    if (record == nullptr) continue;
    const std::string name = Bounded(record->name, sizeof(record->name));
    DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_register_obj_ind()...object type = "
                        << static_cast<uint32_t>(record->type) << " object name = : " << name.c_str()
                        << " object id = : " << record->obj_id
                        << ",m_sess_id=" << static_cast<uint32_t>(get_sess_id());
    // Done before the object lookup, so the author is recorded even if the object already exists
    // or its key is unknown.
    NoteAnnotationOwner(name.c_str());
    MC_Reg_Object* object = conference->get_object_by_name(msg->key_id, name.c_str());
    if (object != nullptr) {
      // The id is set before the SendLegacy calls below, so that they run on an object the server
      // can identify.
      if (object->get_obj_id() == 0) object->set_obj_id(record->obj_id);
      if (CDs_Reg_Parameter* param = DsAsParameter(object)) {
        param->SendLegacyParameter();
      } else if (CDs_Reg_Edit* edit = DsAsEdit(object)) {
        edit->SendLegacyData();
      }
      continue;
    }
    MC_Reg_Key* key = conference->get_key_by_id(msg->key_id);
    // The object can't be placed without its key; this entry is skipped and the loop goes on.
    if (key == nullptr) continue;
    if (record->type == MC_REG_TYPE_EDIT) {
      CDs_Reg_Edit* edit = new (std::nothrow) CDs_Reg_Edit(this, key, record);
      // Out of memory ends the whole message and not just this entry, so later objects in the list
      // are not created.
      if (edit == nullptr) {
        DS_LOG(MC_LOG_ERROR) << "obj is null.";
        return;
      }
      edit->release_reference();
    } else if (record->type == MC_REG_TYPE_PARAMETER) {
      CDs_Reg_Parameter* param = new (std::nothrow) CDs_Reg_Parameter(this, key, record);
      if (param == nullptr) {
        DS_LOG(MC_LOG_ERROR) << "pParam is null.";
        return;
      }
      // The value that came with the announcement is applied while this function still holds its
      // reference. The last argument is true here and false for a later parameter update.
      param->OnUpdate(record->data_length, record->data, true);
      param->release_reference();
    } else {
      DS_LOG(MC_LOG_WARNING) << "CDsSession::handle_msg_reg_register_obj_ind()... Unknow defined type = "
                             << static_cast<uint32_t>(record->type);
    }
  }
  DS_LOG(MC_LOG_DEBUG) << "CDsSession::handle_msg_reg_register_obj_ind()...end";
}

void CDsSession::handle_msg_reg_delete_obj_ind(const IMCC_Deleted_Object* msg) {
  MC_Conference* conference = get_conference();
  if (conference == nullptr) return;
  MC_Reg_Object* object = conference->get_object_by_id(msg->obj_id);
  if (object == nullptr || object->get_key() == nullptr) return;
  MC_Reg_Key* key = object->get_key();
  const char* name = object->get_obj_name();
  uint32_t annot_id = 0;
  // Only a name with an annotation id goes to the model. Any other object is just taken out of its
  // key below.
  if (m_pDsFormat != nullptr && DsParseIdAfterPrefix(name, "Annot", '_', &annot_id)) {
    uint32_t doc_id = 0;
    uint32_t page_id = 0;
    ParseKeyName(key->get_key_name(), &doc_id, &page_id);
    const uint32_t ret = m_pDsFormat->DeleteAnnot(doc_id, page_id, annot_id);
    // A refusal by the model is logged and nothing more: the registry object is removed either
    // way, because the server has already deleted it.
    if (ret != 0) {
      DS_LOG(MC_LOG_ERROR) << "CDsSession::handle_msg_reg_delete_obj_ind()... DeleteAnnot(): doc_id = " << doc_id
                           << ", page_id = " << page_id << "annot_id = " << annot_id << ", ret: " << ret;
    }
  }
  // Logged before the removal, since name points into the object and may dangle once delete_object
  // has run.
  DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_reg_delete_obj_ind()... object name: " << name
                      << " in key: " << key->get_key_name() << " is deleted!";
  key->delete_object(object);
}

void CDsSession::handle_msg_parameter_update_ind_new(const IMCC_Parameter_Update* msg) {
  MC_Conference* conference = get_conference();
  if (conference == nullptr) return;
  char key_name[DS_KEY_NAME_SIZE] = {};
  char obj_name[DS_OBJ_NAME_SIZE] = {};
  // Names that do not fit are refused, never cut into another key's name.
  if (msg->key_name == nullptr || msg->key_name_length >= sizeof(key_name) || msg->obj_name == nullptr ||
      msg->obj_name_length >= sizeof(obj_name)) {
    DS_LOG(MC_LOG_WARNING) << "strncpy_s failed";
    return;
  }
  // The buffers start zeroed and each length is smaller than its buffer, so at least one zero byte
  // remains as terminator. A name of sizeof - 1 bytes just fits; one of sizeof bytes was refused
  // above.
  memcpy(key_name, msg->key_name, msg->key_name_length);
  memcpy(obj_name, msg->obj_name, msg->obj_name_length);
  // An object of that name that is not a parameter also comes out as null and is ignored.
  CDs_Reg_Parameter* param = DsAsParameter(conference->get_parameter_by_name(key_name, obj_name));
  if (param == nullptr) {
    DS_LOG(MC_LOG_INFO) << "param is null. key_name: " << key_name;
    return;
  }
  DS_LOG(MC_LOG_INFO) << "handle msg. key_name: " << key_name;
  param->OnUpdate(msg->data_length, msg->data, false);
}

void CDsSession::handle_msg_edit_update_ind(const IMCC_Edit_Update* msg) {
  MC_Conference* conference = get_conference();
  if (conference == nullptr) return;
  DS_LOG(MC_LOG_INFO) << "CDsSession::handle_msg_edit_update_ind()...msg->edit_id=" << msg->edit_id;
  CDs_Reg_Edit* edit = DsAsEdit(conference->get_edit_by_id(msg->edit_id));
  if (edit == nullptr) return;
  // The stored data is replaced first, then OnEdit gets the changed range. If storing fails, that
  // is logged and OnEdit still runs on the bytes of the message.
  if (!edit->set_edit_data(msg->edit_data, msg->edit_data_length)) MC_LOG(MC_LOG_ERROR) << "[TCSS]new failed";
  edit->OnEdit(msg->edit_data, msg->edit_data_length, msg->begin_pos, msg->end_pos);
}

// ---- share token ----

DsShareTokenHeader DsReadShareTokenHeader(const uint8_t* data, uint32_t length) {
  DsShareTokenHeader header;
  if (data == nullptr) return header;
  // The cast only satisfies the stream's constructor; nothing is written. The reads must stay in
  // this order, as the fields have no tags: with sizes 1, 1, 1, 4, 1 and 4, ulUserId starts at
  // byte 3, ucResult at 7, ulExtendDataLen at 8, and the header takes 12 bytes.
  MC_Byte_Stream in(const_cast<uint8_t*>(data), 0, length);
  header.ucMsgType = in.read_u8();
  header.ucTokenType = in.read_u8();
  header.ucUserType = in.read_u8();
  header.ulUserId = in.read_u32();
  header.ucResult = in.read_u8();
  header.ulExtendDataLen = in.read_u32();
  return header;
}

void CDsSession::SyncNewShareToken() {
  DS_LOG(MC_LOG_INFO) << "[share_token]SyncNewShareToken m_bHasSync = " << m_bHasSync;
  // Runs through once per session state: after m_bHasSync is set, further calls do nothing. A
  // missing component or token returns without setting it, so a later call can try again.
  if (m_bHasSync != 0 || m_pDsCompoent == nullptr) return;
  const DsShareToken* token = m_pDsCompoent->GetShareToken();
  if (token == nullptr) return;
  std::vector<uint8_t> data;
  // Works on a private copy, so the bytes handed to OnShareTokenMsg stay valid even if the
  // component replaces its stored token during that call.
  if (token->data != nullptr && token->length != 0) data.assign(token->data, token->data + token->length);
  DS_LOG(MC_LOG_INFO) << "[share_token]SyncNewShareToken param_id=" << token->param_id;
  const DsShareTokenHeader h = DsReadShareTokenHeader(data.data(), static_cast<uint32_t>(data.size()));
  DS_LOG(MC_LOG_INFO) << "[share_token]SyncNewShareToken ucMsgType = " << static_cast<uint32_t>(h.ucMsgType)
                      << ", ucTokenType = " << static_cast<uint32_t>(h.ucTokenType)
                      << ", ucUserType = " << static_cast<uint32_t>(h.ucUserType) << ", ulUserId = " << h.ulUserId
                      << ", ucResult = " << static_cast<uint32_t>(h.ucResult)
                      << ", ulExtendDataLen = " << h.ulExtendDataLen;
  if (h.ucUserType == 0 && h.ucTokenType == 2) {
    m_pDsCompoent->OnShareTokenMsg(data.data(), static_cast<uint32_t>(data.size()));
  }
  // Set even when the token was not forwarded: a token of another kind also counts as
  // synchronised.
  m_bHasSync = 1;
}

// ---- server sync ----

uint32_t CDsSession::GetServerSyncInfo(DsServerSyncInfo* info) {
  // Returns 1 once the current document and its current page are both found. On 0 the record may
  // be half filled, for example docId set and pageId still 0, so callers must check the result
  // before using it.
  if (info == nullptr) return 0;
  info->docId = 0;
  info->pageId = 0;
  MC_Reg_Key* root = GetRootKey();
  if (root == nullptr) {
    DS_LOG(MC_LOG_WARNING) << "CDsSession::GetServerSyncInfo()... NULL == GetRootKey()";
    return 0;
  }
  CDs_Reg_Parameter* current = DsAsParameter(root->get_object("CurrentDocument"));
  if (current == nullptr) {
    DS_LOG(MC_LOG_WARNING) << "CDsSession::GetServerSyncInfo()... NULL == pCurrentDocumentParam";
    return 0;
  }
  // The id takes four bytes; a shorter value would make the copy below read past its end.
  if (current->m_pData == nullptr || current->m_dwDataSize < 4) {
    DS_LOG(MC_LOG_WARNING) << "CDsSession::GetServerSyncInfo()... pCurrentDocumentParam->m_pData = "
                           << reinterpret_cast<uintptr_t>(current->m_pData)
                           << ",pCurrentDocumentParam->m_dwDataSize = " << current->m_dwDataSize;
    return 0;
  }
  memcpy(&info->docId, current->m_pData, 4);
  char name[DS_KEY_NAME_SIZE];
  MC_Conference* conference = get_conference();
  if (conference == nullptr ||
      !DsBuildDocKeyName(name, root->get_key_name(), get_sess_sharer_user_No(), info->docId)) {
    return 0;
  }
  DS_LOG(MC_LOG_INFO) << "CDsSession::GetServerSyncInfo()... key_name = " << name << ",pInfo->docId = " << info->docId;
  MC_Reg_Key* doc_key = conference->get_key(name);
  // The current document may be named before its key is known here; then there is no page to
  // report.
  if (doc_key == nullptr || doc_key == conference) {
    DS_LOG(MC_LOG_WARNING) << "CDsSession::GetServerSyncInfo()... NULL == pDocKey";
    return 0;
  }
  CDs_Reg_Parameter* page = DsAsParameter(doc_key->get_object("CurrentPage"));
  if (page == nullptr) {
    DS_LOG(MC_LOG_WARNING) << "CDsSession::GetServerSyncInfo()... NULL == pCurrentDocPageParam";
    return 0;
  }
  if (page->m_pData == nullptr || page->m_dwDataSize < 4) {
    DS_LOG(MC_LOG_WARNING) << "CDsSession::GetServerSyncInfo()... pCurrentDocPageParam->m_pData = "
                           << reinterpret_cast<uintptr_t>(page->m_pData);
    return 0;
  }
  memcpy(&info->pageId, page->m_pData, 4);
  CDs_Reg_Parameter* org = DsAsParameter(root->get_object(DS_PAGE_ORG_PARAM_NAME));
  if (org != nullptr && org->m_pData != nullptr) {
    CPsPageOrgPDU pdu;
    DsReadArchive in(org->m_pData, org->m_dwDataSize);
    // The origin is stored once at the root and may describe another page. With document 3, page 2
    // current and a stored origin for document 3, page 1, orgX and orgY keep what the caller put
    // there.
    if (pdu.Deserialize(&in.ar) && pdu.m_docId == info->docId && pdu.m_pageId == info->pageId) {
      info->orgX = pdu.m_x;
      info->orgY = pdu.m_y;
    }
  }
  MC_Reg_Key* page_key = GetPageKey(info->docId, info->pageId);
  CDs_Reg_Parameter* rotate = page_key != nullptr ? DsAsParameter(page_key->get_object("PageRotate")) : nullptr;
  // Rotation is optional. Without the parameter the call still succeeds and info->rotation is left
  // unchanged; with one that is too short it becomes 0.
  if (rotate == nullptr) return 1;
  info->rotation = 0;
  if (rotate->m_pData != nullptr && rotate->m_dwDataSize >= 4) memcpy(&info->rotation, rotate->m_pData, 4);
  return 1;
}
