#include "tests/exercise/exercise_args.h"

#include <cstdio>
#include <cstring>

namespace exercise {

const char* const kFamilyNames[4] = {"capture", "encoder", "decoder", "render"};

namespace {

constexpr int kBufs = 8;
// Each thread's room for the records of its calls, freed with the thread.
struct Bufs {
  uint8_t* room[kBufs] = {};
  ~Bufs() {
    for (uint8_t* r : room) delete[] r;
  }
};
thread_local Bufs t_bufs;
thread_local char t_chars[4096];

const std::string& LongText() {
  static const std::string text(300, 'x');
  return text;
}

}  // namespace

float Args::F32() {
  switch (c.rng.Below(5)) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return -1.0f;
    case 3: return 1e9f;
    default: return static_cast<float>(c.rng.Below(1000)) / 10.0f;
  }
}

int32_t Args::Ciid() {
  switch (c.rng.Below(8)) {
    case 0:
    case 1:
    case 2: return 2;
    case 3:
    case 4:
    case 5: return 512;
    case 6: return static_cast<int32_t>(c.rng.Below(1100));
    default: return static_cast<int32_t>(c.rng.Edge32());
  }
}

uint32_t Args::Length() {
  switch (c.rng.Below(6)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 16;
    case 3: return 100;
    case 4: return 4096;
    default: return static_cast<uint32_t>(kBufBytes - 1);
  }
}

const char* Args::Text() {
  switch (c.rng.Below(6)) {
    case 0: return "";
    case 1: return "exercise";
    case 2: return "logs";
    case 3: return LongText().c_str();
    case 4: return "camera.back.0";
    default: return nullptr;
  }
}

std::string Args::TextName(const char* text) {
  if (text == nullptr) return "null";
  const std::string s(text);
  return s.size() > 20 ? "\"" + s.substr(0, 12) + "...\"(" + std::to_string(s.size()) + ")" : "\"" + s + "\"";
}

char* Args::CharBuf() {
  std::memset(t_chars, 0, sizeof(t_chars));
  return t_chars;
}

void* Args::Buf() {
  if (c.rng.OneIn(10)) return nullptr;
  const int at = next_++ % kBufs;
  uint8_t*& room = t_bufs.room[at];
  if (room == nullptr) room = new uint8_t[kBufBytes];
  std::memset(room, 0, kBufBytes);
  return room;
}

void* Args::Room(size_t bytes) {
  const int at = next_++ % kBufs;
  uint8_t*& room = t_bufs.room[at];
  if (room == nullptr) room = new uint8_t[kBufBytes];
  std::memset(room, 0, bytes < kBufBytes ? bytes : kBufBytes);
  return room;
}

void Args::Fill(void* record, size_t size) {
  uint8_t* bytes = static_cast<uint8_t*>(record);
  for (size_t i = 0; i < size; i += 4) bytes[i] = static_cast<uint8_t>(c.rng.Below(64));
}

// ---- answers ----

void ExpectMediaCode(const char* fn, int64_t answer) {
  if (!MediaLayerUp()) return;
  ExpectAnswerIn(fn, answer, {MEDIA_SUCCESS, MEDIA_FAILURE, MEDIA_ERR_NOT_INIT, MEDIA_ERR_NULL_PARAM,
                              MEDIA_ERR_IN_CALLBACK, MEDIA_ERR_FAILED, 0xFFFFFFFFll});
}

void ExpectSessionUnknown(const char* fn, int64_t answer, int64_t code) {
  if (!MediaLayerUp()) return;
  if (static_cast<uint32_t>(answer) == static_cast<uint32_t>(code)) return;
  Fail(std::string("an unknown session: ") + fn + " answered " + std::to_string(answer) +
       ", its header line says " + std::to_string(code));
}

const std::vector<int64_t>& EngineCodes() {
  static const std::vector<int64_t> codes = [] {
    std::vector<int64_t> list = {OXE_V_OK, OXE_V_ERR_FAILED, OXE_V_ERR_IN_CALLBACK,
                                 OXE_V_ERR_DEC_CODEC_TYPE, OXE_V_ERR_DEC_H264_OFF, OXE_V_ERR_DEC_H265_OFF,
                                 OXE_V_ERR_DEC_PAYLOAD_TYPE, OXE_V_ERR_DEC_SIZE, OXE_V_ERR_DEC_MAX_WIDTH,
                                 OXE_V_ERR_DEC_MAX_HEIGHT, OXE_V_ERR_DEC_LTR_COUNT};
    for (int64_t code = OXE_V_ERR_BAD_PARAM; code <= OXE_V_ERR_NO_WINDOW_RESOLUTION; ++code) list.push_back(code);
    // The interface objects' last errors some entries pass through.
    for (int64_t code : {oxe_engine::kViENotInitialized, oxe_engine::kViECodecInvalidArgument,
                         oxe_engine::kViERenderInvalidRenderId, oxe_engine::kViECaptureAlreadyConnected,
                         oxe_engine::kViEFileBadPicture, oxe_engine::kViEImageProcessInvalidCaptureId}) {
      for (int64_t k = code; k < code + 20; ++k) list.push_back(k);
    }
    return list;
  }();
  return codes;
}

void ExpectEngineCode(const char* fn, int64_t answer) { ExpectAnswerIn(fn, answer, EngineCodes()); }

void ExpectEngineCodeOr(const char* fn, int64_t answer, std::initializer_list<int64_t> extra) {
  std::vector<int64_t> codes = EngineCodes();
  codes.insert(codes.end(), extra.begin(), extra.end());
  ExpectAnswerIn(fn, answer, codes);
}

void ExpectEngineBadHandle(const char* fn, int64_t answer, const HandleArg& h) {
  if (InsideDelivery() && answer == OXE_V_ERR_IN_CALLBACK) return;
  // The breadth operations' other arguments are chosen freely: an entry
  // that checks them before the handle refuses them first.
  ExpectAnswerIn(fn, answer,
                 h.handle == nullptr ? std::vector<int64_t>{OXE_V_ERR_BAD_HANDLE, OXE_V_ERR_BAD_PARAM, OXE_V_ERR_FAILED}
                                     : std::vector<int64_t>{OXE_V_ERR_BAD_HANDLE, OXE_V_ERR_BAD_PARAM});
}

bool IsConfCode(int64_t answer) {
  const uint64_t a = static_cast<uint32_t>(answer);
  // (The components' own results: small codes, and the screen share's
  // 12xx.)
  return a == 0 || (a >= 440000000u && a <= 440009999u) || a == 0xFFFFFFFFu || a < 100 ||
         (a >= 1200 && a <= 1299);
}

void ExpectConfAnswer(const char* fn, int64_t answer) {
  if (!IsConfCode(answer)) {
    Fail(std::string("undocumented answer: ") + fn + " answered " + std::to_string(answer));
  }
}

void ExpectConfUnknown(const char* fn, int64_t answer, uint32_t code, bool hasCiid) {
  if (!ConfLibraryUp()) return;
  const uint32_t a = static_cast<uint32_t>(answer);
  if (a == code || (hasCiid && a == WUJ_CONF_ERR_INVALID)) return;
  // The layer restarts the library (uninit, then init) when a join's
  // session cannot be ended or "MAIN" misses its heartbeat: every function
  // may answer 440000002 then, the model's "up" notwithstanding.
  if (a == WUJ_CONF_ERR_NOT_INIT) return;
  Fail(std::string("an unknown conference: ") + fn + " answered " + std::to_string(a) + ", its header says " +
       std::to_string(code));
}

}  // namespace exercise
