// Library-wide start-up: the log and the allocation hooks.
#include "transport/trox/trox_connection.h"

int32_t TroxInit(const TroxOps& ops) {
  trox::LogInit(static_cast<int32_t>(ops.logLevel), ops.logCallback,
                ops.dataConfLogCallback);
  TroxSetExtAllocator(ops.mallocFunc, ops.freeFunc);
  return 0;
}

void TroxSetLogLevel(uint32_t level) {
  trox::SetLogLevel(static_cast<int32_t>(level));
}
