// Core PDU bodies: every class round-trips with a hint that bounds it,
// registry object records of every type, the confirms' result bytes and
// leading word, text bounds and short object tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/mcs/testing/mc_log_capture.h"

namespace mc_pdu_body_test {

// The stream starts with 16 bytes, fewer than several bodies need, so encoding also relies on it
// growing. cur_pos() marks how much was written.
std::vector<uint8_t> Encode(const MC_Pdu& body) {
  MC_Byte_Stream out(16);
  body.encode(&out);
  return std::vector<uint8_t>(out.data(), out.data() + out.cur_pos());
}

// The stream reads the vector's own storage, and a decoded body may keep pointers into it. The
// caller must keep the vector alive and unchanged for as long as it uses the body.
void Decode(std::vector<uint8_t>& bytes, MC_Pdu* body) {
  MC_Byte_Stream in(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  body->decode(&in);
}

// Fills in just the fields that a record of the given type carries and leaves the others at zero.
// A value in a field that is not on the wire would be lost in the round trip.
MC_Reg_Obj_Record* Record(uint8_t type, const char* name, uint8_t flags) {
  MC_Reg_Obj_Record* r = new MC_Reg_Obj_Record();
  r->type = type;
  strcpy(r->name, name);
  r->owner = 0x01020304;
  r->obj_id = 0x0A0B0C0D;
  r->flags = flags;
  // The extra word travels only when its flag is set, so value and flag have to agree.
  r->extra = (flags & MC_REG_OBJECT_FLAG_EXTRA) ? 0x55667788 : 0;
  if (type == 0 || type == 11) {
    r->data_length = 5;
    r->data = new uint8_t[5]{1, 2, 3, 4, 5};
  }
  if (type == 1) {
    r->text_kind = 1;
    r->text_value = 0xDEADBEEF;
    strcpy(r->text, "a type-one text");
  }
  // Type 5 is the one type here with both a 16-bit and a 32-bit value. Type 7 gets nothing beyond
  // the common fields.
  r->value16 = (type == 3 || type == 5 || type == 6 || type == 9) ? 0x1234 : 0;
  r->value32 = type == 5 ? 0x89ABCDEF : 0;
  if (type == 10) {
    r->byte_a = 0xA0;
    r->byte_b = 0xB0;
  }
  return r;
}

// Every class, populated, encodes within its hint and decodes to a body
// that encodes to the same bytes.
TEST(MCPduBodyTest, EveryClassRoundTripsWithinItsHint) {
  // Declared before the cases, so it is still there when the bodies pointing at it are destroyed.
  const uint8_t blob[6] = {9, 8, 7, 6, 5, 4};
  const uint8_t types[] = {0, 1, 3, 5, 6, 7, 9, 10, 11};
  struct Case {
    const char* name;
    std::unique_ptr<MC_Pdu> body;
    std::unique_ptr<MC_Pdu> fresh;
  };
  std::vector<Case> cases;
  // Takes ownership of both raw pointers. The body is the populated one, and fresh must be a new
  // object of the same class.
  auto add = [&cases](const char* name, MC_Pdu* body, MC_Pdu* fresh) {
    cases.push_back({name, std::unique_ptr<MC_Pdu>(body), std::unique_ptr<MC_Pdu>(fresh)});
  };
  auto* join = new IMCC_Pdu_Channel_Join_Req();
  join->channel_id = 65;
  add("join req", join, new IMCC_Pdu_Channel_Join_Req());
  auto* cfm = new IMCC_Pdu_Channel_Join_Cfm();
  cfm->result = 3;
  cfm->requested_channel_id = 0;
  cfm->assigned_channel_id = 200;
  add("join cfm", cfm, new IMCC_Pdu_Channel_Join_Cfm());
  auto* leave = new IMCC_Pdu_Channel_Leave_Ind();
  leave->channel_id = 7;
  add("leave", leave, new IMCC_Pdu_Channel_Leave_Ind());
  auto* key_cfm = new IMCC_Pdu_Reg_Register_Key_Cfm();
  strcpy(key_cfm->key_name, "doc.page");
  key_cfm->permission = 2;
  key_cfm->monitor_channel = 9;
  key_cfm->owner_node_id = 0x11223344;
  key_cfm->key_id = 0x5566;
  key_cfm->result = 4;
  add("key cfm", key_cfm, new IMCC_Pdu_Reg_Register_Key_Cfm());
  auto* del_key = new IMCC_Pdu_Reg_Delete_Key_Req();
  strcpy(del_key->key_name, "k");
  del_key->key_id = 77;
  add("delete key", del_key, new IMCC_Pdu_Reg_Delete_Key_Req());
  auto* obj_cfm = new IMCC_Pdu_Reg_Register_Obj_Cfm();
  strcpy(obj_cfm->key_name, "registry");
  obj_cfm->key_id = 12;
  // The elements of types are single bytes, so sizeof gives their number, 9. The objects and
  // results arrays have to be that long too.
  obj_cfm->number_of_objects = sizeof(types);
  obj_cfm->objects = new MC_Reg_Obj_Record*[sizeof(types)];
  obj_cfm->results = new uint8_t[sizeof(types)];
  for (uint32_t i = 0; i < sizeof(types); ++i) {
    // Odd positions get the extra word, which are types 1, 5, 7 and 10 in this list. The even ones
    // go without, so the decoder must decide record by record whether to read it.
    obj_cfm->objects[i] = Record(types[i], "obj", i % 2 ? MC_REG_OBJECT_FLAG_EXTRA | 1 : 2);
    // Results run from 1 to 9, all different, so a table read one place off cannot pass.
    obj_cfm->results[i] = static_cast<uint8_t>(i + 1);
  }
  add("object cfm, records 0 1 3 5 6 7 9 10 11", obj_cfm, new IMCC_Pdu_Reg_Register_Obj_Cfm());
  auto* del_obj = new IMCC_Pdu_Reg_Delete_Obj_Req();
  strcpy(del_obj->key_name, "kk");
  del_obj->key_id = 3;
  strcpy(del_obj->obj_name, "oo");
  del_obj->obj_id = 0xFFFFFFFF;
  add("delete obj", del_obj, new IMCC_Pdu_Reg_Delete_Obj_Req());
  // The object type selects the width of the data length field: 16 bits for type 0 and 32 bits for
  // the long data type. Both layouts need a case.
  for (uint8_t obj_type : {uint8_t{0}, MC_PARAMETER_TYPE_LONG_DATA}) {
    auto* param = new IMCC_Pdu_Parameter_Update_Req_New();
    param->key_name = reinterpret_cast<const uint8_t*>("key");
    param->key_name_length = 3;
    param->key_id = 8;
    param->obj_num = 2;
    param->obj_type = obj_type;
    param->obj_name = reinterpret_cast<const uint8_t*>("nm");
    param->obj_name_length = 2;
    param->data = blob;
    param->data_length = 6;
    add(obj_type == 0 ? "parameter, 16-bit data" : "parameter, 32-bit data", param,
        new IMCC_Pdu_Parameter_Update_Req_New());
  }
  auto* old_param = new IMCC_Pdu_Parameter_Update_Req();
  old_param->parameter_id = 0x31323334;
  old_param->data = blob;
  old_param->data_length = 6;
  add("older parameter", old_param, new IMCC_Pdu_Parameter_Update_Req());
  auto* edit = new IMCC_Pdu_Edit_Update_Req();
  edit->edit_id = 1;
  edit->begin_pos = 2;
  edit->end_pos = 3;
  edit->edit_data = blob;
  edit->edit_data_length = 6;
  add("edit", edit, new IMCC_Pdu_Edit_Update_Req());
  auto* ka = new IMCC_Pdu_Keep_Alive_Req();
  ka->payload_length = 4;
  memcpy(ka->payload, blob, 4);
  add("keep-alive", ka, new IMCC_Pdu_Keep_Alive_Req());

  for (Case& c : cases) {
    std::vector<uint8_t> bytes = Encode(*c.body);
    // The hint is an upper bound, not an exact size, so a shorter encoding is fine.
    EXPECT_LE(bytes.size(), c.body->get_length()) << c.name;
    // The decoded body is encoded again while bytes is still in scope, as its data blocks may
    // point there.
    Decode(bytes, c.fresh.get());
    EXPECT_EQ(Encode(*c.fresh), bytes) << c.name;
    EXPECT_EQ(c.fresh->get_length(), c.body->get_length()) << c.name;
  }
  // Index 5 is the object confirm because it was the sixth case added. A case inserted before it
  // would make this cast wrong.
  auto* decoded = static_cast<IMCC_Pdu_Reg_Register_Obj_Cfm*>(cases[5].fresh.get());
  ASSERT_EQ(decoded->number_of_objects, sizeof(types));
  EXPECT_EQ(decoded->objects[1]->text_value, 0xDEADBEEFu);
  EXPECT_EQ(decoded->objects[1]->extra, 0x55667788u);
  // Position 8 holds type 11, the last record. Reaching it with its five bytes intact shows that
  // the eight records before it were consumed at their exact lengths.
  EXPECT_EQ(decoded->objects[8]->data_length, 5u);
  EXPECT_EQ(decoded->objects[8]->data[4], 5);
  EXPECT_EQ(decoded->results[8], 9);
}

TEST(MCPduBodyTest, ConfirmsReadResultsPerObjectAndSkipTheServersWord) {
  // Key confirm as received: a word the receiver skips, then the fields.
  std::vector<uint8_t> key_cfm = {0xEE, 0xEE, 0xEE, 0xEE, 0, 1, 'k', 1, 2, 0, 0, 0, 3, 0, 9, 6};
  // The factory picks the class from the PDU type, which is what makes the static_cast below
  // valid.
  std::unique_ptr<MC_Pdu> body(mc_create_body(MC_PDU_REG_REGISTER_KEY_CFM));
  Decode(key_cfm, body.get());
  auto* k = static_cast<IMCC_Pdu_Reg_Register_Key_Cfm*>(body.get());
  EXPECT_STREQ(k->key_name, "k");
  // After the skipped word come the name length 0, 1 and 'k', then two single bytes, the owner 0,
  // 0, 0, 3, the key id 0, 9 and the result 6. Without the skip all of these would be read four
  // bytes too early.
  EXPECT_EQ(k->owner_node_id, 3u);
  EXPECT_EQ(k->key_id, 9);
  EXPECT_EQ(k->result, 6);

  // Object confirm with two type-7 records and only one result byte: the
  // second result reads 0.
  std::vector<uint8_t> obj_cfm = {0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0, 5, 0, 2};
  for (int i = 0; i < 2; ++i) {
    // Thirteen bytes: the type, a two-byte name length, the name "x", the owner, the object id and
    // the flags.
    const uint8_t record[] = {7, 0, 1, 'x', 0, 0, 0, 1, 0, 0, 0, 2, 0};
    obj_cfm.insert(obj_cfm.end(), record, record + sizeof(record));
  }
  // Results follow after the last record, one byte per object, and are not mixed in with the
  // records.
  obj_cfm.push_back(0x42);
  std::unique_ptr<MC_Pdu> ob(mc_create_body(MC_PDU_REG_REGISTER_OBJ_CFM));
  Decode(obj_cfm, ob.get());
  auto* o = static_cast<IMCC_Pdu_Reg_Register_Obj_Cfm*>(ob.get());
  EXPECT_EQ(o->key_id, 5);
  ASSERT_EQ(o->number_of_objects, 2);
  EXPECT_EQ(o->results[0], 0x42);
  EXPECT_EQ(o->results[1], 0);
}

// A name of 511 characters is kept, while one of 512 is dropped whole and not cut, leaving an
// empty string.
TEST(MCPduBodyTest, KeyNameBoundsAndShortObjectTables) {
  struct Case {
    uint16_t length;
    bool accepted;
  };
  for (Case c : {Case{511, true}, Case{512, false}}) {
    // The length goes high byte first, so 511 is written as 0x01, 0xFF.
    std::vector<uint8_t> wire = {static_cast<uint8_t>(c.length >> 8), static_cast<uint8_t>(c.length)};
    wire.insert(wire.end(), c.length, 'n');
    IMCC_Pdu_Reg_Retrieve_Key_Req body;
    Decode(wire, &body);
    EXPECT_EQ(strlen(body.key_name), c.accepted ? c.length : 0u) << c.length;
  }

  mc_testing::LogCapture capture;
  std::vector<uint8_t> wire = {0, 2, 'k', 'n', 0, 33, 0, 5};
  wire.insert(wire.end(), 49, 7);  // five records need at least 50
  IMCC_Pdu_Reg_Register_Obj_Req req;
  Decode(wire, &req);
  // The count is checked against the remaining bytes before a record is read. The refused table
  // leaves a zero count and a null pointer, so code that loops over the count touches nothing.
  EXPECT_EQ(req.number_of_objects, 0);
  EXPECT_EQ(req.objects, nullptr);
  const auto lines = capture.Matching("IMCC_Pdu_Reg_Register_Obj_Req::decode len is not enough=. key_id=");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.rfind("IMCC_Pdu_Reg_Register_Obj_Req::decode len is not enough=. key_id=33", 0), 0u);

  // Records running out before the count: the ones read are kept.
  std::vector<uint8_t> partial = {0, 0, 0, 1, 0, 3};
  // Two records of 12 bytes and a tail of 9 leave 33 bytes for a count of 3. That passes the check
  // of 10 bytes per record, so the shortage shows up only while reading the third.
  for (int i = 0; i < 2; ++i) {
    const uint8_t record[] = {7, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0};
    partial.insert(partial.end(), record, record + sizeof(record));
  }
  partial.insert(partial.end(), 9, 0);  // under one record's least bytes
  IMCC_Pdu_Reg_Register_Obj_Req kept;
  Decode(partial, &kept);
  // The count is lowered from 3 to the number of records really read, so the objects array can be
  // walked by it. The log line still shows the count that was sent.
  ASSERT_EQ(kept.number_of_objects, 2);
  EXPECT_EQ(kept.objects[1]->obj_id, 2u);
  EXPECT_EQ(capture.Count("IMCC_Pdu_Reg_Register_Obj_Req::decode decode_reg_object failed. key_id=1, key_name=, number_of_objects=3, i=2"), 1u);
}

TEST(MCPduBodyTest, BlocksPastTheEndBecomeEmptyAndNeverPointOutside) {
  struct Case {
    const char* name;
    uint8_t type;
    std::vector<uint8_t> wire;
  };
  // The edit claims 256 bytes with one left, and the key name claims 50 with one left. The last
  // case has empty names, object type 12 and a claimed length of 0x7FFFFFFF, again with a single
  // byte behind it.
  const Case cases[] = {
      {"edit data longer than the body", MC_PDU_EDIT_UPDATE,
       {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 0, 0xAA}},
      {"parameter key name longer than the body", MC_PDU_PARAMETER_UPDATE, {0, 50, 'a'}},
      {"parameter 32-bit data longer than the body", MC_PDU_PARAMETER_UPDATE,
       {0, 0, 0, 1, 0, 1, 12, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 1}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> wire = c.wire;
    std::unique_ptr<MC_Pdu> body(mc_create_body(c.type));
    Decode(wire, body.get());
    if (c.type == MC_PDU_EDIT_UPDATE) {
      auto* e = static_cast<IMCC_Pdu_Edit_Update_Req*>(body.get());
      EXPECT_EQ(e->edit_data_length, 0u) << c.name;
      EXPECT_EQ(e->edit_data, nullptr) << c.name;
      // The fields in front of the bad block keep their values. Only the block itself becomes
      // empty.
      EXPECT_EQ(e->end_pos, 3u) << c.name;
    } else {
      auto* p = static_cast<IMCC_Pdu_Parameter_Update_Req_New*>(body.get());
      EXPECT_EQ(p->key_name_length + p->data_length, 0u) << c.name;
      EXPECT_EQ(p->data, nullptr) << c.name;
    }
  }
}

}  // namespace mc_pdu_body_test
