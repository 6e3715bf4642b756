// The table of entry points this library registers with the media layer
// when it is loaded (wuj_conf_entry_registration.cc): every field filled
// with the export of the same name.
//
// Only librtcmedia (which takes the whole archive) links the registration
// by itself; a program that calls WujConfExportEntryPoints pulls it in, and
// with it the registration at load, like the library.
#ifndef DATACONF_APIPROXY_WUJ_CONF_ENTRY_REGISTRATION_H
#define DATACONF_APIPROXY_WUJ_CONF_ENTRY_REGISTRATION_H

#include "media/dataconf/wuj_conf_entry_points.h"

// The registered table; lives for the whole process.
const WujConfEntryPoints* WujConfExportEntryPoints();

#endif  // DATACONF_APIPROXY_WUJ_CONF_ENTRY_REGISTRATION_H
