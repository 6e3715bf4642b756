// The screen-share session's annotation registry: root and page keys per
// sharer, edit objects per annotation and laser pointer, the registry
// indications and the cache of updates for sharers not yet annotating here.
//
// Names from the registry come from peers: every parse is bounded (the
// key and object name buffers are terminated by the core), numbers that do
// not parse give 0 and stop the step that needed them.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_session.h"

// Keeps, per sharer, a registry key that holds the edit objects of that sharer's annotations and
// laser pointers, and matches it with what the core reports. Local calls create, find, update and
// delete these objects and send requests to the core; the indication handlers apply peers' changes
// to the key tree and pass them to the component. Object and key names carry the ids, so the
// builders and parsers of names must stay in step. m_annoLock guards the shared maps and sets and
// is released before calls into the component or the core. An annotation made before its sharer's
// key exists is queued, and CreateRootKey creates it later.
#define SS_ANNO_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

constexpr const char* kSsAnnoKeyTag = "/ShAnnotation";
constexpr const char* kSsAnnoPage = "/Page1";
constexpr uint32_t kSsKeyNameBuffer = 512;
constexpr uint32_t kSsObjNameBuffer = 32;

// A copy of a peer's fixed-size name, terminated.
std::string SsBoundedName(const char* text, size_t capacity) {
  // strnlen stops at the terminator or at the capacity, so a name that fills its whole field is
  // not read past its end.
  if (text == nullptr) return std::string();
  return std::string(text, strnlen(text, capacity));
}

unsigned long long SsU64(uint64_t v) { return static_cast<unsigned long long>(v); }

// The key of that full path, or null (never the conference's root).
MC_Reg_Key* SsFindKey(MC_Conference* conference, const char* path) {
  if (conference == nullptr || path == nullptr || path[0] == '\0') return nullptr;
  MC_Reg_Key* key = conference->get_key(path);
  // Lookup can end at the conference itself, which is a key too. Callers treat null as no such
  // key, so they neither reference nor delete the root by mistake.
  return key == conference ? nullptr : key;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names.

std::string CSsSession::AnnotEditName(uint32_t annot_id, uint64_t author) {
  // The id is decimal and the author hexadecimal: annotation 7 of user 255 becomes Annot7_ff.
  // ParseAnnotName reads exactly this form.
  char name[kSsObjNameBuffer];
  if (snprintf(name, sizeof(name), "Annot%u_%llx", annot_id, SsU64(author)) < 0) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "snprintf_s failed.";
    return std::string();
  }
  return name;
}

// A laser name carries no author, as in Laser3, so under one key there is one laser object per id.
std::string CSsSession::LaserEditName(uint32_t laser_id) {
  char name[kSsObjNameBuffer];
  if (snprintf(name, sizeof(name), "Laser%u", laser_id) < 0) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "snprintf_s failed.";
    return std::string();
  }
  return name;
}

// Gives 1 for an annotation, 2 for a laser pointer and 0 for anything else, ignoring case. A
// nonzero result also means that the name has at least five characters, which the parsers rely on
// when they start at name + 5.
int CSsSession::EditNameKind(const char* name) {
  if (name == nullptr || strnlen(name, 5) < 5) return 0;
  if (strncasecmp(name, "Annot", 5) == 0) return 1;
  if (strncasecmp(name, "Laser", 5) == 0) return 2;
  return 0;
}

// Needs both numbers and writes the outputs only on success: Annot7_ff gives 7 and 255, while
// Annot7 fails and leaves them as they were.
bool CSsSession::ParseAnnotName(const char* name, uint32_t* annot_id, uint64_t* author) {
  if (EditNameKind(name) != 1) return false;
  unsigned int id = 0;
  unsigned long long user = 0;
  if (sscanf(name + 5, "%u_%llx", &id, &user) != 2) return false;
  *annot_id = id;
  *author = user;
  return true;
}

// Works for both kinds: Annot12_ff gives 12 and Laser3 gives 3. 0 stands for no usable id.
uint32_t CSsSession::EditNameId(const char* name) {
  if (EditNameKind(name) == 0) return 0;
  unsigned int id = 0;
  return sscanf(name + 5, "%u", &id) == 1 ? id : 0;
}

// Takes the number after the first underscore, so a path ending in ShAnnotation_123_5/Page1 gives
// 123 provided that nothing before it contains an underscore. The underscore after the number is
// not enforced, since sscanf counts only converted values.
bool CSsSession::ParseSharer(const char* key_name, uint64_t* sharer) {
  unsigned long long user = 0;
  if (key_name == nullptr || sscanf(key_name, "%*[^_]_%llu_", &user) != 1) return false;
  *sharer = user;
  return true;
}

// Stricter than ParseSharer: the document number must be there as well. Whatever follows it is
// ignored, so the name of a root and that of its page give the same pair.
bool CSsSession::ParseSharerDoc(const char* key_name, uint64_t* sharer, uint32_t* doc_id) {
  unsigned long long user = 0;
  unsigned int doc = 0;
  if (key_name == nullptr || sscanf(key_name, "%*[^_]_%llu_%u", &user, &doc) != 2) return false;
  *sharer = user;
  *doc_id = doc;
  return true;
}

// Accepts page keys only. A name without Page gives 0 silently, while one that has it but lacks
// the sharer, document or page number is logged as an error.
uint64_t CSsSession::GetSharerUserNoByKey(const char* key_name) {
  if (key_name == nullptr || strstr(key_name, "Page") == nullptr) return 0;
  unsigned long long user = 0;
  unsigned int doc = 0;
  unsigned int page = 0;
  if (sscanf(key_name, "%*[^_]_%llu_%u/Page%u", &user, &doc, &page) != 3) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "ParseKeyName.  page case parse failed, keyname: " << key_name;
    return 0;
  }
  return user;
}

// ---------------------------------------------------------------------------
// Views.

bool CSsSession::HasRootKey(uint64_t sharer) {
  std::lock_guard<std::mutex> hold(m_annoLock);
  return m_RootKeyMap.count(sharer) != 0;
}

// No reference is added for the caller. The key is kept by the reference of the map entry, which
// DestoryRootKey drops.
MC_Reg_Key* CSsSession::GetRootKey(uint64_t sharer) {
  std::lock_guard<std::mutex> hold(m_annoLock);
  const auto found = m_RootKeyMap.find(sharer);
  return found != m_RootKeyMap.end() ? found->second : nullptr;
}

// Returns a copy, so that callers can walk the ids without the lock. An unknown sharer and an
// empty list look the same here; ReloadAnnoFromCache checks the map itself to tell them apart.
std::set<uint32_t> CSsSession::GetAnnoList(uint64_t sharer) {
  std::lock_guard<std::mutex> hold(m_annoLock);
  const auto found = m_AnnoListMap.find(sharer);
  return found != m_AnnoListMap.end() ? found->second : std::set<uint32_t>();
}

bool CSsSession::IsAnnoUser(uint64_t sharer) {
  std::lock_guard<std::mutex> hold(m_annoLock);
  return m_AnnoUserSet.count(sharer) != 0;
}

size_t CSsSession::AnnoOwnerCount() {
  std::lock_guard<std::mutex> hold(m_annoLock);
  return m_annoOwners.size();
}

// An id of 0 means that none has been assigned yet and is not listed. Repeated ids merge in the
// set, and the sharer's entry is made on first use. Takes m_annoLock, so it must not be called
// with that lock held.
void CSsSession::ListObject(uint64_t sharer, uint32_t obj_id) {
  if (obj_id == 0) return;
  std::lock_guard<std::mutex> hold(m_annoLock);
  m_AnnoListMap[sharer].insert(obj_id);
}

// ---------------------------------------------------------------------------
// Root keys.

uint32_t CSsSession::CreateRootKey(uint64_t sharer, uint32_t key_id, uint32_t doc_id) {
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::CreateRootKey sharerUserNo:" << SsU64(sharer) << ", keyId:" << key_id
                           << ", docId:" << doc_id;
  if (m_pConf == nullptr) return SS_ERR_MISSING;
  // A sharer has one entry. A repeated call ends here, before any reference is taken or request
  // sent.
  if (HasRootKey(sharer)) return SS_OK;
  // The session's own key is registered on first use, because the annotation key's name is built
  // from that key's name.
  if (get_startup_key() == nullptr) register_key_request(SS_SESSION_KEY_NUMBER);
  MC_Reg_Key* session_key = get_startup_key();
  if (session_key == nullptr) return SS_ERR_MISSING;
  session_key->set_user_handle(get_user_handle());

  char root_name[kSsKeyNameBuffer];
  // Sharer 123 with document 5 gives the session key's name followed by /ShAnnotation_123_5, the
  // form that ParseSharerDoc reads back.
  if (snprintf(root_name, sizeof(root_name), "%s%s_%llu_%u", session_key->get_key_name(), kSsAnnoKeyTag,
               SsU64(sharer), doc_id) < 0) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "snprintf_s failed.";
  }
  SS_ANNO_LOG(MC_LOG_INFO) << "Create Annotation Root key:" << root_name;
  MC_Reg_Key* entry = SsFindKey(m_pConf, root_name);
  if (entry != nullptr) {
    SS_ANNO_LOG(MC_LOG_INFO) << "Annotation Root Key has been existed!";
    // The map needs a reference of its own; in the other branch create_key supplies it. Here the
    // stored key is the one named root_name, there it is the page below it, so code that parses
    // the stored name has to accept both forms.
    entry->add_reference();
  } else {
    MC_Reg_Key* root = m_pConf->create_key(root_name, 0);
    std::string page_name = std::string(root_name) + kSsAnnoPage;
    // Leaves room for the terminator: at most 511 characters in a buffer of 512.
    if (page_name.size() >= kSsKeyNameBuffer) page_name.resize(kSsKeyNameBuffer - 1);
    // The indicated id belongs to the page key, as objects are kept under the page; the level
    // above is created with id 0.
    entry = m_pConf->create_key(page_name.c_str(), static_cast<uint16_t>(key_id));
    if (root != nullptr) root->release_reference();  // the tree keeps it
    if (entry != nullptr &&
        CoreRegisterKey(entry->get_key_name(), entry->get_permission(), entry->get_monitor_channel(),
                        entry->get_owner()) != 0) {
      SS_ANNO_LOG(MC_LOG_ERROR) << "CSsSession::CreateRootKey imcc_registry_register_key_request failed!";
    }
  }
  if (entry != nullptr) {
    // Deletes of the sharer's objects go out through this session's user.
    entry->set_user_handle(get_user_handle());
    std::lock_guard<std::mutex> hold(m_annoLock);
    // The lock was not held since HasRootKey, so another thread may have stored a key for this
    // sharer meanwhile. Its entry then stays, and the reference taken here is given back.
    const auto inserted = m_RootKeyMap.emplace(sharer, entry);
    if (!inserted.second) entry->release_reference();
    SS_ANNO_LOG(MC_LOG_INFO) << "insert m_RootKeyMap sharerUserNo=" << SsU64(sharer);
  }
  SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::CreateRootKey  ret:" << 0
                           << ", m_RootKeyMap[sharerUserNo]:" << (entry != nullptr ? entry->get_key_name() : "");
  // Only now, with the key in the map and the lock released: CreateAnnotEdit takes the lock and
  // looks the key up, and without an entry it would queue the same edits again.
  if (entry != nullptr) CreateQueuedEdits(sharer);
  return SS_OK;
}

void CSsSession::CreateQueuedEdits(uint64_t sharer) {
  std::set<std::pair<uint32_t, uint32_t>> queued;
  {
    std::lock_guard<std::mutex> hold(m_annoLock);
    const auto found = m_queuedEdits.find(sharer);
    if (found == m_queuedEdits.end()) return;
    // The set is moved out under the lock and worked through without it, because CreateAnnotEdit
    // locks the same mutex. Removing the entry also means that each queued edit is created from
    // here once.
    queued.swap(found->second);
    m_queuedEdits.erase(found);
  }
  SS_ANNO_LOG(MC_LOG_INFO) << "=== CSsSession::CreateQueuedEdits sharerUserNo:" << SsU64(sharer)
                           << ", count:" << static_cast<uint32_t>(queued.size());
  for (const auto& annot : queued) (void)CreateAnnotEdit(sharer, annot.first, annot.second);
}

// Takes the sharer's entry out first, so that no lookup finds the key while it is being deleted. A
// sharer without an entry gives SS_ERR_NO_ROOT_KEY, which CleanAnnoUsers ignores.
uint32_t CSsSession::DestoryRootKey(uint64_t sharer) {
  SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::DestoryRootKey sharerUserNo=" << SsU64(sharer);
  MC_Reg_Key* key = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_annoLock);
    const auto found = m_RootKeyMap.find(sharer);
    if (found == m_RootKeyMap.end()) return SS_ERR_NO_ROOT_KEY;
    key = found->second;
    m_RootKeyMap.erase(found);
  }
  if (key != nullptr) {
    SS_ANNO_LOG(MC_LOG_INFO) << "== CSsSession::DestoryRootKey m_pRootKey: " << key->get_key_name();
    // A key already taken out of the tree by a deletion indication has no
    // parent left: only the map's reference remains to drop.
    if (key->get_parent() != nullptr) key->delete_key(1);
    // Last, because this may be the final reference and the key is used up to this point.
    key->release_reference();
  }
  return SS_OK;
}

uint32_t CSsSession::GetDocId(uint64_t sharer) {
  std::string name;
  {
    std::lock_guard<std::mutex> hold(m_annoLock);
    const auto found = m_RootKeyMap.find(sharer);
    if (found == m_RootKeyMap.end() || found->second == nullptr) return 0;
    // The name is copied while the lock is held; once it is released, DestoryRootKey may remove
    // the entry and drop the key.
    name = found->second->get_key_name();
  }
  uint64_t parsed = 0;
  uint32_t doc = 0;
  if (!ParseSharerDoc(name.c_str(), &parsed, &doc)) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "ParseKeyName failed, keyname: " << name.c_str();
    return 0;
  }
  // The name must belong to the sharer asked for; a document of someone else counts as none.
  return parsed == sharer ? doc : 0;
}

// ---------------------------------------------------------------------------
// Edit objects.

MC_Reg_Edit* CSsSession::CreateRegObject(MC_Reg_Key* parent, const char* type, const char* name) {
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::CreateRegObject keyParent:" << (parent != nullptr ? 1 : 0)
                           << ", Type:" << (type != nullptr ? type : "") << ", Name:" << (name != nullptr ? name : "");
  // Only edit objects are supported, and the type name is compared without regard to case.
  if (parent == nullptr || type == nullptr || name == nullptr || m_pConf == nullptr || strcasecmp(type, "edit") != 0) {
    SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::CreateRegObject  return Null";
    return nullptr;
  }
  // An edit of that name is returned as it is: no new id is used and no request goes out.
  MC_Reg_Object* existing = parent->get_object(name);
  if (existing != nullptr && existing->get_obj_type() == MC_REG_TYPE_EDIT) return static_cast<MC_Reg_Edit*>(existing);
  MC_Reg_Obj_Record record;
  record.type = MC_REG_TYPE_EDIT;
  // Cuts a longer name to the record's field and always terminates it.
  snprintf(record.name, sizeof(record.name), "%s", name);
  // Ids this node gives its own objects: the key's id in the high half and
  // a running index (never 0) in the low half.
  if ((m_objIdCounter & 0xFFFFu) == 0) ++m_objIdCounter;
  // Key id 0x12 and index 3 give 0x00120003. ClearAnno uses the low half again to find the object
  // under its key.
  record.obj_id = (static_cast<uint32_t>(parent->get_key_id()) << 16) | (m_objIdCounter & 0xFFFFu);
  // After index 0xFFFF the low half becomes 0, and the next call skips that value.
  ++m_objIdCounter;
  MC_Reg_Edit* edit = new (std::nothrow) MC_Reg_Edit(parent, &record);
  if (edit == nullptr) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "CSsSession::CreateRegObject pEdit is nulllptr";
    return nullptr;
  }
  MC_Reg_Obj_Record* records[1] = {edit->get_obj()};
  // A failed request is only logged: the object stays under the key, and the caller gets it all
  // the same.
  const int err = CoreRegisterObject(parent->get_key_name(), parent->get_key_id(), records[0]);
  MC_LOG(MC_LOG_INFO) << "[O][AnnoCreate][Step][1/1][register annotation][iErr:" << err << "] name:" << name
                      << ", type:" << type << ", key:" << parent->get_key_name();
  MC_LOG_OPER(MC_LOG_DEBUG) << "[O][AnnoCreate][Step][1/1][register annotation][iErr:" << err << "] name:" << name;
  SS_ANNO_LOG(MC_LOG_INFO) << "=== CSsSession::CreateRegObject Create Edit:" << name;
  edit->release_reference();  // the key holds its own
  // The caller gets no reference of its own; the pointer is good while the key keeps the object.
  return edit;
}

// Looks an object up by the name it must have. A nonzero page means an annotation, whose name
// needs its author; page 0 means a laser pointer. Finding and deleting differ only when the author
// is unknown, and for lasers.
MC_Reg_Edit* CSsSession::FindAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id, bool for_delete) {
  MC_Reg_Key* key = GetRootKey(sharer);
  if (key == nullptr || m_pConf == nullptr) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "CSsSession::GetAnnotEdit  sharerUserNo: " << SsU64(sharer)
                              << ", m_pConf: " << (m_pConf != nullptr ? 1 : 0);
    return nullptr;
  }
  std::string name;
  if (page_id != 0) {
    uint64_t author = 0;
    bool known = false;
    {
      std::lock_guard<std::mutex> hold(m_annoLock);
      // HandleRegObjInd records authors here by annotation id. The name cannot be built without
      // one, as the author is part of it.
      const auto found = m_annoOwners.find(annot_id);
      if (found != m_annoOwners.end()) {
        author = found->second;
        known = true;
      }
    }
    if (known) {
      MC_LOG(MC_LOG_DEBUG) << "[SESS]" << "==> search ann_id:" << annot_id << ", AnnotUserNo:" << SsU64(author);
    } else if (for_delete) {
      SS_ANNO_LOG(MC_LOG_ERROR) << "CSsSession::GetDeleteAnnotEdit search userNo fail dwAnnotID: " << annot_id;
      return nullptr;
    } else {
      // For a mere lookup the annotation is taken to be this user's own, since CreateAnnotEdit
      // names new ones after this user. A delete does not assume that and fails above.
      author = GetMyUserNo();
    }
    name = AnnotEditName(annot_id, author);
  } else {
    // Laser pointers are not deleted on this path, so DeleteAnnotEdit for page 0 can only remove a
    // queued entry.
    if (for_delete) return nullptr;
    name = LaserEditName(annot_id);
  }
  MC_Reg_Object* object = key->get_object(name.c_str());
  // The type is checked first because the cast below does not check it.
  if (object == nullptr || object->get_obj_type() != MC_REG_TYPE_EDIT) return nullptr;
  return static_cast<MC_Reg_Edit*>(object);
}

MC_Reg_Edit* CSsSession::GetAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) {
  return FindAnnotEdit(sharer, page_id, annot_id, false);
}

MC_Reg_Edit* CSsSession::GetDeleteAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) {
  return FindAnnotEdit(sharer, page_id, annot_id, true);
}

MC_Reg_Edit* CSsSession::CreateAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) {
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::CreateAnnotEdit() dwPageID:" << page_id << ", dwAnnotID:" << annot_id
                           << ", sharerUserNo:" << SsU64(sharer);
  MC_Reg_Key* key = nullptr;
  {
    // Looking for the key and queueing happen under one hold of the lock. If they were split,
    // CreateRootKey could store the key and empty the queue in between, and this edit would stay
    // queued.
    std::lock_guard<std::mutex> hold(m_annoLock);
    const auto found = m_RootKeyMap.find(sharer);
    if (found != m_RootKeyMap.end()) key = found->second;
    // Without the sharer's key the annotation has no place in the registry
    // yet: it waits for the key instead of never travelling.
    if (key == nullptr && m_pConf != nullptr) m_queuedEdits[sharer].emplace(page_id, annot_id);
  }
  if (key == nullptr) {
    SS_ANNO_LOG(MC_LOG_INFO) << "=== CSsSession::CreateAnnotEdit. no annotation key of the sharer yet, queued ID:"
                             << annot_id << ", PID:" << page_id;
    // Null here means queued, not failed; CreateQueuedEdits makes the object once the key exists.
    return nullptr;
  }
  // GetAnnotEdit takes the lock itself, so the block above has to end first.
  MC_Reg_Edit* existing = GetAnnotEdit(sharer, page_id, annot_id);
  if (existing != nullptr) {
    SS_ANNO_LOG(MC_LOG_INFO) << "=== CSsSession::CreateAnnotEdit. Annotation has been exist, ID:" << annot_id
                             << ", PID:" << page_id;
    return existing;
  }
  // A new annotation carries this user as its author, which is the name FindAnnotEdit falls back
  // to.
  const std::string name = page_id != 0 ? AnnotEditName(annot_id, GetMyUserNo()) : LaserEditName(annot_id);
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::CreateAnnotEdit() edit_name:" << name.c_str();
  MC_Reg_Edit* edit = CreateRegObject(key, "edit", name.c_str());
  // Listed at once, so that ClearAnno and ReloadAnnoFromCache cover the object without waiting for
  // the core's indication.
  if (edit != nullptr) ListObject(sharer, edit->get_obj_id());
  SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::CreateAnnotEdit() pAnnotEdit:" << (edit != nullptr ? 1 : 0);
  return edit;
}

// Tells the core first, while the object's name and id can still be read, and then takes the
// object out of its key. Callers must not use the object afterwards. Null is accepted and ignored.
void CSsSession::DeleteRegObject(MC_Reg_Object* object) {
  if (object == nullptr) return;
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::DeleteRegObject id:" << object->get_obj_id()
                           << ", name:" << object->get_obj_name();
  MC_Reg_Key* key = object->get_key();
  // Without a user handle the object is removed locally only. A failed request does not stop the
  // local removal either.
  if (key != nullptr && get_user_handle() != nullptr &&
      CoreDeleteObject(key->get_key_name(), key->get_key_id(), object->get_obj_name(), object->get_obj_id()) != 0) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "CSsSession::DeleteRegObject imcc_registry_delete_obj_request failed!";
  }
  if (key != nullptr) {
    key->delete_object(object);
    SS_ANNO_LOG(MC_LOG_INFO) << "Reg Object end";
  }
  SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::DeleteRegObject  ";
}

uint32_t CSsSession::DeleteAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) {
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::DeleteAnnotEdit() sharerUserNo:" << SsU64(sharer)
                           << ", dwPageID:" << page_id << ", dwAnnotID:" << annot_id;
  {
    // An annotation still waiting for the sharer's key leaves the queue:
    // nothing of it was sent.
    std::lock_guard<std::mutex> hold(m_annoLock);
    const auto found = m_queuedEdits.find(sharer);
    // Erasing returns 1 if the edit was still queued. Then there is no object to delete, and the
    // core needs no request.
    if (found != m_queuedEdits.end() && found->second.erase({page_id, annot_id}) != 0) {
      // An emptied set goes too, so an entry in the queue map means that something is waiting.
      if (found->second.empty()) m_queuedEdits.erase(found);
      return SS_OK;
    }
  }
  MC_Reg_Edit* edit = GetDeleteAnnotEdit(sharer, page_id, annot_id);
  if (edit == nullptr) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "<== CSsSession::DeleteAnnotEdit() pAnnotEdit:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  // Read before DeleteRegObject, after which the edit may no longer exist.
  const uint32_t obj_id = edit->get_obj_id();
  DeleteRegObject(edit);
  // Taken only now, so the core request inside DeleteRegObject ran without the lock.
  std::lock_guard<std::mutex> hold(m_annoLock);
  m_annoOwners.erase(annot_id);
  const auto list = m_AnnoListMap.find(sharer);
  if (list != m_AnnoListMap.end()) list->second.erase(obj_id);
  return SS_OK;
}

void CSsSession::SendEditData(uint64_t sharer, uint32_t page_id, uint32_t annot_id, const uint8_t* data,
                              uint32_t length, uint32_t begin, uint32_t end) {
  MC_Reg_Edit* edit = GetAnnotEdit(sharer, page_id, annot_id);
  // Nothing is created here. Data for an edit that is not there, for instance one still queued, is
  // dropped.
  if (edit == nullptr || data == nullptr || length == 0) return;
  SS_ANNO_LOG(MC_LOG_DEBUG) << "=== CSsSession::SendEditData, obj:" << edit->get_obj_name()
                            << ", dwAnnotId:" << annot_id << ", obj_id:" << edit->get_obj_id() << ", len:" << length;
  // The data is also kept in the local object, where ReloadAnnoFromCache finds it for a replay.
  edit->set_edit_data(data, length);
  // The sharer travels with the data; on receipt HandleEditUpdateInd takes it from
  // annotation_value.
  if (CoreEditUpdate(edit->get_permission(), edit->get_obj_id(), begin, end, data, length, sharer) != 0) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "=== CSsSession::SendEditData imcc_edit_update_request failed!";
  }
}

uint32_t CSsSession::UpdateAnnotInfo(uint64_t, uint32_t, const uint8_t*, uint16_t) { return SS_OK; }

// ---------------------------------------------------------------------------
// Annotation begin and end, users and the cache.

uint32_t CSsSession::OnAnnoBegin(uint64_t sharer, uint32_t clear) {
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::OnAnnoBegin() bClear:" << clear;
  // Exactly 1 clears; any other value leaves the annotations in place.
  if (clear == 1) ClearAnno(sharer);
  return SS_OK;
}

uint32_t CSsSession::OnAnnoEnd(uint64_t sharer, uint32_t clear) {
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::OnAnnoEnd() bClear:" << clear;
  if (clear == 1) ClearAnno(sharer);
  return SS_OK;
}

// Deletes the sharer's listed objects but keeps the root key, so new annotations can follow
// without a new registration.
void CSsSession::ClearAnno(uint64_t sharer) {
  SS_ANNO_LOG(MC_LOG_INFO) << "ClearAnno In, shaerUserNo :" << SsU64(sharer);
  MC_Reg_Key* key = nullptr;
  std::set<uint32_t> ids;
  {
    std::lock_guard<std::mutex> hold(m_annoLock);
    // Comes before the checks, because a sharer with queued edits typically has no root key yet
    // and would otherwise return with the queue intact.
    m_queuedEdits.erase(sharer);
    const auto root = m_RootKeyMap.find(sharer);
    const auto list = m_AnnoListMap.find(sharer);
    if (root == m_RootKeyMap.end() || list == m_AnnoListMap.end()) return;
    key = root->second;
    // Takes the ids out and leaves an empty set behind, so the sharer stays known to the list map.
    ids.swap(list->second);
    m_annoOwners.clear();
  }
  if (key == nullptr) return;
  // Runs without the lock. The low half of the id is the object's index: 0x00120003 gives 3.
  // DeleteRegObject ignores a null object.
  for (uint32_t id : ids) DeleteRegObject(key->get_object_at(static_cast<uint16_t>(id & 0xFFFFu)));
}

// Enters the sharer in two sets. The first says who annotates now and is undone by RemoveAnnoUser;
// the history stays, so that CleanAnnoUsers still reaches the root keys of sharers who have left.
void CSsSession::AddAnnoUser(uint64_t sharer) {
  MC_LOG(MC_LOG_INFO) << "[T120]-[CONF][" << get_obj_key() << "]" << "AddAnnoUser. sharerUserNo:" << SsU64(sharer);
  std::lock_guard<std::mutex> hold(m_annoLock);
  m_AnnoUserSet.insert(sharer);
  m_AnnoUserHistory.insert(sharer);
}

// Stops live updates for this sharer only. The root key, the listed objects and the history
// remain.
void CSsSession::RemoveAnnoUser(uint64_t sharer) {
  MC_LOG(MC_LOG_INFO) << "[T120]-[CONF][" << get_obj_key() << "]" << "RemoveAnnoUser. sharerUserNo:" << SsU64(sharer);
  std::lock_guard<std::mutex> hold(m_annoLock);
  m_AnnoUserSet.erase(sharer);
}

void CSsSession::CleanAnnoUsers() {
  std::set<uint64_t> history;
  {
    std::lock_guard<std::mutex> hold(m_annoLock);
    // The swap empties the history and gives a private copy to walk, as both calls in the loop
    // take the lock themselves.
    history.swap(m_AnnoUserHistory);
  }
  for (uint64_t sharer : history) {
    DestoryRootKey(sharer);
    RemoveAnnoUser(sharer);
  }
}

// Replays the stored data of the sharer's edits to the component. This makes up for updates that
// HandleEditUpdateInd stored without passing on while the sharer was not an annotation user.
void CSsSession::ReloadAnnoFromCache(uint64_t sharer) {
  const std::set<uint32_t> ids = GetAnnoList(sharer);
  {
    std::lock_guard<std::mutex> hold(m_annoLock);
    if (m_AnnoListMap.count(sharer) == 0) return;
  }
  SS_ANNO_LOG(MC_LOG_INFO) << "sharerUserNo:" << SsU64(sharer);
  if (m_pConf == nullptr || m_pComponent == nullptr) return;
  for (uint32_t id : ids) {
    // The list holds ids, not pointers, so each object is looked up again; those gone meanwhile,
    // or still without data, are skipped.
    MC_Reg_Object* object = m_pConf->get_edit_by_id(id);
    SS_ANNO_LOG(MC_LOG_DEBUG) << "itor:" << id << ", pEdit:" << (object != nullptr ? 1 : 0);
    if (object == nullptr) continue;
    MC_Reg_Obj_Record* record = object->get_obj();
    if (record == nullptr || record->data == nullptr || record->data_length == 0) continue;
    // A copy: the component may change the registry while it handles it.
    const std::string name = object->get_obj_name();
    const std::vector<uint8_t> data(record->data, record->data + record->data_length);
    SS_ANNO_LOG(MC_LOG_DEBUG) << "data=" << (data.empty() ? 0 : 1) << ", data_length=" << data.size();
    // The last two arguments are 1 for a replay, whereas HandleEditUpdateInd passes 0 for both.
    m_pComponent->HandleAnnoUpdate(sharer, name.c_str(), data.data(), static_cast<uint32_t>(data.size()), 1, 1);
  }
}

// ---------------------------------------------------------------------------
// Registry indications.

void CSsSession::HandleRegKeyInd(const IMCC_Key_Indication* msg) {
  if (msg == nullptr) return;
  const std::string name = SsBoundedName(msg->key_name, sizeof(msg->key_name));
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::HandleRegKeyInd, Name:" << name.c_str() << ", ID:" << msg->key_id;
  if (m_pConf == nullptr) return;
  MC_Reg_Key* key = SsFindKey(m_pConf, name.c_str());
  if (key != nullptr) {
    // A key created here before the core gave it an id has 0 and takes the indicated one; an id
    // already set is kept.
    if (key->get_key_id() == 0) key->set_key_id(msg->key_id);
    SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::HandleRegKeyInd.";
    return;
  }
  update_obj_base_id(msg->key_id);
  const std::vector<std::string> parts = split_key_name(name.c_str(), "/");
  SS_ANNO_LOG(MC_LOG_INFO) << "register_key_ind. size:" << static_cast<uint32_t>(parts.size());
  uint64_t sharer = 0;
  if (parts.size() >= 2) {
    // In a path such as /S/ShAnnotation_123_5/Page1 the second part is the annotation key. It
    // splits into the tag, 123 as the sharer and 5 as the document.
    const std::vector<std::string> pieces = split_key_name(parts[1].c_str(), "_");
    if (pieces.size() > 2) {
      unsigned int doc = 0;
      // A number that does not parse becomes 0 and the handling goes on; the same holds for the
      // sharer below.
      if (sscanf(pieces[2].c_str(), "%u", &doc) != 1) doc = 0;
      unsigned long long user = 0;
      if (sscanf(pieces[1].c_str(), "%llu", &user) != 1) {
        SS_ANNO_LOG(MC_LOG_ERROR) << "CSsSession::HandleRegKeyInd. parse sharerUserNo failed, char: "
                                  << pieces[1].c_str();
        user = 0;
      }
      sharer = user;
      // Done before the path is walked, so the levels this call creates are found there and not
      // made twice.
      CreateRootKey(sharer, msg->key_id, doc);
      if (m_pComponent != nullptr) m_pComponent->SH_UpdateDocId(sharer, doc);
    }
  }
  // Every level of the path, then the key itself, with the indicated id.
  std::string path;
  MC_Reg_Key* made = nullptr;
  for (size_t i = 0; i < parts.size(); ++i) {
    path += "/" + parts[i];
    SS_ANNO_LOG(MC_LOG_DEBUG) << "register_key_ind. key_name[" << static_cast<uint32_t>(i) << "]=" << path.c_str();
    // Levels that exist already, among them those CreateRootKey has just made, keep their ids and
    // are left alone.
    if (SsFindKey(m_pConf, path.c_str()) != nullptr) continue;
    // Only the last level gets the indicated id. The others start with 0, which a later indication
    // or confirmation for that level can replace.
    MC_Reg_Key* created = m_pConf->create_key(path.c_str(), i + 1 == parts.size() ? msg->key_id : 0);
    if (created == nullptr) continue;
    if (i + 1 == parts.size()) {
      made = created;
    } else {
      // The reference for an intermediate level is not needed here; only the last one is kept for
      // the map.
      created->release_reference();
    }
  }
  if (made != nullptr) {
    made->set_permission(msg->permission);
    made->set_monitor_channel(static_cast<uint8_t>(msg->monitor_channel));
    made->set_owner(msg->owner_node_id);
    bool took = false;
    if (strstr(name.c_str(), kSsAnnoKeyTag) != nullptr) {
      std::lock_guard<std::mutex> hold(m_annoLock);
      // If the map accepts the key, the reference from create_key passes to it. If CreateRootKey
      // has already stored one for the sharer, or the key is not an annotation key, that reference
      // is released below.
      took = m_RootKeyMap.emplace(sharer, made).second;
    }
    if (took) {
      SS_ANNO_LOG(MC_LOG_INFO) << "insert m_RootKeyMap sharerUserNo=" << SsU64(sharer) << ", unRegkey=" << name.c_str();
    } else {
      made->release_reference();
    }
  }
  SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::HandleRegKeyInd.";
}

// Applies the core's answer to a key registered from here: a refused key leaves the tree, an
// accepted one gets its id if it had none.
void CSsSession::HandleRegKeyCfm(const IMCC_Key_Confirm* msg) {
  if (msg == nullptr || m_pConf == nullptr) return;
  const std::string name = SsBoundedName(msg->key_name, sizeof(msg->key_name));
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::HandleRegKeyCfm, Name:" << name.c_str();
  MC_Reg_Key* key = SsFindKey(m_pConf, name.c_str());
  if (key != nullptr) {
    update_obj_base_id(msg->key_id);
    // 18: the key was registered already, which is as good as done.
    if (msg->result != 0 && msg->result != 18) {
      if (key->get_parent() != nullptr) key->get_parent()->delete_sub_key(key);
    } else if (key->get_key_id() == 0) {
      key->set_key_id(msg->key_id);
    }
  }
  SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::HandleRegKeyCfm.";
}

void CSsSession::HandleDeleteKeyInd(const IMCC_Key_Record* msg) {
  if (msg == nullptr || m_pConf == nullptr) return;
  const std::string name = SsBoundedName(msg->key_name, sizeof(msg->key_name));
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::HandleDeleteKeyInd, Name:" << name.c_str();
  MC_Reg_Key* key = m_pConf->get_key(name.c_str(), msg->key_id);
  // The name may be unknown here while the id is known, so the id alone is tried second. An id of
  // 0 is not searched for, as unnumbered keys carry it.
  if (key == nullptr && msg->key_id != 0) key = m_pConf->get_key_by_id(msg->key_id);
  if (key == nullptr || key == m_pConf) return;
  // Copied before the key leaves its parent, since the sharer is parsed from the name afterwards
  // and the key may be gone by then.
  const std::string key_name = key->get_key_name();
  if (key->get_parent() != nullptr) key->get_parent()->delete_sub_key(key);
  uint64_t sharer = 0;
  uint32_t doc = 0;
  if (!ParseSharerDoc(key_name.c_str(), &sharer, &doc)) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "catch exception";
    return;
  }
  SS_ANNO_LOG(MC_LOG_INFO) << "docId:" << doc;
  std::lock_guard<std::mutex> hold(m_annoLock);
  // Only the list goes. The entry in m_RootKeyMap keeps its reference until DestoryRootKey, which
  // then finds the key without a parent.
  m_AnnoListMap.erase(sharer);
}

// Handles new objects, both peers' and this node's own coming back. An unknown edit is created
// locally; a known annotation or laser is taken as confirmed and announced to the component
// through OnRegAnnot.
void CSsSession::HandleRegObjInd(const IMCC_Obj_Indication* msg) {
  if (msg == nullptr) return;
  const std::string key_name = SsBoundedName(msg->key_name, sizeof(msg->key_name));
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::HandleRegObjInd. Obj Number:" << msg->number_of_objects
                           << ", Key Name:" << key_name.c_str() << ", Key ID:" << msg->key_id;
  if (m_pConf == nullptr || msg->objects == nullptr || msg->number_of_objects == 0) return;
  for (uint16_t i = 0; i < msg->number_of_objects; ++i) {
    const MC_Reg_Obj_Record* record = msg->objects[i];
    if (record == nullptr) continue;
    const std::string name = SsBoundedName(record->name, sizeof(record->name));
    uint32_t annot_id = 0;
    uint64_t author = 0;
    if (EditNameKind(name.c_str()) == 1) {
      if (ParseAnnotName(name.c_str(), &annot_id, &author)) {
        SS_ANNO_LOG(MC_LOG_INFO) << "=== CSsSession::HandleRegObjInd. parse annotID:" << annot_id
                                 << ", userNo: " << SsU64(author);
        std::lock_guard<std::mutex> hold(m_annoLock);
        // Recorded before the object is looked up, so the author is known even if the steps below
        // give up. The first author seen for an id stays, as emplace does not overwrite.
        m_annoOwners.emplace(annot_id, author);
      } else {
        SS_ANNO_LOG(MC_LOG_WARNING) << "=== CSsSession::HandleRegObjInd. parse annotID failed msg->objects[i]->obj_name: "
                                    << name.c_str();
      }
    }
    MC_Reg_Object* existing = m_pConf->get_object_by_name(msg->key_id, name.c_str());
    if (existing == nullptr || existing->get_obj_type() != MC_REG_TYPE_EDIT) {
      MC_Reg_Key* parent = m_pConf->get_key_by_id(msg->key_id);
      if (parent == nullptr) {
        SS_ANNO_LOG(MC_LOG_ERROR) << "=== CSsSession::HandleRegObjInd. Null Parent Key!";
        continue;
      }
      SS_ANNO_LOG(MC_LOG_INFO) << "=== CSsSession::HandleRegObjInd. object " << name.c_str()
                               << " has been registered by the sender:" << record->owner;
      if (record->type != MC_REG_TYPE_EDIT) continue;
      const uint64_t sharer = GetSharerUserNoByKey(parent->get_key_name());
      // Annotations and lasers go under the key stored for the sharer, if there is one; other
      // edits, or those of a sharer without an entry, go under the key named in the message.
      MC_Reg_Key* annot_key = EditNameKind(name.c_str()) != 0 ? GetRootKey(sharer) : nullptr;
      MC_Reg_Edit* edit = new (std::nothrow) MC_Reg_Edit(annot_key != nullptr ? annot_key : parent, record);
      if (edit == nullptr) {
        SS_ANNO_LOG(MC_LOG_ERROR) << "new failed";
        continue;
      }
      // Under the fallback parent the object is not listed yet; its first update lists it in
      // HandleEditUpdateInd.
      if (annot_key != nullptr) ListObject(sharer, edit->get_obj_id());
      edit->release_reference();
    } else if (EditNameKind(name.c_str()) != 0) {
      uint64_t sharer = 0;
      if (!ParseSharer(key_name.c_str(), &sharer)) {
        SS_ANNO_LOG(MC_LOG_ERROR) << "ParseKeyName failed, keyname: " << key_name.c_str();
        // Leaves the whole message, not just this object: the key name is common to all its
        // objects.
        return;
      }
      OnRegAnnot(sharer, static_cast<MC_Reg_Edit*>(existing));
    }
    SS_ANNO_LOG(MC_LOG_INFO) << "<== CSsSession::HandleRegObjInd";
  }
}

void CSsSession::OnRegAnnot(uint64_t sharer, MC_Reg_Edit* edit) {
  if (edit == nullptr) return;
  // Marks the edit as confirmed before the component is handed the pointer.
  edit->obj_reg_cfmed.store(true);
  const std::string name = edit->get_obj_name();
  const uint32_t annot_id = EditNameId(name.c_str());
  const uint32_t obj_id = edit->get_obj_id();
  SS_ANNO_LOG(MC_LOG_INFO) << "==> CSsSession::OnRegAnnot... dwAnnotID:" << annot_id << ", Name:" << name.c_str()
                           << ", Obj ID:" << obj_id << ", shareUserNo:" << SsU64(sharer);
  if (m_pComponent != nullptr) {
    // The last argument is 1 for a laser pointer and 0 for an annotation.
    m_pComponent->HandleAnnoAdd(sharer, edit, annot_id, nullptr, EditNameKind(name.c_str()) == 2 ? 1 : 0);
  }
  // Covers objects that were not listed on creation; for the others the set makes it a repeat
  // without effect.
  ListObject(sharer, obj_id);
}

void CSsSession::HandleRegObjCfm(const IMCC_Obj_Confirm* msg) {
  if (msg == nullptr || m_pConf == nullptr || msg->objects == nullptr) return;
  for (uint16_t i = 0; i < msg->number_of_objects; ++i) {
    const IMCC_Obj_Confirm_Entry& entry = msg->objects[i];
    const std::string name = SsBoundedName(entry.obj_name, sizeof(entry.obj_name));
    MC_Reg_Object* object = m_pConf->get_object_by_name(msg->key_id, name.c_str());
    if (object == nullptr) continue;
    // 20: registered already, as good as done.
    if (entry.result != 0 && entry.result != 20) {
      // The core refused the object, so the local copy goes too. No delete request is sent, as
      // there is nothing registered to delete.
      if (object->get_key() != nullptr) object->get_key()->delete_object(object);
    } else if (object->get_obj_id() == 0) {
      // Fills in only a missing id. Objects from CreateRegObject have a nonzero id from the start
      // and keep it.
      object->set_obj_id(entry.obj_id);
    }
  }
}

// Follows a deletion that the core reports, so no request is sent back. The component hears of it
// first, then the lists are cleaned, and the object itself goes last.
void CSsSession::HandleDeleteObjInd(const IMCC_Deleted_Object* msg) {
  if (msg == nullptr || m_pConf == nullptr) return;
  MC_Reg_Object* object = m_pConf->get_object_by_id(msg->obj_id);
  if (object == nullptr || object->get_key() == nullptr) return;
  const char* raw_name = object->get_obj_name();
  if (raw_name == nullptr) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "=== CSsSession::handle_msg_reg_delete_obj_ind. Name is null!";
  }
  // A copy, so the name does not depend on the object while the component handles the deletion.
  const std::string name = raw_name != nullptr ? raw_name : "";
  const int kind = EditNameKind(name.c_str());
  if (object->get_obj_type() == MC_REG_TYPE_EDIT && kind != 0 && m_pComponent != nullptr) {
    const std::string key_name = SsBoundedName(msg->key_name, sizeof(msg->key_name));
    uint64_t sharer = 0;
    if (!ParseSharer(key_name.c_str(), &sharer)) {
      SS_ANNO_LOG(MC_LOG_ERROR) << "ParseKeyName failed, keyname: " << key_name.c_str();
      return;
    }
    const uint32_t annot_id = EditNameId(name.c_str());
    // Called without the lock, so the component may call back into the session. An error is
    // logged, but the deletion continues.
    const uint32_t ret = m_pComponent->HandleAnnoDelete(sharer, annot_id, kind == 2 ? 1 : 0);
    if (ret != 0) {
      SS_ANNO_LOG(MC_LOG_ERROR) << "CSsSession::HandleDeleteObjInd()... DeleteAnnot failed. annot_id = " << annot_id
                                << ",ret:" << ret;
    }
    std::lock_guard<std::mutex> hold(m_annoLock);
    m_annoOwners.erase(annot_id);
    const auto list = m_AnnoListMap.find(sharer);
    if (list != m_AnnoListMap.end()) list->second.erase(msg->obj_id);
  }
  // Also reached for objects that are no annotation and when there is no component: the object is
  // removed in each of these cases.
  object->get_key()->delete_object(object);
}

// Stores a peer's new data first and passes it on second, so that the stored state is current
// whether or not the component is told.
void CSsSession::HandleEditUpdateInd(const IMCC_Edit_Update* msg) {
  if (msg == nullptr || m_pConf == nullptr || m_pComponent == nullptr) return;
  MC_Reg_Object* object = m_pConf->get_edit_by_id(msg->edit_id);
  if (object == nullptr || object->get_obj_type() != MC_REG_TYPE_EDIT) return;
  const uint64_t sharer = msg->annotation_value;
  MC_Reg_Edit* edit = static_cast<MC_Reg_Edit*>(object);
  if (!edit->set_edit_data(msg->edit_data, msg->edit_data_length)) {
    SS_ANNO_LOG(MC_LOG_ERROR) << "new failed";
    return;
  }
  // Listed even when the sharer is not annotating here, since ReloadAnnoFromCache replays only
  // what is listed.
  ListObject(sharer, msg->edit_id);
  // The data stays stored and can be replayed once the sharer becomes an annotation user.
  if (!IsAnnoUser(sharer)) return;
  const std::string name = edit->get_obj_name();
  SS_ANNO_LOG(MC_LOG_DEBUG) << "=== CSsSession::HandleEditUpdateInd edit_name = " << name.c_str()
                            << ", edit_len = " << msg->edit_data_length;
  m_pComponent->HandleAnnoUpdate(sharer, name.c_str(), msg->edit_data, msg->edit_data_length, 0, 0);
}

// ---------------------------------------------------------------------------
// Core requests.

int CSsSession::CoreRegisterKey(const char* key_name, uint32_t permission, uint32_t monitor, uint32_t owner) {
  // All core requests go out under this session's user handle, and callers take any nonzero result
  // as a failure.
  return imcc_registry_register_key_request(get_user_handle(), key_name, permission, monitor, owner);
}

int CSsSession::CoreRegisterObject(const char* key_name, uint16_t key_id, MC_Reg_Obj_Record* record) {
  // The request takes an array of records; the count of 1 passed below must match this array.
  MC_Reg_Obj_Record* records[1] = {record};
  return imcc_registry_register_obj_request(get_user_handle(), key_name, key_id, 1, records);
}

int CSsSession::CoreDeleteObject(const char* key_name, uint16_t key_id, const char* obj_name, uint32_t obj_id) {
  return imcc_registry_delete_obj_request(get_user_handle(), key_name, key_id, obj_name, obj_id);
}

int CSsSession::CoreEditUpdate(uint32_t permission, uint32_t edit_id, uint32_t begin, uint32_t end,
                               const uint8_t* data, uint32_t length, uint64_t sharer) {
  return imcc_edit_update_request(get_user_handle(), permission, 0, edit_id, begin, end, data, length, sharer, 0);
}
