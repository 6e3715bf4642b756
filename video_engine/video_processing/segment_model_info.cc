/*
 * Finds the version file beside a segmentation model, cuts out the platform's element and the
 * model type's element within it, and keeps the text of four keys. Load runs the steps in order:
 * argument and path checks, a bounded read, two nested GetChildNode cuts, then ParseKeys, which
 * fills values_. The getters read that map, so until ParseKeys has run they give empty strings and
 * zeros. A Load that fails returns before ParseKeys and leaves earlier values in place.
 */
#include "video_engine/video_processing/segment_model_info.h"

#include <cstdio>

#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

constexpr const char* kSegmentInfoKeys[] = {"version", "width", "height", "updateTime"};
constexpr size_t kSegmentModelPathMin = 13;
constexpr size_t kSegmentNumberDigitsMax = 9;

#define SEG_INFO_ERROR(function, ...)                                                  \
  ::oxe_engine::Trace::AddMessage(__FILE__, __LINE__, function, kTraceTypeModule, \
                                  kTraceError, -1, __VA_ARGS__)

// The whole file, or false when it cannot be opened; `too_long` when it
// exceeds the bound.
bool ReadVersionFile(const std::string& path, std::string* out, bool* too_long) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    // Tested before the append, so the text stays within the bound: a file of exactly 65536 bytes
    // passes, one byte more sets too_long.
    if (out->size() + n > kSegmentVersionFileMax) {
      *too_long = true;
      break;
    }
    out->append(chunk, n);
  }
  std::fclose(file);
  return true;
}

}  // namespace

int32_t SegmentModelInfo::Load(const char* modelPath, const std::string& modelType) {
  if (modelPath == nullptr) {
    SEG_INFO_ERROR("Load", "model path is nullptr!");
    return kSegInfoNullArgument;
  }
  if (modelType.empty()) {
    SEG_INFO_ERROR("Load", "segmentModelType is nullptr!");
    return kSegInfoNullArgument;
  }
  const std::string path(modelPath);
  // The last marker counts, so a directory that also carries the name does not cut the path short.
  // "/a/segment_model.x" leaves "/a/", and "/a/version.xml" is read.
  const size_t marker = path.rfind(kSegmentModelMarker);
  if (path.size() < kSegmentModelPathMin || marker == std::string::npos) {
    SEG_INFO_ERROR("Load", "model file path is error!");
    return kSegInfoBadModelPath;
  }
  std::string contents;
  bool too_long = false;
  if (!ReadVersionFile(path.substr(0, marker) + kSegmentVersionFile, &contents, &too_long)) {
    SEG_INFO_ERROR("Load", "version file path is error!");
    return kSegInfoNoVersionFile;
  }
  if (contents.empty() || too_long) {
    SEG_INFO_ERROR("Load", "version file Path is error!");
    return kSegInfoBadVersionFile;
  }
  // The type is searched inside the platform's element, so a like-named type elsewhere in the file
  // is not picked up.
  std::string node = GetChildNode(contents, platformNode_);
  if (!node.empty()) node = GetChildNode(node, modelType);
  if (node.empty()) {
    SEG_INFO_ERROR("Load", "GetChildNode failed!");
    return kSegInfoBadVersionFile;
  }
  // A missing key does not fail the load; it is stored empty and overwrites what an earlier load
  // left.
  ParseKeys(node);
  return kSegInfoOk;
}

std::string SegmentModelInfo::GetChildNode(const std::string& text, const std::string& name) {
  if (text.empty()) {
    SEG_INFO_ERROR("GetChildNode", "contents is empty!");
    return std::string();
  }
  if (name.empty()) {
    SEG_INFO_ERROR("GetChildNode", "node is empty!");
    return std::string();
  }
  const size_t first = text.find(name);
  const size_t last = text.rfind(name);
  if (first == std::string::npos) {
    SEG_INFO_ERROR("GetChildNode", "can't find node!");
    return std::string();
  }
  // The element runs from its opening '<' (the character before the first
  // name) to its closing '>' (the character after the last); a name at the
  // very start or end of the text has no room for them.
  const size_t end = last + name.size() + 1;
  if (first == last || first == 0 || end > text.size()) {
    SEG_INFO_ERROR("GetChildNode", "node is empty!");
    return std::string();
  }
  return text.substr(first - 1, end - (first - 1));
}

void SegmentModelInfo::ParseKeys(const std::string& node) {
  for (const char* key : kSegmentInfoKeys) {
    const std::string child = GetChildNode(node, key);
    // For "<version>1.0</version>" the child has 22 characters, open is 9 and close 10, which
    // leaves the 3 characters "1.0".
    const size_t open = std::string(key).size() + 2;   // "<key>"
    const size_t close = std::string(key).size() + 3;  // "</key>"
    values_[key] = child.size() >= open + close
                       ? child.substr(open, child.size() - open - close)
                       : std::string();
  }
}

std::string SegmentModelInfo::Value(const char* key) const {
  // Uses find because operator[] would insert the key and is not allowed on a const map.
  const auto it = values_.find(key);
  return it != values_.end() ? it->second : std::string();
}

int32_t SegmentModelInfo::Number(const char* key) const {
  const std::string text = Value(key);
  if (text.empty()) return 0;
  int32_t value = 0;
  for (char c : text) {
    // Nine digits reach at most 999999999, which fits an int32_t, so the sum below cannot
    // overflow. A sign, a blank or a tenth digit gives 0.
    if (c < '0' || c > '9' || text.size() > kSegmentNumberDigitsMax) {
      SEG_INFO_ERROR("GetNumber", "%s is not a decimal number", key);
      return 0;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

int32_t SegmentModelInfo::GetWidth() const { return Number("width"); }
int32_t SegmentModelInfo::GetHeight() const { return Number("height"); }
std::string SegmentModelInfo::GetVersion() const { return Value("version"); }
std::string SegmentModelInfo::GetUpdateTime() const { return Value("updateTime"); }

}  // namespace oxe_engine
