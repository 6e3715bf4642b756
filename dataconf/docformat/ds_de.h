// Data elements of the document format.
//
// A data element is one piece of a document or page: a page body (the
// picture of a page), a bitmap cache entry, an annotation (ds_annotation.h)
// or an element of a kind this system does not interpret, kept as bytes and
// written back unchanged. Every element starts with the element header; page
// bodies and bitmap caches add a kind header and a body, zlib-compressed
// when that makes it smaller.
//
// Received bodies are untrusted: a body is loaded only when its stated size
// is within DS_DE_MAX_BODY_BYTES, its bytes are within the archive and a
// compressed body inflates to exactly the stated size; otherwise the element
// stays not loaded with its header kept.
//
// Elements are owned by their table (ds_det.h). One thread at a time (the
// document model's lock).
#ifndef DATACONF_DOCFORMAT_DS_DE_H
#define DATACONF_DOCFORMAT_DS_DE_H

#include <cstdint>
#include <map>

#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/mcs/muf_archive.h"

class CDsDoc;
class CDsPage;

enum DsDeKind : uint8_t {
  DS_DE_KIND_GENERAL = 0,
  DS_DE_KIND_PAGE_BODY = 1,
  DS_DE_KIND_BITMAP_CACHE = 2,
  DS_DE_KIND_ANNOTATION = 4,
};

// Element header flags.
constexpr uint8_t DS_DE_FLAG_SIZE_NARROW = 0x01;  // body size read as u16 (with 0x10: one byte)
constexpr uint8_t DS_DE_FLAG_COMPRESSED = 0x04;   // zlib body, compressed size present
constexpr uint8_t DS_DE_FLAG_SIZE_BYTE = 0x10;
// The version every header written here carries.
constexpr uint32_t DS_DE_WRITE_VERSION = 99;
// The largest body a received element may announce (the image allocation
// cap of the drawing layer).
constexpr uint32_t DS_DE_MAX_BODY_BYTES = 52428800;
// Page body: m_byBodyFlags bit 1, the picture fills the page frame.
constexpr uint8_t DS_PAGE_BODY_FULL_FRAME = 0x02;

// Picture formats of a page body.
enum DsPictureFormat : int8_t {
  DS_PIC_ENCODED_1 = 1,
  DS_PIC_ENCODED_2 = 2,
  DS_PIC_EMF_3 = 3,
  DS_PIC_EMF_4 = 4,
  DS_PIC_DIB = 7,  // source is a DsDibSource; stored as a BMP file
  DS_PIC_BMP = 8,  // source is a complete BMP file
};

class CDsDeHeader {
 public:
  explicit CDsDeHeader(uint8_t kind) : m_byDeKind(kind) {}
  virtual ~CDsDeHeader() = default;
  virtual void Read(CMufArchive* ar);
  virtual void Write(CMufArchive* ar);

  uint8_t m_byDeKind;
  uint8_t m_byDeFlags = 0;
  uint32_t m_dwVersion = 1;
  uint32_t m_dwDeID = 0;
  uint32_t m_dwBodySize = 0;
  uint32_t m_dwCompressedSize = 0;
  int32_t m_dwHasSend = 0;
  uint32_t m_dwDeState = 1;  // kind of the table holding the element; not serialised
};

class CDsPageBodyDeHeader : public CDsDeHeader {
 public:
  CDsPageBodyDeHeader() : CDsDeHeader(DS_DE_KIND_PAGE_BODY) {}
  ~CDsPageBodyDeHeader() override;
  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar) override;

  int32_t m_nPicWidth = 0;
  int32_t m_nPicHeight = 0;
  DsRect m_rcPos{};
  uint8_t m_byBodyFlags = 0;
  int8_t m_Format = 0;
  CMufArchive* m_pAdditionalData = nullptr;
};

class CDsBitmapCacheDeHeader : public CDsDeHeader {
 public:
  CDsBitmapCacheDeHeader() : CDsDeHeader(DS_DE_KIND_BITMAP_CACHE) {}
  ~CDsBitmapCacheDeHeader() override;
  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar) override;

  uint8_t m_byReserved = 0;
  int32_t m_nKey1 = 0;
  int32_t m_nKey2 = 0;
  uint32_t m_dwKey3 = 0;
  CMufArchive* m_pAdditionalData = nullptr;
};

class CDsDe {
 public:
  CDsDe() = default;
  virtual ~CDsDe() = default;
  CDsDe(const CDsDe&) = delete;
  CDsDe& operator=(const CDsDe&) = delete;

  virtual void Release() { delete this; }
  virtual int32_t Reserved3() { return 0; }
  virtual uint8_t GetDeKind() = 0;
  virtual uint32_t GetDeID() { return DeHeader().m_dwDeID; }
  // Size estimate the tables fill up to; `general` (may be null) tells
  // whether the element is kept as plain bytes.
  virtual uint32_t GetData(bool* general) = 0;
  virtual void SetDeID(uint32_t id) { DeHeader().m_dwDeID = id; }
  virtual bool IsSameDe(CDsDe*) { return false; }
  virtual void Read(CMufArchive* ar) = 0;
  virtual void Write(CMufArchive* ar, int32_t flag) = 0;
  virtual void Render(int32_t, int32_t) {}
  // u32 document id, u32 page id, u32 element id, the element; nothing
  // without a document.
  virtual void WriteWithID(CMufArchive* ar, int32_t flag);
  virtual void WriteForSend(CMufArchive*) {}
  virtual void SetDeState(uint32_t state) { DeHeader().m_dwDeState = state; }
  virtual uint32_t GetDeState() { return DeHeader().m_dwDeState; }
  // A copy made by writing this element and reading it back; null when
  // out of memory.
  virtual CDsDe* Clone() = 0;
  virtual bool IsLoaded() = 0;
  virtual void ReleaseUnlessKept(int32_t keep) {
    if (keep == 0) Release();
  }

  virtual CDsDeHeader& DeHeader() = 0;
  virtual CDsDoc* GetDoc() = 0;
  virtual CDsPage* GetPage() = 0;

  bool m_bInvisible = false;
  // get_tick_count when this element was made an owner-name label; 0 when
  // it is none or its label was hidden.
  uint32_t m_dwNameShowTime = 0;
  // Of a label: creator id and user number of the annotation it names.
  uint32_t basedOnAnnoUserId = 0;
  uint64_t basedOnAnnoUserNo = 0;
  std::map<int32_t, void*> m_params;
};

// Source of a format-7 page body: a bitmap info header and its pixel bits.
struct DsDibSource {
  const uint8_t* info;
  const uint8_t* bits;
};

class CDsPageBodyDe : public CDsDe {
 public:
  CDsPageBodyDe(CDsDoc* doc, CDsPage* page);
  ~CDsPageBodyDe() override = default;

  uint8_t GetDeKind() override { return m_DeHeader.m_byDeKind; }
  uint32_t GetData(bool* general) override;
  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar, int32_t flag) override;
  void Render(int32_t surface_id, int32_t option) override;
  CDsDe* Clone() override;
  bool IsLoaded() override { return m_bLoaded; }
  CDsDeHeader& DeHeader() override { return m_DeHeader; }
  CDsDoc* GetDoc() override { return m_pDoc; }
  CDsPage* GetPage() override { return m_pPage; }

  // Makes the page's picture. `source`: format 7 a DsDibSource, format 8 a
  // BMP file, otherwise `length` bytes. `position` null: the whole frame.
  void Create(const void* source, uint32_t length, int8_t format, int32_t width, int32_t height,
              const DsRect* position);

  CDsPageBodyDeHeader m_DeHeader;
  CMufArchiveEx m_payload;
  CDsDoc* m_pDoc;
  CDsPage* m_pPage;
  bool m_bLoaded = false;
};

class CDsBitmapCacheDe : public CDsDe {
 public:
  CDsBitmapCacheDe(CDsDoc* doc, CDsPage* page);
  ~CDsBitmapCacheDe() override = default;

  uint8_t GetDeKind() override { return m_DeHeader.m_byDeKind; }
  uint32_t GetData(bool* general) override;
  bool IsSameDe(CDsDe* other) override;
  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar, int32_t flag) override;
  CDsDe* Clone() override;
  bool IsLoaded() override { return m_bLoaded; }
  CDsDeHeader& DeHeader() override { return m_DeHeader; }
  CDsDoc* GetDoc() override { return m_pDoc; }
  CDsPage* GetPage() override { return m_pPage; }

  CDsBitmapCacheDeHeader m_DeHeader;
  CMufArchive m_payload;
  CDsDoc* m_pDoc;
  CDsPage* m_pPage;
  bool m_bLoaded = false;
};

class CDsGeneralDe : public CDsDe {
 public:
  CDsGeneralDe(CDsDoc* doc, CDsPage* page);
  ~CDsGeneralDe() override = default;

  uint8_t GetDeKind() override { return DS_DE_KIND_GENERAL; }
  uint32_t GetData(bool* general) override;
  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar, int32_t flag) override;
  CDsDe* Clone() override;
  bool IsLoaded() override { return m_bLoaded; }
  CDsDeHeader& DeHeader() override { return m_DeHeader; }
  CDsDoc* GetDoc() override { return m_pDoc; }
  CDsPage* GetPage() override { return m_pPage; }

  CDsDeHeader m_DeHeader;
  CMufArchive m_raw;
  CDsDoc* m_pDoc;
  CDsPage* m_pPage;
  bool m_bLoaded = false;
};

// A new element of the kind found at the archive position, read; null when
// none could be made.
CDsDe* ReadDe(CMufArchive* ar, CDsDoc* doc, CDsPage* page);

// The drawing surface's image call (ds_draw_calls.cc).
void DsDrawImage(int32_t surface_id, const uint8_t* data, uint32_t length, int32_t kind, float x,
                 float y, float width, float height);

#endif  // DATACONF_DOCFORMAT_DS_DE_H
