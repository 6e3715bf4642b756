// Shared set-up of the fuzz targets of received model pieces: a fresh
// document model per input holding one document (kModelFuzzDocId) with one
// page (kModelFuzzPageId), and the input split into the registry key under
// which the piece was found (u32), option bits (u8) and the piece itself.
// Every target applies the piece twice (new, then the update or refusal
// paths) and writes back what the model then holds.
#ifndef FUZZ_DOCFORMAT_MODEL_FUZZ_H
#define FUZZ_DOCFORMAT_MODEL_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dataconf/docformat/ds_format.h"
#include "fuzz/docformat_fuzz_input.h"

constexpr uint32_t kModelFuzzDocId = 0x00C0FFEE;
constexpr uint32_t kModelFuzzPageId = 1;
constexpr size_t kModelFuzzPrefix = 5;
// Option bits.
constexpr uint8_t kModelFuzzOwnPlace = 0x01;  // annotation flags bit 0
constexpr uint8_t kModelFuzzReload = 0x02;    // bReloadAnnot
constexpr uint8_t kModelFuzzCurrent = 0x04;   // the page is the current one
constexpr uint8_t kModelFuzzUserGone = 0x08;  // IsAnnoUserValid answers false

// A receiver that takes every report and answers the user check as told.
class ModelFuzzCB : public IDsFormatCB {
 public:
  void OnDocDelete(uint32_t) override {}
  void OnPageDelete(uint32_t, uint32_t) override {}
  void OnSurfaceDataNotify(uint32_t, uint32_t, const uint8_t*, int32_t, int32_t, uint32_t) override {}
  void Reserved5() override {}
  void OnCurrentPageChange(uint32_t, uint32_t) override {}
  void OnNewAnnot(uint64_t, uint32_t, uint32_t, const uint32_t*, uint32_t) override {}
  void OnAnnotsEdit(uint64_t, uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t) override {}
  void OnAnnotsDelete(uint64_t, uint32_t, uint32_t, const uint32_t*, uint32_t) override {}
  void OnViewChange(uint32_t, uint16_t, float) override {}
  void OnPageOrgChange(uint32_t, uint32_t, DsPoint) override {}
  void OnPageRotate(uint32_t, uint32_t, uint8_t) override {}
  void OnPageBgColor(uint32_t, uint32_t, uint32_t) override {}
  void OnDocPageSize(uint32_t, int32_t, int32_t, uint32_t) override {}
  bool IsAnnoUserValid(uint64_t) override { return userValid; }
  void OnPageHeaderUpdate(uint32_t, uint32_t, uint32_t) override {}
  void OnAnnoGetUserName(void*, void*) override {}
  void OnAnnoAddAnnotNameDisPlay(AnnotNameInfo*) override {}
  bool userValid = true;
};

class ModelFuzz {
 public:
  ModelFuzz(const uint8_t* data, size_t size)
      : input_(size > kModelFuzzPrefix ? data + kModelFuzzPrefix : data,
               size > kModelFuzzPrefix ? size - kModelFuzzPrefix : 0) {
    if (size >= kModelFuzzPrefix) {
      std::memcpy(&key_, data, sizeof(key_));
      options_ = data[4];
    }
    callback_.userValid = (options_ & kModelFuzzUserGone) == 0;
    format_ = static_cast<CDsFormat*>(CreateDsFormat(&callback_, 7, 0xFF0000FF, 100, false, false, true));
    if (format_ == nullptr) return;
    const uint32_t doc = format_->NewDoc(1, true, false);
    CDsDoc* created = format_->FindDoc(doc);
    if (created == nullptr) return;
    created->m_DocHeader.m_dwDocID = kModelFuzzDocId;
    (void)format_->NewPage(kModelFuzzDocId, 9000, 6300);
    if ((options_ & kModelFuzzCurrent) != 0) (void)format_->SetCurrentPage(kModelFuzzDocId, kModelFuzzPageId);
    format_->m_bDisplayAnnoName = true;
    format_->m_myUserNo = 1;
  }
  ~ModelFuzz() {
    if (format_ != nullptr) DestroyDsFormat(format_);
  }
  ModelFuzz(const ModelFuzz&) = delete;
  ModelFuzz& operator=(const ModelFuzz&) = delete;

  bool ready() const { return format_ != nullptr && format_->FindDoc(kModelFuzzDocId) != nullptr; }
  CDsFormat* model() { return format_; }
  uint32_t key() const { return key_; }
  uint8_t options() const { return options_; }
  // The piece from its start.
  CMufArchive* piece() {
    input_.archive()->m_nPosition = 0;
    return input_.archive();
  }

 private:
  DocformatFuzzInput input_;
  ModelFuzzCB callback_;
  CDsFormat* format_ = nullptr;
  uint32_t key_ = 0;
  uint8_t options_ = 0;
};

#endif  // FUZZ_DOCFORMAT_MODEL_FUZZ_H
