// The engine's codec list and video algorithms through the flat interface:
// every listed codec converts to an interface record with its limits, the
// index and pointer checks, the algorithm record's checks before anything
// reaches the processing module, and the answers of a stopped engine.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"

namespace oxe_engine_codec_algo_test {

using oxe_engine_testing::EngineFixture;
using CodecAlgo = EngineFixture;

TEST_F(CodecAlgo, StoppedEngineAnswersNotInitialised) {
  uint32_t count = 0;
  OXE_V_CODEC_CAPABILITY codec;
  OXE_V_ALGO_ABILITY ability = {};
  OXE_V_ALGO_INIT_PARAMS init;
  memset(&init, 0, sizeof(init));
  OXE_V_ALGO_INFO info = {};
  EXPECT_EQ(OXE_V_Engine_GetCodecCount(&count), OXE_V_ERR_NOT_INITED);
  EXPECT_EQ(OXE_V_Engine_EnumCodec(0, &codec), OXE_V_ERR_NOT_INITED);
  EXPECT_EQ(OXE_V_Engine_GetAlgoAbility(&ability), OXE_V_ERR_NOT_INITED);
  EXPECT_EQ(OXE_V_Engine_AlgoInit(&init), OXE_V_ERR_NOT_INITED);
  EXPECT_EQ(OXE_V_Engine_AlgoUninit(2), OXE_V_ERR_NOT_INITED);
  EXPECT_EQ(OXE_V_Engine_GetAlgoInfo(&info), 1);  // its own failure word
  EXPECT_EQ(OXE_V_Engine_RegisterCodecEngine(&count), OXE_V_ERR_NOT_INITED);
}

TEST_F(CodecAlgo, EveryListedCodecConvertsWithItsLimits) {
  Start();
  EXPECT_EQ(OXE_V_Engine_GetCodecCount(nullptr), OXE_V_ERR_BAD_PARAM);
  uint32_t count = 0;
  ASSERT_EQ(OXE_V_Engine_GetCodecCount(&count), 0);
  // Software H.264 encoding and decoding and software H.265 decoding are
  // always on: at least five entries, at most the nine the list holds.
  EXPECT_GE(count, 5u);
  EXPECT_LE(count, 9u);
  const std::set<uint32_t> known = {1000, 1001, 1020, 1030, 1031, 1032, 2000, 2001,
                                    2002, 2003, 2020, 2030, 2031, 2032};
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < count; ++i) {
    OXE_V_CODEC_CAPABILITY codec;
    memset(&codec, 0xAB, sizeof(codec));
    ASSERT_EQ(OXE_V_Engine_EnumCodec(i, &codec), 0) << i;
    EXPECT_EQ(known.count(codec.eCodecType), 1u) << "type " << codec.eCodecType;
    EXPECT_GT(codec.uiMaxWidth, 0u) << codec.eCodecType;
    EXPECT_GT(codec.uiMaxHeight, 0u) << codec.eCodecType;
    EXPECT_EQ(codec.uiReserved, 0u);
    EXPECT_EQ(codec.ulReserved, 0u);
    // The caller's own bytes stay as the caller left them.
    EXPECT_EQ(codec.aucHwCapability[0], 0xAB);
    seen.insert(codec.eCodecType);
  }
  EXPECT_EQ(seen.count(1000), 1u) << "software H.264 encoder";
  EXPECT_EQ(seen.count(2000), 1u) << "software H.264 decoder";
  EXPECT_EQ(seen.count(2030), 1u) << "software H.265 decoder";
  OXE_V_CODEC_CAPABILITY codec;
  EXPECT_EQ(OXE_V_Engine_EnumCodec(count, &codec), OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(OXE_V_Engine_EnumCodec(0, nullptr), OXE_V_ERR_BAD_PARAM);
  EXPECT_TRUE(ErrorLogHas("Codec index(" + std::to_string(count) + ") >= total codec num"));
}

TEST_F(CodecAlgo, AlgorithmRecordIsCheckedBeforeTheModuleSeesIt) {
  Start();
  const std::string model_dir = dir_;
  const struct {
    const char* name;
    uint32_t mask;
    uint32_t bp_ability;
    const char* bp_dir;
    const char* vqa_dir;
    int32_t expected;
  } cases[] = {
      {"background without inference mode", 2, 0x10, "", "", OXE_V_ERR_INFER_MODE},
      {"background model directory missing", 2, 0x20, "/nonexistent/models", "",
       OXE_V_ERR_BAD_PARAM},
      {"quality model directory missing", 8, 0, "", "/nonexistent/vqa", OXE_V_ERR_BAD_PARAM},
      {"nothing asked", 0, 0, "", "", 0},
  };
  for (const auto& c : cases) {
    OXE_V_ALGO_INIT_PARAMS init;
    memset(&init, 0, sizeof(init));
    init.uiAlgoMask = c.mask;
    init.uiBPAbilityMask = c.bp_ability;
    snprintf(init.pszBPModelDirectory, sizeof(init.pszBPModelDirectory), "%s", c.bp_dir);
    snprintf(init.pszSegDumpDirectory, sizeof(init.pszSegDumpDirectory), "%s",
             model_dir.c_str());
    snprintf(init.pszVqaModelDirectory, sizeof(init.pszVqaModelDirectory), "%s", c.vqa_dir);
    EXPECT_EQ(OXE_V_Engine_AlgoInit(&init), c.expected) << c.name;
  }
  EXPECT_EQ(OXE_V_Engine_AlgoInit(nullptr), OXE_V_ERR_BAD_PARAM);
  EXPECT_TRUE(ErrorLogHas("Unsupported BP infer mode."));
  EXPECT_TRUE(ErrorLogHas("CheckPath(BackgroundProcess) failed."));
  EXPECT_TRUE(ErrorLogHas("CheckPath(VQA) failed."));
  // Directory fields the caller did not terminate are cut at the field.
  OXE_V_ALGO_INIT_PARAMS unterminated;
  memset(&unterminated, 'x', sizeof(unterminated));
  unterminated.uiAlgoMask = 2;
  unterminated.uiBPAbilityMask = 0x20;
  EXPECT_EQ(OXE_V_Engine_AlgoInit(&unterminated), OXE_V_ERR_BAD_PARAM);

  OXE_V_ALGO_ABILITY ability = {};
  EXPECT_EQ(OXE_V_Engine_GetAlgoAbility(nullptr), OXE_V_ERR_BAD_PARAM);
  ability.uiAlgoMask = 2;
  EXPECT_EQ(OXE_V_Engine_GetAlgoAbility(&ability), 0);
  EXPECT_EQ(OXE_V_Engine_GetAlgoInfo(nullptr), 1);
  EXPECT_EQ(OXE_V_Engine_RegisterCodecEngine(nullptr), OXE_V_ERR_BAD_PARAM);
  int engine = 0;
  EXPECT_EQ(OXE_V_Engine_RegisterCodecEngine(&engine), 0);
  EXPECT_EQ(OXE_V_Engine_UnRegisterCodecEngine(), 0);
}

}  // namespace oxe_engine_codec_algo_test
