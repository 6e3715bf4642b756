// Two screen-share sessions over the real multipoint core (the linked
// pair of ss_linked_sessions.h). Signals dispatched at A reach B's
// component as session data; an annotation edit of A reaches B's registry
// mirror and its updates reach B's component. The registry server is
// played by the test: it confirms A's registrations to A's session and
// announces keys and objects to B as server PDUs through B's domain, so B's
// core numbers them as it would in a meeting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/testing/ss_linked_sessions.h"

namespace ss_session_end_to_end_test {

using ss_testing::Received;

using SsEndToEnd = ss_testing::SsLinkedSessionsTest;

TEST_F(SsEndToEnd, SignalsDispatchedAtAArriveAtBUnchanged) {
  CSsDispatcher dispatcher(session_a_);
  const SsCursorPos history[3] = {{10, 20, 1, 5, 100}, {11, 21, 1, 6, 116}, {12, 22, 2, 7, 133}};
  CSsSharerCursorMovePDUSignal cursor;
  ASSERT_EQ(cursor.Create(2, history), SS_OK);
  ASSERT_EQ(cursor.Dispatche(&dispatcher), SS_OK);
  CSsCoreKeyFramePDUSignal key_frame;
  key_frame.m_dwValue1 = 3;
  key_frame.m_dwValue2 = 4;
  ASSERT_EQ(key_frame.Dispatche(&dispatcher), SS_OK);
  EXPECT_EQ(session_a_->last_send.load(), 0) << "the core took the data";
  ASSERT_TRUE(host_.Pump([&] { return component_b_.Count("data") >= 2; }));

  const std::vector<Received> calls = component_b_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].value, SS_SIGNAL_CURSOR_MOVE);
  EXPECT_EQ(calls[1].value, SS_SIGNAL_KEY_FRAME);
  const std::vector<uint8_t>& c = calls[0].data;
  ASSERT_EQ(CSsSessionData::ReadType(c.data(), static_cast<uint32_t>(c.size()), false), SS_SIGNAL_CURSOR_MOVE);
  CSsSharerCursorMovePDUSignal cursor_in;
  ASSERT_EQ(CSsSessionData::DeserializeData(&cursor_in, c.data(), static_cast<uint32_t>(c.size())), SS_OK);
  ASSERT_EQ(cursor_in.GetExtraCount(), 2u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(memcmp(&cursor_in.GetPos(i), &history[i], sizeof(SsCursorPos)), 0) << "position " << i;
  }
  const std::vector<uint8_t>& k = calls[1].data;
  CSsCoreKeyFramePDUSignal key_frame_in;
  ASSERT_EQ(CSsSessionData::DeserializeData(&key_frame_in, k.data(), static_cast<uint32_t>(k.size())), SS_OK);
  EXPECT_EQ(key_frame_in.m_dwValue1, 3u);
  EXPECT_EQ(key_frame_in.m_dwValue2, 4u);
}

TEST_F(SsEndToEnd, AnAnnotationOfAReachesB) {
  // A begins annotating its own share: the page key goes to the registry.
  CSsDispatcher dispatcher(session_a_);
  ASSERT_EQ(dispatcher.CreateRootKey(kUserA, 1), SS_OK);
  ASSERT_EQ(session_a_->registered_keys.size(), 1u);
  const std::string key_name = session_a_->registered_keys[0];
  EXPECT_EQ(key_name, "/SESS5/ShAnnotation_26_1/Page1");
  ServeKey(key_name, 40);
  ASSERT_TRUE(host_.Pump([&] { return session_b_->HasRootKey(kUserA); }));

  // A creates annotation 7; the registry gives it an id and announces it.
  MC_Reg_Edit* edit = dispatcher.CreateAnnotEdit(kUserA, 1, 7);
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(session_a_->registered_objects.size(), 1u);
  EXPECT_EQ(session_a_->registered_objects[0], "Annot7_1a");
  const uint32_t obj_id = (40u << 16) | 1u;
  ServeObject(key_name, 40, "Annot7_1a", obj_id);
  // The author learns its annotation is in the registry.
  ASSERT_EQ(component_a_.Count("add"), 1u);
  EXPECT_EQ(component_a_.Calls()[0].value, 7u);
  // B's user numbers the key itself; the object keeps its index.
  ASSERT_TRUE(host_.Pump([&] { return session_b_->GetAnnoList(kUserA).size() == 1; }));
  const uint32_t obj_id_b = *session_b_->GetAnnoList(kUserA).begin();
  EXPECT_EQ(obj_id_b & 0xFFFFu, 1u);
  ASSERT_NE(conf_b_->get_edit_by_id(obj_id_b), nullptr) << "B's mirror holds the edit";

  // B annotates along; A's edit data travels through the core.
  session_b_->AddAnnoUser(kUserA);
  // The annotation layer's data: document 1 and page 1 in bytes 4 to 11,
  // which the core puts in the header for the receivers' key lookup.
  const uint8_t stroke[16] = {9, 9, 9, 9, 1, 0, 0, 0, 1, 0, 0, 0, 7, 7, 7, 7};
  dispatcher.SendEditData(kUserA, 1, 7, stroke, sizeof(stroke), 0, sizeof(stroke));
  ASSERT_TRUE(host_.Pump([&] { return component_b_.Count("update") >= 1; }));
  const Received update = component_b_.Calls().back();
  EXPECT_EQ(update.user, kUserA);
  EXPECT_EQ(update.name, "Annot7_1a");
  EXPECT_EQ(update.data, std::vector<uint8_t>(stroke, stroke + sizeof(stroke)));
  EXPECT_EQ(update.flag, 0u);
}

}  // namespace ss_session_end_to_end_test
