// The reader of a segmentation model's "version.xml", the small XML-like
// file beside the model: an element named after the platform ("ios") holds
// one named after the model type ("mnn"), which holds "version", "width",
// "height" and "updateTime", each an opening tag, the text and a closing tag.
//
// A text search, not an XML parser: an element is found by the first and
// the last occurrence of its name. The file is outside input, so every cut
// is bounded: a name at the very start of the text or an element too short
// to hold its tags yields nothing, the file is read up to
// kSegmentVersionFileMax bytes, and a width or height that is not a plain
// decimal number reads as 0 (traced).
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_SEGMENT_MODEL_INFO_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_SEGMENT_MODEL_INFO_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace oxe_engine {

constexpr int32_t kSegInfoOk = 0;
constexpr int32_t kSegInfoNullArgument = -1;
constexpr int32_t kSegInfoBadModelPath = -2;
constexpr int32_t kSegInfoNoVersionFile = -3;
constexpr int32_t kSegInfoBadVersionFile = -4;

constexpr char kSegmentModelMarker[] = "segment_model";
constexpr char kSegmentVersionFile[] = "version.xml";
constexpr size_t kSegmentVersionFileMax = 64 * 1024;

class SegmentModelInfo {
 public:
  // Reads the version file of `modelPath` for `modelType`: kSegInfoOk, or
  // one of the negative codes above (traced).
  int32_t Load(const char* modelPath, const std::string& modelType);

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  std::string GetVersion() const;
  std::string GetUpdateTime() const;

  // The element of `name` in `text` with its tags, from the character
  // before its first occurrence to the character after its last; empty
  // (traced) when absent, single or cut at either end of the text.
  static std::string GetChildNode(const std::string& text, const std::string& name);
  // Stores the text of each key's element in `node` (empty when absent).
  void ParseKeys(const std::string& node);

 private:
  std::string Value(const char* key) const;
  int32_t Number(const char* key) const;

  std::string platformNode_ = "ios";
  std::map<std::string, std::string> values_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_SEGMENT_MODEL_INFO_H
