// The component factories the component manager calls, and the hook that
// replaces them in tests.
#include "dataconf/component_contract.h"

namespace {
ComponentFactories g_component_factories;
}  // namespace

void set_component_factories(const ComponentFactories* factories) {
  g_component_factories = factories != nullptr ? *factories : ComponentFactories();
}

const ComponentFactories& get_component_factories() { return g_component_factories; }
