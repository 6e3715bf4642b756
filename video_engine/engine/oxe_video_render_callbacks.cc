// The render channel's notifications and data hooks as the application
// registers them through OXE_V_Engine_SetMsgCallback (500 size change, 501
// render failure, 502 downgrade) and OXE_V_DFX_SetHookCallback (9 input
// data, 10 render hook), and their removal when the render goes. Each
// registration wraps the application's function in an adapter kept in the
// render record and hands the adapter to the render interface; removal
// switches the engine side off first (which returns once no call is in
// flight), so the adapter may then go.
#include <new>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/oxe_video_render_internal.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/data_pre_recode.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

// The application's hook function and user value as one registration gave
// them; a new registration makes a new target.
struct OxeRenderHookTarget {
  uint64_t user;
  OXE_V_DATA_HOOK_CALLBACK fn;
};

namespace {

constexpr uint32_t kRenderInputHookId = 9;
constexpr uint32_t kRenderHookId = 10;

int RenderEventSlot(uint32_t type) {
  return static_cast<int>(type - OXE_V_MSG_RENDER_SIZE_CHANGED);
}

// Runs where the render raises the event; `user` is the render record.
void RenderEventTrampoline(void* user, int32_t event, void* record) {
  OxeRenderChannel* channel = static_cast<OxeRenderChannel*>(user);
  const int slot = RenderEventSlot(static_cast<uint32_t>(event));
  if (slot < 0 || slot > 2) return;
  OXE_V_MSG_CALLBACK fn = channel->event_fn[slot].load();
  if (fn == nullptr || PassMark::Ended()) return;
  rtc_thread::CallOutMark mark;
  fn(channel->event_user[slot].load(), static_cast<uint32_t>(event), record);
}

void RenderHookTrampoline(void* user, int32_t hook_id, void* record) {
  const OxeRenderHookTarget* target = static_cast<const OxeRenderHookTarget*>(user);
  if (PassMark::Ended()) return;
  rtc_thread::CallOutMark mark;
  target->fn(target->user, static_cast<uint64_t>(hook_id), record);
}

// Switches the engine side of one notification off and frees its adapter
// once no call is in flight to it (the engine waits, or leaves the wait to
// the registration's scope, which frees the adapter after it).
int32_t RemoveEvent(OxeRenderChannel* c, uint32_t type) {
  ViERender* render = OxeRender();
  const int32_t id = static_cast<int32_t>(c->render_id);
  switch (type) {
    case OXE_V_MSG_RENDER_SIZE_CHANGED:
      if (c->rdr_info_cb == nullptr) return OXE_V_OK;
      if (render->DeRegisterRenderRdrInfoCB(id, c->window) != 0) {
        OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "DeRegister Rdr info change callback failed!");
        return OxeLastError();
      }
      DeferredGateWaits::DeleteAfterWaits(c->rdr_info_cb);
      c->rdr_info_cb = nullptr;
      return OXE_V_OK;
    case OXE_V_MSG_RENDER_FAIL:
      if (c->fail_cb == nullptr) return OXE_V_OK;
      if (render->DeRegisterRenderFailNotify(id, c->window) != 0) {
        OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "DeRegister Rdr Fail callback failed!");
        return OxeLastError();
      }
      DeferredGateWaits::DeleteAfterWaits(c->fail_cb);
      c->fail_cb = nullptr;
      return OXE_V_OK;
    default:
      if (c->downgrade_cb == nullptr) return OXE_V_OK;
      if (render->DeRegisterRenderDowngradeNotify(id, c->window) != 0) {
        OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "DeRegister Rdr downgrade callback failed!");
        return OxeLastError();
      }
      DeferredGateWaits::DeleteAfterWaits(c->downgrade_cb);
      c->downgrade_cb = nullptr;
      return OXE_V_OK;
  }
}

int32_t AddEvent(OXE_V_HANDLE handle, OxeRenderChannel* c, uint32_t type) {
  ViERender* render = OxeRender();
  const int32_t id = static_cast<int32_t>(c->render_id);
  int32_t registered = 0;
  switch (type) {
    case OXE_V_MSG_RENDER_SIZE_CHANGED:
      c->rdr_info_cb =
          new (std::nothrow) RenderRdrInfoChangeImpl(handle, &RenderEventTrampoline, c);
      if (c->rdr_info_cb == nullptr) return OXE_V_ERR_NO_MEMORY;
      registered = render->RegisterRenderRdrInfoCB(id, c->window, c->rdr_info_cb);
      if (registered != 0) {
        delete c->rdr_info_cb;
        c->rdr_info_cb = nullptr;
      }
      break;
    case OXE_V_MSG_RENDER_FAIL:
      c->fail_cb = new (std::nothrow) RenderFailNotifyImpl(handle, &RenderEventTrampoline, c);
      if (c->fail_cb == nullptr) return OXE_V_ERR_NO_MEMORY;
      registered = render->RegisterRenderFailNotify(id, c->window, c->fail_cb);
      if (registered != 0) {
        OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Register Render fail callback failed!");
        delete c->fail_cb;
        c->fail_cb = nullptr;
      }
      break;
    default:
      c->downgrade_cb =
          new (std::nothrow) RenderDowngradeNotifyImpl(handle, &RenderEventTrampoline, c);
      if (c->downgrade_cb == nullptr) return OXE_V_ERR_NO_MEMORY;
      registered = render->RegisterRenderDowngradeNotify(id, c->window, c->downgrade_cb);
      if (registered != 0) {
        OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Register Render downgrade callback failed!");
        delete c->downgrade_cb;
        c->downgrade_cb = nullptr;
      }
      break;
  }
  return registered == 0 ? OXE_V_OK : OxeLastError();
}

// Hands the hook object of `slot` (or null) to the render.
int32_t ApplyHook(OxeRenderChannel* c, int slot, DataHook* hook) {
  ViERender* render = OxeRender();
  if (slot == 0) {
    return render->RegisterRenderInputDataHook(static_cast<int32_t>(c->render_id), c->window, hook);
  }
  return hook != nullptr ? render->RegisterRenderHook(hook, c->window, 0)
                         : render->DeregisterRenderHook(c->hooks[1], c->window);
}

}  // namespace

int32_t RenderChannel_RegisterEventMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                                       OXE_V_MSG_CALLBACK fn) {
  const int32_t checked = FindRenderbDeletedInVideoEngine(handle);
  if (checked != 0) return checked;
  if (type < OXE_V_MSG_RENDER_SIZE_CHANGED || type > OXE_V_MSG_RENDER_DOWNGRADE) {
    return OXE_V_ERR_BAD_PARAM;
  }
  OxeRenderChannel* c = Ren(handle);
  const int slot = RenderEventSlot(type);
  // Off first: the new pair is stored while no adapter is registered, so a
  // notification never pairs one registration's user value with another's
  // function.
  const int32_t removed = RemoveEvent(c, type);
  if (removed != OXE_V_OK) {
    if (type == OXE_V_MSG_RENDER_FAIL) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Render callback deregister failed!");
    } else if (type == OXE_V_MSG_RENDER_DOWNGRADE) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Render downgrade callback deregister failed!");
    }
    return removed;
  }
  c->event_user[slot].store(user);
  c->event_fn[slot].store(fn);
  return fn != nullptr ? AddEvent(handle, c, type) : OXE_V_OK;
}

int32_t RenderChannel_RegisterDataHook(OXE_V_HANDLE handle, uint64_t user, uint32_t pid,
                                       OXE_V_DATA_HOOK_CALLBACK fn) {
  const int32_t checked = FindRenderbDeletedInVideoEngine(handle);
  if (checked != 0) return checked;
  if (pid != kRenderInputHookId && pid != kRenderHookId) return OXE_V_ERR_BAD_PARAM;
  OxeRenderChannel* c = Ren(handle);
  const int slot = pid == kRenderInputHookId ? 0 : 1;
  if (fn == nullptr) {
    if (c->hooks[slot] == nullptr || c->hook_targets[slot] == nullptr) return OXE_V_OK;
    if (ApplyHook(c, slot, nullptr) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 slot == 0 ? "Deregister render(0x%08llx) data hook callback failed!"
                           : "Deregister render(0x%08llx) render hook callback failed!",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
      return OxeLastError();
    }
    // The hook object stays (a delivery may still hold it); it calls
    // nobody once this returns, and the target goes after that wait.
    c->hooks[slot]->SetHook(nullptr, nullptr);
    DeferredGateWaits::DeleteAfterWaits(c->hook_targets[slot]);
    c->hook_targets[slot] = nullptr;
    return OXE_V_OK;
  }
  OxeRenderHookTarget* target = new (std::nothrow) OxeRenderHookTarget{user, fn};
  if (target == nullptr) return OXE_V_ERR_NO_MEMORY;
  if (c->hooks[slot] == nullptr) {
    c->hooks[slot] = new (std::nothrow)
        DataHookImpl(handle, &RenderHookTrampoline, static_cast<int32_t>(pid), target);
    if (c->hooks[slot] == nullptr) {
      delete target;
      return OXE_V_ERR_NO_MEMORY;
    }
  } else {
    // Replaced in place: the old target goes once no picture is in flight
    // to it.
    c->hooks[slot]->SetHook(target, &RenderHookTrampoline);
  }
  DeferredGateWaits::DeleteAfterWaits(c->hook_targets[slot]);
  c->hook_targets[slot] = target;
  if (ApplyHook(c, slot, c->hooks[slot]) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               slot == 0 ? "Register render(0x%08llx) data hook callback failed!"
                         : "Register render(0x%08llx) render hook callback failed!",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    return OxeLastError();
  }
  return OXE_V_OK;
}

void VideoRender_RemoveCallbacks(OxeRenderChannel* c) {
  // Notifications: the engine side goes off before each adapter is freed.
  for (uint32_t type = OXE_V_MSG_RENDER_FAIL; type <= OXE_V_MSG_RENDER_DOWNGRADE; ++type) {
    if (RemoveEvent(c, type) != OXE_V_OK) {
      // The render module is about to go with whatever it still holds.
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Render callback deregister failed!");
    }
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (c->hooks[slot] != nullptr && c->hook_targets[slot] != nullptr) {
      (void)ApplyHook(c, slot, nullptr);
      c->hooks[slot]->SetHook(nullptr, nullptr);
    }
  }
  for (int slot = 0; slot < 3; ++slot) c->event_fn[slot].store(nullptr);
}

void VideoRender_FreeRecord(OxeRenderChannel* c) {
  // No delivery reaches the hooks and recorders any more: the stream was
  // removed and the module deleted (or never existed).
  delete c->rdr_info_cb;
  delete c->fail_cb;
  delete c->downgrade_cb;
  for (int slot = 0; slot < 2; ++slot) {
    delete c->hooks[slot];
    delete c->hook_targets[slot];
  }
  delete c->in_pre_record;
  delete c->out_pre_record;
}

}  // namespace oxe_engine
