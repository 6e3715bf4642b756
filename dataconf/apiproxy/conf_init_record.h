// The initialisation record that wuj_conf_init keeps for the whole process:
// every conference logic is initialised with it, and the proxy reads its
// conference mode. Zero until the first initialisation stores one.
//
// Stored before the controller starts and read on "MAIN" afterwards; the
// thread start orders the two, so no lock is taken.
#ifndef DATACONF_APIPROXY_CONF_INIT_RECORD_H
#define DATACONF_APIPROXY_CONF_INIT_RECORD_H

#include "dataconf/conflogic/conf_logic.h"

// The kept record (never null).
const ConfLogicInitRecord* conf_init_record();
// Keeps a copy of `record`; null clears it.
void conf_set_init_record(const ConfLogicInitRecord* record);

#endif  // DATACONF_APIPROXY_CONF_INIT_RECORD_H
