/*
 * Tracks one channel's join state and its single user portal, and passes packets to that portal. A
 * channel starts out waiting; on_confirm moves it to joined or closed, and add_portal confirms
 * success at once only when the channel is already joined. The slot holds one reference on the
 * portal. on_confirm and deliver copy the pointer and take a further reference under
 * m_portal_lock, then call the portal after unlocking, so a concurrent removal cannot destroy it
 * during the call.
 */
#include "dataconf/mcs/mc_channel.h"

#include <atomic>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_result.h"

namespace {

std::atomic<uint32_t> g_num_of_channels{0};

void set_channel_key(MC_Channel* channel, uint32_t domain_id, uint8_t chan_id) {
  char key[MC_OBJECT_KEY_SIZE];
  MC_Text_Stream text(key, sizeof(key));
  text << "Chan_" << domain_id << "_" << static_cast<uint32_t>(chan_id);
  channel->set_obj_key(key);
}

}  // namespace

MC_Channel::MC_Channel(uint32_t domain_id, uint8_t chan_id) : m_domain_id(domain_id), m_chan_id(chan_id) {
  set_channel_key(this, domain_id, chan_id);
  const uint32_t count = g_num_of_channels.fetch_add(1) + 1;
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]A new channel was created, chan_id="
                       << static_cast<uint32_t>(chan_id) << ". Waiting for cfm" << "num_of_channels = " << count;
}

// close runs here as well as in destroy, so a channel that was merely released still gives up its
// portal's reference. After destroy the slot is already null and nothing is released twice.
MC_Channel::~MC_Channel() {
  close();
  const uint32_t count = g_num_of_channels.fetch_sub(1) - 1;
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]deleted. num_of_channels = " << count;
}

uint32_t MC_Channel::live_count() { return g_num_of_channels.load(); }

void MC_Channel::set_chan_id(uint8_t chan_id) {
  m_chan_id = chan_id;
  set_channel_key(this, m_domain_id, chan_id);
}

bool MC_Channel::has_portal(MC_Portal* portal) {
  MC_Lock_Guard hold(m_portal_lock);
  return portal != nullptr && portal == m_user_portal;
}

void MC_Channel::send_confirm(MC_Portal* portal, uint8_t result, uint8_t requested, uint8_t assigned) {
  IMCC_Pdu_Channel_Join_Cfm cfm;
  cfm.result = result;
  cfm.requested_channel_id = requested;
  cfm.assigned_channel_id = assigned;
  MC_Packet* packet = new (std::nothrow) MC_Packet();
  if (packet == nullptr) {
    MC_ASSERT_TEXT(false, "packet");
    return;
  }
  // A portal that queues the packet keeps its own reference, so the creator's reference is dropped
  // below whether or not encoding worked.
  if (encode_core_ctl_pdu(packet, MC_PDU_CHAN_JOIN_CFM, &cfm) == MC_RESULT_OK) portal->send_data(packet);
  packet->release_reference();
}

void MC_Channel::add_portal(MC_Portal* portal, bool need_confirm) {
  if (portal == nullptr) return;
  bool refused = false;
  {
    MC_Lock_Guard hold(m_portal_lock);
    if (m_user_portal != nullptr) {
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]add_portal failed" << portal->get_obj_key();
      refused = true;
    } else {
      portal->add_reference();
      m_user_portal = portal;
      ++m_portal_count;
    }
  }
  if (refused) {
    // The refused user learns it: a confirm that says the channel is taken.
    if (need_confirm) send_confirm(portal, IMCC_RESULT_CHANNEL_NOT_AVAILABLE, m_chan_id, m_chan_id);
    return;
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]add_portal " << portal->get_obj_key();
  // A waiting channel confirms nothing yet: the portal is stored by now, and on_confirm sends it
  // the confirm when the result arrives.
  if (need_confirm && m_status == MC_CHANNEL_JOINED) {
    send_confirm(portal, 0, m_chan_id, m_chan_id);
  } else {
    MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key()
                         << "]add_portal, no need to send chan_join_cfm because need_confirm=" << need_confirm
                         << " ,m_status=" << m_status.load();
  }
}

void MC_Channel::remove_portal(MC_Portal* portal) {
  MC_Portal* removed = nullptr;
  {
    MC_Lock_Guard hold(m_portal_lock);
    if (portal == nullptr || portal != m_user_portal) return;
    // The slot's reference moves to the local pointer, which keeps the portal alive for the log
    // line. It is released after unlocking, because that may run the portal's destructor.
    removed = m_user_portal;
    m_user_portal = nullptr;
    --m_portal_count;
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]remove_portal " << removed->get_obj_key();
  removed->release_reference();
}

void MC_Channel::on_confirm(uint8_t result, uint8_t requested_chan_id) {
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]on_confirm, requested_chan_id="
                       << static_cast<uint32_t>(requested_chan_id) << ", m_status=" << m_status.load();
  // Only the first confirm counts: after it the status is joined or closed, so a repeated one
  // returns here and the portal is not told twice.
  if (m_status != MC_CHANNEL_WAITING) return;
  m_status = result != 0 ? MC_CHANNEL_CLOSED : MC_CHANNEL_JOINED;
  MC_Portal* portal = nullptr;
  {
    MC_Lock_Guard hold(m_portal_lock);
    portal = m_user_portal;
    if (portal != nullptr) portal->add_reference();
  }
  if (portal == nullptr) return;
  // The portal hears of a refusal too; it stays in the slot even though the channel is now closed.
  send_confirm(portal, result, requested_chan_id, m_chan_id);
  portal->release_reference();
}

void MC_Channel::deliver(MC_Packet* packet, MC_Portal* excluded) {
  MC_Portal* portal = nullptr;
  {
    MC_Lock_Guard hold(m_portal_lock);
    if (m_user_portal != nullptr && m_user_portal != excluded) {
      portal = m_user_portal;
      portal->add_reference();
    }
  }
  // The portal's send_data only queues; it runs without the channel lock.
  if (portal == nullptr) return;
  portal->send_data(packet);
  portal->release_reference();
}

void MC_Channel::close() {
  MC_Portal* portal = nullptr;
  {
    MC_Lock_Guard hold(m_portal_lock);
    portal = m_user_portal;
    m_user_portal = nullptr;
    m_portal_count = 0;
  }
  // Skips the log line when there was nothing left to close, as when the destructor runs after
  // destroy.
  if (m_status != MC_CHANNEL_CLOSED || portal != nullptr) {
    MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]close, m_chan_id=" << static_cast<uint32_t>(m_chan_id);
  }
  m_status = MC_CHANNEL_CLOSED;
  if (portal != nullptr) portal->release_reference();
}

void MC_Channel::destroy() {
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]destroy";
  close();
  release_reference();
}
