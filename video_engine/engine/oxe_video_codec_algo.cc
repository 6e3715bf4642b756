// The engine's codec list (OXE_V_Engine_GetCodecCount / EnumCodec), its
// video algorithms (ability, resources, information) and the small
// engine-wide switches (optimal flow, external codec engine). Every
// function runs the interface frame: "Fxn IN", the initialised test, the
// engine lock shared with the family lock the function names, "Fxn Out".
#include <cstring>

#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_processing/video_processing_module.h"

namespace oxe_engine {

namespace {

// Answers callers' questions about codecs and video algorithms by translating between the public
// records and the engine's internal ones. On the codec path, BuildCodecList fills one shared list
// of internal codec numbers, and a caller's index is a position in that list, which
// GetCodecFromInnerEngine turns into a codec record and ConvertCodec into the public form. Callers
// ask for the count first and then enumerate below it, since asking for the count is what
// refreshes the list. On the algorithm path, requests are copied or rebuilt into module records
// and handed to VideoProcessingModule while the algorithm lock is held.
constexpr uint32_t kCodecListMax = 9;
// A single bit in the answer of IsSupportHardCodec, so the answer is masked and not compared with
// zero: 0x101 passes, 0x001 does not.
constexpr int32_t kHardCodecCapable = 0x100;
constexpr uint32_t kAlgoBackground = 2;
constexpr uint32_t kAlgoQualityAssessment = 8;
// Bits 5, 6 and 7 of uiBPAbilityMask. At least one must be set for background processing to be
// accepted, so 0x20 passes and 0x1F is refused.
constexpr uint32_t kBackgroundInferModes = 0xE0;

// Interface codec type of each internal codec kind 1 to 19; 0: none.
constexpr uint32_t kCodecTypeOfKind[20] = {0,    1000, 1001, 1020, 0,    0,    1030,
                                           1031, 1032, 2000, 2001, 2002, 2003, 2032,
                                           2020, 0,    2030, 2031, 0,    2033};

// The interface type of an internal kind; 0xF00001 (type 1000) for a kind
// without one.
int32_t CodecTypeOfKind(int32_t kind, uint32_t* type) {
  // The range test must come before the table read, because kind comes from a codec record and the
  // table has just 20 slots. Kind 7 gives 1031; kind 4 is in range but holds 0, so it fails like
  // kind 25 does. The type is written on both paths, so a caller never reads it unset.
  if (kind >= 1 && kind <= 19 && kCodecTypeOfKind[kind] != 0) {
    *type = kCodecTypeOfKind[kind];
    return OXE_V_OK;
  }
  *type = 1000;
  return OXE_V_ERR_BAD_PARAM;
}

void AppendCodec(OxeCodecList& list, uint32_t number) {
  // A number that does not fit is dropped without a sign. The bound equals the most BuildCodecList
  // can append, 2 + 2 + 1 + 1 + 2 + 1 = 9, so a new entry there needs a larger bound and room in
  // the list's array.
  if (list.count < kCodecListMax) list.numbers[list.count++] = number;
}

// Rebuilds the list from the switches and the codec facet's answers.
uint32_t BuildCodecList() {
  OxeCodecList& list = OxeCodecs();
  // Resetting the count is enough to empty the list, since readers stop at count and old numbers
  // beyond it are never read.
  list.count = 0;
  ViECodec* codec = OxeCodec();
  // The order of these tests fixes the public index of each codec, and the numbers come out
  // ascending. With switches 0 and 2 on and the rest off, the list starts 0, 5, 8, 13, so index 2
  // means internal codec 8; with switch 0 off, index 0 means 8.
  if (OxeCodecSwitch(0) != 0) {
    AppendCodec(list, 0);
    AppendCodec(list, 5);
  }
  if (OxeCodecSwitch(2) != 0) {
    AppendCodec(list, 8);
    AppendCodec(list, 13);
  }
  // Needs both the switch and the facet's consent. The null test must stay ahead of the call, as
  // the facet can be absent.
  if (OxeCodecSwitch(1) != 0 && codec != nullptr && codec->IsSupportH265Scc()) {
    AppendCodec(list, 23);
  }
  if (OxeCodecSwitch(3) != 0) AppendCodec(list, 24);
  // Without a facet no hardware entry can be confirmed, so the list then holds at most the five
  // numbers that depend on switches alone: 0, 5, 8, 13 and 24.
  if (codec != nullptr) {
    if ((codec->IsSupportHardCodec(0) & kHardCodecCapable) != 0) {
      AppendCodec(list, 27);
      AppendCodec(list, 28);
    }
    if ((codec->IsSupportHardCodec(1) & kHardCodecCapable) != 0) AppendCodec(list, 29);
  }
  return list.count;
}

// This and IsH265Type decide which member of codecSpecific ConvertCodec reads. A type added to the
// kind table must also be added to one of them, or its conversion fails.
bool IsH264Type(uint32_t type) {
  switch (type) {
    case 1000: case 1001: case 1020: case 2000: case 2001: case 2002: case 2003: case 2020:
      return true;
    default:
      return false;
  }
}

bool IsH265Type(uint32_t type) {
  switch (type) {
    case 1030: case 1031: case 1032: case 2030: case 2031: case 2032:
      return true;
    default:
      return false;
  }
}

// The interface record of one codec record; 0xF00001 for a kind the
// interface has no type for or whose type has no size limits.
int32_t ConvertCodec(const VideoCodec& codec, OXE_V_CODEC_CAPABILITY* out) {
  // The record is filled with the general values first and the size is then replaced by the limits
  // of the codec family. A failure therefore still leaves values in the output, so callers must go
  // by the return code. Kind 6 becomes type 1030 and takes its size from the H265 limits; kind 19
  // becomes 2033, which belongs to neither family, and ends in the error branch.
  uint32_t type = 0;
  int32_t result = CodecTypeOfKind(codec.codecType, &type);
  out->eCodecType = type;
  out->uiMaxWidth = codec.width;
  out->uiMaxHeight = codec.height;
  out->uiMaxFps = codec.maxFramerate;
  out->uiMaxHierarchicalLayer = codec.uiMaxHierarchicalLayer;
  out->uiReserved = 0;
  out->ulReserved = 0;
  // Must return before the family tests: a kind without a type carries the substitute 1000, which
  // IsH264Type would accept, and the H264 limits would be read for a codec that is not known to
  // have them.
  if (result != OXE_V_OK) return result;
  if (IsH264Type(type)) {
    out->uiMaxWidth = codec.codecSpecific.H264.usMaxWidth;
    out->uiMaxHeight = codec.codecSpecific.H264.usMaxHeight;
  } else if (IsH265Type(type)) {
    out->uiMaxWidth = codec.codecSpecific.H265.usMaxWidth;
    out->uiMaxHeight = codec.codecSpecific.H265.usMaxHeight;
  } else {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Convert internal codec capabilty to interface failed!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return OXE_V_OK;
}

int32_t GetCodecFromInnerEngine(uint32_t index, OXE_V_CODEC_CAPABILITY* out) {
  OxeCodecList& list = OxeCodecs();
  // Builds the list just when it is empty, so an enumeration without an earlier count call works
  // too. A filled list is used as it stands, which keeps indexes steady between two count calls; a
  // changed switch does not show here until the list is built again.
  if (list.count == 0) BuildCodecList();
  // Still empty after a build means that no switch and no hardware answer contributed an entry.
  if (list.count == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiCodecNum(%d)!", static_cast<int32_t>(list.count));
    return OXE_V_ERR_BAD_PARAM;
  }
  // Valid indexes run from 0 to count - 1. With four entries, index 3 is the last one accepted and
  // 4 is refused before the array is read.
  if (index >= list.count) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Codec index(%u) >= total codec num(%u)!", index,
               list.count);
    return OXE_V_ERR_BAD_PARAM;
  }
  VideoCodec codec;
  // Cleared before the facet fills it, so a field the facet leaves alone does not carry stack
  // contents into the public record.
  ClearVideoCodec(&codec);
  ViECodec* facet = OxeCodec();
  if (facet == nullptr || facet->GetCodec(static_cast<int32_t>(list.numbers[index]), &codec) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "GetCodec(uiCodecIndex[%d]) failed!",
               static_cast<int32_t>(list.numbers[index]));
    return OxeLastError();
  }
  return ConvertCodec(codec, out);
}

// The frame's opening: "Fxn IN", then the locks with the test under them.
// Returns 0 with the scope held, or the code to answer.
int32_t Enter(const char* name, OxeApiScope& scope) {
  // The scope has already tried for its locks when it arrives here, and this step just reads the
  // outcome. On failure it also writes the closing trace, so the caller has to return at once and
  // must not trace again. On success the locks last as long as the caller's local scope object.
  if (scope.result() != OXE_V_OK) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
    Trace::TraceFxnOut(name);
  }
  return scope.result();
}

// Copies a canonical form of `path` into `destination` (its size).
bool CanonicalInto(char* destination, size_t size, const char* path) {
  char canonical[1024] = {};
  // Resolving into a local buffer keeps the destination untouched when the path cannot be resolved
  // or is too long.
  if (OXE_RealPath(canonical, sizeof(canonical), path) != 0) return false;
  const size_t length = strnlen(canonical, sizeof(canonical));
  // The terminator needs a byte as well, so a 512-byte field takes at most 511 characters. A
  // longer path is refused and not cut, since a cut path would name another directory.
  if (length >= size) return false;
  std::memcpy(destination, canonical, length + 1);
  return true;
}

// A caller's directory field, terminated within the field.
void TerminatedCopy(char* destination, const char* source, size_t size) {
  // Copies the whole field, not just the string, so source must have size readable bytes and size
  // must be at least 1. A field filled to the end without a terminator loses its last character,
  // which lets later string calls stop inside the buffer.
  std::memcpy(destination, source, size);
  destination[size - 1] = '\0';
}

// Directories are logged by length, not by content. The strnlen bounds match the field sizes, so
// an unterminated field is measured as full and not read past its end; a bound has to change
// together with its field.
void TraceAlgoInitRecord(const OXE_V_ALGO_INIT_PARAMS& p) {
  Trace::TraceApiIn(1, "%-37s%u", "uiAlgoMask", p.uiAlgoMask);
  Trace::TraceApiIn(0, "%-37s%u", "uiSRAbilityMask", p.uiSRAbilityMask);
  Trace::TraceApiIn(0, "%-37s%u", "pszSRModelDirectory",
                    static_cast<uint32_t>(strnlen(p.pszSRModelDirectory, 472)));
  Trace::TraceApiIn(0, "%-37s%u", "uiMaxSupportSRCnt", p.uiMaxSupportSRCnt);
  Trace::TraceApiIn(0, "%-37s%u", "uiBPAbilityMask", p.uiBPAbilityMask);
  Trace::TraceApiIn(0, "%-37s%u", "pszBPModelDirectory",
                    static_cast<uint32_t>(strnlen(p.pszBPModelDirectory, 512)));
  Trace::TraceApiIn(0, "%-37s%u", "pszSegProcDirectory",
                    static_cast<uint32_t>(strnlen(p.pszSegProcDirectory, 512)));
  Trace::TraceApiIn(0, "%-37s%u", "pszSegDumpDirectory",
                    static_cast<uint32_t>(strnlen(p.pszSegDumpDirectory, 512)));
  Trace::TraceApiIn(0, "%-37s%u", "pszVqaModelDirectory",
                    static_cast<uint32_t>(strnlen(p.pszVqaModelDirectory, 472)));
}

// The module's record from the caller's: the mask, the accepted ability
// and the canonical directories of the algorithms asked for. 0, or the code
// to answer (nothing reaches the module then).
int32_t BuildAlgoRecord(const OXE_V_ALGO_INIT_PARAMS& in, AlgoInitParams* out) {
  // Zeroing first means that directories and masks of algorithms not asked for reach the module as
  // zeros, and not as whatever the caller left in them.
  std::memset(out, 0, sizeof(*out));
  out->uiAlgoMask = in.uiAlgoMask;
  // The mask bits are independent: a mask of 10 runs both this block and the quality assessment
  // block, while a mask of 8 skips the background checks and ignores its directories.
  if ((in.uiAlgoMask & kAlgoBackground) != 0) {
    // Checked before the paths, so a request with both a bad mode and a bad directory answers
    // OXE_V_ERR_INFER_MODE.
    if ((in.uiBPAbilityMask & kBackgroundInferModes) == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Unsupported BP infer mode.");
      return OXE_V_ERR_INFER_MODE;
    }
    out->uiBPAbilityMask = in.uiBPAbilityMask;
    char model[512];
    char dump[512];
    // The caller's fields need not be terminated, whereas path resolution expects a C string, so
    // the copies come first.
    TerminatedCopy(model, in.pszBPModelDirectory, sizeof(model));
    TerminatedCopy(dump, in.pszSegDumpDirectory, sizeof(dump));
    // Both directories must resolve, the dump directory included, even if the caller means to use
    // just the model. The first failure ends the request.
    if (!CanonicalInto(out->pszBPModelDirectory, sizeof(out->pszBPModelDirectory), model) ||
        !CanonicalInto(out->pszSegDumpDirectory, sizeof(out->pszSegDumpDirectory), dump)) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "CheckPath(BackgroundProcess) failed.");
      return OXE_V_ERR_BAD_PARAM;
    }
  }
  if ((in.uiAlgoMask & kAlgoQualityAssessment) != 0) {
    char vqa[472];
    TerminatedCopy(vqa, in.pszVqaModelDirectory, sizeof(vqa));
    if (!CanonicalInto(out->pszVqaModelDirectory, sizeof(out->pszVqaModelDirectory), vqa)) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "CheckPath(VQA) failed.");
      return OXE_V_ERR_BAD_PARAM;
    }
  }
  return OXE_V_OK;
}

// The ability and info calls copy these records whole with memcpy, so unequal sizes would read or
// write past one of them. Size alone does not prove equal field order; a field moved or retyped in
// one record needs the same change in the other.
static_assert(sizeof(AlgoAbility) == sizeof(OXE_V_ALGO_ABILITY), "one layout");
static_assert(sizeof(AlgoInfo) == sizeof(OXE_V_ALGO_INFO), "one layout");

}  // namespace

}  // namespace oxe_engine

using namespace oxe_engine;

// Every successful call builds the list afresh, which is why the exclusive hold is taken. Indexes
// a caller kept from an earlier count may then point at other codecs.
extern "C" int32_t OXE_V_Engine_GetCodecCount(uint32_t* puiCount) {
  const char* name = "OXE_V_Engine_GetCodecCount";
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) return entered;
  OxeApiScope scope(OxeLock::kEncoder, OxeHold::kExclusive);
  if (Enter(name, scope) != OXE_V_OK) return scope.result();
  if (puiCount == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "puiCount is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  *puiCount = BuildCodecList();
  Trace::TraceApiOut(1, "%-37s%u", "*puiCount", *puiCount);
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

extern "C" int32_t OXE_V_Engine_EnumCodec(uint32_t uiIndex, OXE_V_CODEC_CAPABILITY* pstCodec) {
  const char* name = "OXE_V_Engine_EnumCodec";
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) return entered;
  OxeApiScope scope(OxeLock::kEncoder, OxeHold::kShared);
  if (Enter(name, scope) != OXE_V_OK) return scope.result();
  if (pstCodec == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstCodec is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  Trace::TraceApiIn(1, "%-37s%u", "uiIndex", uiIndex);
  Trace::TraceApiIn(0, "%-37s%p", "pstCodec", static_cast<void*>(pstCodec));
  // The result is traced and returned unchanged, so the caller can tell a bad index from a failure
  // reported by the codec facet.
  const int32_t result = GetCodecFromInnerEngine(uiIndex, pstCodec);
  if (result != OXE_V_OK) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "GetCodecFromInnerEngine fail!");
    return result;
  }
  Trace::TraceApiOut(1, "%-37s%u", "eCodecType", pstCodec->eCodecType);
  Trace::TraceApiOut(0, "%-37s%u", "uiMaxFps", pstCodec->uiMaxFps);
  Trace::TraceApiOut(0, "%-37s%u", "uiMaxHeight", pstCodec->uiMaxHeight);
  Trace::TraceApiOut(0, "%-37s%u", "uiMaxWidth", pstCodec->uiMaxWidth);
  Trace::TraceApiOut(0, "%-37s%u", "uiMaxHierarchicalLayer", pstCodec->uiMaxHierarchicalLayer);
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

extern "C" int32_t OXE_V_Engine_GetAlgoAbility(OXE_V_ALGO_ABILITY* pstAlgoAbility) {
  const char* name = "OXE_V_Engine_GetAlgoAbility";
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) return entered;
  OxeApiScope scope(OxeLock::kAlgorithm, OxeHold::kExclusive);
  if (Enter(name, scope) != OXE_V_OK) return scope.result();
  if (pstAlgoAbility == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstAlgoAbility is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  Trace::TraceApiIn(1, "%-37s%u", "uiAlgoMask", pstAlgoAbility->uiAlgoMask);
  AlgoAbility ability;
  // The record goes in as well as out: the caller's uiAlgoMask travels to the module with it, so
  // the caller must set the record before the call. The module works on a local copy, which is
  // copied back afterwards.
  std::memcpy(&ability, pstAlgoAbility, sizeof(ability));
  VideoProcessingModule::GetAlgoAbility(&ability);
  std::memcpy(pstAlgoAbility, &ability, sizeof(ability));
  Trace::TraceApiOut(1, "%-37s%u", "uiAlgoMask", ability.uiAlgoMask);
  Trace::TraceApiOut(0, "%-37s%u", "uiSuperResolutionAbilityMask",
                     ability.uiSuperResolutionAbilityMask);
  Trace::TraceApiOut(0, "%-37s%u", "uiBackgroundProcessAbilityMask",
                     ability.uiBackgroundProcessAbilityMask);
  Trace::TraceApiOut(0, "%-37s%u", "uiGestureControlAbilityMask",
                     ability.uiGestureControlAbilityMask);
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

extern "C" int32_t OXE_V_Engine_AlgoInit(OXE_V_ALGO_INIT_PARAMS* pstAlgoInitParams) {
  const char* name = "OXE_V_Engine_AlgoInit";
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) return entered;
  OxeApiScope scope(OxeLock::kAlgorithm, OxeHold::kExclusive);
  if (Enter(name, scope) != OXE_V_OK) return scope.result();
  if (pstAlgoInitParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstAlgoInitParams is NULL.");
    return OXE_V_ERR_BAD_PARAM;
  }
  TraceAlgoInitRecord(*pstAlgoInitParams);
  AlgoInitParams record;
  // The record is complete before the module is called, so a refused mode or path loads nothing.
  // It lives on this stack frame and ends with the call.
  const int32_t built = BuildAlgoRecord(*pstAlgoInitParams, &record);
  if (built != OXE_V_OK) return built;
  const int32_t result = VideoProcessingModule::LoadAlgoCommonResources(&record);
  Trace::TraceFxnOut(name);
  return result;
}

extern "C" int32_t OXE_V_Engine_AlgoUninit(uint32_t uiAlgoMask) {
  const char* name = "OXE_V_Engine_AlgoUninit";
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) return entered;
  OxeApiScope scope(OxeLock::kAlgorithm, OxeHold::kExclusive);
  if (Enter(name, scope) != OXE_V_OK) return scope.result();
  Trace::TraceApiIn(1, "%-37s%u", "uiAlgoMask", uiAlgoMask);
  // Whatever non-zero code the module gives is reduced to OXE_V_ERR_FAILED; the detail does not
  // reach the caller.
  if (VideoProcessingModule::AlgoUninit(uiAlgoMask) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uninit err!");
    return OXE_V_ERR_FAILED;
  }
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

// Failures answer 1, not an interface code.
extern "C" int32_t OXE_V_Engine_GetAlgoInfo(OXE_V_ALGO_INFO* pstAlgoInfo) {
  // Stands in for the codes of the frame and the null test. The module's own result is passed on
  // unchanged further down.
  constexpr int32_t kAlgoInfoFailed = 1;
  const char* name = "OXE_V_Engine_GetAlgoInfo";
  if (OxeFrameEnter(name) != OXE_V_OK) return kAlgoInfoFailed;
  OxeApiScope scope(OxeLock::kAlgorithm, OxeHold::kExclusive);
  if (Enter(name, scope) != OXE_V_OK) return kAlgoInfoFailed;
  if (pstAlgoInfo == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstAlgoInfo is NULL.");
    return kAlgoInfoFailed;
  }
  Trace::TraceApiIn(1, "%-37s%u", "uiAlgoMask", pstAlgoInfo->uiAlgoMask);
  AlgoInfo info;
  std::memcpy(&info, pstAlgoInfo, sizeof(info));
  const int32_t result = VideoProcessingModule::GetAlgoInfo(&info);
  // Copied back whatever the result is, so the caller's record can change even when the call
  // reports a failure.
  std::memcpy(pstAlgoInfo, &info, sizeof(info));
  Trace::TraceFxnOut(name);
  return result;
}

// Runs outside the frame: no engine lock and no initialised test. Any non-zero value counts as on
// and reaches the device as 1. Without a Metal device the setting is dropped and the answer is
// still OXE_V_OK.
extern "C" int32_t OXE_V_Engine_SetOptimalFlowEnable(int32_t bEnableOptimalFlow) {
  Trace::TraceApiIn(1, "%-37s%d", "bEnableOptimalFlow", bEnableOptimalFlow);
  MetalDevice* device = MetalDevice::Instance();
  if (device != nullptr) device->SetOptimalFlowEnabled(bEnableOptimalFlow != 0 ? 1 : 0);
  return OXE_V_OK;
}

// The external engine is only logged: this platform's codecs are its own.
extern "C" int32_t OXE_V_Engine_RegisterCodecEngine(void* extCodecEngine) {
  const char* name = "OXE_V_Engine_RegisterCodecEngine";
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) return entered;
  // Tested ahead of the scope, so a null pointer is refused without taking the locks.
  if (extCodecEngine == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "extCodecEngine is NULL");
    return OXE_V_ERR_BAD_PARAM;
  }
  OxeApiScope scope(OxeLock::kEncoder, OxeHold::kExclusive);
  if (Enter(name, scope) != OXE_V_OK) return scope.result();
  Trace::TraceApiIn(1, "%-37s%p", "extCodecEngine", extCodecEngine);
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

// Registration keeps no pointer, so there is nothing to release here. The call still goes through
// the locks and the initialised test, so it fails before initialisation as its counterpart does.
extern "C" int32_t OXE_V_Engine_UnRegisterCodecEngine(void) {
  const char* name = "OXE_V_Engine_UnRegisterCodecEngine";
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) return entered;
  OxeApiScope scope(OxeLock::kEncoder, OxeHold::kExclusive);
  if (Enter(name, scope) != OXE_V_OK) return scope.result();
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}
