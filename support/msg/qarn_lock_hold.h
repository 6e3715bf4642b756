// Scoped holds of a QARN_RwLock: the lock is taken for reading or writing
// when the hold is made and released when it goes out of scope.
#ifndef SUPPORT_MSG_QARN_LOCK_HOLD_H
#define SUPPORT_MSG_QARN_LOCK_HOLD_H

#include "support/msg/qarn_os.h"

namespace qarn {

class ReadHold {
 public:
  explicit ReadHold(QARN_RwLock* lock) : lock_(lock) { QARN_RwLockRdLock(lock_); }
  ~ReadHold() { QARN_RwLockRdUnlock(lock_); }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

 private:
  QARN_RwLock* lock_;
};

class WriteHold {
 public:
  explicit WriteHold(QARN_RwLock* lock) : lock_(lock) { QARN_RwLockWrLock(lock_); }
  ~WriteHold() { QARN_RwLockWrUnlock(lock_); }
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;

 private:
  QARN_RwLock* lock_;
};

}  // namespace qarn

#endif  // SUPPORT_MSG_QARN_LOCK_HOLD_H
