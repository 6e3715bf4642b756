// The screen-share component is not built yet: its factory answers null,
// which the component manager treats as a component that could not be
// created (its bit stays clear, load_the_compoent answers 440000002). The
// screen-share subsystem replaces this file. The document-share factory
// is dataconf/docshare/ds_component.cc's.
#include "dataconf/component_contract.h"

ICOM_Base* CreateComponentSS() { return nullptr; }
