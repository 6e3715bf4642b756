// Arguments an application passes, chosen from a step's seeded generator,
// and the checks of what the three headers document as answers. Shared by
// the worlds and by the breadth operations gen_calls.py writes.
#ifndef TESTS_EXERCISE_EXERCISE_ARGS_H
#define TESTS_EXERCISE_EXERCISE_ARGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "media/api/rtc_media_api.h"
#include "media/api/rtc_media_qel.h"
#include "tests/exercise/exercise_conf.h"
#include "tests/exercise/exercise_core.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_records.h"

namespace exercise {

// ---- the media layer's sessions ----

// A session id for a call: a live session, a deleted one, or one never
// given; `unknown` when it is certainly not a live session.
struct SessionPick {
  uint32_t id = 0;
  bool unknown = false;
  std::string text;
};
SessionPick PickMediaSession(OpContext& c);
// Whether the media layer is up (MEDIA_Init answered 0, MEDIA_Uninit not since).
bool MediaLayerUp();

// ---- the engine's channels ----

enum Family { kCapture = 0, kEncoder = 1, kDecoder = 2, kRender = 3 };
extern const char* const kFamilyNames[4];

// A handle of `family`: a live channel the application made, a handle
// never made, or null. `bad`: certainly no live channel of the family.
struct HandleArg {
  OXE_V_HANDLE handle = nullptr;
  int index = -1;
  bool bad = false;
  std::string text;
};
HandleArg PickEngineHandle(OpContext& c, Family family, bool liveOnly = false);

// ---- argument choices ----

class Args {
 public:
  explicit Args(OpContext& context) : c(context) {}
  OpContext& c;

  uint32_t U32() { return c.rng.Edge32(); }
  int32_t I32() { return static_cast<int32_t>(c.rng.Edge32()); }
  uint64_t U64() { return c.rng.Edge64(); }
  uint32_t Small() { return c.rng.Below(4); }
  uint32_t Below(uint32_t n) { return c.rng.Below(n); }
  float F32();
  // Component ids and their neighbours.
  int32_t Ciid();
  // A byte count within what Buf() holds; a count of records: a few.
  uint32_t Length();
  uint32_t Count() { return c.rng.Below(5); }
  // A text: empty, short, a path, a long one, or null.
  const char* Text();
  static std::string TextName(const char* text);
  // Room the call may write a text into (never null).
  char* CharBuf();
  // Zeroed room for a record of the call (up to kBufBytes), or null now
  // and then; each call of one step gets room of its own.
  void* Buf();
  // Zeroed room of `bytes` (at most kBufBytes), never null.
  void* Room(size_t bytes);
  // Small random values for a record passed by value.
  void Fill(void* record, size_t size);

  SessionPick Session() { return PickMediaSession(c); }
  HandleArg Handle(Family family) { return PickEngineHandle(c, family); }

  static constexpr size_t kBufBytes = 65536;

 private:
  int next_ = 0;
};

// ---- the documented answers ----

// MEDIA_RESULT's codes (and MEDIA_ERR_FAILED as the word 0xFFFFFFFF).
void ExpectMediaCode(const char* fn, int64_t answer);
// An unknown session: exactly the code its header line gives.
void ExpectSessionUnknown(const char* fn, int64_t answer, int64_t code);
// oxe_video_errors.h's codes, with the last errors some entries pass on.
const std::vector<int64_t>& EngineCodes();
void ExpectEngineCode(const char* fn, int64_t answer);
// The same with the answers the function's own comment adds.
void ExpectEngineCodeOr(const char* fn, int64_t answer, std::initializer_list<int64_t> extra);
// A handle that is no live channel of the family: 0xF00002 (a null one may
// be refused as a parameter first, or answer the generic failure; inside a
// delivery that holds the family, a call that needs it is refused).
void ExpectEngineBadHandle(const char* fn, int64_t answer, const HandleArg& h);
// The conference library's codes and the components' own results.
bool IsConfCode(int64_t answer);
void ExpectConfAnswer(const char* fn, int64_t answer);
// An unknown conference: the function's unknown-handle code (or, for a
// component id the function does not take, 440000006 first).
void ExpectConfUnknown(const char* fn, int64_t answer, uint32_t code, bool hasCiid);

// The breadth operations (exercise_*_calls.cc) and the hand-written ones
// for the functions whose records must be right (exercise_special_calls.cc).
void RegisterMediaCallOps();
void RegisterEngineCallOps();
void RegisterConfCallOps();
void RegisterSpecialCallOps();

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_ARGS_H
