// The one protocol object of the process: the table of at most 32 domains,
// the worker engine "RQMX" with its thread (on which the PDUs local users
// send are routed and the domains' and users' messages handled), the queue
// of user callbacks that the host drains with nc_heartbeat, and the host's
// callback through which outgoing packets (code 71) and decrypt requests
// (code 72) leave the core. Reached only through the imcc_ functions.
//
// MC_TC: the transport object a linked network data manager numbers its
// frames with.
#ifndef DATACONF_MCS_MC_PROVIDER_H
#define DATACONF_MCS_MC_PROVIDER_H

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_callback_queue.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_server_engine.h"

class MC_Domain;

constexpr uint16_t MC_PROVIDER_MAX_DOMAINS = 32;
constexpr uint16_t MC_PROVIDER_MAX_CONNECTIONS = 64;
constexpr uint32_t MC_PROVIDER_TIMER_MS = 10;
constexpr uint32_t MC_HEARTBEAT_GAP_WARNING_MS = 200;
constexpr uint32_t MC_HEARTBEAT_ITEM_WARNING_MS = 100;
constexpr uint32_t MC_PROVIDER_NODE_NONE = 255;

enum MC_Provider_State : uint32_t {
  MC_PROVIDER_CONSTRUCTED = 0,
  MC_PROVIDER_INITIALISED = 1,
  MC_PROVIDER_CLEANED_UP = 2,
};

class MC_Provider : public MC_Object, public MC_Detached_Server_EngineEx {
 public:
  MC_Provider();

  // Starts "RQMX" and its 10 ms timer. 0.
  int initialize(uint32_t device_type, uint32_t os_type, uint32_t net_link_type, uint32_t node_type);
  // Stops "RQMX" (waiting `time_out` ms), delivers what is queued, closes
  // the queue and destroys every domain. Once; 0.
  int cleanup(uint32_t time_out);
  // Host heartbeat thread: delivers every queued user callback. 0.
  int nc_heartbeat();
  int register_nc_applicaiton(IMCC_Control_Sap_Callback callback);
  int unregister_nc_applicaiton();
  // 0 (an existing domain of the same site and domain id is handed back),
  // IMCC_ERROR_NO_DOMAIN_SLOT, IMCC_ERROR_NO_PROVIDER (no `out`, no memory).
  int domain_create(uint32_t site_id, uint32_t node_id, const char* site_url, uint32_t domain_id,
                    const char* domain_desc, MC_Object* user_context, MC_Domain** out);
  // Releases the caller's reference; the clean-up runs on "RQMX".
  int domain_delete(MC_Domain* domain);
  int domain_set_option(MC_Domain* domain, uint32_t option, const void* buffer, uint32_t length);

  bool push_callback(MC_Object* user, uint32_t msg_type, void* data);
  int notify_outgoing_packet(IMCC_Send_Record* record);
  int notify_decrypt_request(IMCC_Decrypt_Record* record);
  bool has_callback() const { return m_callback.load() != nullptr; }

  void on_post_message(uint32_t msg_type, void* data) override;
  void on_schedule(uint32_t id, uint64_t tag, uint32_t cnt) override;

  uint32_t state() const { return m_state.load(); }
  uint32_t node_type() const { return m_node_type; }
  uint32_t callback_queue_size() { return m_callback_queue.size(); }
  uint32_t heartbeat_timer_id() const { return m_heartbeat_timer; }

 protected:
  ~MC_Provider() override;

 private:
  void log_item_delay(uint32_t msg_type, uint32_t from, uint32_t to, uint32_t length_at_start);
  void deliver_item(const MC_Callback_Item& item);
  MC_Domain* find_domain(uint32_t site_id, uint32_t domain_id);

  MC_Callback_Queue m_callback_queue;
  std::atomic<IMCC_Control_Sap_Callback> m_callback{nullptr};
  uint32_t m_node_type = MC_PROVIDER_NODE_NONE;
  uint32_t m_device_type = 0;
  uint32_t m_os_type = 0;
  uint32_t m_net_link_type = 0;
  uint16_t m_max_domains = 0;
  uint16_t m_max_connections = 0;
  // Guards the domain table: the conference side changes it while the
  // imcc layer reads it from other threads.
  MC_Critical_Section m_domain_lock;
  MC_Domain* m_domains[MC_PROVIDER_MAX_DOMAINS] = {};
  uint32_t m_heartbeat_timer = 0;
  std::atomic<uint32_t> m_state{MC_PROVIDER_CONSTRUCTED};
  uint32_t m_begin_tick = 0;
  uint32_t m_end_tick = 0;
};

class MC_TC : public MC_Object {
 public:
  MC_TC(MC_Provider* provider, const char* address, uint32_t a, uint32_t b, uint32_t c);
  void set_obj_key(const char*) override {}
  // The next frame number (the first frame is 1). Any thread.
  uint32_t next_frame_number() { return m_frame_counter.fetch_add(1) + 1; }
  static uint32_t live_count();

 protected:
  ~MC_TC() override;

 private:
  MC_Provider* m_provider;
  std::atomic<uint32_t> m_frame_counter{0};
};

#endif  // DATACONF_MCS_MC_PROVIDER_H
