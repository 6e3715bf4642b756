// Screen-share signals: sizes, golden bytes read by an independent reader,
// round trips, hostile input, the negotiation signal and media packets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace ss_signal_test {

using ss_testing::RecordingNetwork;

std::vector<uint8_t> Serialized(CSsSessionSignal* signal) {
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  EXPECT_EQ(CSsSessionSignal::HandleSerialize(signal, &stream), SS_OK);
  return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

std::vector<SsKeyEventEntry> KeyEntries(uint32_t n) {
  std::vector<SsKeyEventEntry> entries(n);
  for (uint32_t i = 0; i < n; ++i) entries[i] = {static_cast<uint8_t>(0x41 + i), 0x100u + i, static_cast<uint8_t>(i), 0};
  return entries;
}

std::vector<SsMouseEventEntry> MouseEntries(uint32_t n) {
  std::vector<SsMouseEventEntry> entries(n);
  for (uint32_t i = 0; i < n; ++i) entries[i] = {0x201u + i, (20u << 16) | (10u + i), 0x77u, static_cast<uint8_t>(i), 0, 0};
  return entries;
}

const SsCursorPos kHistory[3] = {{-5, 7, 1, 10, 1000}, {100, 200, 2, 11, 1016}, {300, -400, 3, 12, 1033}};

TEST(SsSignalTest, SerialisedSizes) {
  struct Case {
    const char* name;
    size_t bytes;
    uint32_t size_field;
    std::vector<uint8_t> wire;
  };
  CSsCoreKeyEventPDUSignal key3;
  key3.Create(3, KeyEntries(3).data(), true);
  CSsCoreMouseEventPDUSignal mouse1, mouse6;
  mouse1.Create(1, MouseEntries(1).data(), false);
  mouse6.Create(9, MouseEntries(9).data(), false);  // capped at six
  CSsSharerCursorMovePDUSignal cursor;
  cursor.Create(2, kHistory);
  CSsCoreCmdPDUSignal cmd;
  CSsCoreKeyFramePDUSignal key_frame;
  const Case cases[] = {
      {"key event x3", 42, 38, Serialized(&key3)},  {"mouse event x1", 34, 30, Serialized(&mouse1)},
      {"mouse event x6", 114, 110, Serialized(&mouse6)}, {"cursor move +2", 34, 30, Serialized(&cursor)},
      {"core command", 35, 31, Serialized(&cmd)},   {"key frame", 15, 11, Serialized(&key_frame)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.wire.size(), c.bytes) << c.name;
  }
  EXPECT_EQ(key3.GetSize(), 38u);
  EXPECT_EQ(mouse1.GetSize(), 30u);
  EXPECT_EQ(mouse6.GetCount(), 6u);
  EXPECT_EQ(cursor.GetSize(), 30u);
  EXPECT_EQ(cmd.GetSize(), 31u);
  EXPECT_EQ(key_frame.GetSize(), 11u);
  EXPECT_EQ(mouse1.GetReliable(), 0u);
  EXPECT_EQ(mouse1.GetPriority(), 3u);
  EXPECT_EQ(key3.GetReliable(), 1u);
  EXPECT_EQ(key3.GetPriority(), 2u);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof(two), "%02x", b);
    out += two;
  }
  return out;
}

// An independent reader of the wire format, written from the format's
// description with Python's struct module: one decoded line per signal.
const char kPythonReader[] = R"PY(
import struct, sys
for line in open(sys.argv[1]):
    kind, hexbytes = line.split()
    b = bytes.fromhex(hexbytes)
    out = []
    off = 0
    if kind in ('15', '16'):
        (user,) = struct.unpack_from('>Q', b, 0); off = 8
        out.append('user=%x' % user)
    owner, typ, flag = struct.unpack_from('<IBB', b, off); off += 6
    if flag & 4:
        (size,) = struct.unpack_from('<B', b, off); off += 1
    else:
        (size,) = struct.unpack_from('<I', b, off); off += 4
    out.append('owner=%d type=%d flag=%d size=%d total=%d' % (owner, typ, flag, size, len(b)))
    if typ == 11:
        while off < len(b):
            out.append('pos(%d,%d,%d,%d,%d)' % struct.unpack_from('<hhBBH', b, off)); off += 8
    elif typ == 15:
        while off < len(b):
            out.append('key(%d,%d,%d,%d)' % struct.unpack_from('<BIBH', b, off)); off += 8
    elif typ == 16:
        while off < len(b):
            ev, pos, extra, seq, r1, r2 = struct.unpack_from('<IIIBBH', b, off); off += 16
            out.append('mouse(%d,%d,%d,%d,%d,%d,%d)' % (ev, pos & 0xffff, pos >> 16, extra, seq, r1, r2))
    elif typ == 22:
        out.append('cmd(%d,%d,%d,%d,%d)' % struct.unpack_from('<HHQQQ', b, off))
    elif typ == 30:
        out.append('keyframe(%d,%d)' % struct.unpack_from('<II', b, off))
    print(' '.join(out))
)PY";

TEST(SsSignalTest, GoldenBytesReadByAnIndependentReader) {
  CSsCoreKeyEventPDUSignal key;
  key.Create(3, KeyEntries(3).data(), true);
  key.SetPrefixUserNo(0x0102030405060708ull);
  CSsCoreMouseEventPDUSignal mouse;
  mouse.Create(1, MouseEntries(1).data(), false);
  mouse.SetPrefixUserNo(0x1a);
  CSsSharerCursorMovePDUSignal cursor;
  cursor.Create(2, kHistory);
  CSsCoreCmdPDUSignal cmd;
  cmd.Set(1, 9, 0x1122334455667788ull, 2, 3);
  CSsCoreKeyFramePDUSignal key_frame;
  key_frame.m_dwValue1 = 7;
  key_frame.m_dwValue2 = 9;

  rtc_testing::TempDir dir("ss_signal_golden");
  const std::string path = dir.path() + "/signals.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "15 %s\n16 %s\n11 %s\n22 %s\n30 %s\n", Hex(Serialized(&key)).c_str(),
               Hex(Serialized(&mouse)).c_str(), Hex(Serialized(&cursor)).c_str(), Hex(Serialized(&cmd)).c_str(),
               Hex(Serialized(&key_frame)).c_str());
  std::fclose(f);
  const std::string script = dir.path() + "/reader.py";
  f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(kPythonReader, f);
  std::fclose(f);

  FILE* pipe = popen(("/usr/bin/python3 " + script + " " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  ASSERT_EQ(pclose(pipe), 0);
  const std::vector<std::string> expected = {
      "user=102030405060708 owner=0 type=15 flag=0 size=38 total=42 key(65,256,0,0) key(66,257,1,0) "
      "key(67,258,2,0)",
      "user=1a owner=0 type=16 flag=0 size=30 total=34 mouse(513,10,20,119,0,0,0)",
      "owner=0 type=11 flag=0 size=30 total=34 pos(-5,7,1,10,1000) pos(100,200,2,11,1016) "
      "pos(300,-400,3,12,1033)",
      "owner=0 type=22 flag=4 size=31 total=35 cmd(1,9,1234605616436508552,2,3)",
      "owner=0 type=30 flag=4 size=11 total=15 keyframe(7,9)",
  };
  EXPECT_EQ(lines, expected);
}

TEST(SsSignalTest, ReadTypeSkipsThePrefixOnlyWhenAsked) {
  CSsCoreKeyEventPDUSignal key;
  key.Create(1, KeyEntries(1).data(), true);
  key.SetPrefixUserNo(0xAABBCCDD00112233ull);
  const std::vector<uint8_t> wire = Serialized(&key);
  EXPECT_EQ(CSsSessionData::ReadType(wire.data(), static_cast<uint32_t>(wire.size()), true), SS_SIGNAL_KEY_EVENT);
  EXPECT_EQ(CSsSessionData::ReadType(wire.data(), static_cast<uint32_t>(wire.size()), false), 0x00)
      << "without the flag the prefix's fifth byte is read as the type";
  EXPECT_EQ(CSsSessionData::ReadType(nullptr, 5, false), 0);
  EXPECT_EQ(CSsSessionData::ReadType(wire.data(), 0, true), 0);
  EXPECT_EQ(CSsSessionData::ReadType(wire.data(), 3, false), 0) << "short: no type byte";
}

TEST(SsSignalTest, RoundTripsKeepEveryField) {
  CSsCoreKeyEventPDUSignal key;
  key.Create(3, KeyEntries(3).data(), true);
  key.SetPrefixUserNo(0x1a);
  std::vector<uint8_t> wire = Serialized(&key);
  CSsCoreKeyEventPDUSignal key_in;
  ASSERT_EQ(CSsSessionData::DeserializeData(&key_in, wire.data(), static_cast<uint32_t>(wire.size())), SS_OK);
  EXPECT_EQ(key_in.GetCount(), 3u);
  EXPECT_TRUE(key_in.IsNewFormat());
  EXPECT_EQ(key_in.GetPrefixUserNo(), 0x1au);
  EXPECT_EQ(+key_in.GetEntry(2).dwFlag, 0x102u);

  CSsCoreMouseEventPDUSignal mouse;
  mouse.Create(6, MouseEntries(6).data(), false);
  wire = Serialized(&mouse);
  CSsCoreMouseEventPDUSignal mouse_in;
  ASSERT_EQ(CSsSessionData::DeserializeData(&mouse_in, wire.data(), static_cast<uint32_t>(wire.size())), SS_OK);
  EXPECT_EQ(mouse_in.GetCount(), 6u);
  EXPECT_EQ(+mouse_in.GetEntry(5).dwPos, (20u << 16) | 15u);

  CSsSharerCursorMovePDUSignal cursor;
  cursor.Create(2, kHistory);
  wire = Serialized(&cursor);
  CSsSharerCursorMovePDUSignal cursor_in;
  ASSERT_EQ(CSsSessionData::DeserializeData(&cursor_in, wire.data(), static_cast<uint32_t>(wire.size())), SS_OK);
  EXPECT_EQ(cursor_in.GetExtraCount(), 2u);
  EXPECT_EQ(+cursor_in.GetPos(2).y, -400);
  EXPECT_EQ(+cursor_in.GetPos(0).timestamp, 1000);

  CSsCoreCmdPDUSignal cmd;
  cmd.Set(1, 4, 1ull << 40, 5, 6);
  wire = Serialized(&cmd);
  CSsCoreCmdPDUSignal cmd_in;
  ASSERT_EQ(CSsSessionData::DeserializeData(&cmd_in, wire.data(), static_cast<uint32_t>(wire.size())), SS_OK);
  EXPECT_EQ(cmd_in.m_CmdParam1, 1ull << 40);
  EXPECT_EQ(cmd_in.m_CmdParam3, 6u);

  CSsSharerCursorBitmapPDUSignal bitmap;
  const uint8_t mask[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t color[4] = {9, 9, 9, 9};
  ASSERT_EQ(bitmap.SetShape(2, 2, 1, 1, 2, mask, sizeof(mask), 4, color, sizeof(color)), SS_OK);
  wire = Serialized(&bitmap);
  CSsSharerCursorBitmapPDUSignal bitmap_in;
  ASSERT_EQ(CSsSessionData::DeserializeData(&bitmap_in, wire.data(), static_cast<uint32_t>(wire.size())), SS_OK);
  EXPECT_EQ(bitmap_in.MaskSize(), 8);
  EXPECT_EQ(bitmap_in.Mask()[7], 8);
  EXPECT_EQ(bitmap_in.ColorSize(), 4);
  EXPECT_EQ(bitmap_in.Color()[0], 9);
  EXPECT_EQ(bitmap_in.ColorFormat(), 4);
}

// Old formats and hostile sizes.
TEST(SsSignalTest, ReceivedSizesAndCountsAreBounded) {
  // A core command whose size says 19 carries 32-bit parameters.
  const uint8_t old_cmd[23] = {0, 0, 0, 0, 22, 4, 19, 1, 0, 2, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0};
  CSsCoreCmdPDUSignal cmd;
  ASSERT_EQ(CSsSessionData::DeserializeData(&cmd, old_cmd, sizeof(old_cmd)), SS_OK);
  EXPECT_EQ(cmd.m_CmdSubType, 2);
  EXPECT_EQ(cmd.m_CmdParam1, 5u);
  EXPECT_EQ(cmd.m_CmdParam3, 7u);

  // A key event that claims a huge size but carries one and a half
  // entries: the size is clamped and only whole entries present are read.
  CSsCoreKeyEventPDUSignal key;
  key.Create(2, KeyEntries(2).data(), true);
  std::vector<uint8_t> wire = Serialized(&key);
  wire.resize(wire.size() - 4);
  const uint32_t huge = 0xFFFFFFF0u;
  memcpy(&wire[8 + 6], &huge, 4);
  CSsCoreKeyEventPDUSignal key_in;
  ASSERT_EQ(CSsSessionData::DeserializeData(&key_in, wire.data(), static_cast<uint32_t>(wire.size())), SS_OK);
  EXPECT_EQ(key_in.GetSize(), wire.size());
  EXPECT_EQ(key_in.GetCount(), 1u);

  // Old key format: size under 14, one entry from code and flag.
  const uint8_t old_key[8 + 10 + 5] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 13, 0, 0, 0, 0x41, 3, 0, 0, 0};
  CSsCoreKeyEventPDUSignal key_old;
  ASSERT_EQ(CSsSessionData::DeserializeData(&key_old, old_key, sizeof(old_key)), SS_OK);
  EXPECT_FALSE(key_old.IsNewFormat());
  EXPECT_EQ(key_old.GetCount(), 1u);
  EXPECT_EQ(+key_old.GetEntry(0).ucKeyCode, 0x41);
  EXPECT_EQ(+key_old.GetEntry(0).dwFlag, 3u);

  // Old cursor format: x, y and state only.
  const uint8_t old_cursor[15] = {0, 0, 0, 0, 11, 0, 11, 0, 0, 0, 5, 0, 6, 0, 2};
  CSsSharerCursorMovePDUSignal cursor;
  ASSERT_EQ(CSsSessionData::DeserializeData(&cursor, old_cursor, sizeof(old_cursor)), SS_OK);
  EXPECT_FALSE(cursor.IsNewFormat());
  EXPECT_EQ(+cursor.GetPos(0).x, 5);
  EXPECT_EQ(+cursor.GetPos(0).state, 2);
  // A size of 13 has room for no history: one entry, not a wrapped count.
  const uint8_t odd_cursor[18] = {0, 0, 0, 0, 11, 0, 13, 0, 0, 0, 1, 0, 2, 0, 3, 4, 5, 0};
  ASSERT_EQ(CSsSessionData::DeserializeData(&cursor, odd_cursor, sizeof(odd_cursor)), SS_OK);
  EXPECT_EQ(cursor.GetExtraCount(), 0u);

  // A truncated body keeps constructor values.
  CSsCoreKeyFramePDUSignal key_frame;
  const uint8_t short_frame[9] = {0, 0, 0, 0, 30, 4, 11, 5, 0};
  ASSERT_EQ(CSsSessionData::DeserializeData(&key_frame, short_frame, sizeof(short_frame)), SS_OK);
  EXPECT_EQ(key_frame.m_dwValue2, 0u);
  EXPECT_EQ(CSsSessionData::DeserializeData(&key_frame, nullptr, 4), SS_ERR_NULL_ARG);
  EXPECT_EQ(CSsSessionData::DeserializeData(&key_frame, short_frame, 0), SS_ERR_NULL_ARG);
}

TEST(SsSignalTest, CursorShapesTheViewerCannotDrawAreRefused) {
  struct Case {
    const char* name;
    uint8_t width, height, stride;
    uint16_t mask_size;
    uint32_t expected;
  };
  const Case cases[] = {
      {"largest drawable", 64, 64, 8, 1024, SS_OK},
      {"too wide", 65, 32, 8, 512, SS_ERR_NULL_ARG},
      {"too high", 32, 65, 4, 520, SS_ERR_NULL_ARG},
      {"mask too large", 64, 64, 8, 1025, SS_ERR_NULL_ARG},
      {"stride x height x 2 too large", 32, 64, 9, 100, SS_ERR_NULL_ARG},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> wire = {0, 0, 0, 0, SS_SIGNAL_CURSOR_BITMAP, 0, 0, 0, 0, 0, c.width, c.height, 0, 0, 0};
    wire.push_back(static_cast<uint8_t>(c.mask_size & 0xFF));
    wire.push_back(static_cast<uint8_t>(c.mask_size >> 8));
    wire.push_back(c.stride);
    wire.resize(wire.size() + 16, 0xCD);  // fewer mask bytes than announced
    const uint32_t size = static_cast<uint32_t>(wire.size() - 4);
    memcpy(&wire[6], &size, 4);
    CSsSharerCursorBitmapPDUSignal bitmap;
    EXPECT_EQ(CSsSessionData::DeserializeData(&bitmap, wire.data(), static_cast<uint32_t>(wire.size())),
              c.expected)
        << c.name;
    if (c.expected == SS_OK) {
      ASSERT_NE(bitmap.Mask(), nullptr);
      EXPECT_EQ(bitmap.Mask()[15], 0xCD);
      EXPECT_EQ(bitmap.Mask()[16], 0) << "the missing tail is zero";
    } else {
      EXPECT_EQ(bitmap.Mask(), nullptr) << c.name;
    }
  }
}

TEST(SsSignalTest, DispatchSendsTheSignalTypeAsPacketType) {
  RecordingNetwork network;
  CSsDispatcher dispatcher(&network);
  CSsSharerCursorMovePDUSignal cursor;
  cursor.Create(0, kHistory);
  cursor.SetDestNodeId(77);
  ASSERT_EQ(cursor.Dispatche(&dispatcher), SS_OK);
  ASSERT_EQ(network.session_data.size(), 1u);
  EXPECT_EQ(network.session_data[0].packet_type, SS_SIGNAL_CURSOR_MOVE);
  EXPECT_EQ(network.session_data[0].dest_node_id, 77u);
  EXPECT_EQ(network.session_data[0].reliable, 0u);
  EXPECT_EQ(network.session_data[0].priority, 3u);
  EXPECT_EQ(network.session_data[0].bytes.size(), 18u);
  CSsCoreKeyFramePDUSignal key_frame;
  ASSERT_EQ(key_frame.Dispatche(static_cast<CSsNetwork*>(&network)), SS_OK);
  EXPECT_EQ(network.session_data[1].packet_type, SS_SIGNAL_KEY_FRAME);
  network.result = 99;
  EXPECT_EQ(key_frame.Dispatche(&dispatcher), 99u) << "the send's result is handed back";
  EXPECT_EQ(key_frame.Dispatche(static_cast<CSsDispatcher*>(nullptr)), SS_ERR_NULL_ARG);
  EXPECT_EQ(key_frame.Dispatche(static_cast<CSsNetwork*>(nullptr)), SS_ERR_NULL_ARG);
  EXPECT_EQ(key_frame.Serialize(nullptr), SS_ERR_MISSING);
}

TEST(SsSignalTest, NegotiationSignalLayout) {
  SsCodecCapability entries[2] = {};
  entries[0] = {24, 3, 8355840, 2 * 8355840, 124, 4, 15, 3, 1};
  entries[1] = {24, 4, 8355840, 8355840, 125, 4, 15, 3, 1};
  SsDecodersInfo record = {32, 1, 2, entries, 1920, 1, 100, 200, 0, 0};
  CSsSingnalConsulDecodersReq signal;
  EXPECT_EQ(signal.Create(nullptr), SS_ERR_NULL_ARG);
  ASSERT_EQ(signal.Create(&record), SS_OK);
  RecordingNetwork network;
  CSsDispatcher dispatcher(&network);
  ASSERT_EQ(signal.Dispatche(&dispatcher), SS_OK);
  ASSERT_EQ(network.msp.size(), 1u);
  EXPECT_EQ(network.msp[0].msg_type, SS_SIGNAL_CONSULT_DECODERS);
  const std::vector<uint8_t>& b = network.msp[0].bytes;
  ASSERT_EQ(b.size(), 4u + 2 * SS_CONSULT_ENTRY_WIRE_SIZE + 12);
  EXPECT_EQ(b[0], 32);
  EXPECT_EQ(b[3], 2);
  EXPECT_EQ(b[4], 24) << "entry wSize";
  EXPECT_EQ(b[6], 0) << "the record's alignment gap";
  EXPECT_EQ(b[8], 3) << "entry eType";
  EXPECT_EQ(b[4 + 16], 124) << "entry ucPT";
  EXPECT_EQ(b[4 + 20], 1) << "entry ucHaqHeadID";
  EXPECT_EQ(b[4 + 21 + 4], 4) << "second entry eType";
  EXPECT_EQ(b[4 + 42], 1920 & 0xFF);
  EXPECT_EQ(b[4 + 42 + 4], 100);
  CSsStream stream(nullptr, 0, 0);
  EXPECT_EQ(signal.Deserialize(&stream), SS_ERR_MISSING);

  // A meeting-room device that cannot render screen content drops type 4.
  CSsSetting::GetInstance()->SetKorvixRenderMethod(1);
  CSsSingnalConsulDecodersReq reduced;
  ASSERT_EQ(reduced.Create(&record), SS_OK);
  CSsSetting::GetInstance()->SetKorvixRenderMethod(0);
  ASSERT_EQ(reduced.GetInfo().ucInfoCount, 1);
  EXPECT_EQ(reduced.GetInfo().pDcodeInfo[0].eType, 3u);
  // A count without entries cannot be serialised.
  SsDecodersInfo broken = record;
  broken.pDcodeInfo = nullptr;
  CSsSingnalConsulDecodersReq empty;
  ASSERT_EQ(empty.Create(&broken), SS_OK);
  EXPECT_EQ(empty.Dispatche(&dispatcher), SS_ERR_MISSING);
}

// A send costs the stream's one buffer; reading a received signal costs
// nothing (the bytes are read in place).
TEST(SsSignalTest, AllocationsPerSignal) {
  CSsCoreMouseEventPDUSignal mouse;
  mouse.Create(6, MouseEntries(6).data(), false);
  size_t serialise = 0;
  std::vector<uint8_t> wire;
  {
    CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
    rtc_testing::AllocScope scope;
    ASSERT_EQ(CSsSessionSignal::HandleSerialize(&mouse, &stream), SS_OK);
    serialise = scope.Count();
    wire.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
  }
  EXPECT_EQ(serialise, 1u);
  CSsCoreMouseEventPDUSignal received;
  rtc_testing::AllocScope scope;
  ASSERT_EQ(CSsSessionData::ReadType(wire.data(), static_cast<uint32_t>(wire.size()), true), SS_SIGNAL_MOUSE_EVENT);
  ASSERT_EQ(CSsSessionData::DeserializeData(&received, wire.data(), static_cast<uint32_t>(wire.size())), SS_OK);
  EXPECT_EQ(scope.Count(), 0u);
}

TEST(SsSignalTest, MediaPacketsPointOrCopy) {
  RecordingNetwork network;
  CSsDispatcher dispatcher(&network);
  std::vector<uint8_t> rtp(70000, 0x5A);
  CSsDataRtp packet;
  EXPECT_EQ(packet.Create(nullptr, 10, 0), SS_ERR_NULL_ARG);
  ASSERT_EQ(packet.Create(rtp.data(), static_cast<uint32_t>(rtp.size()), 0), SS_OK);
  EXPECT_EQ(packet.GetLength(), 70000 & 0xFFFF) << "the length is kept as 16 bits";
  EXPECT_EQ(packet.GetData(), rtp.data());
  CSsDataRtcp rtcp;
  ASSERT_EQ(rtcp.Create(rtp.data(), 8, 1), SS_OK);
  EXPECT_NE(rtcp.GetData(), rtp.data());
  ASSERT_EQ(rtcp.Dispatche(&dispatcher), SS_OK);
  ASSERT_EQ(network.packets.size(), 1u);
  EXPECT_EQ(network.packets[0].packet_type, SS_DATA_RTCP);
  EXPECT_EQ(network.packets[0].bytes.size(), 8u);
  EXPECT_EQ(rtcp.Dispatche(nullptr), SS_ERR_NULL_ARG);
  EXPECT_EQ(rtcp.Handle(nullptr), SS_ERR_NULL_ARG);
}

}  // namespace ss_signal_test
