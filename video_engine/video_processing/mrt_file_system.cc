/*
 * Keeps one path string for the whole process, replaced and copied out under a single mutex.
 */
#include "video_engine/video_processing/mrt_file_system.h"

#include <mutex>

namespace oxe_engine {

namespace {

std::mutex& LibraryPathLock() {
  // Allocated once and never deleted, so it stays usable during static destruction at exit.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::string& LibraryPath() {
  static std::string* path = new std::string;
  return *path;
}

}  // namespace

void MRTFileSystem::setLibraryPath(const char* path) {
  if (path == nullptr) return;
  std::lock_guard<std::mutex> hold(LibraryPathLock());
  LibraryPath() = path;
}

std::string MRTFileSystem::resourceContainerWithName(const char*) {
  std::lock_guard<std::mutex> hold(LibraryPathLock());
  return LibraryPath();
}

}  // namespace oxe_engine
