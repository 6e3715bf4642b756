// Registry PDU bodies and the registry object record.
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_result.h"

namespace {

// Counts the bytes before the terminator, so the names and texts measured here must be
// null-terminated. An empty one adds 0 and leaves just the caller's constant.
uint32_t reg_text_length(const char* text) { return static_cast<uint32_t>(strlen(text)); }

// A data block of a record: a 32-bit length and the bytes, copied when all
// are there (otherwise none and length 0).
void read_record_data(MC_Byte_Stream* s, MC_Reg_Obj_Record* record) {
  const uint32_t length = s->read_u32();
  // The length comes from the stream, so it is checked before the allocation: a length of 500 with
  // 40 bytes left allocates nothing and leaves the record without data.
  if (length == 0 || length > s->remaining()) return;
  record->data = new (std::nothrow) uint8_t[length];
  if (record->data == nullptr) {
    // Passes over a block that cannot be stored, so that whatever follows it is still read from
    // its right place.
    s->skip(length);
    return;
  }
  s->read(record->data, length);
  record->data_length = length;
}

// Reads the part whose layout depends on the type, which the caller must have set before. Order
// and widths have to mirror the switch in encode_reg_object; an unlisted type has no such part and
// reads nothing.
void read_record_fields(MC_Byte_Stream* s, MC_Reg_Obj_Record* r) {
  switch (r->type) {
    case 0:
    case 11:
      read_record_data(s, r);
      break;
    case 1:
      r->text_kind = s->read_u8();
      r->text_value = s->read_u32();
      s->read_string(r->text, MC_OBJ_TEXT_CAPACITY);
      break;
    case 3:
      // Type 3 carries the flags twice, and this byte replaces the one from the common part.
      // Whether extra is present was already decided by the first.
      r->flags = s->read_u8();
      r->value16 = s->read_u16();
      break;
    case 5:
      r->value16 = s->read_u16();
      r->value32 = s->read_u32();
      break;
    case 6:
    case 9:
      r->value16 = s->read_u16();
      break;
    case 10:
      r->byte_a = s->read_u8();
      r->byte_b = s->read_u8();
      break;
    default:
      break;
  }
}

}  // namespace

// Adds a constant per type to the variable sizes: type 0 with a name of 2 characters and 10 data
// bytes gives 2 + 10 + 22 = 34. Types 0 and 11 are encoded alike but add different constants, so
// their cases cannot be merged.
uint32_t MC_Reg_Obj_Record::get_length() const {
  const uint32_t name_length = reg_text_length(name);
  switch (type) {
    case 0: return name_length + data_length + 22;
    case 1: return name_length + reg_text_length(text) + 32;
    case 3:
    case 5: return name_length + 26;
    case 6:
    case 9: return name_length + 24;
    case 10: return name_length + 28;
    case 11: return name_length + data_length + 24;
    default: return name_length + 20;
  }
}

// The caller owns the returned record. Null means no memory, and then nothing has been read from
// the stream. A data block that could not be kept is not reported; its record comes back with
// data_length 0.
MC_Reg_Obj_Record* decode_reg_object(MC_Byte_Stream* s) {
  MC_Reg_Obj_Record* r = new (std::nothrow) MC_Reg_Obj_Record();
  if (r == nullptr) return nullptr;
  r->type = s->read_u8();
  s->read_string(r->name, MC_OBJ_NAME_CAPACITY);
  r->owner = s->read_u32();
  r->obj_id = s->read_u32();
  r->flags = s->read_u8();
  // The field exists in the stream only when the flag bit is set, so the flags must be read first.
  // The encoder tests the same bit.
  if (r->flags & MC_REG_OBJECT_FLAG_EXTRA) r->extra = s->read_u32();
  read_record_fields(s, r);
  return r;
}

void encode_reg_object(const MC_Reg_Obj_Record* r, MC_Byte_Stream* s) {
  if (r == nullptr) return;
  s->write_u8(r->type);
  s->write_string(r->name);
  s->write_u32(r->owner);
  s->write_u32(r->obj_id);
  s->write_u8(r->flags);
  if (r->flags & MC_REG_OBJECT_FLAG_EXTRA) s->write_u32(r->extra);
  switch (r->type) {
    case 0:
    case 11:
      // A missing block forces length 0 whatever data_length holds, so the length does not
      // announce bytes that are not written.
      s->write_u32(r->data != nullptr ? r->data_length : 0);
      if (r->data != nullptr) s->write(r->data, r->data_length);
      break;
    case 1:
      s->write_u8(r->text_kind);
      // Other kinds send 0 instead of leaving the field out, because the decoder reads these four
      // bytes for each record of type 1.
      s->write_u32(r->text_kind == 1 ? r->text_value : 0);
      s->write_string(r->text);
      break;
    case 3:
      s->write_u8(r->flags);
      s->write_u16(r->value16);
      break;
    case 5:
      s->write_u16(r->value16);
      s->write_u32(r->value32);
      break;
    case 6:
    case 9:
      s->write_u16(r->value16);
      break;
    case 10:
      s->write_u8(r->byte_a);
      s->write_u8(r->byte_b);
      break;
    default:
      break;
  }
}

void IMCC_Pdu_Reg_Register_Key_Req::encode(MC_Byte_Stream* s) const {
  s->write_string(key_name);
  s->write_u8(permission);
  s->write_u8(monitor_channel);
  s->write_u32(owner_node_id);
}

void IMCC_Pdu_Reg_Register_Key_Req::decode(MC_Byte_Stream* s) {
  s->read_string(key_name, MC_KEY_NAME_CAPACITY);
  permission = s->read_u8();
  monitor_channel = s->read_u8();
  owner_node_id = s->read_u32();
}

uint32_t IMCC_Pdu_Reg_Register_Key_Req::get_length() const { return reg_text_length(key_name) + 14; }

void IMCC_Pdu_Reg_Register_Key_Ind::encode(MC_Byte_Stream* s) const {
  // The three key bodies extend each other: the indication is the request plus key_id, and the
  // confirm is the indication plus the result. A field added to the request therefore shifts all
  // three.
  IMCC_Pdu_Reg_Register_Key_Req::encode(s);
  s->write_u16(key_id);
}

void IMCC_Pdu_Reg_Register_Key_Ind::decode(MC_Byte_Stream* s) {
  IMCC_Pdu_Reg_Register_Key_Req::decode(s);
  key_id = s->read_u16();
}

void IMCC_Pdu_Reg_Register_Key_Cfm::encode(MC_Byte_Stream* s) const {
  IMCC_Pdu_Reg_Register_Key_Ind::encode(s);
  s->write_u8(result);
}

void IMCC_Pdu_Reg_Register_Key_Cfm::decode(MC_Byte_Stream* s) {
  // The optional leading word is passed over unread, so lead_word has to be set before decode is
  // called.
  if (lead_word) s->skip(4);
  IMCC_Pdu_Reg_Register_Key_Ind::decode(s);
  result = s->read_u8();
}

uint32_t IMCC_Pdu_Reg_Retrieve_Key_Req::get_length() const { return reg_text_length(key_name) + 2; }

void IMCC_Pdu_Reg_Delete_Key_Req::encode(MC_Byte_Stream* s) const {
  IMCC_Pdu_Reg_Retrieve_Key_Req::encode(s);
  s->write_u16(key_id);
}

void IMCC_Pdu_Reg_Delete_Key_Req::decode(MC_Byte_Stream* s) {
  IMCC_Pdu_Reg_Retrieve_Key_Req::decode(s);
  key_id = s->read_u16();
}

// Deletes the records and then the pointer array; empty slots are harmless to delete. Pointer and
// count are reset together, so a second call does nothing.
void IMCC_Pdu_Reg_Register_Obj_Req::free_objects() {
  if (objects != nullptr) {
    for (uint32_t i = 0; i < number_of_objects; ++i) delete objects[i];
    delete[] objects;
  }
  objects = nullptr;
  number_of_objects = 0;
}

uint32_t IMCC_Pdu_Reg_Register_Obj_Req::get_length() const {
  uint32_t length = reg_text_length(key_name) + 16;
  for (uint32_t i = 0; objects != nullptr && i < number_of_objects; ++i) {
    if (objects[i] != nullptr) length += objects[i]->get_length();
  }
  return length;
}

void IMCC_Pdu_Reg_Register_Obj_Req::encode(MC_Byte_Stream* s) const {
  s->write_string(key_name);
  s->write_u16(key_id);
  // Empty slots are not encoded, so the count written must leave them out: the slots A, null, B
  // announce 2 records. number_of_objects here would make the decoder expect a third.
  uint16_t present = 0;
  for (uint32_t i = 0; objects != nullptr && i < number_of_objects; ++i) present += objects[i] != nullptr;
  s->write_u16(present);
  for (uint32_t i = 0; objects != nullptr && i < number_of_objects; ++i) encode_reg_object(objects[i], s);
}

void IMCC_Pdu_Reg_Register_Obj_Req::decode(MC_Byte_Stream* s) {
  // Lets one PDU be decoded repeatedly, and makes each early return below leave an empty list.
  free_objects();
  s->read_string(key_name, MC_KEY_NAME_CAPACITY);
  key_id = s->read_u16();
  const uint16_t count = s->read_u16();
  if (count == 0) return;
  const uint32_t left = s->remaining();
  // Bounds the announced count before it sizes an allocation. If the bytes left hold at most 3
  // records of minimum size, a count of 4 is refused.
  if (left / MC_REG_OBJECT_MIN_BYTES < count) {
    MC_LOG(MC_LOG_ERROR) << "IMCC_Pdu_Reg_Register_Obj_Req::decode len is not enough=. key_id=" << key_id
                         << ", key_name=" << key_name << ", number_of_objects=" << count
                         << ", len=" << left;
    return;
  }
  objects = new (std::nothrow) MC_Reg_Obj_Record*[count]();
  if (objects == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "IMCC_Pdu_Reg_Register_Obj_Req::decode new failed. key_id=" << key_id
                         << ", key_name=" << key_name << ", number_of_objects=" << count << ", len=" << left;
    return;
  }
  uint16_t kept = 0;
  // The room is checked again for each record, since a record longer than the minimum uses up
  // bytes the first check had counted for later ones. If 5 are announced and 3 decoded, those 3
  // are kept and number_of_objects becomes 3.
  while (kept < count && s->remaining() >= MC_REG_OBJECT_MIN_BYTES) {
    MC_Reg_Obj_Record* record = decode_reg_object(s);
    if (record == nullptr) break;
    objects[kept++] = record;
  }
  number_of_objects = kept;
  if (kept < count) {
    MC_LOG(MC_LOG_ERROR) << "IMCC_Pdu_Reg_Register_Obj_Req::decode decode_reg_object failed. key_id=" << key_id
                         << ", key_name=" << key_name << ", number_of_objects=" << count << ", i=" << kept
                         << ", len=" << s->remaining();
  }
}

void IMCC_Pdu_Reg_Register_Obj_Cfm::encode(MC_Byte_Stream* s) const {
  IMCC_Pdu_Reg_Register_Obj_Req::encode(s);
  for (uint32_t i = 0; objects != nullptr && i < number_of_objects; ++i) {
    // Writes one byte for each record the request body encoded, skipping the same empty slots, so
    // results and records stay paired. Without a result array each record gets 0.
    if (objects[i] != nullptr) s->write_u8(results != nullptr ? results[i] : 0);
  }
}

void IMCC_Pdu_Reg_Register_Obj_Cfm::decode(MC_Byte_Stream* s) {
  // Results of an earlier decode must go first, because the request body below replaces the object
  // list they belong to.
  delete[] results;
  results = nullptr;
  if (lead_word) s->skip(4);
  IMCC_Pdu_Reg_Register_Obj_Req::decode(s);
  if (number_of_objects == 0) return;
  // Sized by the records actually kept, so results[i] belongs to objects[i].
  results = new (std::nothrow) uint8_t[number_of_objects]();
  if (results == nullptr) return;
  for (uint32_t i = 0; i < number_of_objects; ++i) results[i] = s->read_u8();
}

uint32_t IMCC_Pdu_Reg_Retrieve_Obj_Req::get_length() const {
  return reg_text_length(key_name) + reg_text_length(obj_name) + 8;
}

void IMCC_Pdu_Reg_Retrieve_Obj_Req::encode(MC_Byte_Stream* s) const {
  s->write_string(key_name);
  s->write_u16(key_id);
  s->write_string(obj_name);
}

void IMCC_Pdu_Reg_Retrieve_Obj_Req::decode(MC_Byte_Stream* s) {
  s->read_string(key_name, MC_KEY_NAME_CAPACITY);
  key_id = s->read_u16();
  s->read_string(obj_name, MC_OBJ_NAME_CAPACITY);
}

void IMCC_Pdu_Reg_Delete_Obj_Req::encode(MC_Byte_Stream* s) const {
  IMCC_Pdu_Reg_Retrieve_Obj_Req::encode(s);
  s->write_u32(obj_id);
}

void IMCC_Pdu_Reg_Delete_Obj_Req::decode(MC_Byte_Stream* s) {
  IMCC_Pdu_Reg_Retrieve_Obj_Req::decode(s);
  obj_id = s->read_u32();
}
