/*
 * Sets up, runs and tears down the conference side around two process-wide pointers, one to the
 * node controller and one to the conference manager. The controller has to exist first, because
 * the manager's timer attaches to it; the manager then brings up the provider and starts the
 * heartbeat that keeps it moving. Provider messages come back through a static callback, which
 * finds the manager by its pointer and passes the record to the first listed conference. One lock
 * covers the manager pointer and the list, and references taken under it keep a conference alive
 * once the lock is dropped.
 */
#include "dataconf/mcs/mc_node_controller.h"

#include <atomic>
#include <new>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/mc_thread.h"

namespace {

// The constructor sets this and the destructor clears it. It carries no reference, so whoever
// loads it relies on shutdown not running at the same time.
std::atomic<MC_Node_Controller*> s_this{nullptr};
std::atomic<MC_Conference_Mgr*> s_conf_mgr{nullptr};

// Guards the manager pointer and its conference list against the host
// callback's reads on "RQMX" and the receiving thread.
MC_Critical_Section& list_lock() {
  // Built on first use, so it does not depend on the initialization order of other statics. It
  // must be re-entrant: imcc_callback holds it while calling first_conference, which takes it
  // again.
  static MC_Critical_Section lock;
  return lock;
}

}  // namespace

// ---- MC_Node_Controller ---------------------------------------------------------------------

MC_Node_Controller::MC_Node_Controller() : MC_Attached_Server_Engine(MC_NC_ENGINE_NAME) { s_this.store(this); }

MC_Node_Controller::~MC_Node_Controller() {
  s_this.store(nullptr);
  // Only forgets the pointer; shutdown has released the manager's reference by then.
  m_conf_mgr = nullptr;
}

MC_Node_Controller* MC_Node_Controller::instance() { return s_this.load(); }

void MC_Node_Controller::beat() {
  MC_Node_Controller* nc = s_this.load();
  if (nc != nullptr) nc->heartbeat();
}

int MC_Node_Controller::initialize(const void*, uint32_t device_type, uint32_t os_type, uint32_t net_link_type,
                                   uint32_t node_type, const void* net_call) {
  // The test and the constructor's store are separate steps, so this relies on callers staying on
  // one thread.
  if (s_this.load() != nullptr) {
    MC_LOG(MC_LOG_ERROR) << "MC_Node_Controller::initialize IMCC_ERROR_ALREADY_REGISTERED";
    return IMCC_ERROR_ALREADY_REGISTERED;
  }
  // The constructor publishes s_this, which the manager's constructor below reads to attach its
  // timer.
  MC_Node_Controller* nc = new (std::nothrow) MC_Node_Controller();
  if (nc == nullptr) {
    MC_ASSERT_TEXT(false, "s_this");
    return IMCC_ERROR_NO_PROVIDER;
  }
  // These four values must be in place before mgr->initialize(), which reads them back through
  // s_this to start the provider.
  nc->m_device_type = device_type;
  nc->m_os_type = os_type;
  nc->m_net_link_type = net_link_type;
  nc->m_node_type = node_type;
  MC_Conference_Mgr* mgr = new (std::nothrow) MC_Conference_Mgr();
  if (mgr == nullptr) return IMCC_ERROR_NO_PROVIDER;
  nc->m_conf_mgr = mgr;
  MC_LOG(MC_LOG_INFO) << "MC_Node_Controller::initialize to initialize conf mgr";
  mgr->initialize();
  mgr->handle_net_call(net_call);
  return IMCC_ERROR_SUCCESS;
}

int MC_Node_Controller::shutdown(uint32_t time_out) {
  MC_LOG(MC_LOG_INFO) << "MC_Node_Controller::shutdown,begin";
  MC_Node_Controller* nc = s_this.load();
  // Without a controller there is nothing to tear down, so a repeated shutdown also reports
  // success.
  if (nc == nullptr) return IMCC_ERROR_SUCCESS;
  MC_LOG(MC_LOG_INFO) << "MC_Node_Controller::shutdown, s_this:" << reinterpret_cast<uintptr_t>(nc);
  MC_Conference_Mgr* mgr = nc->m_conf_mgr;
  if (mgr != nullptr) {
    // The manager goes before the controller because its timer runs on the controller's engine.
    // cleanup comes before the release, since that may destroy the manager.
    mgr->cleanup(time_out);
    mgr->release_reference();
    nc->m_conf_mgr = nullptr;
    MC_LOG(MC_LOG_INFO) << "MC_Node_Controller::shutdown, release_reference success!";
  }
  MC_LOG(MC_LOG_INFO) << "MC_Node_Controller::shutdown, Try to delete THIS handle!";
  delete nc;
  s_this.store(nullptr);
  MC_LOG(MC_LOG_INFO) << "MC_Node_Controller::shutdown,end";
  return IMCC_ERROR_SUCCESS;
}

void MC_Node_Controller::handle_net_call(const void* call) {
  MC_Node_Controller* nc = s_this.load();
  if (nc == nullptr || nc->m_conf_mgr == nullptr) return;
  nc->m_conf_mgr->handle_net_call(call);
}

// ---- MC_Conference_Mgr ----------------------------------------------------------------------

MC_Conference_Mgr::MC_Conference_Mgr() : MC_Timer(s_this.load()) {
  set_obj_key("MC_Conference_Mgr");
  MC_Lock_Guard hold(list_lock());
  s_conf_mgr.store(this);
}

MC_Conference_Mgr::~MC_Conference_Mgr() {
  MC_Lock_Guard hold(list_lock());
  // A manager kept alive by a leftover reference may be destroyed after a newer one was made; the
  // comparison keeps it from clearing the newer one's pointer.
  if (s_conf_mgr.load() == this) s_conf_mgr.store(nullptr);
}

MC_Conference_Mgr* MC_Conference_Mgr::instance() { return s_conf_mgr.load(); }

int MC_Conference_Mgr::initialize() {
  MC_LOG(MC_LOG_INFO) << "MC_Conference_Mgr::initialize";
  MC_Node_Controller* nc = s_this.load();
  // The provider has to be up before the callback can be registered with it on the next line.
  if (nc != nullptr) imcc_initialize(nc->device_type(), nc->os_type(), nc->net_link_type(), nc->node_type());
  const int err = imcc_register_nc_application(&MC_Conference_Mgr::imcc_callback);
  MC_ASSERT(err == IMCC_ERROR_SUCCESS);
  mc_set_registry_engine(nc);
  // Started last, because on_heartbeat calls straight into the provider.
  start_heartbeat(MC_CONF_MGR_HEARTBEAT_MS);
  return 0;
}

int MC_Conference_Mgr::cleanup(uint32_t time_out) {
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]cleanup";
  // Stopped first, so that no beat reaches the provider while it is being taken down.
  stop_heartbeat();
  // Takes one conference per round under the lock and destroys it after the inner block has let
  // the lock go. The list is tested afresh each round, and the loop ends when it is empty.
  for (;;) {
    MC_Conference* conference = nullptr;
    {
      MC_Lock_Guard hold(list_lock());
      if (m_conferences.is_empty()) break;
      conference = m_conferences.remove_head();
    }
    // The list's reference passes to the destruction.
    if (conference != nullptr) conference->destroy_conference();
  }
  const int err = imcc_unregister_nc_application();
  MC_ASSERT(err == IMCC_ERROR_SUCCESS);
  imcc_cleanup(time_out);
  // Has to happen before shutdown deletes the controller, or the registry would keep a pointer to
  // a dead engine.
  mc_set_registry_engine(nullptr);
  return 0;
}

void MC_Conference_Mgr::on_heartbeat() { imcc_nc_heartbeat(); }

MC_Conference* MC_Conference_Mgr::first_conference() {
  MC_Lock_Guard hold(list_lock());
  MC_POSITION pos = m_conferences.start_position();
  MC_Conference* conference = nullptr;
  if (pos == nullptr || m_conferences.get_next(pos, conference) == 0 || conference == nullptr) return nullptr;
  // Counted while the lock is still held; otherwise remove_conference could drop the last
  // reference between the lookup and the caller's use. The caller must release it.
  conference->add_reference();
  return conference;
}

int MC_Conference_Mgr::imcc_callback(void*, uint32_t msg_type, void* data) {
  if (data == nullptr) return IMCC_ERROR_INVALID_PARAM;
  // Only these two message types go on to a conference; others are logged and answered with
  // success. The null test above comes first, so a message without data is refused whatever its
  // type.
  if (msg_type != IMCC_MSG_AUX_DATA_SEND_IND && msg_type != IMCC_MSG_DATA_RECV_DECRYPT_IND) {
    MC_LOG(MC_LOG_DEBUG) << "MC_Conference_Mgr::imcc_callback IMCC_Msg_Type type = " << msg_type;
    return IMCC_ERROR_SUCCESS;
  }
  MC_Conference* conference = nullptr;
  {
    MC_Lock_Guard hold(list_lock());
    // Loaded under the lock that the manager's destructor also takes to clear it, so a non-null
    // pointer stays usable for the rest of this block.
    MC_Conference_Mgr* mgr = s_conf_mgr.load();
    if (mgr == nullptr || mgr->m_conferences.is_empty()) return IMCC_ERROR_SUCCESS;
    conference = mgr->first_conference();
    if (conference == nullptr) return IMCC_ERROR_INVALID_PARAM;
  }
  // Called without the lock; the reference keeps the conference alive if
  // "MAIN" lets it go meanwhile.
  if (msg_type == IMCC_MSG_DATA_RECV_DECRYPT_IND) {
    conference->on_conf_msg_data_recv_decrypt_ind(data);
  } else {
    conference->on_conf_msg_aux_data_send_ind(data);
  }
  // This may be the last reference, in which case the conference ends on the provider's calling
  // thread.
  conference->release_reference();
  return IMCC_ERROR_SUCCESS;
}

void MC_Conference_Mgr::add_conference(MC_Conference* conference) {
  if (conference == nullptr) return;
  MC_Lock_Guard hold(list_lock());
  MC_POSITION pos = m_conferences.start_position();
  MC_Conference* listed = nullptr;
  while (pos != nullptr && m_conferences.get_next(pos, listed) != 0) {
    if (listed == nullptr) continue;
    // Site id and conference id together form the identity: with (1, 20) listed, (1, 21) is added
    // but another object with (1, 20) is refused with an assertion. Adding the same object again
    // changes nothing and takes no second reference.
    if (listed->get_site_id() == conference->get_site_id() && listed->get_conf_id() == conference->get_conf_id()) {
      if (listed != conference) MC_ASSERT_TEXT(false, "tmp_conf == conf");
      return;
    }
  }
  // The list's own reference is taken before the entry becomes visible, and given back if the list
  // cannot store it.
  conference->add_reference();
  if (!m_conferences.add_tail(conference)) conference->release_reference();
}

void MC_Conference_Mgr::remove_conference(MC_Conference* conference) {
  // Stays null when the conference is not listed, and then nothing is released.
  MC_Conference* removed = nullptr;
  {
    MC_Lock_Guard hold(list_lock());
    MC_POSITION pos = m_conferences.start_position();
    MC_Conference* listed = nullptr;
    while (pos != nullptr && m_conferences.get_next(pos, listed) != 0) {
      if (listed != conference) continue;
      m_conferences.remove_at(pos);
      removed = listed;
      break;
    }
  }
  // Released outside the lock: the last reference ends the conference.
  if (removed != nullptr) removed->release_reference();
}

void MC_Conference_Mgr::handle_net_call(const void* call) {
  MC_Lock_Guard hold(list_lock());
  MC_POSITION pos = m_conferences.start_position();
  MC_Conference* listed = nullptr;
  while (pos != nullptr && m_conferences.get_next(pos, listed) != 0) {
    if (listed != nullptr) listed->handle_net_call(call);
  }
}

int32_t MC_Conference_Mgr::conference_count() {
  // The result is a snapshot; the list may change as soon as the lock is released.
  MC_Lock_Guard hold(list_lock());
  return m_conferences.size();
}
