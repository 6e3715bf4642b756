#include "codecs/screen_encoder/h265encoder/ctu_type_flags.h"

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"

namespace qze {

namespace {

// The CTU type of (x, y), or of the CTU itself when (x, y) lies outside the
// picture: an edge CTU is judged by its neighbours inside.
int32_t TypeAt(const CtuEncodeContext* ctu, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= ctu->widthInCtus || y >= ctu->heightInCtus) {
    x = ctu->ctuX;
    y = ctu->ctuY;
  }
  return GetCtuTypeBeforeRc(ctu->frame, y * ctu->widthInCtus + x);
}

}  // namespace

void InitCtuTypeFlags(CtuEncodeContext* ctu) {
  ctu->ctuTypeIs1 = 0;
  ctu->ctuTypeIs2 = 0;
  ctu->ctuTypeIs3 = 0;
  ctu->allStaticNeighbourhood = 0;
  // The CTU types exist only where the screen-content analysis runs.
  const ToolSwitches& tools = ctu->enc->tools;
  if (IsIntraFrame(ctu->frameType) || (tools.paletteOn == 0 && tools.sccCurPicRefOn == 0) ||
      GetPreProcessState(ctu->frame) == nullptr) {
    return;
  }
  const int32_t type = TypeAt(ctu, ctu->ctuX, ctu->ctuY);
  ctu->ctuTypeIs1 = type == kCtuTypeActive ? 1 : 0;
  ctu->ctuTypeIs2 = type == 2 ? 1 : 0;
  ctu->ctuTypeIs3 = type == kCtuTypeStatic ? 1 : 0;
  static const int32_t kNeighbours[5][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}};
  bool allStatic = type == kCtuTypeStatic;
  for (int32_t i = 0; i < 5 && allStatic; ++i) {
    allStatic = TypeAt(ctu, ctu->ctuX + kNeighbours[i][0], ctu->ctuY + kNeighbours[i][1]) == kCtuTypeStatic;
  }
  ctu->allStaticNeighbourhood = allStatic ? 1 : 0;
}

}  // namespace qze
