// Render channel functions beyond the stream's life: display parameters,
// extended attributes, statistics, caller images and snapshots, and the
// desktop-only settings this platform answers "unsupported".
#include <atomic>
#include <chrono>
#include <cstring>

#include "support/securec/securec.h"
#include "platform/os/step_clock.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_render_internal.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_render/video_render_defines.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace oxe_engine {

// GetRenderStatistics copies a whole RenderStatistics into stChr with memcpy. A size difference
// would write past the interface's block or leave its tail unset, so it stops the build here.
// Sizes are compared, not layouts: a field moved in one struct still compiles and has to be moved
// in the other as well.
static_assert(sizeof(OXE_V_RENDER_CHR_STATISTICS) == sizeof(RenderStatistics),
              "the interface's render statistics block is the module's");

namespace {

// Limit for either side of a caller's image, 8192 itself included. It also bounds the byte count
// CheckImage works out: 8192 * 8192 * 4 = 268435456 at the largest.
constexpr uint32_t kRenderMaxImageSide = 8192;
// These two are answers of OXE_V_Render_GetOptimalMode, which returns modes and error codes
// through the same int32_t, so a caller has to tell them apart by value.
constexpr int32_t kRenderModeGpu = 20;
constexpr int32_t kRenderModeGles = 21;
// The interval has to be exceeded, not just reached: 1000 ms after the last report ReportImageRate
// still only counts, at 1001 ms it writes.
constexpr int64_t kRenderImageReportMs = 1000;

// Runs before SetBaseParams touches the engine, so a block refused here changes neither the stream
// nor the stored parameters. The data type is not looked at here; ConvertDisplay judges it later,
// when mirroring has already been applied.
int32_t CheckDisplayParams(const OXE_V_RENDER_PARAMS& p) {
  // Exact values, with no normalising: 360 and 45 are both refused. The field is read as unsigned,
  // so a negative angle arrives as a large number and is refused too.
  const uint32_t r = p.eRotateAngle;
  if (r != 0 && r != 90 && r != 180 && r != 270) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eRotateAngle:%d is invalid", r);
    return OXE_V_ERR_BAD_PARAM;
  }
  // Narrower than OXE_Video_DisplayModeConversionTo, which also takes 3: with a render module,
  // mode 3 ends here. Mode 6 passes and is converted to engine mode 4.
  const uint32_t m = p.eDisplayMode;
  if (m != 0 && m != 1 && m != 2 && m != 6) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eDisplayMode:%d is not support", m);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (p.uiFrameRate < 1 || p.uiFrameRate > 30) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiFrameRate:%d is not in range[1, 30]",
               p.uiFrameRate);
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

// The display mode and data type as the engine knows them.
int32_t ConvertDisplay(uint32_t mode, uint32_t data_type, int32_t* engine_mode,
                       int32_t* engine_type) {
  // A refused mode returns before the data type is looked at, leaving *engine_type as the caller
  // had it. The failure trace reads *engine_mode, which the conversion has not written in that
  // case, so callers must pass initialised variables.
  int32_t result = OXE_Video_DisplayModeConversionTo(static_cast<int32_t>(mode), engine_mode);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "OXE_Video_DisplayModeConversionTo(eDisplayMode=%d, displayMode=%d) failed!", mode,
               *engine_mode);
    return result;
  }
  result = OXE_Video_RenderDataTypeConversionTo(static_cast<int32_t>(data_type), engine_type);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_Video_RenderDataTypeConversionTo faied result=%d",
               result);
  }
  return result;
}

// Applies `p` step by step through the render interface, storing each value
// once it took; the first failure ends it with the engine's last error.
int32_t SetBaseParams(OXE_V_HANDLE handle, OxeRenderChannel* c, const OXE_V_RENDER_PARAMS& p) {
  // c->params follows what the engine accepted, step by step, and nothing is rolled back. If the
  // rotation is refused, the new mirroring and display mode are in force and stored, while angle,
  // frame rate and the later values keep their earlier contents.
  ViERender* render = OxeRender();
  if (render->MirrorRenderStream(c->stream_id, c->window, p.bMirrorYAxis != 0, false,
                                 p.bMirrorYAxis != 0) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Render channel(0x%p) MirrorRenderStream(streamId:%d,  bMirrorXAxis:%d, "
               "bMirrorYAxis:%d) failed!\n",
               handle, c->stream_id, p.bMirrorXAxis, p.bMirrorYAxis);
    return OxeLastError();
  }
  // Matches the call above, which passes false for the X axis: the value stored is the one
  // applied, not the one asked for. GetParams therefore reads back bMirrorXAxis 0 after a call
  // that had it set.
  c->params.bMirrorXAxis = 0;
  c->params.bMirrorYAxis = p.bMirrorYAxis;
  int32_t mode = 0;
  int32_t type = 0;
  // Mirroring has already taken effect by now, so a data type refused here leaves the new
  // mirroring in place. The code returned is the conversion's, not the engine's last error.
  const int32_t converted = ConvertDisplay(p.eDisplayMode, p.renderDataType, &mode, &type);
  if (converted != 0) return converted;
  if (render->SetDisplayMode(c->stream_id, c->window, mode, type) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Render channel(0x%p) SetDisplayMode(hWindow:0x%08llx, eDisplayMode:%d) failed!",
               handle, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(c->window)),
               p.eDisplayMode);
    return OxeLastError();
  }
  c->params.eDisplayMode = p.eDisplayMode;
  c->params.renderDataType = p.renderDataType;
  if (render->SetRoation(c->stream_id, c->window, static_cast<int32_t>(p.eRotateAngle)) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Render channel(0x%p) Rotating RenderStream(streamId:%d, eRotateAngle:%d) failed!\n",
               handle, c->stream_id, p.eRotateAngle);
    return OxeLastError();
  }
  c->params.eRotateAngle = p.eRotateAngle;
  // The result of this step is not looked at; the rate was held to 1..30 by CheckDisplayParams. It
  // is set on the window, without a stream id.
  render->SetRenderFrameRate(c->window, p.uiFrameRate);
  c->params.uiFrameRate = p.uiFrameRate;
  // 0 means "leave as it is": nothing is sent and the stored value survives. With 1 stored, a call
  // carrying 0 keeps 1, while a call carrying 2 sends false to the engine and stores 2.
  if (p.eKeepLastFrame != 0) {
    if (render->SetKeepLastFrame(c->stream_id, c->window, p.eKeepLastFrame == 1) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Render channel(0x%p) set keep Last Frame %d failed!\n",
                 handle, p.eKeepLastFrame);
      return OxeLastError();
    }
    c->params.eKeepLastFrame = p.eKeepLastFrame;
  }
  if (render->SetIsDataChannel(c->window, static_cast<int32_t>(p.bDataChannel)) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Render channel(0x%p) enable more clearly %u failed!\n",
               handle, p.bDataChannel);
    return OxeLastError();
  }
  c->params.bDataChannel = p.bDataChannel;
  return 0;
}

// A render without a module has its picture drawn by the decoder itself:
// the parameters go to the decoder channel through the codec interface.
// They are kept whole (GetParams reads them back, and a stream attached
// later gets them); with no stream yet, that is all. Values the conversion
// refuses are neither kept nor applied.
int32_t SetParamsWithoutModule(OxeRenderChannel* c, const OXE_V_RENDER_PARAMS& p) {
  // The conversion is done for its verdict alone: both results are dropped, since
  // VideoRender_ApplyParamsThroughCodec converts again from the stored block. It has to come
  // before the assignment, or a refused mode would replace the earlier good parameters.
  int32_t mode = 0;
  int32_t type = 0;
  const int32_t converted = ConvertDisplay(p.eDisplayMode, p.renderDataType, &mode, &type);
  if (converted != 0) return converted;
  // The copy includes frame rate, keep-last-frame and data-channel values that the codec path does
  // not send, and it keeps bMirrorXAxis as given, where SetBaseParams stores 0.
  c->params = p;
  if (c->stream == nullptr) return OXE_V_OK;
  const int32_t applied = VideoRender_ApplyParamsThroughCodec(c, c->stream_id, false);
  // Without a stream, or when the decoder refuses, params_state stays at the 1 that
  // OXE_V_Render_SetParams wrote. The parameters themselves remain stored in both cases.
  if (applied == 0) c->params_state = 2;
  return applied;
}

// Needs no channel, so OXE_V_Render_DisplayImage_Ex runs it before taking a lock. `extra` is
// tested for null and nothing more.
int32_t CheckImage(const OXE_V_IMAGE_FRAME* f, const void* extra) {
  if (f == nullptr || extra == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstFrame is NULL");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (f->eFormat != OXE_V_IMAGE_I420 && f->eFormat != OXE_V_IMAGE_ARGB) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "error format, just support ARGB and I420!");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (f->uiWidth > kRenderMaxImageSide || f->uiHeight > kRenderMaxImageSide) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "len err. width:%d, height:%d!", f->uiWidth,
               f->uiHeight);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (f->pcData == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstFrame->pcData is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  // The picture is read whole from the caller's bytes: a record whose length
  // is short of its size would be read past its end.
  const uint64_t w = f->uiWidth;
  const uint64_t h = f->uiHeight;
  // ARGB takes 4 bytes a pixel; I420 takes a full luma plane plus two chroma planes of half the
  // width and height, rounded up. A 5x3 picture needs 60 bytes as ARGB and 15 + 2 * 3 * 2 = 27 as
  // I420. Rounding down would let odd-sided pictures through with too few chroma bytes.
  const uint64_t need =
      f->eFormat == OXE_V_IMAGE_ARGB ? w * h * 4 : w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
  // Zero sides need their own test: `need` would be 0 and every length would satisfy it. A buffer
  // longer than needed is accepted.
  if (w == 0 || h == 0 || f->uiDataLen < need) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "len err. width:%d, height:%d, uiDataLen:%u!",
               f->uiWidth, f->uiHeight, f->uiDataLen);
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

// The process-wide image rate report: one line a second at most.
struct ImageRateReport {
  // -1 stands for "no image yet"; the first image replaces it with its own time, which starts the
  // first interval.
  std::atomic<int64_t> last_ms{-1};
  std::atomic<uint64_t> count{0};
};

int64_t ImageNowMs() { return platform::os::ClockNowMs(); }

// Takes no lock of its own: its caller holds the render lock shared, so several threads may be
// here at once. With a first image at 5000 ms, those up to 6000 are counted and one at 6001 writes
// the line and restarts the count. The count covers images of every render, while id, format and
// size are those of the image that triggered the line.
void ReportImageRate(const OxeRenderChannel& c, const OXE_V_IMAGE_FRAME& f) {
  static ImageRateReport report;
  const int64_t now = ImageNowMs();
  int64_t last = report.last_ms.load();
  // A thread that loses this exchange gets the winner's time loaded into `last`. Were `last` left
  // at -1, the subtraction below would usually exceed the interval and report on the very first
  // image.
  if (last < 0 && report.last_ms.compare_exchange_strong(last, now)) last = now;
  const uint64_t count = report.count.fetch_add(1) + 1;
  // The exchange picks one reporter: of several threads that find the interval over, the one that
  // moves last_ms on writes the line and the others go on.
  if (now - last > kRenderImageReportMs && report.last_ms.compare_exchange_strong(last, now)) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1,
               "[EXTRdr_Status] id(%x) format(%d) W(%lu) H(%lu) Len(%lu) FPS(%llu)", c.stream_id,
               f.eFormat, static_cast<unsigned long>(f.uiWidth),
               static_cast<unsigned long>(f.uiHeight), static_cast<unsigned long>(f.uiDataLen),
               static_cast<unsigned long long>(count));
    report.count.store(0);
  }
}

// Allows JPEG, which CheckImage refuses for display. uiDataLen is the capacity of the caller's
// buffer here; whether the picture fits can be told only once it has been fetched, in
// SnapshotBody.
int32_t CheckSnapshot(const OXE_V_IMAGE_FRAME& f) {
  if (f.pcData == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pcData is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (f.uiDataLen == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiDataLen is 0!");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (f.eFormat != OXE_V_IMAGE_I420 && f.eFormat != OXE_V_IMAGE_ARGB &&
      f.eFormat != OXE_V_IMAGE_JPEG) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "eFormat is not OXE_V_IMAGE_JPEG or OXE_V_IMAGE_I420 or ARGB !");
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

// f->uiDataLen changes meaning: buffer capacity on entry, picture size on success. A caller that
// reuses the block must set it again before the next call. Once the picture has been asked for,
// each way out releases it through ReleasePictureData; a new return added below must do the same.
int32_t SnapshotBody(OXE_V_HANDLE handle, OxeRenderChannel* c, OXE_V_IMAGE_FRAME* f) {
  const int32_t checked = CheckSnapshot(*f);
  if (checked != 0) return checked;
  // A render that is not started is no error: the answer is OXE_V_OK and the block stays as passed
  // in, so OXE_V_OK alone does not tell that a picture was written.
  if (c->started == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "hRenHandle(0x%p) is not start", handle);
    return OXE_V_OK;
  }
  ViEPicture picture;
  picture.type = f->eFormat == OXE_V_IMAGE_I420 ? kViEPictureI420 : kViEPictureJpeg;
  ViEFile* file = OxeFile();
  // Without a render module the decoder draws the window's picture: its
  // last decoded picture is what the window shows.
  int32_t got = -1;
  if (c->module_created != 0) {
    got = file->GetRenderSnapshot(c->stream_id, c->window, picture);
  } else if (c->stream != nullptr) {
    got = OxeCodec()->GetSnapshot(c->stream_id, &picture);
  }
  // `got` is still -1 when there is neither a module nor a stream, so that case ends here too.
  // Zeroing uiDataLen also wipes the capacity: CheckSnapshot refuses a retry with the same block
  // until the caller has set it again.
  if (got != 0 || picture.data == nullptr || picture.size == 0) {
    file->ReleasePictureData(picture);
    OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "<- Render channel(0x%p)  has no picture currently!",
               handle);
    f->uiWidth = 0;
    f->uiHeight = 0;
    f->uiDataLen = 0;
    return OXE_V_ERR_FAILED;
  }
  // A picture of exactly the buffer's size fits. When it is larger the block is left unchanged,
  // and the size needed appears in the trace line alone.
  if (picture.size > f->uiDataLen) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Render channel(0x%p)  input bufsize(%d) < snapShort size(%d)!", handle, f->uiDataLen,
               picture.size);
    file->ReleasePictureData(picture);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (memcpy_s(f->pcData, f->uiDataLen, picture.data, picture.size) != 0) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "memcpy_s failed");
  }
  f->uiWidth = picture.width;
  f->uiHeight = picture.height;
  f->uiDataLen = picture.size;
  file->ReleasePictureData(picture);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u\r\n%-37s%u\r\n%-37s%u", "pstFrame->uiWidth",
             f->uiWidth, "pstFrame->uiHeight", f->uiHeight, "pstFrame->uiDataLen", f->uiDataLen);
  return OXE_V_OK;
}

// OXE_V_Render_SetHighExtAttribute lets two types through, so whatever is not the orientation is
// handled as remain-frame. A third type admitted there needs its own branch here, or it would run
// SetNeedRemainFrame.
int32_t ExtAttributeBody(OxeRenderChannel* c, uint32_t type, bool on) {
  ViERender* render = OxeRender();
  if (type == OXE_V_RENDER_DEV_ORITATION) {
    if (c->module_created == 0) {
      // The decoder draws by itself.
      const int32_t flag = on ? 1 : 0;
      if (OxeCodec()->SetDevOrientation(c->stream_id, flag, flag) != 0) {
        // Read once, ahead of the trace, so that the code logged and the code returned are the
        // same.
        const int32_t error = OxeLastError();
        OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Codec SetDevOrientation faied result=%d",
                   error);
        return error;
      }
      return OXE_V_OK;
    }
    if (render->SetDevOrientation(c->stream_id, c->window, on ? 1 : 0) != 0) {
      const int32_t error = OxeLastError();
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "SetDevOrientation faied result=%d", error);
      return error;
    }
    return OXE_V_OK;
  }
  if (render->SetNeedRemainFrame(c->stream_id, c->window, on) != 0) {
    const int32_t error = OxeLastError();
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "SetNeedRemainFrame faied result=%d", error);
    return error;
  }
  return OXE_V_OK;
}

}  // namespace

// Reads c->params and never writes it, so a failure part way leaves the stored values for a later
// attempt. Frame rate, keep-last-frame and data channel are not sent from here. The X axis is
// passed on as stored: 0 after SetBaseParams, but possibly set in a block kept by
// SetParamsWithoutModule.
int32_t VideoRender_ApplyStoredParams(OXE_V_HANDLE handle, bool caller_fed) {
  OxeRenderChannel* c = Ren(handle);
  ViERender* render = OxeRender();
  const OXE_V_RENDER_PARAMS& p = c->params;
  if (render->MirrorRenderStream(c->stream_id, c->window, p.bMirrorYAxis != 0,
                                 p.bMirrorXAxis != 0, p.bMirrorYAxis != 0) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s Render channel(0x%p) MirrorRenderStream(streamId:%d, bMirrorXAxis:%d, "
               "bMirrorYAxis:%d) failed!\n",
               kRenFailTag, handle, c->stream_id, p.bMirrorXAxis, p.bMirrorYAxis);
    return OxeLastError();
  }
  int32_t mode = 0;
  int32_t type = 0;
  const int32_t converted = ConvertDisplay(p.eDisplayMode, p.renderDataType, &mode, &type);
  if (converted != 0) return converted;
  if (render->SetDisplayMode(c->stream_id, c->window, mode, type) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s Render channel(0x%p) SetDisplayMode(streamId:%d, displayMode:%d) failed!\n",
               kRenFailTag, handle, c->stream_id, mode);
    return OxeLastError();
  }
  if (render->SetRoation(c->stream_id, c->window, static_cast<int32_t>(p.eRotateAngle)) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s Render channel(0x%p) Rotating RenderStream(streamId:%d, eRotateAngle:%d) failed!\n",
               kRenFailTag, handle, c->stream_id, p.eRotateAngle);
    return OxeLastError();
  }
  // Reached when mirroring, display mode and rotation have all been accepted; an earlier failure
  // leaves the window's mark as it was.
  render->SetIsPictureStream(c->window, caller_fed ? 1 : 0);
  return 0;
}

// The decoder channel comes from `stream_id`, not from the record, of which the parameters alone
// are read. The angle is sent before the mode and data type are converted, so a value refused
// there leaves the new angle in force.
int32_t VideoRender_ApplyParamsThroughCodec(const OxeRenderChannel* c, int32_t stream_id,
                                            bool last_error) {
  ViECodec* codec = OxeCodec();
  const OXE_V_RENDER_PARAMS& p = c->params;
  // `text` is used as the trace's format string and must hold exactly one %d, for the code being
  // returned.
  auto refused = [&](const char* text) {
    const int32_t result = last_error ? OxeLastError() : OXE_V_ERR_BAD_PARAM;
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, text, result);
    return result;
  };
  if (codec->SetDisplayOrientation(stream_id, static_cast<int32_t>(p.eRotateAngle)) != 0) {
    return refused("SetDisplayOrientation faied result=%d");
  }
  int32_t mode = 0;
  int32_t result = OXE_Video_DisplayModeConversionTo(static_cast<int32_t>(p.eDisplayMode), &mode);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_Video_DisplayModeConversionTo faied result=%d",
               result);
    return result;
  }
  int32_t type = 0;
  // Converted to refuse an unknown data type; the result goes no further, since the decoder's
  // SetDisplayMode takes the mode alone.
  result = OXE_Video_RenderDataTypeConversionTo(static_cast<int32_t>(p.renderDataType), &type);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "OXE_Video_RenderDataTypeConversionTo faied result=%d", result);
    return result;
  }
  if (codec->SetDisplayMode(stream_id, mode) != 0) return refused("SetDisplayMode faied result=%d");
  if (codec->MirrorRenderStream(stream_id, static_cast<int32_t>(p.bMirrorXAxis),
                                static_cast<int32_t>(p.bMirrorYAxis)) != 0) {
    return refused("MirrorRenderStream faied result=%d");
  }
  return 0;
}

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

// The null test comes ahead of WithRender, so such a call takes no lock and writes no "Fxn IN"
// line. The hold is exclusive because the body changes channel->params in several steps, and a
// GetParams running alongside could copy a half-updated block.
int32_t OXE_V_Render_SetParams(OXE_V_HANDLE hRenHandle, OXE_V_RENDER_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithRender("OXE_V_Render_SetParams", hRenHandle, OxeHold::kExclusive,
                    [&](OxeRenderChannel* channel) {
    const OXE_V_RENDER_PARAMS& p = *pstParams;
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1,
               "%-37s%u\r\n%-37s%u\r\n%-37s%u\r\n%-37s%u\r\n%-37s%u\r\n%-37s%u\r\n%-37s%u\r\n%-37s%u",
               "eDisplayMode", p.eDisplayMode, "bMirrorXAxis", p.bMirrorXAxis, "bMirrorYAxis",
               p.bMirrorYAxis, "eRotateAngle", p.eRotateAngle, "uiFrameRate", p.uiFrameRate,
               "eKeepLastFrame", p.eKeepLastFrame, "renderDataType", p.renderDataType,
               "bDataChannel", p.bDataChannel);
    // Written before the values are judged, so it is 1 after a refused call as well. params_set,
    // in contrast, is written on the module path alone, once SetBaseParams has returned 0.
    channel->params_state = 1;
    if (channel->module_created == 0) return SetParamsWithoutModule(channel, p);
    int32_t result = CheckDisplayParams(p);
    if (result == 0) result = SetBaseParams(hRenHandle, channel, p);
    if (result == 0) channel->params_set = 1;
    return result;
  });
}

// Answers from the stored block without asking the engine, so a shared hold is enough. After a
// SetParams that failed part way it shows the new values of the steps that took and the old values
// of the rest.
int32_t OXE_V_Render_GetParams(OXE_V_HANDLE hRenHandle, OXE_V_RENDER_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithRender("OXE_V_Render_GetParams", hRenHandle, OxeHold::kShared,
                    [&](OxeRenderChannel* channel) {
    *pstParams = channel->params;
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u\r\n%-37s%u\r\n%-37s%u\r\n%-37s%u",
               "eDisplayMode", pstParams->eDisplayMode, "bMirrorXAxis", pstParams->bMirrorXAxis,
               "bMirrorYAxis", pstParams->bMirrorYAxis, "eRotateAngle", pstParams->eRotateAngle);
    return OXE_V_OK;
  });
}

// There is no handle to check, so the frame of WithRender is repeated by hand: enter, lock, work,
// and the closing trace line once the lock is released.
int32_t OXE_V_Render_GetOptimalMode(void) {
  const int32_t entered = OxeFrameEnter("OXE_V_Render_GetOptimalMode");
  if (entered != 0) return entered;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kRender, OxeHold::kShared);
    result = scope.result();
    if (result == 0) {
      const RenderChannelCreators creators = DefaultRenderChannelCreators();
      // A platform that gives no gpuAvailable function counts as having no GPU renderer and gets
      // the GLES answer.
      const bool gpu = creators.gpuAvailable != nullptr && creators.gpuAvailable();
      result = gpu ? kRenderModeGpu : kRenderModeGles;
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%d", "eRenderMode", result);
    }
  }
  Trace::TraceFxnOut("OXE_V_Render_GetOptimalMode");
  return result;
}

int32_t OXE_V_Render_DisplayImage_Ex(OXE_V_HANDLE hRenHandle, OXE_V_IMAGE_FRAME* pstFrame,
                                     void* pExtra) {
  const int32_t checked = CheckImage(pstFrame, pExtra);
  if (checked != 0) return checked;
  return WithRender("OXE_V_Render_DisplayImage_Ex", hRenHandle, OxeHold::kShared,
                    [&](OxeRenderChannel* channel) {
    ReportImageRate(*channel, *pstFrame);
    // CheckImage has let through ARGB and I420 alone, so the other branch is I420. A further
    // format needs a size rule there and a branch here.
    if (pstFrame->eFormat == OXE_V_IMAGE_ARGB) {
      OxeFile()->DisplayImage(channel->window, pstFrame->pcData, pstFrame->uiWidth,
                              pstFrame->uiHeight);
    } else {
      OxeFile()->DisplayYuvImage(channel->window, pstFrame->pcData, pstFrame->uiWidth,
                                 pstFrame->uiHeight);
    }
    return OXE_V_OK;
  });
}

int32_t OXE_V_Render_DisplayImage(OXE_V_HANDLE hRenHandle, OXE_V_IMAGE_FRAME* pstFrame) {
  // Exists to pass the null test on pExtra; OXE_V_Render_DisplayImage_Ex does not read its
  // contents.
  uint8_t extra[64] = {};
  return OXE_V_Render_DisplayImage_Ex(hRenHandle, pstFrame, extra);
}

int32_t OXE_V_Render_GetSnapshot(OXE_V_HANDLE hRenHandle, OXE_V_IMAGE_FRAME* pstFrame) {
  if (pstFrame == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstFrame is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithRender("OXE_V_Render_GetSnapshot", hRenHandle, OxeHold::kExclusive,
                    [&](OxeRenderChannel* channel) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p\r\n%-37s%u\r\n%-37s0x%p\r\n%-37s%u",
               "pstFrame", static_cast<void*>(pstFrame), "eFormat", pstFrame->eFormat, "pcData",
               static_cast<void*>(pstFrame->pcData), "uiDataLen", pstFrame->uiDataLen);
    return SnapshotBody(hRenHandle, channel, pstFrame);
  });
}

int32_t OXE_V_Render_SetHighExtAttribute(OXE_V_HANDLE hRenHandle, uint32_t enType,
                                         void* pInParam) {
  if (enType != OXE_V_RENDER_NEED_REMAIN_FRAME && enType != OXE_V_RENDER_DEV_ORITATION) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s enType is invalid, failed!", "Dfx_0_Bs_Dec");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (pInParam == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pInParam is NULL, failed!", "Dfx_0_Bs_Dec");
    return OXE_V_ERR_BAD_PARAM;
  }
  // One byte is read, before the lock is taken. A caller passing a wider integer is judged by its
  // first byte: on a little-endian machine an int of 256 reads as off.
  const bool on = *static_cast<const uint8_t*>(pInParam) != 0;
  return WithRender("OXE_V_Render_SetHighExtAttribute", hRenHandle, OxeHold::kExclusive,
                    [&](OxeRenderChannel* channel) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u\r\n%-37s%d", "enType", enType, "pInParam",
               on ? 1 : 0);
    return ExtAttributeBody(channel, enType, on);
  });
}

// Does not go through WithRender, which traces unconditionally, so initialisation, lock and handle
// check are repeated here. A change to that frame has to be made here as well.
int32_t OXE_V_Render_GetRenderStatistics(OXE_V_HANDLE hRenHandle,
                                         OXE_V_RENDER_STATISTICS* pstStatistics) {
  static const char* const kName = "OXE_V_Render_GetRenderStatistics";
  if (pstStatistics == nullptr) return OXE_V_ERR_BAD_PARAM;
  // A statistics reader runs every second: its lines are written only while
  // the auto-test log is on.
  const bool traced = OxeAutoTestLog();
  // `traced` is fetched once for the whole call, so the in and out lines stay paired even if the
  // switch changes meanwhile.
  if (traced) Trace::TraceFxnIn(kName);
  int32_t result = OxeEngineInitialized() ? OXE_V_OK : OXE_V_ERR_NOT_INITED;
  if (result == OXE_V_OK) {
    OxeApiScope scope(OxeLock::kRender, OxeHold::kShared);
    result = scope.result();
    if (result == 0 && traced) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-32s0x%p", "hRenHandle", hRenHandle);
    }
    if (result == 0) result = FindRenderbDeletedInVideoEngine(hRenHandle);
    const OxeRenderChannel* c = result == 0 ? Ren(hRenHandle) : nullptr;
    // For a render without a module the answer is OXE_V_OK with *pstStatistics untouched; a caller
    // that wants zeros in that case has to clear the block first.
    if (c != nullptr && c->module_created != 0) {
      ViERender* render = OxeRender();
      pstStatistics->uiIncomingFrameRate = render->GetIncomingFrameRate(c->window, c->stream_id);
      pstStatistics->uiIncomingRenderTime = render->GetIncomingRenderTime(c->window, c->stream_id);
      RenderStatistics block;
      render->GetRenderChrStatics(c->window, c->stream_id, &block);
      memcpy(&pstStatistics->stChr, &block, sizeof(block));
    }
  }
  if (traced) Trace::TraceFxnOut(kName);
  return result;
}

// This and the three functions after it answer before looking at their arguments: no handle check,
// no lock, and an invalid handle gets the same "unsupported" code.
int32_t OXE_V_Render_SetRegion(OXE_V_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t) {
  OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "func used for windows!");
  return OXE_V_ERR_UNSUPPORTED;
}

// The output pointers are not written, so the caller's variables keep what they held.
int32_t OXE_V_Render_GetRegion(OXE_V_HANDLE, uint32_t*, uint32_t*, float*) {
  OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "func used for windows!");
  return OXE_V_ERR_UNSUPPORTED;
}

int32_t OXE_V_Render_SetStartImage(OXE_V_HANDLE, OXE_V_IMAGE_FRAME*) {
  OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "not support on current platform!");
  return OXE_V_ERR_UNSUPPORTED;
}

int32_t OXE_V_Render_SetD3DCacheDeviceNum(uint32_t) {
  OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "only support for Windows platform\n");
  return OXE_V_ERR_UNSUPPORTED;
}

}  // extern "C"
