// The screen-share session's annotation registry driven by a peer: the
// input is a sequence of registry indications and confirms (key and object
// names, ids, edit data, sharer numbers all from the bytes) mixed with the
// component's own annotation calls. Names must parse or be refused, keys
// deleted by a peer must never be touched again, nothing may leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/screenshare/ss_session.h"
#include "platform/os/text_cut.h"

namespace {

// Reads past the end yield 0 and do not move the position, so callers need no length checks; a
// step cut short simply runs on with zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return pos_ < size_; }
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
  // A name: either a well-formed annotation name from the bytes or raw
  // bytes (bounded by the destination).
  void text(char* out, size_t capacity) {
    const uint8_t mode = u8();
    const uint8_t n = u8();
    if (mode % 3 == 0) {
      // The longest of these names does not fit an object name's field
      // (31 characters): the field keeps its start, as of a peer's name.
      char full[sizeof("/SESS5/ShAnnotation_255_255/Page2")];
      // The buffer takes its size from the longest possible result: two numbers of up to three
      // digits and a page from 0 to 2 make 33 characters plus the terminator. A longer format
      // needs a longer literal above.
      snprintf(full, sizeof(full), "/SESS5/ShAnnotation_%u_%u/Page%u", u8(), u8(), u8() % 3);
      platform::os::CopyCut(out, capacity, full);
      return;
    }
    if (mode % 3 == 1) {
      // Bit 0 of n picks the word. The first number is printed in decimal and the second in hex,
      // so 12 and 171 after an odd n give Annot12_ab.
      snprintf(out, capacity, "%s%u_%x", (n & 1) ? "Annot" : "Laser", u8(), u8());
      return;
    }
    size_t i = 0;
    // Stopping one short of the capacity leaves room for the terminator. The name also ends with
    // the input, and n of 0 gives an empty one.
    for (; i < n && i + 1 < capacity && more(); ++i) out[i] = static_cast<char>(u8());
    out[i] = '\0';
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Receives the session's callbacks, keeps no pointer or state, and answers with fixed values
// except for updates.
class NullComponent : public CSsSessionComponent {
 public:
  uint32_t SH_UpdateDocId(uint64_t, uint32_t) override { return 0; }
  uint32_t OnHandleSessionData(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint8_t) override { return 0; }
  uint32_t HandleAnnoAdd(uint64_t, MC_Reg_Edit*, uint32_t, const void*, uint32_t) override { return 0; }
  // Returning a bit of the sum keeps the reads from being optimised away and lets the answer vary
  // with the data: bytes 1 and 2 sum to 3 and return 1. With length 0 the pointer is never read.
  uint32_t HandleAnnoUpdate(uint64_t, const char*, const uint8_t* data, uint32_t length, uint32_t, uint32_t) override {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum += data[i];  // touches every byte handed over
    return sum & 1;
  }
  uint32_t HandleAnnoDelete(uint64_t, uint32_t, uint32_t) override { return 1; }
};

// Runs one operation: 0 to 6 hand the session a message as if received, 7 to 11 make the
// component's own calls. At least one byte is consumed each time, which is what ends the caller's
// loop. Records and their buffers are locals, valid only while handle_msg runs.
void Step(CSsSession* session, Reader* in) {
  const uint8_t op = in->u8();
  switch (op % 12) {
    case 0: {
      IMCC_Key_Indication ind = {};
      in->text(ind.key_name, sizeof(ind.key_name));
      // Key ids stay within 0 to 79 here and in the other operations, so a later step has a fair
      // chance of naming a key an earlier one introduced.
      ind.key_id = static_cast<uint16_t>(in->u8() % 80);
      session->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &ind);
      break;
    }
    case 1: {
      MC_Reg_Obj_Record records[2];
      MC_Reg_Obj_Record* list[2] = {&records[0], &records[1]};
      IMCC_Obj_Indication ind = {};
      in->text(ind.key_name, sizeof(ind.key_name));
      ind.key_id = static_cast<uint16_t>(in->u8() % 80);
      // One or two objects are announced, yet both records are filled, so the bytes consumed do
      // not depend on the count.
      ind.number_of_objects = static_cast<uint16_t>(1 + in->u8() % 2);
      for (MC_Reg_Obj_Record& r : records) {
        r.type = (in->u8() & 1) ? MC_REG_TYPE_EDIT : 0;
        in->text(r.name, sizeof(r.name));
        // The key id sits in the upper 16 bits and the object number below: key 5 with byte 3
        // gives 0x00050003. Edit updates and object deletions build ids the same way and so can
        // hit objects registered here.
        r.obj_id = (static_cast<uint32_t>(ind.key_id) << 16) | in->u8();
      }
      ind.objects = list;
      session->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
      break;
    }
    case 2: {
      // Holds 0 to 255 bytes. When empty, the data pointer may be null and goes out with length 0.
      std::vector<uint8_t> data(in->u8());
      for (uint8_t& b : data) b = in->u8();
      IMCC_Edit_Update update = {};
      update.edit_id = (static_cast<uint32_t>(in->u8() % 80) << 16) | in->u8();
      update.edit_data = data.data();
      update.edit_data_length = static_cast<uint32_t>(data.size());
      update.annotation_value = in->u8();
      session->handle_msg(IMCC_CB_EDIT_UPDATE_INDICATION, &update);
      break;
    }
    case 3: {
      IMCC_Deleted_Object del = {};
      in->text(del.key_name, sizeof(del.key_name));
      del.obj_id = (static_cast<uint32_t>(in->u8() % 80) << 16) | in->u8();
      session->handle_msg(IMCC_CB_DELETE_OBJ_INDICATION, &del);
      break;
    }
    case 4: {
      IMCC_Key_Record del = {};
      in->text(del.key_name, sizeof(del.key_name));
      del.key_id = static_cast<uint16_t>(in->u8() % 80);
      session->handle_msg(IMCC_CB_DELETE_KEY_INDICATION, &del);
      break;
    }
    case 5: {
      IMCC_Key_Confirm cfm = {};
      in->text(cfm.key_name, sizeof(cfm.key_name));
      cfm.key_id = static_cast<uint16_t>(in->u8() % 80);
      cfm.result = in->u8() % 20;
      session->handle_msg(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
      break;
    }
    case 6: {
      IMCC_Obj_Confirm_Entry entry = {};
      in->text(entry.obj_name, sizeof(entry.obj_name));
      // Unlike the other messages this takes a full 32-bit id, so its upper half need not agree
      // with the key id in the confirm.
      entry.obj_id = in->u32();
      entry.result = in->u8() % 22;
      IMCC_Obj_Confirm cfm = {};
      cfm.key_id = static_cast<uint16_t>(in->u8() % 80);
      cfm.number_of_objects = 1;
      cfm.objects = &entry;
      session->handle_msg(IMCC_CB_REGISTER_OBJ_CONFIRM, &cfm);
      break;
    }
    case 7: session->CreateRootKey(in->u8(), in->u8() % 80, in->u8()); break;
    case 8: session->CreateAnnotEdit(in->u8(), in->u8() % 2, in->u8()); break;
    case 9: session->OnAnnoBegin(in->u8(), in->u8() % 2); break;
    case 10: {
      // One sharer number serves all three calls, so the reload and the document lookup concern
      // the user just added.
      const uint64_t sharer = in->u8();
      session->AddAnnoUser(sharer);
      session->ReloadAnnoFromCache(sharer);
      session->GetDocId(sharer);
      break;
    }
    default:
      // Only remainder 11 gets here; a further byte chooses between deleting a single edit when
      // odd and dropping a root key when even.
      if (in->u8() & 1) {
        session->DeleteAnnotEdit(in->u8(), in->u8() % 2, in->u8());
      } else {
        session->DestoryRootKey(in->u8());
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Conference and session are made anew for each input, so keys and users do not pass from one to
  // the next through them.
  MC_Conference* conference = new MC_Conference(0, 0);
  conference->set_my_user_No(26);
  // The session holds this address, so the component must outlive it; the session is released
  // before the function returns.
  NullComponent component;
  CSsSession* session = new CSsSession(conference, &component);
  Reader in(data, size);
  while (in.more()) Step(session, &in);
  // Users are cleaned up while session and conference still exist. The session, built on the
  // conference, then goes first. Both are reference counted, hence a release rather than a delete.
  session->CleanAnnoUsers();
  session->release_reference();
  conference->release_reference();
  return 0;
}
