// Engine critical sections: a recursive mutex. The same thread may enter
// again; every Enter needs its Leave. Lock orders are set by the owners.
#ifndef VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_WRAPPER_H
#define VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_WRAPPER_H

namespace oxe_engine {

class CriticalSectionWrapper {
 public:
  // Never null: the engine cannot run without its locks, so a failed
  // allocation ends the process rather than handing out null.
  static CriticalSectionWrapper* Create();

  virtual ~CriticalSectionWrapper() {}

  virtual void Enter() = 0;
  virtual void Leave() = 0;
};

// Holds a critical section for the scope's lifetime.
class CriticalSectionScoped {
 public:
  explicit CriticalSectionScoped(CriticalSectionWrapper* cs) : cs_(cs) {
    cs_->Enter();
  }
  ~CriticalSectionScoped() { cs_->Leave(); }
  CriticalSectionScoped(const CriticalSectionScoped&) = delete;
  CriticalSectionScoped& operator=(const CriticalSectionScoped&) = delete;

 private:
  CriticalSectionWrapper* cs_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_WRAPPER_H
