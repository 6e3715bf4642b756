// The test relay's damaged frames (what and why in dataconf_relay_corrupt.h).
#include "tests/dataconf/dataconf_relay_corrupt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dataconf/mcs/mc_byte_stream.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_pdu_header.h"

namespace relay_corrupt {

namespace {

constexpr const char* kKindNames[kKindCount] = {
    "truncated", "random", "oversized-length", "wrong-type", "cursor-mask", "registry-length", "key-digits",
    "annotation-garbage",
};

// Numbers no participant uses: key ids far above any the relay hands out,
// edit ids whose object index no key reaches.
constexpr uint16_t kForeignKeyId = 0xF00D;
constexpr uint32_t kForeignEditId = 0xFFF0FFF0u;
constexpr const char* kThirtyDigits = "123456789012345678901234567890";

// The screen-share cursor-bitmap signal (session data of type 36), written
// in host order like the component writes it: owner id, type, flags, a
// 32-bit size, then width, height, hot spot, colour flag, the mask's size
// and stride and its bytes.
constexpr uint8_t kCursorBitmapType = 36;

void PutLe16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Bytes(const MC_Byte_Stream& s) { return std::vector<uint8_t>(s.data(), s.data() + s.cur_pos()); }

}  // namespace

const char* KindName(int kind) { return kind >= 0 && kind < kKindCount ? kKindNames[kind] : "?"; }

uint32_t Corrupter::total() const {
  uint32_t n = 0;
  for (uint32_t c : counts_) n += c;
  return n;
}

uint32_t Corrupter::Uniform(uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(rng_);
}

std::vector<uint8_t> Corrupter::RandomBytes(uint32_t n) {
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng_());
  return out;
}

// Kind 6, then the frame header announcing `announced` payload bytes, then
// the PDU.
std::vector<uint8_t> Corrupter::Frame(const std::vector<uint8_t>& pdu, uint32_t* sequence, uint32_t announced) {
  constexpr size_t kHead = 1 + MC_UDP_HEADER_SIZE;
  std::vector<uint8_t> d(kHead + pdu.size());
  d[0] = MC_UDP_KIND_DATA;
  d[1] = MC_UDP_KIND_DATA;
  d[3] = static_cast<uint8_t>(announced >> 8);
  d[4] = static_cast<uint8_t>(announced);
  const uint32_t s = ++*sequence;
  for (int i = 0; i < 4; ++i) d[9 + i] = static_cast<uint8_t>(s >> (24 - 8 * i));
  std::copy(pdu.begin(), pdu.end(), d.begin() + kHead);
  return d;
}

std::vector<uint8_t> Corrupter::Pdu(uint8_t type, uint8_t channel, const std::vector<uint8_t>& body,
                                    uint8_t flags_extra, uint32_t length_high) {
  MC_Packet packet;
  packet.m_user_No = kForeignUserNo;
  packet.m_pkt_type = type < 128 ? MC_PKT_CLASS_USER_DATA : MC_PKT_CLASS_REGISTRY;
  packet.shareUserNo = kForeignUserNo;
  packet.docId = static_cast<uint32_t>(rng_());
  packet.pageId = static_cast<uint32_t>(rng_());
  MC_Header_Args args;
  args.channel_id = channel;
  args.is_reliable = true;
  args.priority = 1;
  args.packet_type = type;
  args.length_high = length_high;
  args.data = body.data();
  args.data_length = static_cast<uint16_t>(body.size());
  const uint8_t ext[4] = {1, 2, 3, 4};
  if ((flags_extra & MC_FLAG_USER_EXT) != 0) {
    args.extension_type = 1;
    args.extension_length = sizeof(ext);
    args.extension_data = ext;
  }
  if (set_header_data(&packet, args) != 0 || packet.m_data == nullptr) return {};
  return std::vector<uint8_t>(packet.m_data, packet.m_data + packet.m_data_length);
}

std::vector<uint8_t> Corrupter::UserData(const uint8_t* pdu, uint32_t length, uint8_t channel) {
  if (length >= MC_PDU_BASE_HEADER && pdu[2] < 128) {
    std::vector<uint8_t> copy(pdu, pdu + length);
    for (int i = 0; i < 8; ++i) copy[8 + i] = static_cast<uint8_t>(kForeignUserNo >> (56 - 8 * i));
    return copy;
  }
  return Pdu(5, channel, RandomBytes(Uniform(1, 600)), 0, 0);
}

std::vector<std::vector<uint8_t>> Corrupter::Truncated(const uint8_t* pdu, uint32_t length, uint8_t channel,
                                                       uint32_t* seq) {
  std::vector<uint8_t> whole = UserData(pdu, length, channel);
  if (step_ % 2 == 0) {
    // A PDU cut short inside a frame that says so.
    whole.resize(Uniform(1, static_cast<uint32_t>(whole.size()) - 1));
    return {Frame(whole, seq, static_cast<uint32_t>(whole.size()))};
  }
  // One frame in two datagrams, cut anywhere (even inside the frame
  // header); the bytes after the cut are random but the header's, so the
  // second datagram ends the frame where it said it would.
  std::vector<uint8_t> frame = Frame(whole, seq, static_cast<uint32_t>(whole.size()));
  const uint32_t cut = Uniform(2, static_cast<uint32_t>(frame.size()) - 1);
  std::vector<uint8_t> first(frame.begin(), frame.begin() + cut);
  std::vector<uint8_t> second(1, MC_UDP_KIND_DATA);
  for (uint32_t i = cut; i < frame.size(); ++i) {
    second.push_back(i < 1 + MC_UDP_HEADER_SIZE ? frame[i] : static_cast<uint8_t>(rng_()));
  }
  return {first, second};
}

std::vector<uint8_t> Corrupter::Oversized(uint8_t channel) {
  switch (step_ % 5) {
    case 0:  // a length-high word that makes the PDU gigabytes long
      return Pdu(5, channel, RandomBytes(Uniform(1, 300)), 0, 0xFFFFFFFFu);
    case 1: {  // a user extension whose length runs past the PDU
      std::vector<uint8_t> p = Pdu(5, channel, RandomBytes(Uniform(0, 40)), MC_FLAG_USER_EXT, 0);
      // Behind the sequence word: the extension's type, then its length.
      if (p.size() >= MC_PDU_BASE_HEADER + 8) p[MC_PDU_BASE_HEADER + 6] = p[MC_PDU_BASE_HEADER + 7] = 0xFF;
      return p;
    }
    case 2: {  // a type-12 parameter value announced at 2 GiB, names longer than sent
      MC_Byte_Stream body(0);
      body.write_u16(6);
      body.write("/SESS9", 6);
      body.write_u16(kForeignKeyId);
      body.write_u16(1);
      body.write_u8(MC_PARAMETER_TYPE_LONG_DATA);
      body.write_u16(0xFFF0);
      body.write("v", 1);
      body.write_u32(0x7FFFFFF0u);
      const std::vector<uint8_t> tail = RandomBytes(Uniform(0, 64));
      body.write(tail.data(), static_cast<uint32_t>(tail.size()));
      return Pdu(MC_PDU_PARAMETER_UPDATE, channel, Bytes(body), 0, 0);
    }
    case 3: {  // an edit whose data length is far beyond the PDU
      MC_Byte_Stream body(0);
      body.write_u32(kForeignEditId);
      body.write_u32(0);
      body.write_u32(0xFFFFFFFFu);
      body.write_u32(0xFFFFFFF0u);
      const std::vector<uint8_t> tail = RandomBytes(Uniform(0, 64));
      body.write(tail.data(), static_cast<uint32_t>(tail.size()));
      return Pdu(MC_PDU_EDIT_UPDATE, channel, Bytes(body), 0, 0);
    }
    default:  // the frame header announces more than any frame may hold
      return RandomBytes(Uniform(20, 200));
  }
}

std::vector<uint8_t> Corrupter::WrongType(const uint8_t* pdu, uint32_t length, uint8_t channel) {
  static const uint8_t kTypes[] = {129,
                                   150,
                                   199,
                                   224,
                                   255,
                                   MC_PDU_REG_REGISTER_KEY_REQ,
                                   MC_PDU_REG_REGISTER_KEY_CFM,
                                   MC_PDU_REG_DELETE_KEY_REQ,
                                   MC_PDU_REG_REGISTER_OBJ_REQ,
                                   MC_PDU_REG_REGISTER_OBJ_CFM,
                                   MC_PDU_REG_DELETE_OBJ_REQ};
  std::vector<uint8_t> p = UserData(pdu, length, channel);
  if (p.size() > 2) p[2] = kTypes[step_ % sizeof(kTypes)];
  return p;
}

std::vector<uint8_t> Corrupter::CursorMask(uint8_t channel) {
  const uint32_t variant = step_ % 3;
  std::vector<uint8_t> s;
  PutLe32(&s, 0);  // owner id
  s.push_back(kCursorBitmapType);
  s.push_back(0);  // flags: a 32-bit size follows
  PutLe32(&s, 0);  // size, fixed below
  const uint8_t side = variant == 2 ? 255 : 64;
  const uint8_t head[5] = {side, side, static_cast<uint8_t>(rng_()), static_cast<uint8_t>(rng_()),
                           static_cast<uint8_t>(variant == 2 ? 1 : 0)};
  s.insert(s.end(), head, head + sizeof(head));
  PutLe16(&s, 4096);
  s.push_back(variant == 2 ? 255 : 64);  // mask stride
  // Variant 1 announces the 4096-byte mask but sends a tenth of it.
  const std::vector<uint8_t> mask = RandomBytes(variant == 1 ? 400 : 4096);
  s.insert(s.end(), mask.begin(), mask.end());
  if (variant == 2) {
    PutLe16(&s, 0xFFFF);
    s.push_back(0xFF);
    const std::vector<uint8_t> color = RandomBytes(256);
    s.insert(s.end(), color.begin(), color.end());
  }
  const uint32_t size = static_cast<uint32_t>(s.size() - 4);
  for (int i = 0; i < 4; ++i) s[6 + i] = static_cast<uint8_t>(size >> (8 * i));
  return Pdu(kCursorBitmapType, channel, s, 0, 0);
}

std::vector<uint8_t> Corrupter::RegistryLength(uint8_t channel) {
  MC_Byte_Stream body(0);
  body.write_string("/SESS9/Corrupt");
  body.write_u16(kForeignKeyId);
  const uint32_t variant = step_ % 5;
  body.write_u16(variant == 4 ? 0xFFFF : 1);  // the count: variant 4 promises records never sent
  body.write_u8(variant == 1 ? 1 : variant == 2 ? 5 : 0);
  if (variant == 3) {
    body.write_u16(200);  // a name longer than any object name, cut short
    const std::vector<uint8_t> name = RandomBytes(60);
    body.write(name.data(), static_cast<uint32_t>(name.size()));
  } else {
    body.write_string("zz_bad");
  }
  body.write_u32(static_cast<uint32_t>(kForeignUserNo));
  body.write_u32(0xFFFF0000u | (rng_() & 0xFFFFu));
  body.write_u8(0);
  switch (variant) {
    case 0:  // a parameter value announced far longer than present
      body.write_u32(0xFFFFFFFFu);
      break;
    case 1:  // a text announced longer than the record's text holds
      body.write_u8(1);
      body.write_u32(7);
      body.write_u16(300);
      break;
    case 2:  // a type-5 value cut after its first field
      body.write_u16(7);
      return Pdu(MC_PDU_REG_REGISTER_OBJ_IND, channel, Bytes(body), 0, 0);
    default:
      body.write_u32(3);
      break;
  }
  const std::vector<uint8_t> tail = RandomBytes(Uniform(0, 48));
  body.write(tail.data(), static_cast<uint32_t>(tail.size()));
  return Pdu(MC_PDU_REG_REGISTER_OBJ_IND, channel, Bytes(body), 0, 0);
}

std::vector<uint8_t> Corrupter::KeyDigits(uint8_t channel) {
  const std::string digits = kThirtyDigits;
  const std::string keys[] = {
      "/SESS4/Documents/Document_" + digits + "_1/Page1",
      "/SESS4/Documents/Document_1_" + digits + "/Page" + digits,
      "/SESS5/ShAnnotation_" + digits + "_" + digits + "/Page1",
      "/SESS" + digits,
  };
  const std::string& key = keys[step_ % 4];
  if ((step_ / 4) % 2 == 0) {
    IMCC_Pdu_Reg_Register_Key_Ind ind;
    snprintf(ind.key_name, sizeof(ind.key_name), "%s", key.c_str());
    ind.owner_node_id = static_cast<uint32_t>(kForeignUserNo);
    ind.key_id = static_cast<uint16_t>(kForeignKeyId + step_ % 4);
    MC_Byte_Stream body(0);
    ind.encode(&body);
    return Pdu(MC_PDU_REG_REGISTER_KEY_IND, channel, Bytes(body), 0, 0);
  }
  // An object under that key, named like an annotation with a 30-digit
  // number (longer than an object name may be) and a page element.
  MC_Byte_Stream body(0);
  body.write_string(key.c_str());
  body.write_u16(static_cast<uint16_t>(kForeignKeyId + step_ % 4));
  body.write_u16(2);
  const std::string names[] = {"Annot" + digits + "_" + digits, "PageDe" + digits};
  for (const std::string& name : names) {
    body.write_u8(0);
    body.write_string(name.c_str());
    body.write_u32(static_cast<uint32_t>(kForeignUserNo));
    body.write_u32(0xFFFF0000u | (rng_() & 0xFFFFu));
    body.write_u8(0);
    body.write_u32(4);
    body.write_u32(static_cast<uint32_t>(rng_()));
  }
  return Pdu(MC_PDU_REG_REGISTER_OBJ_IND, channel, Bytes(body), 0, 0);
}

std::vector<uint8_t> Corrupter::AnnotationGarbage(uint8_t channel) {
  MC_Byte_Stream body(0);
  body.write_u32(kForeignEditId | (rng_() & 0x0Fu));
  body.write_u32(static_cast<uint32_t>(rng_()));
  body.write_u32(static_cast<uint32_t>(rng_()));
  const std::vector<uint8_t> garbage = RandomBytes(Uniform(1, 1200));
  // Every third says its data is longer than what follows.
  body.write_u32(static_cast<uint32_t>(garbage.size()) + (step_ % 3 == 0 ? Uniform(1, 5000) : 0));
  body.write(garbage.data(), static_cast<uint32_t>(garbage.size()));
  const uint8_t type = step_ % 2 == 0 ? MC_PDU_EDIT_UPDATE : MC_PDU_EDIT_UPDATE_EX;
  return Pdu(type, channel, Bytes(body), 0, 0);
}

std::vector<std::vector<uint8_t>> Corrupter::Next(const uint8_t* pdu, uint32_t length, uint32_t* sequence,
                                                   Rotation* rotation) {
  const int kind = rotation->next_kind;
  step_ = rotation->step;
  rotation->next_kind = (kind + 1) % kKindCount;
  if (rotation->next_kind == 0) ++rotation->step;
  const uint8_t channel = length > 3 ? pdu[3] : 0;
  std::vector<std::vector<uint8_t>> out;
  switch (kind) {
    case kTruncated:
      out = Truncated(pdu, length, channel, sequence);
      break;
    case kRandom: {
      std::vector<uint8_t> p = RandomBytes(Uniform(MC_PDU_BASE_HEADER, 1400));
      p[3] = channel;
      out.push_back(Frame(p, sequence, static_cast<uint32_t>(p.size())));
      break;
    }
    default: {
      std::vector<uint8_t> p;
      if (kind == kOversizedLength) p = Oversized(channel);
      if (kind == kWrongType) p = WrongType(pdu, length, channel);
      if (kind == kCursorMask) p = CursorMask(channel);
      if (kind == kRegistryLength) p = RegistryLength(channel);
      if (kind == kKeyDigits) p = KeyDigits(channel);
      if (kind == kAnnotationGarbage) p = AnnotationGarbage(channel);
      const bool too_long = kind == kOversizedLength && step_ % 5 == 4;
      out.push_back(Frame(p, sequence, too_long ? 0xFFFF : static_cast<uint32_t>(p.size())));
      break;
    }
  }
  ++counts_[kind];
  return out;
}

}  // namespace relay_corrupt
