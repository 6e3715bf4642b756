// Recording fakes of the sharing components, installed in place of the
// library's factories for tests of the conference logic and its component
// manager. Each fake records the ICOM_Base calls it receives (in one log
// shared by all fakes, so order across components shows) and answers the
// results the test scripted. One FakeComponentScript at a time.
#ifndef DATACONF_TESTING_FAKE_COMPONENTS_H
#define DATACONF_TESTING_FAKE_COMPONENTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "dataconf/component_contract.h"

namespace dc_testing {

struct ComponentCall {
  uint32_t com_id;
  std::string op;
  uint32_t value;
  const void* pointer;
};

class FakeComponentScript;

// Both a document-share and a screen-share component (the id decides).
class FakeComponent : public IComponentDS, public IComponentAS {
 public:
  FakeComponent(FakeComponentScript* script, uint32_t com_id) : m_script(script), m_com_id(com_id) {}

  uint32_t GetComponentID() override { return m_com_id; }
  uint32_t Initialize(const ComInitParam* init) override;
  uint32_t UnInitialize() override;
  void SetSessionId(uint32_t session_id) override { Record("SetSessionId", session_id, nullptr); }
  void SetConfUserData(IConfUserData* user_data) override { Record("SetConfUserData", 0, user_data); }
  void AttachSessionInfo(MC_Conference* conference, uint8_t session_id, uint8_t, uint32_t,
                         const uint8_t*) override {
    Record("AttachSessionInfo", session_id, conference);
  }
  uint32_t AttachNodeInfo(MC_Conference* conference, uint32_t node_id) override;
  void AddRef() override { ++m_refs; }
  void Release() override;
  void OnLocalUserInfo(const ComLocalUserInfo* info) override { Record("OnLocalUserInfo", 0, info); }
  void RegSink(IComponentDSSink* sink) override { Record("RegSink", 0, sink); }
  uint32_t RegSink(IComponentASSink* sink, uint32_t, uint32_t) override {
    Record("RegSink", 0, sink);
    return 0;
  }

  ICOM_Base* base() {
    return m_com_id == IID_COMPONENT_WB ? static_cast<ICOM_Base*>(static_cast<IComponentDS*>(this))
                                        : static_cast<ICOM_Base*>(static_cast<IComponentAS*>(this));
  }
  ComInitParam init_seen = {};

 private:
  void Record(const char* op, uint32_t value, const void* pointer);
  FakeComponentScript* m_script;
  uint32_t m_com_id;
  int m_refs = 1;
};

// What the fakes answer and what they saw.
class FakeComponentScript {
 public:
  FakeComponentScript() {
    s_current = this;
    ComponentFactories factories;
    factories.create_ds = &FakeComponentScript::CreateDs;
    factories.create_ss = &FakeComponentScript::CreateSs;
    set_component_factories(&factories);
  }
  ~FakeComponentScript() {
    set_component_factories(nullptr);
    s_current = nullptr;
  }
  FakeComponentScript(const FakeComponentScript&) = delete;
  FakeComponentScript& operator=(const FakeComponentScript&) = delete;

  // Scripted answers.
  bool create_ds = true;
  bool create_ss = true;
  uint32_t initialize_result = 0;
  uint32_t uninitialize_result = 0;
  // Called from AttachNodeInfo (the end-to-end test attaches a session).
  uint32_t (*on_attach_node)(void* context, uint32_t com_id, MC_Conference* conference, uint32_t node_id) = nullptr;
  void* attach_context = nullptr;

  // Observations.
  std::vector<ComponentCall> calls;
  int created = 0;
  int destroyed = 0;
  std::vector<FakeComponent*> live;

  int Count(uint32_t com_id, const std::string& op) const {
    int n = 0;
    for (const ComponentCall& call : calls) n += (call.com_id == com_id && call.op == op) ? 1 : 0;
    return n;
  }
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    for (const ComponentCall& call : calls) ops.push_back(std::to_string(call.com_id) + ":" + call.op);
    return ops;
  }
  FakeComponent* Find(uint32_t com_id) const {
    for (FakeComponent* component : live) {
      if (component->GetComponentID() == com_id) return component;
    }
    return nullptr;
  }

 private:
  friend class FakeComponent;
  static ICOM_Base* CreateDs(const ComInitParam*) { return Create(IID_COMPONENT_WB, s_current->create_ds); }
  static ICOM_Base* CreateSs() { return Create(IID_COMPONENT_AS, s_current->create_ss); }
  static ICOM_Base* Create(uint32_t com_id, bool allowed) {
    if (s_current == nullptr || !allowed) return nullptr;
    FakeComponent* component = new FakeComponent(s_current, com_id);
    s_current->created++;
    s_current->live.push_back(component);
    return component->base();
  }
  static inline FakeComponentScript* s_current = nullptr;
};

inline void FakeComponent::Record(const char* op, uint32_t value, const void* pointer) {
  m_script->calls.push_back({m_com_id, op, value, pointer});
}

inline uint32_t FakeComponent::Initialize(const ComInitParam* init) {
  if (init != nullptr) init_seen = *init;
  Record("Initialize", 0, init);
  return m_script->initialize_result;
}

inline uint32_t FakeComponent::UnInitialize() {
  Record("UnInitialize", 0, nullptr);
  return m_script->uninitialize_result;
}

inline uint32_t FakeComponent::AttachNodeInfo(MC_Conference* conference, uint32_t node_id) {
  Record("AttachNodeInfo", node_id, conference);
  if (m_script->on_attach_node != nullptr) {
    return m_script->on_attach_node(m_script->attach_context, m_com_id, conference, node_id);
  }
  return 0;
}

inline void FakeComponent::Release() {
  Record("Release", 0, nullptr);
  if (--m_refs > 0) return;
  FakeComponentScript* script = m_script;
  for (size_t i = 0; i < script->live.size(); ++i) {
    if (script->live[i] == this) {
      script->live.erase(script->live.begin() + static_cast<long>(i));
      break;
    }
  }
  script->destroyed++;
  delete this;
}

}  // namespace dc_testing

#endif  // DATACONF_TESTING_FAKE_COMPONENTS_H
