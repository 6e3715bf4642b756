// MC_User: attachment, detachment and the user's engine messages.
#include "dataconf/mcs/mc_user.h"

#include <new>

#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_provider.h"

namespace {

// Takes a user from attaching through attached to closing, with application calls posting messages
// that on_post_message handles on the engine. The attach step enters the user in the domain's list
// and asks to join a channel; the confirm moves m_state on and queues a callback record. Closing
// starts in detach_request or in detach_domain_n_close, and m_state tells the later one that the
// earlier has run. m_closing is a separate flag that stops callbacks to the application.
std::atomic<uint32_t> g_user_serial{1};
std::atomic<uint32_t> g_num_of_users{0};

}  // namespace

// A new user starts in MC_USER_ATTACHING and sends nothing yet. m_node_id is read from the domain
// once, so it stays usable after m_domain is cleared. m_next_key_id has the primary channel id in
// its high byte: id 3 gives 3 * 256 + 1 = 769.
MC_User::MC_User(MC_Provider* provider, MC_Domain* domain, uint8_t primary_chan_id, void* app_context,
                 IMCC_User_Callback callback, uint8_t private_queue)
    : MC_Portal(provider),
      m_provider(provider),
      m_domain(domain),
      m_callback(callback),
      m_context(app_context),
      m_channel_id(primary_chan_id),
      m_primary_channel_id(primary_chan_id),
      m_node_id(domain != nullptr ? domain->node_id() : 0),
      m_serial(g_user_serial.fetch_add(1)),
      m_private_queue(private_queue),
      m_next_key_id(static_cast<uint16_t>((static_cast<uint32_t>(primary_chan_id) << 8) + 1)) {
  char key[MC_OBJECT_KEY_SIZE];
  MC_Text_Stream text(key, sizeof(key));
  // The serial tells apart two users on the same domain and channel: domain 7, channel 3 and
  // serial 12 give User_7_3_12.
  text << "User_" << (domain != nullptr ? domain->domain_id() : 0u) << "_"
       << static_cast<uint32_t>(primary_chan_id) << "_" << m_serial;
  set_obj_key(key);
  set_obj_class(MC_USER_CLASS);
  g_num_of_users.fetch_add(1);
}

MC_User::~MC_User() {
  m_context = nullptr;
  m_provider.store(nullptr);
  m_domain.store(nullptr);
  m_keyid_map.clear();
  for (auto& entry : m_pending) {
    // One release on the first packet covers the chain. It is done directly, since a message from
    // release_on_engine would name a user that is being destroyed.
    for (Pending_Chain& chain : entry.second) chain.first->release_reference();
  }
  m_pending.clear();
  g_num_of_users.fetch_sub(1);
}

uint32_t MC_User::live_count() { return g_num_of_users.load(); }

uint32_t MC_User::pending_chains() const {
  uint32_t count = 0;
  for (const auto& entry : m_pending) count += static_cast<uint32_t>(entry.second.size());
  return count;
}

void MC_User::call_app(uint32_t code, const void* record) {
  if (m_callback != nullptr) m_callback(m_context, code, record);
}

bool MC_User::post_packet(uint32_t msg_type, MC_Packet* packet) {
  MC_Provider* provider = m_provider.load();
  // The message gets a reference of its own, taken before posting because the engine may handle
  // and release the packet at once. The caller's reference is untouched whether the post works or
  // fails.
  packet->add_reference();
  if (provider == nullptr || provider->post_message(this, msg_type, packet) != MC_RESULT_OK) {
    packet->release_reference();
    return false;
  }
  return true;
}

void MC_User::release_on_engine(MC_Packet* packet) {
  if (packet == nullptr) return;
  // The message takes over the caller's reference.
  MC_Provider* provider = m_provider.load();
  // Without a provider, or when the post is refused, the release happens on the calling thread, so
  // the reference is given up either way.
  if (provider == nullptr || provider->post_message(this, MC_MSG_USER_RELEASE_PACKET, packet) != MC_RESULT_OK) {
    packet->release_reference();
  }
}

// ---- attachment ----------------------------------------------------------------

void MC_User::on_attach() {
  MC_Domain* domain = m_domain.load();
  if (m_state.load() != MC_USER_ATTACHING || domain == nullptr) return;
  domain->add_user(this);
  IMCC_Pdu_Channel_Join_Req request;
  request.channel_id = m_channel_id.load();
  MC_Packet* packet = new (std::nothrow) MC_Packet();
  if (packet == nullptr) return;
  if (encode_core_ctl_pdu(packet, MC_PDU_CHAN_JOIN_REQ, &request) == MC_RESULT_OK) {
    domain->handle_domain_pdu(this, packet);
  }
  packet->release_reference();
}

void MC_User::handle_pdu_chan_join_cfm(MC_Packet* packet) {
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]handle_pdu_chan_join_cfm";
  const uint32_t at = get_user_data_offset(packet);
  uint8_t bytes[3] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    if (at + i < packet->m_data_length) bytes[i] = packet->m_data[at + i];
  }
  // The second byte must name the channel that was asked for, and the third replaces it: with
  // m_channel_id at 5, the bytes 0, 5, 9 give result 0 and channel 9. Bytes beyond the end of a
  // short PDU read as 0. The state test keeps a repeated confirm from having an effect.
  if (m_state.load() != MC_USER_ATTACHING || bytes[1] != m_channel_id.load()) return;
  m_channel_id.store(bytes[2]);
  m_state.store(MC_USER_ATTACHED);
  IMCC_Attach_Confirm* record = new (std::nothrow) IMCC_Attach_Confirm();
  if (record == nullptr) {
    MC_ASSERT_TEXT(false, "msg");
    return;
  }
  record->result = bytes[0];
  record->channel_id = bytes[2];
  MC_Provider* provider = m_provider.load();
  if (provider == nullptr || !provider->push_callback(this, IMCC_CB_USER_ATTACH_CONFIRM, record)) delete record;
}

void MC_User::deliver_attach_confirm(const IMCC_Attach_Confirm* record) {
  if (m_closing.load()) return;
  call_app(IMCC_CB_USER_ATTACH_CONFIRM, record);
}

void MC_User::deliver_detach_indication(const IMCC_Detach_Indication* record) {
  // The exchange limits the application to one detach indication and also makes handle_cb_message
  // drop whatever is still queued behind it.
  if (m_closing.exchange(true)) return;
  call_app(IMCC_CB_USER_DETACH_INDICATION, record);
}

int MC_User::detach_request() {
  // The application gives up its handle once, whether or not a detach
  // indication came first (otherwise the user would never be freed).
  if (m_app_released.exchange(true)) return IMCC_ERROR_SUCCESS;
  if (!m_closing.load()) {
    const uint8_t chan_id = m_channel_id.load();
    // The leave has to come before m_closing is set, because channel_leave_request refuses a
    // closing user. It is also posted ahead of the detach message, since on_send_pdu forwards
    // nothing once on_detach has run.
    if (chan_id != 0) channel_leave_request(chan_id);
    m_closing.store(true);
    MC_Provider* provider = m_provider.load();
    if (provider != nullptr) provider->post_message(this, MC_MSG_USER_DETACH, nullptr);
  }
  // This may be the last reference, so no member is touched afterwards.
  release_reference();
  return IMCC_ERROR_SUCCESS;
}

int MC_User::channel_leave_request(uint8_t chan_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]channel_leave_request, channel_id="
                      << static_cast<uint32_t>(chan_id);
  if (m_closing.load()) return IMCC_ERROR_USER_CLOSING;
  IMCC_Pdu_Channel_Leave_Ind leave;
  leave.channel_id = chan_id;
  MC_Packet* packet = new (std::nothrow) MC_Packet();
  if (packet == nullptr) return IMCC_ERROR_NO_MEMORY;
  if (encode_core_ctl_pdu(packet, MC_PDU_CHAN_LEAVE_IND, &leave) != MC_RESULT_OK) {
    packet->release_reference();
    return IMCC_ERROR_NO_MEMORY;
  }
  post_packet(MC_MSG_USER_SEND_PDU, packet);
  packet->release_reference();
  return IMCC_ERROR_SUCCESS;
}

void MC_User::on_detach() {
  if (m_state.load() == USER_CLOSEING) return;
  m_state.store(USER_CLOSEING);
  // Clearing the pointer keeps a PDU message handled later from reaching the domain. If
  // detach_domain_n_close runs after this, it finds the closing state and queues no indication, as
  // the application asked for the detach itself.
  MC_Domain* domain = m_domain.exchange(nullptr);
  if (domain != nullptr) domain->remove_user(this);
}

void MC_User::detach_domain_n_close() {
  m_domain.store(nullptr);
  if (m_state.exchange(USER_CLOSEING) == USER_CLOSEING) return;
  IMCC_Detach_Indication* record = new (std::nothrow) IMCC_Detach_Indication();
  if (record == nullptr) {
    MC_ASSERT_TEXT(false, "msg");
  } else {
    record->user = this;
    record->context = m_context;
    record->reason = 0;
    MC_Provider* provider = m_provider.load();
    if (provider == nullptr || !provider->push_callback(this, IMCC_CB_USER_DETACH_INDICATION, record)) delete record;
  }
  // The provider may go before the application gives the handle up; from
  // here on the user posts nothing more to it.
  m_provider.store(nullptr);
}

void MC_User::on_send_pdu(MC_Packet* packet) {
  MC_Domain* domain = m_domain.load();
  if (m_state.load() == MC_USER_ATTACHED && domain != nullptr) domain->handle_domain_pdu(this, packet);
  packet->release_reference();
}

void MC_User::on_post_message(uint32_t msg_type, void* data) {
  switch (msg_type) {
    case MC_MSG_USER_ATTACH:
      on_attach();
      break;
    case MC_MSG_USER_DETACH:
      on_detach();
      break;
    case MC_MSG_USER_SEND_PDU:
      if (data != nullptr) on_send_pdu(static_cast<MC_Packet*>(data));
      break;
    case MC_MSG_USER_RELEASE_PACKET:
      if (data != nullptr) static_cast<MC_Packet*>(data)->release_reference();
      break;
    default:
      break;
  }
}
