// One numbered channel of a domain and the portals that joined it.
//
// MC_Portal: an endpoint a domain delivers PDUs to. Its send_data runs on
// the delivering thread ("RQMX" for what local users send, the receiving
// thread for what arrives from the network) and keeps its own reference
// on the packet. In this system every portal is a user (type 0): no
// component makes connections to other nodes, so a channel holds at most
// one user portal and nothing else.
//
// MC_Channel: changed only on "RQMX" by its domain's routing; its user
// portal is read on the receiving thread too, so that slot is guarded by
// the channel's lock and handed out with a reference.
#ifndef DATACONF_MCS_MC_CHANNEL_H
#define DATACONF_MCS_MC_CHANNEL_H

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_thread.h"
#include "dataconf/mcs/mc_timer.h"

constexpr int MC_PORTAL_TYPE_USER = 0;

class MC_Portal : public MC_Timer {
 public:
  explicit MC_Portal(MC_Server_Engine* engine) : MC_Timer(engine) {}
  // 0 when taken (queued or consumed), -1 when refused.
  virtual int send_data(MC_Packet* packet) = 0;
  virtual int get_portal_type() = 0;

 protected:
  ~MC_Portal() override = default;
};

enum MC_Channel_Status : uint32_t {
  MC_CHANNEL_WAITING = 1,
  MC_CHANNEL_JOINED = 2,
  MC_CHANNEL_CLOSED = 3,
};

class MC_Channel : public MC_Object {
 public:
  // Key "Chan_<domain id>_<id>".
  MC_Channel(uint32_t domain_id, uint8_t chan_id);

  void set_chan_id(uint8_t chan_id);
  // A second user portal is refused ("add_portal failed"). With
  // need_confirm on a joined channel, the portal gets a chan_join_cfm.
  void add_portal(MC_Portal* portal, bool need_confirm);
  void remove_portal(MC_Portal* portal);
  // Ends the wait for an id assigned here: one chan_join_cfm to the portal.
  void on_confirm(uint8_t result, uint8_t requested_chan_id);
  // Hands the packet to the user portal unless it is `excluded`.
  void deliver(MC_Packet* packet, MC_Portal* excluded);
  void close();
  // Closes and releases the caller's reference.
  void destroy();

  uint8_t chan_id() const { return m_chan_id; }
  uint32_t status() const { return m_status.load(); }
  uint32_t portal_count() const { return m_portal_count; }
  bool has_portal(MC_Portal* portal);
  static uint32_t live_count();

 protected:
  ~MC_Channel() override;

 private:
  void send_confirm(MC_Portal* portal, uint8_t result, uint8_t requested, uint8_t assigned);

  uint32_t m_domain_id;
  uint8_t m_chan_id;
  std::atomic<uint32_t> m_status{MC_CHANNEL_WAITING};
  MC_Critical_Section m_portal_lock;  // m_user_portal
  MC_Portal* m_user_portal = nullptr;
  uint32_t m_portal_count = 0;
};

#endif  // DATACONF_MCS_MC_CHANNEL_H
