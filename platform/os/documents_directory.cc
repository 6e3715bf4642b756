#include "platform/os/documents_directory.h"

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex& DocumentsLock() {
  static std::mutex* const lock = new std::mutex();
  return *lock;
}

std::string& DocumentsSetting() {
  static std::string* const path = new std::string();
  return *path;
}

}  // namespace

std::string DocumentsDirectory() {
  {
    std::lock_guard<std::mutex> hold(DocumentsLock());
    if (!DocumentsSetting().empty()) return DocumentsSetting();
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::string();
  return std::string(home) + "/Documents";
}

void SetDocumentsDirectory(const std::string& path) {
  std::lock_guard<std::mutex> hold(DocumentsLock());
  DocumentsSetting() = path;
}

}  // namespace platform
