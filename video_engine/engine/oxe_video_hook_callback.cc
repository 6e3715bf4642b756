// The channel and engine-wide registrations of the application's message
// callbacks and data hooks (see oxe_video_hook_callback.h). Notify
// adapters call the application through a target made with them (its
// function, user value and the registration's message type), so an engine
// thread never pairs one registration's user value with another's
// function; a new registration first removes the old adapter, and an
// adapter is deleted only once its removal from the engine succeeded.
// Data hooks are replaced in place (the hook's own slot waits for a
// picture in flight to the old function).
#include <new>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/engine/oxe_video_hook_callback.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_callback_impl.h"

namespace oxe_engine {

// The user value an engine thread is given for a message callback. Its fields are filled once at
// creation and not changed later, so replacing a registration means making a new target and
// retiring the old one, never editing one that a call may be reading. The slot or global that
// stores the pointer owns it, and it has to outlive whatever adapter points at it.
struct OxeMsgTarget {
  uint64_t user;
  OXE_V_MSG_CALLBACK fn;
  uint32_t type;
};

// The data hooks' counterpart of OxeMsgTarget. It carries the pid because one hook object may
// serve several pids in turn: a render slot first registered with 11 and then with 12 keeps its
// object but gets a new target holding 12.
struct OxeDataTarget {
  uint64_t user;
  OXE_V_DATA_HOOK_CALLBACK fn;
  uint32_t pid;
};

namespace {

// Takes the level and a printf-style text, and fixes the trace type and the id (-1) for the lines
// of this file; it is undefined again at the end.
#define HOOK_CB_TRACE(level, ...) OXEV_TRACE(kTraceTypeApi, (level), -1, __VA_ARGS__)

// Engine threads call these with the target as their user value.
void CbMsgTrampoline(void* user, int32_t, void* payload) {
  const OxeMsgTarget* target = static_cast<const OxeMsgTarget*>(user);
  // Tested before the first read through `target`, since the cast above does not touch the memory.
  // When it answers true, neither the target nor the application's function is used.
  if (PassMark::Ended()) return;
  // A scope object, so it spans the whole application call and ends only after `fn` has returned.
  rtc_thread::CallOutMark mark;
  // The message type comes from the target; the event number the engine passes is ignored. The
  // application therefore sees exactly the type it registered for.
  target->fn(target->user, target->type, payload);
}

// Same order as CbMsgTrampoline: check, mark, call. The unnamed number from the hook is ignored in
// favour of the target's pid, because the hook object keeps the number it was constructed with
// while its target can be replaced by one for another pid.
void CbDataTrampoline(void* user, int32_t, void* record) {
  const OxeDataTarget* target = static_cast<const OxeDataTarget*>(user);
  if (PassMark::Ended()) return;
  rtc_thread::CallOutMark mark;
  target->fn(target->user, static_cast<uint64_t>(target->pid), record);
}

// These three casts check nothing. The handle must already have passed the check function of its
// kind, or belong to a channel that its family is just deleting.
OxeCaptureChannel* CbCapture(OXE_V_HANDLE handle) { return static_cast<OxeCaptureChannel*>(handle); }
OxeEncoderChannel* CbEncoder(OXE_V_HANDLE handle) { return static_cast<OxeEncoderChannel*>(handle); }
OxeDecoderChannel* CbDecoder(OXE_V_HANDLE handle) { return static_cast<OxeDecoderChannel*>(handle); }

// ---- notify adapters of the channels ----

// One kind of channel event: how its adapter is made, handed to the engine
// (null removes it) and deleted, where the channel keeps it, and its lines.
struct NotifyKind {
  // The OXE_V_MSG_ value that FindNotifyKind searches for; it is also copied into the target and
  // so reaches the application.
  uint32_t type;
  int32_t (*check)(OXE_V_HANDLE handle);
  // Returns a reference, so that RegisterNotify and FreeNotify change the channel's own storage
  // and not a copy.
  OxeNotifySlot& (*slot)(OXE_V_HANDLE handle);
  // Adapters travel as void* because the kinds use unrelated classes. make, destroy and attach of
  // one row must therefore name the same class; the compiler cannot notice a mismatch, and a wrong
  // cast would be undefined behaviour.
  void* (*make)(OXE_V_HANDLE handle, OxeMsgTarget* target);
  void (*destroy)(void* adapter);
  int32_t (*attach)(OXE_V_HANDLE handle, void* adapter);
  const char* deregister_failed;
  const char* register_failed;
  // The adapter is deleted when the engine refused it (else it stays in
  // the slot for the next registration or the channel's deletion).
  bool delete_on_failure;
  // The engine's answer is not looked at (the registration answers 0).
  bool ignore_engine_result;
};

template <typename Adapter>
void* MakeAdapter(OXE_V_HANDLE handle, OxeMsgTarget* target) {
  // Null when memory runs out. The adapter receives the raw target pointer without owning it,
  // which is why the target is stored beside it in the slot.
  return new (std::nothrow) Adapter(handle, &CbMsgTrampoline, target);
}

// Casts back to the class the adapter was made as, so that the right destructor runs; deleting
// through the void* itself would not do that.
template <typename Adapter>
void DestroyAdapter(void* adapter) {
  delete static_cast<Adapter*>(adapter);
}

OxeNotifySlot& FirstFrameSlot(OXE_V_HANDLE h) { return CbCapture(h)->callbacks.first_frame; }
OxeNotifySlot& ExposureSlot(OXE_V_HANDLE h) { return CbCapture(h)->callbacks.exposure; }
OxeNotifySlot& UpResampleSlot(OXE_V_HANDLE h) { return CbEncoder(h)->callbacks.up_resample; }
OxeNotifySlot& FreezeSlot(OXE_V_HANDLE h) { return CbDecoder(h)->callbacks.freeze; }
OxeNotifySlot& PtChangeSlot(OXE_V_HANDLE h) { return CbDecoder(h)->callbacks.pt_change; }
OxeNotifySlot& HardErrorSlot(OXE_V_HANDLE h) { return CbDecoder(h)->callbacks.hard_error; }

// The Attach functions both register and remove: a null `a` stays null through the cast and is
// handed on as "no adapter". Each reads the engine's id from the channel, so the channel must
// still exist when it is called.
int32_t AttachFirstFrame(OXE_V_HANDLE h, void* a) {
  return OxeCapture()->RegisterCapFirFrame(CbCapture(h)->capture_id, static_cast<CapFirFrameImpl*>(a));
}
int32_t AttachExposure(OXE_V_HANDLE h, void* a) {
  return OxeCapture()->RegisterCapExposureDidChanged(CbCapture(h)->capture_id,
                                                     static_cast<CapExposureDidChangedImpl*>(a));
}
int32_t AttachUpResample(OXE_V_HANDLE h, void* a) {
  return OxeCodec()->SetUpResampleCallback(CbEncoder(h)->channel_id, static_cast<ViEUpResampleImpl*>(a));
}
int32_t AttachFreeze(OXE_V_HANDLE h, void* a) {
  return OxeCodec()->RegisterDecoderFreeze(CbDecoder(h)->channel_id, static_cast<ViEDecoderFreezeImpl*>(a));
}
int32_t AttachPtChange(OXE_V_HANDLE h, void* a) {
  return OxeCodec()->RegisterDecoderPtChg(CbDecoder(h)->channel_id, static_cast<ViEDecoderPtChangeImpl*>(a));
}
int32_t AttachHardError(OXE_V_HANDLE h, void* a) {
  return OxeCodec()->RegisterHardDecodeErrorNotify(CbDecoder(h)->channel_id,
                                                   static_cast<ViEHardDecodeErrorNotifyImpl*>(a));
}
// One row for each event that needs an adapter object. The last two flags decide what a refusal
// means: a refused first-frame adapter is freed at once, a refused freeze adapter stays in its
// slot, and for the up-resample event a refusal goes unnoticed and the registration answers 0. A
// new event of this sort needs a row, a slot function and an attach function.
constexpr NotifyKind kNotifyKinds[] = {
    {OXE_V_MSG_CAMERA_FIRSTFRAME, &FindCapbDeletedInVideoEngine, &FirstFrameSlot,
     &MakeAdapter<CapFirFrameImpl>, &DestroyAdapter<CapFirFrameImpl>, &AttachFirstFrame,
     "Deregister video capture first frame callback failed!",
     "Register video capture data hook callback failed!", true, false},
    {OXE_V_MSG_CAMERA_EXPOSURE, &FindCapbDeletedInVideoEngine, &ExposureSlot,
     &MakeAdapter<CapExposureDidChangedImpl>, &DestroyAdapter<CapExposureDidChangedImpl>,
     &AttachExposure, "Deregister video capture Exposure hook callback failed!",
     "Register video capture Exposure hook callback failed!", true, false},
    {OXE_V_MSG_UP_RESAMPLE, &FindEncbDeletedInVideoEngine, &UpResampleSlot,
     &MakeAdapter<ViEUpResampleImpl>, &DestroyAdapter<ViEUpResampleImpl>, &AttachUpResample,
     "Deregister up resample callback failed!", "Register up resample callback failed!", false,
     true},
    {OXE_V_MSG_HARD_DECODE_ERROR, &FindDecbDeletedInVideoEngine, &HardErrorSlot,
     &MakeAdapter<ViEHardDecodeErrorNotifyImpl>, &DestroyAdapter<ViEHardDecodeErrorNotifyImpl>,
     &AttachHardError, "Decode error notify deregister failed!",
     "Register Decoder error notify callback failed!", false, false},
    {OXE_V_MSG_DECODE_FREEZE, &FindDecbDeletedInVideoEngine, &FreezeSlot,
     &MakeAdapter<ViEDecoderFreezeImpl>, &DestroyAdapter<ViEDecoderFreezeImpl>, &AttachFreeze,
     "Freeze callback deregister failed!", "Register Decode freeze callback failed!", false, false},
    {OXE_V_MSG_DECODE_PT_CHANGED, &FindDecbDeletedInVideoEngine, &PtChangeSlot,
     &MakeAdapter<ViEDecoderPtChangeImpl>, &DestroyAdapter<ViEDecoderPtChangeImpl>,
     &AttachPtChange, "PT change callback deregister failed!",
     "Register Decode pt change callback failed!", false, false},
};

// Null for a type without a row. OxeRegisterChannelMsg turns that into OXE_V_ERR_BAD_PARAM, while
// the removal functions dereference the result directly and so must only ask for types listed in
// the table.
const NotifyKind* FindNotifyKind(uint32_t type) {
  for (const NotifyKind& kind : kNotifyKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

// After the waits of the registration's scope, if one is open: a call of
// the adapter may still be in flight until then.
void FreeNotify(const NotifyKind& kind, OxeNotifySlot& slot) {
  // The adapter is given up before the target, because it holds a pointer to it. The destroy
  // function goes along since the slot knows the adapter only as void*.
  if (slot.adapter != nullptr) DeferredGateWaits::ReleaseAfterWaits(kind.destroy, slot.adapter);
  DeferredGateWaits::DeleteAfterWaits(slot.target);
  // Both pointers have been handed over by now, so the slot can be emptied at once and filled by a
  // new registration even if the deletions are still to come.
  slot = OxeNotifySlot{};
}

// Takes the adapter out of the engine, then frees it; a refusal leaves it
// registered and stored.
int32_t RemoveNotify(const NotifyKind& kind, OXE_V_HANDLE handle) {
  OxeNotifySlot& slot = kind.slot(handle);
  // Nothing stored means nothing to take out, so removing twice, or removing what was never
  // registered, answers 0 without calling the engine.
  if (slot.adapter == nullptr) return OXE_V_OK;
  // The attach stands first in the condition so that it runs for every kind; the flag only decides
  // whether its answer counts.
  if (kind.attach(handle, nullptr) != 0 && !kind.ignore_engine_result) {
    HOOK_CB_TRACE(kTraceError, "%s", kind.deregister_failed);
    return OxeLastError();
  }
  FreeNotify(kind, slot);
  return OXE_V_OK;
}

int32_t RegisterNotify(const NotifyKind& kind, uint64_t user, OXE_V_HANDLE handle,
                       OXE_V_MSG_CALLBACK fn) {
  // Has to come first: everything below reads the channel through the handle.
  const int32_t checked = kind.check(handle);
  if (checked != 0) return checked;
  // The old adapter leaves before the new one is made, so a failure further down leaves the
  // channel without the previous callback. A refused removal ends the call with its error and
  // keeps the old registration; with a null `fn` the removal is the whole job and its result is
  // the answer.
  const int32_t removed = RemoveNotify(kind, handle);
  if (removed != OXE_V_OK || fn == nullptr) return removed;
  OxeNotifySlot& slot = kind.slot(handle);
  slot.target = new (std::nothrow) OxeMsgTarget{user, fn, kind.type};
  // Without a target no adapter is attempted, so the single null test below covers both
  // allocations. FreeNotify then also frees a target whose adapter could not be made.
  slot.adapter = slot.target != nullptr ? kind.make(handle, slot.target) : nullptr;
  if (slot.adapter == nullptr) {
    FreeNotify(kind, slot);
    HOOK_CB_TRACE(kTraceError, "Malloc memory for notify(type:%u) callback failed!", kind.type);
    return OXE_V_ERR_NO_MEMORY;
  }
  if (kind.attach(handle, slot.adapter) != 0 && !kind.ignore_engine_result) {
    HOOK_CB_TRACE(kTraceError, "%s", kind.register_failed);
    // Fetched before anything is released, so that the answer belongs to the refused attach.
    const int32_t error = OxeLastError();
    // An adapter the engine does not hold may go now; one that stays is
    // removed by the next registration or the channel's deletion.
    if (kind.delete_on_failure) FreeNotify(kind, slot);
    return error;
  }
  return OXE_V_OK;
}

// ---- the receive channel's own notifications (412, 415) ----

OxeMsgTarget*& ChannelNotifyTarget(OXE_V_HANDLE handle, uint32_t type) {
  OxeDecoderCallbacks& callbacks = CbDecoder(handle)->callbacks;
  return type == OXE_V_MSG_RECV_KEY_FRAME ? callbacks.key_frame : callbacks.super_failed;
}

// These two events need no adapter object: the channel takes the trampoline and the target
// directly. A null target also passes a null callback, which is how the notification is switched
// off.
int32_t SetChannelNotify(OXE_V_HANDLE handle, uint32_t type, OxeMsgTarget* target) {
  ViEBase* base = OxeBase();
  const int32_t channel_id = CbDecoder(handle)->channel_id;
  ViEChannelNotifyCallback callback = target != nullptr ? &CbMsgTrampoline : nullptr;
  return type == OXE_V_MSG_RECV_KEY_FRAME
             ? base->RecvKeyFrameCallback(0, target, channel_id, callback)
             : base->RecvDecoderSuperFailedCallback(0, target, channel_id, callback);
}

// The channel's setter returns once no notification is in flight to the
// target it replaced, which may then go.
int32_t RegisterChannelNotify(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                              OXE_V_MSG_CALLBACK fn) {
  const int32_t checked = FindDecbDeletedInVideoEngine(handle);
  if (checked != 0) return checked;
  OxeMsgTarget* target = nullptr;
  if (fn != nullptr) {
    // Made before the channel is touched, so running out of memory leaves the earlier registration
    // working. This differs from RegisterNotify, which removes first.
    target = new (std::nothrow) OxeMsgTarget{user, fn, type};
    if (target == nullptr) return OXE_V_ERR_NO_MEMORY;
  }
  const int32_t result = SetChannelNotify(handle, type, target);
  if (result != 0) {
    // The new target was not stored yet, so it is deleted here, and the channel keeps the old one
    // in its slot. After a failed removal `target` is null and the delete does nothing.
    delete target;
    return result;
  }
  OxeMsgTarget*& stored = ChannelNotifyTarget(handle, type);
  DeferredGateWaits::DeleteAfterWaits(stored);
  // Also correct for a removal: `target` is then null and marks the slot as empty.
  stored = target;
  return OXE_V_OK;
}

// ---- data hooks of the capture, encoder and render channels ----

struct HookKind {
  // The data stream's number as the application passes it; it selects the row and is reported back
  // to the hook function.
  uint32_t pid;
  int32_t (*check)(OXE_V_HANDLE handle);
  // Rows may share a slot. Whatever is registered through one of them then replaces what another
  // put there.
  OxeHookSlot& (*slot)(OXE_V_HANDLE handle);
  // Hands the hook to the engine (null removes it); `pid` chooses the form.
  int32_t (*attach)(OXE_V_HANDLE handle, uint32_t pid, DataHook* hook);
  const char* register_failed;
  const char* deregister_failed;
};

OxeHookSlot& CapOutputSlot(OXE_V_HANDLE h) { return CbCapture(h)->callbacks.output_hook; }
OxeHookSlot& CapRenderSlot(OXE_V_HANDLE h) { return CbCapture(h)->callbacks.render_hook; }
OxeHookSlot& CapInputSlot(OXE_V_HANDLE h) { return CbCapture(h)->callbacks.input_hook; }
OxeHookSlot& EncInputSlot(OXE_V_HANDLE h) { return CbEncoder(h)->callbacks.input_hook; }
OxeHookSlot& EncOutputSlot(OXE_V_HANDLE h) { return CbEncoder(h)->callbacks.output_hook; }

int32_t AttachCapOutput(OXE_V_HANDLE h, uint32_t, DataHook* hook) {
  return OxeCapture()->RegisterCapDataHook(CbCapture(h)->capture_id, hook);
}
int32_t AttachCapRender(OXE_V_HANDLE h, uint32_t pid, DataHook* hook) {
  // Only the render hook uses the pid: 12 asks for RGBA, 15 for BGRA and 11, like any other value,
  // for I420. On removal the format is still passed, next to a null hook.
  const int32_t format = pid == 12 ? kHookTypeRgba : pid == 15 ? kHookTypeBgra : kHookTypeI420;
  return OxeCapture()->RegisterCapDataRenderHook(CbCapture(h)->capture_id, hook, format);
}
int32_t AttachCapInput(OXE_V_HANDLE h, uint32_t, DataHook* hook) {
  OxeCaptureChannel* capture = CbCapture(h);
  // The last argument tells the engine whether the pictures come from an external source (1) or
  // from another type of capture (0).
  return OxeCapture()->SetCapInputDataHook(capture->capture_id, hook,
                                           capture->type == kOxeCaptureTypeExternal ? 1 : 0);
}
int32_t AttachEncInput(OXE_V_HANDLE h, uint32_t, DataHook* hook) {
  return OxeCodec()->RegisterEncInputDataHook(CbEncoder(h)->channel_id, hook);
}
int32_t AttachEncOutput(OXE_V_HANDLE h, uint32_t, DataHook* hook) {
  return OxeCodec()->RegisterEncOutputDataHook(CbEncoder(h)->channel_id, hook);
}

// The rows 11, 12 and 15 share CapRenderSlot, so a capture channel has one render hook at a time.
// Registering 11 and then 12 keeps the hook object, gives it a target with pid 12 and attaches it
// again as RGBA.
constexpr HookKind kHookKinds[] = {
    {0, &FindCapbDeletedInVideoEngine, &CapInputSlot, &AttachCapInput,
     "Register video capture data hook callback failed!",
     "Deregister video capture data hook callback failed!"},
    {1, &FindCapbDeletedInVideoEngine, &CapOutputSlot, &AttachCapOutput,
     "Register video capture data hook callback failed!",
     "Deregister video capture data hook callback failed!"},
    {2, &FindEncbDeletedInVideoEngine, &EncInputSlot, &AttachEncInput,
     "Register encoder input data hook callback failed!",
     "Deregister encoder input data hook callback failed!"},
    {3, &FindEncbDeletedInVideoEngine, &EncOutputSlot, &AttachEncOutput,
     "Register encoder output data hook callback failed!",
     "Deregister encoder output data hook callback failed!"},
    {11, &FindCapbDeletedInVideoEngine, &CapRenderSlot, &AttachCapRender,
     "Register video capture I420 data render hook callback failed!",
     "Deregister video capture data render hook callback failed!"},
    {12, &FindCapbDeletedInVideoEngine, &CapRenderSlot, &AttachCapRender,
     "Register video capture rgba data render hook callback failed!",
     "Deregister video capture data render hook callback failed!"},
    {15, &FindCapbDeletedInVideoEngine, &CapRenderSlot, &AttachCapRender,
     "Register video capture bgra data render hook callback failed!",
     "Deregister video capture data render hook callback failed!"},
};

// Null for a number without a row, for example 4, which OxeRegisterChannelHook answers with
// OXE_V_ERR_BAD_PARAM.
const HookKind* FindHookKind(uint32_t pid) {
  for (const HookKind& kind : kHookKinds) {
    if (kind.pid == pid) return &kind;
  }
  return nullptr;
}

void TraceHookLine(const char* text, OXE_V_HANDLE handle) {
  HOOK_CB_TRACE(kTraceError, text,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
}

// Takes the hook out of the engine and clears its function (returning
// once no picture is in flight to it); the object stays for the channel's
// deletion to free.
int32_t RemoveHook(const HookKind& kind, OXE_V_HANDLE handle) {
  OxeHookSlot& slot = kind.slot(handle);
  // A hook object may exist without being attached, since it is kept after a removal. Such a slot
  // needs no call to the engine.
  if (slot.hook == nullptr || slot.attached == 0) return OXE_V_OK;
  // Detaching comes first. If the engine refuses, the function, the target and the attached mark
  // all stay as they were, so the hook goes on working and the removal can be tried again.
  if (kind.attach(handle, kind.pid, nullptr) != 0) {
    TraceHookLine(kind.deregister_failed, handle);
    return OxeLastError();
  }
  slot.attached = 0;
  slot.hook->SetHook(nullptr, nullptr);
  // Only after SetHook has cleared the function may the target be retired; before that, a picture
  // in flight could still read it.
  DeferredGateWaits::DeleteAfterWaits(slot.target);
  slot.target = nullptr;
  return OXE_V_OK;
}

int32_t RegisterHook(const HookKind& kind, OXE_V_HANDLE handle, uint64_t user,
                     OXE_V_DATA_HOOK_CALLBACK fn) {
  const int32_t checked = kind.check(handle);
  if (checked != 0) return checked;
  // A null function means removal. A refusal is traced in RemoveHook, but the caller gets 0 either
  // way.
  if (fn == nullptr) {
    (void)RemoveHook(kind, handle);
    return OXE_V_OK;
  }
  OxeHookSlot& slot = kind.slot(handle);
  // Allocated before the slot is changed, so a lack of memory leaves an earlier hook and its
  // target in use.
  OxeDataTarget* target = new (std::nothrow) OxeDataTarget{user, fn, kind.pid};
  if (target == nullptr) {
    HOOK_CB_TRACE(kTraceError, "Malloc memory for data hook(%u) callback failed!", kind.pid);
    return OXE_V_ERR_NO_MEMORY;
  }
  // The first registration creates the hook with its target already inside; later ones, also after
  // a removal, find the object and only exchange its function and target.
  if (slot.hook == nullptr) {
    slot.hook = new (std::nothrow)
        DataHookImpl(handle, &CbDataTrampoline, static_cast<int32_t>(kind.pid), target);
    if (slot.hook == nullptr) {
      delete target;
      HOOK_CB_TRACE(kTraceError, "Malloc memory for data hook(%u) callback failed!", kind.pid);
      return OXE_V_ERR_NO_MEMORY;
    }
  } else {
    // In place: the old target goes once no picture is in flight to it.
    slot.hook->SetHook(target, &CbDataTrampoline);
    DeferredGateWaits::DeleteAfterWaits(slot.target);
  }
  // Stored before the attach, because the hook already points at the new target: if the engine
  // refuses below, the slot still owns it and it can be freed with the channel.
  slot.target = target;
  // Runs on a replacement too, not just the first time. A change from pid 11 to 15 keeps the same
  // object, and this call is what tells the engine about the new format.
  if (kind.attach(handle, kind.pid, slot.hook) != 0) {
    // The hook stays stored (with its function): a later registration
    // reuses it and the channel's deletion removes it.
    TraceHookLine(kind.register_failed, handle);
    return OxeLastError();
  }
  slot.attached = 1;
  return OXE_V_OK;
}

// Deletes at once, without DeferredGateWaits, so the engine must have stopped using the hook. The
// hook goes before the target it points at.
void FreeHook(OxeHookSlot& slot) {
  delete slot.hook;
  delete slot.target;
  slot = OxeHookSlot{};
}

// ---- engine-wide registrations ----

// Under the capture lock held exclusive (or by the teardown alone).
CapFailNotifyImpl* g_cap_fail = nullptr;
// Set and cleared together with g_cap_fail: between calls both are null or both are set, so the
// removal tests only the adapter.
OxeMsgTarget* g_cap_fail_target = nullptr;
CapFailV2NotifyImpl* g_cap_fail_v2 = nullptr;
OxeMsgTarget* g_cap_fail_v2_target = nullptr;
// Under the algorithm lock held exclusive (or by the teardown alone).
VIEBPAbnormalStatusCBImpl* g_bp_status = nullptr;
// Unlike the capture-failure pair, a new registration keeps the adapter and exchanges only this
// target.
OxeMsgTarget* g_bp_status_target = nullptr;
VieAiAbilityUpdateCBImpl* g_ai_ability = nullptr;
OxeMsgTarget* g_ai_ability_target = nullptr;

void RemoveCapFail() {
  // Makes the function usable before every registration and in the teardown, whether or not
  // anything is registered.
  if (g_cap_fail == nullptr) return;
  // The facet takes it back from every camera holding it; a notice in
  // flight may still be in the adapter until the cameras' waits are made.
  if (OxeCapture() != nullptr) OxeCapture()->DeregisterCapFail();
  // Released even when there was no capture interface to deregister from. The adapter goes first
  // since it points at the target.
  DeferredGateWaits::DeleteAfterWaits(g_cap_fail);
  DeferredGateWaits::DeleteAfterWaits(g_cap_fail_target);
  g_cap_fail = nullptr;
  g_cap_fail_target = nullptr;
}

void RemoveCapFailV2() {
  if (g_cap_fail_v2 == nullptr) return;
  if (OxeCapture() != nullptr) OxeCapture()->DeregisterCapFailV2();
  DeferredGateWaits::DeleteAfterWaits(g_cap_fail_v2);
  DeferredGateWaits::DeleteAfterWaits(g_cap_fail_v2_target);
  g_cap_fail_v2 = nullptr;
  g_cap_fail_v2_target = nullptr;
}

int32_t VideoCapture_RegisterCaptureFailHook(uint64_t user, OXE_V_MSG_CALLBACK fn) {
  HOOK_CB_TRACE(kTraceInfo, "VideoCapture_RegisterCaptureFailHook pfnNotify: 0x%08llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(fn)));
  // The previous callback is gone from here on, also when one of the allocations below fails; the
  // application then has no capture-failure callback until it registers again.
  RemoveCapFail();
  if (fn == nullptr) return OXE_V_OK;
  g_cap_fail_target = new (std::nothrow) OxeMsgTarget{user, fn, OXE_V_MSG_CAPTURE_FAIL};
  if (g_cap_fail_target == nullptr) return OXE_V_ERR_NO_MEMORY;
  g_cap_fail = new (std::nothrow) CapFailNotifyImpl(g_cap_fail_target, -1, &CbMsgTrampoline);
  if (g_cap_fail == nullptr) {
    delete g_cap_fail_target;
    g_cap_fail_target = nullptr;
    return OXE_V_ERR_NO_MEMORY;
  }
  // Comes last, when adapter and target are both stored, because a failure may be reported as soon
  // as the engine knows the adapter.
  OxeCapture()->RegisterCapFail(g_cap_fail);
  return OXE_V_OK;
}

int32_t VideoCapture_RegisterCaptureFailV2Hook(uint64_t user, OXE_V_MSG_CALLBACK fn) {
  HOOK_CB_TRACE(kTraceInfo, "VideoCapture_RegisterCapFailV2CB pfnNotify enter!");
  RemoveCapFailV2();
  if (fn == nullptr) return OXE_V_OK;
  g_cap_fail_v2_target = new (std::nothrow) OxeMsgTarget{user, fn, OXE_V_MSG_CAPTURE_FAIL_V2};
  // The adapter is tried only when there is a target, so one null test handles both failures;
  // deleting a null target below does nothing.
  g_cap_fail_v2 = g_cap_fail_v2_target != nullptr
                      ? new (std::nothrow) CapFailV2NotifyImpl(g_cap_fail_v2_target, -1, &CbMsgTrampoline)
                      : nullptr;
  if (g_cap_fail_v2 == nullptr) {
    delete g_cap_fail_v2_target;
    g_cap_fail_v2_target = nullptr;
    HOOK_CB_TRACE(kTraceError, "Malloc memory for capture failV2 notify callback failed!");
    return OXE_V_ERR_NO_MEMORY;
  }
  OxeCapture()->RegisterCapFailV2(g_cap_fail_v2);
  return OXE_V_OK;
}

// Gives the two registrations one signature, so that RemoveAlgo and RegisterAlgo can work for
// either adapter class. A null adapter removes the callback.
int32_t AttachBp(ViEImageProcess* image, VIEBPAbnormalStatusCBImpl* adapter) {
  return image->RegisterBPAbnormalStatusCallback(adapter);
}
int32_t AttachAi(ViEImageProcess* image, VieAiAbilityUpdateCBImpl* adapter) {
  return image->RegisterAiAbilityUpdateCallback(adapter);
}

// The pointers come by reference because the globals themselves must be cleared. Without an image
// interface it answers -1 and keeps both objects, as the adapter could not be taken out of the
// engine.
template <typename Adapter>
int32_t RemoveAlgo(Adapter*& adapter, OxeMsgTarget*& target,
                   int32_t (*attach)(ViEImageProcess*, Adapter*), const char* no_interface) {
  if (adapter == nullptr) return OXE_V_OK;
  ViEImageProcess* image = OxeImageProcess();
  if (image == nullptr) {
    HOOK_CB_TRACE(kTraceError, "%s", no_interface);
    return -1;
  }
  // Has to precede the releases below, so that the engine no longer holds the adapter when it is
  // given up.
  attach(image, nullptr);
  // The adapter's slot waits for a call in flight when it goes.
  DeferredGateWaits::DeleteAfterWaits(adapter);
  DeferredGateWaits::DeleteAfterWaits(target);
  adapter = nullptr;
  target = nullptr;
  return OXE_V_OK;
}

// Expects a function that is not null; its callers send null to RemoveAlgo. It exchanges the
// target inside a living adapter, so a failed allocation leaves the earlier registration as it
// was.
template <typename Adapter>
int32_t RegisterAlgo(Adapter*& adapter, OxeMsgTarget*& target, uint32_t type, uint64_t user,
                     OXE_V_MSG_CALLBACK fn, int32_t (*attach)(ViEImageProcess*, Adapter*),
                     const char* malloc_failed, const char* no_interface) {
  OxeMsgTarget* made = new (std::nothrow) OxeMsgTarget{user, fn, type};
  if (made == nullptr) {
    HOOK_CB_TRACE(kTraceError, "%s", malloc_failed);
    return OXE_V_ERR_NO_MEMORY;
  }
  // Only the first registration, or the first after a removal, makes the adapter. It starts
  // without a target and receives one through SetCallback like any later change.
  if (adapter == nullptr) {
    adapter = new (std::nothrow) Adapter();
    if (adapter == nullptr) {
      delete made;
      HOOK_CB_TRACE(kTraceError, "%s", malloc_failed);
      return OXE_V_ERR_NO_MEMORY;
    }
  }
  // In place: the old target goes once no call is in flight to it.
  adapter->SetCallback(made, &CbMsgTrampoline);
  DeferredGateWaits::DeleteAfterWaits(target);
  // Stored before the interface is looked up: the adapter already points at the new target, so the
  // global must own it even when the call ends with -1.
  target = made;
  ViEImageProcess* image = OxeImageProcess();
  if (image == nullptr) {
    // The adapter stays for the next attempt.
    HOOK_CB_TRACE(kTraceError, "%s", no_interface);
    return -1;
  }
  attach(image, adapter);
  return OXE_V_OK;
}

int32_t RegisterVideoProcessBPResultCB(uint64_t user, OXE_V_MSG_CALLBACK fn) {
  HOOK_CB_TRACE(kTraceInfo, "RegisterVideoProcessBPResultCB enter!");
  // The result of the removal is dropped here and the answer is 0, whereas
  // VideoEngine_RegisterVideoProcessAIResultCB hands it back and can therefore answer -1 when
  // there is no image interface.
  if (fn == nullptr) {
    (void)RemoveAlgo<VIEBPAbnormalStatusCBImpl>(
        g_bp_status, g_bp_status_target, &AttachBp,
        "failed to deregister BP Status Abnormal callback, pstVieImageProcess is NULL!");
    return OXE_V_OK;
  }
  return RegisterAlgo<VIEBPAbnormalStatusCBImpl>(
      g_bp_status, g_bp_status_target, OXE_V_MSG_BP_RESULT, user, fn, &AttachBp,
      "Malloc memory for pBPAbnormalStatusCB fialed!",
      "failed to register BP Status Abnormal callback, pstVieImageProcess is NULL!");
}

int32_t VideoEngine_RegisterVideoProcessAIResultCB(uint64_t user, OXE_V_MSG_CALLBACK fn) {
  HOOK_CB_TRACE(kTraceInfo, "RegisterVideoProcessBPAbilityCB enter!");
  if (fn == nullptr) {
    return RemoveAlgo<VieAiAbilityUpdateCBImpl>(
        g_ai_ability, g_ai_ability_target, &AttachAi,
        "failed to deregister BP Ability Update callback, pstVieImageProcess is NULL!");
  }
  return RegisterAlgo<VieAiAbilityUpdateCBImpl>(
      g_ai_ability, g_ai_ability_target, OXE_V_MSG_AI_ABILITY, user, fn, &AttachAi,
      "Malloc memory for pBPAbilityUpdateCB fialed!",
      "failed to register BP Ability Update callback, pstVieImageProcess is NULL!");
}

}  // namespace

// Three routes lead from here: engine-wide types, which ignore `handle`; the two receive-channel
// types with their direct setters; and all others, which need a row in kNotifyKinds. The handle is
// checked only on the last two routes, inside the functions they call.
int32_t OxeRegisterChannelMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                              OXE_V_MSG_CALLBACK fn) {
  switch (type) {
    case OXE_V_MSG_CAPTURE_FAIL:
      return VideoCapture_RegisterCaptureFailHook(user, fn);
    case OXE_V_MSG_CAPTURE_FAIL_V2:
      return VideoCapture_RegisterCaptureFailV2Hook(user, fn);
    case OXE_V_MSG_BP_RESULT:
      return RegisterVideoProcessBPResultCB(user, fn);
    case OXE_V_MSG_AI_ABILITY:
      return VideoEngine_RegisterVideoProcessAIResultCB(user, fn);
    case OXE_V_MSG_RECV_KEY_FRAME:
    case OXE_V_MSG_DECODE_SUPER_FAILED:
      return RegisterChannelNotify(type, user, handle, fn);
    default:
      break;
  }
  const NotifyKind* kind = FindNotifyKind(type);
  if (kind == nullptr) return OXE_V_ERR_BAD_PARAM;
  return RegisterNotify(*kind, user, handle, fn);
}

int32_t OxeRegisterChannelHook(OXE_V_HANDLE handle, uint64_t user, uint32_t pid,
                               OXE_V_DATA_HOOK_CALLBACK fn) {
  const HookKind* kind = FindHookKind(pid);
  if (kind == nullptr) return OXE_V_ERR_BAD_PARAM;
  return RegisterHook(*kind, handle, user, fn);
}

// Takes the channel's callbacks out of the engine while its capture id can still be used. Pid 11
// stands for 12 and 15 as well, because the three share a slot. Results are dropped: what the
// engine refuses to give back stays stored until OxeCaptureCallbacksFree.
void OxeCaptureCallbacksRemove(OXE_V_HANDLE handle) {
  for (uint32_t type : {OXE_V_MSG_CAMERA_FIRSTFRAME, OXE_V_MSG_CAMERA_EXPOSURE}) {
    (void)RemoveNotify(*FindNotifyKind(type), handle);
  }
  for (uint32_t pid : {0u, 1u, 11u}) (void)RemoveHook(*FindHookKind(pid), handle);
}

// Frees whatever the slots still hold and does not ask the engine to detach it. It therefore
// belongs after OxeCaptureCallbacksRemove, at a point where the capture can no longer call an
// adapter or hook.
void OxeCaptureCallbacksFree(OXE_V_HANDLE handle) {
  OxeCaptureCallbacks& callbacks = CbCapture(handle)->callbacks;
  for (uint32_t type : {OXE_V_MSG_CAMERA_FIRSTFRAME, OXE_V_MSG_CAMERA_EXPOSURE}) {
    const NotifyKind& kind = *FindNotifyKind(type);
    FreeNotify(kind, kind.slot(handle));
  }
  FreeHook(callbacks.input_hook);
  FreeHook(callbacks.output_hook);
  FreeHook(callbacks.render_hook);
}

// The up-resample slot is empty afterwards whatever the engine answered, as that kind ignores
// refusals. The two hook objects remain for OxeEncoderCallbacksFree.
void OxeEncoderCallbacksRemove(OXE_V_HANDLE handle) {
  (void)RemoveNotify(*FindNotifyKind(OXE_V_MSG_UP_RESAMPLE), handle);
  for (uint32_t pid : {2u, 3u}) (void)RemoveHook(*FindHookKind(pid), handle);
}

// Second half of the encoder's cleanup, with the same condition as for captures: nothing may call
// the hooks any more, since FreeHook deletes them immediately.
void OxeEncoderCallbacksFree(OXE_V_HANDLE handle) {
  OxeEncoderCallbacks& callbacks = CbEncoder(handle)->callbacks;
  const NotifyKind& kind = *FindNotifyKind(OXE_V_MSG_UP_RESAMPLE);
  FreeNotify(kind, kind.slot(handle));
  FreeHook(callbacks.input_hook);
  FreeHook(callbacks.output_hook);
}

// Removes and frees in one step, as a decoder channel has no data hooks here that must outlive the
// removal. The channel and its id must still be valid because each removal goes through them.
void OxeDecoderCallbacksRemove(OXE_V_HANDLE handle) {
  for (uint32_t type : {OXE_V_MSG_HARD_DECODE_ERROR, OXE_V_MSG_DECODE_FREEZE,
                        OXE_V_MSG_DECODE_PT_CHANGED}) {
    const NotifyKind& kind = *FindNotifyKind(type);
    // The receive channel calls a removed observer no more; a refused
    // removal still leaves nothing to call once the channel is deleted.
    (void)RemoveNotify(kind, handle);
    // After a successful removal the slot is already empty; this call matters when the engine
    // refused and the adapter is still stored.
    FreeNotify(kind, kind.slot(handle));
  }
  for (uint32_t type : {OXE_V_MSG_RECV_KEY_FRAME, OXE_V_MSG_DECODE_SUPER_FAILED}) {
    OxeMsgTarget*& target = ChannelNotifyTarget(handle, type);
    if (target == nullptr) continue;
    (void)SetChannelNotify(handle, type, nullptr);
    DeferredGateWaits::DeleteAfterWaits(target);
    target = nullptr;
  }
}

// Ends the registrations that belong to no channel. It has to run while the image interface is
// still available: without it, RemoveAlgo keeps its adapter and target, and the dropped result
// would not show it.
void OxeEngineCallbacksRemove() {
  RemoveCapFail();
  RemoveCapFailV2();
  (void)RemoveAlgo<VIEBPAbnormalStatusCBImpl>(g_bp_status, g_bp_status_target, &AttachBp, "");
  (void)RemoveAlgo<VieAiAbilityUpdateCBImpl>(g_ai_ability, g_ai_ability_target, &AttachAi, "");
}

}  // namespace oxe_engine

#undef HOOK_CB_TRACE
