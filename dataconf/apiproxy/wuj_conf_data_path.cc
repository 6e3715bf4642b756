// The data-path exports: every received datagram enters here and every
// packet the media layer sends for the conference is framed here; the send
// and decrypt functions the media layer registers carry the rest (they are
// called from the proxy's sink, see conf_proxy.h). Receiving and framing run
// on the caller's thread without the controller lock (ConfExportPacketCall);
// receiving logs nothing of its own, framing its debug lines for one call
// in a hundred.
#include <atomic>

#include "dataconf/apiproxy/conf_export_frame.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_log.h"

namespace {

constexpr uint32_t kFramingLogEvery = 100;

}  // namespace

extern "C" {

uint32_t wuj_conf_data_recv_package(uint64_t handle, const uint8_t* packet, uint32_t length) {
  if (packet == nullptr) return WUJ_CONF_ERR_NULL;
  return ConfExportPacketCall(handle, WUJ_CONF_ERR_NOT_INIT,
                              [&](CConfProxy& proxy) { return proxy.Conf_Data_Recv_Package(packet, length); });
}

uint32_t wuj_conf_data_add_t120_header(uint64_t handle, int32_t keep_alive, uint8_t* buffer, uint32_t* length,
                                       uint32_t buffer_len) {
  if (buffer == nullptr || length == nullptr) return WUJ_CONF_ERR_NULL;
  // Every packet is framed here: its lines are written for the first of
  // every kFramingLogEvery calls (a failure always).
  static std::atomic<uint32_t> calls{0};
  const bool log = calls.fetch_add(1, std::memory_order_relaxed) % kFramingLogEvery == 0;
  if (log) {
    MC_LOG(MC_LOG_DEBUG) << CONF_TCAP << "Begin, handle:" << handle << ", DataLen:" << *length
                         << ", uiBufferLen: " << buffer_len << ", bKeepLive:" << keep_alive;
  }
  const uint32_t result = ConfExportPacketCall(handle, WUJ_CONF_ERR_NOT_INIT, [&](CConfProxy& proxy) {
    return proxy.Conf_Data_Add_T120_Header(keep_alive, buffer, length, buffer_len);
  });
  if (log || result != WUJ_CONF_OK) MC_LOG(MC_LOG_DEBUG) << CONF_TCAP << "End, result=" << result;
  return result;
}

uint32_t wuj_conf_data_reg_send_package_callback(uint64_t handle, uint32_t ciid, WujConfSendPktCallback callback) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  proxy.reg_aux_send_pkt_callback(ciid, callback);
                  return WUJ_CONF_OK;
                }));
}

uint32_t wuj_conf_data_reg_recv_package_decrypt_callback(uint64_t handle, uint32_t ciid,
                                                         WujConfDecryptCallback callback) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", ciid=" << ciid;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  proxy.reg_data_recv_pkt_decrypt_callback(ciid, callback);
                  return WUJ_CONF_OK;
                }));
}

uint32_t wuj_conf_reg_record_callback(uint64_t handle, int32_t compt, void* callback) {
  MC_LOG(MC_LOG_INFO) << CONF_TCAP << "Begin, handle=" << handle << ", compt=" << compt;
  return ConfExportEnd(__FUNCTION__, ConfExportCall(__FUNCTION__, handle, WUJ_CONF_ERR_NULL, [&](CConfProxy& proxy) {
                  proxy.Reg_Record_Callback(compt, callback);
                  return WUJ_CONF_OK;
                }));
}





uint32_t wuj_conf_data_update_decode_frame_time_taken(uint64_t handle, uint32_t value1, uint32_t value2) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) { return proxy.as_update_decode_frame_time_taken(value1, value2); }, true);
}

uint32_t wuj_conf_data_expect_frame_rate_timeout(uint64_t handle, uint32_t value1, uint32_t value2) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) { return proxy.as_expect_frame_rate_timeout(value1, value2); }, true);
}

uint32_t wuj_conf_data_update_JB_buffer_used_level(uint64_t handle, uint32_t value1, uint32_t value2) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NULL,
      [&](CConfProxy& proxy) { return proxy.as_update_JB_buffer_used_level(value1, value2); }, true);
}

uint32_t wuj_conf_heartbeat(uint64_t handle) {
  return ConfExportCall(
      __FUNCTION__, handle, WUJ_CONF_ERR_NOT_INIT, [](CConfProxy& proxy) { return proxy.as_heartbeat(); }, true);
}

}  // extern "C"
