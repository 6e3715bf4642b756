// Stand-ins for the concrete send and receive connections, which are not
// built yet: the factories answer "not available" (null) until the
// connection files define these two makers; then this file goes.
#include "transport/lumora/lmr_trox_common.h"

namespace Lumora {

LmrTroxSendConnection* MakeSendConnectionImpl(uint32_t& connectionId, int isDataConf,
                                              int32_t* result) {
  (void)isDataConf;
  connectionId = 0;
  *result = LMR_ERR_TROX_CREATE;
  return nullptr;
}

LmrTroxRecvConnection* MakeRecvConnectionImpl(uint32_t& connectionId, int enableAsyncInput,
                                              int isDataConf, int32_t* result) {
  (void)enableAsyncInput;
  (void)isDataConf;
  connectionId = 0;
  *result = LMR_ERR_TROX_CREATE;
  return nullptr;
}

}  // namespace Lumora
