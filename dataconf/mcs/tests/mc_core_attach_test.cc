// The provider, its domains, channels and the attachment of users: channel
// ids assigned by the domain, refusals, the detach rules and what the
// application is called back with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/mcs/mc_channel.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_provider.h"
#include "dataconf/mcs/mc_user.h"
#include "dataconf/mcs/testing/mc_core_host.h"
#include "dataconf/mcs/testing/mc_log_capture.h"

namespace mc_core_attach_test {

using mc_testing::CoreHost;
using mc_testing::UserRecorder;

// Exercises the way from a domain through its channels to the users attached to them, partly on
// bare channel objects and partly through the imcc calls with a running provider. An attach that
// gets past the domain returns a user at once, and the outcome arrives later as a confirm, so a
// refusal by the channel shows there and not in the return value. The provider works on its own
// thread and the application's callbacks are delivered on a heartbeat, which is why many checks
// wait or pump first. Objects looked at after a delete or detach need an extra reference.
int CoreHostCallbackStub(void*, uint32_t, void*) { return 0; }

// A portal that keeps the PDUs a channel hands it.
class ProbePortal : public MC_Portal {
 public:
  ProbePortal() : MC_Portal(nullptr) {}
  int send_data(MC_Packet* packet) override {
    // Keeps the bytes in a vector of its own, so the checks do not depend on how long the packet
    // lives.
    received.push_back(mc_testing::Bytes(*packet));
    return 0;
  }
  // Posing as a user portal is what puts the second probe under the rule of one user per channel.
  int get_portal_type() override { return MC_PORTAL_TYPE_USER; }
  std::vector<std::vector<uint8_t>> received;
};

TEST(MC_Channel, ConfirmsOnceWithTheAssignedIdAndRefusesASecondUser) {
  ProbePortal* first = new ProbePortal();
  ProbePortal* second = new ProbePortal();
  // Id 0 in domain 7 means that the channel still waits for its number, so adding a portal marks
  // it for a confirm but sends none.
  MC_Channel* channel = new MC_Channel(7, 0);
  channel->add_portal(first, true);
  EXPECT_TRUE(first->received.empty()) << "a channel still waiting for its id confirms nothing yet";
  channel->set_chan_id(65);
  channel->on_confirm(0, 0);
  channel->on_confirm(0, 0);
  ASSERT_EQ(first->received.size(), 1u) << "on_confirm twice must confirm once";
  const std::vector<uint8_t>& cfm = first->received[0];
  ASSERT_GE(cfm.size(), 23u);
  EXPECT_EQ(cfm[2], MC_PDU_CHAN_JOIN_CFM);
  // Byte 20 is the result and bytes 21 and 22 are the channel id in big-endian order, so 0, 0, 65
  // is success on channel 65.
  EXPECT_EQ(std::vector<uint8_t>(cfm.begin() + 20, cfm.begin() + 23), (std::vector<uint8_t>{0, 0, 65}));
  EXPECT_EQ(channel->status(), static_cast<uint32_t>(MC_CHANNEL_JOINED));
  EXPECT_STREQ(channel->get_obj_key(), "Chan_7_65");

  channel->add_portal(second, true);
  EXPECT_EQ(channel->portal_count(), 1u) << "a second user portal must be refused";
  ASSERT_EQ(second->received.size(), 1u) << "the refused user is told";
  // The refusal travels in the same kind of PDU, with the reason in the result byte.
  EXPECT_EQ(second->received[0][20], IMCC_RESULT_CHANNEL_NOT_AVAILABLE);
  channel->remove_portal(second);
  EXPECT_EQ(channel->portal_count(), 1u) << "removing a stranger changes nothing";
  channel->close();
  EXPECT_EQ(channel->portal_count(), 0u);
  // The count of 1 is the reference the test got from creating the portal. Anything higher would
  // mean that the closed channel still held on to it.
  EXPECT_EQ(first->get_ref_cnt(), 1) << "a closed channel holds no portal";
  channel->release_reference();
  first->release_reference();
  second->release_reference();
}

class CoreAttach : public ::testing::Test {
 protected:
  CoreHost host_;
};

TEST_F(CoreAttach, ChannelZeroGetsTheNextFreeIdFrom65) {
  MC_Domain* domain = host_.CreateDomain(1, 7);
  ASSERT_NE(domain, nullptr);
  UserRecorder a, b;
  // Channel 0 asks the domain to choose. The confirm is read right after this call, which relies
  // on the host's Attach having delivered it.
  ASSERT_NE(host_.Attach(domain, 0, &a), nullptr);
  ASSERT_NE(host_.Attach(domain, 0, &b), nullptr);
  EXPECT_EQ(a.Of(IMCC_CB_USER_ATTACH_CONFIRM)[0].id, 65u);
  EXPECT_EQ(a.Of(IMCC_CB_USER_ATTACH_CONFIRM)[0].result, 0u);
  EXPECT_EQ(b.Of(IMCC_CB_USER_ATTACH_CONFIRM)[0].id, 66u);
}

TEST_F(CoreAttach, WithEveryAssignableIdTakenTheConfirmCarries12) {
  MC_Domain* domain = host_.CreateDomain(1, 7);
  // The vector gets its full size up front, because each user is given the address of its recorder
  // and growing the vector would move them.
  std::vector<UserRecorder> holders(MC_DOMAIN_CHANNELS - MC_FIRST_ASSIGNED_CHANNEL + 1);
  for (uint32_t id = MC_FIRST_ASSIGNED_CHANNEL; id <= MC_DOMAIN_CHANNELS; ++id) {
    ASSERT_NE(host_.Attach(domain, static_cast<uint8_t>(id), &holders[id - MC_FIRST_ASSIGNED_CHANNEL]), nullptr);
  }
  UserRecorder late;
  // The attach itself still returns a user. That no channel was free shows only in the confirm,
  // with the result set and id 0.
  ASSERT_NE(host_.Attach(domain, 0, &late), nullptr);
  const mc_testing::UserEvent confirm = late.Of(IMCC_CB_USER_ATTACH_CONFIRM)[0];
  EXPECT_EQ(confirm.result, static_cast<uint32_t>(IMCC_RESULT_CHANNEL_NOT_AVAILABLE));
  EXPECT_EQ(confirm.id, 0u);
}

TEST_F(CoreAttach, RefusalsOfTheProviderAndAClosedDomain) {
  std::vector<MC_Domain*> domains;
  for (uint32_t i = 0; i < MC_PROVIDER_MAX_DOMAINS; ++i) {
    MC_Domain* d = host_.CreateDomain(1, 100 + i);
    ASSERT_NE(d, nullptr) << i;
    domains.push_back(d);
  }
  IMCC_Domain_Handle extra = nullptr;
  // All slots are taken by the ids from 100 upwards, so the new id 200 is refused.
  EXPECT_EQ(imcc_domain_create(1, 0, "s", 200, "d", host_.context(), &extra), IMCC_ERROR_NO_DOMAIN_SLOT);
  IMCC_Domain_Handle same = nullptr;
  // Id 100 already exists, so this succeeds although no slot is free: it returns the same domain
  // and adds an owner. It then takes two deletes to close that domain.
  EXPECT_EQ(imcc_domain_create(1, 0, "s", 100, "d", host_.context(), &same), IMCC_ERROR_SUCCESS);
  EXPECT_EQ(same, static_cast<IMCC_Domain_Handle>(static_cast<MC_Object*>(domains[0])));
  EXPECT_EQ(imcc_domain_delete(same), IMCC_ERROR_SUCCESS) << "one owner of a shared domain leaves";
  EXPECT_FALSE(domains[0]->is_closed()) << "the other owner still has it";

  MC_Domain* doomed = domains[1];
  doomed->add_reference();  // the test looks at it after its owner let go
  EXPECT_EQ(imcc_domain_delete(doomed), IMCC_ERROR_SUCCESS);
  IMCC_User_Handle user = nullptr;
  UserRecorder r;
  // The call goes straight to the object kept alive by the extra reference, since its owner has
  // already deleted the domain.
  EXPECT_EQ(doomed->user_attach_request(0, &r, &UserRecorder::Callback, 0, reinterpret_cast<MC_User**>(&user)),
            IMCC_ERROR_DOMAIN_CLOSED);
  EXPECT_EQ(imcc_domain_create(1, 0, "s", 200, "d", host_.context(), &extra), IMCC_ERROR_SUCCESS)
      << "a deleted domain frees its slot";
  doomed->release_reference();
  EXPECT_EQ(imcc_domain_delete(nullptr), IMCC_ERROR_NULL_DOMAIN);
}

TEST_F(CoreAttach, OptionsTakeTheirExactLengths) {
  MC_Domain* domain = host_.CreateDomain(1, 7);
  uint32_t port = 9;
  uint64_t user_no = 10;
  struct Case {
    uint32_t option;
    const void* buffer;
    uint32_t length;
    int result;
  } cases[] = {
      {IMCC_DOMAIN_OPT_SET_AUX_PORT_ID, &port, 4, IMCC_ERROR_SUCCESS},
      {IMCC_DOMAIN_OPT_SET_AUX_PORT_ID, &port, 2, IMCC_ERROR_INVALID_PARAM},
      {IMCC_DOMAIN_OPT_SET_AUX_USER_NO, &user_no, 8, IMCC_ERROR_SUCCESS},
      {IMCC_DOMAIN_OPT_SET_AUX_USER_NO, &user_no, 4, IMCC_ERROR_INVALID_PARAM},
      {IMCC_DOMAIN_OPT_SET_AUX_PORT_ID, nullptr, 4, IMCC_ERROR_INVALID_PARAM},
      {999, &port, 4, IMCC_ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(imcc_domain_set_option(domain, c.option, c.buffer, c.length), c.result)
        << "option " << c.option << " length " << c.length;
  }
  EXPECT_EQ(domain->port_channel_id(), 9u);
  EXPECT_EQ(domain->sess_user_No(), 10u);
  EXPECT_EQ(imcc_domain_set_option(nullptr, 280, &port, 4), IMCC_ERROR_INVALID_PARAM);
}

TEST_F(CoreAttach, UserKeysCountUsersAcrossTheProcess) {
  MC_Domain* domain = host_.CreateDomain(1, 7);
  UserRecorder a, b;
  MC_User* first = host_.Attach(domain, 4, &a);
  MC_User* second = host_.Attach(domain, 4, &b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The key is made of the domain id 7, the channel 4 and the serial. The serial counts through
  // the whole process, so the test compares with the first user's instead of a fixed number.
  EXPECT_EQ(std::string(first->get_obj_key()), "User_7_4_" + std::to_string(first->serial()));
  // Being refused by the channel does not give the number back: the second user exists and has
  // used up a serial.
  EXPECT_EQ(second->serial(), first->serial() + 1);
  EXPECT_EQ(a.Of(IMCC_CB_USER_ATTACH_CONFIRM)[0].result, 0u);
  EXPECT_EQ(b.Of(IMCC_CB_USER_ATTACH_CONFIRM)[0].result, static_cast<uint32_t>(IMCC_RESULT_CHANNEL_NOT_AVAILABLE))
      << "a second user portal on one channel is refused, and told so";
}

TEST_F(CoreAttach, ADomainClosedUnderItsUserIndicatesOnceAndTheUserIsFreed) {
  MC_Domain* domain = host_.CreateDomain(1, 7);
  ASSERT_TRUE(host_.Link(domain, 1));
  UserRecorder r;
  // The live count covers the whole process, so it is compared with its value before the attach
  // and not with zero.
  const uint32_t users_before = MC_User::live_count();
  MC_User* user = host_.Attach(domain, 0, &r);
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(imcc_domain_delete(domain), IMCC_ERROR_SUCCESS);
  ASSERT_TRUE(host_.Pump([&] { return r.Count(IMCC_CB_USER_DETACH_INDICATION) > 0; }));
  // Anything queued before the detach is dropped, so a later count other than zero can only come
  // from what follows.
  host_.ClearOutgoing();
  EXPECT_EQ(host_.Detach(user), IMCC_ERROR_SUCCESS);
  // The predicate holds at once, so there is nothing to wait for. The pump is there to give a
  // wrongly queued second indication the chance to arrive.
  host_.Pump([&] { return true; });
  EXPECT_EQ(r.Count(IMCC_CB_USER_DETACH_INDICATION), 1u);
  EXPECT_EQ(host_.OutgoingCount(), 0u) << "a detach after the indication sends nothing";
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    // The heartbeat has to be part of the wait, because the remaining reference may be given up
    // only while callbacks are being delivered.
    imcc_nc_heartbeat();
    return MC_User::live_count() == users_before;
  })) << "the application's reference must be given up after a detach indication";
}

TEST_F(CoreAttach, ApplicationDetachLeavesItsChannelAndGetsNoIndication) {
  MC_Domain* domain = host_.CreateDomain(1, 7);
  UserRecorder r;
  MC_User* user = host_.Attach(domain, 0, &r);
  ASSERT_NE(user, nullptr);
  // The lookup hands out a reference, which is released at the end of the test and lets the
  // channel be inspected after the user has left it.
  MC_Channel* channel = domain->get_channel(65);
  ASSERT_NE(channel, nullptr);
  user->add_reference();  // still looked at below
  EXPECT_EQ(host_.Detach(user), IMCC_ERROR_SUCCESS);
  EXPECT_EQ(user->detach_request(), IMCC_ERROR_SUCCESS) << "a second detach is a no-op";
  // The detach returns before the provider's thread has acted on it, so both the state and the
  // portal count are waited for.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return user->state() == USER_CLOSEING; }));
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return channel->portal_count() == 0; }))
      << "the channel leave must name the assigned channel";
  // Data is refused as soon as the user is closing, even though the test's own reference keeps the
  // object valid.
  EXPECT_EQ(user->send_data_request(0, 0, 65, 1, 0, 1, 0, 1, 0, 0, nullptr, reinterpret_cast<const uint8_t*>("x"), 1,
                                    0),
            IMCC_ERROR_USER_CLOSING);
  host_.Pump([&] { return true; });
  EXPECT_EQ(r.Count(IMCC_CB_USER_DETACH_INDICATION), 0u);
  channel->release_reference();
  user->release_reference();
}

TEST(MC_Provider_Queue, ItemsWithoutAHostCallbackAreFreedAndClosedQueuesRefuse) {
  mc_testing::LogCapture log;  // outlives the engine threads that log into it
  CoreHost host(false);
  MC_Domain* domain = host.CreateDomain(1, 7);
  UserRecorder r;
  IMCC_User_Handle user = nullptr;
  ASSERT_EQ(imcc_user_attach_request(domain, 0, &r, &UserRecorder::Callback, 0, &user), 0);
  // The guard detaches the user on every way out, including a failed ASSERT. It is declared after
  // the host, so it runs before the host is destroyed.
  struct Detach {
    IMCC_User_Handle user;
    ~Detach() { imcc_user_detach_request(user); }
  } detach{user};
  MC_Provider* provider = static_cast<MC_Provider*>(MC_Svr_Find_Engine("RQMX"));
  // The confirm must be in the queue before the heartbeat, or finding no delivered confirm would
  // prove nothing.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return provider->callback_queue_size() > 0; }));
  imcc_nc_heartbeat();
  EXPECT_EQ(r.Count(IMCC_CB_USER_ATTACH_CONFIRM), 0u) << "no host callback: the confirm is freed undelivered";
  EXPECT_EQ(imcc_register_nc_application(&CoreHostCallbackStub), IMCC_ERROR_SUCCESS);
  // The place for the callback is taken by the call above, so even the same function is refused a
  // second time.
  EXPECT_EQ(imcc_register_nc_application(&CoreHostCallbackStub), IMCC_ERROR_ALREADY_REGISTERED);
  // The engine handles the message on its own thread, so the log line is waited for. An unknown
  // type is logged and otherwise ignored.
  provider->post_message(provider, 4242, nullptr);
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return log.Count("on_post_message unkown msg_type = 4242") == 1; }));
}

}  // namespace mc_core_attach_test
