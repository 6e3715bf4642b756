// Thin operating-system layer of the runtime: files and directories, memory,
// a recursive mutex, FIFO counting semaphores, threads and their names,
// sleeping, clocks and a few text helpers. Each wrapper tests its pointer
// arguments (a null pointer, or a null or empty path/mode, answers the
// wrapper's failure value without calling the system) and otherwise passes
// arguments and results through unchanged; errno is left as the system set
// it. No wrapper logs. All may be called from any thread.
#ifndef SUPPORT_MSG_QARN_OS_H
#define SUPPORT_MSG_QARN_OS_H

#include <dirent.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// A POSIX mutex of the recursive type.
typedef pthread_mutex_t QARN_Mutex;

// A counting semaphore that wakes waiters in arrival order. `impl` is owned
// by the semaphore between QARN_SemInit and QARN_SemDestroy.
typedef struct QARN_Sem {
  void* impl;
} QARN_Sem;

// A read-write lock with default attributes.
typedef pthread_rwlock_t QARN_RwLock;

// Longest thread name kept for log lines (the kernel keeps only 15 bytes).
#define QARN_THREAD_NAME_MAX 64

// ---- files and directories ----
int QARN_FileExists(const char* path);                 // 1 exists, else 0
int QARN_Access(const char* path, int mode);           // access(); -1 bad path
DIR* QARN_OpenDir(const char* path);
int QARN_CloseDir(DIR* dir);
int QARN_ReadDir(DIR* dir, struct dirent* entry, struct dirent** result);
char* QARN_GetCwd(char* buf, int32_t size);
int QARN_Mkdir(const char* path, mode_t mode);
int QARN_Remove(const char* path);
int QARN_Rename(const char* oldPath, const char* newPath);
FILE* QARN_Fopen(const char* path, const char* mode);
int QARN_Fflush(FILE* stream);
int QARN_Fclose(FILE* stream);
size_t QARN_Fread(void* buf, uint32_t size, uint32_t count, FILE* stream);
size_t QARN_Fwrite(const void* data, uint32_t size, uint32_t count, FILE* stream);
int QARN_Fseek(FILE* stream, int32_t offset, int origin);
long QARN_Ftell(FILE* stream);
void QARN_Clearerr(FILE* stream);
int QARN_Ferror(FILE* stream);
int QARN_Open(const char* path, int flags, mode_t mode);
ssize_t QARN_Read(int fd, void* buf, uint32_t size);
ssize_t QARN_Write(int fd, const void* data, uint32_t len);
int QARN_Close(int fd);
// Copies a file in 512-byte blocks, giving the copy the source's permission
// bits. 0 when the copy completed, -1 otherwise.
int QARN_CopyFile(const char* srcPath, const char* dstPath);
// Permissions stay as they were at creation: changes nothing; 1 for a null
// path, else 0.
int QARN_Chmod(const char* path, mode_t mode);

// ---- memory (line and file name the call site and have no effect) ----
void* QARN_Malloc(size_t size, int line, const char* file);
void* QARN_MallocAndSet(size_t size, int fill, int line, const char* file);
void QARN_Free(void* block, int line, const char* file);
void QARN_FreeAndNull(void** block, int line, const char* file);

// ---- locks, semaphores, threads ----
int QARN_MutexInit(QARN_Mutex* mutex, int ignored);
int QARN_MutexDestroy(QARN_Mutex* mutex);
int QARN_MutexLock(QARN_Mutex* mutex);
int QARN_MutexUnlock(QARN_Mutex* mutex);
int QARN_SemInit(QARN_Sem* sem, int ignored, uint32_t initialCount);
int QARN_SemDestroy(QARN_Sem* sem);
int QARN_SemWait(QARN_Sem* sem);
int QARN_SemPost(QARN_Sem* sem);
int QARN_RwLockInit(QARN_RwLock* lock);
int QARN_RwLockWrLock(QARN_RwLock* lock);
int QARN_RwLockWrUnlock(QARN_RwLock* lock);
int QARN_RwLockRdLock(QARN_RwLock* lock);
int QARN_RwLockRdUnlock(QARN_RwLock* lock);
int QARN_PthreadCreate(pthread_t* thread, const pthread_attr_t* attr,
                       void* (*start)(void*), void* arg);
int QARN_PthreadJoin(pthread_t thread);
// Names the calling thread: the kernel gets the first 15 bytes, the whole
// name (up to QARN_THREAD_NAME_MAX - 1 bytes) is kept for log lines.
// 1 for a null name, else 0.
int QARN_PthreadSetName(const char* name);
// The calling thread's whole name as last set by QARN_PthreadSetName, or the
// kernel's name when it was never set through it. Valid until the thread
// sets another name or ends.
const char* QARN_PthreadGetName(void);
// Sleeps `ms` milliseconds; a negative value sleeps not at all.
int QARN_Sleep(int32_t ms);

// ---- clocks, errors, texts ----
// Wall clock: (seconds of the time of day mod 2^32) * 1000 + microseconds / 1000.
uint64_t QARN_GetTimeMs(void);
// Monotonic clock in milliseconds.
uint64_t QARN_GetTickMs(void);
int QARN_GetErrno(void);
int QARN_StrError(char* buf, uint32_t size, int errnum);
size_t QARN_Strlen(const char* text);
int QARN_Strcmp(const char* a, const char* b);
char* QARN_Strstr(const char* text, const char* pattern);
char* QARN_Strrchr(const char* text, int ch);

#ifdef __cplusplus
}
#endif

#endif  // SUPPORT_MSG_QARN_OS_H
