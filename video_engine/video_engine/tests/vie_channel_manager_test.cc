// The channel manager: the pool of 58 ids shared by send and receive
// channels, lowest-first reuse, encoders shared between send channels,
// counting, failed starts giving their id back, and destruction of what is
// left (the sanitizer's leak check and use-after-free reports catch a
// channel or encoder destroyed too late or too early).
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "support/testing/wait_until.h"
#include "video_engine/video_engine/vie_channel_manager.h"

namespace vie_channel_manager_test {

using oxe_engine::ViEChannel;
using oxe_engine::ViEChannelInputPin;
using oxe_engine::ViEChannelManager;
using oxe_engine::ViEChannelManagerScoped;
using oxe_engine::ViEEncoder;

// A process thread that refuses every module, so channels cannot start.
class RefusingProcessThread : public oxe_engine::ProcessThread {
 public:
  int32_t Start() override { return 0; }
  int32_t Stop() override { return 0; }
  int32_t RegisterModule(oxe_engine::Module*) override { return -1; }
  int32_t DeRegisterModule(const oxe_engine::Module*) override { return -1; }
};

struct ManagerFixture : ::testing::Test {
  void SetUp() override {
    manager.reset(ViEChannelManager::Create(1, 2));
    ASSERT_NE(manager, nullptr);
  }
  std::unique_ptr<ViEChannelManager> manager;
};

TEST_F(ManagerFixture, FiftyNinthChannelFailsWhateverItsKind) {
  for (int i = 0; i < oxe_engine::kViEMaxChannels; ++i) {
    int32_t id = -1;
    // Send and receive channels draw from one pool.
    const int32_t result = (i % 2 == 0) ? manager->CreateChannel(&id)
                                        : manager->CreateDecChannel(&id, 0);
    ASSERT_EQ(result, 0) << i;
    EXPECT_EQ(id, i);
  }
  // Collected from here only: 58 channel starts write more lines than the
  // trace's bank holds.
  vci_testing::TraceLines trace;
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
  ViEEncoder* shared = nullptr;
  {
    ViEChannelManagerScoped scoped(*manager);
    ASSERT_NE(scoped.Encoder(first), nullptr);
    shared = scoped.Encoder(first);
    EXPECT_EQ(shared, scoped.Encoder(second));
    EXPECT_TRUE(scoped.ChannelUsingViEEncoder(second));
    EXPECT_EQ(scoped.Channel(44), nullptr);
    EXPECT_EQ(scoped.Encoder(2), nullptr);  // a receive channel has none
  }
  EXPECT_TRUE(trace.Saw("Channel doesn't exist: 44"));
  EXPECT_EQ(manager->DeleteChannel(first), 0);
  // Still alive for the other channel (a use after free would be reported).
  EXPECT_EQ(shared->NeedToEncode(), shared->NeedToEncode());
  EXPECT_TRUE(trace.Saw("ViEEncoder removed from map for channel 0, not deleted"));
  {
    ViEChannelManagerScoped scoped(*manager);
    EXPECT_EQ(scoped.Encoder(second), shared);
    EXPECT_FALSE(scoped.ChannelUsingViEEncoder(second));
  }
  EXPECT_EQ(manager->DeleteChannel(second), 0);
  EXPECT_TRUE(trace.Saw("ViEEncoder deleted for channel 1"));
}

TEST_F(ManagerFixture, FailedStartGivesItsIdBack) {
  vci_testing::TraceLines trace;
  RefusingProcessThread refusing;
  manager->SetModuleProcessThread(&refusing);
  int32_t id = -1;
  EXPECT_EQ(manager->CreateChannel(&id), -1);
  EXPECT_EQ(manager->CreateDecChannel(&id, 0), -1);
  EXPECT_TRUE(trace.Saw("could not init channel 0"));
  EXPECT_TRUE(trace.Saw("could not init channel(0)"));
  manager->SetModuleProcessThread(nullptr);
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
  EXPECT_EQ(back.minBitRate, 100u);
  EXPECT_EQ(manager->SetArsParam(50, record), -1);
  EXPECT_EQ(manager->GetArsParam(50, &back), -1);

  // Each registration reaches its own slot of the receive channel: the
  // channel's notifications call back with the registered user value.
  struct Seen {
    void* user = nullptr;
    int32_t event = 0;
  };
  static Seen seen;
  auto callback = [](void* user, int32_t event, void*) { seen = Seen{user, event}; };
  int marker = 0;
  EXPECT_EQ(manager->RegisterKeyFrame(57, 0, &marker, callback),
            oxe_engine::kViEBaseInvalidChannelId);
  ViEChannelManagerScoped scoped(*manager);
  ViEChannel* channel = scoped.Channel(recv);
  ASSERT_NE(channel, nullptr);
  const struct {
    int32_t (ViEChannelManager::*reg)(int32_t, int32_t, void*, oxe_engine::ViEChannelNotifyCallback);
    void (*fire)(ViEChannel*);
    int32_t event;
  } cases[] = {
      {&ViEChannelManager::RegisterKeyFrame,
       [](ViEChannel* c) { c->DecoderKeyFrame(90000, 640, 360); },
       oxe_engine::kViEEventKeyFrameDecoded},
      {&ViEChannelManager::RegisterSuperFail, [](ViEChannel* c) { c->DecodeSuperFailed(); },
       oxe_engine::kViEEventSuperDecodeFailed},
      {&ViEChannelManager::RegisterFrameChange,
       [](ViEChannel* c) {
         // Only a new size is reported, so each call brings one.
         static uint32_t width = 320;
         width += 16;
         c->DecoderFrameChange(width, 180u);
       },
       oxe_engine::kViEEventDecodeSizeChange},
  };
  for (const auto& c : cases) {
    seen = Seen{};
    c.fire(channel);
    EXPECT_EQ(seen.user, nullptr) << "called before registration, event " << c.event;
    EXPECT_EQ((manager.get()->*c.reg)(recv, 0, &marker, callback), 0);
    c.fire(channel);
    EXPECT_EQ(seen.user, &marker) << "event " << c.event;
    EXPECT_EQ(seen.event, c.event);
  }
}

TEST_F(ManagerFixture, DestructionDeletesEveryRemainingChannel) {
  for (int i = 0; i < 4; ++i) {
    int32_t id = -1;
    ASSERT_EQ(manager->CreateChannel(&id), 0);
    ASSERT_EQ(manager->CreateDecChannel(&id, 0), 0);
  }
  int32_t shared = -1;
  ASSERT_EQ(manager->CreateChannel(&shared, 0), 0);
  // The leak check reports any channel or encoder the manager leaves.
  manager.reset();
}

// A decoder input pins its channel and holds no lock of the manager after
// the lookup: its decode and deliveries call the application, which may
// create and delete channels on that thread. The channel's deletion on
// another thread takes it out of the map at once and destroys it only once
// the pin ended (the sanitizer reports the channel used after its
// destruction otherwise).
TEST_F(ManagerFixture, AnInputPinKeepsItsChannelWithoutHoldingTheManager) {
  int32_t id = -1;
  ASSERT_EQ(manager->CreateDecChannel(&id, 0), 0);
  {
    ViEChannelManagerScoped scoped(*manager);
    ViEChannelInputPin missing(scoped, *manager, id + 1);
    EXPECT_EQ(missing.channel(), nullptr);
  }
  std::atomic<bool> deleted{false};
  std::thread deleter;
  {
    std::optional<ViEChannelInputPin> pin;
    {
      ViEChannelManagerScoped scoped(*manager);
      pin.emplace(scoped, *manager, id);
    }
    ASSERT_NE(pin->channel(), nullptr);
    // The manager's exclusive operations on the pinning thread.
    int32_t other = -1;
    ASSERT_EQ(manager->CreateDecChannel(&other, 0), 0);
    EXPECT_EQ(manager->DeleteDecChannel(other), 0);
    deleter = std::thread([&] {
      EXPECT_EQ(manager->DeleteDecChannel(id), 0);
      deleted.store(true);
    });
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return manager->InputWaitersForTesting(id) == 1; }));
    {
      ViEChannelManagerScoped scoped(*manager);
      EXPECT_EQ(scoped.Channel(id), nullptr) << "a deleted channel is found by a new input";
    }
    EXPECT_FALSE(deleted.load());
    EXPECT_NE(pin->channel()->IsDecoderChannel(), oxe_engine::kViEChannelEncoder);
    EXPECT_EQ(pin->channel()->ChannelId(), id);
  }
  deleter.join();
  EXPECT_TRUE(deleted.load());
}

}  // namespace vie_channel_manager_test
