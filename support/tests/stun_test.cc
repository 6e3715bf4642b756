// STUN Binding requests: byte layout, attribute order and padding, the
// integrity and fingerprint values checked with independent implementations
// (OpenSSL's HMAC, zlib's CRC-32) over the spans RFC 5389 / RFC 8489 name,
// the configuration switch between HMAC-SHA1 and HMAC-SHA-256, the result
// codes, credential replacement, and a dissection of the requests by tshark.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "platform/config_store/wuj_global_cfg.h"
#include "support/commonlib/commlib_trace.h"
#include "support/nettools/mediaSocket/stun_manager.h"
#include "support/testing/temp_dir.h"

namespace {

using rtc_testing::ReadFile;
using rtc_testing::TempDir;

// Number of the configuration item that picks the digest: the tests below expect HMAC-SHA1 for 1
// and HMAC-SHA-256 for 0.
constexpr uint32_t kCfgIntegritySha1 = 81;

// Reads network byte order. The result is a uint32_t so that Get32 can shift it left by 16 without
// running into a sign bit. Neither helper checks bounds; Parse does that before it calls them.
uint32_t Get16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t Get32(const uint8_t* p) { return (Get16(p) << 16) | Get16(p + 2); }

// The length is the one in the attribute head, without padding. The offset counts from the start
// of the packet, header included, so the value begins at offset + 4.
struct Attribute {
  uint32_t type;
  uint32_t length;
  size_t offset;  // of the attribute head
};

// An independent reading of a request, checking every length it meets.
struct Parsed {
  // Turns true only once the whole packet has been walked. After an error, attrs holds just the
  // attributes read before it, so tests assert ok before they index into attrs.
  bool ok = false;
  uint32_t type = 0;
  uint32_t length = 0;
  uint32_t cookie = 0;
  std::vector<Attribute> attrs;
  std::string error;
};

Parsed Parse(const std::vector<uint8_t>& p) {
  Parsed r;
  if (p.size() < 20) {
    r.error = "shorter than a header";
    return r;
  }
  r.type = Get16(&p[0]);
  r.length = Get16(&p[2]);
  r.cookie = Get32(&p[4]);
  // The length field leaves out the 20-byte header.
  if (r.length + 20 != p.size()) {
    r.error = "length field does not match the packet";
    return r;
  }
  size_t at = 20;
  while (at < p.size()) {
    if (at + 4 > p.size()) {
      r.error = "truncated attribute head";
      return r;
    }
    Attribute a{Get16(&p[at]), Get16(&p[at + 2]), at};
    // Values are padded to a multiple of 4 while the length field keeps the real size: 3 becomes
    // 4, 65 becomes 68 and 32 stays 32.
    const size_t padded = (a.length + 3) & ~size_t{3};
    if (at + 4 + padded > p.size()) {
      r.error = "attribute runs past the end";
      return r;
    }
    for (size_t i = a.length; i < padded; ++i) {
      if (p[at + 4 + i] != 0) {
        r.error = "padding byte not zero";
        return r;
      }
    }
    r.attrs.push_back(a);
    at += 4 + padded;
  }
  r.ok = true;
  return r;
}

// The strcpy calls have no bound, so callers must pass strings that fit the fields with their
// terminator.
StunIceInfo Info(const char* user, const char* password) {
  StunIceInfo info;
  std::memset(&info, 0, sizeof(info));
  std::strcpy(info.userName, user);
  std::strcpy(info.password, password);
  return info;
}

std::vector<uint8_t> Build(const char* key, int32_t* rc = nullptr) {
  std::vector<uint8_t> buf(256, 0xEE);  // stale bytes must not leak into padding
  // Goes in as the capacity and comes back as the packet size, which the resize below uses. A
  // failed build gives an empty vector, and callers who need the reason pass rc.
  uint32_t len = buf.size();
  const int32_t result = StunMgrBuildStunPacket(key, buf.data(), &len);
  if (rc != nullptr) *rc = result;
  if (result != 0) return {};
  buf.resize(len);
  return buf;
}

// HMAC with the caller's message span and length field, by OpenSSL directly.
std::vector<uint8_t> ReferenceHmac(const char* digest, const std::string& key,
                                   std::vector<uint8_t> msg, uint32_t spanEnd,
                                   uint32_t lengthField) {
  // The length field is part of the hashed bytes, so it is replaced by the value the sender is
  // expected to have hashed. msg is a copy, which leaves the caller's packet as it was.
  msg[2] = static_cast<uint8_t>(lengthField >> 8);
  msg[3] = static_cast<uint8_t>(lengthField);
  uint8_t out[64];
  size_t outLen = 0;
  // Only the first spanEnd bytes are hashed, which keeps the integrity attribute and what follows
  // it out. The 64-byte buffer holds either digest, and outLen cuts the result to 20 or 32 bytes.
  EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.data(), key.size(), msg.data(), spanEnd,
            out, sizeof(out), &outLen);
  return std::vector<uint8_t>(out, out + outLen);
}

class Stun : public ::testing::Test {
 protected:
  // Credentials and configuration live outside the fixture and outlast a single test, so both are
  // reset before and after. Clearing a key that holds nothing is harmless.
  void SetUp() override {
    WujGlobalCfgReset();
    StunMgrClearIceInfo("audio_0");
    StunMgrClearIceInfo("video_0");
  }
  void TearDown() override {
    StunMgrClearIceInfo("audio_0");
    StunMgrClearIceInfo("video_0");
    WujGlobalCfgReset();
  }
  // Sets the digest switch and then both credential types for one key. A failing ASSERT here
  // leaves this helper but not the test that called it.
  void SetCreds(const char* key, int32_t integritySha1, const char* user1, const char* pwd1,
                const char* user2, const char* pwd2) {
    WujSetGlobalInt32Cfg(kCfgIntegritySha1, integritySha1);
    const StunIceInfo one = Info(user1, pwd1);
    const StunIceInfo two = Info(user2, pwd2);
    ASSERT_EQ(StunMgrSetIceInfoType1(key, &one), 0);
    ASSERT_EQ(StunMgrSetIceInfoType2(key, &two), 0);
  }
};

TEST_F(Stun, RequestLayoutFollowsTheIntegritySwitch) {
  struct Case {
    const char* name;
    int32_t item81;
    uint32_t total;
    uint32_t integrityType;
    uint32_t integrityLen;
    const char* digest;
  };
  // With the names "R" and "L" the total is header 20, USERNAME 4 + 4 after padding, integrity 4 +
  // 32 or 4 + 20, and FINGERPRINT 8. That makes 72 bytes for SHA-256 and 60 for SHA-1.
  const Case cases[] = {
      {"item 81 = 0: HMAC-SHA-256", 0, 72, 0x001C, 32, "SHA256"},
      {"item 81 = 1: HMAC-SHA1", 1, 60, 0x0008, 20, "SHA1"},
  };
  for (const Case& c : cases) {
    SetCreds("audio_0", c.item81, "L", "local-pass-1", "R", "remote-pass-2");
    int32_t rc = -1;
    const std::vector<uint8_t> p = Build("audio_0", &rc);
    ASSERT_EQ(rc, 0) << c.name;
    ASSERT_EQ(p.size(), c.total) << c.name;
    const Parsed parsed = Parse(p);
    ASSERT_TRUE(parsed.ok) << c.name << ": " << parsed.error;
    EXPECT_EQ(parsed.type, 0x0001u) << "Binding request";
    EXPECT_EQ(parsed.length, c.total - 20) << c.name;
    EXPECT_EQ(parsed.cookie, 0x2112A442u);
    EXPECT_NE(std::vector<uint8_t>(p.begin() + 8, p.begin() + 20), std::vector<uint8_t>(12, 0))
        << "transaction id must be random";
    ASSERT_EQ(parsed.attrs.size(), 3u) << c.name;

    // USERNAME: "<type-2 user>:<type-1 user>".
    const Attribute& user = parsed.attrs[0];
    EXPECT_EQ(user.type, 0x0006u);
    EXPECT_EQ(user.length, 3u);
    EXPECT_EQ(std::string(p.begin() + user.offset + 4, p.begin() + user.offset + 4 + 3), "R:L");

    // Integrity over the message up to the attribute, keyed with the type-1
    // password, with the length field counting a 24-byte integrity attribute
    // for both digests (the servers verify SHA-256 in that form too).
    const Attribute& mi = parsed.attrs[1];
    EXPECT_EQ(mi.type, c.integrityType) << c.name;
    EXPECT_EQ(mi.length, c.integrityLen) << c.name;
    const uint32_t miEnd = static_cast<uint32_t>(mi.offset) + 4 + c.integrityLen;
    // The attribute starts at offset 28 in both cases, so the hashed length field is 28 + 24 - 20
    // = 32. For SHA-1 that is the true end of the attribute; the SHA-256 attribute takes 36 bytes,
    // and counting those would give 44 and a different digest.
    const std::vector<uint8_t> expected = ReferenceHmac(
        c.digest, "local-pass-1", p, static_cast<uint32_t>(mi.offset), mi.offset + 24 - 20);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + mi.offset + 4, p.begin() + miEnd), expected)
        << c.name << ": integrity does not verify";

    // FINGERPRINT: CRC-32 of everything before it XOR 0x5354554E, with the
    // length field covering the fingerprint (here: the whole message).
    const Attribute& fp = parsed.attrs[2];
    EXPECT_EQ(fp.type, 0x8028u);
    EXPECT_EQ(fp.length, 4u);
    EXPECT_EQ(fp.offset + 8, p.size()) << "FINGERPRINT comes last";
    // Unlike the integrity check, this runs over the packet as sent, because the final length
    // field already includes the fingerprint.
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, p.data(), static_cast<uInt>(fp.offset)));
    EXPECT_EQ(Get32(&p[fp.offset + 4]), crc ^ 0x5354554Eu) << c.name;
  }
}

TEST_F(Stun, LongestUserNamesStillFitWithEveryAttribute) {
  const std::string u1(32, 'a');
  const std::string u2(32, 'b');
  // Item 81 is 0 because the SHA-256 attribute is the longer one. The user name is 32 + 1 + 32 =
  // 65 bytes, padded to 68, which gives a packet of 136 bytes.
  SetCreds("audio_0", 0, u1.c_str(), "p", u2.c_str(), "q");
  const std::vector<uint8_t> p = Build("audio_0");
  const Parsed parsed = Parse(p);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.attrs.size(), 3u);
  EXPECT_EQ(parsed.attrs[0].length, 65u);
  EXPECT_EQ(p.size(), 20u + 4 + 68 + 36 + 8);
  EXPECT_LE(p.size(), 255u);
}

// The codes seen here are 0 for success, 2 for a refused argument and 4 for a key without
// credentials.
TEST_F(Stun, ResultCodes) {
  const StunIceInfo info = Info("u", "p");
  EXPECT_EQ(StunMgrSetIceInfoType1(nullptr, &info), 2);
  EXPECT_EQ(StunMgrSetIceInfoType2(nullptr, &info), 2);
  EXPECT_EQ(StunMgrClearIceInfo(nullptr), 2);
  uint8_t buf[300];
  uint32_t len = sizeof(buf);
  EXPECT_EQ(StunMgrBuildStunPacket(nullptr, buf, &len), 2);
  EXPECT_EQ(StunMgrSetIceInfoType1("audio_0", nullptr), 2);

  EXPECT_EQ(StunMgrBuildStunPacket("video_0", buf, &len), 4) << "no credentials for the key";
  EXPECT_EQ(StunMgrClearIceInfo("video_0"), 0) << "clearing an absent key is fine";

  // Only type 1 is set for this key, and the row with capacity 256 still expects 0: a build does
  // not need type-2 credentials to succeed.
  ASSERT_EQ(StunMgrSetIceInfoType1("audio_0", &info), 0);
  struct Case {
    const char* name;
    uint8_t* data;
    uint32_t* lenPtr;
    uint32_t capacity;
    int32_t rc;
  };
  const Case cases[] = {
      {"null buffer", nullptr, &len, 256, 2},
      {"null length", buf, nullptr, 256, 2},
      {"capacity 255", buf, &len, 255, 2},
      {"capacity 256", buf, &len, 256, 0},
  };
  for (const Case& c : cases) {
    // Set again for each row, since a build may store the packet size in it. The real buffer has
    // 300 bytes, more than any capacity stated in the table.
    len = c.capacity;
    EXPECT_EQ(StunMgrBuildStunPacket("audio_0", c.data, c.lenPtr), c.rc) << c.name;
  }

  // A user name not terminated within its field is refused.
  StunIceInfo bad = Info("x", "y");
  // Fills the field to its last byte, leaving no terminator inside it.
  std::memset(bad.userName, 'z', sizeof(bad.userName));
  EXPECT_EQ(StunMgrSetIceInfoType2("audio_0", &bad), 2);
}

TEST_F(Stun, ReplacingTypeOneCredentialsKeepsTypeTwo) {
  SetCreds("audio_0", 1, "old1", "old-password", "peer", "peer-password");
  const StunIceInfo fresh = Info("new1", "new-pw");
  ASSERT_EQ(StunMgrSetIceInfoType1("audio_0", &fresh), 0);
  const std::vector<uint8_t> p = Build("audio_0");
  const Parsed parsed = Parse(p);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const Attribute& user = parsed.attrs[0];
  EXPECT_EQ(std::string(p.begin() + user.offset + 4, p.begin() + user.offset + 4 + user.length),
            "peer:new1");
  const Attribute& mi = parsed.attrs[1];
  // With item 81 at 1 the attribute is SHA-1: a 4-byte head and a 20-byte digest, which end at
  // offset 24 from its start.
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + mi.offset + 4, p.begin() + mi.offset + 24),
            ReferenceHmac("SHA1", "new-pw", p, static_cast<uint32_t>(mi.offset),
                          static_cast<uint32_t>(mi.offset) + 24 - 20))
      << "the new password keys the integrity";
}

TEST(StunPacketInfo, OldPasswordsAreOverwrittenBeforeReplacementAndOnWipe) {
  PacketInfo info;
  info.Set(1, "user", "longer-secret");
  info.Set(2, "peer", "peer-secret");
  info.Set(1, "user", "short");
  const char* stored = info.PasswordStorageForTesting(1);
  EXPECT_STREQ(stored, "short");
  // "longer-secret" fills bytes 0 to 12. "short" and its terminator take bytes 0 to 5, so bytes 6
  // to 12 show whether the old password was starred before the new one was copied in.
  EXPECT_EQ(std::string(stored + 6, 7), "*******") << "the old password's tail is starred";
  EXPECT_STREQ(info.PasswordStorageForTesting(2), "peer-secret");
  info.Wipe();
  // Wiping stars the characters and keeps the terminator, so the string still has the old length:
  // 5 here and 11 for "peer-secret".
  EXPECT_EQ(std::string(info.PasswordStorageForTesting(1)), "*****");
  EXPECT_EQ(std::string(info.PasswordStorageForTesting(2)), "***********");
}

TEST_F(Stun, EveryRequestHasItsOwnTransactionId) {
  SetCreds("audio_0", 0, "a", "b", "c", "d");
  const std::vector<uint8_t> a = Build("audio_0");
  const std::vector<uint8_t> b = Build("audio_0");
  // Both requests use the same credentials, so their layout is equal and bytes 8 to 19, the
  // transaction id, must make the difference.
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(std::vector<uint8_t>(a.begin() + 8, a.begin() + 20),
            std::vector<uint8_t>(b.begin() + 8, b.begin() + 20));
}

TEST(StunCrc, MatchesTheIsoHdlcCheckValue) {
  const char* check = "123456789";
  // The tests above check packets with zlib; this pins the module's own CRC routine to the
  // published check value. Empty input gives 0, even with a null pointer.
  EXPECT_EQ(StunCrc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
  EXPECT_EQ(StunCrc32(nullptr, 0), 0u);
}

// ---- the log never carries a password ----

TEST_F(Stun, LogsResultsButNeverPasswords) {
  // mkdtemp replaces the X characters in place, so this must be an array and not a pointer to a
  // literal.
  char dir[] = "/tmp/stun_log_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Logging is directed to the new directory before the credentials are set, so any line written
  // while storing them ends up in the file that is searched.
  ASSERT_EQ(CommlibSetLogParams(3, 1024, 1, dir), 0);
  SetCreds("audio_0", 0, "alice", "Pw-Never-Logged-1", "bob", "Pw-Never-Logged-2");
  ASSERT_FALSE(Build("audio_0").empty());
  // One byte below the smallest accepted capacity, to provoke the error line looked for below.
  uint8_t small[255];
  uint32_t len = sizeof(small);
  EXPECT_EQ(StunMgrBuildStunPacket("audio_0", small, &len), 2);
  // Without the flush a missing password could merely mean that its line had not been written yet.
  ASSERT_TRUE(LogFlushForTest(10000));
  const std::string log = ReadFile(std::string(dir) + "/support.txt");
  EXPECT_NE(log.find("StunSetIceInfo success! key: [audio_0], type: 1"), std::string::npos) << log;
  EXPECT_NE(log.find("StunBuildStunPacket error! data or dataLen is null or *dataLen < 256; "
                     "key: [audio_0]"),
            std::string::npos)
      << log;
  // The searched text is the common start of both passwords. The two lines found above show that
  // the log was really written, which gives this absence its meaning.
  EXPECT_EQ(log.find("Pw-Never-Logged"), std::string::npos) << "a password reached the log";
}

// ---- dissection by tshark ----

void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void PutBe16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v));
}

// A pcap of IPv4/UDP datagrams to port 3478 carrying the given payloads.
std::string Pcap(const std::vector<std::vector<uint8_t>>& payloads) {
  std::string f;
  // The magic number tells the reader the byte order of the file headers, so it has to go through
  // the same helper as the other fields.
  PutLe32(f, 0xA1B2C3D4);
  PutLe32(f, 0x00040002);  // version 2.4
  PutLe32(f, 0);
  PutLe32(f, 0);
  PutLe32(f, 65535);
  PutLe32(f, 101);  // LINKTYPE_RAW: packets begin with the IP header
  // Serves as both the IP identification and the timestamp in seconds, so the packets differ and
  // stay in order.
  uint32_t t = 1;
  for (const std::vector<uint8_t>& payload : payloads) {
    std::string ip;
    const uint32_t total = 20 + 8 + static_cast<uint32_t>(payload.size());
    ip += "\x45";
    // Appended as a character because += "\0" would add an empty string.
    ip.push_back('\0');
    PutBe16(ip, total);
    PutBe16(ip, t);
    PutBe16(ip, 0);
    ip.push_back(64);
    ip.push_back(17);
    PutBe16(ip, 0);  // checksum filled below
    // The explicit length is needed since the bytes contain zeros, at which a plain literal would
    // end.
    ip += std::string("\x0a\x00\x00\x01\x0a\x00\x00\x02", 8);
    uint32_t sum = 0;
    // At this point ip holds just the 20 header bytes, with the checksum field still zero as the
    // sum requires. The casts keep bytes above 0x7F from being sign-extended.
    for (size_t i = 0; i < 20; i += 2) {
      sum += (static_cast<uint8_t>(ip[i]) << 8) | static_cast<uint8_t>(ip[i + 1]);
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    ip[10] = static_cast<char>((~sum >> 8) & 0xFF);
    ip[11] = static_cast<char>(~sum & 0xFF);
    PutBe16(ip, 50000);
    PutBe16(ip, 3478);
    PutBe16(ip, 8 + static_cast<uint32_t>(payload.size()));
    PutBe16(ip, 0);  // no UDP checksum
    ip.append(payload.begin(), payload.end());
    PutLe32(f, t++);
    PutLe32(f, 0);
    PutLe32(f, static_cast<uint32_t>(ip.size()));
    PutLe32(f, static_cast<uint32_t>(ip.size()));
    f += ip;
  }
  return f;
}

// Returns what the command printed to standard output. The exit status is dropped, and a failed
// start gives an empty string, so callers notice trouble by the missing text.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

TEST_F(Stun, TsharkDissectsTheRequests) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark is not installed";
  }
  std::vector<std::vector<uint8_t>> packets;
  // The SHA-1 request goes first; the checks on the output lines depend on this order.
  SetCreds("audio_0", 1, "local", "pw1", "remote", "pw2");
  packets.push_back(Build("audio_0"));
  SetCreds("audio_0", 0, "local", "pw1", "remote", "pw2");
  packets.push_back(Build("audio_0"));
  ASSERT_FALSE(packets[0].empty());
  ASSERT_FALSE(packets[1].empty());

  char path[] = "/tmp/stun_XXXXXX.pcap";
  // The 5 is the length of ".pcap", which mkstemps must leave in place behind the replaced
  // characters.
  const int fd = mkstemps(path, 5);
  ASSERT_GE(fd, 0);
  const std::string file = Pcap(packets);
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(fd);
  const std::string out =
      RunCommand(std::string("tshark -r ") + path +
          " -T fields -E separator=';' -E aggregator=, -e stun.type -e stun.length "
          "-e stun.att.type -e stun.att.username -e stun.att.crc32.status -e _ws.malformed "
          "-e _ws.expert.message 2>/dev/null");
  // The command has finished by now because pclose waits for it. Removing the file before the
  // checks means a failed one leaves nothing behind.
  unlink(path);

  std::vector<std::string> lines;
  std::stringstream s(out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << out;
  // type / length / attribute types / user name / CRC status / malformed / expert
  EXPECT_EQ(lines[0], "0x0001;48;0x0006,0x0008,0x8028;remote:local;1;;") << out;
  // "remote:local" has 12 characters and needs no padding, so the length is 16 + 36 + 8 = 60 here
  // and 16 + 24 + 8 = 48 for SHA-1. The two empty fields at the end mean tshark reported neither a
  // malformed packet nor an expert message.
  EXPECT_EQ(lines[1], "0x0001;60;0x0006,0x001c,0x8028;remote:local;1;;") << out;
}

}  // namespace
