// The drawing calls of page bodies and annotation outlines wait for the
// drawing surfaces: until they are part of the build nothing is drawn (the
// geometry the calls would draw, such as where the buttons are, is still
// recorded by the callers). Replaced when the surfaces land.
#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_de.h"

void DsDrawImage(int32_t, const uint8_t*, uint32_t, int32_t, float, float, float, float) {}
void DsDrawFeedbackRect(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void DsDrawCrossButton(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void DsDrawTriangleButton(int32_t, int32_t, int32_t, int32_t, int32_t) {}
