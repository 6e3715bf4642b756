// The kernel table: every slot holds a kernel after the plain fill and
// after the NEON fill over it (the NEON entries themselves are checked
// against the plain ones in kernels/tests).
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_kernel_table.h"

namespace {

// The table is made of function pointers only; a slot left empty would be
// a null call in the middle of a picture.
TEST(KernelTable, EverySlotIsFilledPlainAndAfterTheNeonFill) {
  static_assert(sizeof(QZ265D_KernelTable) % sizeof(void (*)()) == 0, "the table holds function pointers only");
  QZ265D_KernelTable table;
  std::memset(&table, 0, sizeof(table));
  QZ265D_FillKernelTablePlain(&table);
  const size_t slots = sizeof(table) / sizeof(void (*)());
  for (int pass = 0; pass < 2; ++pass) {
    void (*words[sizeof(QZ265D_KernelTable) / sizeof(void (*)())])();
    std::memcpy(words, &table, sizeof(table));
    for (size_t i = 0; i < slots; ++i) {
      EXPECT_NE(words[i], nullptr) << "slot " << i << " is empty after the " << (pass == 0 ? "plain" : "NEON")
                                   << " fill";
    }
    QZ265D_FillKernelTableNeon(&table);
  }
}

}  // namespace
