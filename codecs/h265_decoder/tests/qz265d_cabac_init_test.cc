// The decoder's context initialisation against the standard's tables
// (testing/h265_init_values.h, written from the standard's text): the
// initType each slice type and cabac_init_flag select, and the state of
// every context of every syntax element the decoder keeps, for each
// initType at every slice QP.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_cabac.h"
#include "codecs/h265_decoder/testing/h265_init_values.h"

namespace {

TEST(CabacInitTest, InitTypeFollowsSliceTypeAndCabacInitFlag) {
  struct Case {
    const char* name;
    uint32_t sliceType;
    uint32_t cabacInitFlag;
  };
  const Case cases[] = {{"I", 2, 0}, {"I with the flag", 2, 1}, {"P", 1, 0},
                        {"P with the flag", 1, 1}, {"B", 0, 0}, {"B with the flag", 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(CabacInitType(c.sliceType, c.cabacInitFlag),
              h265w::InitTypeOf(static_cast<int>(c.sliceType), static_cast<int>(c.cabacInitFlag)))
        << c.name;
  }
}

TEST(CabacInitTest, EveryContextStartsFromTheStandardsInitValue) {
  for (int initType = 0; initType < 3; ++initType) {
    for (int qp = 0; qp <= 51; ++qp) {
      CabacDecoder c = {};
      InitCabacContexts(&c, initType, qp);
      for (const h265w::ContextPlace& place : h265w::DecoderContextPlaces()) {
        const h265w::InitTable& table = h265w::InitTableOf(place.element);
        int n = table.Contexts(initType);
        if (place.contexts >= 0 && place.contexts < n) n = place.contexts;
        for (int inc = 0; inc < n; ++inc) {
          const int initValue = table.Value(initType, inc);
          ASSERT_EQ(c.ctxState[place.base + inc], h265w::InitState(initValue, qp))
              << table.name << ", ctxInc " << inc << ", initType " << initType << ", QP " << qp
              << ": the standard's initValue is " << initValue;
        }
      }
    }
  }
}

// Slice QPs outside 0..51 (negative ones at higher bit depths) start from
// the clipped QP's states.
TEST(CabacInitTest, QpsOutsideTheRangeAreClipped) {
  CabacDecoder low = {};
  CabacDecoder zero = {};
  InitCabacContexts(&low, 1, -12);
  InitCabacContexts(&zero, 1, 0);
  EXPECT_EQ(std::string(low.ctxState, low.ctxState + kQz265dCabacContexts),
            std::string(zero.ctxState, zero.ctxState + kQz265dCabacContexts));
  CabacDecoder high = {};
  CabacDecoder top = {};
  InitCabacContexts(&high, 2, 60);
  InitCabacContexts(&top, 2, 51);
  EXPECT_EQ(std::string(high.ctxState, high.ctxState + kQz265dCabacContexts),
            std::string(top.ctxState, top.ctxState + kQz265dCabacContexts));
}

}  // namespace
