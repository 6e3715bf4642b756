// The per-user geometry records of a shared screen (view, remote and render
// sizes, factors, PPI, paint and aspect-ratio settings, colours), as the
// application sets and reads them through the share properties. Host byte
// order, fixed sizes: the property lengths are these sizes.
#ifndef DATACONF_SCREENSHARE_SS_VIEW_SETTINGS_H
#define DATACONF_SCREENSHARE_SS_VIEW_SETTINGS_H

#include <cstdint>

struct SsViewSize {
  int32_t cx;
  int32_t cy;
  uint64_t user;
};
struct SsViewFactor {
  uint64_t user;
  float factor;
  uint8_t reserved[4];
};
struct SsUserPpi {
  uint64_t user;
  uint32_t ppi;
  uint8_t reserved[4];
};
struct SsRenderSize {
  int32_t x;
  int32_t y;
};
struct SsRemoteSize {
  int32_t cx;
  int32_t cy;
};
struct SsPaintProp {
  uint32_t dwType;
  int16_t X;
  int16_t Y;
  uint64_t nUserNo;
};
struct SsPaintInfo {
  float fScale;
  int16_t sOffsetX;
  int16_t sOffsetY;
  uint64_t user;
};
struct SsColorInfo {
  uint32_t dwRgnType;
  uint32_t dwBrushType;
  uint32_t dwClrref;
};
struct SsAspectRatio {
  uint32_t type;
  uint8_t reserved[4];
  uint64_t user;
};
struct SsRenderScaleOffset {
  float fScaleX;
  float fScaleY;
  int16_t sOffsetX;
  int16_t sOffsetY;
};
// Property 66's record.
struct SsRenderScaleOffsetProp {
  uint64_t user;
  SsRenderScaleOffset value;
  uint8_t reserved[4];
};
static_assert(sizeof(SsViewSize) == 16 && sizeof(SsViewFactor) == 16 && sizeof(SsUserPpi) == 16,
              "view record layouts");
static_assert(sizeof(SsPaintProp) == 16 && sizeof(SsPaintInfo) == 16 && sizeof(SsAspectRatio) == 16,
              "paint record layouts");
static_assert(sizeof(SsColorInfo) == 12 && sizeof(SsRenderScaleOffsetProp) == 24,
              "colour and render record layouts");

// The PPI a user without one is drawn with: 96 in each 16-bit half.
constexpr uint32_t SS_DEFAULT_PPI = 0x00600060;
// Largest view side the application may set.
constexpr int32_t SS_MAX_VIEW_SIDE = 7680;

#endif  // DATACONF_SCREENSHARE_SS_VIEW_SETTINGS_H
