// Waits for the media side of screen sharing: whether this device has a
// hardware H.264 encoder. Until that side installs its query the answer is
// 0 (no hardware encoder known), so the H.264 decision falls back to the
// software encoders on every device.
#include <atomic>

#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_setting_tables.h"

namespace {

std::atomic<SsH264HardEncoderQuery> g_ss_h264_hard_query{nullptr};

}  // namespace

void SsSetH264HardEncoderQuery(SsH264HardEncoderQuery query) { g_ss_h264_hard_query = query; }

uint32_t SsQueryH264HardEncoder() {
  const SsH264HardEncoderQuery query = g_ss_h264_hard_query.load();
  return query != nullptr ? query() : 0;
}
