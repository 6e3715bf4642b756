// The engine-wide complexity record: made at level 1, reset by a second
// creation, read by channel creation, gone after its destruction.
#include "audio_engine/vqm/oxe_complexity_control.h"

#include <gtest/gtest.h>

namespace oxe_complexity_control_test {
namespace {

class ComplexityControlTest : public ::testing::Test {
 protected:
  ~ComplexityControlTest() override { OXE_ComplexityControl_Destroy(); }
};

TEST_F(ComplexityControlTest, RecordLivesFromCreationToDestruction) {
  int32_t level = 9;
  EXPECT_EQ(OXE_ComplexityControl_Get(&level), OXE_COMPLEXITY_ERR_NO_RECORD) << "before creation";
  EXPECT_EQ(level, 9) << "nothing read without a record";

  ASSERT_EQ(OXE_ComplexityControl_Create(), 0);
  EXPECT_EQ(OXE_ComplexityControl_Get(&level), 0);
  EXPECT_EQ(level, OXE_COMPLEXITY_INITIAL_LEVEL);
  EXPECT_EQ(OXE_ComplexityControl_Get(nullptr), OXE_COMPLEXITY_ERR_NULL);

  ASSERT_EQ(OXE_ComplexityControl_Create(), 0) << "a second creation resets the record";
  EXPECT_EQ(OXE_ComplexityControl_Get(&level), 0);
  EXPECT_EQ(level, OXE_COMPLEXITY_INITIAL_LEVEL);

  OXE_ComplexityControl_Destroy();
  level = 9;
  EXPECT_EQ(OXE_ComplexityControl_Get(&level), OXE_COMPLEXITY_ERR_NO_RECORD) << "after destruction";
  EXPECT_EQ(level, 9);
  OXE_ComplexityControl_Destroy();  // nothing left to free
  EXPECT_EQ(OXE_ComplexityControl_Get(nullptr), OXE_COMPLEXITY_ERR_NULL)
      << "a null output is refused whether or not a record exists";
}

}  // namespace
}  // namespace oxe_complexity_control_test
