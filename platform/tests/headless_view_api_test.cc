// The headless view's C functions: a picture set into the view reaches the
// program's callback whole, a cleared view reports no picture, a removed
// callback is no longer called, and bad handles are refused.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/draw/raster_image.h"
#include "platform/ui/headless_view_api.h"
#include "platform/ui/image_view.h"

namespace {

// Holds what the latest callback reported. Sizes start at -1 so that "not called yet" differs from
// the 0 a cleared view reports.
struct Seen {
  int calls = 0;
  std::vector<uint8_t> bgra;
  int32_t width = -1, height = -1;
  int64_t us = 0;
};

void Record(void* user, void*, const uint8_t* bgra, int32_t width, int32_t height, int64_t drawnUs) {
  Seen* seen = static_cast<Seen*>(user);
  ++seen->calls;
  seen->width = width;
  seen->height = height;
  seen->us = drawnUs;
  // With no picture both ends of the range are null, which empties the vector without doing
  // arithmetic on a null pointer. Otherwise 3 x 2 pixels copy 24 bytes.
  seen->bgra.assign(bgra, bgra == nullptr ? bgra : bgra + static_cast<size_t>(width) * height * 4);
}

platform::ui::ImageView* AsImageView(void* handle) {
  // A void pointer must go back to the type it was made from, View, before the dynamic_cast can
  // look for an ImageView; that cast answers null for any other kind of view.
  return dynamic_cast<platform::ui::ImageView*>(static_cast<platform::ui::View*>(handle));
}

TEST(HeadlessViewApi, PicturesReachTheCallbackUntilItIsRemoved) {
  void* view = nullptr;
  ASSERT_EQ(VVIEW_Create(&view), VVIEW_OK);
  ASSERT_NE(AsImageView(view), nullptr) << "the handle is the platform view the share's display takes";
  Seen seen;
  ASSERT_EQ(VVIEW_SetDrawCallback(view, &Record, &seen), VVIEW_OK);
  auto picture = std::make_shared<platform::draw::Raster>();
  picture->width = 3;
  picture->height = 2;
  // 24 different bytes, so a shifted or shortened copy cannot compare equal.
  picture->pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  AsImageView(view)->SetImage(picture);
  // Checked with no waiting: the callback has to run before SetImage returns.
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.width, 3);
  EXPECT_EQ(seen.height, 2);
  EXPECT_EQ(seen.bgra, picture->pixels);
  EXPECT_GT(seen.us, 0);
  AsImageView(view)->SetImage(nullptr);
  // Clearing is reported like a picture, which is why the draw count below is 2 as well.
  EXPECT_EQ(seen.calls, 2);
  EXPECT_TRUE(seen.bgra.empty()) << "a cleared view reports no picture";
  EXPECT_EQ(seen.width, 0);
  uint64_t count = 0;
  ASSERT_EQ(VVIEW_GetDrawCount(view, &count), VVIEW_OK);
  EXPECT_EQ(count, 2u);
  // From here on nothing may write to seen, although the view still gets pictures.
  ASSERT_EQ(VVIEW_SetDrawCallback(view, nullptr, nullptr), VVIEW_OK);
  AsImageView(view)->SetImage(picture);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(VVIEW_Release(view), VVIEW_OK);
}

TEST(HeadlessViewApi, RefusesNullAndForeignHandles) {
  auto* other = new platform::ui::ImageView();  // a view this API did not make
  uint64_t count = 0;
  void* made = nullptr;
  EXPECT_EQ(VVIEW_Create(nullptr), VVIEW_ERR_ARGUMENT);
  EXPECT_EQ(VVIEW_SetDrawCallback(nullptr, &Record, nullptr), VVIEW_ERR_ARGUMENT);
  // Cast to View first, the form AsImageView reads handles in, so the refusal rests on where the
  // view came from.
  EXPECT_EQ(VVIEW_SetDrawCallback(static_cast<platform::ui::View*>(other), &Record, nullptr), VVIEW_ERR_ARGUMENT);
  EXPECT_EQ(VVIEW_GetDrawCount(nullptr, &count), VVIEW_ERR_ARGUMENT);
  ASSERT_EQ(VVIEW_Create(&made), VVIEW_OK);
  EXPECT_EQ(VVIEW_GetDrawCount(made, nullptr), VVIEW_ERR_ARGUMENT);
  EXPECT_EQ(VVIEW_Release(nullptr), VVIEW_ERR_ARGUMENT);
  // A refused release must leave the view alone, since the test still gives up its own reference
  // below.
  EXPECT_EQ(VVIEW_Release(static_cast<platform::ui::View*>(other)), VVIEW_ERR_ARGUMENT);
  EXPECT_EQ(VVIEW_Release(made), VVIEW_OK);
  other->Release();
}

}  // namespace
