// The data channel: protected PDUs checked against an independent
// computation (RFC 3711 key-derivation vectors, OpenSSL's AES-CTR and HMAC
// called directly), the receive checks, which switch applies to which
// packet type, the bounds of the 1500-byte buffer, the keep-alive sequence
// and the socket event.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "media/testing/media_test_support.h"
#include "media/video/rtc_data.h"
#include "support/nettools/mediaSocket/stun_manager.h"
#include "support/testing/alloc_counter.h"

namespace rtc_data_test {
namespace {

using media_testing::LogCapture;

// One packet as the send function received it. The bytes are copied, since the data pointer
// belongs to the sender and the tests look at the packet after the call has returned.
struct Sent {
  uint32_t session;
  uint32_t kind;
  std::vector<uint8_t> bytes;
};
std::mutex g_sentLock;
std::vector<Sent> g_sent;
// Stands in for the network. Returning the full length counts as a successful send, so a test sees
// this value as the result of DataSendPacket or SendDataPacket.
long CaptureSend(uint32_t session, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_sentLock);
  g_sent.push_back({session, kind, std::vector<uint8_t>(data, data + length)});
  return static_cast<long>(length);
}

// Turns pairs of hex digits into bytes, so "E1F9" gives 0xE1, 0xF9. A single digit left at the end
// is dropped, and a pair that starts with no hex digit makes std::stoi throw.
std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
  }
  return out;
}

// RFC 3711, appendix B.3.
const char* kMasterKey = "E1D1A04BBDFB00F95C07463AF37BB78B";
const char* kMasterSalt = "0EC675AD498AFEEBB6960B3AABE6";
// The three values from here on are what the key derivation must produce from the master key and
// salt above. Only ExpectedProtected uses them; the channel is given the master values, so a match
// covers its derivation as well.
const char* kCipherKey = "C61E7A93744F39EE10734AFE3FF7A087";
const char* kCipherSalt = "30CBBC08863D8C85D49DB34A9AE1";
const char* kAuthKey = "CEE518CD1F5209C74600F8D3EB46D8F445A83CD5";

MEDIA_SRTP_PARAMS RfcKeys() {
  MEDIA_SRTP_PARAMS p;
  memset(&p, 0, sizeof(p));
  const std::vector<uint8_t> key = Hex(kMasterKey);
  const std::vector<uint8_t> salt = Hex(kMasterSalt);
  // Both directions get the same key material, which lets a test feed a packet the channel sent
  // straight back into DataDecryptPacket.
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&p.stSend, &p.stRecv}) {
    memcpy(dir->acSrtpKey, key.data(), key.size());
    memcpy(dir->acSrtpKey + key.size(), salt.data(), salt.size());
    // 16 bytes of master key followed by 14 bytes of salt.
    dir->ulSrtpKeyLen = 30;
  }
  return p;
}

// What a peer computes for a payload, with the derived keys of the RFC.
std::vector<uint8_t> ExpectedProtected(const std::vector<uint8_t>& plain) {
  const std::vector<uint8_t> key = Hex(kCipherKey);
  std::vector<uint8_t> iv = Hex(kCipherSalt);
  // The salt has 14 bytes and AES-CTR takes a 16-byte counter block; the two zero bytes at the end
  // are where the block counter starts.
  iv.resize(16, 0);
  std::vector<uint8_t> out(plain.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key.data(), iv.data());
  EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), static_cast<int>(plain.size()));
  EVP_CIPHER_CTX_free(ctx);
  const std::vector<uint8_t> auth = Hex(kAuthKey);
  uint8_t mac[20];
  unsigned int macLen = 0;
  // The tag covers the encrypted payload only: neither the header nor the key indicator goes into
  // the HMAC.
  HMAC(EVP_sha1(), auth.data(), static_cast<int>(auth.size()), out.data(), out.size(), mac, &macLen);
  // The trailer is the key indicator 1 and the first 10 of the 20 HMAC bytes, so a protected
  // payload is 11 bytes longer than the plain one.
  out.push_back(1);
  out.insert(out.end(), mac, mac + 10);
  return out;
}

class DataChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The send callback and the encryption settings are reached by free functions such as
    // DataSendPacket, so they outlive a channel object. Resetting before and after each test keeps
    // one test's settings out of the next.
    CRTCData::ResetProcessStateForTesting();
    {
      std::lock_guard<std::mutex> hold(g_sentLock);
      g_sent.clear();
    }
    data = CRTCData::Create(kSession);
    ASSERT_NE(data, nullptr);
    data->SetSendPktCallback(CaptureSend);
    data->SetIsStart(1);
  }
  void TearDown() override {
    CRTCData::Destroy(data);
    CRTCData::ResetProcessStateForTesting();
  }
  // Takes the switch for ordinary data first and the one for mouse data (type 4) second. A failed
  // ASSERT here ends only this helper, not the calling test.
  void Encrypt(uint32_t all, uint32_t mouse) {
    const MEDIA_SRTP_PARAMS keys = RfcKeys();
    ASSERT_EQ(data->InitDataEncrypt(all, mouse, &keys), 0);
  }
  // A PDU of a `header`-byte header (0xEE) and a counting payload.
  static std::vector<uint8_t> Pdu(uint32_t header, uint32_t payload) {
    std::vector<uint8_t> pdu(header, 0xEE);
    // The payload runs 1, 8, 15 and so on modulo 256. Because 7 is odd, no value comes back within
    // 256 bytes, so shifted or swapped bytes show up in a comparison.
    for (uint32_t i = 0; i < payload; ++i) pdu.push_back(static_cast<uint8_t>(i * 7 + 1));
    return pdu;
  }
  // Sends through the free function with session 55, deliberately different from kSession, so a
  // test can tell which id reached the send function. It uses EXPECT because ASSERT cannot be used
  // in a function that returns a value; with nothing captured it returns an empty record.
  Sent SendOne(const std::vector<uint8_t>& pdu, uint32_t header, uint32_t type = 1) {
    const size_t before = g_sent.size();
    EXPECT_GT(DataSendPacket(55, type, pdu.data(), static_cast<uint32_t>(pdu.size()), header), 0);
    EXPECT_EQ(g_sent.size(), before + 1) << "one packet leaves";
    return g_sent.empty() ? Sent{} : g_sent.back();
  }

  static constexpr uint32_t kSession = 4242;
  CRTCData* data = nullptr;
};

TEST_F(DataChannelTest, ProtectedPduMatchesAnIndependentPeerAndRoundTrips) {
  Encrypt(1, 0);
  const std::vector<uint8_t> pdu = Pdu(20, 100);
  const Sent sent = SendOne(pdu, 20);
  EXPECT_EQ(sent.kind, kRtcDataPacketKind);
  EXPECT_EQ(sent.session, 55u) << "the conference's id goes to the send function unchanged";
  ASSERT_EQ(sent.bytes.size(), 20u + 100u + 11u) << "header, payload, key indicator and tag";
  EXPECT_EQ(std::vector<uint8_t>(sent.bytes.begin(), sent.bytes.begin() + 20),
            std::vector<uint8_t>(20, 0xEE))
      << "the header stays in the clear";
  EXPECT_EQ(std::vector<uint8_t>(sent.bytes.begin() + 20, sent.bytes.end()),
            ExpectedProtected(std::vector<uint8_t>(pdu.begin() + 20, pdu.end())))
      << "payload and tag as a peer with the RFC's derived keys computes them";

  std::vector<uint8_t> received = sent.bytes;
  received.resize(kRtcDataBufferSize);
  // The length is both input and output: it goes in as 131, the size on the wire, and comes back
  // as 120, header and payload without the trailer.
  uint32_t length = static_cast<uint32_t>(sent.bytes.size());
  ASSERT_EQ(DataDecryptPacket(received.data(), &length, 20, 1), 0);
  ASSERT_EQ(length, pdu.size());
  received.resize(length);
  EXPECT_EQ(received, pdu) << "decryption gives back the PDU";
}

TEST_F(DataChannelTest, ReceivedPayloadsFailingTheChecksAreRefusedUnchanged) {
  Encrypt(1, 0);
  const Sent good = SendOne(Pdu(8, 40), 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
    uint32_t header;
    const char* log;
  };
  std::vector<uint8_t> badTag = good.bytes;
  badTag.back() ^= 0x01;
  std::vector<uint8_t> badKeyIndicator = good.bytes;
  // The key indicator sits 11 bytes before the end: the packet has 8 + 40 + 11 = 59 bytes, so this
  // is index 48, right after the payload.
  badKeyIndicator[good.bytes.size() - 11] = 2;
  std::vector<uint8_t> badPayload = good.bytes;
  // Index 10 is the third encrypted payload byte, behind the 8-byte header. The tag is left alone,
  // so only the hash check can notice the change.
  badPayload[10] ^= 0x80;
  const std::vector<Case> cases = {
      {"payload of exactly 11 bytes", std::vector<uint8_t>(8 + 11, 1), 8, "buffLen error 11"},
      {"wrong key indicator", badKeyIndicator, 8, "mki error"},
      {"altered tag", badTag, 8, "hash check fail"},
      {"altered payload", badPayload, 8, "hash check fail"},
      {"nothing after the header", std::vector<uint8_t>(8, 1), 8, "len too small :8"},
      {"longer than the buffer", std::vector<uint8_t>(1501, 1), 8, "len too much :1501"},
  };
  for (const Case& c : cases) {
    // Every case starts from fresh process state, so an earlier refusal cannot influence a later
    // one. The reset also means the keys have to be loaded again.
    CRTCData::ResetProcessStateForTesting();
    Encrypt(1, 0);
    LogCapture log;
    std::vector<uint8_t> packet = c.packet;
    uint32_t length = static_cast<uint32_t>(packet.size());
    // A refused packet gives 1 here, whereas the sending side reports failure with -1.
    EXPECT_EQ(DataDecryptPacket(packet.data(), &length, c.header, 1), 1) << c.name;
    EXPECT_EQ(length, c.packet.size()) << c.name << ": the length is left as received";
    EXPECT_EQ(packet, c.packet) << c.name << ": the bytes are left as received";
    EXPECT_TRUE(log.Contains(c.log)) << c.name << ": expected log " << c.log;
  }
}

TEST_F(DataChannelTest, MouseDataFollowsItsOwnSwitch) {
  struct Case {
    uint32_t encrypt, mouse, type;
    bool protectedOut;
  };
  // Type 4 follows the mouse switch alone and type 1 the other switch alone; {1, 0, 4} and {0, 1,
  // 1} would fail if either switch leaked into the other type.
  const Case cases[] = {
      {1, 0, 1, true},  {1, 0, 4, false}, {0, 1, 4, true},
      {0, 1, 1, false}, {0, 0, 4, false}, {1, 1, 4, true},
  };
  for (const Case& c : cases) {
    CRTCData::ResetProcessStateForTesting();
    // The reset dropped the callback that SetUp installed; without this line DataSendPacket would
    // return -1.
    data->SetSendPktCallback(CaptureSend);
    Encrypt(c.encrypt, c.mouse);
    const std::vector<uint8_t> pdu = Pdu(4, 30);
    const Sent sent = SendOne(pdu, 4, c.type);
    const std::string name = "encrypt " + std::to_string(c.encrypt) + " mouse " +
                             std::to_string(c.mouse) + " type " + std::to_string(c.type);
    // 4 header bytes and 30 payload bytes make 34 in the clear, and the trailer brings a protected
    // packet to 45.
    EXPECT_EQ(sent.bytes.size(), c.protectedOut ? 45u : 34u) << name;
    std::vector<uint8_t> back = sent.bytes;
    uint32_t length = static_cast<uint32_t>(back.size());
    ASSERT_EQ(DataDecryptPacket(back.data(), &length, 4, c.type), 0) << name;
    back.resize(length);
    EXPECT_EQ(back, pdu) << name << ": the receiver applies the same switch";
  }
}

TEST_F(DataChannelTest, PdusThatDoNotFitTheBufferAreRefused) {
  Encrypt(1, 0);
  struct Case {
    const char* name;
    uint32_t length, header, type;
  };
  // Type 4 goes out in the clear here, so 1501 is too long by itself. In the second case 1490 + 11
  // = 1501 misses by one byte. In the third, length minus header would wrap around in uint32_t.
  const Case cases[] = {
      {"longer than the buffer, clear", 1501, 0, 4},
      {"no room for the tag", 1490, 10, 1},
      {"header longer than the PDU", 10, 11, 1},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> pdu(c.length, 3);
    EXPECT_EQ(DataSendPacket(1, c.type, pdu.data(), c.length, c.header), -1) << c.name;
  }
  EXPECT_TRUE(g_sent.empty()) << "nothing is sent short of its bytes";
  const std::vector<uint8_t> fits(1489, 3);
  EXPECT_EQ(DataSendPacket(1, 1, fits.data(), 1489, 10), 1500) << "1489 + 11 fills the buffer";
}

TEST_F(DataChannelTest, SendingNeedsAStartedChannelAndASendFunction) {
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(data->SendDataPacket(6, bytes, 3), 3);
  // SendPacket has a send function of its own; the callback from SetUp, which SendDataPacket has
  // just used, does not serve it.
  EXPECT_EQ(data->SendPacket(6, 0, 0), -1) << "no auxiliary send function yet";
  data->SetSendPacketFunc(CaptureSend);
  EXPECT_EQ(data->SendPacket(9, 0, 0), 0);
  ASSERT_EQ(g_sent.back().kind, 9u);
  // Both switches are turned on before the stop, so the clear packets below can only come from
  // stopping the channel. DataSendPacket itself still sends then.
  Encrypt(1, 1);
  data->SetIsStart(0);
  EXPECT_EQ(data->SendDataPacket(6, bytes, 3), -1) << "a stopped channel sends nothing";
  EXPECT_EQ(data->SendPacket(9, 0, 0), -1);
  const std::vector<uint8_t> pdu = Pdu(2, 5);
  EXPECT_EQ(SendOne(pdu, 2, 1).bytes, pdu) << "stopping switches encryption off";
  EXPECT_EQ(SendOne(pdu, 2, 4).bytes, pdu);
  CRTCData::ResetProcessStateForTesting();
  EXPECT_EQ(DataSendPacket(1, 1, pdu.data(), 7, 2), -1) << "no packet send function";
}

TEST_F(DataChannelTest, KeepalivesAreStunRequestsEveryHundredthUnlessPlain) {
  const std::string key = "stun_data_" + std::to_string(kSession);
  StunIceInfo info = {};
  strcpy(info.userName, "peer:me");
  strcpy(info.password, "secret");
  ASSERT_EQ(StunMgrSetIceInfoType1(key.c_str(), &info), 0);
  data->SetKeepaliveEnable(1);
  data->SetSendPktType(3);
  // 201 rounds cover the first keep-alive and two full periods: numbers 0, 100 and 200 are STUN,
  // the other 198 a single 'A'.
  for (int i = 0; i < 201; ++i) data->SendKeepalivePacket();
  ASSERT_EQ(g_sent.size(), 201u);
  for (size_t i = 0; i < g_sent.size(); ++i) {
    EXPECT_EQ(g_sent[i].kind, kRtcDataKeepalivePacketKind);
    // A STUN header is 20 bytes long and begins with the message type in network order; 0x0001 is
    // a binding request.
    const bool stun = g_sent[i].bytes.size() >= 20 && g_sent[i].bytes[0] == 0x00 &&
                      g_sent[i].bytes[1] == 0x01;
    if (i % 100 == 0) {
      EXPECT_TRUE(stun) << "keep-alive " << i << " is a STUN binding request";
    } else {
      EXPECT_EQ(g_sent[i].bytes, std::vector<uint8_t>{'A'}) << "keep-alive " << i;
    }
  }
  g_sent.clear();
  data->SetSendPktType(kRtcDataPlainStunType);
  // Three in a row are enough, because with the type used before at least two of them would have
  // been an 'A'.
  for (int i = 0; i < 3; ++i) data->SendKeepalivePacket();
  ASSERT_EQ(g_sent.size(), 3u);
  for (const Sent& s : g_sent) EXPECT_EQ(s.bytes[1], 0x01) << "type 2: every keep-alive is STUN";

  g_sent.clear();
  data->SetKeepaliveEnable(0);
  data->SendKeepalivePacket();
  EXPECT_TRUE(g_sent.empty()) << "the keep-alive switch is off";
  StunMgrClearIceInfo(key.c_str());
}

std::vector<uint32_t> g_socketEvents;
// Keeps two entries per matching event, the event's parameter and then its 4-byte value. Other
// events are ignored, so the final comparison does not depend on them.
void RecordEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event->eventId == kRtcDataSocketEvent && event->length == 4) {
    int32_t value = 0;
    memcpy(&value, event->data, 4);
    g_socketEvents.push_back(event->param);
    g_socketEvents.push_back(static_cast<uint32_t>(value));
  }
}

TEST_F(DataChannelTest, DataSocketIsReportedAsEvent1028) {
  g_socketEvents.clear();
  MEDIA_SetCallback(RecordEvent, 0);
  data->SetDataSocket(77);
  MEDIA_SetCallback(nullptr, 0);
  EXPECT_EQ(g_socketEvents, (std::vector<uint32_t>{kSession, 77u}));
}

uint8_t g_lastWire[kRtcDataBufferSize];
uint32_t g_lastWireLen = 0;
// Replaces CaptureSend where allocations are counted, since growing a vector there would be
// charged to the send path.
long KeepLast(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  memcpy(g_lastWire, data, length);
  g_lastWireLen = length;
  return static_cast<long>(length);
}

TEST_F(DataChannelTest, PacketPathsAllocateNothingAfterSetUp) {
  Encrypt(1, 1);
  data->SetSendPktCallback(KeepLast);
  const std::vector<uint8_t> pdu = Pdu(20, 400);
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 50; ++i) {
      // 20 + 400 + 11 = 431 bytes. Keys, callback and PDU are prepared before the scope opens, so
      // only the packet path is counted.
      ASSERT_EQ(DataSendPacket(1, 1, pdu.data(), static_cast<uint32_t>(pdu.size()), 20), 431);
    }
    EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(scope.Count()), 0u)
        << "protecting and sending a PDU allocates nothing";
  }
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 50; ++i) {
    uint8_t buffer[kRtcDataBufferSize];
    // Decryption works in place and shortens the length, so each round needs a fresh copy of the
    // wire bytes and the original length.
    memcpy(buffer, g_lastWire, g_lastWireLen);
    uint32_t length = g_lastWireLen;
    ASSERT_EQ(DataDecryptPacket(buffer, &length, 20, 1), 0);
  }
  EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(scope.Count()), 0u)
      << "checking and decrypting a packet allocates nothing";
}

}  // namespace
}  // namespace rtc_data_test
