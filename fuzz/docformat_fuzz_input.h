// Shared input wrapping of the document-format fuzz targets: a reading
// archive over a private copy of the fuzzer's bytes (so an overread is a
// sanitizer report, not a read of the fuzzer's buffer tail).
#ifndef FUZZ_DOCFORMAT_FUZZ_INPUT_H
#define FUZZ_DOCFORMAT_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/mcs/muf_archive.h"

class DocformatFuzzInput {
 public:
  DocformatFuzzInput(const uint8_t* data, size_t size)
      : bytes_(data, data + size), ar_(nullptr, 0, 0) {
    DsAttach(&ar_, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }
  CMufArchive* archive() { return &ar_; }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  CMufArchive ar_;
};

constexpr size_t kDocformatFuzzMaxInput = 1 << 20;

#endif  // FUZZ_DOCFORMAT_FUZZ_INPUT_H
