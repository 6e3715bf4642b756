/*
 * Keeps a tree of named keys with their objects in memory and finds entries by path, by name or by
 * numeric id. An object without an id waits in its key's pending list until set_obj_id moves it to
 * an indexed slot, and a key with an id is also entered in a table at the root. A key holds
 * references on its sub keys and objects, while the root's table and the links back to the parent
 * hold none, so these must be cleared before a key goes. Teardown therefore empties a key while
 * its parent link still leads to the root. The tree methods take no lock of their own.
 */
#include "dataconf/mcs/mc_registry.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

// Read when a key or an object is constructed, so the engine has to be set before the tree is
// built; one set later is passed only to entries made after it.
std::atomic<MC_Server_Engine*> g_registry_engine{nullptr};

const char kPathDelimiters[] = "\\/";

// Copies at most capacity - 1 characters and terminates the text: with a capacity of 8,
// "abcdefghij" becomes "abcdefg". A null source gives an empty text. The capacity must be at least
// 1.
void copy_text(char* to, uint32_t capacity, const char* from) {
  to[0] = '\0';
  if (from == nullptr) return;
  const errno_t ret = strncpy_s(to, capacity, from, strnlen(from, capacity - 1));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

// Copies the common fields and the type's own small fields; the data block
// is copied by the caller.
void copy_record_fields(MC_Reg_Obj_Record* to, const MC_Reg_Obj_Record* from) {
  to->type = from->type;
  copy_text(to->name, sizeof(to->name), from->name);
  to->owner = from->owner;
  to->obj_id = from->obj_id;
  to->flags = from->flags;
  to->extra = from->extra;
  to->text_kind = from->text_kind;
  to->text_value = from->text_value;
  copy_text(to->text, sizeof(to->text), from->text);
  to->value16 = from->value16;
  to->value32 = from->value32;
  to->byte_a = from->byte_a;
  to->byte_b = from->byte_b;
}

// A private copy of `length` bytes in the record; false (record empty) when
// it cannot be had.
bool copy_record_data(MC_Reg_Obj_Record* to, const uint8_t* data, uint32_t length) {
  // The old block goes before the new bytes are copied, so data must not point into this same
  // record. set_value and set_edit_data go through a scratch record for that reason.
  delete[] to->data;
  to->data = nullptr;
  to->data_length = 0;
  if (data == nullptr || length == 0) return true;
  uint8_t* copy = new (std::nothrow) uint8_t[length];
  if (copy == nullptr) return false;
  memcpy(copy, data, length);
  to->data = copy;
  to->data_length = length;
  return true;
}

MC_Server_Engine* registry_engine() { return g_registry_engine.load(); }

}  // namespace

void mc_set_registry_engine(MC_Server_Engine* engine) { g_registry_engine.store(engine); }

MC_Server_Engine* mc_registry_engine() { return g_registry_engine.load(); }

// ---- MC_Reg_Key -----------------------------------------------------------------------------

MC_Reg_Key::MC_Reg_Key(MC_Reg_Key* parent, const char* name, uint16_t key_id)
    : MC_Timer(registry_engine()), m_key_id(key_id) {
  copy_text(m_name, sizeof(m_name), name);
  // The object key is only a label for log lines: a long name is cut to
  // what the key holds after its prefix.
  char key[MC_OBJECT_KEY_SIZE];
  // sizeof("key_") is 5 because it counts the terminator, so prefix, cut name and terminator
  // together just fill the buffer.
  constexpr int kNameInKey = static_cast<int>(sizeof(key) - sizeof("key_"));
  (void)snprintf(key, sizeof(key), "key_%.*s", kNameInKey, m_name);
  set_obj_key(key);
  log_line(MC_LOG_DEBUG, "create...");
  // Done last, because the parent may enter the key in the root's id table and the key must have
  // its name and id by then.
  if (parent != nullptr) parent->add_sub_key(this);
}

// Sub keys are cleared before they are released. One that is still referenced elsewhere then
// survives as an empty key without a link to this parent.
MC_Reg_Key::~MC_Reg_Key() {
  delete_all_objects();
  while (!m_sub_keys.is_empty()) {
    MC_Reg_Key* key = m_sub_keys.remove_head();
    if (key == nullptr) continue;
    key->clear_key();
    key->release_reference();
  }
  m_parent = nullptr;
  m_user_h = nullptr;
  log_line(MC_LOG_DEBUG, "delete...");
}

void MC_Reg_Key::log_line(int32_t level, const char* text) {
  MC_LOG(level) << "[T120][" << get_obj_key() << "]" << text;
}

// Climbs to the key without a parent. That need not be a root, for instance in a subtree already
// cut off, so callers test the result for null.
MC_Reg_Root* MC_Reg_Key::top_root() {
  MC_Reg_Key* top = this;
  while (top->m_parent != nullptr) top = top->m_parent;
  return top->as_root();
}

void MC_Reg_Key::add_sub_key(MC_Reg_Key* key) {
  if (key == nullptr) return;
  // The list's reference is taken before the insertion and given back if that fails; the key then
  // keeps no parent.
  key->add_reference();
  if (!m_sub_keys.add_tail(key)) {
    key->release_reference();
    return;
  }
  // The parent link must be set before top_root is called, which otherwise stops at the new key
  // and never reaches the root's table.
  key->m_parent = this;
  if (key->m_key_id != 0) {
    MC_Reg_Root* root = top_root();
    if (root != nullptr) root->enter_key_id(key);
  }
}

// An id can be given once: a call on a key that has one, or with id 0, changes nothing. The root's
// table thus does not keep an old entry for a renumbered key.
void MC_Reg_Key::set_key_id(uint16_t key_id) {
  if (m_key_id != 0 || key_id == 0) return;
  m_key_id = key_id;
  MC_Reg_Root* root = top_root();
  if (root != nullptr) root->enter_key_id(this);
}

// Compares with the whole stored name, ignoring case. create_key stores full paths, so below "/a"
// the child is found as "/a/b" and not as "b".
MC_Reg_Key* MC_Reg_Key::find_sub_key(const char* path) const {
  MC_POSITION pos = m_sub_keys.start_position();
  MC_Reg_Key* key = nullptr;
  while (pos != nullptr && m_sub_keys.get_next(pos, key) != 0) {
    if (key != nullptr && strcasecmp(key->m_name, path) == 0) return key;
  }
  return nullptr;
}

// Looks through the pending objects first and then the indexed ones, so a pending object hides an
// indexed one whose name differs at most in case.
MC_Reg_Object* MC_Reg_Key::get_object(const char* name) const {
  if (name == nullptr) return nullptr;
  MC_POSITION pos = m_pending.start_position();
  MC_Reg_Object* object = nullptr;
  while (pos != nullptr && m_pending.get_next(pos, object) != 0) {
    if (object != nullptr && strcasecmp(object->get_obj_name(), name) == 0) return object;
  }
  for (int32_t i = 0; i < m_objects.size(); ++i) {
    object = m_objects.get_at(i);
    if (object != nullptr && strcasecmp(object->get_obj_name(), name) == 0) return object;
  }
  return nullptr;
}

// Indexes count from 1, as in the low half of an object id. Index 0 and indexes past the table
// give null, and so does an empty slot.
MC_Reg_Object* MC_Reg_Key::get_object_at(uint16_t index) const {
  if (index == 0 || index > m_objects.size()) return nullptr;
  return m_objects.get_at(index - 1);
}

// Makes the slot exist and be empty, growing the table beyond the index to save later resizes. An
// object already there is dropped with its reference. False means the table could not grow, and
// then nothing has changed.
bool MC_Reg_Key::make_slot(uint16_t index) {
  if (m_objects.size() < index && !m_objects.set_size(index + MC_ARRAY_GROW_STEP)) return false;
  MC_Reg_Object* previous = m_objects.get_at(index - 1);
  if (previous != nullptr) {
    m_objects.set_at(index - 1, nullptr);
    // The occupant may live on elsewhere: it must not point at a key that
    // no longer holds it.
    if (previous->get_key() == this) previous->detach_obj();
    previous->release_reference();
  }
  return true;
}

void MC_Reg_Key::store_at(uint16_t index, MC_Reg_Object* object) { m_objects.set_at(index - 1, object); }

void MC_Reg_Key::add_object(MC_Reg_Object* object) {
  if (object == nullptr) return;
  const uint32_t obj_id = object->get_obj_id();
  if (obj_id != 0) {
    // The low 16 bits of the id are the slot number: 0x00030005 belongs in slot 5, which store_at
    // puts at position 4.
    const uint16_t index = static_cast<uint16_t>(obj_id & 0xFFFFu);
    if (index == 0 || !make_slot(index)) return;
    object->add_reference();
    store_at(index, object);
    return;
  }
  // Objects without an id are kept in the pending list, where they can be found by name until
  // set_obj_id is called.
  object->add_reference();
  if (!m_pending.add_tail(object)) object->release_reference();
}

void MC_Reg_Key::assign_object_index(MC_Reg_Object* object) {
  if (object == nullptr) return;
  const uint16_t index = static_cast<uint16_t>(object->get_obj_id() & 0xFFFFu);
  // An id without an index names no slot: the object stays pending rather
  // than losing the reference the list holds.
  if (index == 0) return;
  MC_POSITION pos = m_pending.start_position();
  MC_Reg_Object* entry = nullptr;
  while (pos != nullptr && m_pending.get_next(pos, entry) != 0) {
    if (entry != object) continue;
    // If the table cannot grow, the object stays in the pending list and keeps its reference.
    if (!make_slot(index)) return;
    m_pending.remove_at(pos);
    // No reference is added here: the one the pending list held passes to the slot.
    store_at(index, object);
    return;
  }
}

void MC_Reg_Key::remove_object(MC_Reg_Object* object) {
  if (object == nullptr) return;
  const uint32_t obj_id = object->get_obj_id();
  const uint16_t index = static_cast<uint16_t>(obj_id & 0xFFFFu);
  if (obj_id != 0) {
    // The slot counts only if it holds this very object. One that has an id but could not be given
    // a slot is still pending, so the search goes on in the list below.
    if (index != 0 && index <= m_objects.size() && m_objects.get_at(index - 1) == object) {
      m_objects.set_at(index - 1, nullptr);
      object->release_reference();
      return;
    }
  }
  MC_POSITION pos = m_pending.start_position();
  MC_Reg_Object* entry = nullptr;
  while (pos != nullptr && m_pending.get_next(pos, entry) != 0) {
    if (entry == object) {
      m_pending.remove_at(pos);
      object->release_reference();
      return;
    }
  }
}

void MC_Reg_Key::delete_object(MC_Reg_Object* object) {
  if (object == nullptr) return;
  // Detached first, because remove_object may release the last reference and end the object.
  object->detach_obj();
  remove_object(object);
}

void MC_Reg_Key::delete_sub_key(MC_Reg_Key* key) {
  if (key == nullptr) return;
  MC_POSITION pos = m_sub_keys.start_position();
  MC_Reg_Key* entry = nullptr;
  while (pos != nullptr && m_sub_keys.get_next(pos, entry) != 0) {
    if (entry != key) continue;
    m_sub_keys.remove_at(pos);
    // Cleared after it has left the list but while its own parent link still stands, so its ids
    // can be taken out of the root's table.
    key->clear_key();
    key->release_reference();
    return;
  }
}

void MC_Reg_Key::delete_all_objects() {
  for (int32_t i = 0; i < m_objects.size(); ++i) {
    MC_Reg_Object* object = m_objects.get_at(i);
    if (object == nullptr) continue;
    // The slot is emptied before the release, so the table does not hold a pointer to an object
    // that may just have ended.
    m_objects.set_at(i, nullptr);
    object->detach_obj();
    object->release_reference();
  }
  m_objects.set_size(0);
  while (!m_pending.is_empty()) {
    MC_Reg_Object* object = m_pending.remove_head();
    if (object == nullptr) continue;
    object->detach_obj();
    object->release_reference();
  }
}

// Empties the key from the bottom up: each sub key clears its own contents first. The parent link
// must still be intact, because the way to the root's id table leads over it.
void MC_Reg_Key::release_contents() {
  delete_all_objects();
  while (!m_sub_keys.is_empty()) {
    MC_Reg_Key* key = m_sub_keys.remove_head();
    if (key == nullptr) continue;
    key->clear_key();
    key->release_reference();
  }
  MC_Reg_Root* root = top_root();
  // The table holds plain pointers, so an entry left behind would outlive the key.
  if (root != nullptr && root != this && m_key_id != 0) root->clear_key_id(m_key_id, this);
}

// Returns the first handle found from the given key upwards, so a handle set on one key serves the
// keys below it that have none.
IMCC_User_Handle MC_Reg_Key::nearest_user_handle(const MC_Reg_Key* from) const {
  for (const MC_Reg_Key* key = from; key != nullptr; key = key->m_parent) {
    if (key->m_user_h != nullptr) return key->m_user_h;
  }
  return nullptr;
}

void MC_Reg_Key::delete_key(int send_request) {
  add_reference();  // the parent's release below must not end the key mid-way
  release_contents();
  m_component_word = 0;
  MC_Reg_Key* parent = m_parent;
  if (parent != nullptr) {
    // The search starts at the parent, so a handle on the deleted key itself is not used. It also
    // has to come before the parent link is cut.
    IMCC_User_Handle user = nearest_user_handle(parent);
    if (user != nullptr && send_request != 0) imcc_registry_delete_key_request(user, m_name, m_key_id);
    m_parent = nullptr;
    MC_POSITION pos = parent->m_sub_keys.start_position();
    MC_Reg_Key* entry = nullptr;
    while (pos != nullptr && parent->m_sub_keys.get_next(pos, entry) != 0) {
      if (entry != this) continue;
      parent->m_sub_keys.remove_at(pos);
      // Gives back the parent's reference. The one added at the top keeps the key valid until the
      // last line.
      release_reference();
      break;
    }
  }
  release_reference();
}

// Counterpart of delete_key for a key its holder has already taken off the list: it sends no
// request and releases no reference. The parent link goes last, since release_contents needs it.
void MC_Reg_Key::clear_key() {
  release_contents();
  m_parent = nullptr;
  m_component_word = 0;
}

// ---- MC_Reg_Root ----------------------------------------------------------------------------

MC_Reg_Root::MC_Reg_Root() : MC_Reg_Key(nullptr, nullptr, 0) {}

MC_Reg_Root::~MC_Reg_Root() { m_key_table.set_size(0); }

// Puts the key at position id - 1 without taking a reference; a later key with the same id
// replaces it. If the table cannot grow, the key can still be found by path but not by id.
void MC_Reg_Root::enter_key_id(MC_Reg_Key* key) {
  const uint16_t id = key->get_key_id();
  if (id == 0) return;
  if (m_key_table.size() < id && !m_key_table.set_size(id + MC_ARRAY_GROW_STEP)) return;
  m_key_table.set_at(id - 1, key);
}

void MC_Reg_Root::clear_key_id(uint16_t key_id, const MC_Reg_Key* key) {
  if (key_id == 0 || key_id > m_key_table.size()) return;
  // Only the key's own entry: another key may have been given the id since.
  if (m_key_table.get_at(key_id - 1) == key) m_key_table.set_at(key_id - 1, nullptr);
}

// Creates only the last part of a path. For "a\b" the key "/a" must exist already, and "/a/b" is
// made below it. A missing key on the way, an existing last key, an empty path or one too long
// once normalized gives null.
MC_Reg_Key* MC_Reg_Root::create_key(const char* path, uint16_t key_id) {
  if (path == nullptr) return nullptr;
  char copy[MC_REG_KEY_NAME_SIZE];
  copy_text(copy, sizeof(copy), path);
  char* save = nullptr;
  char* token = strtok_r(copy, kPathDelimiters, &save);
  if (token == nullptr) return nullptr;
  char normalized[MC_REG_KEY_NAME_SIZE] = {};
  size_t used = 0;
  MC_Reg_Key* current = this;
  while (token != nullptr) {
    // Extends the path by one part per round, giving "/a" and then "/a/b". Both delimiters end up
    // as "/", and repeated ones vanish because strtok_r skips empty parts.
    const int written = snprintf(normalized + used, sizeof(normalized) - used, "/%s", token);
    if (written < 0 || used + static_cast<size_t>(written) >= sizeof(normalized)) return nullptr;
    used += static_cast<size_t>(written);
    // The next part is fetched before the search, so a null token below means that the current
    // part is the last one.
    token = strtok_r(nullptr, kPathDelimiters, &save);
    MC_Reg_Key* found = current->find_sub_key(normalized);
    if (found != nullptr) {
      if (token == nullptr) return nullptr;
      current = found;
      continue;
    }
    if (token != nullptr) return nullptr;
    MC_Reg_Key* key = new (std::nothrow) MC_Reg_Key(current, normalized, key_id);
    if (key == nullptr) {
      MC_ASSERT_TEXT(false, "key");
      return nullptr;
    }
    return key;
  }
  return nullptr;
}

MC_Reg_Key* MC_Reg_Root::get_key(const char* path) {
  // A null or empty path means the root. So does a path made of delimiters alone, which yields no
  // token and falls through to the return at the end.
  if (path == nullptr || path[0] == '\0') return this;
  char copy[MC_REG_KEY_NAME_SIZE];
  copy_text(copy, sizeof(copy), path);
  char* save = nullptr;
  char* token = strtok_r(copy, kPathDelimiters, &save);
  char normalized[MC_REG_KEY_NAME_SIZE] = {};
  size_t used = 0;
  MC_Reg_Key* current = this;
  while (token != nullptr) {
    const int written = snprintf(normalized + used, sizeof(normalized) - used, "/%s", token);
    if (written < 0 || used + static_cast<size_t>(written) >= sizeof(normalized)) return nullptr;
    used += static_cast<size_t>(written);
    current = current->find_sub_key(normalized);
    if (current == nullptr) return nullptr;
    token = strtok_r(nullptr, kPathDelimiters, &save);
  }
  return current;
}

MC_Reg_Key* MC_Reg_Root::get_key(const char* path, uint16_t key_id) {
  // A path takes precedence and the id is then ignored, even if the path finds nothing. With
  // neither, the result is null, unlike get_key_by_id, which answers id 0 with the root.
  if (path != nullptr && path[0] != '\0') return get_key(path);
  if (key_id != 0) return key_id <= m_key_table.size() ? m_key_table.get_at(key_id - 1) : nullptr;
  log_line(MC_LOG_WARNING, "key is null.");
  return nullptr;
}

MC_Reg_Key* MC_Reg_Root::get_key_by_id(uint16_t key_id) {
  if (key_id == 0) return this;
  return key_id <= m_key_table.size() ? m_key_table.get_at(key_id - 1) : nullptr;
}

MC_Reg_Object* MC_Reg_Root::get_object_by_id(uint32_t obj_id) {
  MC_Reg_Key* key = this;
  // The upper half of an object id names the key and the lower half the slot: 0x00030005 is slot 5
  // of key 3. Ids up to 0xFFFF have no key part and belong to the root itself.
  if (obj_id > 0xFFFFu) {
    const uint32_t key_id = obj_id >> 16;
    if (key_id > static_cast<uint32_t>(m_key_table.size())) return nullptr;
    key = m_key_table.get_at(static_cast<int32_t>(key_id) - 1);
    if (key == nullptr) return nullptr;
  }
  return key->get_object_at(static_cast<uint16_t>(obj_id & 0xFFFFu));
}

MC_Reg_Object* MC_Reg_Root::get_object_by_name(uint16_t key_id, const char* name) {
  MC_Reg_Key* key = get_key_by_id(key_id);
  return key != nullptr ? key->get_object(name) : nullptr;
}

MC_Reg_Object* MC_Reg_Root::get_parameter_by_id(uint32_t obj_id) {
  MC_Reg_Object* object = get_object_by_id(obj_id);
  return object != nullptr && object->get_obj_type() == MC_REG_TYPE_PARAMETER ? object : nullptr;
}

MC_Reg_Object* MC_Reg_Root::get_parameter_by_name(const char* key_path, const char* name) {
  MC_Reg_Key* key = get_key(key_path);
  MC_Reg_Object* object = key != nullptr ? key->get_object(name) : nullptr;
  return object != nullptr && object->get_obj_type() == MC_REG_TYPE_PARAMETER ? object : nullptr;
}

MC_Reg_Object* MC_Reg_Root::get_edit_by_id(uint32_t obj_id) {
  MC_Reg_Object* object = get_object_by_id(obj_id);
  return object != nullptr && object->get_obj_type() == MC_REG_TYPE_EDIT ? object : nullptr;
}

// ---- MC_Reg_Object --------------------------------------------------------------------------

MC_Reg_Object::MC_Reg_Object(MC_Reg_Key* key) : MC_Timer(registry_engine()), m_key(key) {
  set_obj_key("MC_Reg_Object");
}

void MC_Reg_Object::delete_obj(int send_request) {
  // The key is kept in a local variable because m_key is cleared before the key is asked to remove
  // the object.
  MC_Reg_Key* key = m_key;
  if (key == nullptr) return;
  if (send_request != 0) {
    IMCC_User_Handle user = nullptr;
    // Takes the nearest handle, starting at the object's own key. Without one no request is sent,
    // but the object is still removed locally.
    for (MC_Reg_Key* at = key; at != nullptr && user == nullptr; at = at->get_parent()) user = at->get_user_handle();
    if (user != nullptr) {
      imcc_registry_delete_obj_request(user, key->get_key_name(), key->get_key_id(), get_obj_name(), get_obj_id());
    }
  }
  m_key = nullptr;
  // Must stay the last statement: the key releases its reference here, which may end this object.
  key->remove_object(this);
}

void MC_Reg_Object::set_obj_id(uint32_t obj_id) {
  MC_Reg_Obj_Record* record = get_obj();
  // An id is set once. Changing it later would leave the object in the slot of its old id, where
  // remove_object would not look.
  if (record == nullptr || record->obj_id != 0) return;
  record->obj_id = obj_id;
  // Called after the id is in the record, since the key reads the slot number from there. The
  // object then moves from the pending list to that slot.
  if (m_key != nullptr) m_key->assign_object_index(this);
}

uint32_t MC_Reg_Object::get_obj_type() {
  const MC_Reg_Obj_Record* record = get_obj();
  if (record == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]get_obj_type, obj is null!";
    return MC_REG_TYPE_NONE;
  }
  return record->type;
}

const char* MC_Reg_Object::get_obj_name() {
  const MC_Reg_Obj_Record* record = get_obj();
  return record != nullptr ? record->name : "";
}

uint32_t MC_Reg_Object::get_obj_id() {
  const MC_Reg_Obj_Record* record = get_obj();
  return record != nullptr ? record->obj_id : 0;
}

uint32_t MC_Reg_Object::get_obj_owner() {
  const MC_Reg_Obj_Record* record = get_obj();
  return record != nullptr ? record->owner : 0;
}

uint32_t MC_Reg_Object::get_permission() {
  const MC_Reg_Obj_Record* record = get_obj();
  return record != nullptr ? (record->flags & MC_REG_PERMISSION_MASK) : MC_REG_PERMISSION_NONE;
}

// ---- MC_Reg_Parameter, MC_Reg_Edit ----------------------------------------------------------

MC_Reg_Parameter::MC_Reg_Parameter(MC_Reg_Key* key, const MC_Reg_Obj_Record* record) : MC_Reg_Object(key) {
  if (record != nullptr) {
    copy_record_fields(&m_record, record);
    // If the data cannot be copied, the parameter is still created, with its other fields but no
    // data.
    if (!copy_record_data(&m_record, record->data, record->data_length)) {
      MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]new failed";
    }
  }
  m_record.type = MC_REG_TYPE_PARAMETER;
  // A record without permission bits gets a default; bits that came with the record are kept.
  if ((m_record.flags & MC_REG_PERMISSION_MASK) == 0) m_record.flags |= 0x01;
  char name[MC_OBJECT_KEY_SIZE];
  (void)snprintf(name, sizeof(name), "parameter_%s", m_record.name);
  set_obj_key(name);
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]create...";
  // Comes last because the key reads the id from the record to choose between a slot and the
  // pending list.
  if (key != nullptr) key->add_object(this);
}

MC_Reg_Parameter::~MC_Reg_Parameter() { MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]delete..."; }

bool MC_Reg_Parameter::set_value(const uint8_t* data, uint32_t length) {
  // The new bytes are copied before the old block is deleted. A failed allocation thus leaves the
  // value unchanged, and data may even point into the current value.
  MC_Reg_Obj_Record scratch;
  if (!copy_record_data(&scratch, data, length)) return false;
  delete[] m_record.data;
  m_record.data = scratch.data;
  m_record.data_length = scratch.data_length;
  // The block now belongs to m_record, and the scratch record must not keep a second claim on it.
  scratch.data = nullptr;
  return true;
}

MC_Reg_Edit::MC_Reg_Edit(MC_Reg_Key* key, const MC_Reg_Obj_Record* record) : MC_Reg_Object(key) {
  if (record == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]edit is null!";
  } else {
    copy_record_fields(&m_record, record);
    if (!copy_record_data(&m_record, record->data, record->data_length)) {
      MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]new failed";
    }
  }
  m_record.type = MC_REG_TYPE_EDIT;
  // The default differs from the one of a parameter, 0x02 instead of 0x01, and again applies only
  // when no permission bit is set.
  if ((m_record.flags & MC_REG_PERMISSION_MASK) == 0) m_record.flags |= 0x02;
  char name[MC_OBJECT_KEY_SIZE];
  (void)snprintf(name, sizeof(name), "edit_%s", m_record.name);
  set_obj_key(name);
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]create...";
  if (key != nullptr) key->add_object(this);
}

MC_Reg_Edit::~MC_Reg_Edit() {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]delete..." << m_record.obj_id;
}

bool MC_Reg_Edit::set_edit_data(const uint8_t* data, uint32_t length) {
  MC_Reg_Obj_Record scratch;
  // Works as in set_value: the old data stays in place until the copy has succeeded. A length of 0
  // is a success and leaves the edit without data.
  if (!copy_record_data(&scratch, data, length)) return false;
  delete[] m_record.data;
  m_record.data = scratch.data;
  m_record.data_length = scratch.data_length;
  scratch.data = nullptr;
  return true;
}
