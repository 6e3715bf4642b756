/*
 * Creates, shares and frees negotiation records by an atomic use count. A new record starts with
 * one use; a further holder pairs one add with one drop, and the drop that reaches zero releases
 * both arrays and the record through free_block. An installed hook receives those blocks instead
 * of the C allocator.
 */
#include "dataconf/apiproxy/conf_negotiate_record.h"

#include <atomic>
#include <cstdlib>

namespace {

struct FreeHook {
  ConfNegotiateFreeHook hook;
  void* context;
};
std::atomic<const FreeHook*> g_free_hook{nullptr};
FreeHook g_free_hook_storage = {nullptr, nullptr};

void free_block(void* block) {
  if (block == nullptr) return;
  const FreeHook* hook = g_free_hook.load(std::memory_order_acquire);
  if (hook != nullptr && hook->hook != nullptr) {
    hook->hook(hook->context, block);
    return;
  }
  std::free(block);
}

}  // namespace

ConfNegotiateRecord* conf_negotiate_record_new() {
  ConfNegotiateRecord* record = static_cast<ConfNegotiateRecord*>(std::calloc(1, sizeof(ConfNegotiateRecord)));
  if (record == nullptr) return nullptr;
  record->dec_codecs = static_cast<ConfNegotiateCodec*>(std::calloc(1, CONF_NEGOTIATE_ARRAY_BYTES));
  record->enc_codecs = static_cast<ConfNegotiateCodec*>(std::calloc(1, CONF_NEGOTIATE_ARRAY_BYTES));
  if (record->dec_codecs == nullptr || record->enc_codecs == nullptr) {
    // Either array may be the one that failed; free() ignores null, so this one path undoes both
    // cases.
    std::free(record->dec_codecs);
    std::free(record->enc_codecs);
    std::free(record);
    return nullptr;
  }
  record->use_count = 1;
  return record;
}

void conf_negotiate_record_add_use(ConfNegotiateRecord* record) {
  if (record == nullptr) return;
  __atomic_add_fetch(&record->use_count, 1, __ATOMIC_ACQ_REL);
}

bool conf_negotiate_record_drop_use(ConfNegotiateRecord* record) {
  if (record == nullptr) return false;
  // With two uses, one drop gets 1 and returns false, the other gets 0 and frees.
  if (__atomic_sub_fetch(&record->use_count, 1, __ATOMIC_ACQ_REL) != 0) return false;
  // The arrays are reached through the record: free them before it.
  free_block(record->dec_codecs);
  free_block(record->enc_codecs);
  free_block(record);
  return true;
}

void set_conf_negotiate_free_hook(ConfNegotiateFreeHook hook, void* context) {
  if (hook == nullptr) {
    g_free_hook.store(nullptr, std::memory_order_release);
    return;
  }
  // Filled before the pointer is published with release order, so an acquiring reader sees both
  // members.
  g_free_hook_storage = {hook, context};
  g_free_hook.store(&g_free_hook_storage, std::memory_order_release);
}
