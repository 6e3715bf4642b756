// The conference the logic creates: the conference on the core unless a
// test installs a factory of its own (a recording conference), and the
// node controller's heartbeat the logic runs on "MAIN".
#include <atomic>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/conflogic/conf_core.h"
#include "dataconf/mcs/mc_node_controller.h"

IConfCore* CreateRealImccConf(CClassConfMgr* logic);

namespace {
std::atomic<ConfCoreFactory> g_conf_core_factory{nullptr};
}  // namespace

void set_conf_core_factory(ConfCoreFactory factory) { g_conf_core_factory.store(factory); }

IConfCore* CreateImccConf(CClassConfMgr* logic) {
  ConfCoreFactory factory = g_conf_core_factory.load();
  return factory != nullptr ? factory(logic) : CreateRealImccConf(logic);
}

void conf_node_heartbeat() {
  if (MC_Node_Controller::instance() != nullptr) MC_Node_Controller::beat();
}
