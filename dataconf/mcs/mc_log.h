// Log glue of the data conference: every line is built in an MC_Text_Stream
// and written with the program-wide DoLog to "aux_normal" (selected
// operation records to "aux_oper"), levels 0 error, 1 warning, 2 information,
// 3 debug. A failed internal check writes one assertion record at level 1
// and the code goes on: nothing here stops the program.
//
// Also here: the process-wide error-message store the event tracker reads,
// and the log setting. Any thread may log.
#ifndef DATACONF_MCS_MC_LOG_H
#define DATACONF_MCS_MC_LOG_H

#include <cstdint>

#include "dataconf/mcs/mc_text_stream.h"

constexpr const char* MC_LOG_MODULE_NORMAL = "aux_normal";
constexpr const char* MC_LOG_MODULE_OPER = "aux_oper";

enum MC_Log_Level : int32_t {
  MC_LOG_ERROR = 0,
  MC_LOG_WARNING = 1,
  MC_LOG_INFO = 2,
  MC_LOG_DEBUG = 3,
};

// DoLog to "aux_normal" with no function, file or line.
void mc_write_log(int32_t level, const char* text);
// One record of a built line: DoLog (module, level, mode 0, func, file,
// line, "%s", text).
void mc_log_text(const char* module, int32_t level, const char* func, const char* file,
                 int32_t line, const char* text);
// The assertion record "[<file>: <line>] failed <condition>" at level 1.
void mc_assert_record(const char* condition, const char* file, int32_t line);

#define MC_ASSERT(cond)                                               \
  do {                                                                \
    if (!(cond)) mc_assert_record(#cond, __FILE__, __LINE__);         \
  } while (0)
// An assertion record with the condition text given by the caller.
#define MC_ASSERT_TEXT(cond, text)                                    \
  do {                                                                \
    if (!(cond)) mc_assert_record((text), __FILE__, __LINE__);        \
  } while (0)

// One log line: built on a 1024-byte stack buffer (growing to the heap only
// for a longer line) and written when the line object dies, that is at the
// end of the statement that streams into it:
//   MC_LOG(MC_LOG_INFO) << "[T120][" << key << "] create";
class MC_Log_Line {
 public:
  MC_Log_Line(const char* module, int32_t level, const char* func, const char* file,
              int32_t line);
  ~MC_Log_Line();
  MC_Log_Line(const MC_Log_Line&) = delete;
  MC_Log_Line& operator=(const MC_Log_Line&) = delete;

  template <typename T>
  MC_Log_Line& operator<<(const T& value) {
    m_stream << value;
    return *this;
  }
  MC_Text_Stream& stream() { return m_stream; }

 private:
  char m_storage[MC_LOG_LINE_CAPACITY];
  MC_Text_Stream m_stream;
  const char* m_module;
  const char* m_func;
  const char* m_file;
  int32_t m_level;
  int32_t m_line;
};

#define MC_LOG(level) MC_Log_Line(MC_LOG_MODULE_NORMAL, (level), __FUNCTION__, __FILE__, __LINE__)
#define MC_LOG_OPER(level) MC_Log_Line(MC_LOG_MODULE_OPER, (level), __FUNCTION__, __FILE__, __LINE__)

// Test seam: every line the glue writes is also handed to the observer
// (module, level, text) before DoLog, on the logging thread. Null removes
// it. Any thread, also while others log: once it returns, the previous
// observer is not running and is never called again (an observer must not
// set the observer itself).
typedef void (*MC_Log_Observer)(void* context, const char* module, int32_t level,
                                const char* text);
void mc_set_log_observer(MC_Log_Observer observer, void* context);

// Error-message store: five slots of 2000 bytes.
constexpr uint32_t MC_ERROR_MSG_SLOTS = 5;
constexpr uint32_t MC_ERROR_MSG_SLOT_BYTES = 2000;
// Clears the slots, the count and the filled flag.
void ResetErrorMsg();
// Slot `n` when the count reaches `n` and the store is filled, else null.
char* GetErrorMsgSlot(uint32_t n);

// Stores the core's log setting (kept, not consulted by the core).
void set_log_config(uint32_t value);
uint32_t get_log_config();

#endif  // DATACONF_MCS_MC_LOG_H
