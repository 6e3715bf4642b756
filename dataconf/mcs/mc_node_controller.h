// The data conference's entry into the multipoint core.
//
// MC_Node_Controller: the one attached engine "NC" of the process. It has no
// thread: "MAIN" beats it once per pass, so every timer of the conference
// side (manager, conferences, sessions, registry) fires on "MAIN".
//
// MC_Conference_Mgr: made by the node controller; it creates the provider
// (and with it "RQMX"), registers the host callback, beats the provider's
// callback queue from a 1 ms heartbeat on "NC" (so every user callback is
// delivered on "MAIN"), lists the conferences, and hands the provider's
// outgoing packets (code 71, on "RQMX") and decrypt requests (code 72, on
// the receiving thread) to the first listed conference.
//
// The list is changed on "MAIN" and read by the host callback on the other
// two threads: a process-wide lock guards it, and the callback takes a
// reference on the first conference before it lets the lock go, so a
// conference leaving during a hand-over lives until the hand-over ends. No
// conference is called with the lock held.
//
// Start-up (on "MAIN"): initialize → "NC" registered → manager → provider,
// "RQMX" and its thread → callback registered → registry engine set → 1 ms
// heartbeat. Shut-down runs the same way back; afterwards no engine, no
// manager and no thread of the core is left.
#ifndef DATACONF_MCS_MC_NODE_CONTROLLER_H
#define DATACONF_MCS_MC_NODE_CONTROLLER_H

#include <cstdint>

#include "dataconf/mcs/mc_list.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_timer.h"

class MC_Conference;
class MC_Conference_Mgr;

constexpr const char* MC_NC_ENGINE_NAME = "NC";
constexpr uint32_t IMCC_DEV_PC = 1;
constexpr uint32_t IMCC_OS_WIN7 = 7;
constexpr uint32_t IMCC_Net_Link_LAN = 1;
constexpr uint32_t MC_NC_NODE_TYPE = 2;
constexpr uint32_t MC_CONF_MGR_HEARTBEAT_MS = 1;

class MC_Node_Controller : public MC_Attached_Server_Engine {
 public:
  // 0; IMCC_ERROR_ALREADY_REGISTERED when one exists; IMCC_ERROR_NO_PROVIDER
  // when memory runs out. "MAIN".
  static int initialize(const void* reserved, uint32_t device_type, uint32_t os_type, uint32_t net_link_type,
                        uint32_t node_type, const void* net_call);
  // Tears the core down (`time_out` for "RQMX"'s stop; MC_INFINITE waits
  // without limit). 0. "MAIN".
  static int shutdown(uint32_t time_out);
  // Hands the record to every listed conference. "MAIN".
  static void handle_net_call(const void* call);
  // The node controller, or null.
  static MC_Node_Controller* instance();
  // One cycle of "NC" on the calling thread ("MAIN").
  static void beat();

  uint32_t device_type() const { return m_device_type; }
  uint32_t os_type() const { return m_os_type; }
  uint32_t net_link_type() const { return m_net_link_type; }
  uint32_t node_type() const { return m_node_type; }
  MC_Conference_Mgr* conference_mgr() const { return m_conf_mgr; }

 private:
  MC_Node_Controller();
  ~MC_Node_Controller() override;

  uint32_t m_device_type = IMCC_DEV_PC;
  uint32_t m_os_type = IMCC_OS_WIN7;
  uint32_t m_net_link_type = IMCC_Net_Link_LAN;
  uint32_t m_node_type = MC_NC_NODE_TYPE;
  MC_Conference_Mgr* m_conf_mgr = nullptr;
};

class MC_Conference_Mgr : public MC_Timer {
 public:
  MC_Conference_Mgr();

  virtual int initialize();
  virtual int cleanup(uint32_t time_out);
  void on_heartbeat() override;

  // The provider's host callback.
  static int imcc_callback(void* context, uint32_t msg_type, void* data);
  // The manager of the process, or null.
  static MC_Conference_Mgr* instance();

  // "MAIN". A conference with the ids of another listed one is refused.
  void add_conference(MC_Conference* conference);
  void remove_conference(MC_Conference* conference);
  // Walks the list in order with the net-call record.
  void handle_net_call(const void* call);
  int32_t conference_count();
  // The first listed conference with a reference for the caller, or null.
  MC_Conference* first_conference();

 protected:
  ~MC_Conference_Mgr() override;

 private:
  MC_List<MC_Conference*> m_conferences{64};
};

#endif  // DATACONF_MCS_MC_NODE_CONTROLLER_H
