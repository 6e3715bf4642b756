// The video send update of MEDIA_UpdateStream carries the remote watchers'
// request for the local camera: it must reach the send strategy, which
// answers with the layers it chose (event 1001, the request's sequence text
// echoed, one row per requested layer). Without it no up stream ever opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "support/testing/wait_until.h"

namespace media_video_watch_test {
namespace {

constexpr uint32_t kSsrc = 0x33330001;
constexpr uint16_t kPayloadType = 106;

// Answers with the whole length, as a send that took the full packet would; nothing leaves the
// process.
long DropPackets(uint32_t, uint32_t, const uint8_t*, uint32_t length) {
  return static_cast<long>(length);
}

// Guards g_watchResponses, which the event callback fills and the test body reads and clears.
std::mutex g_eventLock;
std::vector<std::vector<uint8_t>> g_watchResponses;
// Keeps only the up-layers event and copies its bytes, so the test can read them after the
// callback has returned. An event without data is dropped and would show up as a missing answer.
void KeepWatchResponses(uintptr_t, const MEDIA_EVENT* event) {
  if (event->eventId != MEDIA_EVENT_VIDEO_UP_LAYERS || event->data == nullptr) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(event->data);
  std::lock_guard<std::mutex> hold(g_eventLock);
  g_watchResponses.emplace_back(bytes, bytes + event->length);
}

TEST(MediaVideoWatchTest, TheWatchersRequestReachesTheSendStrategy) {
  MEDIA_INIT_PARAMS init;
  memset(&init, 0, sizeof(init));
  ASSERT_EQ(MEDIA_Init(&init), 0u);
  MEDIA_SetCallback(KeepWatchResponses, 0);
  uint32_t id = 0;
  ASSERT_EQ(MEDIA_CreateSession(&id), 0u);
  MEDIA_STREAM_PARAMS stream;
  memset(&stream, 0, sizeof(stream));
  stream.enMediaType = MEDIA_TYPE_VIDEO;
  stream.uiBandwidth = 800;
  stream.pfnSendPacket = DropPackets;
  stream.unCodec.stVideo.astSendCodec[0].usPayloadType = kPayloadType;
  stream.unCodec.stVideo.usSendCodecNum = 1;
  // A range of 16 SSRCs, 0x33330001 to 0x33330010; the watch row below asks for the first.
  stream.uiSendSsrcStart = kSsrc;
  stream.uiSendSsrcEnd = kSsrc + 15;
  ASSERT_EQ(MEDIA_OpenStream(id, &stream), 0u);

  MEDIA_VIDEO_UP_UPDATE watch;
  memset(&watch, 0, sizeof(watch));
  watch.uiFlags = MEDIA_VIDEO_UP_APPLY_WATCH;
  snprintf(watch.stRequest.acSeqNo, sizeof(watch.stRequest.acSeqNo), "%s", "watch-7");
  watch.stRequest.uiCount = 1;
  MEDIA_VIDEO_WATCH_ROW& row = watch.stRequest.astRows[0];
  row.uiSsrc = kSsrc;
  row.usWidth = 640;
  row.usHeight = 360;
  row.usBandwidth = 800;
  row.uiResolutionClass = 2;
  MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
  ASSERT_EQ(MEDIA_UpdateStream(id, &send), 0u);
  {
    // There is no wait here: the answer must have been delivered by the time MEDIA_UpdateStream
    // returns. The block ends the hold before the next layer calls, because the callback takes
    // this same non-recursive mutex.
    std::lock_guard<std::mutex> hold(g_eventLock);
    ASSERT_EQ(g_watchResponses.size(), 1u) << "the strategy answers the request";
    const std::vector<uint8_t>& response = g_watchResponses[0];
    // The size must match exactly before the copy below reads a whole record from the bytes.
    ASSERT_EQ(response.size(), sizeof(MEDIA_VIDEO_WATCH_REQUEST));
    MEDIA_VIDEO_WATCH_REQUEST answer;
    memcpy(&answer, response.data(), sizeof(answer));
    EXPECT_STREQ(answer.acSeqNo, "watch-7");
    ASSERT_EQ(answer.uiCount, 1u);
    EXPECT_EQ(answer.astRows[0].uiSsrc, kSsrc);
    EXPECT_NE(answer.astRows[0].usWidth, 0u) << "a layer was chosen";
    g_watchResponses.clear();
  }
  // The result for a null update is left unchecked; the call only has to return.
  MEDIA_UpdateStream(id, nullptr);
  MEDIA_STREAM_UPDATE empty = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, nullptr};
  EXPECT_EQ(MEDIA_UpdateStream(id, &empty), 0u) << "a missing record is only logged";
  // The close may finish after the call returns, so the closed state is awaited before the
  // callback and the session go.
  MEDIA_CloseStream(id, MEDIA_TYPE_VIDEO);
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsStreamClosed(id, MEDIA_TYPE_VIDEO) == 1; }));
  MEDIA_SetCallback(nullptr, 0);
  MEDIA_DeleteSession(id);
  EXPECT_EQ(MEDIA_Uninit(), 0u);
  // The vector is process-wide: an answer left in it would break the count of one if the test were
  // repeated.
  std::lock_guard<std::mutex> hold(g_eventLock);
  g_watchResponses.clear();
}

}  // namespace
}  // namespace media_video_watch_test
