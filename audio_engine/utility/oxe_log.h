// The audio engine's own text logs, apart from the program-wide log facility:
// eight modules, each written to "<log directory><base name>.txt" with a size
// limit, numbered backups and a start banner in every new file.
//
// A message takes two calls: OXE_Log_Format builds its text (a 256-byte heap
// block), OXE_Log_Write prefixes the line header
//   "%u-%02u-%02u %02u:%02u:%02u(%03u)  [%u] (level %x)--[%s:%d][%s] "
// and hands the line on. Module 0 is written at once on the caller's thread;
// modules 1 to 7 queue their lines in fixed pool blocks and a low-priority
// writer thread drains them, so the audio threads never wait on file I/O.
// Callers test OXE_Log_LevelFiltered first (the OXE_LOG macros do) so no text
// is formatted for a message that would be dropped.
//
// Nothing is written until logging is switched on with OXE_Log_Enable. Local
// time and the engine clock come from the OS layer (oxe_os.h), which tests
// replace with a fixed clock.
//
// Key lines (levels carrying OXE_LOG_KEY_BIT: OXE_LOG_ERR_KEY and
// OXE_LOG_INFO_KEY) are also handed, as their message text, to the key-line
// function the engine's user registered (OXE_Log_SetKeyLineFunc). They wait
// in a ring of 32 (a line that finds it full is dropped) and the writer
// thread calls the function, so no audio thread and no engine lock is ever
// involved in the call.
#ifndef AUDIO_ENGINE_UTILITY_OXE_LOG_H
#define AUDIO_ENGINE_UTILITY_OXE_LOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Module indexes.
enum {
  OXE_LOG_MEDIAENGINE = 0,  // "OXE_MediaEngine": interface, run loop, files
  OXE_LOG_NET = 1,          // "OXE_Net"
  OXE_LOG_AUDEV = 2,        // "OXE_Audev"
  OXE_LOG_STREAM = 3,       // "OXE_Stream"
  OXE_LOG_CONF = 4,         // "OXE_Conf": mixer, string wrappers
  OXE_LOG_VQM = 5,          // "OXE_VQM"
  OXE_LOG_KEYINFO = 6,      // "OXE_KeyInfo"
  OXE_LOG_DOT = 7,          // "OXE_Dot": exists, receives nothing
  OXE_LOG_NONE = 8,         // accepted, writes nothing
  OXE_LOG_MODULE_NUM = 8
};

// Level words. The mask (default 11) admits a line when it shares a bit.
enum {
  OXE_LOG_ERR = 1,
  OXE_LOG_INFO = 2,
  OXE_LOG_DETAIL = 4,   // per-frame diagnostics, off by default
  OXE_LOG_ERR_KEY = 9,  // errors marked with bit 8
  OXE_LOG_INFO_KEY = 10,
  OXE_LOG_API = 18      // API entry, exit and start-up lines
};
// The bit that marks a key line.
#define OXE_LOG_KEY_BIT 8u

#define OXE_LOG_DEFAULT_MASK 11u
#define OXE_LOG_TEXT_SIZE 256
#define OXE_LOG_LINE_SIZE 384
#define OXE_LOG_PATH_SIZE 260
#define OXE_LOG_QUEUE_ENTRIES 200
#define OXE_LOG_QUEUE_ENTRY_SIZE 801

// Initialises the log once (a second call returns 0): module table, mask 11,
// the log and file locks (4 when either fails), then the writer thread at
// OXE_SYS_THREAD_PRI_LOW. A missing event or thread leaves the log initialised
// without a writer. 0 otherwise.
int32_t OXE_Log_CreateLogWriteThread(void);
// Stops the writer, closes every module file, frees the queues and the locks.
void OXE_Log_Uninit(void);
// Sets the log directory: 3 when not initialised; 1 for a null, empty, too long
// (more than 229 bytes with its trailing '/') or inaccessible path; else 0.
// Open module files are closed when the directory changes.
int32_t OXE_Log_SetPath(const char* path);
// 3 when not initialised, else stores the mask; 0.
int32_t OXE_Log_SetLevel(uint32_t mask);
// Lowers every module's size limit to `sizeKiB` KiB where it is larger; limits
// are never raised. 3 when not initialised, else 0.
int32_t OXE_Log_SetThreshHold(uint32_t sizeKiB);
// Sets the enable word; any thread, any time (also before initialisation).
void OXE_Log_Enable(int32_t on);
// 3 when not initialised; 0 when a line of `level` would be written; 1 if not.
int32_t OXE_Log_LevelFiltered(uint32_t level);
// The message text in a new 256-byte block (at most 255 characters), or null
// when the log is not initialised or allocation fails. OXE_Log_Write frees it.
char* OXE_Log_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds the header to `text` and writes or queues the line for `module`.
// Frees `text` in every case; never reports errors to the caller.
void OXE_Log_Write(uint32_t module, uint32_t level, char* text, const char* file,
                   int32_t line, const char* function);
// Receives the message text (not the header) of each key line the log takes
// (logging on, the level admitted by the mask), whether or not its file could
// be written. Called on the log's writer thread, one line at a time in the
// order they were logged; it may log (its own key lines are not handed back)
// but must not shut the engine down.
typedef void (*OXE_Log_KeyLineFunc)(void* user, const char* text);
// Installs the key-line function with its user value (null removes it, and
// the lines still waiting for it); any thread, any time, also before
// initialisation. Lines logged while no function is installed are not kept.
// Without a writer thread (its creation failed) no line is handed over.
void OXE_Log_SetKeyLineFunc(void* user, OXE_Log_KeyLineFunc function);
// Milliseconds elapsed since `start` (an OXE_OS_GetTickMs value), wrapping.
uint32_t OXE_GetCostTime(uint32_t start);

#ifdef __cplusplus
}
#endif

// Writes one message when its level passes the filter; the function name is
// the caller's. The text is formatted only when the line will be written.
#define OXE_LOG(module, level, ...)                                                 \
  do {                                                                              \
    if (OXE_Log_LevelFiltered(level) == 0) {                                        \
      OXE_Log_Write((module), (level), OXE_Log_Format(__VA_ARGS__), __FILE__,       \
                    __LINE__, __func__);                                            \
    }                                                                               \
  } while (0)

// As OXE_LOG with an explicit function name for the header.
#define OXE_LOG_FN(module, level, function, ...)                                    \
  do {                                                                              \
    if (OXE_Log_LevelFiltered(level) == 0) {                                        \
      OXE_Log_Write((module), (level), OXE_Log_Format(__VA_ARGS__), __FILE__,       \
                    __LINE__, (function));                                          \
    }                                                                               \
  } while (0)

#endif  // AUDIO_ENGINE_UTILITY_OXE_LOG_H
