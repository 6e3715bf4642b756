// The video engine world: the application's own channels through the
// OXE_V_ interface, beside the media layer's (which holds the engine's
// first reference; the application takes one of its own, as the _QEL
// re-exports let it).
//
// Captures are external ones the application feeds ("app-feeder" pushes
// a moving I420 picture into every started one); encoders take them
// (connected) or the application's own pictures; decoders are fed the
// encoders' output by the same thread (their hooks run inside that
// thread's OXE_V_Decoder_InputData); renders draw a capture's or a
// decoder's stream into a window of the camera stand-in. Every message
// callback, data hook, encoder data callback, buffer callback and the
// storage callback carries a user value naming its registration, so that
// each delivery is checked against the end of its registration (a
// replacement or removal), of its channel's running (a stop, a render's
// stream removal) and of its channel (a deletion): nothing after the call
// that ended it returned. A deleted handle answers 0xF00002 from then on;
// the shutdown calls answer OXE_V_ERR_IN_CALLBACK inside any callback.
#include "tests/exercise/exercise_engine.h"

#include "tests/exercise/exercise_args.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_qel.h"
#include "platform/camera/virtual_camera_api.h"
#include "tests/exercise/exercise_faults.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_records.h"

namespace exercise {

namespace {

// The picture size shared by the feeder's frames, the encoder's parameters, the windows and the
// snapshots. The feeder's I420 picture is kW * kH * 3 / 2 = 86400 bytes, so a change here changes
// every buffer computed from these two together.
constexpr uint32_t kW = 320;
constexpr uint32_t kH = 180;
// Encoder and decoder parameters both carry this value, so that what a chain's encoder sends has
// the payload type its decoder was set up for. OpSetParams sometimes gives a decoder another one.
constexpr uint32_t kPayloadType = 96;
// A bound per round, not on live channels: a deleted channel keeps its index until
// EngineRoundStart resets the count. Once 160 were made, NewChannel answers -1.
constexpr int kMaxChannels = 160;
// Also a bound per round. Each attempt to register uses up one entry, even when the engine then
// refuses it; once all are used NewReg answers 0, the value that names no registration.
constexpr int kMaxRegs = 2048;
// The usual bound Create checks before it calls the engine. OpChain, and a step that still has a
// form of creation to reach, raise it by two, to 6.
constexpr int kMaxLivePerFamily = 4;
// The longest queue of encoded frames an encoder's channel keeps while no decoder takes them;
// beyond it OnEncoded drops the oldest.
constexpr size_t kFramesKept = 40;


// One channel the application made.
struct Channel {
  // Null marks an entry not in use in this round. NewChannel stores it after the other fields, and
  // a deletion leaves it in place and sets `deleted` instead, so the text and the checks after a
  // deletion can still name the handle.
  std::atomic<OXE_V_HANDLE> handle{nullptr};
  // Written before the channel count is raised and left alone for the rest of the round, so
  // threads that found the channel through the count read it without a lock.
  Family family = kCapture;
  Obj obj = 0;      // ended by the deletion
  Obj running = 0;  // ended by a stop (and, for a render, its stream's removal)
  // Set only after the engine answered 0 to the deletion. Between that answer and this store
  // another thread can still pick the handle, which is why a picked handle may answer any engine
  // code.
  std::atomic<bool> deleted{false};
  // Follows the engine's answers: set when a start answered 0, cleared when a stop did. The feeder
  // skips a channel while this is false.
  std::atomic<bool> started{false};
  std::atomic<bool> paramsSet{false};
  // An index into g_channels, -1 for none. For an encoder it is the connected capture, and -1
  // there makes the feeder push the application's pictures into the encoder itself.
  std::atomic<int> source{-1};  // a decoder's encoder, a render's stream
  // Counts the messages, hooks and usable encoded frames that named this channel; buffer requests
  // are left out. NewChannel does not reset it, so a reader compares it with a value taken
  // earlier, as OpChain does.
  std::atomic<uint64_t> delivered{0};
  // The render's window, null for the other families. The channel does not own it: g_roundWindows
  // does, and EngineRoundEnd destroys it after the renders are deleted.
  void* window = nullptr;
  // A precondition of the encoder's unlocked controls (SetKeyFrame,
  // SetLtrfInfo, DropFrame): no deletion while one runs.
  std::shared_mutex controls;
  // The encoded frames an encoder sent, for the decoders fed from it.
  std::mutex framesLock;
  // frames[i] holds the bytes that records[i] describes. Both queues are pushed and popped
  // together under framesLock; changing one alone would pair a record with another frame's bytes.
  std::deque<std::vector<uint8_t>> frames;
  std::deque<OXE_V_DEC_INPUT_FRAME> records;
};

// One registration of a callback: its user value is its index + 1.
struct Reg {
  // The lifetime that ends when a replacement or removal of this registration answered 0.
  Obj obj = 0;
  int channel = -1;  // -1: engine-wide
  // The message type, or the hook's id for a data hook; 0 for the encoder's data callback and the
  // buffer callback, of which the model keeps one per channel.
  uint32_t type = 0;
  Cb cb = Cb::kCount;
  std::atomic<bool> live{false};
};

// A fixed array, because callbacks, the feeder and the promises of OpChain keep pointers into it
// without a lock. A growing container would move the entries under them, and the atomics and
// mutexes inside cannot be moved anyway.
Channel g_channels[kMaxChannels];
std::atomic<int> g_channelCount{0};
// Looked up by the callbacks without a lock, so its entries must not move either. An entry is
// filled in before g_regCount is raised past it.
Reg g_regs[kMaxRegs];
std::atomic<int> g_regCount{0};
std::mutex g_engineLock;  // allocation of channels and registrations, the current registrations
// The registration currently holding (channel, kind, type): replaced
// registrations end when their replacement returns.
struct Slot {
  int channel;
  Cb cb;
  uint32_t type;
  int reg;
};
// One entry for each (channel, kind, type) that was ever registered or removed in the round.
// Entries are updated and not erased, so a removed one stays with reg -1.
std::vector<Slot> g_slots;  // under g_engineLock
// True between the application's own start-up and its exit. A chain's promise reads it, so that
// nothing is still awaited once the round has shut the engine down.
std::atomic<bool> g_engineUp{false};
// Every window made in the round, also one whose render could not be created. The list owns them
// until EngineRoundEnd takes it over and destroys them.
std::vector<void*> g_roundWindows;  // under g_engineLock
// Never-made handles the application passes by mistake: compared only.
uint64_t g_foreign[4];

// Turns the -1 of an engine-wide registration or of a handle that is no channel's into null, so
// callers test one pointer. It checks the array's bounds only, not whether the entry is in use.
Channel* ChannelAt(int i) { return i >= 0 && i < kMaxChannels ? &g_channels[i] : nullptr; }

// ---- the callbacks ----

Reg* RegOf(uint64_t user) {
  // User values start at 1, so 0 can mean none. With three registrations made, user 1 gives
  // g_regs[0], user 3 gives g_regs[2], and user 4 gives null rather than an entry not yet filled
  // in.
  if (user == 0 || user > static_cast<uint64_t>(g_regCount.load())) return nullptr;
  return &g_regs[user - 1];
}

// The three lifetimes one delivery is held against. 0 stands for one that does not apply, such as
// the channel's and its running for an engine-wide callback.
struct DeliveryObjs {
  Obj reg = 0, running = 0, channel = 0;
};

// An unknown user value leaves all three at 0, and an engine-wide registration (channel -1) fills
// in only its own. Nothing is locked, since this runs inside the engine's callbacks.
DeliveryObjs ObjsOf(const Reg* reg) {
  DeliveryObjs o;
  if (reg == nullptr) return o;
  o.reg = reg->obj;
  Channel* ch = ChannelAt(reg->channel);
  if (ch != nullptr) {
    o.channel = ch->obj;
    o.running = ch->running;
  }
  return o;
}

// Whether a message type is one of its channel's running (a stop ends it)
// or the channel's whatever it does (a capture's camera notices).
bool RunningMessage(uint32_t type) {
  // Types from 600 up are never tied to the running, so 630 or 700 may still come after a stop and
  // is then checked against its registration and its channel only.
  return type != OXE_V_MSG_CAPTURE_FAIL && type != OXE_V_MSG_CAPTURE_FAIL_V2 &&
         type != OXE_V_MSG_CAMERA_CHANGED && type < 600;
}

// The user value is resolved first, because the Delivery needs the lifetimes when it is built. The
// Delivery is a local, so it spans the whole body, d.Host() included.
int32_t OnMessage(uint64_t user, uint32_t type, void*) {
  Reg* reg = RegOf(user);
  DeliveryObjs o = ObjsOf(reg);
  // The running is passed as 0 for the types a stop does not end. Passing it for them too would
  // report a camera notice after a stop as a late delivery.
  Delivery d(Cb::kOxeMessage, o.reg, RunningMessage(type) ? o.running : 0, o.channel, false, type);
  if (reg != nullptr && reg->channel >= 0) g_channels[reg->channel].delivered.fetch_add(1);
  d.Host();
  return 0;
}

// Serves all the data hooks: the registration found through the user value tells them apart, not
// the function's address.
int32_t OnHook(uint64_t user, uint64_t kind, void*) {
  Reg* reg = RegOf(user);
  DeliveryObjs o = ObjsOf(reg);
  // The delivery is labelled with the id the hook was registered under. The engine's own `kind` is
  // used only when the user value names no registration.
  Delivery d(Cb::kOxeHook, o.reg, o.running, o.channel, false, reg != nullptr ? reg->type : static_cast<int64_t>(kind));
  if (reg != nullptr && reg->channel >= 0) g_channels[reg->channel].delivered.fetch_add(1);
  d.Host();
  return 0;
}

// Keeps a copy of the encoder's output for a decoder: the bytes go into the queue of the encoder's
// channel, from which the feeder's FeedDecoder takes them on its own thread in a later pass.
void OnEncoded(uint64_t user, const EncodedDataCallbackRecord* record) {
  Reg* reg = RegOf(user);
  DeliveryObjs o = ObjsOf(reg);
  Delivery d(Cb::kOxeEncodedData, o.reg, o.running, o.channel);
  Channel* ch = reg != nullptr ? ChannelAt(reg->channel) : nullptr;
  // A null or empty record is still checked as a delivery, but is neither counted nor queued, so a
  // chain's promise is kept by real frames alone.
  if (ch != nullptr && record != nullptr && record->pData != nullptr && record->uiLength > 0) {
    ch->delivered.fetch_add(1);
    // pcData stays null in the queued record. The bytes are copied once more before they are fed,
    // so only FeedDecoder knows the address they will have at the call.
    OXE_V_DEC_INPUT_FRAME frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.uiLength = record->uiLength;
    frame.uiTimeStamp = record->uiRtpTimeStamp;
    frame.ucFrameFlag = static_cast<uint8_t>(record->iPayloadType);
    frame.uiFrameType = record->uiFrameType;
    // The lock lasts to the end of this block and is released before d.Host(). Moving d.Host()
    // inside the block would keep the feeder from the queue for as long as the host runs.
    std::lock_guard<std::mutex> hold(ch->framesLock);
    ch->frames.emplace_back(record->pData, record->pData + record->uiLength);
    ch->records.push_back(frame);
    // The 41st frame pushes out the first. Both queues drop their front together, which keeps the
    // indices paired, and an encoder that no decoder takes from holds at most 40 frames.
    while (ch->frames.size() > kFramesKept) {
      ch->frames.pop_front();
      ch->records.pop_front();
    }
  }
  d.Host();
}

// Lends memory of the calling thread: the first 32 bits of the request are read as the wanted
// size, and the answer is a pointer the thread keeps owning.
void* OnBuffer(uint64_t user, void* request) {
  Reg* reg = RegOf(user);
  DeliveryObjs o = ObjsOf(reg);
  Delivery d(Cb::kOxeBuffer, o.reg, o.running, o.channel);
  d.Host();
  // One buffer of 320 * 180 * 16 = 921600 bytes per thread, made at the thread's first call. It
  // outlives the call, but the next request on the same thread gets the same memory.
  thread_local std::vector<uint8_t> buffer(kW * kH * 4 * 4);
  // A null request counts as size 0 and gets the buffer. A size above 921600 gets null instead of
  // a buffer too small for it.
  const uint32_t size = request != nullptr ? *static_cast<uint32_t*>(request) : 0;
  return size <= buffer.size() ? buffer.data() : nullptr;
}

// One object for a whole round, made by EngineRoundStart. OnStorage does not look at its
// arguments, so the round's storage registrations are not told apart.
Obj g_storageObj = 0;
int32_t OnStorage(void*, uint32_t*) {
  Delivery d(Cb::kOxeStorage, g_storageObj);
  d.Host();
  return 0;
}

// ---- the model ----

int LiveOf(Family family) {
  // A snapshot taken without the lock: channels made or deleted by other threads meanwhile may or
  // may not be counted. Deleted channels do not count, though they still take up an index.
  int live = 0;
  const int count = std::min(g_channelCount.load(), kMaxChannels);
  for (int i = 0; i < count; ++i) {
    if (g_channels[i].family == family && g_channels[i].handle.load() != nullptr && !g_channels[i].deleted.load()) ++live;
  }
  return live;
}

// Enters a handle the engine has just made into the model and gives its index. From the moment the
// count is raised, the other threads' steps and the feeder can find and use the channel, so
// everything else has to be in place before.
int NewChannel(Family family, OXE_V_HANDLE handle, void* window) {
  std::lock_guard<std::mutex> hold(g_engineLock);
  const int at = g_channelCount.load();
  // Answers -1 when the table is full; Create passes that on and its callers then leave the
  // channel alone.
  if (at >= kMaxChannels) return -1;
  Channel& ch = g_channels[at];
  ch.family = family;
  const std::string label = std::string("OXE ") + kFamilyNames[family] + " " + Ptr(handle);
  ch.obj = NewObj(label);
  // Two separate lifetimes, because a stop ends the running while the channel itself goes on, with
  // its camera notices for example. A later start opens the same running object again.
  ch.running = NewObj(label + " running");
  ch.deleted.store(false);
  ch.started.store(false);
  ch.paramsSet.store(false);
  ch.source.store(-1);
  ch.window = window;
  {
    std::lock_guard<std::mutex> frames(ch.framesLock);
    // The entry may have served an encoder of an earlier round. Its left-over frames would
    // otherwise be fed to a decoder of this one.
    ch.frames.clear();
    ch.records.clear();
  }
  // The handle and then the count are stored last, both with release. A thread that reads the
  // raised count therefore also sees the family, the objects and the cleared flags; raising it
  // earlier would show a half-made channel.
  ch.handle.store(handle, std::memory_order_release);
  g_channelCount.store(at + 1, std::memory_order_release);
  return at;
}

// A new registration of `cb`/`type` on `channel`: its user value.
uint64_t NewReg(int channel, Cb cb, uint32_t type) {
  // Callers register here before they call the engine, since a callback may come while the
  // registering call is still running and must already find its entry.
  std::lock_guard<std::mutex> hold(g_engineLock);
  const int at = g_regCount.load();
  if (at >= kMaxRegs) return 0;
  Reg& reg = g_regs[at];
  reg.obj = NewObj(std::string(CbName(cb)) + " " + std::to_string(type) + " of channel " + std::to_string(channel));
  reg.channel = channel;
  reg.type = type;
  reg.cb = cb;
  reg.live.store(true);
  // Raised after the entry is complete, as RegOf trusts any user value up to this count. The
  // answer is the index + 1: the first registration of a round gets 1.
  g_regCount.store(at + 1, std::memory_order_release);
  return static_cast<uint64_t>(at) + 1;
}

// The registration that held (channel, cb, type) before `now` took it
// (now 0: a removal): -1 for none. The slot then holds `now`.
int SwapSlot(int channel, Cb cb, uint32_t type, int now) {
  // Callers pass -1 for a removal. Say registration 7 takes hook 5 of channel 2: no slot is found,
  // one is added and the answer is -1. Registration 9 replaces it and the answer is 7; a removal
  // then answers 9 and leaves -1, so the next registration there ends nothing.
  std::lock_guard<std::mutex> hold(g_engineLock);
  for (Slot& slot : g_slots) {
    if (slot.channel == channel && slot.cb == cb && slot.type == type) {
      const int before = slot.reg;
      slot.reg = now;
      return before;
    }
  }
  g_slots.push_back(Slot{channel, cb, type, now});
  return -1;
}

// A replacement or removal answered 0: what it replaced ends.
void EndReplaced(int before, const std::string& call, uint64_t t0) {
  // Nothing held the slot, or a removal had already emptied it: there is no lifetime to end.
  if (before < 0) return;
  g_regs[before].live.store(false);
  // t0 is the caller's tick from before the engine call, not from here, so the object's end is
  // reported with the whole span of the call that caused it.
  Ended(g_regs[before].obj, call, t0);
}

// ---- answers ----

// Every answer is a code of oxe_video_errors.h; a handle that is certainly
// not a live one of the family answers 0xF00002 (a null one may be
// refused as a bad parameter first).
// `needsFamily`: a call that needs its family to itself, refused inside a
// delivery whose thread holds that family (a decoder's, on the thread that
// feeds it).
void CheckHandleAnswer(const char* fn, int64_t answer, const HandleArg& h, bool needsFamily = false) {
  // Tested before the handle, because a family held by the thread refuses the call whatever the
  // handle is. Without this line a bad handle tried inside such a delivery would be reported as a
  // wrong answer.
  if (needsFamily && InsideDelivery() && answer == OXE_V_ERR_IN_CALLBACK) return;
  if (h.bad) {
    // (A null handle: some entries refuse it as a parameter, or answer
    // the generic failure, before the handle check.)
    ExpectAnswerIn(fn, answer,
                   h.handle == nullptr ? std::vector<int64_t>{OXE_V_ERR_BAD_HANDLE, OXE_V_ERR_BAD_PARAM, OXE_V_ERR_FAILED}
                                       : std::vector<int64_t>{OXE_V_ERR_BAD_HANDLE});
    return;
  }
  // A handle that was live when it was picked may have been deleted by another thread since, so
  // any code the engine defines is accepted, a bad handle's included.
  ExpectAnswerIn(fn, answer, EngineCodes());
}

// The _QEL re-export now and then (first of all where it, or the plain
// form, was not called yet where the step runs).
bool UseQel(OpContext& c, const char* qel) {
  // Drawn before it is known whether the draw is needed, so that the number of draws taken from
  // the generator does not depend on which forms were called already.
  const bool drawn = c.rng.OneIn(3);
  // Cuts off the last four characters, so the name given must end in _QEL: OXE_V_Capture_Start_QEL
  // becomes OXE_V_Capture_Start. Another ending would make a function name that does not exist.
  const std::string plain(qel, std::strlen(qel) - 4);
  const int first = FirstUncalled(c, {plain.c_str(), qel});
  // Index 0 is the plain form and 1 the re-export. If only the plain form was called so far the
  // answer is true, if neither was it is false, and once both were the one-in-three draw decides.
  return first < 0 ? drawn : first == 1;
}

// ---- the records ----

OXE_V_ENC_PARAMS EncoderParams(OpContext& c) {
  // The record is zeroed first, so each field not named below goes to the engine as 0. It is built
  // anew for each call, and callers change single fields of it.
  OXE_V_ENC_PARAMS p;
  std::memset(&p, 0, sizeof(p));
  // One encoder in eight uses the other codec. DecoderParams always asks for H.264, so OpChain
  // sets this field back before it relies on a decoder taking the output.
  p.eCodecType = c.rng.OneIn(8) ? OXE_V_ENCODER_H265_SCC_SW : OXE_V_ENCODER_H264_SW;
  p.uiPayloadType = kPayloadType;
  p.uiWidth = kW;
  p.uiHeight = kH;
  p.fFrameRate = 15.0f;
  p.uiBitRate = 300;
  p.uiMaxBitRate = 300;
  p.uiKeyInterval = 30;
  return p;
}

// The limits of 1280 by 720 lie well above the 320 by 180 pictures the encoders are set up for, so
// the size leaves no reason to refuse a frame.
OXE_V_DEC_PARAMS DecoderParams() {
  OXE_V_DEC_PARAMS p;
  std::memset(&p, 0, sizeof(p));
  p.eCodecType = OXE_V_DECODER_H264_SW;
  p.uiPayloadType = kPayloadType;
  p.uiMaxWidth = 1280;
  p.uiMaxHeight = 720;
  return p;
}

// Used by the single creations, by chains and by OpSetParams, which alone varies the rotation.
OXE_V_RENDER_PARAMS RenderParams() {
  OXE_V_RENDER_PARAMS p;
  std::memset(&p, 0, sizeof(p));
  p.eDisplayMode = 1;
  p.uiFrameRate = 15;
  return p;
}

// ---- the feeder: the application's thread that pushes pictures and
// encoded frames ----

class Feeder {
 public:
  // Called once the engine is up. The function given to the pacer holds `this`, which is fine for
  // g_feeder: it has static storage and outlives each round.
  void Start() {
    pacer_.Start("app-feeder", 66, [this](uint32_t made) { Pass(made + 1); });
  }
  // EngineRoundEnd calls this before its deletions, so that the feeder is not still pushing frames
  // into channels that are going away.
  void Stop() { pacer_.Stop(); }

 private:
  void Pass(uint32_t tick) {
    // A byte is its row plus five per tick plus a pattern of period 37, cut to 8 bits. Byte 700 at
    // tick 2 is 700 / 320 = 2, plus 10, plus 700 % 37 = 34, so 46. Each tick shifts the whole
    // picture, so no two neighbouring ones are alike. A wrap of tick * 5 at 2^32 leaves the low
    // byte right.
    for (size_t i = 0; i < picture_.size(); ++i) picture_[i] = static_cast<uint8_t>((i / kW + tick * 5 + i % 37) & 0xFF);
    Feed(picture_);
  }

  // One pass over the model in index order. It holds no lock while it calls the engine, because
  // those calls can deliver callbacks on this very thread.
  void Feed(std::vector<uint8_t>& picture) {
    const int count = std::min(g_channelCount.load(), kMaxChannels);
    for (int i = 0; i < count; ++i) {
      Channel& ch = g_channels[i];
      // The channel may still be stopped or deleted by another thread right after this test. The
      // answers below are therefore only handed to the scope, without a list of expected ones.
      if (ch.deleted.load() || !ch.started.load()) continue;
      OXE_V_HANDLE h = ch.handle.load();
      // Every started capture gets the same picture in a pass. A frame pushed here reaches an
      // encoder only if OpConnect or OpChain connected the two.
      if (ch.family == kCapture) {
        OXE_V_EXTERNAL_FRAME frame;
        std::memset(&frame, 0, sizeof(frame));
        frame.eVideoFormat = 100;
        frame.uiWidth = kW;
        frame.uiHeight = kH;
        frame.pData = picture.data();
        frame.uiDataLen = static_cast<uint32_t>(picture.size());
        CallScope scope("OXE_V_Capture_InputData", "", true);
        scope.Answer(OXE_V_Capture_InputData(h, &frame));
      } else if (ch.family == kEncoder && ch.source.load() < 0) {
        // An encoder without a capture gets the application's picture directly. Connecting it sets
        // its source, which ends this path so that it is not fed from two sides.
        OXE_V_ENC_INPUT_FRAME in{100, kW, kH, picture.data(), static_cast<uint32_t>(picture.size())};
        CallScope scope("OXE_V_Encoder_InputData", "", true);
        scope.Answer(OXE_V_Encoder_InputData(h, &in));
      } else if (ch.family == kDecoder) {
        FeedDecoder(ch, h);
      }
    }
  }

  // Moves encoded frames from an encoder's queue into one decoder, in the order the encoder sent
  // them.
  void FeedDecoder(Channel& ch, OXE_V_HANDLE h) {
    // Source -1 means nobody wired the decoder yet, so it is started but gets nothing. A deleted
    // encoder is still read: frames it sent earlier can be fed until its queue is empty.
    Channel* from = ChannelAt(ch.source.load());
    if (from == nullptr) return;
    // Local copies, so that framesLock is released before the decoder is called. The call runs
    // hooks on this thread, and OnEncoded needs the same lock on the encoder's side.
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<OXE_V_DEC_INPUT_FRAME> records;
    {
      std::lock_guard<std::mutex> hold(from->framesLock);
      // At most three frames per decoder and pass. With five queued this pass takes the first
      // three and the next pass the other two, so a long queue cannot hold up the other channels.
      for (size_t i = 0; i < from->frames.size() && i < 3; ++i) {
        bytes.push_back(from->frames[i]);
        records.push_back(from->records[i]);
      }
      // Each frame goes to one decoder: the first to take it.
      for (size_t i = 0; i < bytes.size(); ++i) {
        from->frames.pop_front();
        from->records.pop_front();
      }
    }
    for (size_t i = 0; i < records.size(); ++i) {
      // Points into `bytes`, which is no longer changed and lives until the function returns, so
      // the address holds for the whole call.
      records[i].pcData = bytes[i].data();
      CallScope scope("OXE_V_Decoder_InputData", "", true);
      scope.Answer(OXE_V_Decoder_InputData(h, &records[i]));
    }
  }

  PacedThread pacer_;
  // The luma plane of 57600 bytes and two chroma planes of 14400 each. Only the pacer's pass
  // writes it, and the same memory is lent to every capture and encoder of that pass.
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(kW * kH * 3 / 2);
};

Feeder g_feeder;

// ---- operations: channels ----

void* NewWindow() {
  // Makes a window and puts it on the round's list at once, so it is destroyed at the round's end
  // whether or not the render is made. A window that could not be made gives null and is not
  // listed.
  void* window = nullptr;
  if (VCAMERA_CreateWindow(kW, kH, &window) != VCAMERA_OK) return nullptr;
  std::lock_guard<std::mutex> hold(g_engineLock);
  g_roundWindows.push_back(window);
  return window;
}

// The forms of creation of each family, in the order the step reaches
// them: the first not yet called where the step runs; -1 once each was.
// Capture: plain, _QEL. Encoder and render: Ex, Ex _QEL, plain, _QEL.
// Decoder: Ex, plain, _QEL.
int FirstUncalledForm(const OpContext& c, Family family) {
  // The positions in these lists are the form numbers that Create switches on, so the two must
  // change together. For an encoder with both Ex forms already called the answer is 2, which
  // Create takes as OXE_V_Encoder_Create.
  switch (family) {
    case kCapture: return FirstUncalled(c, {"OXE_V_Capture_Create", "OXE_V_Capture_Create_QEL"});
    case kEncoder:
      return FirstUncalled(c, {"OXE_V_Encoder_CreateEx", "OXE_V_Encoder_CreateEx_QEL", "OXE_V_Encoder_Create", "OXE_V_Encoder_Create_QEL"});
    case kDecoder: return FirstUncalled(c, {"OXE_V_Decoder_Create_Ex", "OXE_V_Decoder_Create", "OXE_V_Decoder_Create_QEL"});
    case kRender:
      return FirstUncalled(c, {"OXE_V_Render_CreateEx", "OXE_V_Render_CreateEx_QEL", "OXE_V_Render_Create", "OXE_V_Render_Create_QEL"});
  }
  return -1;
}

// Creates a channel of `family` (and sets it up, most of the time).
// `room`: the live channels of the family it may add to.
int Create(OpContext& c, Family family, int room = kMaxLivePerFamily) {
  // Refused before the engine is called, with -1, as for an engine that refuses. Callers cannot
  // tell the cases apart and simply do without the channel.
  if (LiveOf(family) >= room) return -1;
  OXE_V_HANDLE h = nullptr;
  int32_t answer = 0;
  void* window = nullptr;
  // The form: the first missing one, else the draws (always made): the
  // _QEL re-export one time in three, the Ex form two in three (one in
  // three for a decoder).
  const bool qel = c.rng.OneIn(3);
  // Together with `qel` this gives the form. For an encoder or render, 0 or 1 means Ex and 2 means
  // plain, and `qel` adds one: third 2 with qel true is form 3, the plain creation's re-export.
  const uint32_t third = c.rng.Below(3);
  const int missing = FirstUncalledForm(c, family);
  uint32_t form = 0;
  switch (family) {
    case kCapture: form = qel ? 1 : 0; break;
    // The decoder's Ex creation has no re-export here, so `qel` counts only when `third` is not 0.
    case kDecoder: form = third == 0 ? 0 : qel ? 2 : 1; break;
    default: form = (third < 2 ? 0 : 2) + (qel ? 1 : 0); break;
  }
  // A form not yet called wins over the draws, which were made all the same so that the generator
  // moves on by the same amount.
  if (missing >= 0) form = static_cast<uint32_t>(missing);
  switch (family) {
    case kCapture:
      answer = form == 1 ? Invoke("OXE_V_Capture_Create_QEL", "external", [&] { return OXE_V_Capture_Create_QEL(&h, nullptr, 0); })
                         : Invoke("OXE_V_Capture_Create", "external", [&] { return OXE_V_Capture_Create(&h, nullptr, 0); });
      break;
    case kEncoder:
      if (form < 2) {
        OXE_V_ENCODRCREATE_EX_PARAMS ex{c.rng.Next() % 1000};
        answer = form == 1 ? Invoke("OXE_V_Encoder_CreateEx_QEL", "", [&] { return OXE_V_Encoder_CreateEx_QEL(&h, &ex); })
                           : Invoke("OXE_V_Encoder_CreateEx", "", [&] { return OXE_V_Encoder_CreateEx(&h, &ex); });
      } else {
        answer = form == 3 ? Invoke("OXE_V_Encoder_Create_QEL", "", [&] { return OXE_V_Encoder_Create_QEL(&h); })
                           : Invoke("OXE_V_Encoder_Create", "", [&] { return OXE_V_Encoder_Create(&h); });
      }
      break;
    case kDecoder:
      if (form == 0) {
        OXE_V_DEC_CREATE_EX_PARAMS ex;
        std::memset(&ex, 0, sizeof(ex));
        ex.ulStreamId = c.rng.Next() % 1000;
        answer = Invoke("OXE_V_Decoder_Create_Ex", "", [&] { return OXE_V_Decoder_Create_Ex(&h, &ex); });
      } else {
        answer = form == 2 ? Invoke("OXE_V_Decoder_Create_QEL", "", [&] { return OXE_V_Decoder_Create_QEL(&h); })
                           : Invoke("OXE_V_Decoder_Create", "", [&] { return OXE_V_Decoder_Create(&h); });
      }
      break;
    case kRender: {
      // The window has to exist before the render that draws into it, and it is destroyed after
      // it. Its address also goes into the call's text.
      window = NewWindow();
      if (form < 2) {
        OXE_V_RENDERCREATE_EX_PARAMS ex{0, c.rng.Next() % 1000};
        answer = form == 1 ? Invoke("OXE_V_Render_CreateEx_QEL", Ptr(window), [&] { return OXE_V_Render_CreateEx_QEL(&h, window, 20, &ex); })
                           : Invoke("OXE_V_Render_CreateEx", Ptr(window), [&] { return OXE_V_Render_CreateEx(&h, window, 20, &ex); });
      } else {
        answer = form == 3 ? Invoke("OXE_V_Render_Create_QEL", Ptr(window), [&] { return OXE_V_Render_Create_QEL(&h, window, 20); })
                           : Invoke("OXE_V_Render_Create", Ptr(window), [&] { return OXE_V_Render_Create(&h, window, 20); });
      }
      break;
    }
  }
  // Inside a decoder's own delivery the decoder family's creation is
  // refused (the thread holds the family).
  ExpectAnswerIn("OXE_V_*_Create", answer, {OXE_V_OK, OXE_V_ERR_IN_CALLBACK, OXE_V_ERR_NO_FREE_CHANNEL, OXE_V_ERR_NO_MEMORY});
  // A refusal, or a 0 without a handle, makes no channel. Nothing was entered into the model up to
  // here, so there is nothing to undo.
  if (answer != 0 || h == nullptr) return -1;
  // Only now can other steps pick the handle. Until this returns, the new channel is known to this
  // thread alone.
  return NewChannel(family, h, window);
}

void CreateOnce(OpContext& c) {
  // The group's position is cast straight to a Family, so the groups must stay in the
  // enumeration's order: capture, encoder, decoder, render.
  const Family family = static_cast<Family>(ChooseGroup(
      c, {{"OXE_V_Capture_Create", "OXE_V_Capture_Create_QEL"},
          {"OXE_V_Encoder_Create", "OXE_V_Encoder_CreateEx", "OXE_V_Encoder_CreateEx_QEL", "OXE_V_Encoder_Create_QEL"},
          {"OXE_V_Decoder_Create", "OXE_V_Decoder_Create_Ex", "OXE_V_Decoder_Create_QEL"},
          {"OXE_V_Render_Create", "OXE_V_Render_CreateEx", "OXE_V_Render_CreateEx_QEL", "OXE_V_Render_Create_QEL"}}));
  // A form still missing where the step runs gets room beyond the
  // family's bound (which the single creations often fill).
  const int at = Create(c, family, FirstUncalledForm(c, family) >= 0 ? kMaxLivePerFamily + 2 : kMaxLivePerFamily);
  if (at < 0) return;
  Channel& ch = g_channels[at];
  OXE_V_HANDLE h = ch.handle.load();
  // One encoder in five is left without parameters, and so is one decoder in five below, so that
  // later starts, getters and controls also meet a channel that was never set up.
  if (family == kEncoder && !c.rng.OneIn(5)) {
    OXE_V_ENC_PARAMS p = EncoderParams(c);
    const int32_t a = Invoke("OXE_V_Encoder_SetParams", ch.obj ? Ptr(h) : "", [&] { return OXE_V_Encoder_SetParams(h, &p); });
    ExpectAnswerIn("OXE_V_Encoder_SetParams", a, EngineCodes());
    if (a == 0) ch.paramsSet.store(true);
  } else if (family == kDecoder && !c.rng.OneIn(5)) {
    OXE_V_DEC_PARAMS p = DecoderParams();
    const int32_t a = Invoke("OXE_V_Decoder_SetParams", Ptr(h), [&] { return OXE_V_Decoder_SetParams(h, &p); });
    ExpectAnswerIn("OXE_V_Decoder_SetParams", a, EngineCodes());
    if (a == 0) ch.paramsSet.store(true);
  } else if (family == kRender) {
    OXE_V_RENDER_PARAMS p = RenderParams();
    const int32_t a = Invoke("OXE_V_Render_SetParams", Ptr(h), [&] { return OXE_V_Render_SetParams(h, &p); });
    ExpectAnswerIn("OXE_V_Render_SetParams", a, EngineCodes());
  } else if (family == kCapture) {
    // An external capture is told the size and rate of the pictures the feeder will push, so the
    // frames match what was announced.
    OXE_V_CAPTURE_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.uiWidth = kW;
    p.uiHeight = kH;
    p.uiFrameRate = 15;
    const int32_t a = Invoke("OXE_V_Capture_SetParams", Ptr(h), [&] { return OXE_V_Capture_SetParams(h, &p); });
    ExpectAnswerIn("OXE_V_Capture_SetParams", a, EngineCodes());
  }
}

// While a form of creation is missing where the step runs, the step goes
// on to it (each creation takes one form; thirteen there are).
void OpCreate(OpContext& c) {
  auto missing = [&c] {
    for (Family family : {kCapture, kEncoder, kDecoder, kRender}) {
      if (FirstUncalledForm(c, family) >= 0) return true;
    }
    return false;
  };
  CreateOnce(c);
  // Thirteen is the sum of the forms: 2 for captures, 4 for encoders, 3 for decoders and 4 for
  // renders. The bound is needed because a full family makes Create return without a call, and
  // then the missing form stays missing.
  for (int more = 0; more < 13 && missing(); ++more) CreateOnce(c);
}

// Deletes a channel: its handle answers 0xF00002 at once, and nothing of
// it is delivered once the deletion returned.
void OpDelete(OpContext& c) {
  // The names stand in the order of the families, since the position chosen is cast to one.
  const Family family = static_cast<Family>(
      Choose(c, {"OXE_V_Capture_Delete", "OXE_V_Encoder_Delete", "OXE_V_Decoder_Delete", "OXE_V_Render_Delete"}));
  HandleArg h = PickEngineHandle(c, family);
  Channel* ch = ChannelAt(h.index);
  // Left empty for the other families. For an encoder it is held alone across the deletion, so it
  // waits for controls in progress on that encoder and keeps new ones out until the model knows
  // the channel is gone.
  std::unique_lock<std::shared_mutex> controls;
  if (ch != nullptr && family == kEncoder) controls = std::unique_lock<std::shared_mutex>(ch->controls);
  static const char* const kQelOf[] = {"OXE_V_Capture_Delete_QEL", "OXE_V_Encoder_Delete_QEL", "OXE_V_Decoder_Delete_QEL",
                                       "OXE_V_Render_Delete_QEL"};
  const bool qel = UseQel(c, kQelOf[family]);
  // Taken before the engine is called, so that the span reported to Ended covers the deletion from
  // its beginning.
  const uint64_t t0 = Tick();
  int32_t answer = 0;
  switch (family) {
    case kCapture:
      answer = qel ? Invoke("OXE_V_Capture_Delete_QEL", h.text, [&] { return OXE_V_Capture_Delete_QEL(h.handle); })
                   : Invoke("OXE_V_Capture_Delete", h.text, [&] { return OXE_V_Capture_Delete(h.handle); });
      break;
    case kEncoder:
      answer = qel ? Invoke("OXE_V_Encoder_Delete_QEL", h.text, [&] { return OXE_V_Encoder_Delete_QEL(h.handle); })
                   : Invoke("OXE_V_Encoder_Delete", h.text, [&] { return OXE_V_Encoder_Delete(h.handle); });
      break;
    case kDecoder:
      answer = qel ? Invoke("OXE_V_Decoder_Delete_QEL", h.text, [&] { return OXE_V_Decoder_Delete_QEL(h.handle); })
                   : Invoke("OXE_V_Decoder_Delete", h.text, [&] { return OXE_V_Decoder_Delete(h.handle); });
      break;
    case kRender:
      answer = qel ? Invoke("OXE_V_Render_Delete_QEL", h.text, [&] { return OXE_V_Render_Delete_QEL(h.handle); })
                   : Invoke("OXE_V_Render_Delete", h.text, [&] { return OXE_V_Render_Delete(h.handle); });
      break;
  }
  CheckHandleAnswer("OXE_V_*_Delete", answer, h);
  // A refused deletion leaves the channel as it was, in the engine and in the model: it stays
  // pickable and its callbacks stay due.
  if (answer != 0 || ch == nullptr || h.bad) return;
  // Two threads may have picked the same channel. The exchange lets only the first of them end the
  // object, so one deletion is recorded, with one span.
  if (!ch->deleted.exchange(true)) Ended(ch->obj, std::string("the deletion of ") + h.text, t0);
  // Released before the check below. A getter or the statistics call is not one of the controls
  // this lock keeps apart from the deletion.
  controls = std::unique_lock<std::shared_mutex>();
  // A deleted handle answers 0xF00002 from then on.
  int32_t after = 0;
  // One reading call per family, made directly on the old handle. The records are left unfilled
  // because only the answer matters.
  switch (family) {
    case kCapture: {
      OXE_V_CAPTURE_PARAMS p;
      after = OXE_V_Capture_GetParams(h.handle, &p);
      break;
    }
    case kEncoder: {
      OXE_V_ENC_STATISTICS s;
      after = OXE_V_Encoder_GetStatistics(h.handle, 0, &s);
      break;
    }
    case kDecoder: {
      OXE_V_DEC_PARAMS p;
      after = OXE_V_Decoder_GetParams(h.handle, &p);
      break;
    }
    case kRender: {
      OXE_V_RENDER_PARAMS p;
      after = OXE_V_Render_GetParams(h.handle, &p);
      break;
    }
  }
  if (after != OXE_V_ERR_BAD_HANDLE) {
    Fail("a deleted " + h.text + " answered " + std::to_string(after) + " instead of 0xF00002");
  }
}

void OpStartStop(OpContext& c) {
  // Rows are families, columns are start, stop, start's re-export and stop's re-export. The
  // indices used below depend on this order.
  static const char* const kNames[4][4] = {
      {"OXE_V_Capture_Start", "OXE_V_Capture_Stop", "OXE_V_Capture_Start_QEL", "OXE_V_Capture_Stop_QEL"},
      {"OXE_V_Encoder_Start", "OXE_V_Encoder_Stop", "OXE_V_Encoder_Start_QEL", "OXE_V_Encoder_Stop_QEL"},
      {"OXE_V_Decoder_Start", "OXE_V_Decoder_Stop", "OXE_V_Decoder_Start_QEL", "OXE_V_Decoder_Stop_QEL"},
      {"OXE_V_Render_Start", "OXE_V_Render_Stop", "OXE_V_Render_Start_QEL", "OXE_V_Render_Stop_QEL"}};
  // Only the stop names are offered for the choice of family. Which of start and stop is made
  // follows below.
  const Family family = static_cast<Family>(Choose(c, {kNames[0][1], kNames[1][1], kNames[2][1], kNames[3][1]}));
  HandleArg h = PickEngineHandle(c, family);
  Channel* ch = ChannelAt(h.index);
  const auto& names = kNames[family];
  // Half the time it is a start unless a form of stop was not called yet, half the time a stop
  // unless a form of start was not. Once all four were called, FirstUncalled is negative in both
  // halves, and start and stop are equally likely.
  const bool start = c.rng.OneIn(2) ? FirstUncalled(c, {names[1], names[3]}) < 0 : FirstUncalled(c, {names[0], names[2]}) >= 0;
  const bool qel = UseQel(c, start ? names[2] : names[3]);
  const uint64_t t0 = Tick();
  // The running is opened again before the start, because the first callbacks can come before the
  // start returns. Opening it only afterwards would make them look like deliveries after the last
  // stop.
  if (start && ch != nullptr && !h.bad) Reopening(ch->running);
  int32_t answer = 0;
  const std::string& t = h.text;
  OXE_V_HANDLE x = h.handle;
  switch (family) {
    case kCapture:
      answer = start ? (qel ? Invoke("OXE_V_Capture_Start_QEL", t, [&] { return OXE_V_Capture_Start_QEL(x); })
                            : Invoke("OXE_V_Capture_Start", t, [&] { return OXE_V_Capture_Start(x); }))
                     : (qel ? Invoke("OXE_V_Capture_Stop_QEL", t, [&] { return OXE_V_Capture_Stop_QEL(x); })
                            : Invoke("OXE_V_Capture_Stop", t, [&] { return OXE_V_Capture_Stop(x); }));
      break;
    case kEncoder:
      answer = start ? (qel ? Invoke("OXE_V_Encoder_Start_QEL", t, [&] { return OXE_V_Encoder_Start_QEL(x); })
                            : Invoke("OXE_V_Encoder_Start", t, [&] { return OXE_V_Encoder_Start(x); }))
                     : (qel ? Invoke("OXE_V_Encoder_Stop_QEL", t, [&] { return OXE_V_Encoder_Stop_QEL(x); })
                            : Invoke("OXE_V_Encoder_Stop", t, [&] { return OXE_V_Encoder_Stop(x); }));
      break;
    case kDecoder:
      answer = start ? (qel ? Invoke("OXE_V_Decoder_Start_QEL", t, [&] { return OXE_V_Decoder_Start_QEL(x); })
                            : Invoke("OXE_V_Decoder_Start", t, [&] { return OXE_V_Decoder_Start(x); }))
                     : (qel ? Invoke("OXE_V_Decoder_Stop_QEL", t, [&] { return OXE_V_Decoder_Stop_QEL(x); })
                            : Invoke("OXE_V_Decoder_Stop", t, [&] { return OXE_V_Decoder_Stop(x); }));
      break;
    case kRender:
      answer = start ? (qel ? Invoke("OXE_V_Render_Start_QEL", t, [&] { return OXE_V_Render_Start_QEL(x); })
                            : Invoke("OXE_V_Render_Start", t, [&] { return OXE_V_Render_Start(x); }))
                     : (qel ? Invoke("OXE_V_Render_Stop_QEL", t, [&] { return OXE_V_Render_Stop_QEL(x); })
                            : Invoke("OXE_V_Render_Stop", t, [&] { return OXE_V_Render_Stop(x); }));
      break;
  }
  // Closes the bracket opened before the call, whatever the engine answered, so that a refused
  // start does not leave it half done.
  if (start && ch != nullptr && !h.bad) Reopened(ch->running);
  CheckHandleAnswer(start ? "OXE_V_*_Start" : "OXE_V_*_Stop", answer, h);
  if (answer != 0 || ch == nullptr || h.bad) return;
  // Set after the engine's answer, so the feeder begins to feed a channel only once its start has
  // succeeded.
  ch->started.store(start);
  // Only a stop that answered 0 ends the running. What was delivered during the call falls inside
  // the span from t0.
  if (!start) Ended(ch->running, "the stop of " + h.text, t0);
}

void OpConnect(OpContext& c) {
  // Both handles are picked independently, so either may be bad, and the step also covers a good
  // capture with a bad encoder.
  HandleArg cap = PickEngineHandle(c, kCapture);
  HandleArg enc = PickEngineHandle(c, kEncoder);
  // Connects two times in three. Either branch gives way to the other direction while one of that
  // direction's forms was not called yet.
  const bool connect = !c.rng.OneIn(3) ? FirstUncalled(c, {"OXE_V_Capture_Disconnect", "OXE_V_Capture_Disconnect_QEL"}) < 0
                                       : FirstUncalled(c, {"OXE_V_Capture_Connect", "OXE_V_Capture_Connect_QEL"}) >= 0;
  const bool qel = UseQel(c, connect ? "OXE_V_Capture_Connect_QEL" : "OXE_V_Capture_Disconnect_QEL");
  const std::string args = cap.text + ", " + enc.text;
  const int32_t answer =
      connect ? (qel ? Invoke("OXE_V_Capture_Connect_QEL", args, [&] { return OXE_V_Capture_Connect_QEL(cap.handle, enc.handle); })
                     : Invoke("OXE_V_Capture_Connect", args, [&] { return OXE_V_Capture_Connect(cap.handle, enc.handle); }))
              : (qel ? Invoke("OXE_V_Capture_Disconnect_QEL", args, [&] { return OXE_V_Capture_Disconnect_QEL(cap.handle, enc.handle); })
                     : Invoke("OXE_V_Capture_Disconnect", args, [&] { return OXE_V_Capture_Disconnect(cap.handle, enc.handle); }));
  ExpectAnswerIn(connect ? "OXE_V_Capture_Connect" : "OXE_V_Capture_Disconnect", answer, EngineCodes());
  // With a bad capture and an encoder that looked live, the engine has to refuse for the capture's
  // sake. If both are bad, nothing here says which of them is refused first, so only the list of
  // codes applies.
  if (cap.bad && !enc.bad && answer != OXE_V_ERR_BAD_HANDLE && answer != OXE_V_ERR_BAD_PARAM) {
    Fail(std::string(connect ? "OXE_V_Capture_Connect" : "OXE_V_Capture_Disconnect") + " of a bad capture answered " + std::to_string(answer));
  }
  Channel* e = ChannelAt(enc.index);
  // Keeps the feeder in step with the engine: a capture's index stops the direct pictures, and -1
  // after a disconnection lets them go on.
  if (answer == 0 && e != nullptr && !enc.bad) e->source.store(connect ? cap.index : -1);
}

void OpRenderStream(OpContext& c) {
  HandleArg r = PickEngineHandle(c, kRender);
  Channel* ch = ChannelAt(r.index);
  const uint64_t t0 = Tick();
  // Removes one time in three, and otherwise adds. As in OpStartStop, a form not called yet turns
  // the step to its own direction.
  const bool remove = c.rng.OneIn(3) ? FirstUncalled(c, {"OXE_V_Render_AddStream", "OXE_V_Render_AddStream_QEL", "OXE_V_Render_AddStream_Ex"}) < 0
                                     : FirstUncalled(c, {"OXE_V_Render_RemoveStream", "OXE_V_Render_RemoveStream_QEL"}) >= 0;
  if (remove) {
    const int32_t answer = UseQel(c, "OXE_V_Render_RemoveStream_QEL") ? Invoke("OXE_V_Render_RemoveStream_QEL", r.text, [&] { return OXE_V_Render_RemoveStream_QEL(r.handle); })
                                     : Invoke("OXE_V_Render_RemoveStream", r.text, [&] { return OXE_V_Render_RemoveStream(r.handle); });
    CheckHandleAnswer("OXE_V_Render_RemoveStream", answer, r);
    // For a render, losing its stream ends the running just as a stop does, though `started` stays
    // as it is: the render may be given another stream without a new start.
    if (answer == 0 && ch != nullptr && !r.bad) Ended(ch->running, "the stream's removal from " + r.text, t0);
    return;
  }
  // A render can show a capture's stream as well as a decoder's, so the second handle comes from
  // either family.
  HandleArg s = PickEngineHandle(c, c.rng.OneIn(2) ? kCapture : kDecoder);
  // Adding a stream makes the render deliver again, perhaps before the call returns, so the
  // running is opened first, as for a start.
  if (ch != nullptr && !r.bad) Reopening(ch->running);
  const std::string args = r.text + ", " + s.text;
  int32_t answer = 0;
  // Only position 0 takes the Ex form. The other three lead to the branch below, where UseQel
  // picks between the plain call and its re-export.
  if (Choose(c, {"OXE_V_Render_AddStream_Ex", "OXE_V_Render_AddStream", "OXE_V_Render_AddStream_QEL", "OXE_V_Render_AddStream"}) == 0) {
    OXE_V_RENDER_ADDSTREAM_EX_PARAMS ex{0};
    answer = Invoke("OXE_V_Render_AddStream_Ex", args, [&] { return OXE_V_Render_AddStream_Ex(r.handle, s.handle, &ex); });
  } else {
    answer = UseQel(c, "OXE_V_Render_AddStream_QEL") ? Invoke("OXE_V_Render_AddStream_QEL", args, [&] { return OXE_V_Render_AddStream_QEL(r.handle, s.handle); })
                       : Invoke("OXE_V_Render_AddStream", args, [&] { return OXE_V_Render_AddStream(r.handle, s.handle); });
  }
  if (ch != nullptr && !r.bad) Reopened(ch->running);
  ExpectAnswerIn("OXE_V_Render_AddStream", answer, EngineCodes());
  if (r.bad && answer == 0) Fail("OXE_V_Render_AddStream answered 0 for " + r.text);
  // Recorded for the model's own use; the engine moves the stream itself.
  if (answer == 0 && ch != nullptr) ch->source.store(s.index);
}

// The decoders take the output of an encoder.
void OpFeedFrom(OpContext& c) {
  // No engine call is made here. It only changes which queue the feeder empties into this decoder
  // from its next pass on.
  HandleArg d = PickEngineHandle(c, kDecoder, true);
  HandleArg e = PickEngineHandle(c, kEncoder, true);
  Channel* dec = ChannelAt(d.index);
  // Asking for live handles still gives a bad one when the family has none, so both are tested.
  // The decoder's previous source is kept in that case.
  if (dec == nullptr || d.bad || e.bad) return;
  dec->source.store(e.index);
  Note(d.text + " fed from " + e.text);
}

// ---- operations: callbacks ----

// Registers, replaces or removes a message callback of a type that fits
// the channel family (or the engine for the engine-wide types).
void OpMessageCallback(OpContext& c) {
  // Covers types of each family, the engine's own, and some that fit no family's range. The engine
  // may refuse any of them with one of its codes.
  static const uint32_t kTypes[] = {100, 101, 103, 104, 105, 300, 302, 303, 304, 305, 400, 401,
                                    407, 410, 412, 415, 500, 501, 502, 630, 631, 700, 701, 702, 999};
  const uint32_t type = kTypes[c.rng.Below(sizeof(kTypes) / sizeof(kTypes[0]))];
  Family family = kCapture;
  bool engineWide = false;
  if (type >= 300 && type < 400) family = kEncoder;
  // Runs after the encoder's line and overrides it: 305 is first taken as an encoder's and here
  // becomes a decoder's. The result is 300 to 304 for encoders, 305 to 499 for decoders, and 500
  // to 599 for renders.
  if (type >= 305 && type < 500 && type != 300 && type != 302 && type != 303 && type != 304) family = kDecoder;
  if (type >= 500 && type < 600) family = kRender;
  // These types are tried half the time without a channel. Types from 630 up otherwise go to a
  // capture, the family set at the start.
  if (type == 100 || type == 103 || type == 105 || type == 304 || type == 415 || type >= 630) engineWide = c.rng.OneIn(2);
  HandleArg h = engineWide ? HandleArg{} : PickEngineHandle(c, family);
  if (engineWide) h.text = "engine-wide";
  const int channel = engineWide ? -1 : h.index;
  const bool remove = c.rng.OneIn(3);
  // The entry is made before the call, because its user value is an argument of the call. A
  // removal passes 0.
  const uint64_t user = remove ? 0 : NewReg(channel, Cb::kOxeMessage, type);
  const uint64_t t0 = Tick();
  // A message may arrive while the registering call is still running, so the new registration is
  // marked as opening before it.
  if (user != 0) Reopening(g_regs[user - 1].obj);
  const std::string args = "type " + std::to_string(type) + ", " + h.text + (remove ? ", null" : "");
  const int32_t answer =
      UseQel(c, "OXE_V_Engine_SetMsgCallback_QEL") ? Invoke("OXE_V_Engine_SetMsgCallback_QEL", args, [&] { return OXE_V_Engine_SetMsgCallback_QEL(user, type, h.handle, remove ? nullptr : OnMessage); })
                : Invoke("OXE_V_Engine_SetMsgCallback", args, [&] { return OXE_V_Engine_SetMsgCallback(user, type, h.handle, remove ? nullptr : OnMessage); });
  if (user != 0) Reopened(g_regs[user - 1].obj);
  ExpectAnswerIn("OXE_V_Engine_SetMsgCallback", answer, EngineCodes());
  // The engine kept what it had, so the slot is not touched and the earlier registration goes on
  // being the live one. The new entry stays used up.
  if (answer != 0) {
    if (user != 0) g_regs[user - 1].live.store(false);
    return;
  }
  // Done only after the engine answered 0. What held the slot ends now; from here on a delivery
  // with its user value is one too many.
  EndReplaced(SwapSlot(channel, Cb::kOxeMessage, type, user != 0 ? static_cast<int>(user - 1) : -1),
              "OXE_V_Engine_SetMsgCallback(" + args + ")", t0);
}

void OpDataHook(OpContext& c) {
  // The ids are spread over the families below. 0, 1, 11, 12, 15 and 17 match none of the tests
  // and go to a capture.
  static const uint32_t kIds[] = {1, 2, 3, 5, 9, 10, 11, 12, 13, 14, 15, 16, 4, 6, 7, 8, 0, 17};
  const uint32_t pid = kIds[c.rng.Below(sizeof(kIds) / sizeof(kIds[0]))];
  Family family = kCapture;
  if (pid == 2 || pid == 3) family = kEncoder;
  if ((pid >= 4 && pid <= 8) || pid == 13 || pid == 14 || pid == 16) family = kDecoder;
  if (pid == 9 || pid == 10) family = kRender;
  HandleArg h = PickEngineHandle(c, family);
  const bool remove = c.rng.OneIn(3);
  // The hook's id is stored as the registration's type, which both labels its deliveries in OnHook
  // and keeps several hooks of one channel in separate slots.
  const uint64_t user = remove ? 0 : NewReg(h.index, Cb::kOxeHook, pid);
  const uint64_t t0 = Tick();
  if (user != 0) Reopening(g_regs[user - 1].obj);
  const std::string args = h.text + ", hook " + std::to_string(pid) + (remove ? ", null" : "");
  const int32_t answer =
      UseQel(c, "OXE_V_DFX_SetHookCallback_QEL") ? Invoke("OXE_V_DFX_SetHookCallback_QEL", args, [&] { return OXE_V_DFX_SetHookCallback_QEL(h.handle, user, pid, remove ? nullptr : OnHook); })
                : Invoke("OXE_V_DFX_SetHookCallback", args, [&] { return OXE_V_DFX_SetHookCallback(h.handle, user, pid, remove ? nullptr : OnHook); });
  if (user != 0) Reopened(g_regs[user - 1].obj);
  ExpectAnswerIn("OXE_V_DFX_SetHookCallback", answer, EngineCodes());
  // After a refusal the hook set before stays in force, so its slot and its lifetime are left as
  // they are.
  if (answer != 0) {
    if (user != 0) g_regs[user - 1].live.store(false);
    return;
  }
  EndReplaced(SwapSlot(h.index, Cb::kOxeHook, pid, user != 0 ? static_cast<int>(user - 1) : -1),
              "OXE_V_DFX_SetHookCallback(" + args + ")", t0);
}

void OpEncoderDataCallback(OpContext& c) {
  HandleArg h = PickEngineHandle(c, kEncoder);
  const bool remove = c.rng.OneIn(4);
  // The type is 0 for every registration of this kind, so a second one on the same encoder finds
  // the same slot and ends the first.
  const uint64_t user = remove ? 0 : NewReg(h.index, Cb::kOxeEncodedData, 0);
  const uint64_t t0 = Tick();
  if (user != 0) Reopening(g_regs[user - 1].obj);
  const std::string args = h.text + (remove ? ", null" : "");
  // Without a registered callback the encoder's queue is not filled, and a decoder wired to it
  // then has nothing new to take.
  const int32_t answer = Invoke("OXE_V_Encoder_SetDataCallBack", args,
                                [&] { return OXE_V_Encoder_SetDataCallBack(h.handle, user, remove ? nullptr : OnEncoded); });
  if (user != 0) Reopened(g_regs[user - 1].obj);
  CheckHandleAnswer("OXE_V_Encoder_SetDataCallBack", answer, h);
  if (answer != 0) return;
  EndReplaced(SwapSlot(h.index, Cb::kOxeEncodedData, 0, user != 0 ? static_cast<int>(user - 1) : -1),
              "OXE_V_Encoder_SetDataCallBack(" + args + ")", t0);
}

void OpBufferCallback(OpContext& c) {
  HandleArg h = PickEngineHandle(c, kDecoder);
  // A removal passes user value 0 and a null function, and then leaves -1 in the decoder's slot.
  const bool remove = c.rng.OneIn(3);
  const uint64_t user = remove ? 0 : NewReg(h.index, Cb::kOxeBuffer, 0);
  const uint64_t t0 = Tick();
  if (user != 0) Reopening(g_regs[user - 1].obj);
  const std::string args = h.text + (remove ? ", null" : "");
  const int32_t answer =
      UseQel(c, "OXE_V_Decoder_SetBufPtrCallback_QEL") ? Invoke("OXE_V_Decoder_SetBufPtrCallback_QEL", args, [&] { return OXE_V_Decoder_SetBufPtrCallback_QEL(h.handle, user, remove ? nullptr : OnBuffer); })
                : Invoke("OXE_V_Decoder_SetBufPtrCallback", args, [&] { return OXE_V_Decoder_SetBufPtrCallback(h.handle, user, remove ? nullptr : OnBuffer); });
  if (user != 0) Reopened(g_regs[user - 1].obj);
  // Inside a decoder's own delivery the family's setters are refused.
  if (h.bad) {
    CheckHandleAnswer("OXE_V_Decoder_SetBufPtrCallback", answer, h, true);
  } else {
    // For a handle picked as live, 0xF00002 means another thread deleted it in the meantime.
    ExpectAnswerIn("OXE_V_Decoder_SetBufPtrCallback", answer, {OXE_V_OK, OXE_V_ERR_BAD_HANDLE, OXE_V_ERR_IN_CALLBACK});
  }
  if (answer != 0) return;
  EndReplaced(SwapSlot(h.index, Cb::kOxeBuffer, 0, user != 0 ? static_cast<int>(user - 1) : -1),
              "OXE_V_Decoder_SetBufPtrCallback(" + args + ")", t0);
}

void OpStorageCallback(OpContext& c) {
  const bool remove = c.rng.OneIn(3);
  // The user value given is null and no registration is made, so a replacement or a removal ends
  // no lifetime in the model.
  const int32_t answer = Invoke("OXE_V_Engine_SetStorageCallback", remove ? "null" : "the application's",
                                [&] { return OXE_V_Engine_SetStorageCallback(nullptr, remove ? nullptr : OnStorage); });
  ExpectAnswerIn("OXE_V_Engine_SetStorageCallback", answer, {OXE_V_OK, OXE_V_ERR_NOT_INITED});
}

// ---- operations: settings, getters, controls ----

void OpSetParams(OpContext& c) {
  const Family family = static_cast<Family>(
      Choose(c, {"OXE_V_Capture_SetParams", "OXE_V_Encoder_SetParams", "OXE_V_Decoder_SetParams", "OXE_V_Render_SetParams"}));
  HandleArg h = PickEngineHandle(c, family);
  // One call in eight passes a null record, with a good or a bad handle alike.
  const bool null = c.rng.OneIn(8);
  int32_t answer = 0;
  const char* fn = "";
  switch (family) {
    case kCapture: {
      OXE_V_CAPTURE_PARAMS p;
      std::memset(&p, 0, sizeof(p));
      // One width in four is an edge value of 32 bits, so the engine must answer with a code for
      // sizes far from the feeder's.
      p.uiWidth = c.rng.OneIn(4) ? c.rng.Edge32() : kW;
      p.uiHeight = kH;
      p.uiFrameRate = 15;
      fn = "OXE_V_Capture_SetParams";
      answer = Invoke(fn, h.text, [&] { return OXE_V_Capture_SetParams(h.handle, null ? nullptr : &p); });
      break;
    }
    case kEncoder: {
      OXE_V_ENC_PARAMS p = EncoderParams(c);
      if (c.rng.OneIn(4)) p.uiBitRate = c.rng.Edge32();
      fn = "OXE_V_Encoder_SetParams";
      answer = UseQel(c, "OXE_V_Encoder_SetParams_QEL") ? Invoke("OXE_V_Encoder_SetParams_QEL", h.text, [&] { return OXE_V_Encoder_SetParams_QEL(h.handle, null ? nullptr : &p); })
                         : Invoke(fn, h.text, [&] { return OXE_V_Encoder_SetParams(h.handle, null ? nullptr : &p); });
      break;
    }
    case kDecoder: {
      OXE_V_DEC_PARAMS p = DecoderParams();
      if (c.rng.OneIn(4)) p.uiPayloadType = c.rng.Below(256);
      fn = "OXE_V_Decoder_SetParams";
      answer = UseQel(c, "OXE_V_Decoder_SetParams_QEL") ? Invoke("OXE_V_Decoder_SetParams_QEL", h.text, [&] { return OXE_V_Decoder_SetParams_QEL(h.handle, null ? nullptr : &p); })
                         : Invoke(fn, h.text, [&] { return OXE_V_Decoder_SetParams(h.handle, null ? nullptr : &p); });
      break;
    }
    case kRender: {
      OXE_V_RENDER_PARAMS p = RenderParams();
      // 45 is in the list beside the quarter turns so that an angle that is not one of them is
      // tried too.
      if (c.rng.OneIn(4)) p.eRotateAngle = c.rng.PickOf<uint32_t>({0, 90, 180, 270, 45});
      fn = "OXE_V_Render_SetParams";
      answer = UseQel(c, "OXE_V_Render_SetParams_QEL") ? Invoke("OXE_V_Render_SetParams_QEL", h.text, [&] { return OXE_V_Render_SetParams_QEL(h.handle, null ? nullptr : &p); })
                         : Invoke(fn, h.text, [&] { return OXE_V_Render_SetParams(h.handle, null ? nullptr : &p); });
      break;
    }
  }
  // With a null record the engine may refuse the record or the handle first. Then even a bad
  // handle cannot be held to one answer, and any code of the engine will do.
  if (null || !h.bad) {
    ExpectAnswerIn(fn, answer, EngineCodes());
  } else {
    // Only the decoder's setter may be refused for the family this thread holds, so the other
    // families' bad handles get the strict check.
    CheckHandleAnswer(fn, answer, h, family == kDecoder);
  }
  Channel* ch = ChannelAt(h.index);
  if (answer == 0 && ch != nullptr && !h.bad) ch->paramsSet.store(true);
}

void GetterOnce(OpContext& c) {
  const Family family = static_cast<Family>(ChooseGroup(
      c, {{"OXE_V_Capture_GetParams"},
          {"OXE_V_Encoder_GetStatistics", "OXE_V_Encoder_GetStatistics_QEL"},
          {"OXE_V_Decoder_GetParams", "OXE_V_Decoder_GetStatistics"},
          {"OXE_V_Render_GetParams", "OXE_V_Render_GetParams_QEL", "OXE_V_Render_GetRenderStatistics",
           "OXE_V_Render_GetSnapshot", "OXE_V_Render_GetSnapshot_QEL"}}));
  HandleArg h = PickEngineHandle(c, family);
  int32_t answer = 0;
  const char* fn = "";
  switch (family) {
    case kCapture: {
      OXE_V_CAPTURE_PARAMS p;
      fn = "OXE_V_Capture_GetParams";
      answer = Invoke(fn, h.text, [&] { return OXE_V_Capture_GetParams(h.handle, &p); });
      break;
    }
    case kEncoder: {
      OXE_V_ENC_STATISTICS s;
      fn = "OXE_V_Encoder_GetStatistics";
      const uint32_t type = c.rng.Below(4);
      answer = UseQel(c, "OXE_V_Encoder_GetStatistics_QEL") ? Invoke("OXE_V_Encoder_GetStatistics_QEL", h.text, [&] { return OXE_V_Encoder_GetStatistics_QEL(h.handle, type, &s); })
                         : Invoke(fn, h.text, [&] { return OXE_V_Encoder_GetStatistics(h.handle, type, &s); });
      break;
    }
    case kDecoder: {
      if (Choose(c, {"OXE_V_Decoder_GetParams", "OXE_V_Decoder_GetStatistics"}) == 0) {
        OXE_V_DEC_PARAMS p;
        fn = "OXE_V_Decoder_GetParams";
        answer = Invoke(fn, h.text, [&] { return OXE_V_Decoder_GetParams(h.handle, &p); });
      } else {
        // One record per thread, kept between calls, so that steps running at the same time do not
        // write into the same one.
        static thread_local OxeDecChrStatistics s;
        fn = "OXE_V_Decoder_GetStatistics";
        answer = Invoke(fn, h.text, [&] { return OXE_V_Decoder_GetStatistics(h.handle, c.rng.Below(4), &s); });
      }
      break;
    }
    case kRender: {
      switch (ChooseGroup(c, {{"OXE_V_Render_GetParams", "OXE_V_Render_GetParams_QEL"},
                              {"OXE_V_Render_GetRenderStatistics"},
                              {"OXE_V_Render_GetSnapshot", "OXE_V_Render_GetSnapshot_QEL"}})) {
        case 0: {
          OXE_V_RENDER_PARAMS p;
          fn = "OXE_V_Render_GetParams";
          answer = UseQel(c, "OXE_V_Render_GetParams_QEL") ? Invoke("OXE_V_Render_GetParams_QEL", h.text, [&] { return OXE_V_Render_GetParams_QEL(h.handle, &p); })
                             : Invoke(fn, h.text, [&] { return OXE_V_Render_GetParams(h.handle, &p); });
          break;
        }
        case 1: {
          OXE_V_RENDER_STATISTICS s;
          fn = "OXE_V_Render_GetRenderStatistics";
          answer = Invoke(fn, h.text, [&] { return OXE_V_Render_GetRenderStatistics(h.handle, &s); });
          break;
        }
        default: {
          // 230400 bytes, more than the 86400 an I420 picture of this size takes. The frame
          // carries the buffer's size, and the buffer lives until the call has returned.
          std::vector<uint8_t> buffer(kW * kH * 4);
          OXE_V_IMAGE_FRAME frame{OXE_V_IMAGE_I420, kW, kH, 0, buffer.data(), static_cast<uint32_t>(buffer.size())};
          fn = "OXE_V_Render_GetSnapshot";
          answer = UseQel(c, "OXE_V_Render_GetSnapshot_QEL") ? Invoke("OXE_V_Render_GetSnapshot_QEL", h.text, [&] { return OXE_V_Render_GetSnapshot_QEL(h.handle, &frame); })
                             : Invoke(fn, h.text, [&] { return OXE_V_Render_GetSnapshot(h.handle, &frame); });
          break;
        }
      }
      break;
    }
  }
  // No allowance for a held family here: a getter on a bad handle has to refuse the handle, inside
  // a delivery as well.
  CheckHandleAnswer(fn, answer, h);
}

// The getters answer at once and change nothing: while one of their
// forms is missing where the step runs, the step goes on to it.
void OpGetters(OpContext& c) {
  const std::initializer_list<const char*> forms = {
      "OXE_V_Capture_GetParams", "OXE_V_Encoder_GetStatistics", "OXE_V_Encoder_GetStatistics_QEL",
      "OXE_V_Decoder_GetParams", "OXE_V_Decoder_GetStatistics", "OXE_V_Render_GetParams", "OXE_V_Render_GetParams_QEL",
      "OXE_V_Render_GetRenderStatistics", "OXE_V_Render_GetSnapshot", "OXE_V_Render_GetSnapshot_QEL"};
  GetterOnce(c);
  // At most as many further getters as there are forms. The bound matters because a round of
  // GetterOnce is not certain to reach the one still missing.
  for (size_t more = 0; more < forms.size() && FirstUncalled(c, forms) >= 0; ++more) GetterOnce(c);
}

// The encoder's unlocked controls, kept apart from the encoder's deletion
// (the interface's precondition).
void OpEncoderControls(OpContext& c) {
  HandleArg h = PickEngineHandle(c, kEncoder);
  Channel* ch = ChannelAt(h.index);
  // Shared, so several controls can run on one encoder at once; OpDelete takes the same lock
  // alone. It has to be held until the engine call returned, which its scope to the end of the
  // function ensures.
  std::shared_lock<std::shared_mutex> controls;
  // The encoder may have been deleted between the pick and this lock. The call then answers
  // 0xF00002, which the check accepts for a handle picked as live.
  if (ch != nullptr) controls = std::shared_lock<std::shared_mutex>(ch->controls);
  int32_t answer = 0;
  const char* fn = "";
  switch (Choose(c, {"OXE_V_Encoder_SetKeyFrame", "OXE_V_Encoder_DropFrame", "OXE_V_Encoder_SetLtrfInfo", "OXE_V_Encoder_SetBitrate",
                     "OXE_V_Encoder_SetBitrate_Ext"})) {
    case 0:
      fn = "OXE_V_Encoder_SetKeyFrame";
      answer = UseQel(c, "OXE_V_Encoder_SetKeyFrame_QEL") ? Invoke("OXE_V_Encoder_SetKeyFrame_QEL", h.text, [&] { return OXE_V_Encoder_SetKeyFrame_QEL(h.handle); })
                         : Invoke(fn, h.text, [&] { return OXE_V_Encoder_SetKeyFrame(h.handle); });
      break;
    case 1:
      fn = "OXE_V_Encoder_DropFrame";
      answer = Invoke(fn, h.text, [&] { return OXE_V_Encoder_DropFrame(h.handle); });
      break;
    case 2: {
      fn = "OXE_V_Encoder_SetLtrfInfo";
      const uint64_t info = c.rng.Edge64();
      answer = Invoke(fn, h.text, [&] { return OXE_V_Encoder_SetLtrfInfo(h.handle, info, c.rng.Below(2)); });
      break;
    }
    case 3: {
      fn = "OXE_V_Encoder_SetBitrate";
      // One rate in three is an edge value, the others lie between 100 and 599.
      const uint32_t rate = c.rng.OneIn(3) ? c.rng.Edge32() : 100 + c.rng.Below(500);
      answer = Invoke(fn, h.text, [&] { return OXE_V_Encoder_SetBitrate(h.handle, rate); });
      break;
    }
    default: {
      fn = "OXE_V_Encoder_SetBitrate_Ext";
      OXE_V_BITRATE_PARAMS rates{100 + c.rng.Below(500), 100 + c.rng.Below(500)};
      answer = Invoke(fn, h.text, [&] { return OXE_V_Encoder_SetBitrate_Ext(h.handle, &rates); });
      break;
    }
  }
  CheckHandleAnswer(fn, answer, h);
}

void LifeInside(uint32_t which);

// Start-up and shutdown from inside a callback: refused, nothing changed.
// The refusal is at once: the forms not yet called inside a callback are
// all called in the same step.
void OpLifeInside(OpContext& c) {
  // Outside a callback these calls would not be refused: an exit would really give back a
  // reference that the rest of the round relies on.
  if (!c.insideCallback) return;
  // The positions are the numbers LifeInside switches on: 0 to 2 are the exits, 3 and 4 the
  // start-ups. Reordering the list means changing that switch too.
  const std::initializer_list<const char*> forms = {"OXE_V_Engine_Exit", "OXE_V_Engine_Exit_Light", "OXE_V_Engine_Exit_QEL",
                                                    "OXE_V_Engine_Init", "OXE_V_Engine_Init_QEL"};
  uint32_t which = Choose(c, forms);
  // At most five calls. The loop ends sooner when each form was called, and the bound holds even
  // if a form went on counting as missing.
  for (size_t made = 0; made < forms.size(); ++made) {
    LifeInside(which);
    const int next = FirstUncalled(c, forms);
    if (next < 0) break;
    which = static_cast<uint32_t>(next);
  }
}

void LifeInside(uint32_t which) {
  int32_t answer = 0;
  switch (which) {
    case 0:
      answer = Invoke("OXE_V_Engine_Exit", "inside", [] { return OXE_V_Engine_Exit(); });
      break;
    case 1:
      answer = Invoke("OXE_V_Engine_Exit_Light", "inside", [] { return OXE_V_Engine_Exit_Light(); });
      break;
    case 2:
      answer = Invoke("OXE_V_Engine_Exit_QEL", "inside", [] { return OXE_V_Engine_Exit_QEL(); });
      break;
    default: {
      // A properly filled record, so that being inside a callback is the one reason left for the
      // refusal.
      OXE_V_INIT_PARAMS init;
      std::memset(&init, 0, sizeof(init));
      init.eLogLevel = 0;
      init.uiLogSize = 8u << 20;
      answer = which == 3 ? Invoke("OXE_V_Engine_Init", "inside", [&] { return OXE_V_Engine_Init(&init); })
                          : Invoke("OXE_V_Engine_Init_QEL", "inside", [&] { return OXE_V_Engine_Init_QEL(&init); });
      break;
    }
  }
  // One answer only. Any other, 0 included, would mean that the engine had begun a start-up or
  // shutdown under a running callback.
  ExpectAnswer("OXE_V_Engine_Exit/Init inside a callback", answer, {OXE_V_ERR_IN_CALLBACK});
}

// A start-up and a shutdown of the application's own, on its thread, in
// the middle of a round: a further reference taken and given back. The
// application's reference from the round's start (and the media layer's)
// still holds, so the exit ends nothing: every channel, registration and
// stream the model holds stays live, and the engine answers as before.
void OpLifeOutside(OpContext& c) {
  // Inside a callback both calls would be refused, which is OpLifeInside's case and not this one.
  if (c.insideCallback) return;
  const uint32_t init = Choose(c, {"OXE_V_Engine_Init_QEL", "OXE_V_Engine_Init"});
  const uint32_t exit = Choose(c, {"OXE_V_Engine_Exit_QEL", "OXE_V_Engine_Exit_Light", "OXE_V_Engine_Exit"});
  OXE_V_INIT_PARAMS params;
  std::memset(&params, 0, sizeof(params));
  params.eLogLevel = 0;
  params.uiLogSize = 8u << 20;
  std::snprintf(params.szLogDirectory, sizeof(params.szLogDirectory), "logs");
  // Held from the start-up until the engine was asked afterwards, so that no other holder of this
  // lock starts or ends the engine between the two and blurs which exit the last check is about.
  std::lock_guard<std::mutex> life(EngineLifeLock());
  const char* initName = init == 0 ? "OXE_V_Engine_Init_QEL" : "OXE_V_Engine_Init";
  const int32_t up = init == 0 ? Invoke(initName, "a further reference", [&] { return OXE_V_Engine_Init_QEL(&params); })
                               : Invoke(initName, "a further reference", [&] { return OXE_V_Engine_Init(&params); });
  ExpectAnswer(initName, up, {OXE_V_OK});
  // No reference was taken, so none may be given back: an exit here would use up the application's
  // own.
  if (up != OXE_V_OK) return;
  const char* exitName = exit == 0 ? "OXE_V_Engine_Exit_QEL" : exit == 1 ? "OXE_V_Engine_Exit_Light" : "OXE_V_Engine_Exit";
  const int32_t down = exit == 0   ? Invoke(exitName, "the further reference", [] { return OXE_V_Engine_Exit_QEL(); })
                       : exit == 1 ? Invoke(exitName, "the further reference", [] { return OXE_V_Engine_Exit_Light(); })
                                   : Invoke(exitName, "the further reference", [] { return OXE_V_Engine_Exit(); });
  ExpectAnswer(exitName, down, {OXE_V_OK});
  // The references left keep the engine up.
  uint32_t count = 0;
  // A harmless question whose answer shows that the engine is still up after the exit.
  const int32_t after = Invoke("OXE_V_Engine_GetCodecCount", "after a further reference's exit",
                               [&] { return OXE_V_Engine_GetCodecCount(&count); });
  if (after != OXE_V_OK) {
    Fail(std::string(exitName) + " of a further reference left the engine answering " + std::to_string(after) +
         " (the application's and the media layer's references still hold)");
  }
}

// A whole chain, as an application builds one: an external capture fed by
// the application, an encoder it feeds, a decoder of the encoder's output,
// a render of the decoder, with their callbacks; what it starts delivers.
void OpChain(OpContext& c) {
  // A thread inside a delivery may hold the decoder family, whose creation would then be refused,
  // and the chain could not be built.
  if (c.insideCallback) return;
  // A chain has room of its own beyond the single channels' (which often
  // fill their families): it is what makes the engine deliver.
  const int room = kMaxLivePerFamily + 2;
  const int cap = Create(c, kCapture, room);
  const int enc = Create(c, kEncoder, room);
  const int dec = Create(c, kDecoder, room);
  const int ren = Create(c, kRender, room);
  // If one link is missing, the others are not taken back. They stay in the model as single
  // channels for other steps to use, and the round's end deletes what is left.
  if (cap < 0 || enc < 0 || dec < 0 || ren < 0) return;
  Channel& e = g_channels[enc];
  Channel& d = g_channels[dec];
  Channel& r = g_channels[ren];
  Channel& k = g_channels[cap];
  OXE_V_ENC_PARAMS ep = EncoderParams(c);
  // EncoderParams sometimes picks the other codec, which the chain's decoder is not set up for;
  // without this line such a chain would deliver no pictures.
  ep.eCodecType = OXE_V_ENCODER_H264_SW;
  ExpectAnswerIn("OXE_V_Encoder_SetParams", Invoke("OXE_V_Encoder_SetParams", Ptr(e.handle.load()), [&] { return OXE_V_Encoder_SetParams(e.handle.load(), &ep); }), EngineCodes());
  const uint64_t encUser = NewReg(enc, Cb::kOxeEncodedData, 0);
  // Entered before the engine is told, since frames may come at once. The answer is not used: the
  // channel has just been made, so there is normally nothing to replace.
  SwapSlot(enc, Cb::kOxeEncodedData, 0, static_cast<int>(encUser - 1));
  ExpectAnswerIn("OXE_V_Encoder_SetDataCallBack", Invoke("OXE_V_Encoder_SetDataCallBack", Ptr(e.handle.load()), [&] { return OXE_V_Encoder_SetDataCallBack(e.handle.load(), encUser, OnEncoded); }), EngineCodes());
  // Half the chains feed the encoder through the capture. In the others its source stays -1 and
  // the feeder hands it the pictures itself.
  const bool connected = c.rng.OneIn(2);
  if (connected) {
    ExpectAnswerIn("OXE_V_Capture_Connect", Invoke("OXE_V_Capture_Connect", Ptr(k.handle.load()), [&] { return OXE_V_Capture_Connect(k.handle.load(), e.handle.load()); }), EngineCodes());
    e.source.store(cap);
  }
  OXE_V_DEC_PARAMS dp = DecoderParams();
  ExpectAnswerIn("OXE_V_Decoder_SetParams", Invoke("OXE_V_Decoder_SetParams", Ptr(d.handle.load()), [&] { return OXE_V_Decoder_SetParams(d.handle.load(), &dp); }), EngineCodes());
  // Two of the ids that OpDataHook gives to decoders. Each gets its own registration, so the end
  // of one leaves the other's deliveries due.
  for (uint32_t pid : {5u, 13u}) {
    const uint64_t user = NewReg(dec, Cb::kOxeHook, pid);
    SwapSlot(dec, Cb::kOxeHook, pid, static_cast<int>(user - 1));
    ExpectAnswerIn("OXE_V_DFX_SetHookCallback", Invoke("OXE_V_DFX_SetHookCallback", Ptr(d.handle.load()), [&] { return OXE_V_DFX_SetHookCallback(d.handle.load(), user, pid, OnHook); }), EngineCodes());
  }
  // The buffer callback is asked while a frame hook takes the pictures.
  const uint64_t bufUser = NewReg(dec, Cb::kOxeBuffer, 0);
  SwapSlot(dec, Cb::kOxeBuffer, 0, static_cast<int>(bufUser - 1));
  ExpectAnswerIn("OXE_V_Decoder_SetBufPtrCallback", Invoke("OXE_V_Decoder_SetBufPtrCallback", Ptr(d.handle.load()), [&] { return OXE_V_Decoder_SetBufPtrCallback(d.handle.load(), bufUser, OnBuffer); }), EngineCodes());
  // Registered on the decoder's handle and not engine-wide, so its deliveries count for the
  // decoder's channel.
  const uint64_t sizeUser = NewReg(dec, Cb::kOxeMessage, 400);
  SwapSlot(dec, Cb::kOxeMessage, 400, static_cast<int>(sizeUser - 1));
  ExpectAnswerIn("OXE_V_Engine_SetMsgCallback", Invoke("OXE_V_Engine_SetMsgCallback", "400", [&] { return OXE_V_Engine_SetMsgCallback(sizeUser, 400, d.handle.load(), OnMessage); }), EngineCodes());
  OXE_V_RENDER_PARAMS rp = RenderParams();
  ExpectAnswerIn("OXE_V_Render_SetParams", Invoke("OXE_V_Render_SetParams", Ptr(r.handle.load()), [&] { return OXE_V_Render_SetParams(r.handle.load(), &rp); }), EngineCodes());
  const uint64_t renUser = NewReg(ren, Cb::kOxeHook, 10);
  SwapSlot(ren, Cb::kOxeHook, 10, static_cast<int>(renUser - 1));
  ExpectAnswerIn("OXE_V_DFX_SetHookCallback", Invoke("OXE_V_DFX_SetHookCallback", "10", [&] { return OXE_V_DFX_SetHookCallback(r.handle.load(), renUser, 10, OnHook); }), EngineCodes());
  ExpectAnswerIn("OXE_V_Render_AddStream", Invoke("OXE_V_Render_AddStream", Ptr(r.handle.load()), [&] { return OXE_V_Render_AddStream(r.handle.load(), d.handle.load()); }), EngineCodes());
  // The model's wiring, written before anything is started: the decoder's source is what makes the
  // feeder take the encoder's frames to it.
  r.source.store(dec);
  d.source.store(enc);
  // Started from the end of the chain to its beginning, so that each link is already running when
  // the one before it sends its first frame.
  for (Channel* ch : {&r, &d, &e, &k}) {
    OXE_V_HANDLE h = ch->handle.load();
    int32_t a = 0;
    switch (ch->family) {
      case kRender: a = Invoke("OXE_V_Render_Start", Ptr(h), [&] { return OXE_V_Render_Start(h); }); break;
      case kDecoder: a = Invoke("OXE_V_Decoder_Start", Ptr(h), [&] { return OXE_V_Decoder_Start(h); }); break;
      case kEncoder: a = Invoke("OXE_V_Encoder_Start", Ptr(h), [&] { return OXE_V_Encoder_Start(h); }); break;
      case kCapture: a = Invoke("OXE_V_Capture_Start", Ptr(h), [&] { return OXE_V_Capture_Start(h); }); break;
    }
    ExpectAnswerIn("OXE_V_*_Start", a, EngineCodes());
    // From here on the feeder's next pass includes the channel.
    if (a == 0) ch->started.store(true);
  }
  // What was started delivers: the encoder's frames, the decoder's pictures.
  for (Channel* ch : {&e, &d}) {
    // Taken after the starts, as hooks may have been delivered during them. The promise asks for
    // more than one beyond this: from 3 it is kept at 5.
    const uint64_t before = ch->delivered.load();
    Channel* watched = ch;
    // Both functions capture pointers into g_channels by value. The array has static storage, so
    // they stay valid after this step has returned, which the local references' names would not
    // show.
    Promise(std::string("the started ") + kFamilyNames[ch->family] + " of a chain delivers", 30000,
            [watched, before] { return watched->delivered.load() > before + 1; },
            [watched, pe = &e, pd = &d, pk = &k, connected] {
              // Still due while the chain stands as it was made.
              for (Channel* link : {pe, pd}) {
                // Another step may stop or delete a link at any time. Then nothing is owed any
                // more, and silence is not a failure.
                if (link->deleted.load() || !link->started.load()) return false;
              }
              // The capture matters only to a connected chain; otherwise it stands beside it and
              // its stop changes nothing for the encoder.
              if (connected && (pk->deleted.load() || !pk->started.load())) return false;
              return g_engineUp.load() && watched->source.load() >= 0;
            });
  }
}

void OpEngineQueries(OpContext& c) {
  switch (Choose(c, {"OXE_V_Engine_GetCodecCount", "OXE_V_Engine_EnumCodec", "OXE_V_Engine_GetCameraCount", "OXE_V_Engine_EnumCamera",
                     "OXE_V_Engine_GetAlgoAbility", "OXE_V_Render_GetOptimalMode"})) {
    case 0: {
      uint32_t n = 0;
      // One call in six passes no place for the count, and the engine must answer that with one of
      // its codes.
      ExpectAnswerIn("OXE_V_Engine_GetCodecCount", Invoke("OXE_V_Engine_GetCodecCount", "", [&] { return OXE_V_Engine_GetCodecCount(c.rng.OneIn(6) ? nullptr : &n); }), EngineCodes());
      break;
    }
    case 1: {
      OXE_V_CODEC_CAPABILITY cap;
      const uint32_t index = c.rng.Below(8);
      ExpectAnswerIn("OXE_V_Engine_EnumCodec", UseQel(c, "OXE_V_Engine_EnumCodec_QEL") ? Invoke("OXE_V_Engine_EnumCodec_QEL", std::to_string(index), [&] { return OXE_V_Engine_EnumCodec_QEL(index, &cap); })
                                                          : Invoke("OXE_V_Engine_EnumCodec", std::to_string(index), [&] { return OXE_V_Engine_EnumCodec(index, &cap); }), EngineCodes());
      break;
    }
    case 2: {
      uint32_t n = 0;
      ExpectAnswerIn("OXE_V_Engine_GetCameraCount", UseQel(c, "OXE_V_Engine_GetCameraCount_QEL") ? Invoke("OXE_V_Engine_GetCameraCount_QEL", "", [&] { return OXE_V_Engine_GetCameraCount_QEL(&n); })
                                                               : Invoke("OXE_V_Engine_GetCameraCount", "", [&] { return OXE_V_Engine_GetCameraCount(&n); }), EngineCodes());
      break;
    }
    case 3: {
      OXE_V_CAMERA_INFO cam;
      // Zeroed because the record is used for three further questions even when the index named no
      // camera. They then get an empty record instead of leftover memory.
      std::memset(&cam, 0, sizeof(cam));
      const uint32_t index = c.rng.Below(4);
      ExpectAnswerIn("OXE_V_Engine_EnumCamera", UseQel(c, "OXE_V_Engine_EnumCamera_QEL") ? Invoke("OXE_V_Engine_EnumCamera_QEL", std::to_string(index), [&] { return OXE_V_Engine_EnumCamera_QEL(index, &cam); })
                                                           : Invoke("OXE_V_Engine_EnumCamera", std::to_string(index), [&] { return OXE_V_Engine_EnumCamera(index, &cam); }), EngineCodes());
      uint32_t n = 0;
      ExpectAnswerIn("OXE_V_Engine_GetCapabilityCount", Invoke("OXE_V_Engine_GetCapabilityCount", "", [&] { return OXE_V_Engine_GetCapabilityCount(&cam, &n); }), EngineCodes());
      OXE_V_CAPABILITY capability;
      ExpectAnswerIn("OXE_V_Engine_EnumCapability", Invoke("OXE_V_Engine_EnumCapability", "0", [&] { return OXE_V_Engine_EnumCapability(&cam, 0, &capability); }), EngineCodes());
      int32_t orientation = 0;
      ExpectAnswerIn("OXE_V_Engine_GetOrientation", Invoke("OXE_V_Engine_GetOrientation", "", [&] { return OXE_V_Engine_GetOrientation(&cam, &orientation); }), EngineCodes());
      break;
    }
    case 4: {
      OXE_V_ALGO_ABILITY ability;
      ExpectAnswerIn("OXE_V_Engine_GetAlgoAbility", Invoke("OXE_V_Engine_GetAlgoAbility", "", [&] { return OXE_V_Engine_GetAlgoAbility(&ability); }), EngineCodes());
      break;
    }
    default: {
      // The answer is a mode and not an error code, so it is held against the two modes accepted
      // here instead of the engine's codes.
      ExpectAnswerIn("OXE_V_Render_GetOptimalMode", Invoke("OXE_V_Render_GetOptimalMode", "", [] { return OXE_V_Render_GetOptimalMode(); }), {20, 21});
      break;
    }
  }
}

}  // namespace

std::mutex& EngineLifeLock() {
  // Made at the first call, which the language keeps to one thread, so it can be used by other
  // code of the program before this file's own globals are set up.
  static std::mutex lock;
  return lock;
}

// A channel of `family`: a live one (most of the time), a deleted one, a
// never-made handle, or null; with the index (-1 for the last two).
HandleArg PickEngineHandle(OpContext& c, Family family, bool liveOnly) {
  HandleArg h;
  std::vector<int> live, gone;
  const int count = std::min(g_channelCount.load(), kMaxChannels);
  for (int i = 0; i < count; ++i) {
    if (g_channels[i].family != family || g_channels[i].handle.load() == nullptr) continue;
    (g_channels[i].deleted.load() ? gone : live).push_back(i);
  }
  // Drawn even when there is no live channel or only live ones are wanted, so the generator moves
  // on by the same amount on each of these paths.
  const uint32_t draw = c.rng.Below(100);
  // 78 picks in 100 give a live channel, and with `liveOnly` all do as long as there is one. The
  // result is a snapshot: another thread may delete the channel before the caller uses it, so a
  // handle that is not `bad` can still be refused.
  if (!live.empty() && (liveOnly || draw < 78)) {
    h.index = c.rng.Pick(live);
    h.handle = g_channels[h.index].handle.load();
    h.text = std::string(kFamilyNames[family]) + " " + Ptr(h.handle);
    return h;
  }
  // Also reached with `liveOnly` when the family has no live channel, so such callers have to look
  // at `bad` too.
  h.bad = true;
  // (A deleted channel's handle is tried only right after its deletion:
  // handles are the records' addresses, which a later channel may get
  // again, the media layer's own included.)
  (void)gone;
  if (c.rng.OneIn(3)) {
    h.handle = nullptr;
    h.text = "null handle";
  } else {
    // The address of one of the four words above: a valid address that the engine never gave out,
    // so it must be refused as a handle.
    h.handle = &g_foreign[c.rng.Below(4)];
    h.text = "never-made handle " + Ptr(h.handle);
  }
  return h;
}

bool EngineRoundStart(Rng&) {
  {
    // Slots hold indices of the last round's registrations. Kept, they would make the first
    // registration of this round end an unrelated entry.
    std::lock_guard<std::mutex> hold(g_engineLock);
    g_slots.clear();
    g_roundWindows.clear();
  }
  // The handles are cleared before the counts. The remaining fields are set by NewChannel when an
  // entry is used again.
  for (int i = 0; i < kMaxChannels; ++i) {
    g_channels[i].handle.store(nullptr);
    g_channels[i].deleted.store(false);
  }
  g_channelCount.store(0);
  // User values start again at 1, so a callback of an earlier round would now name a new
  // registration. That is why EngineRoundEnd removes the engine-wide ones and deletes the
  // channels.
  g_regCount.store(0);
  g_storageObj = NewObj("the storage callback");
  OXE_V_INIT_PARAMS init;
  std::memset(&init, 0, sizeof(init));
  init.eLogLevel = 0;
  init.uiLogSize = 8u << 20;
  std::snprintf(init.szLogDirectory, sizeof(init.szLogDirectory), "logs");
  // The application's own reference, to which the exit in EngineRoundEnd belongs.
  const int32_t answer = Invoke("OXE_V_Engine_Init", "the application's reference", [&] { return OXE_V_Engine_Init(&init); });
  if (answer != 0) {
    Fail("OXE_V_Engine_Init answered " + std::to_string(answer) + " beside the media layer");
    // The feeder has not been started and g_engineUp is still false, so a failed start leaves
    // nothing running here.
    return false;
  }
  // The engine is marked as up before the feeder starts, so its first pass already finds a round
  // in progress.
  g_engineUp.store(true);
  g_feeder.Start();
  return true;
}

void EngineRoundEnd(Rng& rng) {
  OpContext c(rng.Next());
  // First of all, so that the deletions below do not meet frames still being pushed, and no
  // encoded frame is fed to a decoder on its way out.
  g_feeder.Stop();
  // The application deletes what it made, renders first.
  const int count = std::min(g_channelCount.load(), kMaxChannels);
  // From the consumers to the producers: a render goes before the decoder or capture it draws, a
  // decoder before the encoder it is fed from.
  for (Family family : {kRender, kDecoder, kEncoder, kCapture}) {
    for (int i = 0; i < count; ++i) {
      Channel& ch = g_channels[i];
      if (ch.family != family || ch.deleted.load() || ch.handle.load() == nullptr) continue;
      OXE_V_HANDLE h = ch.handle.load();
      const uint64_t t0 = Tick();
      int32_t answer = 0;
      switch (family) {
        case kRender: answer = Invoke("OXE_V_Render_Delete", Ptr(h), [&] { return OXE_V_Render_Delete(h); }); break;
        case kDecoder: answer = Invoke("OXE_V_Decoder_Delete", Ptr(h), [&] { return OXE_V_Decoder_Delete(h); }); break;
        case kEncoder: answer = Invoke("OXE_V_Encoder_Delete", Ptr(h), [&] { return OXE_V_Encoder_Delete(h); }); break;
        case kCapture: answer = Invoke("OXE_V_Capture_Delete", Ptr(h), [&] { return OXE_V_Capture_Delete(h); }); break;
      }
      // Only 0 is accepted here, unlike in OpDelete: the model holds the channel as live, and at
      // the round's end no other step should have deleted it.
      ExpectAnswer("OXE_V_*_Delete", answer, {OXE_V_OK});
      ch.deleted.store(true);
      Ended(ch.obj, "the round's deletion of " + Ptr(h), t0);
    }
  }
  InvokeVoid("OXE_V_Engine_SetStorageCallback", "null", [] { OXE_V_Engine_SetStorageCallback(nullptr, nullptr); });
  // The engine-wide callbacks go with the application's registrations.
  {
    // A copy, so that g_engineLock is free during the engine calls below. A removal may meet a
    // callback whose own step wants that lock.
    std::vector<Slot> slots;
    {
      std::lock_guard<std::mutex> hold(g_engineLock);
      slots = g_slots;
    }
    for (const Slot& slot : slots) {
      // Registrations of a channel went with its deletion above, and a slot with -1 was already
      // emptied by a removal. Only engine-wide ones still in force are left.
      if (slot.channel >= 0 || slot.reg < 0) continue;
      const uint64_t t0 = Tick();
      const int32_t a = Invoke("OXE_V_Engine_SetMsgCallback", "type " + std::to_string(slot.type) + " null",
                               [&] { return OXE_V_Engine_SetMsgCallback(0, slot.type, nullptr, nullptr); });
      // Ended only when the engine confirmed the removal, as in EndReplaced.
      if (a == 0) Ended(g_regs[slot.reg].obj, "the round's removal", t0);
    }
  }
  // Gives back the one reference taken in EngineRoundStart. The media layer's keeps the engine
  // itself up, so the answer has to be 0.
  const int32_t exited = Invoke("OXE_V_Engine_Exit", "the application's reference", [] { return OXE_V_Engine_Exit(); });
  ExpectAnswer("OXE_V_Engine_Exit", exited, {OXE_V_OK});
  g_engineUp.store(false);
  // The list is taken over under the lock and emptied in the same move, and the windows are then
  // destroyed without holding it.
  std::vector<void*> windows;
  {
    std::lock_guard<std::mutex> hold(g_engineLock);
    windows.swap(g_roundWindows);
  }
  // The windows outlive the renders (deleted above, which returned once
  // nothing draws into them any more).
  for (void* window : windows) VCAMERA_DestroyWindow(window);
}

void RegisterEngineOps() {
  // The two rows with false, the chain and the further reference, are the ones whose functions
  // return at once inside a callback. Each text is also the key by which the declarations below
  // name a row, so a change to it has to be made in both places.
  RegisterOps({
      {"engine: a chain of capture, encoder, decoder and render", 1, 3, false, OpChain},
      {"engine: create a channel", 1, 4, true, OpCreate},
      {"engine: delete a channel", 1, 4, true, OpDelete},
      {"engine: start or stop a channel", 1, 5, true, OpStartStop},
      {"engine: connect a capture to an encoder", 1, 2, true, OpConnect},
      {"engine: a render's stream", 1, 3, true, OpRenderStream},
      {"engine: feed a decoder from an encoder", 1, 2, true, OpFeedFrom},
      {"engine: a message callback", 1, 4, true, OpMessageCallback},
      {"engine: a data hook", 1, 4, true, OpDataHook},
      {"engine: the encoder's data callback", 1, 2, true, OpEncoderDataCallback},
      {"engine: the decoder's buffer callback", 1, 2, true, OpBufferCallback},
      {"engine: the storage callback", 1, 1, true, OpStorageCallback},
      {"engine: set a channel's parameters", 1, 3, true, OpSetParams},
      {"engine: channel getters", 1, 4, true, OpGetters},
      {"engine: the encoder's controls", 1, 3, true, OpEncoderControls},
      {"engine: start-up or shutdown inside a callback", 1, 2, true, OpLifeInside},
      {"engine: a further reference taken and given back", 1, 1, false, OpLifeOutside},
      {"engine: queries", 1, 2, true, OpEngineQueries},
  });
  // Only these call the engine's start-up and shutdown in a round, and
  // only a few steps reach the _QEL forms of creation and the snapshot:
  // the driver picks them while one of their functions is still missing.
  DeclareCalls("engine: start-up or shutdown inside a callback",
               {"OXE_V_Engine_Exit", "OXE_V_Engine_Exit_Light", "OXE_V_Engine_Exit_QEL", "OXE_V_Engine_Init",
                "OXE_V_Engine_Init_QEL"},
               true);
  // The same five functions as for the step inside a callback, declared separately because there
  // they are refused and here they succeed.
  DeclareCalls("engine: a further reference taken and given back",
               {"OXE_V_Engine_Exit", "OXE_V_Engine_Exit_Light", "OXE_V_Engine_Exit_QEL", "OXE_V_Engine_Init",
                "OXE_V_Engine_Init_QEL"});
  // The plain forms and the decoder's Ex form are not listed; only the re-exports are named as
  // worth steering towards.
  DeclareCalls("engine: create a channel",
               {"OXE_V_Capture_Create_QEL", "OXE_V_Encoder_Create_QEL", "OXE_V_Encoder_CreateEx_QEL",
                "OXE_V_Decoder_Create_QEL", "OXE_V_Render_Create_QEL", "OXE_V_Render_CreateEx_QEL"});
  // The remaining getters need no entry: OpGetters itself goes on to the forms that were not
  // called yet.
  DeclareCalls("engine: channel getters", {"OXE_V_Render_GetSnapshot", "OXE_V_Render_GetSnapshot_QEL"});
  // The decoder of a chain reports its first picture's size: the message
  // callback's steady source (the others come with rare events).
  DeclareRaises("engine: a chain of capture, encoder, decoder and render", Cb::kOxeMessage);
}

}  // namespace exercise
