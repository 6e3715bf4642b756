/*
 * Keeps a use count in which both changes run as load, step by one and store under the object's
 * own lock, so that two concurrent changes cannot lose one.
 */
#include "video_engine/video_engine/vie_ref_count.h"

#include "video_engine/system/critical_section_wrapper.h"

namespace oxe_engine {

ViERefCount::ViERefCount() : cs_(CriticalSectionWrapper::Create()) {}

ViERefCount::~ViERefCount() { delete cs_; }

ViERefCount& ViERefCount::AddRef() {
  CriticalSectionScoped cs(cs_);
  count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return *this;
}

ViERefCount& ViERefCount::DecRef() {
  CriticalSectionScoped cs(cs_);
  count_.store(count_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  return *this;
}

}  // namespace oxe_engine
