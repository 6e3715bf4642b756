/*
 * Turns enumeration values into text by searching constant tables, one for each enumeration. The
 * public functions differ just in the table and fallback format they hand to LookUpName. A known
 * value gives a string literal that lasts as long as the program, an unknown one a pointer into a
 * per-thread buffer, so a caller that keeps the result must copy it.
 */
#include "dataconf/mcs/mc_names.h"

#include <cstddef>
#include <cstdio>

namespace {

// The value is stored beside the name, not implied by the position, so a table may have gaps.
struct NameEntry {
  int32_t value;
  const char* name;
};

constexpr size_t kNameBufferSize = 256;

const NameEntry kDeviceTypeNames[] = {
    {0, "IMCC_DEV_UNKNOWN"}, {1, "IMCC_DEV_PC"},  {2, "IMCC_DEV_PDA"},
    {3, "IMCC_DEV_PHONE"},   {4, "IMCC_DEV_PAD"}, {5, "IMCC_DEV_GATEWAY"},
};

// There is no entry for 9, so it comes out as "Unknown IMCC_OS_Type=9".
const NameEntry kOsTypeNames[] = {
    {0, "IMCC_OS_UNKNOWN"}, {1, "IMCC_OS_WIN95"}, {2, "IMCC_OS_WIN98"}, {3, "IMCC_OS_WINNT"},
    {4, "IMCC_OS_WIN2k"},   {5, "IMCC_OS_WINXP"}, {6, "IMCC_OS_LINUX"}, {7, "IMCC_OS_WIN7"},
    {8, "IMCC_OS_WIN8"},    {10, "IMCC_OS_MACOS"},
};

const NameEntry kNetLinkTypeNames[] = {
    {0, "IMCC_Net_Link_Unknown"}, {1, "IMCC_Net_Link_LAN"},      {2, "IMCC_Net_Link_DSL"},
    {3, "IMCC_Net_Link_Dialup"},  {4, "IMCC_Net_Link_Wireless"},
};

// 10, 13, 16 and 28 have no entry and take the fallback text. 27 does have a name, so it never
// appears in the "Unknown IMCC_Result=" form.
const NameEntry kResultNames[] = {
    {0, "IMCC_RESULT_SUCCESSFUL"},
    {1, "IMCC_RESULT_USER_REJECTED"},
    {2, "IMCC_RESULT_NETWORK_ERROR"},
    {3, "IMCC_RESULT_VERSION_NOT_MATCH"},
    {4, "IMCC_RESULT_PROTOCOL_NOT_RIGHT"},
    {5, "IMCC_RESULT_TOO_MANY_CONNECTIONS"},
    {6, "IMCC_RESULT_EXPIRED"},
    {7, "IMCC_RESULT_DOMAIN_TERMINATED"},
    {8, "IMCC_RESULT_SERVER_UP_CONN_FAILED"},
    {9, "IMCC_RESULT_SYS_SHUTINGDOWN"},
    {11, "IMCC_RESULT_NO_SUCH_USER"},
    {12, "IMCC_RESULT_CHANNEL_NOT_AVAILABLE"},
    {14, "IMCC_RESULT_TOKEN_NOT_AVAILABLE"},
    {15, "IMCC_RESULT_TOKEN_AUTH_FAIL"},
    {17, "IMCC_RESULT_REG_KEY_NOT_EXIST"},
    {18, "IMCC_RESULT_REG_KEY_ALREADY_EXIST"},
    {19, "IMCC_RESULT_REG_PARENT_KEY_NOT_EXIST"},
    {20, "IMCC_RESULT_REG_OBJECT_ALREADY_EXIST"},
    {21, "IMCC_RESULT_REG_OBJECT_NOT_EXIST"},
    {22, "IMCC_RESULT_REG_TABLE_ID_TOO_LARGE"},
    {23, "IMCC_RESULT_REG_TABLE_ID_DUPLICATED"},
    {24, "IMCC_RESULT_POOL_NOT_AVAILABLE"},
    {25, "IMCC_RESULT_POOL_ALREADY_GRABBBED"},
    {26, "IMCC_RESULT_AUTH_FAILED"},
    {27, "IMCC_RESULT_UNKNOWN"},
    {29, "IMCC_RESULT_QUERY_PARENT_OR_TOP_AGENT_EXPIRED"},
    {30, "IMCC_RESULT_DOMAIN_LOCKED"},
    {31, "IMCC_RESULT_AUTH_TIMEOUT"},
    {32, "IMCC_RESULT_AUTH_KEY_NOT_AVAILABLE"},
    {33, "IMCC_RESULT_TOO_MANY_CONFERENCE"},
    {34, "IMCC_RESULT_TOO_MANY_CONFERENCE_USER"},
};

// N is deduced from the array, so a new row needs no count to be updated. The format must hold
// exactly one %d, because value is the sole argument passed to snprintf.
template <size_t N>
const char* LookUpName(const NameEntry (&table)[N], int32_t value, const char* format) {
  for (const NameEntry& entry : table) {
    if (entry.value == value) return entry.name;
  }
  // Per thread: two threads naming unknown values never overwrite each
  // other's text.
  thread_local char unnamed[kNameBufferSize];
  (void)snprintf(unnamed, sizeof(unnamed), format, value);
  // Unknown values of one table share this buffer: if one expression names results 10 and 13, both
  // pointers show whichever was formatted last.
  return unnamed;
}

}  // namespace

const char* GetImccDeviceTypeName(int32_t value) {
  return LookUpName(kDeviceTypeNames, value, "Unknown IMCC_Device_Type=%d");
}
const char* GetImccOsTypeName(int32_t value) {
  return LookUpName(kOsTypeNames, value, "Unknown IMCC_OS_Type=%d");
}
const char* GetImccNetLinkTypeName(int32_t value) {
  return LookUpName(kNetLinkTypeNames, value, "Unknown IMCC_Net_Link_Type=%d");
}
const char* GetImccResultName(int32_t value) {
  return LookUpName(kResultNames, value, "Unknown IMCC_Result=%d");
}
