// Names of the core's enumerations for log lines. A value without a name
// is formatted ("Unknown IMCC_Result=10") into a buffer of the calling
// thread, valid until that thread formats the next unnamed value.
#ifndef DATACONF_MCS_MC_NAMES_H
#define DATACONF_MCS_MC_NAMES_H

#include <cstdint>

const char* GetImccDeviceTypeName(int32_t value);
const char* GetImccOsTypeName(int32_t value);
const char* GetImccNetLinkTypeName(int32_t value);
const char* GetImccResultName(int32_t value);

#endif  // DATACONF_MCS_MC_NAMES_H
