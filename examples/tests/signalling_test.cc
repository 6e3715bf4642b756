// The two-process call's offer: what one side formats the other reads back,
// and nothing else is taken for an offer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "examples/loopback_call/signalling.h"

namespace loopback {
namespace {

// Passes signalling text through its formatter and parser, then feeds the parser altered or
// hand-written text that it must refuse. Bytes gives the parsers a string's own storage as raw
// bytes without copying it, so the string must outlive the pointer and its length travels
// separately. Offers, microphone start times and capture times are covered in turn, the last two
// at the edges of int64 as well.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(SignallingTest, OfferRoundTrips) {
  Offer o;
  o.ssrc = 0x0123ABCDu;
  o.srtp = true;
  // The audio key counts up by 9 and the video key below counts down from 255. The two differ at
  // every index, so swapped keys fail the comparison as surely as shifted bytes do.
  for (size_t i = 0; i < sizeof(o.key); ++i) o.key[i] = static_cast<uint8_t>(i * 9);
  o.video = true;
  o.videoSsrc = 0x89ABCD10u;
  for (size_t i = 0; i < sizeof(o.videoKey); ++i) o.videoKey[i] = static_cast<uint8_t>(255 - i);
  o.width = 1280;
  o.height = 720;
  o.pattern = true;
  const std::string text = FormatOffer("HELLO", o);
  EXPECT_TRUE(IsSignalling(Bytes(text), text.size()));
  Offer back;
  ASSERT_TRUE(ParseOffer(Bytes(text), text.size(), "HELLO", &back)) << text;
  EXPECT_EQ(back.ssrc, o.ssrc);
  EXPECT_TRUE(back.srtp);
  EXPECT_EQ(std::memcmp(back.key, o.key, sizeof(o.key)), 0);
  EXPECT_TRUE(back.video);
  EXPECT_EQ(back.videoSsrc, o.videoSsrc);
  EXPECT_EQ(std::memcmp(back.videoKey, o.videoKey, sizeof(o.videoKey)), 0);
  EXPECT_EQ(back.width, 1280);
  EXPECT_EQ(back.height, 720);
  EXPECT_TRUE(back.pattern);
  EXPECT_FALSE(ParseOffer(Bytes(text), text.size(), "WELCOME", &back)) << "wrong verb";
}

TEST(SignallingTest, AnythingElseIsRefused) {
  Offer o;
  const std::string good = FormatOffer("WELCOME", o);
  struct Case {
    const char* name;
    std::string text;
  };
  std::string upper = good;
  upper[upper.size() - 1] = 'A';
  // The replacements skip the field's name to overwrite the first character of its value: 5 for
  // "srtp=" and "size=", 6 for "video=". Each works on a copy because replace edits in place, and
  // good is needed unchanged by the other cases.
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "0"},
      {"upper-case hex", upper},
      {"srtp flag 2", std::string(good).replace(good.find("srtp=") + 5, 1, "2")},
      {"video flag 2", std::string(good).replace(good.find("video=") + 6, 1, "2")},
      {"a size that is no number", std::string(good).replace(good.find("size=") + 5, 1, "x")},
      {"no pattern flag", good.substr(0, good.find(" pattern="))},
      {"no magic", "LCv2" + good.substr(4)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    Offer out;
    EXPECT_FALSE(ParseOffer(Bytes(c.text), c.text.size(), "WELCOME", &out)) << c.name;
  }
  // The top two bits of 0x80 are RTP's version 2, whereas the 'L' (0x4C) that opens signalling
  // text has 01 there, so the first byte already separates them.
  const uint8_t rtp[] = {0x80, 0x6F, 0, 1};
  EXPECT_FALSE(IsSignalling(rtp, sizeof(rtp))) << "RTP is not signalling";
}

TEST(SignallingTest, MicrophoneStartTime) {
  const std::string text = FormatMicStart(1234567890123);
  int64_t t = 0;
  ASSERT_TRUE(ParseMicStart(Bytes(text), text.size(), &t));
  EXPECT_EQ(t, 1234567890123);
  // No digits, a letter after digits, zero, a 20-digit number and a different key: a start time
  // must be a positive decimal number that fills the rest of the text.
  for (const std::string& bad : {std::string("LCv1 MIC t="), std::string("LCv1 MIC t=12a"),
                                std::string("LCv1 MIC t=0"),
                                std::string("LCv1 MIC t=99999999999999999999"),
                                std::string("LCv1 MIC x=5")}) {
    EXPECT_FALSE(ParseMicStart(Bytes(bad), bad.size(), &t)) << bad;
  }
}

TEST(SignallingTest, MicrophoneStartTimeStaysInRange) {
  int64_t t = 0;
  const std::string largest = "LCv1 MIC t=9223372036854775807";
  ASSERT_TRUE(ParseMicStart(Bytes(largest), largest.size(), &t));
  EXPECT_EQ(t, INT64_MAX);
  // Differs from INT64_MAX only in the last digit, 8 instead of 7, so the limit has to hold up to
  // the final digit.
  const std::string past = "LCv1 MIC t=9223372036854775808";
  EXPECT_FALSE(ParseMicStart(Bytes(past), past.size(), &t)) << "one past the int64 range";
  // Has as many digits as INT64_MAX, so counting digits would not refuse it.
  const std::string nines = "LCv1 MIC t=9999999999999999999";
  EXPECT_FALSE(ParseMicStart(Bytes(nines), nines.size(), &t)) << "19 digits past the range";
}

TEST(SignallingTest, CaptureTimes) {
  // Frame number 0 is valid, numbers may skip (0 to 41), and a time may be as large as INT64_MAX.
  const std::vector<CaptureTime> sent = {{0, 1}, {41, 123456789012}, {42, INT64_MAX}};
  const std::string text = FormatCaptures(sent);
  std::vector<CaptureTime> got;
  ASSERT_TRUE(ParseCaptures(Bytes(text), text.size(), &got)) << text;
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(got[i].number, sent[i].number) << i;
    EXPECT_EQ(got[i].monotonicUs, sent[i].monotonicUs) << i;
  }
  EXPECT_TRUE(IsSignalling(Bytes(text), text.size())) << "the peer routes it as signalling";

  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"no pair", "LCv1 CAP"},
      {"no space", "LCv1 CAP1=2"},
      {"no time", "LCv1 CAP 1="},
      {"no number", "LCv1 CAP =5"},
      {"no equals", "LCv1 CAP 15"},
      {"trailing space", "LCv1 CAP 1=2 "},
      {"two spaces", "LCv1 CAP 1=2  3=4"},
      {"sign", "LCv1 CAP -1=2"},
      {"letter", "LCv1 CAP 1=2x"},
      {"past the range", "LCv1 CAP 1=9223372036854775808"},
      {"other verb", "LCv1 CAX 1=2"},
      {"too long", "LCv1 CAP" + [] {
         // Every pair is well formed and the pairs alone exceed kMaxCaptureDatagram, so only the
         // length can be the reason for refusal.
         std::string pairs;
         while (pairs.size() <= kMaxCaptureDatagram) pairs += " 1=2";
         return pairs;
       }()},
  };
  for (const Case& c : cases) {
    // Starts with one stale entry, so the check below proves that a refusal empties the list, even
    // for "1=2x", where a pair precedes the bad character.
    got.assign(1, CaptureTime{});
    EXPECT_FALSE(ParseCaptures(Bytes(c.text), c.text.size(), &got)) << c.name;
    EXPECT_TRUE(got.empty()) << c.name;
  }
}

}  // namespace
}  // namespace loopback
