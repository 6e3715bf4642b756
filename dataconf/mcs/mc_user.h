// One application endpoint attached to a domain: the handle through which a
// session sends user data and registry requests into the core and through
// which the core calls it back.
//
// Threads: requests run on the application's thread and end in engine
// messages to "RQMX" (111 attach, 112 detach, 113 a PDU for the domain, 114
// release a packet there); PDUs reach send_data on the delivering thread,
// which only queues them on the provider's callback queue; the application
// is called only where that queue is drained (nc_heartbeat: handle_cb_message
// reassembles segments and runs the data and registry handlers).
//
// References: the application owns the creation reference until
// detach_request; the domain's user list, every queued engine message and
// every queued callback hold one each. The count is the back-pressure gauge.
#ifndef DATACONF_MCS_MC_USER_H
#define DATACONF_MCS_MC_USER_H

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_channel.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_pdu_header.h"

class MC_Domain;
class MC_Provider;

constexpr const char* MC_USER_CLASS = "MC_User";

// Engine messages of a user.
constexpr uint32_t MC_MSG_USER_ATTACH = 111;
constexpr uint32_t MC_MSG_USER_DETACH = 112;
constexpr uint32_t MC_MSG_USER_SEND_PDU = 113;
constexpr uint32_t MC_MSG_USER_RELEASE_PACKET = 114;

enum MC_User_State : uint32_t {
  MC_USER_ATTACHING = 0,
  MC_USER_ATTACHED = 1,
  USER_CLOSEING = 2,
};

// Back-pressure on the user's reference count.
constexpr int32_t MC_USER_REF_WARNING = 32768;
constexpr int32_t MC_USER_REF_REFUSE = 43691;
constexpr uint32_t MC_USER_EXT_MAX = 11488;
constexpr uint32_t MC_UNRELIABLE_MAX = 11488;
constexpr uint32_t MC_OLD_PARAMETER_MAX = 1024;
constexpr uint32_t MC_KEY_NAME_BUFFER = 256;
// Bounds on what a user holds of unfinished segment chains: past any of
// them the oldest chain is discarded.
constexpr uint32_t MC_PENDING_MAX_SEGMENTS = 131072;
constexpr uint64_t MC_PENDING_MAX_BYTES = 134217728;
constexpr uint32_t MC_PENDING_MAX_KEYS = 1024;
constexpr uint32_t MC_SLOW_DELIVERY_MS = 40;
constexpr uint32_t MC_SLOW_LOG_INTERVAL_MS = 500;

class MC_User : public MC_Portal {
 public:
  MC_User(MC_Provider* provider, MC_Domain* domain, uint8_t primary_chan_id, void* app_context,
          IMCC_User_Callback callback, uint8_t private_queue);

  // ---- attachment (application thread) ----
  int detach_request();
  int channel_leave_request(uint8_t chan_id);

  // ---- user data ----
  int send_data_request(uint32_t source_node, uint32_t dest_node_id, uint8_t chan_id, uint32_t priority,
                        uint8_t is_uniform, uint8_t is_reliable, uint8_t is_key_packet, uint8_t packet_type,
                        uint16_t ext_type, uint16_t ext_length, const uint8_t* ext_data, const uint8_t* data,
                        uint32_t data_length, uint32_t packet_id);

  // ---- registry requests ----
  int registry_register_key_request(const char* key_name, uint32_t permission, uint32_t monitor_channel,
                                    uint32_t owner_node_id);
  int registry_delete_key_request(const char* key_name, uint16_t key_id);
  int registry_register_obj_request(const char* key_name, uint16_t key_id, uint16_t number_of_objects,
                                    MC_Reg_Obj_Record** objects);
  int registry_delete_obj_request(const char* key_name, uint16_t key_id, const char* obj_name, uint32_t obj_id);
  int parameter_update_request(uint32_t priority, uint8_t is_uniform, uint32_t parameter_id, uint32_t data_length,
                               const uint8_t* data);
  int parameter_update_request_new(uint32_t priority, uint8_t is_uniform, const char* key_name, uint16_t key_id,
                                   uint16_t obj_num, uint8_t obj_type, const char* obj_name, uint32_t data_length,
                                   const uint8_t* data);
  int edit_update_request(uint32_t priority, uint8_t is_uniform, uint32_t edit_id, uint32_t begin_pos,
                          uint32_t end_pos, const uint8_t* edit_data, uint32_t edit_data_length,
                          uint64_t annotation_value, uint64_t producer_user_No);

  // ---- portal (delivering thread) ----
  int send_data(MC_Packet* packet) override;
  int get_portal_type() override { return MC_PORTAL_TYPE_USER; }
  void on_post_message(uint32_t msg_type, void* data) override;

  // ---- callback thread (nc_heartbeat) ----
  void deliver_attach_confirm(const IMCC_Attach_Confirm* record);
  void deliver_detach_indication(const IMCC_Detach_Indication* record);
  // Takes over the queued packet's reference.
  void handle_cb_message(MC_Packet* packet);
  // The domain's clean-up: detached, one detach indication queued.
  void detach_domain_n_close();

  // ---- local numbering (callback thread) ----
  uint16_t trans_to_local_keyid(const char* key_name);
  void update_keyid_map(const char* key_name, uint16_t key_id);
  uint32_t trans_to_local_objid(uint16_t local_key_id, uint32_t obj_id);
  void generate_key_name(const MC_Packet* packet, char* buffer, uint32_t capacity);

  uint32_t state() const { return m_state.load(); }
  bool is_closing() const { return m_closing.load(); }
  uint8_t channel_id() const { return m_channel_id.load(); }
  uint32_t node_id() const { return m_node_id; }
  uint8_t primary_channel_id() const { return m_primary_channel_id; }
  // Every caller passes 0: callbacks always go through the provider's queue.
  uint8_t private_queue() const { return m_private_queue; }
  uint32_t serial() const { return m_serial; }
  MC_Domain* domain() const { return m_domain.load(); }
  // Unfinished chains and their segments (tests).
  uint32_t pending_chains() const;
  uint32_t pending_segments() const { return m_pending_segments; }
  static uint32_t live_count();

 protected:
  ~MC_User() override;

 private:
  // Key of a pending list: the sender's user number, and for edit PDUs the
  // third annotation word.
  struct Pending_Key {
    uint64_t user_no;
    uint32_t word;
    bool operator<(const Pending_Key& other) const {
      return user_no != other.user_no ? user_no < other.user_no : word < other.word;
    }
  };
  struct Pending_Chain {
    MC_Packet* first;
    MC_Packet* last;
    uint64_t bytes;
  };
  typedef std::vector<Pending_Chain> Pending_List;

  void on_attach();
  void on_detach();
  void on_send_pdu(MC_Packet* packet);
  void handle_pdu_chan_join_cfm(MC_Packet* packet);
  bool post_packet(uint32_t msg_type, MC_Packet* packet);
  void release_on_engine(MC_Packet* packet);
  void fill_packet_fields(MC_Packet* packet, uint8_t packet_type, uint8_t pkt_class);
  void call_app(uint32_t code, const void* record);

  // Receive path.
  Pending_List* get_recv_packets_pending(const MC_Packet* packet);
  MC_Packet* append_rcv_packets(MC_Packet* packet, Pending_List* list);
  // Takes a chain out of its list (the caller owns its reference).
  MC_Packet* take_chain(Pending_List* list, size_t index);
  void discard_chain(Pending_List* list, size_t index, const char* why);
  void enforce_pending_bounds(const MC_Packet* incoming);
  const uint8_t* decode_packet(MC_Packet* packet, uint32_t* length, bool* copied);
  void handle_cb_msg_data_ind(MC_Packet* packet, const uint8_t* body, uint32_t length);
  void dispatch_registry(MC_Packet* packet, const uint8_t* body, uint32_t length);

  // Registry.
  // `lead_length`: the leading fields a newer parameter update repeats in
  // every later segment (0 for every other body).
  int send_core_reg_pdu_request(uint32_t dest_node_id, uint8_t chan_id, uint8_t is_uniform, uint32_t priority,
                                uint8_t packet_type, const MC_Pdu* body, const MC_Packet* edit_fields,
                                uint32_t lead_length);
  int send_reg_segments(uint32_t dest_node_id, uint8_t chan_id, uint8_t is_uniform, uint8_t priority,
                        uint8_t packet_type, const MC_Pdu* body, const MC_Packet* edit_fields, uint32_t segment,
                        uint32_t lead_length, bool lead_mode);
  uint8_t* generate_send_header_data(uint8_t packet_type, const MC_Pdu* body, uint32_t* lead_length);
  void handle_cb_msg_reg_register_key_cfm(const uint8_t* body, uint32_t length);
  void handle_cb_msg_reg_register_key_ind(const uint8_t* body, uint32_t length);
  void handle_cb_msg_reg_delete_key_ind(const uint8_t* body, uint32_t length);
  void handle_cb_msg_reg_register_obj_cfm(const uint8_t* body, uint32_t length);
  void handle_cb_msg_reg_register_obj_ind(const uint8_t* body, uint32_t length);
  void handle_cb_msg_reg_delete_obj_ind(const uint8_t* body, uint32_t length);
  void handle_cb_msg_parameter_update_ind(const uint8_t* body, uint32_t length);
  void handle_cb_msg_edit_update_ind(MC_Packet* packet, const uint8_t* body, uint32_t length);

  std::atomic<MC_Provider*> m_provider;
  std::atomic<MC_Domain*> m_domain;
  IMCC_User_Callback m_callback;
  void* m_context;
  std::atomic<bool> m_closing{false};
  std::atomic<bool> m_app_released{false};
  std::atomic<uint8_t> m_channel_id;
  uint8_t m_primary_channel_id;
  uint32_t m_node_id;
  uint32_t m_serial;
  std::atomic<uint32_t> m_state{MC_USER_ATTACHING};
  uint8_t m_private_queue;
  uint32_t m_last_slow_log = 0;
  // Callback thread only.
  std::map<Pending_Key, Pending_List> m_pending;
  uint32_t m_pending_segments = 0;
  uint64_t m_pending_bytes = 0;
  std::map<std::string, uint16_t> m_keyid_map;
  uint16_t m_next_key_id;
};

#endif  // DATACONF_MCS_MC_USER_H
