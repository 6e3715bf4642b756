// The channel manager: the pool of 58 ids shared by send and receive
// channels, lowest-first reuse, encoders shared between send channels,
// counting, failed starts giving their id back, and destruction of what is
// left.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/vie_channel_manager.h"

namespace vie_channel_manager_test {

using oxe_engine::ViEChannel;
using oxe_engine::ViEChannelManager;
using oxe_engine::ViEChannelManagerScoped;
using oxe_engine::ViEEncoder;

struct ManagerFixture : ::testing::Test {
  void SetUp() override {
    channels_before = ViEChannel::LiveCountForTesting();
    encoders_before = ViEEncoder::LiveCountForTesting();
    manager.reset(ViEChannelManager::Create(1, 2));
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    ViEChannel::SetInitResultForTesting(0);
    manager.reset();
    EXPECT_EQ(ViEChannel::LiveCountForTesting(), channels_before);
    EXPECT_EQ(ViEEncoder::LiveCountForTesting(), encoders_before);
  }
  std::unique_ptr<ViEChannelManager> manager;
  int channels_before = 0;
  int encoders_before = 0;
};

TEST_F(ManagerFixture, FiftyNinthChannelFailsWhateverItsKind) {
  vci_testing::TraceLines trace;
  for (int i = 0; i < oxe_engine::kViEMaxChannels; ++i) {
    int32_t id = -1;
    // Send and receive channels draw from one pool.
    const int32_t result = (i % 2 == 0) ? manager->CreateChannel(&id)
                                        : manager->CreateDecChannel(&id, 0);
    ASSERT_EQ(result, 0) << i;
    EXPECT_EQ(id, i);
  }
  int32_t id = -1;
  EXPECT_EQ(manager->CreateChannel(&id), -1);
  EXPECT_EQ(manager->CreateDecChannel(&id, 1), -1);
  EXPECT_EQ(manager->CreateChannel(&id, 0), -1);
  // Error lines are also copied to the error log, so each appears twice.
  EXPECT_TRUE(trace.Saw("CreateChannel>Max number of channels reached: 58"));
  EXPECT_TRUE(trace.Saw("CreateDecChannel>Max number of channels reached: 58"));
  EXPECT_EQ(trace.Count("Max number of channels reached: 58"), 6);
  int32_t encoders = 0;
  int32_t decoders = 0;
  manager->GetChannelNum(&encoders, &decoders);
  EXPECT_EQ(encoders, 29);
  EXPECT_EQ(decoders, 29);
}

TEST_F(ManagerFixture, IdsAreReusedLowestFirst) {
  for (int i = 0; i < 6; ++i) {
    int32_t id = -1;
    ASSERT_EQ(manager->CreateDecChannel(&id, 0), 0);
  }
  EXPECT_EQ(manager->DeleteDecChannel(3), 0);
  EXPECT_EQ(manager->DeleteDecChannel(1), 0);
  int32_t id = -1;
  ASSERT_EQ(manager->CreateChannel(&id), 0);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(manager->CreateDecChannel(&id, 0), 0);
  EXPECT_EQ(id, 3);
  ASSERT_EQ(manager->CreateDecChannel(&id, 0), 0);
  EXPECT_EQ(id, 6);
  // Deleting what does not exist changes nothing.
  EXPECT_EQ(manager->DeleteDecChannel(40), -1);
  EXPECT_EQ(manager->DeleteChannel(40), -1);
}

TEST_F(ManagerFixture, SharedEncoderLivesUntilItsLastChannelGoes) {
  vci_testing::TraceLines trace;
  int32_t first = -1;
  int32_t second = -1;
  ASSERT_EQ(manager->CreateChannel(&first), 0);
  ASSERT_EQ(manager->CreateChannel(&second, first), 0);
  int32_t missing = -1;
  EXPECT_EQ(manager->CreateChannel(&missing, 30), -1);
  EXPECT_TRUE(trace.Saw("Original channel( 30 ) doesn't exist"));
  for (int i = 0; i < 3; ++i) {
    int32_t id = -1;
    ASSERT_EQ(manager->CreateDecChannel(&id, 0), 0);
  }
  int32_t encoders = 0;
  int32_t decoders = 0;
  manager->GetChannelNum(&encoders, &decoders);
  EXPECT_EQ(encoders, 2);  // one entry per id, though one object
  EXPECT_EQ(decoders, 3);
  const int live = ViEEncoder::LiveCountForTesting();
  {
    ViEChannelManagerScoped scoped(*manager);
    ASSERT_NE(scoped.Encoder(first), nullptr);
    EXPECT_EQ(scoped.Encoder(first), scoped.Encoder(second));
    EXPECT_TRUE(scoped.ChannelUsingViEEncoder(second));
    EXPECT_EQ(scoped.Channel(44), nullptr);
    EXPECT_EQ(scoped.Encoder(2), nullptr);  // a receive channel has none
  }
  EXPECT_TRUE(trace.Saw("Channel doesn't exist: 44"));
  EXPECT_EQ(manager->DeleteChannel(first), 0);
  EXPECT_EQ(ViEEncoder::LiveCountForTesting(), live);
  EXPECT_TRUE(trace.Saw("ViEEncoder removed from map for channel 0, not deleted"));
  {
    ViEChannelManagerScoped scoped(*manager);
    EXPECT_NE(scoped.Encoder(second), nullptr);
    EXPECT_FALSE(scoped.ChannelUsingViEEncoder(second));
  }
  EXPECT_EQ(manager->DeleteChannel(second), 0);
  EXPECT_EQ(ViEEncoder::LiveCountForTesting(), live - 1);
  EXPECT_TRUE(trace.Saw("ViEEncoder deleted for channel 1"));
}

TEST_F(ManagerFixture, FailedStartGivesItsIdBack) {
  vci_testing::TraceLines trace;
  ViEChannel::SetInitResultForTesting(-1);
  int32_t id = -1;
  EXPECT_EQ(manager->CreateChannel(&id), -1);
  EXPECT_EQ(manager->CreateDecChannel(&id, 0), -1);
  EXPECT_TRUE(trace.Saw("could not init channel 0"));
  EXPECT_TRUE(trace.Saw("could not init channel(0)"));
  EXPECT_EQ(ViEChannel::LiveCountForTesting(), channels_before);
  ViEChannel::SetInitResultForTesting(0);
  ASSERT_EQ(manager->CreateDecChannel(&id, 0), 0);
  EXPECT_EQ(id, 0);
}

TEST_F(ManagerFixture, ChannelRecordsAndRegistrationsReachTheChannel) {
  int32_t send = -1;
  int32_t recv = -1;
  ASSERT_EQ(manager->CreateChannel(&send), 0);
  ASSERT_EQ(manager->CreateDecChannel(&recv, 1), 0);
  oxe_engine::ArsParamRecord record;
  record.maxBitRate = 900;
  record.minBitRate = 100;
  EXPECT_EQ(manager->SetArsParam(send, record), 0);
  oxe_engine::ArsParamRecord back;
  EXPECT_EQ(manager->GetArsParam(send, &back), 0);
  EXPECT_EQ(back.maxBitRate, 900u);
  EXPECT_EQ(manager->SetArsParam(50, record), -1);
  int marker = 0;
  auto fn = [](uint64_t, uint32_t, void*) -> int32_t { return 0; };
  EXPECT_EQ(manager->RegisterFrameChange(recv, &marker, 7, fn), 0);
  EXPECT_EQ(manager->RegisterKeyFrame(recv, &marker, 7, fn), 0);
  EXPECT_EQ(manager->RegisterSuperFail(recv, &marker, 7, fn), 0);
  EXPECT_EQ(manager->RegisterKeyFrame(57, &marker, 7, fn), oxe_engine::kViEBaseInvalidChannelId);
  ViEChannelManagerScoped scoped(*manager);
  ViEChannel* channel = scoped.Channel(recv);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->FrameChangeSlot().user, 7u);
  EXPECT_EQ(channel->KeyFrameSlot().handle, &marker);
  EXPECT_EQ(channel->MergeEnable(), 1);
}

TEST_F(ManagerFixture, DestructionDeletesEveryRemainingChannel) {
  for (int i = 0; i < 4; ++i) {
    int32_t id = -1;
    ASSERT_EQ(manager->CreateChannel(&id), 0);
    ASSERT_EQ(manager->CreateDecChannel(&id, 0), 0);
  }
  int32_t shared = -1;
  ASSERT_EQ(manager->CreateChannel(&shared, 0), 0);
  EXPECT_EQ(ViEChannel::LiveCountForTesting(), channels_before + 9);
  // TearDown checks that nothing is left once the manager is gone.
}

}  // namespace vie_channel_manager_test
