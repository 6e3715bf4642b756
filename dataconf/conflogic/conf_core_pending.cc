// The conference on the core needs the core's conference object and node
// controller, which are not built yet: until they are, the logic gets no
// conference (Initialize logs "m_pConference is null." and the calls that
// need one answer 440000004), and there is no node controller to beat.
// Tests install a conference of their own through set_conf_core_factory.
#include <atomic>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/conflogic/conf_core.h"

namespace {
std::atomic<ConfCoreFactory> g_conf_core_factory{nullptr};
}  // namespace

void set_conf_core_factory(ConfCoreFactory factory) { g_conf_core_factory.store(factory); }

IConfCore* CreateImccConf(CClassConfMgr* logic) {
  ConfCoreFactory factory = g_conf_core_factory.load();
  return factory != nullptr ? factory(logic) : nullptr;
}

void conf_node_heartbeat() {}
