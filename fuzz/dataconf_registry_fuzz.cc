// Arbitrary registry PDUs from the server (key and object confirms and
// indications, deletions, parameter and edit updates) through an attached
// user into a session and the conference's registry mirror: the session
// keeps the mirror as a component does (keys and objects made from the
// indications, deleted by the deletions, values replaced by the updates).
// Input: records of a type selector byte, a 16-bit length and the PDU.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_session.h"
#include "dataconf/mcs/mc_user.h"

namespace {

// The selector is reduced modulo the eight entries, so 0x85 (133) gives index 5, type 174. Because
// 128 is a multiple of 8, the selector's top bit never changes the type and stays free as a
// separate flag; a list whose length does not divide 128 would tie the two together.
const uint8_t kRegistryTypes[] = {162, 163, 167, 169, 170, 174, 200, 203};
constexpr uint8_t kSessionId = 65;

class MirrorSession : public MC_Session {
 public:
  explicit MirrorSession(MC_Conference* conference) : MC_Session(conference) {}
  bool attached = false;
  // The base class handles the confirm first, so the flag SetUp polls turns true only once that
  // work is done. It is set whatever the record says.
  void on_user_attach_cfm(const IMCC_Attach_Confirm* record) override {
    MC_Session::on_user_attach_cfm(record);
    attached = true;
  }
  // The type alone decides which struct the record is cast to, so each label must stay paired with
  // its own cast. Confirms and edit updates fall through to the default and leave the mirror as it
  // was.
  void handle_msg(uint32_t type, const void* record) override {
    MC_Conference* conf = get_conference();
    if (conf == nullptr || record == nullptr) return;
    switch (type) {
      case IMCC_CB_REGISTER_KEY_INDICATION: {
        const IMCC_Key_Indication* r = static_cast<const IMCC_Key_Indication*>(record);
        MC_Reg_Key* key = conf->create_key(r->key_name, r->key_id);
        // Creation's reference is given back at once. No case keeps a pointer between messages;
        // each looks its key up again through the conference.
        if (key != nullptr) key->release_reference();
        break;
      }
      case IMCC_CB_REGISTER_OBJ_INDICATION: {
        const IMCC_Obj_Indication* r = static_cast<const IMCC_Obj_Indication*>(record);
        MC_Reg_Key* key = conf->get_key(r->key_name, r->key_id);
        for (uint16_t i = 0; key != nullptr && i < r->number_of_objects; ++i) {
          const MC_Reg_Obj_Record* obj = r->objects[i];
          // A name already present under the key is passed over, so a repeated indication makes no
          // second object.
          if (obj == nullptr || key->get_object(obj->name) != nullptr) continue;
          MC_Reg_Object* made = obj->type == 7 ? static_cast<MC_Reg_Object*>(new (std::nothrow) MC_Reg_Edit(key, obj))
                                               : new (std::nothrow) MC_Reg_Parameter(key, obj);
          if (made != nullptr) made->release_reference();
        }
        break;
      }
      case IMCC_CB_DELETE_KEY_INDICATION: {
        MC_Reg_Key* key = conf->get_key(static_cast<const IMCC_Key_Record*>(record)->key_name);
        // The name comes from the PDU and may lead to the conference itself or to the startup key.
        // Both are spared, since later packets and ResetMirror still work on them.
        if (key != nullptr && key != conf && key != get_startup_key()) key->delete_key(0);
        break;
      }
      case IMCC_CB_DELETE_OBJ_INDICATION: {
        MC_Reg_Object* obj = conf->get_object_by_id(static_cast<const IMCC_Deleted_Object*>(record)->obj_id);
        if (obj != nullptr) obj->delete_obj(0);
        break;
      }
      case IMCC_CB_PARAMETER_UPDATE_INDICATION: {
        const IMCC_Parameter_Update* r = static_cast<const IMCC_Parameter_Update*>(record);
        // The lookup takes terminated strings while the record carries pointer and length, hence
        // the copies. A null pointer is paired with length 0 and gives an empty name; a zero byte
        // inside a name ends it early for the lookup.
        const std::string key(reinterpret_cast<const char*>(r->key_name), r->key_name != nullptr ? r->key_name_length : 0);
        const std::string name(reinterpret_cast<const char*>(r->obj_name), r->obj_name != nullptr ? r->obj_name_length : 0);
        MC_Reg_Object* obj = conf->get_parameter_by_name(key.c_str(), name.c_str());
        if (obj != nullptr) static_cast<MC_Reg_Parameter*>(obj)->set_value(r->data, r->data_length);
        break;
      }
      default:
        break;
    }
  }
};

// Built by the first input and shared by the following ones. A non-null user, assigned last, marks
// the set-up as done.
struct Setup {
  MC_Conference* conf = nullptr;
  MirrorSession* session = nullptr;
  MC_User* user = nullptr;
};

// Drives the node controller by hand until the condition holds or 20000 beats have passed. The
// condition is tested before each beat, so one that already holds costs none.
template <typename Predicate>
bool Beat(Predicate done) {
  for (int i = 0; i < 20000 && !done(); ++i) MC_Node_Controller::beat();
  return done();
}

Setup& SetUp() {
  static Setup s;
  if (s.user != nullptr) return s;
  MC_Node_Controller::initialize(nullptr, 1, 6, 1, 2, nullptr);
  MC_Node_Controller::instance()->set_timeout(50, 1);
  s.conf = new MC_Conference(0, 0);
  char svr[] = "127.0.0.1";
  MC_Join_Args args;
  args.site_id = 0x41424344u;
  args.conf_id = 77;
  args.svr_addr = svr;
  s.conf->init_conference(args);
  int dummy = 0;
  s.conf->init_aux_session_link(1, &dummy, &dummy);
  MC_Domain* domain = static_cast<MC_Domain*>(static_cast<MC_Object*>(s.conf->get_domain_handle()));
  // Linking, and further down attaching, may complete during later beats rather than inside the
  // requesting call, so each is awaited before the next step builds on it.
  Beat([&] { return domain->is_linked(); });
  s.session = new MirrorSession(s.conf);
  s.session->join_request(kSessionId, 1, 0, 0, nullptr, 0);
  Beat([&] { return s.session->attached; });
  s.session->register_key_request(kSessionId);
  s.user = static_cast<MC_User*>(static_cast<MC_Portal*>(static_cast<MC_Object*>(s.session->get_user_handle())));
  return s;
}

// Every input starts from the session key alone.
void ResetMirror(Setup& s) {
  MC_Reg_Key* own = s.session->get_startup_key();
  // Deleting a key ends the walk, because the position may not outlive the change to the list.
  // With own, A and B present, the first pass removes A, the second B, and the third finds only
  // own and stops.
  for (;;) {
    MC_POSITION pos = s.conf->sub_keys().start_position();
    MC_Reg_Key* key = nullptr;
    bool removed = false;
    while (pos != nullptr && s.conf->sub_keys().get_next(pos, key) != 0) {
      if (key == own) continue;
      s.conf->delete_sub_key(key);
      removed = true;
      break;
    }
    if (!removed) break;
  }
  if (own == nullptr) return;
  own->delete_all_objects();
  while (!own->sub_keys().is_empty()) {
    MC_POSITION pos = own->sub_keys().start_position();
    MC_Reg_Key* key = nullptr;
    // Everything below the startup key goes, so taking the first entry each time is enough. The
    // break prevents an endless loop should the list yield nothing.
    if (own->sub_keys().get_next(pos, key) == 0) break;
    own->delete_sub_key(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 17)) return 0;
  Setup& s = SetUp();
  if (s.user == nullptr) return 0;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t selector = data[at];
    // The length is big-endian: bytes 0x01 0x02 mean 258, then cut to what is left. One or two
    // trailing bytes form no record and are ignored.
    size_t length = static_cast<size_t>(data[at + 1] << 8 | data[at + 2]);
    at += 3;
    if (length > size - at) length = size - at;
    MC_Packet* packet = new (std::nothrow) MC_Packet();
    if (packet == nullptr) return 0;
    // Bytes 0, 2 and 3 are patched below, so a record shorter than the base header is dropped
    // before any write.
    if (packet->assign(data + at, static_cast<uint32_t>(length)) && length >= MC_PDU_BASE_HEADER) {
      packet->m_data[2] = kRegistryTypes[selector % sizeof(kRegistryTypes)];
      packet->m_data[3] = kSessionId;
      // With the top bit set, only the segment bits are replaced and the PDU counts as complete.
      // With it clear the input's own bits stand, so partial segments get through too.
      if (selector & 0x80) packet->m_data[0] = static_cast<uint8_t>((packet->m_data[0] & ~MC_SEG_MASK) | MC_SEG_WHOLE);
      s.user->send_data(packet);
    }
    packet->release_reference();
    at += length;
  }
  // Runs before the reset, so work left for the heartbeat meets the mirror this input built, not
  // an emptied one.
  imcc_nc_heartbeat();
  ResetMirror(s);
  return 0;
}
