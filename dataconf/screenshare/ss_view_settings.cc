// The settings' per-user view, paint and size tables and the two colour
// records.
#include <cmath>
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_setting_tables.h"

namespace {

// Accepts a property buffer only when it is present and exactly as long as the record: SsViewSize
// needs 16 bytes, so 12 and 20 are both refused. The callers then move the record with memcpy,
// which asks nothing of the buffer's alignment.
template <typename Record>
bool SsRecordArgOk(const void* data, uint32_t length) {
  return data != nullptr && length == sizeof(Record);
}

}  // namespace

// Stores the size at which a user's share is viewed and works out the factor that GetPropFactor
// hands out. A side below 1 or above 7680 is refused before any table changes. SetRemoteSize does
// not touch view_factor, so a new remote size counts from the user's next SetPropViewSize.
uint32_t CSsSetting::SetPropViewSize(const void* data, uint32_t length) {
  if (!SsRecordArgOk<SsViewSize>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropViewSize... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsViewSize view;
  memcpy(&view, data, sizeof(view));
  if (view.cx < 1 || view.cx > SS_MAX_VIEW_SIDE || view.cy < 1 || view.cy > SS_MAX_VIEW_SIDE) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropViewSize... invalid data! cx = " << view.cx << ",cy = " << view.cy;
    return SS_PROP_ERR_INVALID;
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropViewSize... userNo:" << static_cast<unsigned long long>(view.user)
                      << ", px:" << view.cx << ", py:" << view.cy;
  SsRemoteSize remote = {0, 0};
  float factor = 1.0f;
  {
    // One hold covers both writes and the read between them, so two calls for the same user cannot
    // leave the size of one beside the factor of the other.
    std::lock_guard<std::mutex> hold(m_lock);
    m_tables->view_size[view.user] = {view.cx, view.cy};
    const auto found = m_tables->remote_size.find(view.user);
    if (found != m_tables->remote_size.end()) remote = found->second;
    // Without a remote size, or with a side of 0, the factor stays 1.0; the test also keeps a zero
    // divisor out of the divisions below. Equal sizes skip the arithmetic and give 1.0 as well.
    if (remote.cx != 0 && remote.cy != 0 && (view.cx != remote.cx || view.cy != remote.cy)) {
      const float fx = static_cast<float>(std::fabs(static_cast<double>(view.cx) / remote.cx));
      const float fy = static_cast<float>(std::fabs(static_cast<double>(view.cy) / remote.cy));
      // The smaller ratio lets the whole picture fit the view. A view of 1280 x 720 for a remote
      // 1920 x 1200 gives 0.667 and 0.6; with 0.6 the picture takes 1152 x 720.
      factor = fx < fy ? fx : fy;
    }
    m_tables->view_factor[view.user] = static_cast<double>(factor);
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropViewSize... stRemoteSize, px:" << remote.cx << ", py:" << remote.cy;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropViewSize update remoteX = " << remote.cx << " remoteY = " << remote.cy
                      << " factor: " << factor;
  return SS_OK;
}

// The record goes both ways: the caller fills in `user`, and the sizes come back in the same
// buffer. A user without an entry gets 0 x 0 and still SS_OK; SetPropViewSize refuses such a pair,
// so it cannot be mistaken for a size set there.
uint32_t CSsSetting::GetPropViewSize(void* data, uint32_t length) {
  if (!SsRecordArgOk<SsViewSize>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetPropViewSize... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsViewSize view;
  memcpy(&view, data, sizeof(view));
  view.cx = 0;
  view.cy = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The lookup uses find because operator[] would add an entry for a user who was merely asked
    // about.
    const auto found = m_tables->view_size.find(view.user);
    if (found != m_tables->view_size.end()) {
      view.cx = found->second.cx;
      view.cy = found->second.cy;
    }
  }
  memcpy(data, &view, sizeof(view));
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetPropViewSize... cx:" << view.cx << ", cy:" << view.cy;
  return SS_OK;
}

// Answers for the user named in the record, with 1.0 when the table has no factor for that user.
// SetPropViewSize widens a float to store it, so narrowing it again here loses nothing.
uint32_t CSsSetting::GetPropFactor(void* data, uint32_t length) {
  if (!SsRecordArgOk<SsViewFactor>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetPropFactor... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsViewFactor record;
  memcpy(&record, data, sizeof(record));
  record.factor = 1.0f;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_tables->view_factor.find(record.user);
    if (found != m_tables->view_factor.end()) record.factor = static_cast<float>(found->second);
  }
  memcpy(data, &record, sizeof(record));
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetPropFactor... factor:" << record.factor;
  return SS_OK;
}

// A null buffer has its own result here, SS_ERR_MISSING, while a wrong length gives
// SS_PROP_ERR_INVALID as in the other property setters.
uint32_t CSsSetting::SetPropRemotePPI(const void* data, uint32_t length) {
  if (data == nullptr) return SS_ERR_MISSING;
  // The caller's buffer may be shorter than the record: read only a whole one.
  if (length != sizeof(SsUserPpi)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropRemotePPI... invalid data length! length:" << length;
    return SS_PROP_ERR_INVALID;
  }
  SsUserPpi record;
  memcpy(&record, data, sizeof(record));
  // A PPI of 0 counts as not given and is replaced before it is stored, so the table does not
  // receive a 0 from here.
  const uint32_t ppi = record.ppi == 0 ? SS_DEFAULT_PPI : record.ppi;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tables->ppi[record.user] = ppi;
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropRemotePPI userNo:" << static_cast<unsigned long long>(record.user)
                      << ", ppi:" << ppi;
  return SS_OK;
}

// Falls back to the same default as the setter, so a caller cannot tell a user without an entry
// from one whose PPI was set to 0 or to the default itself.
uint32_t CSsSetting::GetPropRemotePPI(void* data, uint32_t length) {
  if (!SsRecordArgOk<SsUserPpi>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetPropRemotePPI... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsUserPpi record;
  memcpy(&record, data, sizeof(record));
  record.ppi = SS_DEFAULT_PPI;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_tables->ppi.find(record.user);
    if (found != m_tables->ppi.end()) record.ppi = found->second;
  }
  memcpy(data, &record, sizeof(record));
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetPropRemotePPI... ppi:" << record.ppi;
  return SS_OK;
}

// Keeps the whole record under its own nUserNo and replaces an earlier one; the type and position
// are stored unchecked. CSsRoleViewer::InitRender fetches it through GetPaintProp and hands it to
// the renderer.
uint32_t CSsSetting::SetPropPaintProp(const void* data, uint32_t length) {
  if (!SsRecordArgOk<SsPaintProp>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropPaintProp... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsPaintProp prop;
  memcpy(&prop, data, sizeof(prop));
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tables->paint_prop[prop.nUserNo] = prop;
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropPaintProp... dwType:" << prop.dwType << ", X:" << prop.X
                      << ", Y:" << prop.Y;
  return SS_OK;
}

// Returns what SetPaintInfo last stored for the user. The three values are cleared before the
// lookup, so nothing the caller left in them comes back: an unknown user gets a scale of 0, not
// the 1.0 that GetPropFactor would give.
uint32_t CSsSetting::GetPropPaintInfo(void* data, uint32_t length) {
  if (!SsRecordArgOk<SsPaintInfo>(data, length)) {
    SS_LOG_OPER(MC_LOG_ERROR) << "CSsSetting::GetPropPaintInfo... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsPaintInfo info;
  memcpy(&info, data, sizeof(info));
  info.fScale = 0.0f;
  info.sOffsetX = 0;
  info.sOffsetY = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_tables->paint_info.find(info.user);
    if (found != m_tables->paint_info.end()) {
      info.fScale = found->second.fScale;
      info.sOffsetX = found->second.sOffsetX;
      info.sOffsetY = found->second.sOffsetY;
    }
  }
  memcpy(data, &info, sizeof(info));
  SS_LOG_OPER(MC_LOG_INFO) << "=== CSsSetting::GetPropPaintInfo... fScale:" << info.fScale
                           << ", sOffsetX:" << info.sOffsetX << ", sOffsetY:" << info.sOffsetY;
  return SS_OK;
}

// One property carries two colour records, and dwRgnType picks between them: 0 is the shadow
// record, 1 the clip record. Another value changes nothing and still returns SS_OK. These records
// are not kept per user, so RemoveUser leaves them alone.
uint32_t CSsSetting::SetPropShadowColorProp(const void* data, uint32_t length) {
  if (!SsRecordArgOk<SsColorInfo>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropShadowColorProp... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsColorInfo color;
  memcpy(&color, data, sizeof(color));
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropShadowColorProp... dwRgnType:" << color.dwRgnType
                      << ", dwBrushType:" << color.dwBrushType << ", dwClrref:" << color.dwClrref;
  std::lock_guard<std::mutex> hold(m_lock);
  if (color.dwRgnType == 0) {
    m_stShadowColorInfo = color;
  } else if (color.dwRgnType == 1) {
    m_stClipColorInfo = color;
  }
  return SS_OK;
}

// The dwRgnType in the caller's buffer is the question, copied out first because the answer
// overwrites the buffer. For a type other than 0 or 1 the buffer goes back as it came, again with
// SS_OK.
uint32_t CSsSetting::GetPropShadowColorProp(void* data, uint32_t length) {
  if (!SsRecordArgOk<SsColorInfo>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetPropShadowColorProp... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsColorInfo asked;
  memcpy(&asked, data, sizeof(asked));
  // The hold spans the log lines too, because they read the member records themselves and not a
  // local copy.
  std::lock_guard<std::mutex> hold(m_lock);
  if (asked.dwRgnType == 0) {
    memcpy(data, &m_stShadowColorInfo, sizeof(m_stShadowColorInfo));
    SS_LOG(MC_LOG_INFO) << "m_stShadowColorInfo ..dwRgnType =" << m_stShadowColorInfo.dwRgnType
                        << ", dwBrushType:" << m_stShadowColorInfo.dwBrushType
                        << ", dwClrref:" << m_stShadowColorInfo.dwClrref;
  } else if (asked.dwRgnType == 1) {
    memcpy(data, &m_stClipColorInfo, sizeof(m_stClipColorInfo));
    SS_LOG(MC_LOG_INFO) << "m_stClipColorInfo ..dwRgnType = " << m_stClipColorInfo.dwRgnType
                        << ", dwBrushType:" << m_stClipColorInfo.dwBrushType
                        << ", dwClrref:" << m_stClipColorInfo.dwClrref;
  }
  return SS_OK;
}

// Stores the type without a range check. GetViewAspectRatioType answers 0 for a user without an
// entry, so a stored 0 and no entry read alike.
uint32_t CSsSetting::SetViewAspectRatioType(const void* data, uint32_t length) {
  if (!SsRecordArgOk<SsAspectRatio>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetViewAspectRatioType... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsAspectRatio record;
  memcpy(&record, data, sizeof(record));
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tables->aspect_ratio[record.user] = record.type;
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetViewAspectRatioType... type:" << record.type;
  return SS_OK;
}

// The 24 bytes are the user (8), the value (12) and the reserved tail (4). Value and tail are
// zeroed before the lookup, so an unknown user gets scales of 0 and none of the caller's old bytes
// are echoed.
uint32_t CSsSetting::GetShareRenderScaleOffset(void* data, uint32_t length) {
  if (!SsRecordArgOk<SsRenderScaleOffsetProp>(data, length)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetShareRenderScaleOffset... invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  SsRenderScaleOffsetProp record;
  memcpy(&record, data, sizeof(record));
  memset(&record.value, 0, sizeof(record.value));
  memset(record.reserved, 0, sizeof(record.reserved));
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_tables->render_scale_offset.find(record.user);
    if (found != m_tables->render_scale_offset.end()) record.value = found->second;
  }
  memcpy(data, &record, sizeof(record));
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetShareRenderScaleOffset... fScaleX:" << record.value.fScaleX
                      << ", fScaleY:" << record.value.fScaleY;
  return SS_OK;
}

// The viewer calls this with the announced size once its tasks have started. The sides are not
// checked; a 0 makes SetPropViewSize keep the factor at 1.0.
uint32_t CSsSetting::SetRemoteSize(uint64_t user, const SsRemoteSize* size) {
  if (size == nullptr) return SS_ERR_MISSING;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tables->remote_size[user] = *size;
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetRemoteSize... userNo:" << static_cast<unsigned long long>(user)
                      << ", cx:" << size->cx << ", cy:" << size->cy;
  return SS_OK;
}

uint32_t CSsSetting::GetRemoteSize(uint64_t user, SsRemoteSize* size) {
  if (size == nullptr) return SS_ERR_MISSING;
  *size = {0, 0};
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_tables->remote_size.find(user);
    if (found != m_tables->remote_size.end()) *size = found->second;
  }
  SS_LOG(MC_LOG_DEBUG) << "CSsSetting::GetRemoteSize... userNo:" << static_cast<unsigned long long>(user)
                       << ", cx:" << size->cx << ", cy:" << size->cy;
  return SS_OK;
}

uint32_t CSsSetting::SetPaintInfo(uint64_t user, const void* info) {
  if (info == nullptr) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPaintInfo... invalid data.";
    return SS_PROP_ERR_INVALID;
  }
  SsPaintInfo record = {};
  // The fields take 4 + 2 + 2 = 8 bytes at the front of SsPaintInfo, so `info` must have 8
  // readable bytes and no user number. Moving these fields in the struct would break this copy.
  memcpy(&record, info, 8);  // fScale, sOffsetX, sOffsetY
  record.user = user;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tables->paint_info[user] = record;
  }
  SS_LOG_OPER(MC_LOG_DEBUG) << "=== CSsSetting::SetPaintInfo... SetPaintInfo:" << record.fScale
                            << ", sOffsetX:" << record.sOffsetX << ", sOffsetY:" << record.sOffsetY;
  return SS_OK;
}

// Returns a copy, so the caller keeps no reference into the table once the lock is released. A
// user without a record gets all zeros, nUserNo included.
SsPaintProp CSsSetting::GetPaintProp(uint64_t user) {
  SsPaintProp prop = {};
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_tables->paint_prop.find(user);
    if (found != m_tables->paint_prop.end()) prop = found->second;
  }
  SS_LOG(MC_LOG_DEBUG) << "CSsSetting::GetPaintProp... dwType:" << prop.dwType << ", X:" << prop.X << ", Y:" << prop.Y;
  return prop;
}

uint32_t CSsSetting::GetViewAspectRatioType(uint64_t user) {
  uint32_t type = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_tables->aspect_ratio.find(user);
    if (found != m_tables->aspect_ratio.end()) type = found->second;
  }
  SS_LOG(MC_LOG_DEBUG) << "CSsSetting::GetViewAspectRatioType... viewAspectRatioType:" << type;
  return type;
}

// Takes the bare 12-byte value; GetShareRenderScaleOffset puts it into the property record beside
// the user number.
uint32_t CSsSetting::SetShareRenderScaleOffset(uint64_t user, const SsRenderScaleOffset* value) {
  if (value == nullptr) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetShareRenderScaleOffset... invalid data.";
    return SS_PROP_ERR_INVALID;
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tables->render_scale_offset[user] = *value;
  }
  SS_LOG(MC_LOG_DEBUG) << "=== CSsSetting::SetShareRenderScaleOffset... fScaleX:" << value->fScaleX
                       << ", fScaleY:" << value->fScaleY;
  return SS_OK;
}

// Drops the user's entries under one hold, so no other call finds some gone and others still
// there. Afterwards the getters fall back to their defaults for this user: sizes of 0, a factor of
// 1.0 and the default PPI. Removing an unknown user does nothing.
void CSsSetting::RemoveUser(uint64_t user, bool keep_aspect_ratio) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_tables->paint_info.erase(user);
  m_tables->render_scale_offset.erase(user);
  m_tables->view_size.erase(user);
  m_tables->view_factor.erase(user);
  m_tables->remote_size.erase(user);
  m_tables->ppi.erase(user);
  m_tables->paint_prop.erase(user);
  // When kept, the type set earlier still applies if the same user number turns up again.
  if (!keep_aspect_ratio) m_tables->aspect_ratio.erase(user);
}
