// Inside of CSsSetting shared by its three source files: the per-user
// tables and the codec-to-SVC map, all guarded by the record's lock.
#ifndef DATACONF_SCREENSHARE_SS_SETTING_TABLES_H
#define DATACONF_SCREENSHARE_SS_SETTING_TABLES_H

#include <cstdint>
#include <map>

#include "dataconf/screenshare/ss_setting.h"

struct CSsSetting::Tables {
  std::map<uint64_t, SsPaintProp> paint_prop;
  std::map<uint64_t, SsPaintInfo> paint_info;
  std::map<uint64_t, uint32_t> aspect_ratio;
  std::map<uint64_t, SsRenderScaleOffset> render_scale_offset;
  std::map<uint64_t, SsRemoteSize> view_size;
  std::map<uint64_t, double> view_factor;
  std::map<uint64_t, SsRemoteSize> remote_size;
  std::map<uint64_t, uint32_t> ppi;
  std::map<int32_t, int32_t> codec_svc;
};

// The settings' log lines all start with this tag.
#define SS_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_LOG_OPER(level) MC_LOG_OPER(level) << "[TCSS]"

#endif  // DATACONF_SCREENSHARE_SS_SETTING_TABLES_H
