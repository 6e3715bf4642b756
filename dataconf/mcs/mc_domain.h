// One conference's meeting place in the core. The provider creates it;
// users attach to it and join its channels; once the host links it to a
// session it owns the network data manager through which PDUs leave and
// arrive. Every PDU a local user sends is routed here on "RQMX": channel
// control is carried out locally (this domain is always the top of its
// tree, so channel ids are assigned here), user data and registry requests
// go to the network, confirms to the local channel. PDUs from the network
// reach handle_recv_pdu_data on the receiving thread, which finds the
// channel under the channel lock and hands the PDU on with a reference.
#ifndef DATACONF_MCS_MC_DOMAIN_H
#define DATACONF_MCS_MC_DOMAIN_H

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_list.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_thread.h"
#include "dataconf/mcs/mc_timer.h"

class MC_Channel;
class MC_Net_Data_Mgr;
class MC_Portal;
class MC_Provider;
class MC_User;

constexpr const char* MC_DOMAIN_CLASS = "MC_Domain";
constexpr uint32_t MC_DOMAIN_CHANNELS = 255;
constexpr uint8_t MC_FIRST_ASSIGNED_CHANNEL = 65;
constexpr uint32_t MC_DOMAIN_TEXT_SIZE = 256;

// Engine messages a domain handles on "RQMX".
constexpr uint32_t MC_MSG_DOMAIN_CLEANUP = 109;
constexpr uint32_t MC_MSG_DOMAIN_NONE = 110;
constexpr uint32_t MC_MSG_DOMAIN_DISCONNECT = 116;
constexpr uint32_t MCLINK_MSG_INIT_AUX_SESSION = 117;
constexpr uint32_t MCLINK_MSG_UNINIT_AUX_SESSION = 118;

enum MC_Domain_State : uint32_t {
  DS_MERGING = 1,
  DS_ACTIVE = 2,
  DS_CLOSED = 3,
};

class MC_Domain : public MC_Timer {
 public:
  MC_Domain(MC_Provider* provider, uint32_t site_id, const char* site_url, uint32_t domain_id,
            const char* domain_desc, MC_Object* user_context, uint32_t node_id, uint16_t index,
            uint32_t provider_value);

  // Options 280 (4 bytes) and 281 (8 bytes); see the imcc codes.
  int set_option(uint32_t option, const void* buffer, uint32_t length);
  // 0 with *out the new user (its creation reference is the caller's), or
  // IMCC_ERROR_DOMAIN_CLOSED.
  int user_attach_request(uint8_t primary_chan_id, void* app_context, IMCC_User_Callback callback,
                          uint8_t private_queue, MC_User** out);
  int init_aux_session_link(uint32_t session_id);
  int uninit_aux_session_link(uint32_t session_id);
  // The host's received bytes; the receiving thread (one at a time).
  int data_recv_package(const uint8_t* bytes, uint32_t length);
  // Frames the buffer in place (see MC_Net_Data_Mgr); -1 when not linked.
  int data_add_t120_header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity);
  // Cleans up and releases the creator's reference.
  void destroy();

  // "RQMX".
  void add_user(MC_User* user);
  void remove_user(MC_User* user);
  int handle_domain_pdu(MC_Portal* portal, MC_Packet* packet);
  // The receiving thread: the PDU to its channel's user. -1 for null.
  int handle_recv_pdu_data(MC_Packet* packet);
  uint8_t get_next_channel_id();

  void on_post_message(uint32_t msg_type, void* data) override;

  // Called by the provider when it deletes the domain.
  void set_closed() { m_closed.store(true); }
  void detach_provider();
  // Owners of a domain that domain_create handed out more than once: only
  // the last owner's domain_delete closes it.
  void add_owner() { m_owners.fetch_add(1); }
  uint32_t drop_owner() { return m_owners.fetch_sub(1) - 1; }
  uint32_t take_owners() { return m_owners.exchange(0); }

  MC_Provider* provider() const { return m_provider.load(); }
  uint16_t index() const { return m_index.load(); }
  uint32_t site_id() const { return m_site_id; }
  uint32_t domain_id() const { return m_domain_id; }
  uint32_t node_id() const { return m_node_id; }
  uint32_t provider_value() const { return m_provider_value; }
  const char* site_url() const { return m_site_url; }
  const char* domain_desc() const { return m_domain_desc; }
  uint32_t port_channel_id() const { return m_port_channel_id.load(); }
  uint64_t sess_user_No() const { return m_sess_user_No.load(); }
  uint8_t primary_channel_id() const { return m_primary_channel_id.load(); }
  uint32_t state() const { return m_state.load(); }
  // The received frames the network data manager dropped so far, those it
  // could not read and those nobody decrypted (both 0 while unlinked).
  // Any thread.
  void received_drops(uint32_t* malformed, uint32_t* undecrypted);
  bool is_closed() const { return m_closed.load(); }
  bool is_linked();
  // The channel with `chan_id` with a reference for the caller, or null.
  MC_Channel* get_channel(uint8_t chan_id);
  static uint32_t live_count();

 protected:
  ~MC_Domain() override;

 private:
  void cleanup();
  void handle_pdu_user_data(MC_Portal* portal, MC_Packet* packet);
  void handle_pdu_core_ctl(MC_Portal* portal, MC_Packet* packet);
  void handle_pdu_core_reg(MC_Portal* portal, MC_Packet* packet);
  int handle_pdu_chan_join_req(MC_Portal* portal, MC_Packet* packet);
  void handle_pdu_chan_leave_ind(MC_Portal* portal, MC_Packet* packet);
  void send_packet(MC_Packet* packet);
  bool add_channel(MC_Channel* channel);
  void remove_channel(MC_Channel* channel);
  int init_aux_session(uint32_t session_id);
  void uninit_aux_session(uint32_t session_id);
  // The manager with a reference for the caller, or null.
  MC_Net_Data_Mgr* get_net_data_mgr();
  MC_Net_Data_Mgr* take_net_data_mgr();
  void log_key(int32_t level, const char* text);

  std::atomic<MC_Provider*> m_provider;
  std::atomic<uint16_t> m_index;
  uint32_t m_site_id;
  char m_site_url[MC_DOMAIN_TEXT_SIZE] = {};
  uint32_t m_domain_id;
  char m_domain_desc[MC_DOMAIN_TEXT_SIZE] = {};
  MC_Object* m_user_context;
  uint32_t m_node_id;
  uint32_t m_provider_value;
  std::atomic<uint32_t> m_port_channel_id{0};
  std::atomic<uint64_t> m_sess_user_No{0};
  std::atomic<uint8_t> m_primary_channel_id{0};
  MC_List<MC_User*> m_users{64};
  MC_Critical_Section m_chan_lock;  // m_chan_array and m_net_data_mgr
  MC_Channel* m_chan_array[MC_DOMAIN_CHANNELS] = {};
  MC_Net_Data_Mgr* m_net_data_mgr = nullptr;
  std::atomic<uint32_t> m_state{DS_ACTIVE};
  std::atomic<bool> m_closed{false};
  std::atomic<bool> m_cleaned{false};
  std::atomic<uint32_t> m_owners{1};
};

#endif  // DATACONF_MCS_MC_DOMAIN_H
