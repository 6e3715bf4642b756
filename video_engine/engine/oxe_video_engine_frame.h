// The frame every OXE_V_ function follows, for the engine's own functions
// and for the channel families built on it: the process-wide engine state
// (initialised flag, the seven reader/writer locks and the decoder lock, the
// four handle tables, the engine object and its interfaces), lock scopes in
// the engine's order, handle lookups and the last error.
//
// Lock order: the engine lock (exclusive only in start-up and while the
// teardown marks the engine as ending, shared everywhere else), then at
// most one family lock or the decoder lock. The teardown ends the channels,
// and waits for their threads, with no engine lock held: the callers it
// would otherwise keep waiting are refused by the ending state instead.
// Deleting one channel works the same way: the channel is taken out of its
// table under its family lock (from then on every caller is answered "bad
// handle"), and is finished, waiting for its threads, with no frame lock
// held. No function takes two family locks. A callback into the
// application is never made while a frame scope is held unless the callee
// cannot call back into the engine's locking functions.
//
// The lookups allocate nothing and write no trace line on success, so the
// data paths (decoder and capture input) may run the frame per frame.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_FRAME_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_FRAME_H

#include <pthread.h>

#include <cstdint>

#include "video_engine/engine/oxe_video_engine.h"

namespace oxe_engine {

class RWLockWrapper;
class VideoEngineImpl;
class ViEBase;
class ViECapture;
class ViECodec;
class ViEFile;
class ViEImageProcess;
class ViERender;

// The locks of the frame.
enum class OxeLock : int32_t {
  kEngine = 0,
  kCapture = 1,
  kEncoder = 2,
  kRender = 3,
  kRecorder = 4,
  kAlgorithm = 5,
  kGeneral = 6,
  kDecoder = 7,  // the process-wide decoder lock (exists from load)
  kNone = 8,     // engine lock only
};
enum class OxeHold : int32_t { kShared, kExclusive };

// The handle tables.
enum class OxeTable : int32_t { kCapture = 0, kEncoder = 1, kDecoder = 2, kRender = 3 };
constexpr int32_t kOxeCaptureSlots = 4;
constexpr int32_t kOxeEncoderSlots = 7;
constexpr int32_t kOxeDecoderSlots = 29;
constexpr int32_t kOxeRenderSlots = 18;

// Reads the initialised flag without a lock (the frame's first test): true
// while the engine runs, false while it is stopped or being torn down.
bool OxeEngineInitialized();
// Whether the channel records may be reached by the families' handle
// checks: while the engine runs, and while it is torn down for the one
// thread that tears it down (every other caller is refused from the moment
// the teardown began, so the teardown may end the channels, and wait for
// their threads, with no engine lock held).
bool OxeChannelsReachable();
// Whether the frame's locks exist (they do after the first Init with a
// record).
bool OxeLocksCreated();

// Takes the engine lock shared, then `family` with `hold`, and tests the
// initialised flag again under them. result() is 0 when the caller may go
// on, or 0xF00003 (a family lock that does not exist, or an engine that is
// not running). The locks are released in reverse order at the end of the
// scope, whatever the result. A scope nested in another of the same thread
// (a callback calling the interface from inside an interface call) takes
// no lock its thread already holds shared through a scope: it uses that
// hold. A nested scope that asks for a family exclusive which its thread
// holds shared (a decoder's hook, inside the caller's OXE_V_Decoder_InputData,
// setting the decoder's parameters) would wait for its own thread: it
// takes nothing and answers OXE_V_ERR_IN_CALLBACK.
class OxeApiScope {
 public:
  OxeApiScope(OxeLock family, OxeHold hold);
  ~OxeApiScope();
  OxeApiScope(const OxeApiScope&) = delete;
  OxeApiScope& operator=(const OxeApiScope&) = delete;
  int32_t result() const { return result_; }

 private:
  RWLockWrapper* engine_ = nullptr;
  RWLockWrapper* family_ = nullptr;
  OxeLock family_kind_ = OxeLock::kNone;
  OxeHold hold_;
  int32_t result_ = OXE_V_ERR_NOT_INITED;
};

// Whether this thread is inside a call of `lock`'s family: it holds the
// lock shared through an OxeApiScope (an exclusive hold would wait for
// it), or an OxeFamilyCallMark of the family is on its stack. Either way
// the family's exclusive calls answer OXE_V_ERR_IN_CALLBACK here.
bool OxeHoldsShared(OxeLock lock);

// Marks this thread as inside a call of `family` for the mark's lifetime
// without holding the family's lock: a decoder's input, which decodes and
// delivers (the application's hooks and callbacks run there) with no lock
// of the engine held, its decoder kept by the record's input gate instead.
// The calls made from inside see the family as they would under a shared
// hold (OxeHoldsShared; an exclusive scope answers OXE_V_ERR_IN_CALLBACK:
// a parameter change or a creation would meet the decode under way on this
// very thread), while a shared scope takes the lock itself, briefly, so
// every record it reads is read under the lock as elsewhere.
class OxeFamilyCallMark {
 public:
  explicit OxeFamilyCallMark(OxeLock family);
  ~OxeFamilyCallMark();
  OxeFamilyCallMark(const OxeFamilyCallMark&) = delete;
  OxeFamilyCallMark& operator=(const OxeFamilyCallMark&) = delete;

 private:
  const OxeLock family_;
};

// Channel deletions in flight: a family takes the channel out of its table
// (under its family lock) and calls OxeDeletionBegin there, then finishes it
// with no frame lock held and calls OxeDeletionEnd. The teardown waits for
// every deletion in flight before it ends the engine they still use.
void OxeDeletionBegin();
void OxeDeletionEnd();
void OxeWaitForDeletions();
// Finishes the deletion of a channel its family took out of its table
// (OxeDeletionBegin made), with no frame lock held. `cut` ends what the
// channel delivers to the application (stops, removals of its callbacks:
// stores whose waits for calls in flight go to the scope it runs in);
// `release` frees the engine's objects and the record (it may join the
// channel's threads, and frees what a delivery runs in) and calls
// OxeDeletionEnd. Outside a call out both run here, `release` once the
// cut's waits were made, and the answer is release's. Inside a call out
// (the application deleting from one of the engine's callbacks, whose
// delivery may be what a wait waits for, and may run in what `release`
// frees) `cut` runs here and `release` on the completion thread after the
// cut's waits: the call answers 0 at once, nothing of the channel reaches
// the application any more, and the deletion completes once the deliveries
// in flight (the caller's own included) have returned.
int32_t OxeFinishDeletion(OXE_V_HANDLE handle, void* channel,
                          void (*cut)(OXE_V_HANDLE handle, void* channel),
                          int32_t (*release)(OXE_V_HANDLE handle, void* channel));

// Runs `body(context)` with `lock` held exclusive, outside any other frame
// lock (a deletion that is being finished changing another family's
// records).
void OxeWithFamilyLock(OxeLock lock, void (*body)(void*), void* context);

// The table's slots (under the table's family lock or the engine lock held
// exclusive); `count` receives the slot count.
OXE_V_HANDLE* OxeHandleTable(OxeTable table, int32_t* count);
// Slot index of `handle` in its table, or -1 (never found: null).
int32_t OxeFindHandle(OxeTable table, OXE_V_HANDLE handle);
// Stores a table slot (a slot below 0 is ignored). Slots change under the
// family's lock held exclusive, but the encoder's unlocked controls look a
// handle up in the table with no lock: every store is atomic, and so is
// every look-up's read (OXE_Video_Channel_FindIndex).
void OxeStoreHandle(OxeTable table, int32_t slot, OXE_V_HANDLE handle);
// The first free slot, or -1 with the full table traced.
int32_t OxeFindFreeSlot(OxeTable table);

// The running engine and its interfaces (null while stopped). Read under a
// frame scope.
VideoEngineImpl* OxeEngineObject();
ViEBase* OxeBase();
ViECodec* OxeCodec();
ViECapture* OxeCapture();
ViERender* OxeRender();
ViEImageProcess* OxeImageProcess();
ViEFile* OxeFile();
// The engine's last error through its base interface (read once, then 0);
// -1 while no engine runs.
int32_t OxeLastError();
void OxeSetLastError(int32_t error);

// Writes "Fxn IN" or the not-initialised lines: the frame's steps 2 and 3.
// Returns 0, or 0xF00003 after tracing "OXE Video Engine is not inited!"
// and the "Fxn Out" line.
int32_t OxeFrameEnter(const char* function);
// The auto-test-log switch: statistics functions trace only while it is on.
bool OxeAutoTestLog();
// The camera mode set by OXE_V_Engine_SetCameraMode.
int32_t OxeCameraMode();

// Engine-wide state that the configuration and message functions share.
struct OxeEngineSettings {
  uint32_t log_level = 0;
  uint32_t raw_log_size = 0;
  char log_directory[472] = {};
  char ext_process_directory[472] = {};
  char app_version[32] = {};
  uint32_t cpu_load_optimization = 0;
  uint32_t cpu_load_threshold = 0;
  uint32_t enable_online_debug = 0;
};
// The settings of the running engine (under the engine lock).
OxeEngineSettings& OxeSettings();
// The first of the engine's two process mutexes (guards the slot of
// message type 102).
pthread_mutex_t* OxeProcessMutex();
// Applies the log settings of `params` (clamped in place) and rebuilds the
// log budgets; `reopen` closes and reopens every open log file at its next
// write.
void OxeSetInitParam(OXE_V_INIT_PARAMS* params, bool reopen);
// The four codec-list switches: software H.264 encoding, H.265 screen
// content encoding, software H.264 decoding, software H.265 decoding.
int32_t OxeCodecSwitch(int32_t index);
// The cached codec list (numbers of the codec database) and its count.
struct OxeCodecList {
  uint32_t numbers[9] = {};
  uint32_t count = 0;
};
OxeCodecList& OxeCodecs();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_FRAME_H
