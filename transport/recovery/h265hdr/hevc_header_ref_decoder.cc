/*
 * Adapts the handle-based H.265 decoder to the HevcRefDecoder interface.
 * CreateHevcHeaderRefDecoder fills the init record with fixed settings and three callbacks,
 * creates the handle and wraps it in an object that owns it. Each DecodeFrame call sends one
 * buffer through IQZ265DRef_Decode and copies three result words out; the destructor gives the
 * handle back. Log lines travel the other way, from the decoder through the callback to TROX_LOG.
 */
#include "transport/recovery/h265hdr/hevc_header_ref_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "transport/recovery/h265hdr/iqz265d_ref.h"
#include "transport/trox/trox_log.h"

namespace trox {
namespace {

void* Allocate(uint32_t /*channel*/, uint32_t size) { return new (std::nothrow) uint8_t[size]; }

void Release(uint32_t /*channel*/, void* block) { delete[] static_cast<uint8_t*>(block); }

void Log(uint32_t /*channel*/, int32_t level, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n > 0) {
    // vsnprintf returns the untruncated length: a 600-character line gives n = 600 while only 511
    // characters are stored, so end is capped at 511 to keep the index inside the buffer.
    size_t end = static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1;
    if (end > 0 && line[end - 1] == '\n') {
      line[end - 1] = '\0';
    }
  }
  TROX_LOG(level == 0 ? kLogError : kLogWarn, "%s", line);
}

class HevcHeaderRefDecoder : public HevcRefDecoder {
 public:
  explicit HevcHeaderRefDecoder(H265RefDecObj* handle) : handle_(handle) {}
  ~HevcHeaderRefDecoder() override { (void)IQZ265DRef_Delete(handle_); }

  uint32_t DecodeFrame(uint8_t* data, uint32_t length, uint32_t timestamp,
                       HevcRefOutput& out) override {
    IQZ265DRef_InArgs in{};
    in.pStream = data;
    in.iStreamLen = length;
    in.ulUserValue = timestamp;
    IQZ265DRef_OutArgs result{};
    const uint32_t ret = IQZ265DRef_Decode(handle_, &in, &result);
    // On failure out keeps whatever the caller had in it, so it is meaningful only after a zero
    // return.
    if (ret != 0) {
      return ret;
    }
    out.poc = result.iPoc;
    out.refPoc = result.aiRefPoc[0];
    out.sccFlag = result.iSccFlag;
    return 0;
  }

 private:
  H265RefDecObj* handle_;
};

}  // namespace

std::unique_ptr<HevcRefDecoder> CreateHevcHeaderRefDecoder(int32_t maxWidth, int32_t maxHeight,
                                                           uint32_t& result) {
  IQZ265DRef_InitParam param{};
  param.uiChannelId = 0;
  param.iMaxWidth = maxWidth;
  param.iMaxHeight = maxHeight;
  param.iMaxRefNum = 1;
  param.iMaxVPSNum = 1;
  param.iMaxSPSNum = 1;
  param.iMaxPPSNum = 1;
  param.iBitDepth = 8;
  param.bSccEnable = 1;
  param.eThreadType = 0;
  param.eOutputOrder = IQZ265DREF_DISPLAY_ORDER;
  param.MallocFxn = Allocate;
  param.FreeFxn = Release;
  param.LogFxn = Log;
  H265RefDecObj* handle = nullptr;
  result = IQZ265DRef_Create(&handle, &param);
  if (result != 0) {
    return nullptr;
  }
  std::unique_ptr<HevcRefDecoder> decoder(new (std::nothrow) HevcHeaderRefDecoder(handle));
  if (decoder == nullptr) {
    (void)IQZ265DRef_Delete(handle);
    result = IQZ265DREF_ERR_MALLOC;
  }
  return decoder;
}

}  // namespace trox
