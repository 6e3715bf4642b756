// The engine's external configuration (OXE_V_Engine_ExternalConfig): a JSON
// document from the application's server with device lists and the
// operations-report switch. The text is untrusted: lists are bounded, a key
// of the wrong type is skipped, an element of the wrong type is skipped, and
// nothing the JSON reader raises leaves this function.
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "video_engine/engine/blacklist_impl.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

// Takes a JSON text, parses it and hands each recognised key to the setter that owns the matching
// setting. ExternalConfig checks the engine state and catches exceptions, ParseConfig produces the
// tree, and ApplyConfig walks the keys with the help of the list readers. Each key stands alone: a
// missing one leaves its setting as it was, while an empty array does reach the setter and
// replaces the list with an empty one. Two small platform calls at the end share none of this
// path.
constexpr Json::ArrayIndex kConfigMaxElements = 100;

// The strings among the first 100 elements of `array`, in order.
std::vector<std::string> ReadStrings(const Json::Value& array) {
  std::vector<std::string> strings;
  // The bound counts elements looked at, not strings kept. With 150 elements of which the first 10
  // are numbers, 90 strings come back and elements 100 to 149 are never visited.
  const Json::ArrayIndex n = std::min(array.size(), kConfigMaxElements);
  for (Json::ArrayIndex i = 0; i < n; ++i) {
    if (array[i].isString()) strings.push_back(array[i].asString());
  }
  return strings;
}

bool ReadWhitelistEntry(const Json::Value& element, WhitelistEntry* entry) {
  // Must come first, because looking up a key in a value that is neither an object nor null makes
  // JsonCpp raise an error, which would end the whole configuration and not just this element.
  if (!element.isObject()) return false;
  const Json::Value& relation = element["relation"];
  const Json::Value& driver = element["driver"];
  const Json::Value& platform = element["platform"];
  const Json::Value& version = element["version"];
  // A missing key reads as null and fails its type test, so all four keys are required. The
  // version size is tested before its elements are read. One string sets the minimum and leaves
  // the maximum empty, two set both, and none or three reject the entry.
  if (!relation.isString() || !driver.isString() || !platform.isInt() || !version.isArray() ||
      version.size() < 1 || version.size() > 2 || !version[0].isString() ||
      (version.size() == 2 && !version[1].isString())) {
    return false;
  }
  entry->relation = WhitelistRelationOf(relation.asString());
  entry->platform = platform.asInt();
  entry->driver = driver.asString();
  entry->minVersion = version[0].asString();
  entry->maxVersion = version.size() == 2 ? version[1].asString() : std::string();
  // The fields are already written when this last check runs, so the entry may be used only if the
  // answer is true.
  return IsValidWhitelistEntry(*entry);
}

std::vector<WhitelistEntry> ReadWhitelist(const Json::Value& array) {
  std::vector<WhitelistEntry> entries;
  const Json::ArrayIndex n = std::min(array.size(), kConfigMaxElements);
  for (Json::ArrayIndex i = 0; i < n; ++i) {
    WhitelistEntry entry;
    // A rejected entry is left out and the rest still count, so one bad element does not cost the
    // whole list.
    if (ReadWhitelistEntry(array[i], &entry)) entries.push_back(entry);
  }
  return entries;
}

bool ParseConfig(const char* text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The end is found with strlen, so the text must be terminated; the length the caller passes
  // plays no part in parsing.
  const char* end = text + strlen(text);
  // A text that is just null parses well but holds nothing to apply, so it is answered as a parse
  // failure.
  return reader->parse(text, end, root, &errors) && !root->isNull();
}

void ApplyConfig(const Json::Value& root) {
  // Guards the key lookups below. A top-level array such as [] is valid JSON, so it changes
  // nothing and the call still succeeds.
  if (!root.isObject()) return;
  ViECodec* codec = OxeCodec();
  const Json::Value& h264 = root["h264HardBlackList"];
  // Without a codec facet the two hardware lists are passed over without an error, and the
  // remaining keys are still applied.
  if (h264.isArray() && codec != nullptr) codec->SetH264HardCodecBlacklist(ReadStrings(h264));
  const Json::Value& h265 = root["h265HardBlackList"];
  if (h265.isArray() && codec != nullptr) codec->SetH265HardCodecBlacklist(ReadStrings(h265));
  const Json::Value& scc = root["h265SccBlackList"];
  if (scc.isArray()) SetH265SccBlacklist(ReadStrings(scc));
  const Json::Value& assembler = root["h264AssemblerBlackList"];
  if (assembler.isArray()) {
    // Read once and given to both setters, so the two lists cannot differ.
    const std::vector<std::string> list = ReadStrings(assembler);
    SetH264AssemblerBlacklist(list);
    SetAssemblerBlacklist(list);
  }
  // The OpenVINO device lists have no effect on this platform; they are
  // read so that a malformed one is refused like the others.
  (void)ReadStrings(root["openvinoGpuBlackList"]);
  (void)ReadStrings(root["openvinoNpuBlackList"]);
  const Json::Value& white = root["h265HardDecWhiteList"];
  if (white.isArray()) SetH265HardDecodeWhitelist(ReadWhitelist(white));
  const Json::Value& ops = root["enableOpsUpload"];
  // Takes true or false alone; a number such as 1 is not a boolean here and leaves the switch
  // unchanged.
  if (ops.isBool()) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "enableOpsUpload:%d", ops.asBool() ? 1 : 0);
    SetOpsReportEnabled(ops.asBool());
  }
}

}  // namespace

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" int32_t OXE_V_Engine_ExternalConfig(const char* configs, uint32_t configsLength) {
  const char* name = "OXE_V_Engine_ExternalConfig";
  // Answered before the frame opens, so a null text leaves no trace entry.
  if (configs == nullptr) {
    return OXE_V_ERR_FAILED;
  }
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) {
    return entered;
  }
  OxeApiScope scope(OxeLock::kNone, OxeHold::kShared);
  if (scope.result() != OXE_V_OK) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
    Trace::TraceFxnOut(name);
    return scope.result();
  }
  Trace::TraceApiIn(1, "%-37s%u", "configsLenth", configsLength);
  // JsonCpp reports misuse and too deep nesting by throwing, and an exception must not cross the C
  // interface. Keys applied before the throw keep their new values.
  try {
    Json::Value root;
    if (!ParseConfig(configs, &root)) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "reader parse error.");
      return OXE_V_ERR_FAILED;
    }
    ApplyConfig(root);
  } catch (...) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Config crash");
    return OXE_V_ERR_FAILED;
  }
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

// Passes the mode on without an initialised test or a scope, and answers OXE_V_OK whatever the
// value.
extern "C" int32_t OXE_V_Engine_SetCameraMode(int32_t mode) {
  Trace::TraceFxnIn("OXE_V_Engine_SetCameraMode");
  Trace::TraceApiIn(1, "%-37s%d", "cameraMode", mode);
  OxeSetCameraMode(mode);
  Trace::TraceFxnOut("OXE_V_Engine_SetCameraMode");
  return OXE_V_OK;
}

// Kept so that callers shared between platforms still link; the argument is ignored and the answer
// is the same on every call.
extern "C" int32_t OXE_V_Engine_SetAndroidObjects(void*) {
  OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
             "OXE_VideoEngine_SetAndroidObjects is only support ANDROID !");
  return OXE_V_ERR_UNSUPPORTED;
}
