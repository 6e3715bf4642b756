// An independent reader and writer of core PDUs, written from the format's
// tables alone: a field list per body (kind and value), a header parser and
// a serializer that share nothing with the library. Random PDUs of every
// type and header option written by the library are read here field by
// field, and PDUs written here are decoded by the library.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_result.h"

namespace mc_pdu_independent_test {

// ---- the independent side ------------------------------------------------

// b 8 bits, w 16, d 32, q 64, t text (16-bit length), T block (32-bit
// length), r the rest of the body.
struct Field {
  // The kind is part of equality, so the same bytes under a 16-bit length and under a 32-bit
  // length compare unequal. Integers use value and leave bytes empty; texts, blocks and the rest
  // use bytes and leave value at 0.
  char kind;
  uint64_t value;
  std::string bytes;
  bool operator==(const Field& o) const { return kind == o.kind && value == o.value && bytes == o.bytes; }
};
using Fields = std::vector<Field>;

// gtest finds this by argument-dependent lookup and prints a mismatch with it. Content is reduced
// to its size, so a five-letter text shows as t:0:5, and two texts of equal length but different
// letters look alike in the output.
std::ostream& operator<<(std::ostream& os, const Field& f) {
  return os << f.kind << ':' << f.value << ':' << f.bytes.size();
}

Field Int(char kind, uint64_t v) { return Field{kind, v, std::string()}; }
Field Text(char kind, const std::string& s) { return Field{kind, 0, s}; }

// Writes the most significant byte first: 0x1234 with width 2 gives 0x12, 0x34. Bits above the
// width are dropped, so the caller must pass a value that fits.
void PutInt(std::string* out, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The inverse of Cursor::Read: lengths are taken from the bytes, never from value. A 't' field can
// describe at most 65535 bytes; the longest one generated here is the 511-letter key.
void Put(std::string* out, const Fields& fields) {
  for (const Field& f : fields) {
    switch (f.kind) {
      case 'b': PutInt(out, f.value, 1); break;
      case 'w': PutInt(out, f.value, 2); break;
      case 'd': PutInt(out, f.value, 4); break;
      case 'q': PutInt(out, f.value, 8); break;
      case 't': PutInt(out, f.bytes.size(), 2); *out += f.bytes; break;
      case 'T': PutInt(out, f.bytes.size(), 4); *out += f.bytes; break;
      // Kind 'r' goes out without a length, so it can only be the last field of a body; a reader
      // finds its end from the end of the PDU.
      default: *out += f.bytes; break;
    }
  }
}

// Holds a reference to the string, which must outlive the cursor. A read that would pass the end
// returns 0 or an empty string, leaves the position where it was and clears ok. Nothing sets ok
// again, so one check after a whole run of reads is enough.
struct Cursor {
  const std::string& s;
  size_t at;
  bool ok = true;
  uint64_t Take(int width) {
    if (at + width > s.size()) { ok = false; return 0; }
    uint64_t v = 0;
    // The cast to uint8_t matters where char is signed: a byte such as 0xF0 would otherwise be
    // sign-extended and overwrite the higher bytes already gathered in v.
    for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<uint8_t>(s[at++]);
    return v;
  }
  std::string Bytes(size_t n) {
    if (at + n > s.size()) { ok = false; return std::string(); }
    std::string r = s.substr(at, n);
    at += n;
    return r;
  }
  Field Read(char kind) {
    switch (kind) {
      case 'b': return Int('b', Take(1));
      case 'w': return Int('w', Take(2));
      case 'd': return Int('d', Take(4));
      case 'q': return Int('q', Take(8));
      // The length is consumed by the inner Take before Bytes runs, so the position already stands
      // on the first content byte.
      case 't': return Text('t', Bytes(Take(2)));
      case 'T': return Text('T', Bytes(Take(4)));
      default: return Text('r', Bytes(s.size() - at));
    }
  }
  void Read(const char* kinds, Fields* f) {
    for (const char* k = kinds; *k; ++k) f->push_back(Read(*k));
  }
};

// Reads one registry object record: a common prefix, an optional extra word, then a part chosen by
// the record type. The number of fields varies, from 5 for type 7 without the extra word up to 9
// for type 1 with it.
void ReadRecord(Cursor& c, Fields* f) {
  const uint8_t type = static_cast<uint8_t>(c.Take(1));
  f->push_back(Int('b', type));
  c.Read("tddb", f);
  // The last field read is the flags byte. Bit 0x08 announces the extra word, which sits before
  // the part that depends on the type, so it must be taken first.
  if (f->back().value & 0x08) f->push_back(c.Read('d'));
  switch (type) {
    case 0: case 11: c.Read("T", f); break;
    case 1: c.Read("bdt", f); break;
    case 3: c.Read("bw", f); break;
    case 5: c.Read("wd", f); break;
    case 6: case 9: c.Read("w", f); break;
    case 10: c.Read("bb", f); break;
    // Other record types end after the common prefix and the optional extra word.
    default: break;
  }
}

// Appends fields in wire order, the same order Gen::Body, ToLibrary and FromLibrary use. The four
// must change together, since they refer to fields by position. The cursor is left just past the
// body so the caller can check for left-over bytes.
Fields ReadBody(uint8_t type, Cursor& c) {
  Fields f;
  switch (type) {
    case 136: case 138: c.Read("b", &f); break;
    case 137: c.Read("bbb", &f); break;
    case 161: c.Read("tbbd", &f); break;
    case 163: c.Read("tbbdw", &f); break;
    case 162: c.Read("tbbdwb", &f); break;
    case 166: case 167: c.Read("tw", &f); break;
    case 168: case 169: case 170: {
      c.Read("tww", &f);
      // The second 'w' of the three fields just read is the object count. It has to be saved now,
      // because back() changes as records are appended.
      const uint64_t n = f.back().value;
      for (uint64_t i = 0; i < n; ++i) ReadRecord(c, &f);
      // The result bytes form a separate run after the last record, one per object, and are not
      // interleaved with the records. With two objects the order is record, record, result,
      // result.
      if (type == 169) for (uint64_t i = 0; i < n; ++i) f.push_back(c.Read('b'));
      break;
    }
    case 173: case 174: c.Read("twtd", &f); break;
    // Field 3 is the object type byte, and it decides the width of the data length that follows:
    // type 12 has a 32-bit length, other types a 16-bit one.
    case 200: c.Read("twwbt", &f); f.push_back(c.Read(f[3].value == 12 ? 'T' : 't')); break;
    case 203: case 223: c.Read("dddT", &f); break;
    default: c.Read("r", &f); break;
  }
  return f;
}

// Optional parts that a PDU lacks keep their zero defaults, which lets the tests compare dest or
// high with 0 without looking at the flags first.
struct Header {
  uint8_t b0 = 0, flags = 0, type = 0, channel = 0, cls = 0;
  uint32_t sender = 0, dest = 0, high = 0, seq = 0;
  uint16_t ext_type = 0;
  std::string ext;
  size_t user_offset = 0;
  uint64_t share = 0;
  uint32_t doc = 0, page = 0, word3 = 0;
  uint64_t producer = 0;
  size_t body = 0;
};

// The fixed part is 20 bytes. Options follow in the order of the tests below, which is not the
// order of their bits. With flags 0x31, dest is at offset 20, the sequence number at 24 and the
// rest starts at 28. Returns false if a read ran past the end.
bool ParseHeader(const std::string& s, Header* h) {
  Cursor c{s, 0};
  h->b0 = c.Take(1); h->flags = c.Take(1); h->type = c.Take(1); h->channel = c.Take(1);
  h->sender = c.Take(4);
  c.Take(8);
  h->cls = c.Take(1);
  c.Take(3);
  if (h->flags & 0x10) h->dest = c.Take(4);
  if (h->flags & 0x80) h->high = c.Take(4);
  if (h->flags & 0x20) h->seq = c.Take(4);
  if (h->flags & 0x40) {
    h->ext_type = c.Take(2);
    // The stored extension length counts its own two bytes and the two bytes of the type, so 4 is
    // taken off: a stored 10 means 6 bytes of data.
    h->ext = c.Bytes(c.Take(2) - 4);
  }
  h->user_offset = c.at;
  // These two types carry a share header between the options and the body: 20 bytes, or 28 for
  // type 223, which adds the producer number.
  if (h->type == 203 || h->type == 223) {
    h->share = c.Take(8); h->doc = c.Take(4); h->page = c.Take(4); h->word3 = c.Take(4);
    if (h->type == 223) h->producer = c.Take(8);
  }
  h->body = c.at;
  return c.ok;
}

// ---- random bodies --------------------------------------------------------

struct Gen {
  // A fixed seed makes a failing iteration number repeatable with the same standard library. The
  // distribution's mapping is implementation-defined, so another library may give other values.
  // Adding or removing a draw shifts the values that come after it.
  std::mt19937 rng{20261215};
  // Returns 0 to n - 1 inclusive. n must be at least 1, since for 0 the upper bound wraps to the
  // largest 64-bit value.
  uint64_t U(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); }
  // Letters contain no zero byte, as needed for names that ToLibrary and ToRecord copy with
  // strcpy. Blob may contain zeros and is used for fields handled with an explicit length.
  std::string Letters(size_t max) {
    std::string s(U(max + 1), 'a');
    for (char& ch : s) ch = static_cast<char>('a' + U(26));
    return s;
  }
  std::string Blob(size_t max) {
    std::string s(U(max + 1), 0);
    for (char& ch : s) ch = static_cast<char>(U(256));
    return s;
  }
  // About one key in twenty is 511 letters long, so the long end is reached as well as the usual 0
  // to 40 letters.
  std::string Key() { return U(20) == 0 ? std::string(511, 'k') : Letters(40); }
  void Record(Fields* f) {
    // Types 7, 2 and 200 have no part of their own, so they exercise the default branches on both
    // sides. sizeof gives the element count because the elements are single bytes.
    static const uint8_t kTypes[] = {0, 1, 3, 5, 6, 7, 9, 10, 11, 2, 200};
    const uint8_t type = kTypes[U(sizeof(kTypes))];
    const uint8_t flags = static_cast<uint8_t>(U(256));

    f->push_back(Int('b', type));
    f->push_back(Text('t', Letters(31)));
    f->push_back(Int('d', U(1ull << 32)));
    f->push_back(Int('d', U(1ull << 32)));
    f->push_back(Int('b', flags));
    if (flags & 0x08) f->push_back(Int('d', U(1ull << 32)));
    switch (type) {
      case 0: case 11: f->push_back(Text('T', Blob(40))); break;
      case 1: {
        const uint8_t kind = static_cast<uint8_t>(U(3));
        f->push_back(Int('b', kind));
        // The value is nonzero only for kind 1, yet the word is present in the record for kinds 0
        // and 2 too.
        f->push_back(Int('d', kind == 1 ? U(1ull << 32) : 0));
        f->push_back(Text('t', Letters(127)));
        break;
      }
      // Type 3 has a second flags byte on the wire, but the library record has a single flags
      // member. The generator repeats the same value so that the record can survive the trip
      // unchanged.
      case 3: f->push_back(Int('b', flags)); f->push_back(Int('w', U(65536))); break;
      case 5: f->push_back(Int('w', U(65536))); f->push_back(Int('d', U(1ull << 32))); break;
      case 6: case 9: f->push_back(Int('w', U(65536))); break;
      case 10: f->push_back(Int('b', U(256))); f->push_back(Int('b', U(256))); break;
      default: break;
    }
  }
  Fields Body(uint8_t type) {
    Fields f;
    auto b = [&] { f.push_back(Int('b', U(256))); };
    auto w = [&] { f.push_back(Int('w', U(65536))); };
    auto d = [&] { f.push_back(Int('d', U(1ull << 32))); };
    auto key = [&] { f.push_back(Text('t', Key())); };
    switch (type) {
      case 136: case 138: b(); break;
      case 137: b(); b(); b(); break;
      case 161: key(); b(); b(); d(); break;
      case 163: key(); b(); b(); d(); w(); break;
      case 162: key(); b(); b(); d(); w(); b(); break;
      case 166: case 167: key(); w(); break;
      case 168: case 169: case 170: {
        key(); w();
        // From 0 to 16 objects, so an empty list is covered too.
        const uint64_t n = U(17);
        f.push_back(Int('w', n));
        for (uint64_t i = 0; i < n; ++i) Record(&f);
        if (type == 169) for (uint64_t i = 0; i < n; ++i) b();
        break;
      }
      case 173: case 174: key(); w(); f.push_back(Text('t', Letters(31))); d(); break;
      case 200: {
        // This key name may hold zero bytes, unlike key() above, because the library body takes it
        // as a pointer and a length.
        f.push_back(Text('t', Blob(60))); w(); w();
        const uint8_t obj_type = U(3) == 0 ? 12 : static_cast<uint8_t>(U(12));
        f.push_back(Int('b', obj_type));
        f.push_back(Text('t', Blob(31)));
        f.push_back(Text(obj_type == 12 ? 'T' : 't', Blob(300)));
        break;
      }
      case 203: case 223: d(); d(); d(); f.push_back(Text('T', Blob(300))); break;
      default: f.push_back(Text('r', Blob(256))); break;
    }
    return f;
  }
};

// ---- the library side, read into and out of field lists --------------------

const uint8_t* P(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint16_t W(const Field& f) { return static_cast<uint16_t>(f.value); }
uint32_t D(const Field& f) { return static_cast<uint32_t>(f.value); }

// Builds a library record from the fields starting at *i and advances *i past them; records differ
// in field count, so the caller cannot compute the next start. The strcpy targets must hold the
// generator's longest strings plus the terminator: 32 bytes for name and 128 for text.
MC_Reg_Obj_Record* ToRecord(const Fields& f, size_t* i) {
  MC_Reg_Obj_Record* r = new MC_Reg_Obj_Record();
  r->type = static_cast<uint8_t>(f[(*i)++].value);
  strcpy(r->name, f[(*i)++].bytes.c_str());
  r->owner = D(f[(*i)++]);
  r->obj_id = D(f[(*i)++]);
  r->flags = static_cast<uint8_t>(f[(*i)++].value);
  if (r->flags & 0x08) r->extra = D(f[(*i)++]);
  switch (r->type) {
    case 0: case 11: {
      const std::string& blob = f[(*i)++].bytes;
      r->data_length = static_cast<uint32_t>(blob.size());
      // One spare byte keeps the array non-empty for a blob of length 0; data_length still holds
      // the true size.
      r->data = new uint8_t[blob.size() + 1];
      memcpy(r->data, blob.data(), blob.size());
      break;
    }
    case 1:
      r->text_kind = static_cast<uint8_t>(f[(*i)++].value);
      r->text_value = D(f[(*i)++]);
      strcpy(r->text, f[(*i)++].bytes.c_str());
      break;
    // Overwrites flags with the second copy. This comes after the extra word was decided from the
    // first copy, and both are equal in generated records.
    case 3: r->flags = static_cast<uint8_t>(f[(*i)++].value); r->value16 = W(f[(*i)++]); break;
    case 5: r->value16 = W(f[(*i)++]); r->value32 = D(f[(*i)++]); break;
    case 6: case 9: r->value16 = W(f[(*i)++]); break;
    case 10: r->byte_a = static_cast<uint8_t>(f[(*i)++].value); r->byte_b = static_cast<uint8_t>(f[(*i)++].value); break;
    default: break;
  }
  return r;
}

void FromRecord(const MC_Reg_Obj_Record* r, Fields* f) {
  f->push_back(Int('b', r->type));
  f->push_back(Text('t', r->name));
  f->push_back(Int('d', r->owner));
  f->push_back(Int('d', r->obj_id));
  f->push_back(Int('b', r->flags));
  if (r->flags & 0x08) f->push_back(Int('d', r->extra));
  switch (r->type) {
    case 0: case 11: f->push_back(Text('T', std::string(reinterpret_cast<const char*>(r->data), r->data_length))); break;
    case 1: f->push_back(Int('b', r->text_kind)); f->push_back(Int('d', r->text_value)); f->push_back(Text('t', r->text)); break;
    // Writes flags a second time so the list has the same shape as the one Gen::Record produced.
    case 3: f->push_back(Int('b', r->flags)); f->push_back(Int('w', r->value16)); break;
    case 5: f->push_back(Int('w', r->value16)); f->push_back(Int('d', r->value32)); break;
    case 6: case 9: f->push_back(Int('w', r->value16)); break;
    case 10: f->push_back(Int('b', r->byte_a)); f->push_back(Int('b', r->byte_b)); break;
    default: break;
  }
}

// A library body holding `f` (pointers into `f`), `lead_word` false.
std::unique_ptr<MC_Pdu> ToLibrary(uint8_t type, const Fields& f) {
  std::unique_ptr<MC_Pdu> body(mc_create_body(type));
  switch (type) {
    case 136: static_cast<IMCC_Pdu_Channel_Join_Req*>(body.get())->channel_id = f[0].value; break;
    case 138: static_cast<IMCC_Pdu_Channel_Leave_Ind*>(body.get())->channel_id = f[0].value; break;
    case 137: {
      auto* b = static_cast<IMCC_Pdu_Channel_Join_Cfm*>(body.get());
      b->result = f[0].value; b->requested_channel_id = f[1].value; b->assigned_channel_id = f[2].value;
      break;
    }
    case 161: case 162: case 163: {
      auto* b = static_cast<IMCC_Pdu_Reg_Register_Key_Req*>(body.get());
      strcpy(b->key_name, f[0].bytes.c_str());
      b->permission = f[1].value; b->monitor_channel = f[2].value; b->owner_node_id = D(f[3]);
      // The confirm and the indication extend the request, so the shared members are set through
      // the base and the additional ones by type. The key id exists for 162 and 163, the result
      // for 162 alone.
      if (type != 161) static_cast<IMCC_Pdu_Reg_Register_Key_Ind*>(b)->key_id = W(f[4]);
      if (type == 162) {
        static_cast<IMCC_Pdu_Reg_Register_Key_Cfm*>(b)->result = f[5].value;
        static_cast<IMCC_Pdu_Reg_Register_Key_Cfm*>(b)->lead_word = false;
      }
      break;
    }
    case 166: case 167: {
      auto* b = static_cast<IMCC_Pdu_Reg_Delete_Key_Req*>(body.get());
      strcpy(b->key_name, f[0].bytes.c_str()); b->key_id = W(f[1]);
      break;
    }
    case 168: case 169: case 170: {
      auto* b = static_cast<IMCC_Pdu_Reg_Register_Obj_Req*>(body.get());
      strcpy(b->key_name, f[0].bytes.c_str()); b->key_id = W(f[1]);
      const uint16_t n = W(f[2]);
      b->number_of_objects = n;
      b->objects = new MC_Reg_Obj_Record*[n + 1];
      // Records begin at field 3, after key name, key id and count. After the loop i stands on the
      // first result byte, which the type 169 branch relies on.
      size_t i = 3;
      for (uint16_t k = 0; k < n; ++k) b->objects[k] = ToRecord(f, &i);
      if (type == 169) {
        auto* c = static_cast<IMCC_Pdu_Reg_Register_Obj_Cfm*>(b);
        c->lead_word = false;
        c->results = new uint8_t[n + 1];
        for (uint16_t k = 0; k < n; ++k) c->results[k] = f[i++].value;
      }
      break;
    }
    case 173: case 174: {
      auto* b = static_cast<IMCC_Pdu_Reg_Delete_Obj_Req*>(body.get());
      strcpy(b->key_name, f[0].bytes.c_str()); b->key_id = W(f[1]);
      strcpy(b->obj_name, f[2].bytes.c_str()); b->obj_id = D(f[3]);
      break;
    }
    case 200: {
      auto* b = static_cast<IMCC_Pdu_Parameter_Update_Req_New*>(body.get());
      b->key_name = P(f[0].bytes); b->key_name_length = f[0].bytes.size();
      b->key_id = W(f[1]); b->obj_num = W(f[2]); b->obj_type = f[3].value;
      b->obj_name = P(f[4].bytes); b->obj_name_length = f[4].bytes.size();
      b->data = P(f[5].bytes); b->data_length = f[5].bytes.size();
      break;
    }
    case 203: case 223: {
      auto* b = static_cast<IMCC_Pdu_Edit_Update_Req*>(body.get());
      b->edit_id = D(f[0]); b->begin_pos = D(f[1]); b->end_pos = D(f[2]);
      b->edit_data = P(f[3].bytes); b->edit_data_length = f[3].bytes.size();
      break;
    }
    default: {
      auto* b = static_cast<IMCC_Pdu_Keep_Alive_Req*>(body.get());
      // The payload is copied into the body, so its array must have room for the 256 bytes the
      // generator can produce.
      memcpy(b->payload, f[0].bytes.data(), f[0].bytes.size());
      b->payload_length = f[0].bytes.size();
      break;
    }
  }
  return body;
}

// A null pointer becomes an empty string, so a library field that was left null compares equal to
// a generated empty one.
std::string Str(const uint8_t* p, size_t n) { return p != nullptr ? std::string(reinterpret_cast<const char*>(p), n) : std::string(); }

// Copies the content into the field list, so the result stays valid after the body and its packet
// are gone. The field order has to match Gen::Body for the comparison to mean anything.
Fields FromLibrary(uint8_t type, const MC_Pdu* body) {
  Fields f;
  switch (type) {
    case 136: f.push_back(Int('b', static_cast<const IMCC_Pdu_Channel_Join_Req*>(body)->channel_id)); break;
    case 138: f.push_back(Int('b', static_cast<const IMCC_Pdu_Channel_Leave_Ind*>(body)->channel_id)); break;
    case 137: {
      auto* b = static_cast<const IMCC_Pdu_Channel_Join_Cfm*>(body);
      f = {Int('b', b->result), Int('b', b->requested_channel_id), Int('b', b->assigned_channel_id)};
      break;
    }
    case 161: case 162: case 163: {
      auto* b = static_cast<const IMCC_Pdu_Reg_Register_Key_Req*>(body);
      f = {Text('t', b->key_name), Int('b', b->permission), Int('b', b->monitor_channel), Int('d', b->owner_node_id)};
      if (type != 161) f.push_back(Int('w', static_cast<const IMCC_Pdu_Reg_Register_Key_Ind*>(b)->key_id));
      if (type == 162) f.push_back(Int('b', static_cast<const IMCC_Pdu_Reg_Register_Key_Cfm*>(b)->result));
      break;
    }
    case 166: case 167: {
      auto* b = static_cast<const IMCC_Pdu_Reg_Delete_Key_Req*>(body);
      f = {Text('t', b->key_name), Int('w', b->key_id)};
      break;
    }
    case 168: case 169: case 170: {
      auto* b = static_cast<const IMCC_Pdu_Reg_Register_Obj_Req*>(body);
      f = {Text('t', b->key_name), Int('w', b->key_id), Int('w', b->number_of_objects)};
      for (uint16_t k = 0; k < b->number_of_objects; ++k) FromRecord(b->objects[k], &f);
      if (type == 169) {
        auto* c = static_cast<const IMCC_Pdu_Reg_Register_Obj_Cfm*>(b);
        for (uint16_t k = 0; k < b->number_of_objects; ++k) f.push_back(Int('b', c->results[k]));
      }
      break;
    }
    case 173: case 174: {
      auto* b = static_cast<const IMCC_Pdu_Reg_Delete_Obj_Req*>(body);
      f = {Text('t', b->key_name), Int('w', b->key_id), Text('t', b->obj_name), Int('d', b->obj_id)};
      break;
    }
    case 200: {
      auto* b = static_cast<const IMCC_Pdu_Parameter_Update_Req_New*>(body);
      f = {Text('t', Str(b->key_name, b->key_name_length)), Int('w', b->key_id), Int('w', b->obj_num),
           Int('b', b->obj_type), Text('t', Str(b->obj_name, b->obj_name_length)),
           Text(b->obj_type == 12 ? 'T' : 't', Str(b->data, b->data_length))};
      break;
    }
    case 203: case 223: {
      auto* b = static_cast<const IMCC_Pdu_Edit_Update_Req*>(body);
      f = {Int('d', b->edit_id), Int('d', b->begin_pos), Int('d', b->end_pos),
           Text('T', Str(b->edit_data, b->edit_data_length))};
      break;
    }
    default: {
      auto* b = static_cast<const IMCC_Pdu_Keep_Alive_Req*>(body);
      f = {Text('r', Str(b->payload, b->payload_length))};
      break;
    }
  }
  return f;
}

const uint8_t kTypes[] = {136, 137, 138, 161, 162, 163, 166, 167, 168, 169, 170, 173, 174, 200, 203, 222, 223};

// The library's view of a received PDU: find the body, decode it.
Fields LibraryDecode(const std::string& wire, uint8_t type, bool lead_word, uint64_t* share) {
  MC_Packet packet;
  packet.assign(P(wire), static_cast<uint32_t>(wire.size()));
  MC_Body_Location where;
  EXPECT_EQ(find_body(&packet, &where), MC_RESULT_OK);
  std::unique_ptr<MC_Pdu> body(mc_create_body(type));
  // The body must be told before decoding whether a four-byte word precedes its fields. With
  // lead_word true the body's own default is left in place. Other types ignore the argument.
  if (!lead_word && type == 162) static_cast<IMCC_Pdu_Reg_Register_Key_Cfm*>(body.get())->lead_word = false;
  if (!lead_word && type == 169) static_cast<IMCC_Pdu_Reg_Register_Obj_Cfm*>(body.get())->lead_word = false;
  // The stream starts at the body, so decode sees neither the header nor the share header.
  MC_Byte_Stream in(packet.m_data + where.body_offset, 0, where.body_length);
  body->decode(&in);
  if (share != nullptr) *share = packet.shareUserNo;
  return FromLibrary(type, body.get());
}

// Takes three routes through the library: set_header_data with raw user data, set_header_data with
// an edit body already serialized by Put, and the two encoders working from a body object. In the
// last two the output is also decoded by the library and compared with the same fields.
TEST(MCPduIndependentTest, RandomPdusWrittenByTheLibraryReadFieldByField) {
  Gen g;
  for (int n = 0; n < 10000; ++n) {
    const bool user_data = g.U(4) == 0;
    // User types lie in 0 to 127, below the values in kTypes, so they never trigger the share
    // header in ParseHeader.
    const uint8_t type = user_data ? static_cast<uint8_t>(g.U(128)) : kTypes[g.U(sizeof(kTypes))];
    const bool control = type >= 136 && type <= 138;
    MC_Packet packet;
    packet.m_port_chan_id = static_cast<uint32_t>(g.U(1ull << 32));
    packet.m_user_No = g.U(~0ull);
    packet.m_pkt_type = static_cast<uint8_t>(g.U(256));
    packet.shareUserNo = g.U(~0ull);
    packet.docId = g.U(1ull << 32);
    packet.pageId = g.U(1ull << 32);
    packet.m_annot_word3 = g.U(1ull << 32);
    packet.m_producer_user_No = g.U(2) ? g.U(~0ull) : 0;
    // Sender and dest are 0 about half the time, because zero selects other behaviour: a zero
    // sender is replaced by the port's channel id, and a zero dest leaves its header field out.
    const uint32_t sender = g.U(2) ? static_cast<uint32_t>(g.U(1ull << 32)) : 0;
    const uint32_t dest = g.U(2) ? static_cast<uint32_t>(g.U(1ull << 32)) : 0;
    const uint8_t channel = static_cast<uint8_t>(g.U(256));
    const uint8_t priority = static_cast<uint8_t>(g.U(8));
    const bool uniform = g.U(2) != 0;
    Fields fields;
    std::string expect_data;
    MC_Header_Args a;
    const bool segment_form = !control && !user_data && (type == 203 || type == 223) && g.U(2);
    if (user_data || segment_form) {
      a.sender_node_id = sender; a.dest_node_id = segment_form ? 0 : dest; a.channel_id = channel;
      a.is_key_packet = g.U(2); a.is_uniform = uniform; a.is_reliable = g.U(2); a.priority = priority;
      a.segment_bits = static_cast<uint8_t>(g.U(4) << 4); a.packet_type = type;
      a.length_high = user_data && g.U(4) == 0 ? static_cast<uint32_t>(g.U(1ull << 32)) + 1 : 0;
      std::string ext = user_data && g.U(3) == 0 ? g.Blob(20) : std::string();
      a.extension_type = static_cast<uint16_t>(g.U(65536));
      a.extension_length = static_cast<uint16_t>(ext.size());
      a.extension_data = ext.empty() ? nullptr : P(ext);
      if (segment_form) {
        fields = g.Body(type);
        Put(&expect_data, fields);
      } else {
        expect_data = g.Blob(300);
      }
      a.data = P(expect_data);
      a.data_length = static_cast<uint16_t>(expect_data.size());
      ASSERT_EQ(set_header_data(&packet, a), MC_RESULT_OK);
      a.extension_data = nullptr;  // ext dies here; keep what the check needs
      a.extension_length = static_cast<uint16_t>(ext.size());
      const std::string wire = Str(packet.m_data, packet.m_data_length);
      Header h;
      ASSERT_TRUE(ParseHeader(wire, &h)) << n;
      EXPECT_EQ(h.ext, ext) << n;
      // PDUs from set_header_data are expected to carry a nonzero sequence number, while the
      // encoders below are expected to leave that option out.
      EXPECT_EQ(h.flags & 0x20, 0x20);
      EXPECT_NE(h.seq, 0u);
      EXPECT_EQ(h.high, a.length_high);
      EXPECT_EQ(h.dest, a.dest_node_id);
      // The first byte combines 0x40, the segment bits in 0x30, the uniform bit 8 and the priority
      // in the low three bits. Priority 5, uniform, with segment bits 0x10 gives 0x5D.
      EXPECT_EQ(h.b0, 0x40 | priority | (uniform ? 8 : 0) | a.segment_bits) << n;
      EXPECT_EQ(h.flags & 0x03, (a.is_reliable ? 1 : 0) | (a.is_key_packet ? 2 : 0)) << n;
      EXPECT_EQ(wire.substr(h.body), expect_data) << n;
      if (segment_form) {
        EXPECT_EQ(h.share, packet.shareUserNo);
        EXPECT_EQ(h.doc, packet.docId);
        uint64_t share = 0;
        EXPECT_EQ(LibraryDecode(wire, type, false, &share), fields) << n;
        EXPECT_EQ(share, packet.shareUserNo);
      }
    } else {
      fields = g.Body(type);
      std::unique_ptr<MC_Pdu> body = ToLibrary(type, fields);
      if (control) {
        ASSERT_EQ(encode_core_ctl_pdu(&packet, type, body.get()), MC_RESULT_OK);
      } else {
        ASSERT_EQ(encode_core_reg_pdu(&packet, sender, dest, channel, uniform, priority, MC_SEG_WHOLE, type, body.get()),
                  MC_RESULT_OK);
      }
      const std::string wire = Str(packet.m_data, packet.m_data_length);
      Header h;
      ASSERT_TRUE(ParseHeader(wire, &h)) << n;
      EXPECT_EQ(h.type, type);
      // The whole flags byte is compared, so an unexpected option fails here. Control PDUs ignore
      // dest; the others add 0x10 when dest is nonzero.
      EXPECT_EQ(h.flags, control ? 0x01 : (dest != 0 ? 0x11 : 0x01)) << n;
      if (control) {
        EXPECT_EQ(h.b0, 0x30);
        EXPECT_EQ(h.sender, 0u);
      } else {
        // 0x70 is 0x40 plus both segment bits, the form of a PDU sent whole. A control PDU above
        // has 0x30, without the 0x40 bit and with neither priority nor uniform bit.
        EXPECT_EQ(h.b0, 0x70 | priority | (uniform ? 8 : 0)) << n;
        EXPECT_EQ(h.channel, channel);
        EXPECT_EQ(h.sender, sender != 0 ? sender : packet.m_port_chan_id);
        EXPECT_EQ(h.cls, packet.m_pkt_type);
        EXPECT_EQ(h.dest, dest);
      }
      if (type == 223) {
        EXPECT_EQ(h.producer, packet.m_producer_user_No);
      }
      if (type == 203 || type == 223) {
        EXPECT_EQ(h.word3, packet.m_annot_word3);
      }
      Cursor c{wire, h.body};
      EXPECT_EQ(ReadBody(type, c), fields) << n << " type " << int(type);
      // Reaching exactly the end shows that the library wrote no bytes beyond the listed fields,
      // which the field comparison alone would not reveal.
      EXPECT_TRUE(c.ok && c.at == wire.size()) << n << " type " << int(type);
      EXPECT_EQ(LibraryDecode(wire, type, false, nullptr), fields) << n << " type " << int(type);
    }
  }
}

// Covers the opposite direction: nothing from the library takes part in writing, so an error made
// alike by its encoder and decoder cannot cancel out.
TEST(MCPduIndependentTest, PdusWrittenHereDecodeInTheLibrary) {
  Gen g;
  for (int n = 0; n < 3000; ++n) {
    const uint8_t type = kTypes[g.U(sizeof(kTypes))];
    const Fields fields = g.Body(type);
    std::string wire;
    const bool seq = g.U(2) != 0;
    // These nine fields make up the fixed 20 bytes that ParseHeader expects: 4 single bytes, 4 for
    // the sender, 8, then 4 more. Flag 0x20 must agree with the sequence number written next, or
    // the body would be sought 4 bytes off.
    Put(&wire, {Int('b', 0x70), Int('b', seq ? 0x21 : 0x01), Int('b', type), Int('b', g.U(256)),
                Int('d', g.U(1ull << 32)), Int('q', g.U(~0ull)), Int('b', 3), Int('b', 0), Int('w', 0)});
    if (seq) PutInt(&wire, g.U(1ull << 32), 4);
    const uint64_t share = g.U(~0ull);
    if (type == 203 || type == 223) {
      Put(&wire, {Int('q', share), Int('d', 1), Int('d', 2), Int('d', 3)});
      if (type == 223) PutInt(&wire, 0, 8);
    }
    // Sits between the header and the first field of the body. Its value is random and is not in
    // fields, so decoding must skip over it for the comparison to hold.
    if (type == 162 || type == 169) PutInt(&wire, g.U(1ull << 32), 4);  // the server's word
    Put(&wire, fields);
    uint64_t decoded_share = 0;
    // Passing true leaves lead_word at its default for types 162 and 169, matching the word
    // written above. The first test passes false because ToLibrary turned the word off.
    EXPECT_EQ(LibraryDecode(wire, type, true, &decoded_share), fields) << n << " type " << int(type);
    if (type == 203 || type == 223) {
      EXPECT_EQ(decoded_share, share);
    }
  }
}

}  // namespace mc_pdu_independent_test
