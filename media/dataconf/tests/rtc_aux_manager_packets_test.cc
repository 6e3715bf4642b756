/*
 * Checks what the aux manager sends, stores and hands on, with recorders in place of the network
 * and the conference. Packets go through Send, which copies them into a locked global list that
 * SentPackets reads back. Nothing is sent until a send function is set and StartSession has given
 * the manager a room id. The remaining tests look at the session log, the recorded conference
 * calls or the manager's stored values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "netate/tests/netate_test_util.h"
#include "support/nettools/mediaSocket/stun_manager.h"
#include "support/testing/temp_dir.h"

namespace rtc_aux_manager_packets_test {
namespace {

using aux_testing::AuxManagerTest;
using aux_testing::AuxSessionLog;

struct Sent {
  uint32_t user;
  uint32_t kind;
  std::vector<uint8_t> bytes;
};
std::mutex g_sentLock;
std::vector<Sent> g_sent;

// The bytes are copied because the list is read after the call has returned. Returning the full
// length reports a complete send.
long Send(uint32_t user, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_sentLock);
  g_sent.push_back({user, kind, std::vector<uint8_t>(data, data + length)});
  return static_cast<long>(length);
}

class AuxPacketsTest : public AuxManagerTest {
 protected:
  // The list is global and outlives each fixture, so it is emptied before every test.
  AuxPacketsTest() {
    std::lock_guard<std::mutex> hold(g_sentLock);
    g_sent.clear();
  }
  std::vector<Sent> SentPackets() {
    std::lock_guard<std::mutex> hold(g_sentLock);
    return g_sent;
  }
  // Joins the conference first, then starts the session. The room id is the number that Send later
  // receives as its user argument.
  void StartSession(uint32_t roomId) {
    ASSERT_EQ(manager_->AuxJoinConf(), 0);
    AuxSessionParam param{};
    param.sessionId = roomId;
    manager_->AuxInitSession(&param);
  }
};

TEST_F(AuxPacketsTest, NothingLeavesWithoutARoomOrASendFunction) {
  manager_->UpdateSendRtpCallback(Send);
  // Each half of this test lacks one condition: first there is a send function but no room, then a
  // room but no function. The list stays empty throughout, so it needs no clearing in between.
  manager_->SendEmptyPacket();
  manager_->SendKeepalivePacket();
  EXPECT_TRUE(SentPackets().empty()) << "room id 0";
  manager_->UpdateSendRtpCallback(nullptr);
  StartSession(77);
  manager_->SendEmptyPacket();
  manager_->SendKeepalivePacket();
  EXPECT_TRUE(SentPackets().empty()) << "no send function";
}

TEST_F(AuxPacketsTest, EmptyPacketsCarryTheUpStreamSsrc) {
  manager_->UpdateSendRtpCallback(Send);
  manager_->SetAuxUpStreamSsrc(0xA1B2C3D4);
  StartSession(77);
  // One call sends two packets. The kind 4 packet has 12 bytes with the SSRC at offset 8, where an
  // RTP header has it; the kind 5 packet has 8 bytes with it at offset 4, as in an RTCP header.
  // Both write it high byte first.
  manager_->SendEmptyPacket();
  const std::vector<Sent> sent = SentPackets();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].user, 77u);
  EXPECT_EQ(sent[0].kind, 4u);
  EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0x78, 0x80, 0, 0, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(sent[1].kind, 5u);
  EXPECT_EQ(sent[1].bytes, (std::vector<uint8_t>{0x78, 0x80, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4}));
}

TEST_F(AuxPacketsTest, KeepaliveIsAStunBindingRequestAndEmptyPacketsAreNotRtp) {
  // A machine without the external tools skips the test instead of failing it.
  if (!netate_test::HaveTshark() || std::system("command -v text2pcap >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark or text2pcap not installed";
  }
  // The ICE credentials the application gave for the aux channel's key.
  StunIceInfo info = {};
  std::strcpy(info.userName, "aux-user");
  std::strcpy(info.password, "aux-password");
  // The number in this name is the room id given to StartSession below, so the two have to be
  // changed together.
  ASSERT_EQ(StunMgrSetIceInfoType1("stun_aux_4321", &info), 0);
  manager_->UpdateSendRtpCallback(Send);
  manager_->SetAuxUpStreamSsrc(0x01020304);
  StartSession(4321);
  manager_->SendKeepalivePacket();
  manager_->SendEmptyPacket();
  const std::vector<Sent> sent = SentPackets();
  // One keep-alive and the two empty packets, in that order; the loop over the RTP rows therefore
  // starts at index 1.
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_EQ(sent[0].kind, 9u);

  rtc_testing::TempDir dir("aux_packets");
  const std::string text = dir.File("aux.txt");
  const std::string pcap = dir.File("aux.pcap");
  FILE* out = std::fopen(text.c_str(), "w");
  ASSERT_NE(out, nullptr);
  for (const Sent& packet : sent) {
    for (size_t at = 0; at < packet.bytes.size(); at += 16) {
      // text2pcap expects a hex offset before each row of bytes and starts a new packet when the
      // offset returns to zero, so the three packets need no other separator.
      std::fprintf(out, "%06zx ", at);
      for (size_t k = at; k < packet.bytes.size() && k < at + 16; ++k) std::fprintf(out, " %02x", packet.bytes[k]);
      std::fprintf(out, "\n");
    }
  }
  // Closing flushes the buffered text to disk; text2pcap could otherwise read a truncated file.
  std::fclose(out);
  // The -u option wraps each packet in a UDP header with port 3478, the standard STUN port, which
  // lets tshark recognise the keep-alive.
  const std::string cmd = "text2pcap -q -u 3478,3478 '" + text + "' '" + pcap + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  const auto stun = netate_test::Dissect(pcap, "", {"stun.type", "_ws.malformed"});
  ASSERT_EQ(stun.size(), 3u);
  EXPECT_EQ(stun[0], "0x0001|") << "the keep-alive is a binding request";
  // Asked to read every packet as RTP, tshark reads version 1 from the
  // empty packets' first byte and dissects no further: they are not RTP.
  const auto rtp = netate_test::Dissect(pcap, "-d udp.port==3478,rtp", {"rtp.version", "rtp.ssrc"});
  ASSERT_EQ(rtp.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    // The first byte 0x78 is 01111000 in binary, and its top two bits, 01, are the version. A row
    // that ends in the separator has an empty SSRC field.
    EXPECT_EQ(rtp[i].rfind("1", 0), 0u) << "version 1: " << rtp[i];
    EXPECT_EQ(rtp[i].back(), '|') << "no SSRC read: " << rtp[i];
  }
  StunMgrClearIceInfo("stun_aux_4321");
}

TEST_F(AuxPacketsTest, ReceiveCeilingGoesToTheSessionUnlessOnlyStored) {
  StartSession(5);
  manager_->SetRecvMaxBandwidth(1000, 0);
  // The session gets at least 3072, while the manager remembers the 1000 it was asked for. 4000
  // lies above that floor and passes unchanged.
  EXPECT_TRUE(AuxSessionLog::Get().Has("UpdateMaxRecvBandwidth 3072 3072")) << "raised to 3072";
  EXPECT_EQ(manager_->RecvMaxBandwidth(), 1000u);
  manager_->SetRecvMaxBandwidth(4000, 0);
  EXPECT_TRUE(AuxSessionLog::Get().Has("UpdateMaxRecvBandwidth 4000 4000"));
  // The log is emptied first, so a line found afterwards could come only from the store-only call.
  AuxSessionLog::Get().Clear();
  manager_->SetRecvMaxBandwidth(1000, 1);
  EXPECT_TRUE(AuxSessionLog::Get().Lines().empty()) << "store only";
  EXPECT_EQ(manager_->RecvMaxBandwidth(), 1000u);
}

TEST_F(AuxPacketsTest, SrtpKeysAreWipedWhenSwitchedOffAndAtUninit) {
  MEDIA_SRTP_PARAMS keys{};
  std::memset(&keys, 0x33, sizeof(keys));
  const MEDIA_SRTP_PARAMS zero{};
  manager_->UpdateSrtpParam(1, &keys);
  EXPECT_EQ(std::memcmp(&manager_->m_srtpParam, &keys, sizeof(keys)), 0) << "kept for a rejoin while on";
  // Non-zero keys are passed along with the off switch, so the zero result also shows that they
  // were not stored.
  manager_->UpdateSrtpParam(0, &keys);
  EXPECT_EQ(std::memcmp(&manager_->m_srtpParam, &zero, sizeof(zero)), 0) << "switched off: wiped";
  EXPECT_EQ(manager_->SrtpEnable(), 0u);

  // The keys are set again before the shutdown; after the wipe above, a second comparison with
  // zero would prove nothing.
  manager_->UpdateSrtpParam(1, &keys);
  manager_->AuxUninit();
  EXPECT_EQ(std::memcmp(&manager_->m_srtpParam, &zero, sizeof(zero)), 0) << "library down: wiped";
}

TEST_F(AuxPacketsTest, DataConferencePacketsReachTheConference) {
  StartSession(5);
  const uint64_t handle = manager_->ConfHandle();
  EXPECT_EQ(manager_->RegSendPackageCallback(DataSendPacket), 0);
  EXPECT_EQ(manager_->RegRecvPackageDecryptCallback(DataDecryptPacket), 0);
  EXPECT_EQ(conf_.SendCallback(), &DataSendPacket);
  EXPECT_EQ(conf_.DecryptCallback(), &DataDecryptPacket);
  EXPECT_EQ(conf_.CallsOf("wuj_conf_data_reg_send_package_callback")[0].values[1], 2u) << "channel kind 2";

  uint8_t buffer[64] = {1, 2, 3};
  uint32_t length = 3;
  // The length goes in as the payload size and comes back larger by the header, 3 plus
  // kT120HeaderSize. The last argument is the buffer's capacity, recorded as value 4 of the
  // conference call.
  ASSERT_EQ(manager_->DataAddT120Header(0, buffer, &length, sizeof(buffer)), 0);
  EXPECT_EQ(length, 3u + RecordingWujConf::kT120HeaderSize);
  const WujConfCallRecord frame = conf_.CallsOf("wuj_conf_data_add_t120_header")[0];
  EXPECT_EQ(frame.values[0], handle);
  EXPECT_EQ(frame.values[4], sizeof(buffer));

  const uint8_t packet[5] = {9, 8, 7, 6, 5};
  EXPECT_EQ(manager_->DataRecvPackage(packet, sizeof(packet)), 0);
  const WujConfCallRecord recv = conf_.CallsOf("wuj_conf_data_recv_package")[0];
  EXPECT_EQ(recv.values[0], handle);
  EXPECT_EQ(recv.bytes, std::vector<uint8_t>(packet, packet + 5));
}

TEST_F(AuxPacketsTest, SettingsWithoutASessionAreStoredOrSkipped) {
  // The factory has to be replaced before StartSession, so that the session start runs with one
  // that yields no session.
  CMediaAux::SetFactoryForTesting(&CMediaAux::MakeNoneForTesting);
  StartSession(5);
  uint32_t count = 3;
  uint8_t records[64];
  manager_->GetQosData(records, &count);
  // The caller's count is left at 3, so an unchanged count does not mean that records were filled
  // in.
  EXPECT_EQ(count, 3u);
  manager_->SendKeyFrame(64);
  manager_->SetRecvMaxBandwidth(2000, 0);
  EXPECT_EQ(manager_->RecvMaxBandwidth(), 2000u);
  EXPECT_TRUE(AuxSessionLog::Get().Lines().empty());
}

}  // namespace
}  // namespace rtc_aux_manager_packets_test
