// Two screen-share sessions over the real multipoint core: two domains of
// the one provider joined by a wire the fixture plays (every outgoing PDU of
// one domain is framed and fed to the other). Session A sends through a
// user the test attached; B's session hears everything its user is told and
// hands session data to its component, which records it. The test thread
// plays "MAIN" through host_.Pump.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_LINKED_SESSIONS_H
#define DATACONF_SCREENSHARE_TESTING_SS_LINKED_SESSIONS_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_user.h"
#include "dataconf/mcs/testing/mc_core_host.h"
#include "dataconf/screenshare/ss_session.h"

namespace ss_testing {

using mc_testing::CoreHost;
using mc_testing::UserRecorder;

struct Received {
  std::string op;
  uint64_t user = 0;
  uint32_t value = 0;
  std::string name;
  std::vector<uint8_t> data;
  uint32_t flag = 0;
};

class Component : public CSsSessionComponent {
 public:
  uint32_t SH_UpdateDocId(uint64_t, uint32_t) override { return 0; }
  uint32_t OnHandleSessionData(uint64_t sender, uint32_t, const uint8_t* data, uint32_t length, uint32_t,
                               uint8_t packet_type) override {
    Push("data", sender, packet_type, "", data, length, 0);
    return 0;
  }
  uint32_t HandleAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t annot_id, const void*, uint32_t laser) override {
    Push("add", sharer, annot_id, edit != nullptr ? edit->get_obj_name() : "", nullptr, 0, laser);
    return forward != nullptr ? forward->HandleAnnoAdd(sharer, edit, annot_id, nullptr, laser) : 0;
  }
  uint32_t HandleAnnoUpdate(uint64_t sharer, const char* name, const uint8_t* data, uint32_t length, uint32_t flag1,
                            uint32_t) override {
    Push("update", sharer, length, name, data, length, flag1);
    return forward != nullptr ? forward->HandleAnnoUpdate(sharer, name, data, length, flag1, 0) : 0;
  }
  uint32_t HandleAnnoDelete(uint64_t sharer, uint32_t annot_id, uint32_t) override {
    Push("delete", sharer, annot_id, "", nullptr, 0, 0);
    return forward != nullptr ? forward->HandleAnnoDelete(sharer, annot_id, 0) : 0;
  }
  std::vector<Received> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  // Where annotation events go on after being recorded (the component's
  // routing to a role), if set.
  CSsSessionComponent* forward = nullptr;
  size_t Count(const std::string& op) {
    size_t n = 0;
    for (const Received& r : Calls()) n += r.op == op;
    return n;
  }

 private:
  void Push(const char* op, uint64_t user, uint32_t value, const std::string& name, const uint8_t* data,
            uint32_t length, uint32_t flag) {
    Received r;
    r.op = op;
    r.user = user;
    r.value = value;
    r.name = name;
    if (data != nullptr) r.data.assign(data, data + length);
    r.flag = flag;
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(r);
  }
  std::mutex mutex_;
  std::vector<Received> calls_;
};

// A session whose core requests go through a user the test attached, and
// whose registry requests are kept for the test's registry server.
class LinkedSession : public CSsSession {
 public:
  LinkedSession(MC_Conference* conference, CSsSessionComponent* component) : CSsSession(conference, component) {}
  IMCC_User_Handle user = nullptr;
  std::atomic<bool> attached{false};
  std::atomic<int> last_send{0};
  std::vector<std::string> registered_keys;

  void on_user_attach_cfm(const IMCC_Attach_Confirm* record) override {
    CSsSession::on_user_attach_cfm(record);
    attached = true;
  }
  std::vector<std::string> registered_objects;

 protected:
  int CoreSendData(uint32_t dest, uint8_t sess_id, uint32_t priority, uint8_t reliable, uint8_t key,
                   uint8_t packet_type, const uint8_t* data, uint64_t length_and_id) override {
    last_send = imcc_send_data_request_ex(user, dest, sess_id, priority, 0, reliable, key, packet_type, 0, 0,
                                          nullptr, data, length_and_id);
    return last_send;
  }
  int CoreRegisterKey(const char* key_name, uint32_t, uint32_t, uint32_t) override {
    registered_keys.push_back(key_name);
    return 0;
  }
  int CoreRegisterObject(const char*, uint16_t, MC_Reg_Obj_Record* record) override {
    registered_objects.push_back(record->name);
    return 0;
  }
  int CoreEditUpdate(uint32_t permission, uint32_t edit_id, uint32_t begin, uint32_t end, const uint8_t* data,
                     uint32_t length, uint64_t sharer) override {
    return imcc_edit_update_request(user, permission, 0, edit_id, begin, end, data, length, sharer, 0);
  }
};

class SsLinkedSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = host_.CreateDomain(1, 1, 11, 1001);
    b_ = host_.CreateDomain(1, 2, 22, 2002);
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
    host_.send_hook = [this](const IMCC_Send_Record& r) { Carry(r); };
    ASSERT_TRUE(host_.Link(a_, 1));
    ASSERT_TRUE(host_.Link(b_, 2));
    conf_a_ = new MC_Conference(0, 0);
    conf_a_->set_my_user_No(kUserA);
    conf_b_ = new MC_Conference(0, 0);
    conf_b_->set_my_user_No(kUserB);
    session_a_ = new LinkedSession(conf_a_, &component_a_);
    session_b_ = new LinkedSession(conf_b_, &component_b_);
    user_a_ = host_.Attach(a_, 5, &at_a_);
    ASSERT_NE(user_a_, nullptr);
    session_a_->user = user_a_;
    // B's session hears everything its user is told.
    ASSERT_EQ(imcc_user_attach_request(b_, 5, session_b_, &MC_Session::imcc_user_callback, 0, &user_b_), 0);
    session_b_->user = user_b_;
    ASSERT_TRUE(host_.Pump([&] { return session_b_->attached.load(); }));
    session_a_->AttachSession(5);
    session_b_->AttachSession(5);
  }
  void TearDown() override {
    if (user_b_ != nullptr) imcc_user_detach_request(user_b_);
    host_.Pump([] { return true; });
    session_a_->release_reference();
    session_b_->release_reference();
    conf_a_->release_reference();
    conf_b_->release_reference();
  }
  // The wire: each PDU framed on its sending domain and fed whole to the
  // other one.
  void Carry(const IMCC_Send_Record& r) {
    MC_Domain* from = r.session_id == 1 ? a_ : b_;
    MC_Domain* to = r.session_id == 1 ? b_ : a_;
    std::vector<uint8_t> frame(r.length + MC_UDP_HEADER_SIZE);
    memcpy(frame.data(), r.data, r.length);
    uint32_t length = r.length;
    if (imcc_data_add_t120_header(from, 0, frame.data(), &length, static_cast<uint32_t>(frame.size())) != 0) return;
    imcc_data_recv_package(to, frame.data(), length);
  }
  // The registry server: gives the key registered by A an id and announces
  // it to both (A confirms, B learns of it).
  void ServeKey(const std::string& name, uint16_t key_id) {
    IMCC_Key_Confirm cfm = {};
    snprintf(cfm.key_name, sizeof(cfm.key_name), "%s", name.c_str());
    cfm.key_id = key_id;
    session_a_->handle_msg(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
    IMCC_Pdu_Reg_Register_Key_Ind ind;
    snprintf(ind.key_name, sizeof(ind.key_name), "%s", name.c_str());
    ind.key_id = key_id;
    ServerToB(MC_PDU_REG_REGISTER_KEY_IND, ind);
  }
  // A server PDU for B, on the link A's PDUs take.
  void ServerToB(uint8_t type, const MC_Pdu& body) {
    MC_Packet packet;
    ASSERT_EQ(encode_core_reg_pdu(&packet, 0, 0, 5, true, 1, MC_SEG_WHOLE, type, &body), MC_RESULT_OK);
    std::vector<uint8_t> frame(packet.m_data_length + MC_UDP_HEADER_SIZE);
    memcpy(frame.data(), packet.m_data, packet.m_data_length);
    uint32_t length = packet.m_data_length;
    ASSERT_EQ(imcc_data_add_t120_header(a_, 0, frame.data(), &length, static_cast<uint32_t>(frame.size())), 0);
    imcc_data_recv_package(b_, frame.data(), length);
  }
  // ... and an object: confirmed to A with its id, announced to both.
  void ServeObject(const std::string& key_name, uint16_t key_id, const std::string& name, uint32_t obj_id) {
    ConfirmObjectToA(key_name, key_id, name, obj_id);
    AnnounceObjectToB(key_name, key_id, name, obj_id);
  }
  // The two halves: A's confirmation and announcement, B's announcement.
  void ConfirmObjectToA(const std::string& key_name, uint16_t key_id, const std::string& name, uint32_t obj_id) {
    IMCC_Obj_Confirm_Entry entry = {};
    entry.obj_type = MC_REG_TYPE_EDIT;
    snprintf(entry.obj_name, sizeof(entry.obj_name), "%s", name.c_str());
    entry.obj_id = obj_id;
    IMCC_Obj_Confirm cfm = {};
    cfm.key_id = key_id;
    cfm.number_of_objects = 1;
    cfm.objects = &entry;
    session_a_->handle_msg(IMCC_CB_REGISTER_OBJ_CONFIRM, &cfm);
    MC_Reg_Obj_Record record;
    record.type = MC_REG_TYPE_EDIT;
    snprintf(record.name, sizeof(record.name), "%s", name.c_str());
    record.obj_id = obj_id;
    MC_Reg_Obj_Record* records[1] = {&record};
    IMCC_Obj_Indication ind = {};
    snprintf(ind.key_name, sizeof(ind.key_name), "%s", key_name.c_str());
    ind.key_id = key_id;
    ind.number_of_objects = 1;
    ind.objects = records;
    session_a_->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
  }
  void AnnounceObjectToB(const std::string& key_name, uint16_t key_id, const std::string& name, uint32_t obj_id) {
    IMCC_Pdu_Reg_Register_Obj_Req to_b;
    snprintf(to_b.key_name, sizeof(to_b.key_name), "%s", key_name.c_str());
    to_b.key_id = key_id;
    to_b.number_of_objects = 1;
    MC_Reg_Obj_Record* copy = new MC_Reg_Obj_Record();
    copy->type = MC_REG_TYPE_EDIT;
    snprintf(copy->name, sizeof(copy->name), "%s", name.c_str());
    copy->obj_id = obj_id;
    to_b.objects = new MC_Reg_Obj_Record*[1]{copy};
    ServerToB(MC_PDU_REG_REGISTER_OBJ_IND, to_b);
  }
  static constexpr uint32_t kUserA = 26;
  static constexpr uint32_t kUserB = 27;
  CoreHost host_;
  MC_Domain* a_ = nullptr;
  MC_Domain* b_ = nullptr;
  MC_User* user_a_ = nullptr;
  IMCC_User_Handle user_b_ = nullptr;
  UserRecorder at_a_;
  MC_Conference* conf_a_ = nullptr;
  MC_Conference* conf_b_ = nullptr;
  LinkedSession* session_a_ = nullptr;
  LinkedSession* session_b_ = nullptr;
  Component component_a_;
  Component component_b_;
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_LINKED_SESSIONS_H
