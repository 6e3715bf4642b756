// The local mirror of a conference's shared registry: a tree of keys under
// one root (the conference itself), each key holding registry objects,
// parameters (a value) and edits (a block of edit data).
//
// Ids arrive from the server through the core's user: a key id (u16, the
// user's local id for the key's name; 0 is the root) and an object id whose
// high half is the key id and whose low half is the object's 1-based index
// in its key. A key keeps its indexed objects in an array (slot i holds
// index i + 1) and the objects still without an id in a pending list; the
// root keeps a table from key id to key. Lookups by id are direct; by path
// one list per level; by name a scan of the pending list and the array.
//
// Names come from the server: a key's full path is at most 511 characters
// and an object name 31, both always terminated; an index is at most 65,535,
// so a key's array never grows past index + 16 slots.
//
// Every key and object is an MC_Timer bound to the node controller's engine
// "NC" (the registry engine, set while the conference manager runs). The
// registry takes no lock: one conference's tree is used on "MAIN" only.
// The only requests it sends by itself are delete requests, through the
// nearest user handle above the deleted key or object.
#ifndef DATACONF_MCS_MC_REGISTRY_H
#define DATACONF_MCS_MC_REGISTRY_H

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_array.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_list.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_timer.h"

class MC_Reg_Object;
class MC_Reg_Root;

constexpr uint32_t MC_REG_KEY_NAME_SIZE = MC_KEY_NAME_CAPACITY;  // 511 characters
constexpr uint32_t MC_REG_LIST_BLOCK = 64;
constexpr uint8_t MC_REG_TYPE_PARAMETER = 0;
constexpr uint8_t MC_REG_TYPE_EDIT = 7;
// What the accessors answer for an object without a record.
constexpr uint32_t MC_REG_TYPE_NONE = 10;
constexpr uint32_t MC_REG_PERMISSION_NONE = 6;
constexpr uint8_t MC_REG_PERMISSION_MASK = 0x03;

// The engine registry keys and objects schedule on ("NC"); null when no
// conference manager runs. Set and read on "MAIN".
void mc_set_registry_engine(MC_Server_Engine* engine);
MC_Server_Engine* mc_registry_engine();

class MC_Reg_Key : public MC_Timer {
 public:
  // Enters itself into `parent` (which takes a reference) when one is given.
  MC_Reg_Key(MC_Reg_Key* parent, const char* name, uint16_t key_id);

  // Everything below goes; a parent is told through the nearest user
  // handle when `send_request` is non-zero; the parent drops its reference
  // last (which may end this key).
  virtual void delete_key(int send_request);
  // As delete_key without a request and without leaving the parent's list
  // (the caller takes it out).
  virtual void clear_key();
  // The root of this tree, or null for a key that is not the root.
  virtual MC_Reg_Root* as_root() { return nullptr; }

  void add_sub_key(MC_Reg_Key* key);
  void set_key_id(uint16_t key_id);
  MC_Reg_Object* get_object(const char* name) const;
  MC_Reg_Object* get_object_at(uint16_t index) const;
  void add_object(MC_Reg_Object* object);
  void assign_object_index(MC_Reg_Object* object);
  void remove_object(MC_Reg_Object* object);
  void delete_object(MC_Reg_Object* object);
  void delete_sub_key(MC_Reg_Key* key);
  void delete_all_objects();

  const char* get_key_name() const { return m_name; }
  uint16_t get_key_id() const { return m_key_id; }
  uint32_t get_permission() const { return m_permission; }
  void set_permission(uint32_t permission) { m_permission = permission; }
  uint8_t get_monitor_channel() const { return m_monitor_channel; }
  void set_monitor_channel(uint8_t channel) { m_monitor_channel = channel; }
  uint32_t get_owner() const { return m_owner; }
  void set_owner(uint32_t owner) { m_owner = owner; }
  MC_Reg_Key* get_parent() const { return m_parent; }
  uint32_t get_component_word() const { return m_component_word; }
  void set_component_word(uint32_t word) { m_component_word = word; }
  IMCC_User_Handle get_user_handle() const { return m_user_h; }
  void set_user_handle(IMCC_User_Handle user) { m_user_h = user; }
  const MC_List<MC_Reg_Key*>& sub_keys() const { return m_sub_keys; }
  const MC_List<MC_Reg_Object*>& pending_objects() const { return m_pending; }
  int32_t object_slots() const { return m_objects.size(); }
  // The sub-key whose full name equals `path` (case-insensitive), or null.
  MC_Reg_Key* find_sub_key(const char* path) const;

 protected:
  ~MC_Reg_Key() override;
  // Steps shared by delete_key and clear_key: objects and sub-keys go and
  // the key leaves the root's id table.
  void release_contents();
  MC_Reg_Root* top_root();
  // Frees the object array's slot for `index` (growing it to index + 16);
  // false when the array cannot grow.
  bool make_slot(uint16_t index);
  void store_at(uint16_t index, MC_Reg_Object* object);
  IMCC_User_Handle nearest_user_handle(const MC_Reg_Key* from) const;
  void log_line(int32_t level, const char* text);

  char m_name[MC_REG_KEY_NAME_SIZE] = {};
  uint16_t m_key_id = 0;
  uint32_t m_permission = 0;
  uint8_t m_monitor_channel = 0;
  uint32_t m_owner = 0;
  MC_Reg_Key* m_parent = nullptr;
  MC_List<MC_Reg_Key*> m_sub_keys{MC_REG_LIST_BLOCK};
  MC_Array<MC_Reg_Object*> m_objects;
  MC_List<MC_Reg_Object*> m_pending{MC_REG_LIST_BLOCK};
  uint32_t m_component_word = 0;
  IMCC_User_Handle m_user_h = nullptr;
};

class MC_Reg_Root : public MC_Reg_Key {
 public:
  MC_Reg_Root();

  MC_Reg_Root* as_root() override { return this; }

  // The new key below an existing parent, or null (empty path, existing
  // key, missing intermediate key, no memory). The parent holds one
  // reference and the caller owns the other.
  MC_Reg_Key* create_key(const char* path, uint16_t key_id);
  // The root for a null, empty or delimiter-only path.
  MC_Reg_Key* get_key(const char* path);
  // By path when the path is not empty, else by a non-zero key id.
  MC_Reg_Key* get_key(const char* path, uint16_t key_id);
  MC_Reg_Key* get_key_by_id(uint16_t key_id);
  MC_Reg_Object* get_object_by_id(uint32_t obj_id);
  MC_Reg_Object* get_object_by_name(uint16_t key_id, const char* name);
  MC_Reg_Object* get_parameter_by_id(uint32_t obj_id);
  MC_Reg_Object* get_parameter_by_name(const char* key_path, const char* name);
  MC_Reg_Object* get_edit_by_id(uint32_t obj_id);

  // The id table (keys enter and leave it).
  void enter_key_id(MC_Reg_Key* key);
  void clear_key_id(uint16_t key_id, const MC_Reg_Key* key);
  int32_t key_table_size() const { return m_key_table.size(); }

 protected:
  ~MC_Reg_Root() override;

 private:
  MC_Array<MC_Reg_Key*> m_key_table;
};

class MC_Reg_Object : public MC_Timer {
 public:
  explicit MC_Reg_Object(MC_Reg_Key* key);

  // Tells the server through the nearest user handle when `send_request`
  // is non-zero, then leaves the owner key (which drops its reference).
  virtual void delete_obj(int send_request);
  virtual void detach_obj() { m_key = nullptr; }
  virtual MC_Reg_Obj_Record* get_obj_data() = 0;
  virtual MC_Reg_Obj_Record* get_obj() = 0;
  // Only while the object has no id: stores it and moves the object to its
  // index slot.
  virtual void set_obj_id(uint32_t obj_id);

  uint32_t get_obj_type();
  const char* get_obj_name();
  uint32_t get_obj_id();
  uint32_t get_obj_owner();
  uint32_t get_permission();
  MC_Reg_Key* get_key() const { return m_key; }

 protected:
  ~MC_Reg_Object() override = default;
  MC_Reg_Key* m_key;
};

class MC_Reg_Parameter : public MC_Reg_Object {
 public:
  // A copy of `record` as a parameter (type 0) with its own copy of the
  // value; enters `key` (which takes a reference of its own: the creator
  // owns the creation reference).
  MC_Reg_Parameter(MC_Reg_Key* key, const MC_Reg_Obj_Record* record);
  MC_Reg_Obj_Record* get_obj_data() override { return &m_record; }
  MC_Reg_Obj_Record* get_obj() override { return &m_record; }
  // Replaces the value with a copy of `data` (false: no memory, unchanged).
  bool set_value(const uint8_t* data, uint32_t length);

 protected:
  ~MC_Reg_Parameter() override;

 private:
  MC_Reg_Obj_Record m_record;
};

class MC_Reg_Edit : public MC_Reg_Object {
 public:
  // A copy of `record` as an edit (type 7) with its own copy of the edit
  // data; enters `key`.
  MC_Reg_Edit(MC_Reg_Key* key, const MC_Reg_Obj_Record* record);
  MC_Reg_Obj_Record* get_obj_data() override { return &m_record; }
  MC_Reg_Obj_Record* get_obj() override { return &m_record; }
  bool set_edit_data(const uint8_t* data, uint32_t length);

  // Set when the server announced this object's registration back (the
  // session's annotation objects): its data may be sent from then on.
  // Written on the registry's callback thread, read by the annotation
  // layer on the component thread.
  std::atomic<bool> obj_reg_cfmed{false};

 protected:
  ~MC_Reg_Edit() override;

 private:
  MC_Reg_Obj_Record m_record;
};

#endif  // DATACONF_MCS_MC_REGISTRY_H
