// Seams of the platform utilities that wait for a later subsystem.
#include "dataconf/mcs/mc_system.h"

// The document model's image class does not exist yet: no image can be
// made, and the caller's image loading fails cleanly.
int32_t CreateMgeImage(CMgeImage** out) {
  if (out != nullptr) *out = nullptr;
  return MC_MGE_IMAGE_UNAVAILABLE;
}
