// The document-share component is not built yet: its factory answers null,
// which the component manager treats as a component that could not be
// created (its bit stays clear, load_the_compoent answers
// 440000002). The component subsystem replaces this file. The screen-share
// factory lives with its component (screenshare/ss_ctrl.cc).
#include "dataconf/component_contract.h"

ICOM_Base* CreateDsComponent(const ComInitParam* init) {
  (void)init;
  return nullptr;
}
