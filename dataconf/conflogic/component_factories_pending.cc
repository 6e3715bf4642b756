// The document-share and screen-share components are not built yet: their
// factories answer null, which the component manager treats as a component
// that could not be created (its bit stays clear, load_the_compoent answers
// 440000002). The component subsystems replace this file.
#include "dataconf/component_contract.h"

ICOM_Base* CreateDsComponent(const ComInitParam* init) {
  (void)init;
  return nullptr;
}

ICOM_Base* CreateComponentSS() { return nullptr; }
