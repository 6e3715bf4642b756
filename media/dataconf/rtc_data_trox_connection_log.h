// Where the network layer's lines about data-side connections go:
// CRTCDataTroxConnectionLog is the process-wide sink the video network layer
// and the transport library call with each line of a data-conference
// connection, written to the media log module "qel_connection_dataconf";
// it also keeps the data side's connection log level and derives the
// network layer's level from it.
//
// Threads: lines arrive on the network layer's threads; the level is set
// from the application's thread. Both are safe from any thread.
#ifndef MEDIA_DATACONF_RTC_DATA_TROX_CONNECTION_LOG_H
#define MEDIA_DATACONF_RTC_DATA_TROX_CONNECTION_LOG_H

#include <cstdint>

#include "transport/lumora/lmr_log.h"

class CRTCDataTroxConnectionLog : public Lumora::VideoLogCallback {
 public:
  ~CRTCDataTroxConnectionLog() override = default;
  // One line: type 1 error, 2 warning, 3 information, others debug. The
  // network layer filters by level before calling; a null text is ignored.
  void OutputLog(uint32_t type, const char* text, uint32_t length) override;

  // Stores `level` (0 error .. 3 debug) as the data side's connection level
  // and sets the network layer's level to level + 1 for 0..3, else to 3.
  static void SetPrintLevel(int32_t level);
  static int32_t GetPrintLevel();
  // Opens "qel_connection_dataconf" at the stored level, applies the level
  // and registers the sink with the network layer. 0, or the log's error.
  static int32_t OpenDataConfConnectionLog();
  static CRTCDataTroxConnectionLog* Instance();
};

#endif  // MEDIA_DATACONF_RTC_DATA_TROX_CONNECTION_LOG_H
