/*
 * Exercises the media message hub from outside: the bytes of a message, the start and end of its
 * queues, what it does with references it carries, and how bus reports reach the log. Layout tests
 * read whole blocks copied by a raw handler on a private queue. The queue tests install recording
 * procedures before the hub starts; these run on the worker threads and fill file-level lists.
 * Those lists are read under their lock while a worker may still append, and without it once the
 * call that ends the queue has returned. Tests that need a queue to stand still park its worker in
 * a blocking message between two signals.
 */
#include "media/session/media_msg.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/common/media_call_out.h"
#include "media/common/media_lock.h"
#include "media/common/media_log.h"
#include "media/testing/media_test_support.h"
#include "support/msg/qarn_os.h"
#include "support/testing/temp_dir.h"

namespace {

// Copies the four bytes instead of casting, because some offsets asked for are not multiples of
// four (153 in the layout test). Nothing checks the range: offset + 4 must lie within the block.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// A one-shot signal between a handler thread and the test.
class Signal {
 public:
  // Notifies with the lock still held, so a waiter cannot leave Wait, and let a Signal on its
  // stack go, before notify_all is done.
  void Set() {
    std::lock_guard<std::mutex> hold(lock_);
    set_ = true;
    cv_.notify_all();
  }
  // The predicate covers a Set that came before the Wait as well as spurious wake-ups. Nothing
  // resets the flag, so a later Wait passes at once and each use needs a new Signal.
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    cv_.wait(hold, [&] { return set_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false;
};

// ---- layout, on a private queue served by a raw handler ----

constexpr const char* kRawQueue = "mm_raw_q";
// Guards g_rawBlocks, which the bus thread fills and the test thread empties.
std::mutex g_rawLock;
std::condition_variable g_rawCv;
std::vector<std::vector<uint8_t>> g_rawBlocks;

// Takes a copy of the header and the `length` bytes behind it, since the test looks at the block
// on its own thread after this handler has returned.
void RawHandler(MsgBlock* block) {
  std::vector<uint8_t> bytes(sizeof(MsgBlock) + block->length);
  memcpy(bytes.data(), block, bytes.size());
  std::lock_guard<std::mutex> hold(g_rawLock);
  g_rawBlocks.push_back(std::move(bytes));
  g_rawCv.notify_all();
}

// Hands out the oldest block and waits without a time limit. The list is shared by the whole
// suite, so a test must call this once for each message it got accepted; one left over would be
// taken for the next test's.
std::vector<uint8_t> NextRawBlock() {
  std::unique_lock<std::mutex> hold(g_rawLock);
  g_rawCv.wait(hold, [] { return !g_rawBlocks.empty(); });
  std::vector<uint8_t> bytes = std::move(g_rawBlocks.front());
  g_rawBlocks.erase(g_rawBlocks.begin());
  return bytes;
}

class MediaMsgLayoutTest : public ::testing::Test {
 protected:
  // One queue serves the whole suite. The raw handler sits under id 7, which the posts below must
  // name as receiver.
  static void SetUpTestSuite() {
    ASSERT_EQ(QARN_MSG_Init(kRawQueue, 0, 1024), 0u);
    ASSERT_EQ(QARN_MSG_RegisterMIDByName(kRawQueue, 7, RawHandler), 0u);
  }
  static void TearDownTestSuite() { QARN_MSG_Destroy(kRawQueue); }
};

TEST_F(MediaMsgLayoutTest, MessageIsHeadParamsTaggedPayloadAndZeroWord) {
  const char payload[] = "hello";
  ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(0x1234, 9, 11, 22, 33, payload, 5, kRawQueue, 0,
                                        kRawQueue, 7, kMediaMsgSpare),
            0);
  const std::vector<uint8_t> block = NextRawBlock();
  ASSERT_EQ(block.size(), 88u + 5 + 64) << "n + 64 bytes behind the bus header";
  // Offsets count from the start of the block, whose bus header takes 88 bytes. From 104 on, each
  // parameter is a number, a length and a value: (1, 4, 11), (2, 4, 22), (3, 4, 33). The payload
  // follows as (4, 5) with its bytes at 148, and the closing zero word is at 148 + 5 = 153. It
  // ends at 157, which is 88 + 5 + 64.
  const struct {
    size_t offset;
    uint32_t value;
  } words[] = {{88, 0x1234}, {92, 0},   {96, 0},  {100, 9}, {104, 1}, {108, 4},
               {112, 11},    {116, 2},  {120, 4}, {124, 22}, {128, 3}, {132, 4},
               {136, 33},    {140, 4},  {144, 5}, {153, 0}};
  for (const auto& w : words) {
    EXPECT_EQ(Word(block, w.offset), w.value) << "offset " << w.offset;
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 148, 5), "hello");

  // The parser must agree with the raw offsets just checked, so a change of layout has to be made
  // on both sides.
  MediaMsgView view;
  ASSERT_TRUE(ParseMediaMsg(reinterpret_cast<const MsgBlock*>(block.data()), &view));
  EXPECT_EQ(view.msgId, 0x1234u);
  EXPECT_EQ(view.param2, 22u);
  EXPECT_EQ(view.payloadLength, 5u);
}

// A null pointer overrides the length given with it: the 100 asked for here becomes 0 in the
// length word at 144, and the block keeps just its 64 fixed bytes.
TEST_F(MediaMsgLayoutTest, NullPayloadSendsLengthZero) {
  ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(5, 0, 0, 0, 0, nullptr, 100, kRawQueue, 0, kRawQueue, 7,
                                        kMediaMsgSpare),
            0);
  const std::vector<uint8_t> block = NextRawBlock();
  EXPECT_EQ(block.size(), 88u + 64);
  EXPECT_EQ(Word(block, 144), 0u);
}

TEST_F(MediaMsgLayoutTest, SizeLimitIsRefusedWithItsCode) {
  rtc_testing::TempDir dir("media_msg");
  // The log is started again in a temporary directory, so that the file read back below holds the
  // lines of this test.
  MediaLog_UnInit();
  ASSERT_EQ(MediaLog_Init(kLogInfo, 1024, dir.dir().c_str()), 0);
  // The limit applies to the whole message: 10176 + 64 = 10240 still goes through, while 10177 +
  // 64 = 10241 is refused, and that sum is the number the log line names.
  std::vector<uint8_t> payload(10177, 0xAB);
  struct Case {
    uint32_t length;
    int32_t result;
  };
  for (const Case& c : {Case{10176, 0}, Case{10177, kMediaMsgTooLarge},
                        Case{0xFFFFFFC0u, kMediaMsgTooLarge}}) {
    const void* data = c.length <= payload.size() ? payload.data() : nullptr;
    const uint32_t length = data != nullptr ? c.length : 10177;
    EXPECT_EQ(g_MediaMsg.MediaMsgAsynSend(1, 0, 0, 0, 0, payload.data(), length, kRawQueue, 0,
                                          kRawQueue, 7, kMediaMsgSpare),
              c.result)
        << c.length;
    (void)data;
  }
  // A refused post never reaches the handler, so this one call takes the single block the loop
  // produced and leaves the list empty.
  EXPECT_EQ(NextRawBlock().size(), 88u + 10240) << "the largest message arrives whole";
  // The lines have to be flushed to the file before it is read; otherwise the search could run
  // ahead of the log.
  ASSERT_TRUE(LogFlushForTest(5000));
  EXPECT_NE(rtc_testing::ReadFile(dir.File("qel_media.txt")).find("msg size err(10241 too large)"),
            std::string::npos);
  MediaLog_UnInit();
}

// The poster gets the bus's own code back as a signed number, hence the cast. The same code
// answers posts to a queue that is closing or was removed in the tests further down.
TEST_F(MediaMsgLayoutTest, UnknownQueueAnswersTheBusCode) {
  EXPECT_EQ(g_MediaMsg.MediaMsgAsynSend(1, 0, 0, 0, 0, nullptr, 0, "mm_nowhere", 0, "mm_nowhere",
                                        1, kMediaMsgSpare),
            static_cast<int32_t>(QARN_ERR_MSG_NOAPPNAME));
}

TEST(MediaMsgParseTest, RefusesBlocksShorterThanTheyClaim) {
  // The buffer is read as a MsgBlock, so it needs that type's alignment. It has room for the
  // header and the 64 fixed bytes, with no payload.
  alignas(MsgBlock) uint8_t bytes[sizeof(MsgBlock) + 64] = {0};
  auto* block = reinterpret_cast<MsgBlock*>(bytes);
  MediaMsgView view;
  // One byte less than the fixed part of a message, so the parser must refuse it before reading
  // any of the words.
  block->length = 63;
  EXPECT_FALSE(ParseMediaMsg(block, &view));
  block->length = 64;
  const uint32_t claimed = 1;
  // Offset 56 behind the header is the payload length word (88 + 56 = 144 in the layout test).
  // Claiming 1 byte there would need a message of 65, one more than the block says it has.
  memcpy(bytes + sizeof(MsgBlock) + 56, &claimed, 4);
  EXPECT_FALSE(ParseMediaMsg(block, &view)) << "payload of 1 in a 64-byte message";
  EXPECT_FALSE(ParseMediaMsg(nullptr, &view));
  CMediaMsg::ProcessQARNMsg(nullptr);  // logged, nothing else
}

// ---- the media queues ----

struct Handled {
  uint32_t msgId;
  uint32_t param1;
  // The name QARN_PthreadGetName answers; the next field holds the one from pthread_getname_np.
  // Both are kept because the name has to be set in both places.
  std::string thread;
  std::string kernelThread;
  uint32_t onOwnQueue;
  // Whether the queue's work may be done in place by the handler, and by
  // the application called from the handler (which must post instead).
  uint32_t worksHere;
  uint32_t worksHereInsideApplication;
};

// Compares names by content and treats whatever matches none of the first three as the aux queue.
// It takes one argument so that Remember can also pass it to MediaCallApplication.
uint32_t WorksHere(const char* queue) {
  if (strcmp(queue, kRtcAudioMsgQueue) == 0) return IsRtcAudioMsgThread();
  if (strcmp(queue, kRtcVideoMsgQueue) == 0) return IsRtcVideoMsgThread();
  if (strcmp(queue, kDataConfMsgQueue) == 0) return IsDataConfMsgThread();
  return IsAuxConfMsgThread();
}

// Guards the five lists below and g_objectParams while workers run.
std::mutex g_handledLock;
std::vector<Handled> g_audio;
std::vector<Handled> g_video;
std::vector<Handled> g_data;
std::vector<Handled> g_dataConf;
std::vector<Handled> g_auxConf;
// Both pointers refer to Signals on a test's stack. They must be stored before the blocking
// message is posted, since AudioProc uses them without a null check, and the Signals must live
// until the queue has finished.
std::atomic<Signal*> g_blockEntered{nullptr};
std::atomic<Signal*> g_blockRelease{nullptr};
constexpr uint32_t kBlockingMsgId = 22;
constexpr uint32_t kObjectMsgId = 21;

class FakeTarget;
std::vector<std::string> g_objectParams;
// Answer to the post that AudioProc itself makes from inside the blocking message.
std::atomic<int32_t> g_resendResult{0};

// An object shaped like the audio and video objects: created at 1 and
// deleted by whoever drops the last reference.
class FakeTarget : public IMediaMsgTarget {
 public:
  // The count of 1 is the test's own reference, which it gives back with ReleaseMsgRef.
  explicit FakeTarget(std::atomic<bool>* deleted) : deleted_(deleted) { ref_.Set(1); }
  void AddMsgRef() override { ref_.IncRef(); }
  // The object may be gone when this returns, so a caller must not touch it afterwards unless it
  // holds another reference.
  void ReleaseMsgRef() override {
    if (ref_.DecRef() == 0) {
      delete this;
    }
  }
  // May be called only while the caller still holds a reference, or the object could be deleted
  // under it.
  int32_t Count() { return ref_.Get(); }

 private:
  // Private, so that a target has to live on the heap and can end only through ReleaseMsgRef. The
  // flag belongs to the test and outlives the object, which lets the deletion be seen.
  ~FakeTarget() override { deleted_->store(true); }
  CRTCRefCount ref_;
  std::atomic<bool>* deleted_;
};

// Runs on the worker thread of `queue`. A block that does not parse fails the test and leaves no
// entry, as the assertion returns from here.
void Remember(std::vector<Handled>& into, MsgBlock* block, const char* queue) {
  MediaMsgView view;
  ASSERT_TRUE(ParseMediaMsg(block, &view));
  // Linux limits a thread name to 15 characters and the terminating zero.
  char kernelName[16] = {0};
  pthread_getname_np(pthread_self(), kernelName, sizeof(kernelName));
  // The same question is asked twice, directly and from within an application call, and the
  // answers should be 1 and 0. Both are taken before the lock, so the application call does not
  // run under it.
  const uint32_t worksHere = WorksHere(queue);
  const uint32_t insideApplication = MediaCallApplication(WorksHere, queue);
  std::lock_guard<std::mutex> hold(g_handledLock);
  into.push_back(Handled{view.msgId, view.param1, QARN_PthreadGetName(), kernelName,
                         QARN_MSG_IsCurrentThread(queue), worksHere, insideApplication});
}

// For lists a worker may still be appending to, as in the waits of the tests below.
size_t HandledCount(const std::vector<Handled>& list) {
  std::lock_guard<std::mutex> hold(g_handledLock);
  return list.size();
}

void AudioProc(MsgBlock* block) {
  MediaMsgView view;
  ASSERT_TRUE(ParseMediaMsg(block, &view));
  if (view.msgId == kObjectMsgId) {
    // Takes over the reference the message carries and gives it back at the end of the scope. The
    // lock below is declared later and so released earlier, which means that a target deleted here
    // is deleted outside the lock.
    CMediaMsgTargetHold hold(view);
    ASSERT_NE(hold.target(), nullptr);
    std::lock_guard<std::mutex> lock(g_handledLock);
    // Built from pointer and length, because the parameters are posted without a terminating zero.
    g_objectParams.emplace_back(reinterpret_cast<const char*>(hold.params()),
                                hold.paramsLength());
    return;
  }
  // Reports that the worker has left the queue's list and is inside a handler, then holds it there
  // until the test lets go. Whatever is posted meanwhile stays queued and can be counted.
  if (view.msgId == kBlockingMsgId) {
    g_blockEntered.load()->Set();
    g_blockRelease.load()->Wait();
    // A post from the handler once the queue is closing: refused, and the
    // reference it took is released again.
    auto* target = reinterpret_cast<FakeTarget*>(static_cast<uintptr_t>(view.param2) |
                                                 (static_cast<uintptr_t>(view.param3) << 32));
    // A blocking message posted with zeros in both parameters gives null here and makes no further
    // post.
    if (target != nullptr) {
      g_resendResult.store(g_MediaMsg.MediaObjectMsgAsynSend(
          kObjectMsgId, 0, 0, 0, target, "late", 4, kRtcAudioMsgQueue, kRtcAudioMsgRecvId));
    }
  }
  // The blocking message is recorded as well, so it adds one to the count of audio messages.
  // Object messages returned above and are not in this list.
  Remember(g_audio, block, kRtcAudioMsgQueue);
}
void VideoProc(MsgBlock* block) { Remember(g_video, block, kRtcVideoMsgQueue); }
// Data messages travel on the video queue and are told apart by their message id, so this
// procedure names the same queue as VideoProc.
void DataProc(MsgBlock* block) { Remember(g_data, block, kRtcVideoMsgQueue); }
void DataConfProc(MsgBlock* block) { Remember(g_dataConf, block, kDataConfMsgQueue); }
void AuxConfProc(MsgBlock* block) { Remember(g_auxConf, block, kAuxConfMsgQueue); }

class MediaQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No lock is needed here, since the queues are not started until the test body calls Init.
    for (auto* list : {&g_audio, &g_video, &g_data, &g_dataConf, &g_auxConf}) {
      list->clear();
    }
    g_objectParams.clear();
    // The order is that of the fields: audio, video, data, data conference, aux conference. Tests
    // that want no procedure replace the set before they start the hub.
    CMediaMsg::SetMsgProcs({AudioProc, VideoProc, DataProc, DataConfProc, AuxConfProc});
  }
  void TearDown() override {
    CMediaMsg::SetStartWaitForTesting({});
    // A test that stopped at a failed assertion can leave its queues running, and 2 is the state a
    // started queue answers. The workers have to end before the procedures are taken away below.
    if (QARN_MSG_GetState(kRtcAudioMsgQueue) == 2) {
      g_MediaMsg.Finish();
    }
    CMediaMsg::SetMsgProcs({});
  }
  static int32_t Post(uint32_t msgId, uint32_t param1, const char* queue, uint32_t recvId) {
    return g_MediaMsg.MediaMsgAsynSend(msgId, 0, param1, 0, 0, nullptr, 0, queue, 0, queue,
                                       recvId, kMediaMsgSpare);
  }
};

TEST_F(MediaQueuesTest, PostsFromAnotherThreadRunInOrderOnNamedThreads) {
  ASSERT_EQ(g_MediaMsg.Init(), 0);
  EXPECT_EQ(g_MediaMsg.Init(), 0) << "a second start while running";
  EXPECT_EQ(IsRtcAudioMsgThread(), 0u);
  EXPECT_EQ(IsRtcVideoMsgThread(), 0u);
  constexpr uint32_t kCount = 300;
  std::thread poster([] {
    for (uint32_t i = 0; i < kCount; ++i) {
      // Ids run from 1 to 20 and so keep clear of 21 and 22, which AudioProc treats in its own
      // way.
      ASSERT_EQ(Post(1 + i % 20, i, kRtcAudioMsgQueue, kRtcAudioMsgRecvId), 0);
      // Even numbers go out as 90 to the video procedure and odd ones as 91 to the data procedure.
      // Entry 3 of the two lists must therefore hold 6 and 7.
      ASSERT_EQ(Post(i % 2 == 0 ? 90 : 91, i, kRtcVideoMsgQueue, kRtcVideoMsgRecvId), 0);
    }
  });
  poster.join();
  ASSERT_EQ(g_MediaMsg.Finish(), 0);  // returns once everything queued is handled

  ASSERT_EQ(g_audio.size(), kCount) << "messages lost at shutdown";
  ASSERT_EQ(g_video.size(), kCount / 2);
  ASSERT_EQ(g_data.size(), kCount / 2);
  for (uint32_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(g_audio[i].param1, i) << "audio order";
    EXPECT_EQ(g_audio[i].thread, "rtc_m_a");
    EXPECT_EQ(g_audio[i].kernelThread, "rtc_m_a");
    EXPECT_EQ(g_audio[i].onOwnQueue, 1u);
    EXPECT_EQ(g_audio[i].worksHere, 1u) << "the handler does the queue's work in place";
    EXPECT_EQ(g_audio[i].worksHereInsideApplication, 0u)
        << "the application called from the handler hands its work to the queue";
  }
  for (uint32_t i = 0; i < kCount / 2; ++i) {
    EXPECT_EQ(g_video[i].param1, 2 * i) << "video order";
    EXPECT_EQ(g_video[i].msgId, 90u);
    EXPECT_EQ(g_data[i].param1, 2 * i + 1) << "data order";
    EXPECT_EQ(g_data[i].msgId, 91u);
    EXPECT_EQ(g_video[i].thread, "rtc_m_v");
    EXPECT_EQ(g_video[i].worksHere, 1u);
    EXPECT_EQ(g_video[i].worksHereInsideApplication, 0u);
    EXPECT_EQ(g_data[i].kernelThread, "rtc_m_v");
  }
  EXPECT_EQ(Post(1, 0, kRtcAudioMsgQueue, kRtcAudioMsgRecvId),
            static_cast<int32_t>(QARN_ERR_MSG_NOAPPNAME))
      << "after shut-down posts fail visibly";
  EXPECT_EQ(g_MediaMsg.Finish(), static_cast<int32_t>(QARN_ERR_MSG_NOAPPNAME));
}

// The line of `text` in a log, or "" when it is not there.
std::string LogLineWith(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) {
    return "";
  }
  const size_t begin = log.rfind('\n', at);
  const size_t end = log.find('\n', at);
  // For "a\nbc\nd" and the text "c", begin is 1 and end is 4, which gives 2 characters from
  // position 2: "bc". On the first line begin is npos, and the unsigned sum wraps round to end
  // itself, again the right length.
  return log.substr(begin == std::string::npos ? 0 : begin + 1,
                    end == std::string::npos ? std::string::npos : end - begin - 1);
}

// The state query answers the bus's unknown-name code for a queue that does not exist, so this
// tells a removed queue from a stopped one.
void ExpectMainQueuesGone(const char* when) {
  for (const char* queue : {kRtcAudioMsgQueue, kRtcVideoMsgQueue}) {
    EXPECT_EQ(QARN_MSG_GetState(queue), static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME))
        << queue << " left behind " << when;
  }
}

// Start-up that cannot create the video queue takes the audio queue down
// again, so that a retry creates both instead of answering success with
// half a hub.
TEST_F(MediaQueuesTest, FailedStartUpLeavesNoQueueAndRetryBuildsBoth) {
  // A queue already under the video queue's name makes its creation fail.
  ASSERT_EQ(QARN_MSG_Init(kRtcVideoMsgQueue, 0, 16), 0u);
  EXPECT_EQ(g_MediaMsg.Init(), kMediaMsgSetupFailed);
  EXPECT_EQ(QARN_MSG_GetState(kRtcAudioMsgQueue), static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME))
      << "the audio queue was left running";
  // Taking back a failed start must be limited to the queues that start created; this one belongs
  // to the test.
  EXPECT_NE(QARN_MSG_GetState(kRtcVideoMsgQueue), static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME))
      << "start-up removed a queue it did not create";
  EXPECT_EQ(Post(1, 0, kRtcAudioMsgQueue, kRtcAudioMsgRecvId),
            static_cast<int32_t>(QARN_ERR_MSG_NOAPPNAME));
  // The name has to be free again before the retry, or Init would fail in the same way.
  ASSERT_EQ(QARN_MSG_Destroy(kRtcVideoMsgQueue), 0u);

  ASSERT_EQ(g_MediaMsg.Init(), 0);
  EXPECT_EQ(QARN_MSG_GetState(kRtcAudioMsgQueue), 2u);
  EXPECT_EQ(QARN_MSG_GetState(kRtcVideoMsgQueue), 2u) << "the retry did not create the video queue";
  ASSERT_EQ(Post(3, 7, kRtcAudioMsgQueue, kRtcAudioMsgRecvId), 0);
  ASSERT_EQ(Post(40, 8, kRtcVideoMsgQueue, kRtcVideoMsgRecvId), 0);
  ASSERT_EQ(g_MediaMsg.Finish(), 0);
  ASSERT_EQ(g_audio.size(), 1u);
  ASSERT_EQ(g_video.size(), 1u);
  EXPECT_EQ(g_audio[0].param1, 7u);
  EXPECT_EQ(g_video[0].param1, 8u);
}

// Workers that never report running: start-up gives up after its polls (on
// virtual time here), says so as an error and removes both queues.
std::atomic<int64_t> g_startWaitMs{0};
// Answers 1 where a started queue answers 2, so the start-up polls never see a running worker.
uint32_t NeverRunning(const char*) { return 1; }
// Adds up the time asked for instead of sleeping, so the whole wait costs no real time and its
// length can be checked.
int VirtualSleep(int32_t ms) {
  g_startWaitMs.fetch_add(ms);
  return 0;
}

TEST_F(MediaQueuesTest, WorkersNotStartingInTimeFailStartUp) {
  rtc_testing::TempDir dir("media_msg");
  MediaLog_UnInit();
  ASSERT_EQ(MediaLog_Init(kLogInfo, 1024, dir.dir().c_str()), 0);
  g_startWaitMs.store(0);
  CMediaMsg::SetStartWaitForTesting({NeverRunning, VirtualSleep});
  EXPECT_EQ(g_MediaMsg.Init(), kMediaMsgStartTimeout);
  EXPECT_EQ(g_startWaitMs.load(), int64_t{kMediaMsgStartPolls} * kMediaMsgStartPollMs)
      << "start-up waits its polls out before giving up";
  ExpectMainQueuesGone("after a start-up timeout");

  // The real state query and sleep must be back before the next Init, which would otherwise time
  // out too.
  CMediaMsg::SetStartWaitForTesting({});
  ASSERT_EQ(g_MediaMsg.Init(), 0);
  EXPECT_EQ(QARN_MSG_GetState(kRtcVideoMsgQueue), 2u);
  ASSERT_EQ(g_MediaMsg.Finish(), 0);

  ASSERT_TRUE(LogFlushForTest(5000));
  const std::string log = rtc_testing::ReadFile(dir.File("qel_media.txt"));
  MediaLog_UnInit();
  const std::string timeout = LogLineWith(log, "media msg thread init extra 5s!");
  EXPECT_NE(timeout.find("[E]"), std::string::npos)
      << "timeout not logged as an error: " << timeout;
  for (const char* step :
       {"QARN_MSG_Init ok", "RegisterMsgProc ok", "RegisterMainVideoMsgProc ok"}) {
    const std::string line = LogLineWith(log, step);
    // A line that is not in the log comes back empty and would pass the check below, so its
    // presence is asserted first.
    ASSERT_FALSE(line.empty()) << step;
    EXPECT_EQ(line.find("[E]"), std::string::npos)
        << "a successful step logged as an error: " << line;
  }
}

TEST_F(MediaQueuesTest, MessagesHoldAReferenceUntilHandled) {
  ASSERT_EQ(g_MediaMsg.Init(), 0);
  std::atomic<bool> deleted{false};
  auto* target = new FakeTarget(&deleted);

  // Refused posts keep nothing.
  std::vector<uint8_t> big(10169, 1);
  // 10169 bytes would fit in a plain message, whose limit is 10176. The refusal shows that an
  // object message spends at least 8 bytes of its own beside the parameters, and these count
  // towards the limit.
  EXPECT_EQ(g_MediaMsg.MediaObjectMsgAsynSend(kObjectMsgId, 0, 0, 0, target, big.data(),
                                              static_cast<uint32_t>(big.size()),
                                              kRtcAudioMsgQueue, kRtcAudioMsgRecvId),
            kMediaMsgTooLarge);
  EXPECT_EQ(g_MediaMsg.MediaObjectMsgAsynSend(kObjectMsgId, 0, 0, 0, target, "x", 1, "mm_nowhere",
                                              1),
            static_cast<int32_t>(QARN_ERR_MSG_NOAPPNAME));
  EXPECT_EQ(target->Count(), 1) << "a refused post must release its reference";

  // Hold the worker so the references of queued messages can be counted.
  Signal entered;
  Signal release;
  g_blockEntered.store(&entered);
  g_blockRelease.store(&release);
  ASSERT_EQ(Post(kBlockingMsgId, 0, kRtcAudioMsgQueue, kRtcAudioMsgRecvId), 0);
  // Without this wait the blocking message might still be in the queue, and the count below could
  // be 4 instead of 3.
  entered.Wait();
  for (int i = 0; i < 3; ++i) {
    const std::string params = "call-" + std::to_string(i);
    ASSERT_EQ(g_MediaMsg.MediaObjectMsgAsynSend(kObjectMsgId, 0, 0, 0, target, params.data(),
                                                static_cast<uint32_t>(params.size()),
                                                kRtcAudioMsgQueue, kRtcAudioMsgRecvId),
              0);
  }
  EXPECT_EQ(GetRtcAudioMsgRemain(), 3u);
  // One reference of the test and one for each of the three queued messages.
  EXPECT_EQ(target->Count(), 4);
  target->ReleaseMsgRef();  // the owner lets go while messages are in flight
  EXPECT_FALSE(deleted.load());
  release.Set();
  ASSERT_EQ(g_MediaMsg.Finish(), 0);
  EXPECT_TRUE(deleted.load()) << "the last handled message deletes the object";
  EXPECT_EQ(g_objectParams, (std::vector<std::string>{"call-0", "call-1", "call-2"}));
}

TEST_F(MediaQueuesTest, PostsWhileClosingAreRefusedAndReleased) {
  ASSERT_EQ(g_MediaMsg.Init(), 0);
  std::atomic<bool> deleted{false};
  auto* target = new FakeTarget(&deleted);
  Signal entered;
  Signal release;
  g_blockEntered.store(&entered);
  g_blockRelease.store(&release);
  g_resendResult.store(0);
  const uintptr_t address = reinterpret_cast<uintptr_t>(target);
  // The address travels in two 32-bit parameters, low half first, and AudioProc puts it together
  // again. The message takes no reference for it, so the test's own must last until the handler is
  // done.
  ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(kBlockingMsgId, 0, 0, static_cast<uint32_t>(address),
                                        static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32),
                                        nullptr, 0, kRtcAudioMsgQueue, 0, kRtcAudioMsgQueue,
                                        kRtcAudioMsgRecvId, kMediaMsgSpare),
            0);
  entered.Wait();
  // Finish returns only when the worker has handled what is queued, and the worker is parked until
  // release is set. Calling it on this thread would wait for ever.
  std::thread closer([] { EXPECT_EQ(g_MediaMsg.Finish(), 0); });
  // The exit message is queued once the queue refuses new posts.
  ASSERT_TRUE(media_testing::WaitFor([] { return GetRtcAudioMsgRemain() != 0; }, 30000))
      << "the closer never queued its exit message";
  EXPECT_EQ(Post(1, 0, kRtcAudioMsgQueue, kRtcAudioMsgRecvId),
            static_cast<int32_t>(QARN_ERR_MSG_NOAPPNAME));
  release.Set();
  closer.join();
  EXPECT_EQ(g_resendResult.load(), static_cast<int32_t>(QARN_ERR_MSG_NOAPPNAME));
  // Read after the join, when no handler can change the count any more: the handler's late post
  // took a reference and gave it back.
  EXPECT_EQ(target->Count(), 1) << "the refused post released its reference";
  EXPECT_TRUE(g_objectParams.empty());
  target->ReleaseMsgRef();
  EXPECT_TRUE(deleted.load());
}

// A queue that the network's work has filled as far as its lane allows
// still takes the application's requests, and refuses only what the
// requests would take past the maximum; a refusal shows in the poster's
// count of refused posts (which a removed queue's refusal does not), and
// the exit message of a shut-down goes in behind a full queue.
TEST_F(MediaQueuesTest, NetworkWorkTakesHalfAQueueAndTheRequestsTheRest) {
  ASSERT_EQ(g_MediaMsg.Init(), 0);
  Signal entered;
  Signal release;
  g_blockEntered.store(&entered);
  g_blockRelease.store(&release);
  ASSERT_EQ(Post(kBlockingMsgId, 0, kRtcAudioMsgQueue, kRtcAudioMsgRecvId), 0);
  entered.Wait();
  // Same kind of post as Post makes, but on the network lane, which may fill only part of the
  // queue.
  const auto network = [](uint32_t n) {
    return g_MediaMsg.MediaMsgAsynSend(1, 0, n, 0, 0, nullptr, 0, kRtcAudioMsgQueue, 0,
                                       kRtcAudioMsgQueue, kRtcAudioMsgRecvId, kMediaMsgSpare,
                                       MediaMsgLane::kNetwork);
  };
  constexpr uint32_t kQueueMax = 1024;
  uint32_t networkTaken = 0;
  // Must exist before the posts, since it reports refusals made on this thread after it was
  // created.
  const CMediaRefusalWatch watch;
  while (network(networkTaken) == 0 && networkTaken <= kQueueMax) ++networkTaken;
  EXPECT_EQ(networkTaken, kQueueMax / 2) << "network work stops at half the queue";
  EXPECT_TRUE(watch.Refused()) << "the refused post shows in the poster's count";
  uint32_t requestsTaken = 0;
  while (Post(2, requestsTaken, kRtcAudioMsgQueue, kRtcAudioMsgRecvId) == 0 &&
         requestsTaken <= kQueueMax) {
    ++requestsTaken;
  }
  // 512 network posts leave room for 1024 - 512 = 512 requests. The blocking message takes no
  // place, as its handler is already running.
  EXPECT_EQ(requestsTaken, kQueueMax - kQueueMax / 2) << "requests fill the rest";
  EXPECT_EQ(GetRtcAudioMsgRemain(), kQueueMax);
  std::thread closer([] { EXPECT_EQ(g_MediaMsg.Finish(), 0) << "the exit message is refused"; });
  ASSERT_TRUE(media_testing::WaitFor([] { return GetRtcAudioMsgRemain() > kQueueMax; }, 30000))
      << "the closer never queued its exit message";
  // A new watch, so that the refusals of the full queue above do not count here.
  const CMediaRefusalWatch removed;
  EXPECT_EQ(Post(3, 0, kRtcAudioMsgQueue, kRtcAudioMsgRecvId),
            static_cast<int32_t>(QARN_ERR_MSG_NOAPPNAME));
  EXPECT_FALSE(removed.Refused()) << "a queue being removed is not a refusal of the work";
  release.Set();
  closer.join();
  // The blocking message, 512 network posts and 512 requests make 1025.
  EXPECT_EQ(HandledCount(g_audio), 1 + networkTaken + requestsTaken) << "everything taken was handled";
}

// Network work that only its latest record matters for: what a waiting
// message has not carried out yet is replaced, one slot per kind and key;
// a kind kept in a slot is bounded and posted on the request lane, one
// posted uncoalesced on the network lane.
TEST(MediaLatestWorkTest, OffersMergeIntoTheWaitingMessageUntilItsHandlerTakesThem) {
  using Offered = CMediaLatestWork::Offered;
  CMediaLatestWork work;
  const auto offer = [&](uint32_t msgId, uint32_t key, uint32_t value) {
    return work.Offer(msgId, key, &value, sizeof(value));
  };
  // Answers -1 when no record waits. The wider return type keeps that apart from any 32-bit value
  // a record can hold.
  const auto take = [&](uint32_t msgId, uint32_t key) -> int64_t {
    uint32_t value = 0;
    uint32_t length = 0;
    if (!work.Take(msgId, key, &value, sizeof(value), &length)) return -1;
    EXPECT_EQ(length, sizeof(value));
    return value;
  };
  EXPECT_EQ(offer(61, 0, 100), Offered::kPostKept) << "the first offer posts";
  EXPECT_EQ(offer(61, 0, 200), Offered::kMerged) << "a second merges into the waiting message";
  EXPECT_EQ(offer(61, 0, 300), Offered::kMerged);
  EXPECT_EQ(offer(82, 7, 1), Offered::kPostKept) << "another kind waits on its own";
  EXPECT_EQ(offer(82, 8, 2), Offered::kPostKept) << "and so does another key";
  // The offers of 200 and 300; the first offer of each kind and key is posted and does not count
  // as merged.
  EXPECT_EQ(work.Merged(), 2u);
  EXPECT_EQ(take(61, 0), 300) << "the handler carries out the latest record";
  EXPECT_EQ(take(61, 0), -1) << "and only once";
  EXPECT_EQ(offer(61, 0, 400), Offered::kPostKept) << "once taken, the next offer posts again";
  // Tells the slot that its message was not queued. Otherwise the next offer would merge into a
  // message no handler will ever see.
  work.Refused(61, 0);
  EXPECT_EQ(offer(61, 0, 500), Offered::kPostKept) << "a refused post lets the next offer post";
  // These three takes empty the last waiting slots, so the loop that fills them all starts from
  // none in use.
  EXPECT_EQ(take(82, 8), 2);
  EXPECT_EQ(take(82, 7), 1);
  EXPECT_EQ(take(61, 0), 500);

  // Every slot waiting: a further kind posts uncoalesced, on the network
  // lane, and its handler finds no record to replace its own.
  for (uint32_t key = 0; key < CMediaLatestWork::kSlots; ++key) EXPECT_EQ(offer(90, key, key), Offered::kPostKept);
  EXPECT_EQ(offer(91, 0, 9), Offered::kPostOwn);
  EXPECT_EQ(offer(91, 0, 10), Offered::kPostOwn) << "an uncoalesced kind posts every time";
  EXPECT_EQ(take(91, 0), -1);
  std::vector<uint8_t> big(CMediaLatestWork::kMaxRecord + 1, 0);
  EXPECT_EQ(work.Offer(92, 0, big.data(), static_cast<uint32_t>(big.size())), Offered::kPostOwn)
      << "a record too long for a slot posts uncoalesced";
  EXPECT_EQ(CMediaLatestWork::LaneOf(Offered::kPostKept), MediaMsgLane::kRequest) << "kept: bounded";
  EXPECT_EQ(CMediaLatestWork::LaneOf(Offered::kPostOwn), MediaMsgLane::kNetwork) << "uncoalesced: shed first";
}

// A message whose procedure is missing (not installed, or removed while it
// was queued) is dropped by the hub, which then gives back the references
// the message holds; otherwise its objects would never be deleted.
TEST_F(MediaQueuesTest, MessagesWithoutAProcedureReleaseTheirReferences) {
  CMediaMsg::SetMsgProcs({});
  ASSERT_EQ(g_MediaMsg.Init(), 0);
  std::atomic<bool> deletedA{false};
  std::atomic<bool> deletedB{false};
  auto* a = new FakeTarget(&deletedA);
  auto* b = new FakeTarget(&deletedB);
  struct Case {
    const char* name;
    const char* queue;
    uint32_t recvId;
    uint32_t msgId;
  };
  const Case cases[] = {
      {"audio", kRtcAudioMsgQueue, kRtcAudioMsgRecvId, kObjectMsgId},
      {"video", kRtcVideoMsgQueue, kRtcVideoMsgRecvId, 40},
      {"auxiliary and data", kRtcVideoMsgQueue, kRtcVideoMsgRecvId, 95},
  };
  for (const Case& c : cases) {
    // MediaMsgAsynSend takes no references itself: the caller adds them, and the
    // kMediaMsgTwoTargets flag tells the hub that the payload is two target pointers to release if
    // the message is dropped.
    a->AddMsgRef();
    b->AddMsgRef();
    IMediaMsgTarget* const refs[2] = {a, b};
    ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(c.msgId, kMediaMsgTwoTargets, 0, 0, 0, refs,
                                          sizeof(refs), c.queue, 0, c.queue, c.recvId,
                                          kMediaMsgSpare),
              0)
        << c.name;
  }
  // Here the post takes the reference itself, in contrast to the loop above, so nothing is added
  // by hand.
  ASSERT_EQ(g_MediaMsg.MediaObjectMsgAsynSend(kObjectMsgId, 0, 0, 0, a, "x", 1, kRtcAudioMsgQueue,
                                              kRtcAudioMsgRecvId),
            0);
  ASSERT_EQ(g_MediaMsg.Finish(), 0);  // every queued message was dropped by now
  // Of the references, a had gained four (three in the loop and one from the object message) and b
  // three; just the test's own may remain.
  EXPECT_EQ(a->Count(), 1) << "references of dropped messages were kept";
  EXPECT_EQ(b->Count(), 1) << "the second reference of dropped messages was kept";
  a->ReleaseMsgRef();
  b->ReleaseMsgRef();
  EXPECT_TRUE(deletedA.load());
  EXPECT_TRUE(deletedB.load());
}

TEST_F(MediaQueuesTest, DataConfAndAuxQueuesLiveBetweenTheirCalls) {
  // Start, end and thread check of one queue, held as pointers so that both queues go through the
  // same steps.
  struct Side {
    const char* queue;
    int32_t (CMediaMsg::*init)();
    int32_t (CMediaMsg::*uninit)();
    uint32_t (*onThread)();
    std::vector<Handled>* handled;
  };
  const Side sides[] = {
      {kDataConfMsgQueue, &CMediaMsg::DataConfInit, &CMediaMsg::DataConfUnInit,
       IsDataConfMsgThread, &g_dataConf},
      {kAuxConfMsgQueue, &CMediaMsg::AuxInit, &CMediaMsg::AuxUnInit, IsAuxConfMsgThread,
       &g_auxConf},
  };
  for (const Side& side : sides) {
    ASSERT_EQ((g_MediaMsg.*side.init)(), 0) << side.queue;
    EXPECT_EQ((g_MediaMsg.*side.init)(), 0) << side.queue << " while running";
    EXPECT_EQ(side.onThread(), 0u);
    for (uint32_t i = 0; i < 50; ++i) {
      ASSERT_EQ(Post(200, i, side.queue, kDataConfMsgRecvId), 0);
    }
    // The posts must be handled before the procedure is taken away below, or they would reach the
    // queue's worker with nothing to record them.
    ASSERT_TRUE(media_testing::WaitFor([&] { return HandledCount(*side.handled) >= 50; }, 30000))
        << side.queue << ": the worker did not handle the posts";
    // Without its procedure the queue cannot be ended and stays.
    ASSERT_EQ(QARN_MSG_UnRegMIDByName(side.queue, kDataConfMsgRecvId), 0u);
    EXPECT_EQ((g_MediaMsg.*side.uninit)(), 1) << side.queue;
    EXPECT_EQ(QARN_MSG_GetState(side.queue), 2u) << side.queue;
    // Puts the recording procedure straight on the queue in place of the one just removed, which
    // lets the second attempt to end the queue succeed.
    ASSERT_EQ(g_MediaMsg.RegisterMainDataConfMsgProc(
                  side.queue, side.handled == &g_dataConf ? DataConfProc : AuxConfProc),
              0);
    // These are posted right before the queue is ended and not waited for, so the final count of
    // 60 proves that ending it handles what is still queued.
    for (uint32_t i = 50; i < 60; ++i) {
      ASSERT_EQ(Post(200, i, side.queue, kDataConfMsgRecvId), 0);
    }
    EXPECT_EQ((g_MediaMsg.*side.uninit)(), 0) << side.queue;
    EXPECT_EQ(QARN_MSG_GetState(side.queue), static_cast<uint32_t>(QARN_ERR_MSG_NOAPPNAME));
    ASSERT_EQ(side.handled->size(), 60u) << side.queue << ": queued messages were dropped";
    for (uint32_t i = 0; i < 60; ++i) {
      EXPECT_EQ((*side.handled)[i].param1, i) << side.queue;
      // These workers bear the name of their queue, unlike the two main ones.
      EXPECT_EQ((*side.handled)[i].thread, side.queue);
      EXPECT_EQ((*side.handled)[i].onOwnQueue, 1u);
      EXPECT_EQ((*side.handled)[i].worksHere, 1u) << side.queue;
      EXPECT_EQ((*side.handled)[i].worksHereInsideApplication, 0u) << side.queue;
    }
  }
}

TEST(MediaMsgLogCallbackTest, BusReportsBecomeMediaLogLines) {
  rtc_testing::TempDir dir("media_msg");
  MediaLog_UnInit();
  ASSERT_EQ(MediaLog_Init(kLogInfo, 1024, dir.dir().c_str()), 0);
  QarnMsgLogCallback(1, "E1", "a.cc", 1, "m-info");
  QarnMsgLogCallback(3, "E3", "b.cc", 2, "m-warn");
  QarnMsgLogCallback(4, "E4", "c.cc", 3, "m-error");
  // Levels 1, 3 and 4 come out as info, warn and error; 9 is none of them and is logged as info.
  QarnMsgLogCallback(9, "E9", "d.cc", 4, "m-other");
  // Null strings must be survived; no line is looked for, so what is logged for them is left open.
  QarnMsgLogCallback(4, nullptr, nullptr, 5, nullptr);
  ASSERT_TRUE(LogFlushForTest(5000));
  const std::string text = rtc_testing::ReadFile(dir.File("qel_media.txt"));
  MediaLog_UnInit();
  for (const char* line : {"qarn info, errno:E1, file: a.cc, line:1, msg:m-info",
                           "qarn warn, errno:E3, file: b.cc, line:2, msg:m-warn",
                           "qarn error, errno:E4, file: c.cc, line:3, msg:m-error",
                           "qarn info, errno:E9, file: d.cc, line:4, msg:m-other"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
