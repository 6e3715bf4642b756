// CSsEventTrack: turns the notable moments of a screen share (start, stop,
// annotation, viewing, remote control, capture and codec set-up, first
// frames, black screens, bandwidth feedback, ...) into event-track records
// for the application. A record is one line of double-quoted,
// comma-separated fields with an event-track id (EtID = 23101 + event
// index); it reaches the role's component callback as message 93 in square
// brackets and is also logged (except the frequent kinds).
//
// The share token is a credential: the application's copy carries it
// masked to its first 12 characters, the log carries it masked whole.
//
// Each record kind keeps its last values, so a later record of the kind
// starts from them. One lock serialises the operations; the callback runs
// after it is released, so the callee may call back into the track.
#ifndef DATACONF_SCREENSHARE_SS_EVENT_TRACK_H
#define DATACONF_SCREENSHARE_SS_EVENT_TRACK_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

#include "dataconf/screenshare/ss_state.h"

// The component's role callback: (category, event type, sub type, value,
// data, length) -> result.
typedef uint32_t (*SsComponentCallback)(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data,
                                        uint64_t length);

// Category of an event-track record.
constexpr uint32_t SS_CB_EVENT_TRACK = 93;
constexpr uint32_t SS_ET_ID_BASE = 23101;
// Size of every record buffer; a record holds at most one byte less.
constexpr uint32_t SS_ET_RECORD_SIZE = 8192;

// Event indices (EtID = SS_ET_ID_BASE + index) of the records built here.
enum SsEventIndex : uint32_t {
  SS_ET_CAPTURE_INFO = 3,
  SS_ET_FIRST_FRAME = 4,
  SS_ET_STATE_IND = 6,
  SS_ET_START_REQ = 7,
  SS_ET_START = 9,
  SS_ET_STOP = 10,
  SS_ET_BEGIN_ANNO = 11,
  SS_ET_END_ANNO = 12,
  SS_ET_VIEW_START = 13,
  SS_ET_VIEW_STOP = 14,
  SS_ET_VIEW_BEGIN_ANNO = 15,
  SS_ET_VIEW_END_ANNO = 16,
  SS_ET_RESET = 17,
  SS_ET_CONTROL = 18,
  SS_ET_BLACK_SCREEN = 21,
  SS_ET_TMMBR_FEEDBACK = 22,
  SS_ET_FORCE_KEY_FRAME = 26,
  SS_ET_CREATE_RENDER = 27,
  SS_ET_ANNO_NAME = 28,
  SS_ET_CONTROL_DATA = 29,
  SS_ET_CAP_INTERRUPTED = 31,
  SS_ET_VIEW_RENDER_MODE = 34,
  SS_ET_CODEC_PARAMS = 35,
  SS_ET_INIT_ENCODER = 37,
  SS_ET_INIT_DECODER = 38,
  SS_ET_FIRST_ENCODE_FRAME = 43,
  SS_ET_EXPECT_FRAME_RATE = 46,
  SS_ET_EXPECT_FRAME_TIMEOUT = 49,
  // The sharer's remote-control input as the component judged it: what it
  // refused (the sender held no control) next to what the sharer took.
  SS_ET_CONTROL_INPUT = 53,
  SS_ET_EVENT_COUNT = 54,
};

class CSsEventTrack {
 public:
  // `callbackField` is the address of the role's callback field (read at
  // each delivery, so a later change takes effect); may be null.
  CSsEventTrack(uint32_t confId, SsComponentCallback* callbackField);
  virtual ~CSsEventTrack();
  CSsEventTrack(const CSsEventTrack&) = delete;
  CSsEventTrack& operator=(const CSsEventTrack&) = delete;

  // Names of the vocabulary tables ("" outside a table).
  static const char* EventName(uint32_t index);
  static const char* CodecName(uint32_t type);
  // The token as the application sees it (first 12 characters kept).
  static std::string MaskToken(const char* token);

  // Process records. A null text prints "Success" for result 0, else
  // "Failed"; a text is copied up to `textLen` characters.
  void StartReq(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA, uint32_t nodeB);
  void Start(uint32_t result, uint32_t textLen, uint32_t shareType, const char* text, uint32_t nodeA,
             uint32_t nodeB);
  void Stop(uint32_t result, uint32_t textLen, uint32_t x1, uint32_t x2, uint32_t x3, const char* text,
            uint32_t nodeA, uint32_t nodeB);
  void BeginAnno(uint32_t result, uint32_t background, uint32_t textLen, const char* text, uint32_t nodeA,
                 uint32_t nodeB);
  void EndAnno(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA, uint32_t nodeB);
  void ViewStart(uint32_t result, uint32_t textLen, uint32_t shareType, const char* text, uint32_t nodeA,
                 uint32_t nodeB, uint64_t userNo);
  void ViewStop(uint32_t result, uint32_t textLen, uint32_t x1, uint32_t x2, uint32_t x3, const char* text,
                uint32_t nodeA, uint32_t nodeB);
  void ViewBeginAnno(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA, uint32_t nodeB);
  void ViewEndAnno(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA, uint32_t nodeB);
  void Reset(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA, uint32_t nodeB, uint32_t value);
  void Control(uint32_t direction, uint32_t action, uint64_t userNo, uint64_t value, uint32_t result,
               uint32_t textLen, const char* text);

  // The other records.
  void RecordCaptureInfo(uint32_t monitorId, uint32_t captureType, uint32_t width, uint32_t height,
                         uint32_t strategy, uint32_t nodeA, uint32_t nodeB, uint64_t h264AndShareType);
  void RecordFirstFrameInfo(uint32_t screenWidth, uint32_t screenHeight, uint32_t decodeWidth,
                            uint32_t decodeHeight);
  void RecordShareStateInd(uint32_t direction, const SsShareState& state, uint32_t nodeA, uint32_t nodeB);
  void InitEncoder(int32_t result);
  void InitDecoder(int32_t result);
  void RecordCapInterrupted(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
  void TrackTmmbrFeedback(uint32_t value, uint32_t state);
  void TrackCreateRenderFail(uint32_t code);
  void TrackBdisplayAnnoName(uint32_t flag);
  void TrackControlData(uint32_t flag, uint32_t pduCount, uint32_t keyCount, uint32_t mouseCount);
  // "control input": running counts of remote-control input PDUs, refused
  // and taken (key, mouse), and the sender whose refused PDU the record
  // reports (0 for a record made when control changed hands). Each record
  // carries the totals, so the latest one received is the whole story.
  void TrackControlInput(uint32_t refused, uint32_t keyTaken, uint32_t mouseTaken, uint64_t sender);
  void TrackForceKeyFrameStatistic(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
  void TrackViewRenderMode(uint32_t a, int32_t b, uint32_t c);
  void TrackCodecParams(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, int32_t g);
  void TrackFirstEncodeFrame(uint32_t width, uint32_t height);
  void TrackExpectFrameRate(uint32_t rate, uint32_t value);
  void TrackExpectFrameRateTimeout(uint32_t value);
  void BlackScreenDetect(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t stage);

  void SetShareTokenId(const char* token);
  void SetLoginId(const char* loginId);
  uint32_t GetStartReqTick() const { return m_startReqTick.load(); }
  uint32_t GetConfId() const { return m_confId; }

  // Delivers `record` as it stands (brackets it, logs it unless the kind
  // is a frequent one, hands it to the callback): the callback's result,
  // 0 without one or without a record.
  uint32_t NotifyToApp(uint32_t etId, const char* record);

 private:
  struct ProcessRecord {
    uint32_t index;
    uint32_t result;
    char text[SS_ET_RECORD_SIZE];
    uint64_t L;
    uint32_t k, x1, x2, x3;
  };
  struct ControlRecord {
    uint32_t index;
    uint32_t direction;
    uint32_t result;
    char text[SS_ET_RECORD_SIZE];
    uint32_t action;
    uint64_t userNo;
    uint64_t value;
  };
  enum ProcessKind { kStartReq, kStart, kStop, kBeginAnno, kEndAnno, kViewStart, kViewStop, kViewBeginAnno,
                     kViewEndAnno, kReset, kProcessKinds };

  // Stores index, result and text of a process record (lock held).
  ProcessRecord& BeginProcess(ProcessKind kind, uint32_t index, uint32_t result, uint32_t textLen,
                              const char* text);
  void SetResultText(char* field, uint32_t result, uint32_t textLen, const char* text);
  // Formats and delivers the process record of `kind` with its nodes.
  void TrackPrcess(std::unique_lock<std::mutex>& hold, ProcessKind kind, uint32_t nodeA, uint32_t nodeB);
  // Formats the fields after the token and delivers the record (releases
  // the lock before the callback). `withToken` false: no token field.
  void Emit(std::unique_lock<std::mutex>& hold, uint32_t index, bool withToken, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  void Deliver(uint32_t etId, const char* appRecord, const char* logRecord);

  const uint32_t m_confId;
  std::atomic<SsComponentCallback*> m_pCallback;
  std::atomic<uint32_t> m_startReqTick{0};
  std::mutex m_mutex;
  std::string m_tokenForApp;  // under m_mutex
  std::string m_tokenForLog;  // under m_mutex
  std::string m_loginId;      // under m_mutex
  ProcessRecord m_process[kProcessKinds];
  ControlRecord m_control;
};

#endif  // DATACONF_SCREENSHARE_SS_EVENT_TRACK_H
