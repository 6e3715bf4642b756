// The process-wide directory of the segmentation resources, kept for other
// users in the process (the GPU library of the inference engine looks its
// resources up there): the model manager's loading stores it, anyone may
// read it. Guarded by a lock, since the store and a read may come from
// different threads.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_MRT_FILE_SYSTEM_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_MRT_FILE_SYSTEM_H

#include <string>

namespace oxe_engine {

class MRTFileSystem {
 public:
  // Stores a copy of `path` (null stores nothing), replacing the previous.
  static void setLibraryPath(const char* path);
  // The stored path, whatever the name.
  static std::string resourceContainerWithName(const char* name);
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_MRT_FILE_SYSTEM_H
