#include "video_engine/system/critical_section_linux.h"

namespace oxe_engine {

CriticalSectionWrapper* CriticalSectionWrapper::Create() {
  // Plain new: the engine has no way on without its locks.
  return new CriticalSectionLinux();
}

}  // namespace oxe_engine
