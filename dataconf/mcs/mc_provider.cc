/*
 * Keeps the table of conference domains, hands queued user callbacks to the host and passes
 * outgoing packets and decrypt requests to the host's registered function. Items enter through
 * push_callback; nc_heartbeat takes them out and gives them to deliver_item, then drops the item's
 * reference on its user. The table is changed under m_domain_lock, and a domain stays listed until
 * its last owner deletes it, after which its clean-up is posted to the worker engine. initialize
 * has to run before domain_create, which finds no slots otherwise, and cleanup drains the
 * callbacks before it takes the domains down.
 */
#include "dataconf/mcs/mc_provider.h"

#include <new>

#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_names.h"
#include "dataconf/mcs/mc_user.h"

namespace {

std::atomic<uint32_t> g_num_of_tc{0};

const char* provider_key(const MC_Provider* provider) { return provider->get_obj_key(); }

// What an undelivered callback item owns: its record or packet, and the
// reference on its user.
void dispose_callback_item(const MC_Callback_Item& item) {
  // The message type alone tells what data points to, so each cast must match what was pushed
  // under that type. The cases have to stay in step with deliver_item, which frees the same things
  // after delivery.
  if (item.msg_type == IMCC_CB_USER_ATTACH_CONFIRM) {
    delete static_cast<IMCC_Attach_Confirm*>(item.data);
  } else if (item.msg_type == IMCC_CB_USER_DETACH_INDICATION) {
    delete static_cast<IMCC_Detach_Indication*>(item.data);
  } else if (item.msg_type == IMCC_CB_DATA_INDICATION && item.data != nullptr) {
    static_cast<MC_Packet*>(item.data)->release_reference();
  }
  if (item.object != nullptr) item.object->release_reference();
}

}  // namespace

// Labels the provider for log lines with the low 16 bits of its address: an address ending in
// 0x12A0 gives "Provider_4768". Two objects can share a label, so it does not serve as an
// identity.
MC_Provider::MC_Provider() : MC_Detached_Server_EngineEx("RQMX") {
  char key[MC_OBJECT_KEY_SIZE];
  MC_Text_Stream text(key, sizeof(key));
  text << "Provider_" << static_cast<uint32_t>(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(this)));
  set_obj_key(key);
}

// Does nothing more than log when cleanup has already run; otherwise the engine is stopped here
// with a wait of 0.
MC_Provider::~MC_Provider() { cleanup(0); }

int MC_Provider::initialize(uint32_t device_type, uint32_t os_type, uint32_t net_link_type, uint32_t node_type) {
  m_device_type = device_type;
  m_os_type = os_type;
  m_net_link_type = net_link_type;
  m_node_type = node_type;
  MC_LOG(MC_LOG_INFO) << "[T120][" << provider_key(this) << "]initialize: device_type = "
                      << GetImccDeviceTypeName(static_cast<int32_t>(device_type))
                      << ", os_type = " << GetImccOsTypeName(static_cast<int32_t>(os_type))
                      << ", net_link_type = " << GetImccNetLinkTypeName(static_cast<int32_t>(net_link_type))
                      << ", node_type = " << node_type;
  {
    // Opens the table for use. The limit is 0 until this point, and domain_create refuses while it
    // is 0.
    MC_Lock_Guard hold(m_domain_lock);
    m_max_domains = MC_PROVIDER_MAX_DOMAINS;
    m_max_connections = MC_PROVIDER_MAX_CONNECTIONS;
    for (MC_Domain*& slot : m_domains) slot = nullptr;
  }
  init(64);
  m_state.store(MC_PROVIDER_INITIALISED);
  start();
  // A second timer would overwrite the id of the first, and cleanup could then no longer cancel
  // that one.
  if (m_heartbeat_timer == 0) {
    m_heartbeat_timer = schedule_timer(this, MC_PROVIDER_TIMER_MS, 0, MC_TIMER_FOREVER);
  }
  return IMCC_ERROR_SUCCESS;
}

int MC_Provider::cleanup(uint32_t time_out) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << provider_key(this) << "]cleanup: time_out=" << time_out;
  if (m_state.load() == MC_PROVIDER_CLEANED_UP) {
    MC_LOG(MC_LOG_INFO) << "[T120][" << provider_key(this) << "]cleanup: it's has been cleanuped.";
    return IMCC_ERROR_SUCCESS;
  }
  // Set before the teardown starts, so that a later call, such as the one from the destructor,
  // returns at the check above.
  m_state.store(MC_PROVIDER_CLEANED_UP);
  if (m_heartbeat_timer != 0) {
    cancel_timer(m_heartbeat_timer);
    m_heartbeat_timer = 0;
  }
  stop(time_out);
  // Delivers what is still queued, on the calling thread. This has to happen while m_callback is
  // set, because deliver_item discards items once it is null; that is why the callback is cleared
  // only near the end.
  nc_heartbeat();
  // Items pushed since the drain above go to dispose_callback_item, which frees them undelivered.
  m_callback_queue.close(&dispose_callback_item);
  // The pointers move to a local array so that the lock is held just for the copy and not during
  // the domains' own clean-up. With the limits at 0, domain_create hands out nothing from then on.
  MC_Domain* domains[MC_PROVIDER_MAX_DOMAINS] = {};
  {
    MC_Lock_Guard hold(m_domain_lock);
    for (uint32_t i = 0; i < MC_PROVIDER_MAX_DOMAINS; ++i) {
      domains[i] = m_domains[i];
      m_domains[i] = nullptr;
    }
    m_max_domains = 0;
    m_max_connections = 0;
  }
  // Outside the table lock: a domain's clean-up queues nothing here any
  // more (the queue is closed) and may release users.
  for (MC_Domain* domain : domains) {
    if (domain == nullptr) continue;
    domain->detach_provider();
    // The owners' handles end with the provider: their references go with
    // the table's, or the domains would outlive the core unreachable.
    uint32_t owners = domain->take_owners();
    // The owners' references are still held during this call and are released after it. For a
    // domain with two owners the loop below releases twice.
    domain->destroy();
    while (owners-- > 0) domain->release_reference();
  }
  // The engine is stopped: what a domain's clean-up posted is delivered
  // (and released) now, on this thread.
  pump_out_messages(MC_INFINITE);
  m_callback.store(nullptr);
  m_node_type = MC_PROVIDER_NODE_NONE;
  m_device_type = 0;
  m_os_type = 0;
  m_net_link_type = 0;
  MC_LOG(MC_LOG_INFO) << "[T120][" << provider_key(this) << "]MC_Provider::cleanup: end";
  return IMCC_ERROR_SUCCESS;
}

// Logs the queue length at the start of the heartbeat beside the current one, which shows whether
// the queue drains or grows during a slow delivery.
void MC_Provider::log_item_delay(uint32_t msg_type, uint32_t from, uint32_t to, uint32_t length_at_start) {
  MC_LOG(MC_LOG_WARNING) << "[T120][" << provider_key(this) << "]nc_heartbeat msg_type=" << msg_type
                         << ", begin_tick=" << from << ", end_tick=" << to << ", timeout=" << to - from
                         << ", msg_size=" << length_at_start << ", cur_msg_size=" << m_callback_queue.size();
}

// Uses up the data of the three known message types, whether or not it can be delivered; the
// reference on the user is left to nc_heartbeat. The object is cast without a check, so these
// types must be pushed with an MC_User.
void MC_Provider::deliver_item(const MC_Callback_Item& item) {
  MC_User* user = static_cast<MC_User*>(item.object);
  // After the host has unregistered, or for an item without a user, the data is still freed but no
  // user method is called.
  const bool registered = m_callback.load() != nullptr && user != nullptr;
  switch (item.msg_type) {
    case IMCC_CB_USER_ATTACH_CONFIRM: {
      IMCC_Attach_Confirm* record = static_cast<IMCC_Attach_Confirm*>(item.data);
      if (registered) user->deliver_attach_confirm(record);
      delete record;
      break;
    }
    case IMCC_CB_USER_DETACH_INDICATION: {
      IMCC_Detach_Indication* record = static_cast<IMCC_Detach_Indication*>(item.data);
      if (registered) user->deliver_detach_indication(record);
      delete record;
      break;
    }
    case IMCC_CB_DATA_INDICATION: {
      MC_Packet* packet = static_cast<MC_Packet*>(item.data);
      if (registered) {
        // The packet's reference goes along with this call and is not released here. A release
        // after the switch would drop it twice.
        user->handle_cb_message(packet);
      } else if (packet != nullptr) {
        packet->release_reference();
      }
      break;
    }
    default:
      MC_LOG(MC_LOG_WARNING) << "[T120][" << provider_key(this) << "]nc_heartbeat unrecongnize msg type = "
                             << item.msg_type;
      break;
  }
}

// Pops until the queue is empty, so items pushed during the run are delivered as well. The tick
// differences are unsigned and survive a wrap of the counter: from 0xFFFFFFF0 to 0x00000010 is 32.
int MC_Provider::nc_heartbeat() {
  m_begin_tick = get_tick_count();
  // The first run has no earlier end to compare with. Taking its own start makes the gap 0 instead
  // of the whole tick count.
  if (m_end_tick == 0) m_end_tick = m_begin_tick;
  const uint32_t length_at_start = m_callback_queue.size();
  if (m_begin_tick - m_end_tick > MC_HEARTBEAT_GAP_WARNING_MS) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << provider_key(this) << "]nc_heartbeat pre_end_tick=" << m_end_tick
                           << ", cur_begin_tick=" << m_begin_tick << ", timeout=" << m_begin_tick - m_end_tick
                           << ", msg_size=" << length_at_start;
  }
  uint32_t previous = m_begin_tick;
  uint32_t last_type = 0;
  MC_Callback_Item item;
  while (m_callback_queue.pop(&item)) {
    if (item.msg_type == 0) {
      MC_LOG(MC_LOG_WARNING) << "[T120][" << provider_key(this) << "]nc_heartbeat unrecongnize msg type = 0";
    } else {
      const uint32_t now = get_tick_count();
      if (now - previous > MC_HEARTBEAT_ITEM_WARNING_MS) log_item_delay(item.msg_type, previous, now, length_at_start);
      deliver_item(item);
      previous = now;
      last_type = item.msg_type;
    }
    // Released after delivery, because this reference keeps the user alive while its methods run.
    // Items of type 0 pass here too.
    if (item.object != nullptr) item.object->release_reference();
  }
  m_end_tick = get_tick_count();
  // No further item follows the last delivery, so its time is taken against the end tick.
  // last_type is still 0 when nothing was delivered.
  if (last_type != 0 && m_end_tick - previous > MC_HEARTBEAT_ITEM_WARNING_MS) {
    log_item_delay(last_type, previous, m_end_tick, length_at_start);
  }
  if (m_end_tick - m_begin_tick > MC_HEARTBEAT_GAP_WARNING_MS) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << provider_key(this) << "]nc_heartbeat begin_tick=" << m_begin_tick
                           << ", end_tick=" << m_end_tick << ", timeout=" << m_end_tick - m_begin_tick
                           << ", msg_size=" << length_at_start << ", cur_msg_size=" << m_callback_queue.size();
  }
  return IMCC_ERROR_SUCCESS;
}

int MC_Provider::register_nc_applicaiton(IMCC_Control_Sap_Callback callback) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << provider_key(this) << "]register_nc_applicaiton...";
  MC_ASSERT_TEXT(callback != nullptr, "control_sap_callback");
  IMCC_Control_Sap_Callback none = nullptr;
  // Test and store are one atomic step, so of two hosts registering at once one wins and the other
  // gets the error. Registering again, even with the same function, needs an unregister first.
  if (!m_callback.compare_exchange_strong(none, callback)) {
    MC_LOG(MC_LOG_ERROR) << "[T120][" << provider_key(this)
                         << "]register nc failed: IMCC_ERROR_ALREADY_REGISTERED";
    return IMCC_ERROR_ALREADY_REGISTERED;
  }
  return IMCC_ERROR_SUCCESS;
}

int MC_Provider::unregister_nc_applicaiton() {
  MC_LOG(MC_LOG_INFO) << "[T120][" << provider_key(this) << "]unregister_nc_applicaiton...";
  m_callback.store(nullptr);
  return IMCC_ERROR_SUCCESS;
}

// The caller must hold m_domain_lock. The result carries no reference of its own, so one has to be
// added before the lock is released if the pointer is to be kept.
MC_Domain* MC_Provider::find_domain(uint32_t site_id, uint32_t domain_id) {
  for (uint32_t i = 0; i < m_max_domains; ++i) {
    MC_Domain* domain = m_domains[i];
    if (domain != nullptr && domain->site_id() == site_id && domain->domain_id() == domain_id) return domain;
  }
  return nullptr;
}

int MC_Provider::domain_create(uint32_t site_id, uint32_t node_id, const char* site_url, uint32_t domain_id,
                               const char* domain_desc, MC_Object* user_context, MC_Domain** out) {
  MC_ASSERT_TEXT(user_context != nullptr, "user_context");
  const char* url = site_url != nullptr ? site_url : "";
  const char* desc = domain_desc != nullptr ? domain_desc : "";
  if (out == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << provider_key(this) << "]domain_create: site_id = " << site_id
                           << ", site_url = " << url << ", domain_id = " << domain_id << ", domain_desc = " << desc;
    return IMCC_ERROR_NO_PROVIDER;
  }
  MC_Lock_Guard hold(m_domain_lock);
  if (m_max_domains == 0) return IMCC_ERROR_NO_DOMAIN_SLOT;
  // Search, choice of slot and insertion happen under one hold of the lock. Otherwise two callers
  // with the same site and domain id could both find nothing and create two domains.
  MC_Domain* existing = find_domain(site_id, domain_id);
  if (existing != nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << provider_key(this)
                           << "]domain_create_request failed: IMCC_ERROR_DOMAIN_ALREADY_EXIST site_id = " << site_id
                           << ", site_url = " << url << ", domain_id = " << domain_id << ", domain_desc = " << desc;
    // The second owner gets a reference of its own, so a domain_delete by
    // one owner never destroys the domain under the other.
    existing->add_owner();
    existing->add_reference();
    *out = existing;
    return IMCC_ERROR_SUCCESS;
  }
  // The limit itself stands for "no free slot". The lowest free slot is taken, so slots of deleted
  // domains are used again.
  uint32_t slot = m_max_domains;
  for (uint32_t i = 0; i < m_max_domains; ++i) {
    if (m_domains[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot == m_max_domains) return IMCC_ERROR_NO_DOMAIN_SLOT;
  // The domain is told its slot counted from 1: slot 0 becomes index 1. domain_delete subtracts
  // the 1 again to find the entry.
  MC_Domain* domain = new (std::nothrow) MC_Domain(this, site_id, url, domain_id, desc, user_context, node_id,
                                                   static_cast<uint16_t>(slot + 1), m_node_type);
  if (domain == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[T120][" << provider_key(this) << "]domain_create new domain failed site_id = "
                         << site_id << ", site_url = " << url << ", domain_id = " << domain_id
                         << ", domain_desc = " << desc;
    return IMCC_ERROR_NO_PROVIDER;
  }
  // The table's reference, apart from the one handed out through the out parameter. domain_delete
  // releases the two separately.
  domain->add_reference();
  m_domains[slot] = domain;
  MC_LOG(MC_LOG_INFO) << "[T120][" << provider_key(this) << "]domain_create = " << domain->get_obj_key()
                      << ", site_id = " << site_id << ", site_url = " << url << ", domain_id = " << domain_id;
  *out = domain;
  return IMCC_ERROR_SUCCESS;
}

// Gives up one owner's claim. With two owners the first call only releases that owner's reference,
// and the domain stays listed and open; the second call unlists it, marks it closed and posts the
// clean-up.
int MC_Provider::domain_delete(MC_Domain* domain) {
  if (domain == nullptr) return IMCC_ERROR_NULL_DOMAIN;
  MC_LOG(MC_LOG_INFO) << "[T120][" << provider_key(this) << "]domain_delete: " << domain->get_obj_key()
                      << ", domain_h=" << static_cast<uint64_t>(reinterpret_cast<uintptr_t>(domain));
  MC_Domain* listed = nullptr;
  bool last_owner = false;
  {
    MC_Lock_Guard hold(m_domain_lock);
    // Counted under the lock that domain_create holds when it adds an owner, so the count cannot
    // reach 0 while another caller is being given this domain.
    last_owner = domain->drop_owner() == 0;
    const uint16_t index = domain->index();
    // The pointer is compared as well as the index, because cleanup may have emptied the slot. The
    // table's reference is released below only if the entry was really removed here.
    if (last_owner && index >= 1 && index <= MC_PROVIDER_MAX_DOMAINS && m_domains[index - 1] == domain) {
      listed = domain;
      m_domains[index - 1] = nullptr;
    }
  }
  if (last_owner) {
    domain->set_closed();
    // Posted before the releases below, while the caller's reference still keeps the domain alive.
    post_message(domain, MC_MSG_DOMAIN_CLEANUP, nullptr);
  }
  if (listed != nullptr) {
    listed->detach_provider();
    listed->release_reference();
  }
  domain->release_reference();
  return IMCC_ERROR_SUCCESS;
}

int MC_Provider::domain_set_option(MC_Domain* domain, uint32_t option, const void* buffer, uint32_t length) {
  if (domain != nullptr) return domain->set_option(option, buffer, length);
  if (buffer != nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << provider_key(this) << "]domain_set_option unkown option = " << option;
  }
  return IMCC_ERROR_INVALID_PARAM;
}

bool MC_Provider::push_callback(MC_Object* user, uint32_t msg_type, void* data) {
  return m_callback_queue.push(user, msg_type, data);
}

int MC_Provider::notify_outgoing_packet(IMCC_Send_Record* record) {
  // The pointer is loaded once, so the test and the call use the same value even if the host
  // unregisters in between. Without a host the packet counts as a success.
  IMCC_Control_Sap_Callback callback = m_callback.load();
  return callback != nullptr ? callback(nullptr, IMCC_MSG_AUX_DATA_SEND_IND, record) : IMCC_ERROR_SUCCESS;
}

int MC_Provider::notify_decrypt_request(IMCC_Decrypt_Record* record) {
  IMCC_Control_Sap_Callback callback = m_callback.load();
  return callback != nullptr ? callback(nullptr, IMCC_MSG_DATA_RECV_DECRYPT_IND, record) : IMCC_ERROR_SUCCESS;
}

// The clean-up message of domain_delete is addressed to the domain and not to the provider, so a
// message arriving here is only logged.
void MC_Provider::on_post_message(uint32_t msg_type, void*) {
  MC_LOG(MC_LOG_ERROR) << "[T120][" << provider_key(this) << "]on_post_message unkown msg_type = " << msg_type;
}

// A timer tick gives the provider itself nothing to do.
void MC_Provider::on_schedule(uint32_t, uint64_t, uint32_t) {}

// ---- MC_TC -----------------------------------------------------------------

MC_TC::MC_TC(MC_Provider* provider, const char*, uint32_t, uint32_t, uint32_t) : m_provider(provider) {
  g_num_of_tc.fetch_add(1);
}

MC_TC::~MC_TC() {
  // fetch_sub returns the count before the subtraction, so 1 is taken off for the log: 3 live
  // objects leave 2.
  const uint32_t left = g_num_of_tc.fetch_sub(1) - 1;
  MC_LOG(MC_LOG_INFO) << "[T120][]deleted. num_of_tc=" << left;
  (void)m_provider;
}

uint32_t MC_TC::live_count() { return g_num_of_tc.load(); }
