/*
 * Routes the packets of one data-conference domain and owns its channel table, its user list and
 * its network data manager. Packets from local portals enter at handle_domain_pdu, which answers
 * channel joins and leaves here and sends user data and most registry traffic out through the
 * manager; received packets go to the channel named in their header. Link and unlink requests are
 * posted through the provider and carried out in on_post_message. m_chan_lock guards the channel
 * table and the manager pointer, so callers take a counted reference under it and work outside it.
 * cleanup closes everything once.
 */
#include "dataconf/mcs/mc_domain.h"

#include <atomic>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_channel.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_provider.h"
#include "dataconf/mcs/mc_user.h"
#include "support/securec/securec.h"

namespace {

// Counts the domains alive across all providers; it is atomic because constructor and destructor
// take no lock around it.
std::atomic<uint32_t> g_num_of_domains{0};

// Copies at most size - 1 characters and ends the text with a null, so a longer text is cut: with
// a size of 256, a 300-character text keeps its first 255. A null source leaves the destination as
// it was.
void copy_text(char* to, uint32_t size, const char* from) {
  if (from == nullptr) return;
  const errno_t ret = strncpy_s(to, size, from, size - 1);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

}  // namespace

// Builds the object key from the domain and node ids, so domain 7 on node 9 becomes "Domain_7_9";
// the log lines use that key to tell domains apart. The user context is held by a reference from
// here until the destructor, so it outlives every use the domain makes of it.
MC_Domain::MC_Domain(MC_Provider* provider, uint32_t site_id, const char* site_url, uint32_t domain_id,
                     const char* domain_desc, MC_Object* user_context, uint32_t node_id, uint16_t index,
                     uint32_t provider_value)
    : MC_Timer(provider),
      m_provider(provider),
      m_index(index),
      m_site_id(site_id),
      m_domain_id(domain_id),
      m_user_context(user_context),
      m_node_id(node_id),
      m_provider_value(provider_value) {
  copy_text(m_site_url, sizeof(m_site_url), site_url);
  copy_text(m_domain_desc, sizeof(m_domain_desc), domain_desc);
  char key[MC_OBJECT_KEY_SIZE];
  MC_Text_Stream text(key, sizeof(key));
  text << "Domain_" << domain_id << "_" << node_id;
  set_obj_key(key);
  set_obj_class(MC_DOMAIN_CLASS);
  // The count comes from this thread's own add rather than a second load, so two domains created
  // at once log different numbers.
  const uint32_t count = g_num_of_domains.fetch_add(1) + 1;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "] created. index=" << index << ", num_of_domains=" << count;
  if (m_user_context != nullptr) m_user_context->add_reference();
}

// Runs cleanup for a domain that is released without destroy; after destroy the call finds the
// work done and returns at once. The user context goes only after cleanup, since closing channels
// and users may still need it.
MC_Domain::~MC_Domain() {
  cleanup();
  if (m_user_context != nullptr) m_user_context->release_reference();
  m_user_context = nullptr;
  m_provider.store(nullptr);
  const uint32_t count = g_num_of_domains.fetch_sub(1) - 1;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]deleted. num_of_domains=" << count;
}

uint32_t MC_Domain::live_count() { return g_num_of_domains.load(); }

void MC_Domain::log_key(int32_t level, const char* text) {
  MC_LOG(level) << "[T120][" << get_obj_key() << "]" << text;
}

// Cuts the tie to the provider without closing the domain. From then on user_attach_request
// answers domain closed, the link requests answer invalid parameter, and set_option reports no
// provider for options it does not store.
void MC_Domain::detach_provider() {
  m_provider.store(nullptr);
  m_index.store(0);
}

// Stores the two aux options after checking that the length matches the value exactly: 4 bytes for
// the channel id, 8 for the user number. Both work without a provider. An option of another kind
// changes nothing, and its result only tells whether a provider is attached.
int MC_Domain::set_option(uint32_t option, const void* buffer, uint32_t length) {
  if (buffer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]set_option buffer is null. option=" << option;
    return IMCC_ERROR_INVALID_PARAM;
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]set_option option=" << option
                      << ", buffer_length=" << length;
  if (option == IMCC_DOMAIN_OPT_SET_AUX_PORT_ID) {
    if (length != sizeof(uint32_t)) {
      MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key()
                           << "]set_option IMCC_DOMAIN_OPT_SET_AUX_PORT_ID, buffer_length=" << length;
      return IMCC_ERROR_INVALID_PARAM;
    }
    uint32_t value = 0;
    // Copied bytewise because the caller's buffer need not be aligned for the integer type; the
    // same holds for the 64-bit user number below.
    memcpy(&value, buffer, sizeof(value));
    m_port_channel_id.store(value);
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key()
                        << "]setMC_Domain::set_option IMCC_DOMAIN_OPT_SET_AUX_PORT_ID m_port_channel_id=" << value;
    return IMCC_ERROR_SUCCESS;
  }
  if (option == IMCC_DOMAIN_OPT_SET_AUX_USER_NO) {
    if (length != sizeof(uint64_t)) {
      MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key()
                           << "]set_option IMCC_DOMAIN_OPT_SET_AUX_USER_NO, buffer_length=" << length;
      return IMCC_ERROR_INVALID_PARAM;
    }
    uint64_t value = 0;
    memcpy(&value, buffer, sizeof(value));
    m_sess_user_No.store(value);
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key()
                        << "]setMC_Domain::set_option IMCC_DOMAIN_OPT_SET_AUX_USER_NO m_sess_user_No=" << value;
    return IMCC_ERROR_SUCCESS;
  }
  return m_provider.load() == nullptr ? IMCC_ERROR_NO_PROVIDER : IMCC_ERROR_SUCCESS;
}

// Creates the user and posts the attach message to it, so the attach itself finishes when the
// provider delivers that message, not when this call returns. A closed or detached domain is
// refused before anything is created.
int MC_Domain::user_attach_request(uint8_t primary_chan_id, void* app_context, IMCC_User_Callback callback,
                                   uint8_t private_queue, MC_User** out) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]user_attach_request primary_chan_id: "
                      << static_cast<uint32_t>(primary_chan_id);
  // Loaded once into a local: detach_provider may clear the member meanwhile, and the check and
  // the later uses must see the same pointer.
  MC_Provider* provider = m_provider.load();
  if (m_closed.load() || provider == nullptr) {
    log_key(MC_LOG_WARNING, "user_attach_request failed: domain closed.");
    return IMCC_ERROR_DOMAIN_CLOSED;
  }
  // One value for the whole domain: a second attach replaces the primary channel id left by the
  // first.
  m_primary_channel_id.store(primary_chan_id);
  MC_User* user = new (std::nothrow) MC_User(provider, this, primary_chan_id, app_context, callback, private_queue);
  if (user == nullptr) return IMCC_ERROR_SUCCESS;
  provider->post_message(user, MC_MSG_USER_ATTACH, nullptr);
  if (out != nullptr) *out = user;
  return IMCC_ERROR_SUCCESS;
}

// Only asks for the link; init_aux_session makes it when on_post_message gets the message. Success
// here therefore does not mean that the link is up, which is_linked can tell.
int MC_Domain::init_aux_session_link(uint32_t session_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]MC_Domain::init_aux_session sdk_session_id: " << session_id;
  MC_Provider* provider = m_provider.load();
  if (provider == nullptr) return IMCC_ERROR_INVALID_PARAM;
  // The session id travels on the heap because this call returns before the message is handled.
  // on_post_message deletes it; if the post fails, nobody else will, so it is deleted here.
  uint32_t* argument = new (std::nothrow) uint32_t(session_id);
  if (argument == nullptr) {
    log_key(MC_LOG_ERROR, "MC_Domain::init_aux_session new failed");
    return IMCC_ERROR_LINK_FAILED;
  }
  if (provider->post_message(this, MCLINK_MSG_INIT_AUX_SESSION, argument) != MC_RESULT_OK) delete argument;
  log_key(MC_LOG_INFO, "MC_Domain::init_aux_session end");
  return IMCC_ERROR_SUCCESS;
}

// Mirror of init_aux_session_link, with the same ownership of the posted id. Posting both requests
// through the provider leaves the change of manager to on_post_message.
int MC_Domain::uninit_aux_session_link(uint32_t session_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]MC_Domain::uninit_aux_session_link sdk_session_id: "
                      << session_id;
  MC_Provider* provider = m_provider.load();
  if (provider == nullptr) return IMCC_ERROR_INVALID_PARAM;
  uint32_t* argument = new (std::nothrow) uint32_t(session_id);
  if (argument == nullptr) {
    log_key(MC_LOG_ERROR, "MC_Domain::init_aux_session new failed");
    return IMCC_ERROR_UNLINK_FAILED;
  }
  if (provider->post_message(this, MCLINK_MSG_UNINIT_AUX_SESSION, argument) != MC_RESULT_OK) delete argument;
  log_key(MC_LOG_INFO, "MC_Domain::uninit_aux_session_link end");
  return IMCC_ERROR_SUCCESS;
}

// The reference is added while the lock is held, so an unlink on another thread cannot drop the
// last one between reading the pointer and using it. The caller must release a non-null result.
MC_Net_Data_Mgr* MC_Domain::get_net_data_mgr() {
  MC_Lock_Guard hold(m_chan_lock);
  if (m_net_data_mgr != nullptr) m_net_data_mgr->add_reference();
  return m_net_data_mgr;
}

// Moves the domain's own reference to the caller, hence no add_reference. Once the slot is empty,
// get_net_data_mgr finds nothing, while callers already holding a reference can finish with the
// manager.
MC_Net_Data_Mgr* MC_Domain::take_net_data_mgr() {
  MC_Lock_Guard hold(m_chan_lock);
  MC_Net_Data_Mgr* mgr = m_net_data_mgr;
  m_net_data_mgr = nullptr;
  return mgr;
}

bool MC_Domain::is_linked() {
  MC_Net_Data_Mgr* mgr = get_net_data_mgr();
  const bool linked = mgr != nullptr && mgr->is_linked();
  if (mgr != nullptr) mgr->release_reference();
  return linked;
}

// Bytes that arrive before the link is made or after it is gone are dropped with a warning, and
// the call still answers success.
int MC_Domain::data_recv_package(const uint8_t* bytes, uint32_t length) {
  MC_Net_Data_Mgr* mgr = get_net_data_mgr();
  if (mgr == nullptr) {
    log_key(MC_LOG_WARNING, "MC_Domain::data_recv_package m_net_data_mgr NULL");
    return IMCC_ERROR_SUCCESS;
  }
  mgr->data_recv_package(bytes, length);
  mgr->release_reference();
  return IMCC_ERROR_SUCCESS;
}

int MC_Domain::data_add_t120_header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity) {
  MC_Net_Data_Mgr* mgr = get_net_data_mgr();
  // Without a manager nothing was framed: the caller must not send the
  // bytes as a frame.
  if (mgr == nullptr) return MC_RESULT_FAILED;
  const int result = mgr->data_add_t120_header(keep_alive, buffer, length, capacity);
  mgr->release_reference();
  return result;
}

// Closes the domain at once and gives up one reference. If others still hold theirs, the object
// lives on in the closed state and ignores the packets passed to handle_domain_pdu.
void MC_Domain::destroy() {
  log_key(MC_LOG_DEBUG, "destroy");
  cleanup();
  release_reference();
}

void MC_Domain::add_user(MC_User* user) {
  if (user == nullptr) return;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]add_user " << user->get_obj_key();
  // This reference belongs to the list, so it is taken before the insert and given back when the
  // insert fails. cleanup releases it for users still listed.
  user->add_reference();
  if (!m_users.add_tail(user)) user->release_reference();
}

void MC_Domain::remove_user(MC_User* user) {
  MC_POSITION pos = m_users.start_position();
  MC_User* entry = nullptr;
  while (pos != nullptr) {
    if (m_users.get_next(pos, entry) == 0) break;
    if (entry != user) continue;
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]remove_user " << user->get_obj_key();
    m_users.remove_at(pos);
    user->release_reference();
    return;
  }
}

// Channel ids start at 1 and the table at 0, so channel 5 sits in slot 4, and id 0 means no
// channel. The result carries a reference, taken under the lock, that the caller must release.
MC_Channel* MC_Domain::get_channel(uint8_t chan_id) {
  if (chan_id == 0) return nullptr;
  MC_Lock_Guard hold(m_chan_lock);
  MC_Channel* channel = m_chan_array[chan_id - 1];
  if (channel != nullptr) channel->add_reference();
  return channel;
}

// Returns the lowest free id from MC_FIRST_ASSIGNED_CHANNEL up, or 0 when none is left. It does
// not reserve the id: the slot stays empty until add_channel fills it, and add_channel checks it
// again.
uint8_t MC_Domain::get_next_channel_id() {
  MC_Lock_Guard hold(m_chan_lock);
  for (uint32_t id = MC_FIRST_ASSIGNED_CHANNEL; id <= MC_DOMAIN_CHANNELS; ++id) {
    if (m_chan_array[id - 1] == nullptr) return static_cast<uint8_t>(id);
  }
  log_key(MC_LOG_WARNING, "get_next_channel_id failed. Channel is used out...");
  return 0;
}

// Fails for id 0 and for a slot already taken, leaving the present channel in place. The channel
// must have its final id before this call, since the id picks the slot.
bool MC_Domain::add_channel(MC_Channel* channel) {
  if (channel->chan_id() == 0) {
    log_key(MC_LOG_ERROR, "add_channel not enough channel id");
    return false;
  }
  {
    MC_Lock_Guard hold(m_chan_lock);
    MC_Channel*& slot = m_chan_array[channel->chan_id() - 1];
    if (slot != nullptr) {
      MC_ASSERT_TEXT(false, "m_chan_array[index] == NULL");
      return false;
    }
    // The table's own reference, separate from the caller's, which the caller still has to
    // release.
    channel->add_reference();
    slot = channel;
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]add_channel " << channel->get_obj_key();
  return true;
}

void MC_Domain::remove_channel(MC_Channel* channel) {
  if (channel == nullptr || channel->chan_id() == 0) return;
  {
    MC_Lock_Guard hold(m_chan_lock);
    MC_Channel*& slot = m_chan_array[channel->chan_id() - 1];
    // Compares the pointer and not just the id, so a late removal cannot throw out another channel
    // that has taken the same id since.
    if (slot != channel) return;
    slot = nullptr;
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]remove_channel " << channel->get_obj_key();
  // Called after the lock is released, so the channel's teardown never runs under m_chan_lock. By
  // now get_channel no longer finds the channel.
  channel->destroy();
}

// Without a manager the packet is dropped silently; the caller gets no sign of it.
void MC_Domain::send_packet(MC_Packet* packet) {
  MC_Net_Data_Mgr* mgr = get_net_data_mgr();
  if (mgr == nullptr) return;
  mgr->send_packet(packet);
  mgr->release_reference();
}

// ---- routing ("RQMX") --------------------------------------------------------

int MC_Domain::handle_domain_pdu(MC_Portal* portal, MC_Packet* packet) {
  // The base header must be complete before bytes 0 to 7 are read below.
  if (portal == nullptr || packet == nullptr || packet->m_data == nullptr ||
      packet->m_data_length < MC_PDU_BASE_HEADER) {
    log_key(MC_LOG_ERROR, "handle_domain_pdu param error.");
    return IMCC_ERROR_SUCCESS;
  }
  if (m_state.load() == DS_CLOSED) return IMCC_ERROR_SUCCESS;
  const uint8_t* d = packet->m_data;
  const uint8_t type = d[2];
  // The sender's node id is stored with its high byte first: bytes 0, 0, 1, 2 at offsets 4 to 7
  // give 258.
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]handle_domain_pdu sender_node_id="
                       << ((static_cast<uint32_t>(d[4]) << 24) | (static_cast<uint32_t>(d[5]) << 16) |
                           (static_cast<uint32_t>(d[6]) << 8) | d[7])
                       << ", packet_type=" << static_cast<uint32_t>(type)
                       << ", channel_id=" << static_cast<uint32_t>(d[3])
                       << ", priority=" << static_cast<uint32_t>(d[0] & MC_HDR_PRIORITY_MASK)
                       << ", data_length=" << packet->m_data_length;
  // The type byte picks the family: 0 to 127 is user data, 128 to 159 channel control, 160 and up
  // registry traffic. A join request is taken out of the control range first because its result is
  // the only one passed back to the caller; for the others the answer is success.
  if (type < 128) {
    handle_pdu_user_data(portal, packet);
  } else if (type < 160) {
    if (type == MC_PDU_CHAN_JOIN_REQ) return handle_pdu_chan_join_req(portal, packet);
    handle_pdu_core_ctl(portal, packet);
  } else {
    handle_pdu_core_reg(portal, packet);
  }
  return IMCC_ERROR_SUCCESS;
}

void MC_Domain::handle_pdu_user_data(MC_Portal*, MC_Packet* packet) {
  // User data is dropped, not held back, while the domain is merging.
  if (m_state.load() == DS_MERGING) return;
  packet->m_queued_time = get_tick_count();
  // Every portal here is a local user: its data goes to the network.
  send_packet(packet);
}

// Handles the control types other than the join request, which handle_domain_pdu has already
// taken. Types 134, 135 and 139 are ignored without the warning that unknown types get.
void MC_Domain::handle_pdu_core_ctl(MC_Portal* portal, MC_Packet* packet) {
  const uint8_t type = packet->m_data[2];
  switch (type) {
    case MC_PDU_CHAN_LEAVE_IND:
      handle_pdu_chan_leave_ind(portal, packet);
      break;
    case MC_PDU_CHAN_JOIN_CFM:
      // Confirms come only from a parent domain, and this domain has none.
      log_key(MC_LOG_INFO, "need_return_leave_req is true, that is wrong");
      break;
    case 134:
    case 135:
    case 139:
      break;
    default:
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]MC_Domain unrecognized core ctl packet type: "
                             << static_cast<uint32_t>(type);
      break;
  }
}

// Splits registry traffic by direction: key and object requests, indications and updates go to the
// network, while confirms go to the local channel in header byte 3. Only the network half stops
// during a merge.
void MC_Domain::handle_pdu_core_reg(MC_Portal* portal, MC_Packet* packet) {
  const uint8_t type = packet->m_data[2];
  switch (type) {
    case MC_PDU_REG_REGISTER_KEY_IND:
    case MC_PDU_REG_DELETE_KEY_IND:
    case MC_PDU_REG_REGISTER_OBJ_IND:
    case MC_PDU_REG_DELETE_OBJ_IND:
    case MC_PDU_PARAMETER_UPDATE:
    case MC_PDU_EDIT_UPDATE:
    case MC_PDU_EDIT_UPDATE_EX:
    case MC_PDU_REG_REGISTER_KEY_REQ:
    case MC_PDU_REG_DELETE_KEY_REQ:
    case MC_PDU_REG_REGISTER_OBJ_REQ:
    case MC_PDU_REG_DELETE_OBJ_REQ:
      if (m_state.load() != DS_MERGING) send_packet(packet);
      break;
    case MC_PDU_REG_REGISTER_KEY_CFM:
    case MC_PDU_REG_REGISTER_OBJ_CFM: {
      MC_Channel* channel = get_channel(packet->m_data[3]);
      if (channel != nullptr) {
        // The portal goes along with the packet here, whereas handle_recv_pdu_data passes null for
        // a packet from the network.
        channel->deliver(packet, portal);
        channel->release_reference();
      }
      break;
    }
    default:
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]MC_Domain unrecognized packet type: "
                             << static_cast<uint32_t>(type);
      break;
  }
}

// Joins the portal to the requested channel, creating it if needed; id 0 asks for one to be
// assigned. Say 40 is the lowest free id: the new channel gets 40 and lands in slot 39, while
// on_confirm is still given the requested id, 0.
int MC_Domain::handle_pdu_chan_join_req(MC_Portal* portal, MC_Packet* packet) {
  const uint32_t body = MC_PDU_BASE_HEADER;
  // The requested id is the first byte after the base header. A packet that ends with the header
  // reads as 0 and so counts as a request for an assigned id.
  const uint8_t requested = packet->m_data_length > body ? packet->m_data[body] : 0;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received pdu chan_join_req: requested_chan_id="
                      << static_cast<uint32_t>(requested);
  if (requested != 0) {
    MC_Channel* existing = get_channel(requested);
    if (existing != nullptr) {
      existing->add_portal(portal, true);
      existing->release_reference();
      return IMCC_ERROR_SUCCESS;
    }
  }
  MC_Channel* channel = new (std::nothrow) MC_Channel(m_domain_id, requested);
  if (channel == nullptr) {
    MC_ASSERT_TEXT(false, "chan");
    return MC_RESULT_FAILED;
  }
  // The portal is added before either on_confirm below, so the channel already has it when the
  // outcome is reported, a refusal included.
  channel->add_portal(portal, true);
  if (requested == 0) {
    const uint8_t assigned = get_next_channel_id();
    if (assigned == 0) {
      channel->on_confirm(IMCC_RESULT_CHANNEL_NOT_AVAILABLE, 0);
      // The channel never reached the table, so it is closed here and the creator's reference
      // dropped; cleanup would not find it.
      channel->close();
      channel->release_reference();
      return IMCC_ERROR_SUCCESS;
    }
    channel->set_chan_id(assigned);
  }
  if (add_channel(channel)) channel->on_confirm(0, requested);
  // Drops the creator's reference; a channel that was added lives on by the one the table holds.
  channel->release_reference();
  return IMCC_ERROR_SUCCESS;
}

// Takes the portal out of the channel and removes the channel once no portal is left. A missing id
// reads as 0, for which get_channel finds nothing, so such a packet has no effect.
void MC_Domain::handle_pdu_chan_leave_ind(MC_Portal* portal, MC_Packet* packet) {
  if (portal == nullptr) {
    MC_ASSERT_TEXT(false, "from_portal");
    return;
  }
  const uint32_t body = MC_PDU_BASE_HEADER;
  const uint8_t chan_id = packet->m_data_length > body ? packet->m_data[body] : 0;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received pdu chan_leave_ind: chan_id="
                      << static_cast<uint32_t>(chan_id) << ", portal=" << portal->get_obj_key();
  MC_Channel* channel = get_channel(chan_id);
  if (channel == nullptr) return;
  channel->remove_portal(portal);
  if (channel->portal_count() == 0) {
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]No more user entity. Remove channel "
                        << static_cast<uint32_t>(chan_id);
    remove_channel(channel);
  }
  // The reference from get_channel keeps the channel valid through remove_channel above, so it
  // must be released last.
  channel->release_reference();
}

// ---- receiving (the host's thread) -------------------------------------------

void MC_Domain::received_drops(uint32_t* malformed, uint32_t* undecrypted) {
  // Reports the drops counted by the manager now in place, or zeros without one. A new link brings
  // a new manager, so the figures do not add up across links.
  MC_Net_Data_Mgr* mgr = get_net_data_mgr();
  *malformed = mgr != nullptr ? mgr->malformed_drops() : 0;
  *undecrypted = mgr != nullptr ? mgr->undecrypted_drops() : 0;
  if (mgr != nullptr) mgr->release_reference();
}

// Delivers a packet from the network to its channel. A null or short packet is a failure, but an
// unknown channel is only logged and answered with success, as a packet may arrive after its
// channel was removed.
int MC_Domain::handle_recv_pdu_data(MC_Packet* packet) {
  if (packet == nullptr || packet->m_data == nullptr || packet->m_data_length < MC_PDU_BASE_HEADER) {
    return MC_RESULT_FAILED;
  }
  const uint8_t chan_id = packet->m_data[3];
  MC_Channel* channel = get_channel(chan_id);
  if (channel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]MC_Domain::handle_recv_pdu_data chan null ,chan_id: "
                         << static_cast<uint32_t>(chan_id);
    return IMCC_ERROR_SUCCESS;
  }
  channel->deliver(packet, nullptr);
  channel->release_reference();
  return IMCC_ERROR_SUCCESS;
}

// ---- messages and life -------------------------------------------------------

int MC_Domain::init_aux_session(uint32_t session_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]MC_Domain::init_aux_session sdk_session_id: " << session_id;
  MC_Net_Data_Mgr* mgr = new (std::nothrow) MC_Net_Data_Mgr(this, m_provider.load());
  if (mgr == nullptr || mgr->init_aux_session(session_id) != MC_RESULT_OK) {
    MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]MC_Domain::init_aux_session sdk_session_id: "
                         << session_id;
    if (mgr != nullptr) mgr->release_reference();
    return IMCC_ERROR_LINK_FAILED;
  }
  MC_Net_Data_Mgr* previous = nullptr;
  {
    MC_Lock_Guard hold(m_chan_lock);
    previous = m_net_data_mgr;
    // The creation reference passes to the member, so none is added. The old manager is shut down
    // below, after the lock is released.
    m_net_data_mgr = mgr;
  }
  if (previous != nullptr) {
    previous->uninit_aux_session();
    previous->release_reference();
  }
  return IMCC_ERROR_SUCCESS;
}

// The session id is only logged: whichever manager is in place is taken and unlinked, and a second
// call finds none and returns.
void MC_Domain::uninit_aux_session(uint32_t session_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]MC_Domain::uninit_aux_session sdk_session_id: "
                      << session_id;
  MC_Net_Data_Mgr* mgr = take_net_data_mgr();
  if (mgr == nullptr) return;
  mgr->uninit_aux_session();
  mgr->release_reference();
}

void MC_Domain::on_post_message(uint32_t msg_type, void* data) {
  switch (msg_type) {
    case MC_MSG_DOMAIN_CLEANUP:
      cleanup();
      break;
    case MC_MSG_DOMAIN_NONE:
      break;
    case MCLINK_MSG_INIT_AUX_SESSION:
    case MCLINK_MSG_UNINIT_AUX_SESSION: {
      // For the two link messages the data is the heap copy made by the posting call, and it is
      // deleted here whatever the outcome. Null data counts as session 0.
      uint32_t* id = static_cast<uint32_t*>(data);
      const uint32_t session_id = id != nullptr ? *id : 0;
      const bool init = msg_type == MCLINK_MSG_INIT_AUX_SESSION;
      MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key()
                          << (init ? "]MCLINK_MSG_INIT_AUX_SESSION sdk_session_id: "
                                   : "]MCLINK_MSG_UNINIT_AUX_SESSION sdk_session_id: ")
                          << session_id;
      if (init) {
        init_aux_session(session_id);
      } else {
        uninit_aux_session(session_id);
      }
      delete id;
      break;
    }
    default:
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]MC_Domain on_post_message unkown msg type = "
                             << msg_type;
      break;
  }
}

// Reached from destroy, the cleanup message and the destructor; the exchange lets only the first
// caller through, so no channel or user is closed twice.
void MC_Domain::cleanup() {
  if (m_cleaned.exchange(true)) return;
  log_key(MC_LOG_INFO, "cleanup");
  // Set before the teardown so that handle_domain_pdu turns packets away and no join adds a
  // channel behind the loop below.
  m_state.store(DS_CLOSED);
  // The table is emptied into a local array under the lock and the channels are destroyed after
  // it, so their teardown can call back into the domain without meeting a held m_chan_lock.
  MC_Channel* channels[MC_DOMAIN_CHANNELS] = {};
  {
    MC_Lock_Guard hold(m_chan_lock);
    for (uint32_t i = 0; i < MC_DOMAIN_CHANNELS; ++i) {
      channels[i] = m_chan_array[i];
      m_chan_array[i] = nullptr;
    }
  }
  for (MC_Channel* channel : channels) {
    if (channel != nullptr) channel->destroy();
  }
  while (!m_users.is_empty()) {
    // The user leaves the list before it is closed, so a remove_user for it during the close finds
    // no entry and the list's reference is released once, here.
    MC_User* user = m_users.remove_head();
    if (user == nullptr) continue;
    user->detach_domain_n_close();
    user->release_reference();
  }
  // The manager goes last, so send_packet still has one while the channels and users above are
  // closing.
  MC_Net_Data_Mgr* mgr = take_net_data_mgr();
  if (mgr != nullptr) {
    mgr->uninit_aux_session();
    mgr->release_reference();
  }
}
