// The registry mirror as one table: paths and their normalisation, the key
// id table, object ids and index slots, pending objects, deletion with and
// without a request to the server, and the accessors of a record-less
// object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/testing/mc_core_host.h"
#include "dataconf/mcs/testing/mc_log_capture.h"

namespace mc_registry_test {

// The root with the test's reference; the tree goes with it.
struct Root {
  Root() : root(new MC_Reg_Root()) {}
  ~Root() { root->release_reference(); }
  MC_Reg_Root* operator->() const { return root; }
  MC_Reg_Root* root;
};

// A key made under the root; the caller's reference is given back at once
// (the parent keeps the key alive).
MC_Reg_Key* Make(const Root& root, const char* path, uint16_t id) {
  // Refused paths come back as null, hence the check before the release. The returned pointer is
  // borrowed: it stays valid while the parent holds the key, so a test that deletes the key and
  // still wants to look at it must take its own reference first.
  MC_Reg_Key* key = root->create_key(path, id);
  if (key != nullptr) key->release_reference();
  return key;
}

// Builds an object from a temporary record and hands back a borrowed pointer. An obj_id of 0 puts
// the object on the key's pending list, which keeps it alive. An id with a key part but index 0,
// such as 3 << 16, is held by nobody, so the release below would destroy the object and the result
// could not be used.
MC_Reg_Parameter* Param(MC_Reg_Key* key, const char* name, uint32_t obj_id, const std::string& value = "v") {
  MC_Reg_Obj_Record record;
  snprintf(record.name, sizeof(record.name), "%s", name);
  record.obj_id = obj_id;
  record.data = new uint8_t[value.size()];
  memcpy(record.data, value.data(), value.size());
  record.data_length = static_cast<uint32_t>(value.size());
  MC_Reg_Parameter* object = new MC_Reg_Parameter(key, &record);
  object->release_reference();  // the key holds it (or nothing, for index 0)
  return object;
}

TEST(RegistryMirror, PathsAreCreatedLevelByLevelAndComparedWithoutCase) {
  Root root;
  EXPECT_EQ(root->create_key("/a/b", 7), nullptr) << "no intermediate key is made";
  EXPECT_EQ(root->get_key("/a"), nullptr);
  EXPECT_TRUE(root->sub_keys().is_empty());

  MC_Reg_Key* a = Make(root, "/a", 3);
  ASSERT_NE(a, nullptr);
  MC_Reg_Key* b = Make(root, "/a/b", 7);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->get_key_name(), "/a/b");
  EXPECT_EQ(b->get_parent(), a);
  EXPECT_EQ(root->create_key("/a/b", 9), nullptr) << "an existing key is not made twice";
  // Both paths are judged after normalisation: "a//B" becomes the existing "/a/b", and "///"
  // shrinks to the root, which exists as well.
  EXPECT_EQ(root->create_key("a//B", 9), nullptr);
  EXPECT_EQ(root->create_key("///", 9), nullptr);

  // Backslashes, a missing leading slash, doubled or trailing slashes and letter case make no
  // difference. Empty, slash-only and null paths name the root. The last two rows show that a
  // lookup needs the whole path: neither the nearest existing ancestor nor a matching last level
  // is returned.
  struct Case {
    const char* path;
    MC_Reg_Key* want;
  } cases[] = {{"A\\B", b}, {"a/b", b}, {"/a//b/", b}, {"\\A", a}, {"", root.root}, {"///", root.root},
               {nullptr, root.root}, {"/a/b/c", nullptr}, {"/b", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(root->get_key(c.path), c.want) << (c.path ? c.path : "(null)");

  EXPECT_EQ(root->get_key_by_id(7), b);
  EXPECT_EQ(root->get_key_by_id(3), a);
  EXPECT_EQ(root->get_key_by_id(0), root.root);
  // 500 lies beyond the table, which has 19 entries at this point, so the lookup has to check the
  // range before it indexes.
  EXPECT_EQ(root->get_key_by_id(500), nullptr);
  EXPECT_EQ(root->get_key("", 7), b) << "an empty path looks up the id";
  EXPECT_EQ(root->get_key("/a", 7), a) << "a path wins over the id";
  // Id 0 means "no id" in this form, while get_key_by_id(0) above answers the root.
  EXPECT_EQ(root->get_key("", 0), nullptr);
  // Id 3 sized the table to 3 + 16 = 19 and id 7 fits in that. The refused create_key with id 7 at
  // the top left no trace either: had it grown the table, the size would be 23.
  EXPECT_EQ(root->key_table_size(), 3 + 16) << "the first id grew the table to id + 16, the second fitted";

  // A key made with id 0 is known by its path alone until set_key_id enters it in the id table.
  // Both 12 and 13 are inside the 19 entries, so the null for 13 below is an empty entry and not a
  // failed range check.
  MC_Reg_Key* late = Make(root, "/late", 0);
  EXPECT_EQ(late->get_key_id(), 0);
  late->set_key_id(12);
  late->set_key_id(13);
  EXPECT_EQ(late->get_key_id(), 12) << "an id, once known, never changes";
  EXPECT_EQ(root->get_key_by_id(12), late);
  EXPECT_EQ(root->get_key_by_id(13), nullptr);
}

// An object id carries the key id in its upper 16 bits and the slot index in its lower 16. (3 <<
// 16) | 2 is slot 2 of key 3, and a plain 5 is slot 5 of key 0, the root.
TEST(RegistryMirror, ObjectIdsNameAKeyAndASlot) {
  Root root;
  MC_Reg_Key* k3 = Make(root, "/k", 3);
  MC_Reg_Parameter* in_k3 = Param(k3, "two", (3u << 16) | 2u);
  MC_Reg_Parameter* in_root = Param(root.root, "five", 5);
  EXPECT_EQ(k3->object_slots(), 2 + 16);
  EXPECT_EQ(k3->get_object_at(2), in_k3);

  // The misses each stop at a different step. Index 0 names no slot, index 1 is an empty slot, and
  // index 19 is past the 18 slots. Key 9 is an empty entry of the 19 in the key table, and key 400
  // is past its end.
  struct Case {
    uint32_t id;
    MC_Reg_Object* want;
  } cases[] = {{(3u << 16) | 2u, in_k3}, {5, in_root},         {(3u << 16) | 0u, nullptr}, {0, nullptr},
               {(3u << 16) | 1u, nullptr}, {(3u << 16) | 19u, nullptr}, {(9u << 16) | 2u, nullptr},
               {(400u << 16) | 2u, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(root->get_object_by_id(c.id), c.want) << std::hex << c.id;
  EXPECT_EQ(root->get_parameter_by_id(5), in_root);
  EXPECT_EQ(root->get_edit_by_id(5), nullptr) << "a parameter is no edit";
  EXPECT_EQ(root->get_parameter_by_name("/K", "TWO"), in_k3);
  EXPECT_EQ(root->get_object_by_name(3, "two"), in_k3);
  EXPECT_EQ(root->get_object_by_name(0, "five"), in_root);

  // An index of 0 names no slot: the object is left out.
  MC_Reg_Obj_Record zero;
  snprintf(zero.name, sizeof(zero.name), "zero");
  zero.obj_id = 3u << 16;
  // Made by hand and not through Param, because Param's release would drop the last reference and
  // the count below could not be read.
  MC_Reg_Parameter* lost = new MC_Reg_Parameter(k3, &zero);
  EXPECT_EQ(k3->get_object("zero"), nullptr);
  EXPECT_EQ(lost->get_ref_cnt(), 1) << "the key took no reference";
  lost->release_reference();
}

TEST(RegistryMirror, PendingObjectsAreFoundByNameUntilTheirIdArrives) {
  Root root;
  MC_Reg_Key* key = Make(root, "/k", 3);
  // With id 0 there is no slot to go to yet, so the object waits on the key's pending list, where
  // a lookup by name still finds it.
  MC_Reg_Parameter* p = Param(key, "Cursor", 0);
  EXPECT_EQ(root->get_object_by_name(3, "cursor"), p);
  EXPECT_EQ(root->get_object_by_id((3u << 16) | 4u), nullptr);
  EXPECT_EQ(key->pending_objects().size(), 1);

  // Giving the id moves the object from the list to slot 4. The count stays at 1 because the
  // reference moves along with it; taking a new one without dropping the old would leak the
  // object.
  p->set_obj_id((3u << 16) | 4u);
  EXPECT_EQ(root->get_object_by_id((3u << 16) | 4u), p);
  EXPECT_EQ(root->get_object_by_name(3, "CURSOR"), p);
  EXPECT_EQ(key->pending_objects().size(), 0);
  EXPECT_EQ(p->get_ref_cnt(), 1) << "the list's reference moved to the slot";

  p->set_obj_id((3u << 16) | 6u);
  EXPECT_EQ(p->get_obj_id(), (3u << 16) | 4u) << "a second id changes nothing";
  EXPECT_EQ(root->get_object_by_id((3u << 16) | 6u), nullptr);
}

TEST(RegistryMirror, AnOccupiedSlotReleasesItsOccupant) {
  Root root;
  MC_Reg_Key* key = Make(root, "/k", 3);
  MC_Reg_Obj_Record record;
  snprintf(record.name, sizeof(record.name), "first");
  record.obj_id = (3u << 16) | 1u;
  // The creator's reference is kept this time, so the count is 2, one for the test and one for the
  // slot. It lets the test look at the object after it has been displaced.
  MC_Reg_Parameter* first = new MC_Reg_Parameter(key, &record);
  EXPECT_EQ(first->get_ref_cnt(), 2);
  MC_Reg_Parameter* second = Param(key, "second", (3u << 16) | 1u);
  EXPECT_EQ(root->get_object_by_id((3u << 16) | 1u), second);
  EXPECT_EQ(first->get_ref_cnt(), 1) << "the slot's reference was given back";
  EXPECT_EQ(first->get_key(), nullptr) << "the displaced object no longer points at the key";
  // The slot belongs to the second object now, so a deletion through the displaced one must not
  // empty it.
  first->delete_obj(1);  // without a key: nothing happens
  EXPECT_EQ(root->get_object_by_id((3u << 16) | 1u), second);
  first->release_reference();
}

// An object whose derived class has no record yet.
class Bare : public MC_Reg_Object {
 public:
  // Without a key, the creator's reference is the one that keeps the object alive, and both record
  // accessors below answer null to force the base class onto its defaults.
  Bare() : MC_Reg_Object(nullptr) {}
  MC_Reg_Obj_Record* get_obj_data() override { return nullptr; }
  MC_Reg_Obj_Record* get_obj() override { return nullptr; }
};

TEST(RegistryMirror, ObjectsWithoutRecordAnswerTheirDefaults) {
  mc_testing::LogCapture log;
  Bare* bare = new Bare();
  EXPECT_EQ(bare->get_obj_type(), MC_REG_TYPE_NONE);
  EXPECT_EQ(bare->get_permission(), MC_REG_PERMISSION_NONE);
  EXPECT_STREQ(bare->get_obj_name(), "");
  EXPECT_EQ(bare->get_obj_id(), 0u);
  EXPECT_EQ(log.Count("get_obj_type, obj is null!"), 1u);
  bare->release_reference();

  Root root;
  MC_Reg_Key* key = Make(root, "/k", 3);
  MC_Reg_Obj_Record flags;
  // The same flags value reads as permission 1 through a parameter and as 2 through an edit, so
  // the mapping depends on the class of the object.
  flags.flags = 0x08;
  MC_Reg_Parameter* p = new MC_Reg_Parameter(key, &flags);
  MC_Reg_Edit* e = new MC_Reg_Edit(key, &flags);
  // An edit made from a null record still knows its type, because the class and not the record
  // decides it. The missing record leaves one log line in all.
  MC_Reg_Edit* none = new MC_Reg_Edit(key, nullptr);
  EXPECT_EQ(p->get_permission(), 1u);
  EXPECT_EQ(e->get_permission(), 2u);
  EXPECT_EQ(e->get_obj_type(), MC_REG_TYPE_EDIT);
  EXPECT_EQ(none->get_obj_type(), MC_REG_TYPE_EDIT);
  EXPECT_EQ(log.Count("edit is null!"), 1u);
  for (MC_Reg_Object* o : std::vector<MC_Reg_Object*>{p, e, none}) o->release_reference();
}

TEST(RegistryMirror, ValuesAreCopiesOwnedByTheObject) {
  Root root;
  MC_Reg_Key* key = Make(root, "/k", 3);
  // 70000 does not fit in 16 bits; a length cut to that width would come out as 4464 and fail the
  // comparison below.
  std::vector<uint8_t> value(70000);
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7);
  MC_Reg_Obj_Record record;
  record.type = 5;  // whatever came in, a parameter is type 0
  snprintf(record.name, sizeof(record.name), "big");
  record.data = new uint8_t[value.size()];
  memcpy(record.data, value.data(), value.size());
  record.data_length = static_cast<uint32_t>(value.size());
  MC_Reg_Parameter* p = new MC_Reg_Parameter(key, &record);
  // The source is wiped after the object was built. An object that had kept the pointer instead of
  // copying the bytes would now show zeros.
  memset(record.data, 0, value.size());
  ASSERT_EQ(p->get_obj()->data_length, value.size());
  EXPECT_EQ(std::vector<uint8_t>(p->get_obj()->data, p->get_obj()->data + value.size()), value);
  EXPECT_EQ(p->get_obj_type(), MC_REG_TYPE_PARAMETER);
  p->release_reference();
}

class RegistryDeletion : public ::testing::Test {
 protected:
  void SetUp() override {
    domain_ = host_.CreateDomain(1, 7);
    ASSERT_TRUE(host_.Link(domain_, 1));
    user_ = host_.Attach(domain_, 4, &recorder_);
    ASSERT_NE(user_, nullptr);
    // Drops whatever the set-up itself sent, so that the tests count their own PDUs from zero.
    host_.ClearOutgoing();
  }
  // The delete requests the user sent (their PDU types), once "RQMX" had
  // the time to route `expected` of them.
  std::vector<uint8_t> Sent(size_t expected) {
    // Waits for the expected number but returns everything that has gone out, so a surplus request
    // shows up in the comparison as well.
    if (expected > 0) {
      EXPECT_TRUE(host_.WaitOutgoing(expected));
    }
    std::vector<uint8_t> types;
    for (const auto& pdu : host_.Outgoing()) types.push_back(pdu[2]);
    return types;
  }
  // Flushes "RQMX": a marker PDU sent after the requests arrives after them.
  void Flush() {
    // The marker shows up as type 5 in the lists below. It is what makes "no request was sent"
    // testable: once it has arrived, a request posted earlier would be in the list before it. A
    // failed assertion leaves this helper and not the calling test.
    ASSERT_EQ(imcc_send_data_request(user_, 0, 4, 1, 0, 1, 1, 5, 0, 0, nullptr, reinterpret_cast<const uint8_t*>("m"),
                                     1),
              0);
  }

  mc_testing::CoreHost host_;
  MC_Domain* domain_ = nullptr;
  MC_User* user_ = nullptr;
  mc_testing::UserRecorder recorder_;
};

TEST_F(RegistryDeletion, DeleteKeySendsOneRequestOnlyWhenAsked) {
  for (int send : {1, 0}) {
    host_.ClearOutgoing();
    Root root;
    MC_Reg_Key* sess = Make(root, "/SESS4", 1025);
    // The handle sits on the top key alone. Deleting the key below it still reaches the server, so
    // the handle is looked up through the parents.
    sess->set_user_handle(user_);
    MC_Reg_Key* doc = Make(root, "/SESS4/doc", 1026);
    MC_Reg_Key* page = Make(root, "/SESS4/doc/page", 1027);
    Param(page, "p", (1027u << 16) | 1u);
    doc->set_component_word(5);
    // The parent held the one reference to this key. With the extra one, the count of 1 checked
    // further down proves that the parent's was given back exactly once.
    doc->add_reference();  // watch it past its parent's release
    doc->delete_key(send);
    EXPECT_EQ(doc->get_component_word(), 0u);
    EXPECT_EQ(doc->get_parent(), nullptr);
    EXPECT_EQ(root->get_key("/SESS4/doc"), nullptr) << send;
    EXPECT_EQ(root->get_key_by_id(1026), nullptr) << "the id table entry is cleared";
    EXPECT_EQ(root->get_key_by_id(1027), nullptr) << "and those of the keys below";
    EXPECT_EQ(root->get_object_by_id((1027u << 16) | 1u), nullptr);
    EXPECT_EQ(doc->get_ref_cnt(), 1);
    doc->release_reference();
    Flush();
    // One marker plus the request if it was asked for: two PDUs for send = 1, one for send = 0.
    // The key below and its parameter go without requests of their own.
    const std::vector<uint8_t> sent = Sent(1u + static_cast<size_t>(send));
    const std::vector<uint8_t> want =
        send ? std::vector<uint8_t>{MC_PDU_REG_DELETE_KEY_REQ, 5} : std::vector<uint8_t>{5};
    EXPECT_EQ(sent, want) << "send_request=" << send;
  }
}

TEST_F(RegistryDeletion, DeleteObjGoesThroughTheNearestUserHandle) {
  Root root;
  MC_Reg_Key* sess = Make(root, "/SESS4", 1025);
  MC_Reg_Key* page = Make(root, "/SESS4/page", 1026);
  MC_Reg_Parameter* lone = Param(page, "lone", (1026u << 16) | 1u);
  // Needed because the deletion drops the key's reference, and get_key() is read afterwards.
  lone->add_reference();
  lone->delete_obj(1);  // no user handle anywhere above: deleted locally only
  EXPECT_EQ(lone->get_key(), nullptr);
  EXPECT_EQ(root->get_object_by_id((1026u << 16) | 1u), nullptr);
  lone->release_reference();

  sess->set_user_handle(user_);
  // No extra reference is taken here, so the pointer must not be touched once delete_obj returns.
  Param(page, "p", (1026u << 16) | 2u)->delete_obj(1);
  Flush();
  // The first deletion must add nothing: a request for "lone" would stand ahead of these two in
  // the list.
  EXPECT_EQ(Sent(2), (std::vector<uint8_t>{MC_PDU_REG_DELETE_OBJ_REQ, 5}));
  EXPECT_EQ(root->get_object_by_id((1026u << 16) | 2u), nullptr);
}

}  // namespace mc_registry_test
