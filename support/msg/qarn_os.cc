/*
 * Wraps POSIX and C library calls behind C-linkage functions that answer bad pointer arguments
 * themselves and hand the rest to the system. Most wrappers keep no state; the exceptions are the
 * calling thread's name, cached in a thread-local buffer, and the FIFO semaphore, whose heap
 * object hangs off the caller's struct from init to destroy. File copying, thread naming, sleeping
 * and wall time do work of their own, such as retrying interrupted calls, cutting names to length
 * or converting units. Locks and semaphores must be initialised before their other calls are used.
 */
#include "support/msg/qarn_os.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/os/fifo_semaphore.h"
#include "platform/os/step_clock.h"
#include "support/securec/securec.h"

namespace {

// The length test reads text[0] only after the null test has passed.
bool BadText(const char* text) { return text == nullptr || text[0] == '\0'; }

// Kernel thread names hold 15 bytes plus the terminator.
constexpr size_t kKernelNameMax = 16;
constexpr size_t kCopyBlock = 512;

// One buffer per thread, so no lock is needed. An empty string means that no name has been stored
// yet.
thread_local char t_threadName[QARN_THREAD_NAME_MAX] = {0};

// Writes the whole block; repeats interrupted and partial writes. A write
// that makes no progress without an error is treated as a failure, so the
// copy cannot spin forever.
bool WriteAll(int fd, const char* data, size_t len) {
  // Each pass moves past what was accepted: if write takes 200 of 512 bytes, the next call starts
  // at byte 200 with 312 left. A zero length succeeds without any write.
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" {

int QARN_FileExists(const char* path) {
  if (BadText(path)) return 0;
  return access(path, F_OK) == 0 ? 1 : 0;
}

int QARN_Access(const char* path, int mode) {
  // A refusal here does not touch errno, so after -1 for a null or empty path errno still holds
  // whatever an earlier call left.
  if (BadText(path)) return -1;
  return access(path, mode);
}

DIR* QARN_OpenDir(const char* path) {
  if (path == nullptr) return nullptr;
  return opendir(path);
}

int QARN_CloseDir(DIR* dir) {
  if (dir == nullptr) return -1;
  return closedir(dir);
}

int QARN_ReadDir(DIR* dir, struct dirent* entry, struct dirent** result) {
  if (dir == nullptr || entry == nullptr || result == nullptr) return -1;
  // readdir_r is deprecated in glibc; readdir on a stream owned by one caller
  // is re-entrant with respect to other streams, which is what callers need.
  errno = 0;
  struct dirent* e = readdir(dir);
  // readdir gives null both at the end and on an error, and only errno tells them apart, hence the
  // reset before the call. At the end the caller gets 0 with a null *result; on an error it gets
  // the error number.
  if (e == nullptr) {
    *result = nullptr;
    return errno;
  }
  // The kernel's record may be shorter than a whole struct dirent (its name is
  // only as long as it needs to be), so copy the fixed fields and the name
  // separately rather than sizeof(struct dirent) bytes.
  std::memcpy(entry, e, offsetof(struct dirent, d_name));
  // Bounded by the destination's name field, leaving one byte for the terminator written below.
  const size_t nameLen = strnlen(e->d_name, sizeof(entry->d_name) - 1);
  std::memcpy(entry->d_name, e->d_name, nameLen);
  entry->d_name[nameLen] = '\0';
  *result = entry;
  return 0;
}

char* QARN_GetCwd(char* buf, int32_t size) {
  if (buf == nullptr || size <= 0) return nullptr;
  return getcwd(buf, static_cast<size_t>(size));
}

int QARN_Mkdir(const char* path, mode_t mode) {
  if (BadText(path)) return -1;
  return mkdir(path, mode);
}

int QARN_Remove(const char* path) {
  if (BadText(path)) return -1;
  return remove(path);
}

int QARN_Rename(const char* oldPath, const char* newPath) {
  if (BadText(oldPath) || BadText(newPath)) return -1;
  return rename(oldPath, newPath);
}

FILE* QARN_Fopen(const char* path, const char* mode) {
  if (BadText(path) || BadText(mode)) return nullptr;
  return fopen(path, mode);
}

int QARN_Fflush(FILE* stream) {
  if (stream == nullptr) return -1;
  return fflush(stream);
}

int QARN_Fclose(FILE* stream) {
  if (stream == nullptr) return -1;
  return fclose(stream);
}

size_t QARN_Fread(void* buf, uint32_t size, uint32_t count, FILE* stream) {
  if (buf == nullptr || stream == nullptr) return 0;
  // The result counts whole items, not bytes: with size 4, ten bytes read give 2. A refused null
  // argument also gives 0, which looks the same as end of file.
  return fread(buf, size, count, stream);
}

size_t QARN_Fwrite(const void* data, uint32_t size, uint32_t count, FILE* stream) {
  if (data == nullptr || stream == nullptr) return 0;
  return fwrite(data, size, count, stream);
}

int QARN_Fseek(FILE* stream, int32_t offset, int origin) {
  if (stream == nullptr) return -1;
  return fseek(stream, offset, origin);
}

long QARN_Ftell(FILE* stream) {
  if (stream == nullptr) return -1;
  return ftell(stream);
}

void QARN_Clearerr(FILE* stream) {
  if (stream != nullptr) clearerr(stream);
}

int QARN_Ferror(FILE* stream) {
  if (stream == nullptr) return -1;
  return ferror(stream);
}

int QARN_Open(const char* path, int flags, mode_t mode) {
  if (BadText(path)) return -1;
  return open(path, flags, mode);
}

ssize_t QARN_Read(int fd, void* buf, uint32_t size) {
  if (buf == nullptr) return -1;
  // One plain read: a short count or an interrupted call goes back to the caller, who must loop if
  // the full size is needed.
  return read(fd, buf, size);
}

ssize_t QARN_Write(int fd, const void* data, uint32_t len) {
  if (data == nullptr) return -1;
  // Unlike WriteAll, this does not repeat partial or interrupted writes.
  return write(fd, data, len);
}

int QARN_Close(int fd) { return close(fd); }

int QARN_CopyFile(const char* srcPath, const char* dstPath) {
  if (BadText(srcPath) || BadText(dstPath)) return -1;
  // The source is opened and examined before the destination is touched, so a missing source
  // cannot truncate an existing destination.
  int src = open(srcPath, O_RDONLY);
  if (src < 0) return -1;
  struct stat st;
  if (fstat(src, &st) != 0) {
    close(src);
    return -1;
  }
  // The mask drops the file type bits from st_mode, so 0100644 becomes 0644. The system applies
  // this mode only when the call creates the file, and less the umask.
  int dst = open(dstPath, O_RDWR | O_CREAT | O_TRUNC, st.st_mode & 07777);
  if (dst < 0) {
    close(src);
    return -1;
  }
  int result = 0;
  char block[kCopyBlock];
  for (;;) {
    ssize_t n = read(src, block, sizeof(block));
    if (n < 0) {
      if (errno == EINTR) continue;
      result = -1;
      break;
    }
    // Zero bytes read is the end of the source. The loop leaves by break on success and failure
    // alike, so both descriptors are closed below.
    if (n == 0) break;
    if (!WriteAll(dst, block, static_cast<size_t>(n))) {
      result = -1;
      break;
    }
  }
  close(src);
  close(dst);
  return result;
}

int QARN_Chmod(const char* path, mode_t /*mode*/) { return path == nullptr ? 1 : 0; }

void* QARN_Malloc(size_t size, int /*line*/, const char* /*file*/) { return std::malloc(size); }

void* QARN_MallocAndSet(size_t size, int fill, int /*line*/, const char* /*file*/) {
  void* block = std::malloc(size);
  // Size 0 skips the fill and returns whatever malloc gave. If memset_s refuses, the block is
  // freed, so a caller never receives unfilled memory.
  if (block != nullptr && size != 0 && memset_s(block, size, fill, size) != EOK) {
    std::free(block);
    return nullptr;
  }
  return block;
}

void QARN_Free(void* block, int /*line*/, const char* /*file*/) { std::free(block); }

void QARN_FreeAndNull(void** block, int /*line*/, const char* /*file*/) {
  if (block == nullptr) return;
  // Freeing null does nothing, so calling this twice on the same variable is harmless.
  std::free(*block);
  *block = nullptr;
}

int QARN_MutexInit(QARN_Mutex* mutex, int /*ignored*/) {
  if (mutex == nullptr) return -1;
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return -1;
  // Recursive: the owning thread may lock again without blocking, and must unlock as many times as
  // it locked.
  if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0) {
    pthread_mutexattr_destroy(&attr);
    return -1;
  }
  int rc = pthread_mutex_init(mutex, &attr);
  // The attributes are needed only during pthread_mutex_init; destroying them does not affect the
  // mutex.
  pthread_mutexattr_destroy(&attr);
  return rc;
}

int QARN_MutexDestroy(QARN_Mutex* mutex) {
  if (mutex == nullptr) return -1;
  // Folds every pthread error into -1, whereas lock and unlock return the pthread error number
  // itself.
  return pthread_mutex_destroy(mutex) == 0 ? 0 : -1;
}

int QARN_MutexLock(QARN_Mutex* mutex) {
  if (mutex == nullptr) return -1;
  return pthread_mutex_lock(mutex);
}

int QARN_MutexUnlock(QARN_Mutex* mutex) {
  if (mutex == nullptr) return -1;
  return pthread_mutex_unlock(mutex);
}

int QARN_SemInit(QARN_Sem* sem, int /*ignored*/, uint32_t initialCount) {
  if (sem == nullptr) return -1;
  // The nothrow form turns a failed allocation into -1 instead of an exception crossing the C
  // interface. impl is overwritten unread, so the struct need not be zeroed, but a live semaphore
  // must be destroyed before it is initialised again.
  sem->impl = new (std::nothrow) platform::FifoSemaphore(initialCount);
  return sem->impl != nullptr ? 0 : -1;
}

int QARN_SemDestroy(QARN_Sem* sem) {
  if (sem == nullptr || sem->impl == nullptr) return -1;
  delete static_cast<platform::FifoSemaphore*>(sem->impl);
  // Cleared so that a later wait, post or second destroy answers -1 instead of using the deleted
  // object.
  sem->impl = nullptr;
  return 0;
}

int QARN_SemWait(QARN_Sem* sem) {
  if (sem == nullptr || sem->impl == nullptr) return -1;
  static_cast<platform::FifoSemaphore*>(sem->impl)->Wait();
  return 0;
}

int QARN_SemPost(QARN_Sem* sem) {
  if (sem == nullptr || sem->impl == nullptr) return -1;
  static_cast<platform::FifoSemaphore*>(sem->impl)->Signal();
  return 0;
}

int QARN_RwLockInit(QARN_RwLock* lock) {
  if (lock == nullptr) return -1;
  return pthread_rwlock_init(lock, nullptr);
}

int QARN_RwLockWrLock(QARN_RwLock* lock) {
  if (lock == nullptr) return -1;
  return pthread_rwlock_wrlock(lock);
}

int QARN_RwLockWrUnlock(QARN_RwLock* lock) {
  if (lock == nullptr) return -1;
  return pthread_rwlock_unlock(lock);
}

int QARN_RwLockRdLock(QARN_RwLock* lock) {
  if (lock == nullptr) return -1;
  return pthread_rwlock_rdlock(lock);
}

int QARN_RwLockRdUnlock(QARN_RwLock* lock) {
  if (lock == nullptr) return -1;
  return pthread_rwlock_unlock(lock);
}

int QARN_PthreadCreate(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                       void* arg) {
  if (thread == nullptr || start == nullptr) return -1;
  // Failures here are positive pthread error numbers, while refused arguments give -1, so callers
  // should test for non-zero.
  return pthread_create(thread, attr, start, arg);
}

// The thread's return value is discarded.
int QARN_PthreadJoin(pthread_t thread) { return pthread_join(thread, nullptr); }

int QARN_PthreadSetName(const char* name) {
  if (name == nullptr) return 1;
  size_t len = strnlen(name, QARN_THREAD_NAME_MAX - 1);
  std::memcpy(t_threadName, name, len);
  t_threadName[len] = '\0';
  char kernelName[kKernelNameMax];
  // A 20-byte name is stored whole in t_threadName, but only its first 15 bytes go to the kernel.
  size_t kernelLen = len < kKernelNameMax - 1 ? len : kKernelNameMax - 1;
  std::memcpy(kernelName, name, kernelLen);
  kernelName[kernelLen] = '\0';
  (void)pthread_setname_np(pthread_self(), kernelName);
  return 0;
}

const char* QARN_PthreadGetName(void) {
  // For a thread without a stored name the kernel's name is fetched and kept, so later calls
  // return that copy without asking again.
  if (t_threadName[0] == '\0') {
    (void)pthread_getname_np(pthread_self(), t_threadName, kKernelNameMax);
  }
  return t_threadName;
}

int QARN_Sleep(int32_t ms) {
  if (ms <= 0) return 0;
  // Sleep in whole seconds plus a remainder: usleep refuses a million
  // microseconds or more on some systems.
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  // 1500 ms becomes 1 second and 500000000 nanoseconds, keeping tv_nsec below the one second that
  // nanosleep requires.
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // An interrupted nanosleep writes the remaining time back into ts, so the repeat sleeps only the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

// Both read the process clock, virtual time in step mode.
uint64_t QARN_GetTimeMs(void) {
  const int64_t wallUs = platform::os::ClockWallUs();
  // A clock before the epoch reads as 0, which keeps the unsigned conversions below from wrapping.
  if (wallUs < 0) return 0;
  const uint64_t seconds = static_cast<uint64_t>(wallUs / 1000000);
  // The seconds are cut to 32 bits, then widened again so that the product does not overflow. For
  // 1234567890 microseconds this gives 1234 * 1000 + 567 = 1234567.
  return static_cast<uint64_t>(static_cast<uint32_t>(seconds)) * 1000u +
         static_cast<uint64_t>(wallUs % 1000000) / 1000u;
}

uint64_t QARN_GetTickMs(void) { return static_cast<uint64_t>(platform::os::ClockNowMs()); }

int QARN_GetErrno(void) { return errno; }

int QARN_StrError(char* buf, uint32_t size, int errnum) {
  if (buf == nullptr || size == 0) return -1;
  // The XSI form, which always writes into the caller's buffer.
  const char* text = strerror_r(errnum, buf, size);
  // The returned text may lie outside buf, in which case it is copied in; a text too long for size
  // then gives ERANGE.
  if (text != buf) {
    return strcpy_s(buf, size, text) == EOK ? 0 : ERANGE;
  }
  return 0;
}

size_t QARN_Strlen(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

int QARN_Strcmp(const char* a, const char* b) {
  // A null text sorts before every text instead of faulting.
  if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
  return std::strcmp(a, b);
}

char* QARN_Strstr(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  // The result points into text itself, so it may be written through only if the caller's text is
  // writable.
  return const_cast<char*>(std::strstr(text, pattern));
}

char* QARN_Strrchr(const char* text, int ch) {
  if (text == nullptr) return nullptr;
  // Searching for 0 finds the terminator, as strrchr counts it as part of the text.
  return const_cast<char*>(std::strrchr(text, ch));
}

}  // extern "C"
