// Registry requests and indications through a user, and the imcc checks:
// local key and object ids, segmented parameter updates with their repeated
// lead, edit updates, confirms without objects, and what the interface
// answers without a provider or with a bad handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_provider.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/mcs/mc_user.h"
#include "dataconf/mcs/testing/mc_core_host.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/temp_dir.h"

namespace mc_core_registry_test {

using mc_testing::CoreHost;
using mc_testing::UserRecorder;

// Drives registry traffic both ways on channel 4. Incoming PDUs are framed and pushed through the
// public receive call, while requests are caught on their way out in the host's list. The user's
// callbacks end up in `recorder_`.
class CoreRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    domain_ = host_.CreateDomain(1, 7);
    ASSERT_TRUE(host_.Link(domain_, 1));
    user_ = host_.Attach(domain_, 4, &recorder_);
    ASSERT_NE(user_, nullptr);
    // Starts the outgoing list empty, so that index 0 in a test is the first PDU the test itself
    // sent.
    host_.ClearOutgoing();
  }
  void Receive(const std::vector<uint8_t>& pdu) {
    const std::vector<uint8_t> frame = mc_testing::Frame(pdu);
    imcc_data_recv_package(domain_, frame.data(), static_cast<uint32_t>(frame.size()));
  }
  // Encodes a body as one whole segment under the given type and receives it. A failed `ASSERT` in
  // here leaves only this helper; the calling test goes on.
  void ReceiveBody(uint8_t type, const MC_Pdu& body) {
    MC_Packet packet;
    ASSERT_EQ(encode_core_reg_pdu(&packet, 0, 0, 4, true, 1, MC_SEG_WHOLE, type, &body), MC_RESULT_OK);
    Receive(mc_testing::Bytes(packet));
  }
  // Receiving only queues the callbacks, so a test has to drain before it looks at `recorder_`.
  void Drain() {
    MC_Provider* provider = static_cast<MC_Provider*>(MC_Svr_Find_Engine("RQMX"));
    host_.Pump([&] { return provider->callback_queue_size() == 0; });
  }
  // Sends what the user put out back into its own domain, as a server that
  // relays to everybody would.
  void Loop() {
    for (const auto& pdu : host_.Outgoing()) Receive(pdu);
    // Without this a second `Loop` would feed the same PDUs in again and produce repeated
    // indications.
    host_.ClearOutgoing();
    Drain();
  }

  // Declared before the host, so it is constructed first and destroyed last and also captures what
  // the host logs while it shuts down.
  mc_testing::LogCapture log_;
  CoreHost host_;
  MC_Domain* domain_ = nullptr;
  MC_User* user_ = nullptr;
  UserRecorder recorder_;
};

TEST_F(CoreRegistry, KeysGetLocalIdsFromThePrimaryChannel) {
  // All three indications carry the same `key_id`, 300, yet the user sees 1025, 1026 and 1025. The
  // local id is chosen by name, and the id in the PDU does not reach the user.
  for (const char* name : {"/SESS4", "/SESS4/a", "/SESS4"}) {
    IMCC_Pdu_Reg_Register_Key_Ind ind;
    snprintf(ind.key_name, sizeof(ind.key_name), "%s", name);
    ind.key_id = 300;
    ReceiveBody(MC_PDU_REG_REGISTER_KEY_IND, ind);
  }
  Drain();
  const auto got = recorder_.Of(IMCC_CB_REGISTER_KEY_INDICATION);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 1025u);
  EXPECT_EQ(got[1].id, 1026u);
  EXPECT_EQ(got[2].id, 1025u) << "a name seen before keeps its id";

  IMCC_Pdu_Reg_Register_Obj_Req ind;
  snprintf(ind.key_name, sizeof(ind.key_name), "/SESS4");
  MC_Reg_Obj_Record* object = new MC_Reg_Obj_Record();
  snprintf(object->name, sizeof(object->name), "obj");
  // The high half of an object id names its key and the low half the object. On the way in the
  // sender's 3 is replaced by the local key id: (1025 << 16) | 5 = 67174405. This relies on
  // "/SESS4" having been registered above.
  object->obj_id = (3u << 16) | 5u;
  ind.objects = new MC_Reg_Obj_Record*[1]{object};
  ind.number_of_objects = 1;
  ReceiveBody(MC_PDU_REG_REGISTER_OBJ_IND, ind);
  Drain();
  ASSERT_EQ(recorder_.Count(IMCC_CB_REGISTER_OBJ_INDICATION), 1u);
  EXPECT_EQ(recorder_.Of(IMCC_CB_REGISTER_OBJ_INDICATION)[0].ids[0], (1025u << 16) | 5u);
}

TEST_F(CoreRegistry, ConfirmsReadTheirLeadingWordAndMissingResults) {
  // As the server sends them: a 32-bit word in front of the fields.
  IMCC_Pdu_Reg_Register_Key_Ind fields;
  snprintf(fields.key_name, sizeof(fields.key_name), "/SESS4/k");
  fields.key_id = 9;
  MC_Byte_Stream body(0);
  // The value of the leading word is not checked itself. The key name can only come out right if
  // exactly these four bytes are skipped before the fields are read.
  body.write_u32(0xCAFEF00D);
  fields.encode(&body);  // ends right after the key id: no result byte
  MC_Packet packet;
  IMCC_Pdu_Keep_Alive_Req raw;  // carries the bytes as they are
  // The payload is copied into a body of another class because that one writes its bytes
  // unchanged. The type passed to the encoder, not the class, decides how the receiver reads them.
  memcpy(raw.payload, body.data(), body.cur_pos());
  raw.payload_length = body.cur_pos();
  ASSERT_EQ(encode_core_reg_pdu(&packet, 0, 0, 4, true, 1, MC_SEG_WHOLE, MC_PDU_REG_REGISTER_KEY_CFM, &raw), 0);
  Receive(mc_testing::Bytes(packet));

  IMCC_Pdu_Reg_Register_Obj_Req empty;
  snprintf(empty.key_name, sizeof(empty.key_name), "/SESS4/k");
  MC_Byte_Stream cfm(0);
  cfm.write_u32(1);
  // Encoded with no objects added, so the confirm has a key name but an empty object list.
  empty.encode(&cfm);
  memcpy(raw.payload, cfm.data(), cfm.cur_pos());
  raw.payload_length = cfm.cur_pos();
  ASSERT_EQ(encode_core_reg_pdu(&packet, 0, 0, 4, true, 1, MC_SEG_WHOLE, MC_PDU_REG_REGISTER_OBJ_CFM, &raw), 0);
  Receive(mc_testing::Bytes(packet));
  Drain();
  ASSERT_EQ(recorder_.Count(IMCC_CB_REGISTER_KEY_CONFIRM), 1u);
  const mc_testing::UserEvent e = recorder_.Of(IMCC_CB_REGISTER_KEY_CONFIRM)[0];
  EXPECT_EQ(e.name, "/SESS4/k");
  // The body ended before any result byte, and a missing result reads as 0.
  EXPECT_EQ(e.result, 0u);
  EXPECT_EQ(recorder_.Count(IMCC_CB_REGISTER_OBJ_CONFIRM), 0u) << "a confirm of no objects calls nobody";
  // The log line proves that the confirm was received and decoded, so the absent callback is not
  // simply a lost PDU.
  EXPECT_EQ(log_.Count("reg_register_obj_cfm, key_id="), 1u);
}

TEST_F(CoreRegistry, LongParametersTravelInSegmentsWithTheirLead) {
  std::vector<uint8_t> data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  struct Case {
    // 70000 bytes do not fit a 16-bit length. With the long data type everything arrives; with
    // type 0 only 70000 - 65536 = 4464 bytes do, although the request still returns 0.
    uint8_t obj_type;
    size_t arriving;
  } cases[] = {{MC_PARAMETER_TYPE_LONG_DATA, 70000}, {0, 70000 % 65536}};
  for (const Case& c : cases) {
    // Both cases share one recorder, so the second must find one more indication than before, not
    // a total of one.
    const size_t before = recorder_.Count(IMCC_CB_PARAMETER_UPDATE_INDICATION);
    ASSERT_EQ(imcc_parameter_update_request_new(user_, 2, 1, "/SESS4/params", 12, 1, c.obj_type, "big",
                                                static_cast<uint32_t>(data.size()), data.data()),
              0);
    // Waits for the last-segment bit on the newest PDU instead of a fixed number of segments. The
    // size check rules out stopping at a single whole PDU.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      const auto sent = host_.Outgoing();
      return sent.size() > 1 && (sent.back()[0] & MC_SEG_LAST) != 0;
    }));
    const auto out = host_.Outgoing();
    // Every later segment repeats the 9 + 13 + 3 lead bytes.
    for (size_t i = 1; i < out.size(); ++i) {
      MC_Packet p;
      p.assign(out[i].data(), static_cast<uint32_t>(out[i].size()));
      const uint32_t at = get_user_data_offset(&p);
      // The key name starts two bytes into the body. The lead is 9 + 13 + 3 = 25 bytes, which
      // leaves at most 1140 - 25 = 1115 bytes of the parameter in each later segment.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out[i].data() + at + 2), 13), "/SESS4/params") << i;
      EXPECT_LE(out[i].size(), 24u + 1140u) << "lead and piece within one segment";
    }
    // Feeds the segments back and also empties the outgoing list, so the next case does not see
    // the last segment of this one and stop waiting too early.
    Loop();
    const auto got = recorder_.Of(IMCC_CB_PARAMETER_UPDATE_INDICATION);
    // The whole chain gives one indication, not one per segment, and the repeated leads must not
    // show up in its data.
    ASSERT_EQ(got.size(), before + 1) << static_cast<int>(c.obj_type);
    EXPECT_EQ(got.back().name, "/SESS4/params");
    EXPECT_EQ(got.back().data, std::vector<uint8_t>(data.begin(), data.begin() + c.arriving));
  }
}

TEST_F(CoreRegistry, EditUpdatesChooseTheirTypeAndLoseTheirAnnotationBytesPerSegment) {
  std::vector<uint8_t> edit(3000);
  for (size_t i = 0; i < edit.size(); ++i) edit[i] = static_cast<uint8_t>(i);
  // A producer of 0 selects the plain type and any other value here, 55, the extended one. Their
  // first bodies are 20 and 28 bytes below the 1140 of a user data segment. Two bodies of 1120
  // hold only 2240 bytes, so 3000 need a third.
  struct Case {
    uint64_t producer;
    uint8_t type;
    uint32_t piece;
  } cases[] = {{0, MC_PDU_EDIT_UPDATE, 1120}, {55, MC_PDU_EDIT_UPDATE_EX, 1112}};
  for (const Case& c : cases) {
    // Clearing makes `out[0]` the first segment of this case. It also means that these PDUs are
    // never looped back, so the single indication expected at the end belongs to the last request.
    host_.ClearOutgoing();
    ASSERT_EQ(imcc_edit_update_request(user_, 1, 1, 6, 1, 2, edit.data(), static_cast<uint32_t>(edit.size()), 0xABCD,
                                       c.producer),
              0);
    ASSERT_TRUE(host_.WaitOutgoing(3));
    const auto out = host_.Outgoing();
    // Byte 2 of a PDU holds its type.
    EXPECT_EQ(out[0][2], c.type);
    MC_Packet first;
    first.assign(out[0].data(), static_cast<uint32_t>(out[0].size()));
    MC_Body_Location where;
    ASSERT_EQ(find_body(&first, &where), MC_RESULT_OK);
    EXPECT_EQ(where.body_length, c.piece) << static_cast<int>(c.type);
  }
  // Relayed as the server does, as 203.
  host_.ClearOutgoing();
  ASSERT_EQ(imcc_edit_update_request(user_, 1, 1, 6, 1, 2, edit.data(), static_cast<uint32_t>(edit.size()), 0xABCD, 0),
            0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    const auto sent = host_.Outgoing();
    return !sent.empty() && (sent.back()[0] & MC_SEG_LAST) != 0;
  }));
  Loop();
  ASSERT_EQ(recorder_.Count(IMCC_CB_EDIT_UPDATE_INDICATION), 1u);
  const mc_testing::UserEvent e = recorder_.Of(IMCC_CB_EDIT_UPDATE_INDICATION)[0];
  EXPECT_EQ(e.data, edit);
  EXPECT_EQ(e.value, 0xABCDu);
  EXPECT_EQ(e.id & 0xFFFFu, 6u);
}

TEST_F(CoreRegistry, RequestRefusals) {
  // A name of exactly the capacity leaves no room for the terminating zero, so these are the
  // shortest names that are too long.
  const std::string long_name(MC_KEY_NAME_CAPACITY, 'k');
  const std::string long_obj(MC_OBJ_NAME_CAPACITY, 'o');
  MC_Reg_Obj_Record* none[1] = {nullptr};
  EXPECT_EQ(imcc_registry_register_key_request(user_, "", 1, 2, 3), IMCC_ERROR_INVALID_PARAM);
  EXPECT_EQ(imcc_registry_register_key_request(user_, long_name.c_str(), 1, 2, 3), IMCC_ERROR_INVALID_PARAM);
  EXPECT_EQ(imcc_registry_delete_key_request(user_, nullptr, 1), IMCC_ERROR_INVALID_PARAM);
  EXPECT_EQ(imcc_registry_register_obj_request(user_, "/k", 1, 0, none), IMCC_ERROR_INVALID_PARAM);
  EXPECT_EQ(imcc_registry_delete_obj_request(user_, "/k", 1, long_obj.c_str(), 1), IMCC_ERROR_INVALID_PARAM);
  std::vector<uint8_t> data(1025);
  // The older parameter call accepts at most 1024 bytes: 1025 are refused here, and 1024 succeed
  // below.
  EXPECT_EQ(imcc_parameter_update_request(user_, 1, 1, 5, 1025, data.data()), IMCC_ERROR_NOT_ALLOWED);
  EXPECT_EQ(imcc_parameter_update_request_new(user_, 1, 1, nullptr, 1, 1, 0, "o", 1, data.data()),
            IMCC_ERROR_INVALID_PARAM);
  EXPECT_EQ(imcc_parameter_update_request(user_, 1, 1, 5, 1024, data.data()), 0) << "goes whole at the default MTU";
  ASSERT_TRUE(host_.WaitOutgoing(1));
  // Index 0 also shows that none of the refused requests put anything on the wire before this one.
  EXPECT_EQ(host_.Outgoing()[0][0] & MC_SEG_MASK, MC_SEG_WHOLE);
}

TEST(CoreRegistrySmallMtu, AnOlderParameterThatNeedsSegmentsFails) {
  rtc_testing::TempDir dir("mc_mtu");
  FILE* file = fopen(dir.File("conf.xml").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("<conf><ms><mtu>576</mtu></ms></conf>", file);
  fclose(file);
  SetBaseDirectory(dir.path().c_str());
  // The segment size outlives a single test, so it is reset after the base directory changes to
  // take up the MTU of 576, and again at the end so that later tests do not run with the small
  // size.
  mc_reset_max_segment_size();
  {
    // The host lives in an inner scope so that it is gone before the base directory and segment
    // size are restored.
    mc_testing::LogCapture log;
    CoreHost host;
    MC_Domain* domain = host.CreateDomain(1, 7);
    UserRecorder r;
    MC_User* user = host.Attach(domain, 4, &r);
    ASSERT_NE(user, nullptr);
    std::vector<uint8_t> data(1024);
    // The same 1024 bytes go out whole at the default MTU. At 576 they no longer fit one segment,
    // and this call reports an error where the newer one would send several segments.
    EXPECT_EQ(imcc_parameter_update_request(user, 1, 1, 5, 1024, data.data()), IMCC_ERROR_NO_MEMORY);
    EXPECT_EQ(log.Count("header_data is null"), 1u);
  }
  SetBaseDirectory(".");
  mc_reset_max_segment_size();
}

TEST(CoreImcc, WithoutAProviderProviderCallsFailAndUserCallsStillForward) {
  mc_testing::LogCapture log;
  MC_User* user = nullptr;
  {
    CoreHost host;
    MC_Domain* domain = host.CreateDomain(1, 7);
    UserRecorder r;
    user = host.Attach(domain, 4, &r);
    ASSERT_NE(user, nullptr);
    // Without this reference the handle would not be guaranteed to outlive the host. It is given
    // back in the last line of the test.
    user->add_reference();  // the test keeps the handle past the provider
    EXPECT_EQ(imcc_initialize(1, 1, 1, 1), IMCC_ERROR_SUCCESS) << "a second initialise changes nothing";
  }
  // Drops what was logged while the provider existed, so the count below covers only the four
  // calls made without one.
  log.Clear();
  int dummy = 0;
  IMCC_Domain_Handle domain = nullptr;
  EXPECT_EQ(imcc_nc_heartbeat(), IMCC_ERROR_NO_PROVIDER);
  EXPECT_EQ(imcc_register_nc_application(nullptr), IMCC_ERROR_NO_PROVIDER);
  EXPECT_EQ(imcc_domain_create(1, 0, "s", 1, "d", nullptr, &domain), IMCC_ERROR_NO_PROVIDER);
  // The argument is not a domain at all, but the missing provider is reported before the handle
  // matters.
  EXPECT_EQ(imcc_domain_delete(&dummy), IMCC_ERROR_NO_PROVIDER);
  EXPECT_GE(log.Count("failed g_provier"), 4u);
  const uint8_t byte = 1;
  // The user is still a live object and answers for itself that it is closing. A null handle, by
  // contrast, is refused as a bad parameter.
  EXPECT_EQ(imcc_send_data_request(user, 0, 4, 1, 0, 1, 0, 1, 0, 0, nullptr, &byte, 1), IMCC_ERROR_USER_CLOSING)
      << "the user function reached the user";
  EXPECT_EQ(imcc_send_data_request(nullptr, 0, 4, 1, 0, 1, 0, 1, 0, 0, nullptr, &byte, 1), IMCC_ERROR_INVALID_PARAM);
  EXPECT_EQ(imcc_cleanup(0), IMCC_ERROR_SUCCESS);
  user->release_reference();
}

}  // namespace mc_core_registry_test
