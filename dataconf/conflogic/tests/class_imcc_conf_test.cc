// The logic's conference on a running node controller: the registry
// dispatch by message type, parameters and the share token, the token
// answer's reported type and source, messages to users, component sessions,
// and the logic driving the real conference from Initialize to UnInitialize.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/conflogic/class_imcc_conf.h"
#include "dataconf/conflogic/conf_logic_codes.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_nc_fixture.h"
#include "dataconf/testing/fake_components.h"
#include "dataconf/testing/fake_conf_core.h"

namespace class_imcc_conf_test {

using dc_testing::FakeComponentScript;
using dc_testing::RecordingSink;

// A share-token answer: fields big-endian, types 2 and 3 with the skipped
// fields and the token id.
std::vector<uint8_t> TokenAnswer(uint8_t msg_type, uint8_t token_type, uint32_t node_id, uint8_t result,
                                 const std::string& token_id) {
  // The seven-byte head is the same for each message type: type, token type, the node id from its
  // high byte down, then the result. Node 300 is 0x012C and goes in as 00 00 01 2C.
  std::vector<uint8_t> bytes = {msg_type, token_type, static_cast<uint8_t>(node_id >> 24),
                                static_cast<uint8_t>(node_id >> 16), static_cast<uint8_t>(node_id >> 8),
                                static_cast<uint8_t>(node_id), result};
  if (msg_type == 2 || msg_type == 3) {
    // 38 filler bytes follow the seven-byte head, so the token id starts at offset 45 and runs to
    // the end of the buffer, with no length field or terminator. The filler is non-zero, so an id
    // read from a wrong offset shows up in the comparisons.
    bytes.insert(bytes.end(), 4 + 2 + 32, 0xEE);
    bytes.insert(bytes.end(), token_id.begin(), token_id.end());
  }
  return bytes;
}

// Feeds registry messages straight into on_imcc_message and watches the result through the
// recording sink and the log. The helpers build each message on the stack, so its pointers hold
// just for the duration of the call.
class ImccConf : public mc_testing::NodeControllerTest {
 protected:
  void SetUp() override {
    NodeControllerTest::SetUp();
    // The null argument leaves the conference without a logic behind it, which
    // WithoutALogicParametersAndSessionsGoNowhere depends on. The downcast gives the tests the
    // concrete class's own methods.
    conf_ = static_cast<CClassImccConf*>(CreateImccConf(nullptr));
    ASSERT_NE(conf_, nullptr);
    conf_->bind_conf_event(&sink_);
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp failed fatally, so conf_ can still be null here. The
    // conference goes first because the base fixture then takes down the node controller it runs
    // on.
    if (conf_ != nullptr) conf_->destroy_conference();
    NodeControllerTest::TearDown();
  }
  void KeyInd(const char* name, uint16_t id) {
    IMCC_Key_Indication msg = {};
    snprintf(msg.key_name, sizeof(msg.key_name), "%s", name);
    msg.key_id = id;
    msg.permission = 3;
    msg.owner_node_id = 1234;
    conf_->on_imcc_message(IMCC_CB_REGISTER_KEY_INDICATION, &msg);
  }
  // Announces a single object under the given key. An empty value skips the buffer altogether,
  // which gives the object-without-value case rather than a buffer of length zero.
  void ObjInd(const char* key, uint16_t key_id, const char* name, uint32_t obj_id, std::vector<uint8_t> value,
              uint8_t flags = 1) {
    MC_Reg_Obj_Record record;
    snprintf(record.name, sizeof(record.name), "%s", name);
    record.obj_id = obj_id;
    record.flags = flags;
    if (!value.empty()) {
      record.data = new uint8_t[value.size()];
      memcpy(record.data, value.data(), value.size());
      record.data_length = static_cast<uint32_t>(value.size());
    }
    // The message carries an array of record pointers, so even one record needs a table around it,
    // and number_of_objects must match its size.
    MC_Reg_Obj_Record* table[1] = {&record};
    IMCC_Obj_Indication msg = {};
    snprintf(msg.key_name, sizeof(msg.key_name), "%s", key);
    msg.key_id = key_id;
    msg.number_of_objects = 1;
    msg.objects = table;
    conf_->on_imcc_message(IMCC_CB_REGISTER_OBJ_INDICATION, &msg);
  }
  // An update names its object by two halves of the id: the key id in the high 16 bits and the
  // object number in the low 16. 0x00050001 goes out as key 5, object 1.
  void Update(uint32_t obj_id, const std::vector<uint8_t>& value) {
    IMCC_Parameter_Update msg = {};
    msg.key_id = static_cast<uint16_t>(obj_id >> 16);
    msg.obj_num = static_cast<uint16_t>(obj_id & 0xFFFF);
    msg.data = value.data();
    msg.data_length = static_cast<uint32_t>(value.size());
    conf_->on_imcc_message(IMCC_CB_PARAMETER_UPDATE_INDICATION, &msg);
  }
  std::string TokenBytes() const {
    const ShareTokenRecord* token = conf_->share_token();
    return token != nullptr && token->data != nullptr
               ? std::string(reinterpret_cast<const char*>(token->data), token->data_len)
               : "<none>";
  }

  RecordingSink sink_;
  CClassImccConf* conf_ = nullptr;
};

TEST_F(ImccConf, KeysAndObjectsFollowTheRegistryMessages) {
  KeyInd("/K", 5);
  MC_Reg_Key* key = conf_->get_key("/K");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->get_key_id(), 5u);
  EXPECT_EQ(key->get_owner(), 1234u);
  // A second indication for the same name carries another id, and the key must stay as first
  // registered.
  KeyInd("/K", 9);
  EXPECT_EQ(conf_->get_key("/K")->get_key_id(), 5u) << "a known key keeps its id";

  // A failed key confirm removes the key; a confirm of an unknown key does nothing.
  IMCC_Key_Confirm cfm = {};
  snprintf(cfm.key_name, sizeof(cfm.key_name), "/Unknown");
  // A non-zero result marks the confirm as failed. The record is reused for "/Gone" below with
  // this result still in it.
  cfm.result = 3;
  conf_->on_imcc_message(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
  KeyInd("/Gone", 6);
  snprintf(cfm.key_name, sizeof(cfm.key_name), "/Gone");
  conf_->on_imcc_message(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
  EXPECT_EQ(conf_->get_key("/Gone"), nullptr);

  ObjInd("/K", 5, "Color", 0x00050001, {'r', 'e', 'd'});
  ASSERT_EQ(sink_.parameters.size(), 1u) << "the new value is reported";
  EXPECT_EQ(sink_.parameters[0], "Color");
  ASSERT_NE(conf_->get_object_by_id(0x00050001), nullptr);
  // The value differs from the stored one, yet nothing is reported: for a known object, a changed
  // value is expected through a parameter update, as below.
  ObjInd("/K", 5, "Color", 0x00050001, {'b'});
  EXPECT_EQ(sink_.parameters.size(), 1u) << "an object known by name is not made twice";
  ObjInd("/K", 5, "Empty", 0x00050002, {});
  EXPECT_EQ(sink_.parameters.size(), 1u) << "an object without value reports nothing";
  EXPECT_EQ(log_.Count("handle_msg_reg_register_obj_ind pParam obj_name.Empty"), 1u);

  Update(0x00050001, {'g', 'r', 'e', 'e', 'n'});
  ASSERT_EQ(sink_.parameters.size(), 2u);
  // The privilege value is consumed, not forwarded.
  ObjInd("/K", 5, CONF_PARAM_PRIVILEGE, 0x00050003, {1, 0, 0, 0}, 2);
  Update(0x00050003, {0, 0, 0, 0});
  EXPECT_EQ(sink_.parameters.size(), 2u);

  IMCC_Deleted_Object del = {};
  del.obj_id = 0x00050001;
  conf_->on_imcc_message(IMCC_CB_DELETE_OBJ_INDICATION, &del);
  // The lookup by id must fail before the update below is sent, so that the unchanged count there
  // is down to the deletion.
  EXPECT_EQ(conf_->get_object_by_id(0x00050001), nullptr);
  Update(0x00050001, {'x'});
  EXPECT_EQ(sink_.parameters.size(), 2u) << "an update of a deleted object reaches nobody";

  // A key delete with an empty name goes by id.
  IMCC_Key_Record gone = {};
  gone.key_id = 5;
  conf_->on_imcc_message(IMCC_CB_DELETE_KEY_INDICATION, &gone);
  EXPECT_EQ(conf_->get_key("/K"), nullptr);

  // Unlisted types and null records are only logged.
  conf_->on_imcc_message(99, &gone);
  EXPECT_EQ(log_.Count("on_imcc_message()... nodefined msg_type = 99"), 1u);
  // Each of these handled types must survive a null record. The two log checks after it confirm
  // that the object and parameter handlers were really entered.
  for (uint32_t type : {20u, 21u, 23u, 24u, 25u, 27u, 43u}) conf_->on_imcc_message(type, nullptr);
  EXPECT_EQ(log_.Count("handle_msg_reg_register_obj_ind()... msg == null."), 1u);
  EXPECT_EQ(log_.Count("handle_msg_parameter_update_ind, (NULL == msg)"), 1u);
}

TEST_F(ImccConf, TheShareTokenKeepsItsFirstIdAndItsValueFollowsUpdates) {
  KeyInd("/K", 5);
  KeyInd("/L", 6);
  const std::vector<uint8_t> first = TokenAnswer(2, 1, 300, 0, "TOKEN-ONE-0123-SECRETTAIL");
  ObjInd("/K", 5, CONF_PARAM_SHARE_TOKEN, 0x00050001, first);
  EXPECT_EQ(conf_->share_token_param_id(), 0x00050001u);
  ASSERT_NE(conf_->share_token(), nullptr);
  EXPECT_EQ(conf_->share_token()->obj_id, 0x00050001u);
  EXPECT_EQ(TokenBytes(), std::string(first.begin(), first.end()));
  EXPECT_EQ(sink_.token_msgs, 1);
  ASSERT_EQ(sink_.token_ids.size(), 1u);
  EXPECT_EQ(sink_.token_ids[0], "TOKEN-ONE-0123-SECRETTAIL");

  // Longer, then same-length values replace the stored bytes.
  const std::vector<uint8_t> longer = TokenAnswer(2, 3, 300, 0, "TOKEN-TWO-LONGER");
  // This value is 61 bytes (45 plus a 16-byte id) against the 70 stored first, so the stored
  // length has to change with the bytes; a leftover tail would fail the comparison.
  Update(0x00050001, longer);
  EXPECT_EQ(TokenBytes(), std::string(longer.begin(), longer.end()));
  const std::vector<uint8_t> same = TokenAnswer(2, 3, 300, 1, "TOKEN-TWO-LONGEX");
  Update(0x00050001, same);
  EXPECT_EQ(TokenBytes(), std::string(same.begin(), same.end()));
  // One message came from the object indication and two from the updates.
  EXPECT_EQ(sink_.token_msgs, 3);

  // Another "NewShareToken" object still reaches the sink; the first id stays.
  ObjInd("/L", 6, CONF_PARAM_SHARE_TOKEN, 0x00060001, TokenAnswer(1, 0, 300, 0, ""));
  Update(0x00060001, TokenAnswer(1, 0, 301, 0, ""));
  EXPECT_EQ(sink_.token_msgs, 5);
  EXPECT_EQ(conf_->share_token_param_id(), 0x00050001u);
  EXPECT_EQ(TokenBytes(), std::string(same.begin(), same.end())) << "only the kept id's value is stored";
  EXPECT_EQ(sink_.token_ids.back(), "") << "message type 1 carries no token id";
  // The token id reaches the log only masked: its first 12 bytes.
  const auto lines = log_.Matching("[Conf][Token][Step][receive token Ind]");
  // One line for each of the five answers handled so far, including the two of the second object.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].text.find("dotTokenId:TOKEN-ONE-01*"), std::string::npos) << lines[0].text;
  // Searches every log line that contains TOKEN, not just the token step lines, so the tail of the
  // id cannot slip out through another message.
  for (const auto& line : log_.Matching("TOKEN")) EXPECT_EQ(line.text.find("SECRETTAIL"), std::string::npos) << line.text;
}

TEST_F(ImccConf, TheTokenAnswerNamesItsTypeAndSourceByWhoseNodeItIs) {
  // The user number is what the node id of an answer is compared with; the two destinations get
  // different values so that the logged source tells which one was chosen.
  conf_->set_my_user_No(7);
  conf_->set_msp_destination(1001);
  conf_->set_server_time_destination(1002);
  // Answers go straight to handle_token_answer and no share token object was registered, so the
  // stored token id is empty. The second case expects "" right after "T-9" was delivered, which
  // shows that handling an answer does not store its id.
  struct Case {
    uint8_t msg_type;
    uint32_t node_id;
    const char* reported;
    uint32_t source;
    const char* token_id;
  } cases[] = {
      {2, 9, "ucMsgType:2", 1001, "T-9"},  // another node's token
      {2, 7, "ucMsgType:1", 1002, ""},     // our own: the stored token id
      {3, 9, "ucMsgType:3", 1002, ""},     // a release: the stored token id
      {1, 9, "ucMsgType:2", 1001, ""},     // no token id at all
  };
  for (const Case& c : cases) {
    // Cleared for each case, since the single-line check below would otherwise count the lines of
    // earlier cases.
    log_.Clear();
    std::vector<uint8_t> answer = TokenAnswer(c.msg_type, 1, c.node_id, 0, "T-9");
    conf_->handle_token_answer(answer.data(), static_cast<uint32_t>(answer.size()));
    auto lines = log_.Matching("[Conf][Token][Step][receive token Ind]");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find(c.reported), std::string::npos) << lines[0].text;
    // The comma closes the number, so 1001 cannot match a longer number that begins with the same
    // digits.
    EXPECT_NE(lines[0].text.find("sourceNodeId:" + std::to_string(c.source) + ","), std::string::npos)
        << lines[0].text;
    EXPECT_NE(lines[0].text.find("TokenType:Screen"), std::string::npos) << lines[0].text;
    EXPECT_EQ(sink_.token_ids.back(), c.token_id);
  }
}

TEST_F(ImccConf, MessagesToUsersNeedTheJoinedConference) {
  EXPECT_EQ(conf_->send_message_to_user(5, 1), CONF_SEND_NOT_JOINED);
  EXPECT_EQ(log_.Count("send_message_to_user()... failed. INVALIDE CONF STATE"), 1u);
  char svr[] = "127.0.0.1";
  MC_Join_Args args = mc_testing::JoinArgs(svr);
  // The qualified call runs the base class's init_conference without virtual dispatch, so the test
  // joins with plain arguments.
  ASSERT_EQ(conf_->MC_Conference::init_conference(args), 0);
  ASSERT_EQ(conf_->get_state(), MC_CONF_STATE_JOINED);
  // Joined, but the conference has no user of its own to send through.
  EXPECT_EQ(conf_->send_message_to_user(5, 1), static_cast<uint32_t>(IMCC_ERROR_INVALID_PARAM));
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(conf_->send_message_to_user(5, 2, data, 3), static_cast<uint32_t>(IMCC_ERROR_INVALID_PARAM));
  // Two lines for two calls of the short form: the refused one before the join logged its
  // destination as well.
  EXPECT_EQ(log_.Count("send_message_to_user()... dest_node_id = 5"), 2u) << "the second form does not log";
  EXPECT_EQ(log_.Count("INVALIDE CONF STATE"), 1u);
  conf_->leave_request();
}

TEST_F(ImccConf, WithoutALogicParametersAndSessionsGoNowhere) {
  EXPECT_EQ(conf_->find_parameter(nullptr, "A"), nullptr) << "no registry key of its own";
  EXPECT_EQ(conf_->create_parameter(nullptr, "A", nullptr, 0, 0), nullptr);
  // Nothing to compare here; the call has to return without a logic to hand the parameter to.
  conf_->update_conf_parameter("A", nullptr, 0);
  // A non-null marker that is never dereferenced. Finding null afterwards proves that the call
  // wrote the out-pointer itself.
  ShareTokenRecord* token = reinterpret_cast<ShareTokenRecord*>(1);
  conf_->get_new_share_token_info(&token, 1);
  EXPECT_EQ(token, nullptr);
  conf_->component_session_ind(1, nullptr);
  EXPECT_EQ(log_.Count("CClassImccConf::component_session_ind()... NULL Pointer!"), 1u);
}

// The logic over the real conference: component sessions, node attachment
// and a clean end.
class LogicOnCore : public mc_testing::NodeControllerTest {
 protected:
  void TearDown() override {
    // A test that has already called UnInitialize has cleared the flag, so the logic is not ended
    // twice. This must come before the base TearDown, while the node controller is still up.
    if (logic_.status() & CONF_STATUS_INIT) logic_.UnInitialize();
    NodeControllerTest::TearDown();
  }
  // Counts what reaches the proxy's side after the conference was let go.
  class CountingSink : public RecordingSink {
   public:
    void on_conf_aux_data_send_ind(IMCC_Send_Record*) override { ++sends; }
    void on_conf_value_ind(uint32_t) override { ++values; }
    int sends = 0;
    int values = 0;
  };
  // Members are destroyed in reverse order, so the logic goes first and the sink and the component
  // script outlive it.
  FakeComponentScript components_;
  CountingSink sink_;
  CClassConfMgr logic_;
};

TEST_F(LogicOnCore, ComponentSessionsAndNodeAttachmentReachTheComponents) {
  // A baseline taken before Initialize, so the checks measure this test's conference and not
  // others that may still be alive.
  const int live_before = CClassImccConf::live_count();
  ConfLogicInitRecord record = {};
  record.os_type = 7;
  ASSERT_EQ(logic_.Initialize(0, &record), TC_OK);
  logic_.reg_conference_event(&sink_);
  CClassImccConf* conf = static_cast<CClassImccConf*>(logic_.conference());
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(CClassImccConf::live_count(), live_before + 1);
  ASSERT_EQ(logic_.load_conf_compoent(COM_FLAG_WB | COM_FLAG_AS), TC_OK);
  ComRecord* wb = logic_.com_mgr()->find(IID_COMPONENT_WB);
  ASSERT_NE(wb, nullptr);

  // No session of the type: nothing reaches the component, its id stays.
  wb->session_id = 0;
  conf->component_session_ind(wb->session_type, wb);
  EXPECT_EQ(components_.Count(IID_COMPONENT_WB, "AttachSessionInfo"), 0);
  EXPECT_EQ(wb->session_id, 0u);
  EXPECT_FALSE(conf->is_session_ready(wb->session_type));
  const uint8_t extra[2] = {4, 5};
  // Registers session 9 for the component's type. The next indication must copy that id into the
  // record, where it replaces the 0 set above.
  ASSERT_TRUE(conf->add_component_session(9, wb->session_type, 1, extra, sizeof(extra)));
  EXPECT_TRUE(conf->is_session_ready(wb->session_type));
  conf->component_session_ind(wb->session_type, wb);
  EXPECT_EQ(components_.Count(IID_COMPONENT_WB, "AttachSessionInfo"), 1);
  EXPECT_EQ(wb->session_id, 9u);

  // A session opens on the core and attaches every component to it.
  WujConfInfo info;
  memset(&info, 0, sizeof(info));
  snprintf(info.site_id, sizeof(info.site_id), "ABCD");
  snprintf(info.server_ip, sizeof(info.server_ip), "127.0.0.1");
  snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "127.0.0.1");
  info.conf_id = 77;
  // 0x0102 is 258, the value that each AttachNodeInfo call is expected to carry below.
  info.channel_id = 0x0102;
  info.sessionId = 4;
  ASSERT_EQ(logic_.InitSession(&info), TC_OK);
  EXPECT_EQ(conf->get_state(), MC_CONF_STATE_JOINED);
  std::vector<std::string> attach;
  for (const dc_testing::ComponentCall& call : components_.calls) {
    if (call.op != "AttachNodeInfo") continue;
    // Compared as the base class pointer, because that is the form in which the components receive
    // the conference.
    EXPECT_EQ(call.pointer, static_cast<MC_Conference*>(conf));
    attach.push_back(std::to_string(call.com_id) + ":" + std::to_string(call.value));
  }
  EXPECT_EQ(attach, (std::vector<std::string>{"512:258", "2:258"}));

  EXPECT_EQ(logic_.leave_conference(), TC_OK);
  // Held a while longer (as the domain holds it), the conference reaches
  // neither the sink nor the logic once the logic has let it go.
  const uint8_t wb_type = wb->session_type;
  // The extra reference keeps conf valid past UnInitialize for the calls below. The session type
  // was read out beforehand because wb points to a record of the component manager, which must not
  // be touched after the logic has ended.
  conf->add_reference();
  EXPECT_EQ(logic_.UnInitialize(), TC_OK);
  IMCC_Send_Record send = {};
  conf->on_conf_msg_aux_data_send_ind(&send);
  conf->on_conf_value_ind(3);
  conf->component_session_ind(wb_type, nullptr);
  EXPECT_EQ(sink_.sends, 0);
  EXPECT_EQ(sink_.values, 0);
  // Gives back the test's own reference; conf must not be used from here on.
  conf->release_reference();
  // The domain lets its reference go when the core has taken it down.
  EXPECT_TRUE(Beat([&] { return CClassImccConf::live_count() == live_before; }))
      << "the conference ends after UnInitialize";
  EXPECT_EQ(components_.destroyed, components_.created);
}

}  // namespace class_imcc_conf_test
