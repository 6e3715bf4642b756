// The conference information record the application fills (2008 bytes,
// host byte order; its layout is shared with the media layer, which fills
// it for its own joins: media/dataconf/wuj_conf_records.h), and the bounded
// readers of its text fields: the application may leave a text
// unterminated, so every text is read within its field's size.
//
// The record is part of the exported interface (wuj_conf_api.h), so it
// compiles as C as well as C++.
#ifndef DATACONF_CONFLOGIC_WUJ_CONF_INFO_H
#define DATACONF_CONFLOGIC_WUJ_CONF_INFO_H

#include "media/dataconf/wuj_conf_records.h"

#ifdef __cplusplus
// Writes a NUL into the last byte of every text field, so that each reads as
// a text of at most its size less one wherever it came from.
void wuj_conf_info_terminate(WujConfInfo* info);
#endif

#endif  // DATACONF_CONFLOGIC_WUJ_CONF_INFO_H
