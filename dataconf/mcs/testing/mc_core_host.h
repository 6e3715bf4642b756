// A test host for the multipoint core: it creates the process's provider
// through the imcc interface, plays the host callback (every outgoing PDU,
// code 71, is copied into a list or handed to a hook; every decrypt
// request, code 72, is answered by a policy) and records what users are
// called back with. The test thread plays "MAIN" by calling Pump, which
// beats imcc_nc_heartbeat until a condition holds (with a generous bound).
#ifndef DATACONF_MCS_TESTING_MC_CORE_HOST_H
#define DATACONF_MCS_TESTING_MC_CORE_HOST_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_user.h"
#include "support/testing/wait_until.h"

namespace mc_testing {

// One user callback, copied out of its record.
struct UserEvent {
  uint32_t code = 0;
  uint32_t result = 0;     // 5, 20: result; 21: permission
  uint32_t id = 0;         // channel (5), key id (20-27, 43), edit id (44)
  uint32_t extra = 0;      // 21: monitor; 24/25: count; 27: object id; 44: begin
  uint64_t value = 0;      // 8: user number; 44: annotation value
  uint8_t packet_type = 0;
  uint8_t obj_type = 0;
  std::string name;        // key name (20-27, 43), object name (27)
  std::string ext;         // 8: extension bytes
  std::vector<uint8_t> data;
  std::vector<uint32_t> ids;  // 24/25: object ids
};

// Keeps a copy of each user callback so that a test can look at it later. The list is guarded by
// mutex_, so one thread may record while another queries.
class UserRecorder {
 public:
  // context must be the UserRecorder itself, as CoreHost::Attach passes it; a static function is
  // needed to serve as a plain callback pointer.
  static void Callback(void* context, uint32_t code, const void* record) {
    static_cast<UserRecorder*>(context)->Record(code, record);
  }
  // Returns a copy, so the caller can walk it without the lock while further events arrive.
  std::vector<UserEvent> Events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }
  // Works on a snapshot from Events, so the number may already be out of date when it is returned.
  size_t Count(uint32_t code) {
    size_t n = 0;
    for (const UserEvent& e : Events()) n += e.code == code;
    return n;
  }
  std::vector<UserEvent> Of(uint32_t code) {
    std::vector<UserEvent> found;
    for (const UserEvent& e : Events()) {
      if (e.code == code) found.push_back(e);
    }
    return found;
  }
  std::function<void(const UserEvent&)> on_event;

 private:
  void Record(uint32_t code, const void* record) {
    UserEvent e;
    e.code = code;
    Fill(&e, record);
    // The hook runs before the lock is taken, so it may call Events, Count or Of without deadlock,
    // but it does not find the current event there yet. Set on_event before callbacks can arrive,
    // since no lock guards it.
    if (on_event) on_event(e);
    std::lock_guard<std::mutex> hold(mutex_);
    events_.push_back(std::move(e));
  }
  static void Fill(UserEvent* e, const void* record);

  std::mutex mutex_;
  std::vector<UserEvent> events_;
};

// Turns the record for each code into the common UserEvent, copying strings and bytes so that the
// event does not depend on the record's memory. The code must be set before the call, because it
// alone decides which type the record is cast to.
inline void UserRecorder::Fill(UserEvent* e, const void* record) {
  switch (e->code) {
    case IMCC_CB_USER_ATTACH_CONFIRM: {
      const IMCC_Attach_Confirm* r = static_cast<const IMCC_Attach_Confirm*>(record);
      e->result = r->result;
      e->id = r->channel_id;
      break;
    }
    case IMCC_CB_DATA_INDICATION: {
      const IMCC_Data_Indication* r = static_cast<const IMCC_Data_Indication*>(record);
      e->value = r->user_No;
      e->packet_type = r->packet_type;
      e->id = r->channel_id;
      e->data.assign(r->user_data, r->user_data + r->user_data_length);
      // Extension bytes are optional: without them ext stays empty, while extra still receives the
      // extension type.
      if (r->ext_data != nullptr) e->ext.assign(reinterpret_cast<const char*>(r->ext_data), r->ext_data_length);
      e->extra = r->ext_type;
      break;
    }
    case IMCC_CB_REGISTER_KEY_CONFIRM: {
      const IMCC_Key_Confirm* r = static_cast<const IMCC_Key_Confirm*>(record);
      e->name = r->key_name;
      e->id = r->key_id;
      e->result = r->result;
      break;
    }
    case IMCC_CB_REGISTER_KEY_INDICATION: {
      const IMCC_Key_Indication* r = static_cast<const IMCC_Key_Indication*>(record);
      e->name = r->key_name;
      e->id = r->key_id;
      // The indication has no result of its own here, so the permission takes that field.
      e->result = r->permission;
      e->extra = r->monitor_channel;
      break;
    }
    case IMCC_CB_DELETE_KEY_INDICATION: {
      const IMCC_Key_Record* r = static_cast<const IMCC_Key_Record*>(record);
      e->name = r->key_name;
      e->id = r->key_id;
      break;
    }
    case IMCC_CB_REGISTER_OBJ_CONFIRM: {
      const IMCC_Obj_Confirm* r = static_cast<const IMCC_Obj_Confirm*>(record);
      e->name = r->key_name;
      e->id = r->key_id;
      e->extra = r->number_of_objects;
      // objects is an array of records here, whereas the indication below holds an array of
      // pointers. The two loops therefore differ and cannot be swapped.
      for (uint32_t i = 0; i < r->number_of_objects; ++i) e->ids.push_back(r->objects[i].obj_id);
      break;
    }
    case IMCC_CB_REGISTER_OBJ_INDICATION: {
      const IMCC_Obj_Indication* r = static_cast<const IMCC_Obj_Indication*>(record);
      e->name = r->key_name;
      e->id = r->key_id;
      e->extra = r->number_of_objects;
      for (uint32_t i = 0; i < r->number_of_objects; ++i) e->ids.push_back(r->objects[i]->obj_id);
      break;
    }
    case IMCC_CB_DELETE_OBJ_INDICATION: {
      const IMCC_Deleted_Object* r = static_cast<const IMCC_Deleted_Object*>(record);
      e->name = r->key_name;
      e->id = r->key_id;
      e->extra = r->obj_id;
      break;
    }
    case IMCC_CB_PARAMETER_UPDATE_INDICATION: {
      const IMCC_Parameter_Update* r = static_cast<const IMCC_Parameter_Update*>(record);
      // The name comes with a length, so it is taken by count and needs no terminator.
      e->name.assign(reinterpret_cast<const char*>(r->key_name), r->key_name_length);
      e->id = r->key_id;
      e->obj_type = r->obj_type;
      e->extra = r->obj_num;
      if (r->data != nullptr) e->data.assign(r->data, r->data + r->data_length);
      break;
    }
    case IMCC_CB_EDIT_UPDATE_INDICATION: {
      const IMCC_Edit_Update* r = static_cast<const IMCC_Edit_Update*>(record);
      e->id = r->edit_id;
      e->extra = r->begin_pos;
      e->value = r->annotation_value;
      // An edit without data keeps its position and annotation value and leaves data empty.
      if (r->edit_data != nullptr) e->data.assign(r->edit_data, r->edit_data + r->edit_data_length);
      break;
    }
    default:
      // For any other code the event is still recorded, with nothing but its code filled in.
      break;
  }
}

// What HostCallback does with a decrypt request: kAccept sets the result to 0, kReject sets it to
// 5, and kIgnore leaves the record as it came.
enum class Decrypt { kAccept, kIgnore, kReject };

// The reference a domain's creator hands in as its user context.
class HostContext : public MC_Object {};

// Only one host may exist at a time, because the static callback finds it through the single
// pointer instance_.
class CoreHost {
 public:
  explicit CoreHost(bool register_callback = true) {
    // Published before the core is started, so that a callback arriving during the start already
    // finds its host.
    instance_.store(this);
    imcc_initialize(1, 6, 1, 2);
    if (register_callback) imcc_register_nc_application(&CoreHost::HostCallback);
    // The tests' "RQMX" polls every millisecond rather than idling 45 ms.
    MC_Server_Engine* engine = MC_Svr_Find_Engine("RQMX");
    // The engine is looked up after imcc_initialize, and the tests still run with its normal pace
    // if it is not found.
    if (engine != nullptr) engine->set_timeout(50, 1);
    context_ = new HostContext();
  }
  ~CoreHost() {
    // The core is shut down first, while instance_, the hooks and the context still exist for
    // callbacks that come during the cleanup. instance_ is cleared last; from then on HostCallback
    // answers IMCC_ERROR_INVALID_PARAM.
    imcc_cleanup(10000);
    // As an application would: handles still held are given up.
    for (MC_User* user : users_) imcc_user_detach_request(user);
    // The context is reference counted, so the host gives up its own reference and does not delete
    // the object.
    context_->release_reference();
    instance_.store(nullptr);
  }
  CoreHost(const CoreHost&) = delete;
  CoreHost& operator=(const CoreHost&) = delete;

  MC_Domain* CreateDomain(uint32_t site_id, uint32_t domain_id, uint32_t port_channel = 0x01020304u,
                          uint64_t user_no = 0x1122334455667788ull) {
    IMCC_Domain_Handle handle = nullptr;
    // context_ is handed in as the domain's user context, so a test can compare it with context().
    if (imcc_domain_create(site_id, 0, "site", domain_id, "desc", context_, &handle) != IMCC_ERROR_SUCCESS) {
      return nullptr;
    }
    imcc_domain_set_option(handle, IMCC_DOMAIN_OPT_SET_AUX_PORT_ID, &port_channel, sizeof(port_channel));
    imcc_domain_set_option(handle, IMCC_DOMAIN_OPT_SET_AUX_USER_NO, &user_no, sizeof(user_no));
    // Casting by way of MC_Object follows the class hierarchy, so the pointer is adjusted if a
    // base lies at an offset. Attach does the same with one more step.
    return static_cast<MC_Domain*>(static_cast<MC_Object*>(handle));
  }
  bool Link(MC_Domain* domain, uint32_t session_id) {
    int a = 0;
    imcc_init_aux_session_link(domain, session_id, &a, &a);
    // This waits without beating the heartbeat, so callbacks queued for the test thread stay
    // queued until the next Pump.
    return rtc_testing::WaitUntil([&] { return domain->is_linked(); });
  }
  // Attaches and beats until the attach confirm arrived; null on failure.
  MC_User* Attach(MC_Domain* domain, uint8_t channel, UserRecorder* recorder) {
    IMCC_User_Handle handle = nullptr;
    // Counted before the request, so a recorder that is used again waits for a new confirm. With 1
    // confirm already recorded, the wait ends at 2.
    const size_t before = recorder->Count(IMCC_CB_USER_ATTACH_CONFIRM);
    if (imcc_user_attach_request(domain, channel, recorder, &UserRecorder::Callback, 0, &handle) != 0) return nullptr;
    MC_User* user = static_cast<MC_User*>(static_cast<MC_Portal*>(static_cast<MC_Object*>(handle)));
    // Noted before the wait, so a user whose confirm never arrives is still detached by the
    // destructor.
    if (user != nullptr) users_.push_back(user);
    // Only the arrival counts: a confirm with a failure result also ends the wait, and its result
    // is found in the recorder.
    if (!Pump([&] { return recorder->Count(IMCC_CB_USER_ATTACH_CONFIRM) > before; })) return nullptr;
    return user;
  }
  // The application's detach; the host forgets the handle.
  int Detach(MC_User* user) {
    for (size_t i = 0; i < users_.size(); ++i) {
      // Forgotten before the request goes out, so the destructor does not detach the same handle
      // again.
      if (users_[i] == user) users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return imcc_user_detach_request(user);
  }
  // Beats the callback queue on this thread until `done` holds.
  template <typename Predicate>
  bool Pump(Predicate done, uint32_t bound_ms = rtc_testing::kPatienceMs) {
    return rtc_testing::WaitUntil(
        [&] {
          // The beat comes before the test, so done sees what the callbacks of this very round
          // have recorded.
          imcc_nc_heartbeat();
          return done();
        },
        bound_ms);
  }
  size_t OutgoingCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return outgoing_.size();
  }
  // Returns a copy taken under the lock, because PDUs can be added from another thread in the
  // meantime.
  std::vector<std::vector<uint8_t>> Outgoing() {
    std::lock_guard<std::mutex> hold(mutex_);
    return outgoing_;
  }
  void ClearOutgoing() {
    std::lock_guard<std::mutex> hold(mutex_);
    outgoing_.clear();
  }
  bool WaitOutgoing(size_t count) {
    // Counts everything since the last ClearOutgoing. While send_hook is set the list does not
    // grow, so a wait for further PDUs runs to its time limit.
    return rtc_testing::WaitUntil([&] { return OutgoingCount() >= count; });
  }
  // Takes effect from the next decrypt request on, and has no effect while decrypt_hook is set.
  void SetDecrypt(Decrypt policy) { decrypt_.store(policy); }
  // Replaces the list: every outgoing PDU goes to the hook ("RQMX").
  std::function<void(const IMCC_Send_Record&)> send_hook;
  // Replaces the decrypt policy (the receiving thread).
  std::function<void(IMCC_Decrypt_Record*)> decrypt_hook;
  HostContext* context() const { return context_; }

 private:
  // Static because the core takes a plain function pointer; the host is found through instance_
  // and the first argument is ignored. Codes other than the two handled here are answered with
  // success and change nothing.
  static int HostCallback(void*, uint32_t msg_type, void* data) {
    CoreHost* self = instance_.load();
    if (self == nullptr || data == nullptr) return IMCC_ERROR_INVALID_PARAM;
    if (msg_type == IMCC_MSG_AUX_DATA_SEND_IND) {
      const IMCC_Send_Record* record = static_cast<const IMCC_Send_Record*>(data);
      // The hooks are read without a lock, so set them before traffic starts. The hook runs
      // outside mutex_ and may therefore call OutgoingCount or Outgoing.
      if (self->send_hook) {
        self->send_hook(*record);
      } else {
        std::lock_guard<std::mutex> hold(self->mutex_);
        // Copies the bytes, so the list does not depend on the record's memory after the callback
        // returns.
        self->outgoing_.emplace_back(record->data, record->data + record->length);
      }
    } else if (msg_type == IMCC_MSG_DATA_RECV_DECRYPT_IND) {
      IMCC_Decrypt_Record* record = static_cast<IMCC_Decrypt_Record*>(data);
      if (self->decrypt_hook) {
        self->decrypt_hook(record);
      } else if (self->decrypt_.load() == Decrypt::kAccept) {
        record->decrypt_result = 0;
      } else if (self->decrypt_.load() == Decrypt::kReject) {
        record->decrypt_result = 5;
      }
    }
    return IMCC_ERROR_SUCCESS;
  }

  // An inline static member gives every source file that includes this header the same pointer.
  static inline std::atomic<CoreHost*> instance_{nullptr};
  HostContext* context_ = nullptr;
  // Not guarded by a lock, so Attach, Detach and the destructor belong on one thread.
  std::vector<MC_User*> users_;
  // Atomic because the test sets the policy while a receiving thread may be reading it.
  std::atomic<Decrypt> decrypt_{Decrypt::kAccept};
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> outgoing_;
};

// A frame around a PDU as the host's framing would write it (sequence 1).
inline std::vector<uint8_t> Frame(const std::vector<uint8_t>& pdu, uint32_t sequence = 1) {
  // 12 header bytes precede the PDU. The vector starts zeroed, so header bytes not set below are
  // 0.
  std::vector<uint8_t> frame(12 + pdu.size());
  frame[0] = 0x66;
  // The PDU length without the header, high byte first: 300 bytes give 0x01 and 0x2C in a frame of
  // 312 bytes. The field has 16 bits, so a PDU may have at most 65535.
  frame[2] = static_cast<uint8_t>(pdu.size() >> 8);
  frame[3] = static_cast<uint8_t>(pdu.size());
  // The sequence fills four bytes, also high byte first, so the default 1 appears as 0, 0, 0, 1.
  frame[8] = static_cast<uint8_t>(sequence >> 24);
  frame[9] = static_cast<uint8_t>(sequence >> 16);
  frame[10] = static_cast<uint8_t>(sequence >> 8);
  frame[11] = static_cast<uint8_t>(sequence);
  memcpy(frame.data() + 12, pdu.data(), pdu.size());
  return frame;
}

inline std::vector<uint8_t> Bytes(const MC_Packet& packet) {
  // Copies m_data_length bytes out, so the result stays valid after the packet is gone.
  return std::vector<uint8_t>(packet.m_data, packet.m_data + packet.m_data_length);
}

}  // namespace mc_testing

#endif  // DATACONF_MCS_TESTING_MC_CORE_HOST_H
