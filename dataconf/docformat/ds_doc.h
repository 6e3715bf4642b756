// Documents of the document format.
//
// A shared document (CDsDoc) is its header (CDsDocHeader, the head of the
// format, magic "NEWCWP2", which also travels on its own), its pages, its
// own element tables, a zoom setting and the counter from which it hands
// out data-element ids (a random start, then consecutive values with the
// element kind ORed into the top byte).
//
// Header: u32 size (whole header), 8-byte magic, u32 version (1), u16, u32
// flags, u32 id, u8, u16, u32, [u32 with flag bit 2], 6 reserved bytes,
// u32, properties, u8 page-header marker (1), u32 owner, u32, u32,
// additional data. Readers step to start + size, so fields of newer
// writers are passed over; a wrong magic stops the read after the magic.
//
// The document model object that owns documents (CDsFormat) is reached
// through the DsFormat* functions below. One thread at a time (the model's
// lock).
#ifndef DATACONF_DOCFORMAT_DS_DOC_H
#define DATACONF_DOCFORMAT_DS_DOC_H

#include <cstdint>
#include <map>

#include "dataconf/docformat/ds_collection.h"
#include "dataconf/docformat/ds_det.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/mcs/muf_archive.h"

class CDsFormat;

// What documents and pages take from their model: the local user's id and
// number, and the page-deletion report (ds_format.cc; no model answers 0
// and reports nothing).
uint32_t DsFormatMyUserId(CDsFormat* format);
uint64_t DsFormatMyUserNo(CDsFormat* format);
// The model's default drawing colour (0xRRGGBBAA); 0 without model.
uint32_t DsFormatDefaultColor(CDsFormat* format);
void DsFormatOnPageDelete(CDsFormat* format, uint32_t doc_id, uint32_t page_id);

constexpr char DS_DOC_MAGIC[8] = "NEWCWP2";
constexpr uint32_t DS_DOC_FLAG_WHITEBOARD = 0x01;
constexpr uint32_t DS_DOC_FLAG_SCREEN_ANNOTATION = 0x02;  // pages carry no bodies
constexpr uint32_t DS_DOC_FLAG_RESERVED5 = 0x04;
constexpr uint32_t DS_NO_PAGE_NUMBER = 0xFFFFFFFF;

class CDsDocHeader {
 public:
  explicit CDsDocHeader(CDsDoc* doc);
  ~CDsDocHeader();
  CDsDocHeader(const CDsDocHeader&) = delete;
  CDsDocHeader& operator=(const CDsDocHeader&) = delete;

  void Read(CMufArchive* ar);
  void Write(CMufArchive* ar);

  uint32_t m_dwHeaderSize = 0;
  char m_szMagic[8];
  uint32_t m_dwVersion = 1;
  uint16_t m_wReserved1 = 0;
  uint32_t m_dwDocFlags = 0;
  uint32_t m_dwDocID = 0;
  uint8_t m_byReserved2 = 0;
  uint16_t m_wReserved3 = 0;
  uint32_t m_dwReserved4 = 0;
  uint32_t m_dwReserved5 = 0;
  char m_szReserved6[8] = {};
  uint32_t m_dwReserved7 = 0xFFFFFFFF;
  CDsProperties m_properties;
  uint32_t m_dwOwnerUserID = 0;
  uint32_t m_dwReserved8 = 0;
  uint32_t m_dwReserved9 = 0;
  CMufArchive* m_pAdditionalData = nullptr;
  CDsDoc* m_pDoc;
};

class CDsDoc {
 public:
  explicit CDsDoc(CDsFormat* format);
  virtual ~CDsDoc();
  CDsDoc(const CDsDoc&) = delete;
  CDsDoc& operator=(const CDsDoc&) = delete;

  virtual uint32_t GetDocID() { return m_DocHeader.m_dwDocID; }
  // Reads one element from the caller's bytes (its position does not move)
  // into the document's tables.
  virtual CDsDe* CreateDe(CMufArchive* ar);
  virtual uint32_t GetPageCount() { return static_cast<uint32_t>(m_Pages.GetCount()); }
  virtual int32_t GetCurPageNo() { return m_Pages.m_nCurPageNo; }
  virtual uint32_t GetPageNoById(uint32_t page_id);
  virtual uint32_t GetPageIdByNo(int32_t number);
  virtual uint32_t GetPageIdByIndex(int32_t index);
  virtual void WriteHeader(CMufArchive* ar) { m_DocHeader.Write(ar); }
  virtual uint16_t GetHeaderWord() { return m_DocHeader.m_wReserved1; }
  virtual bool IsLocalDoc();

  void InitDocID();
  uint32_t NewDeID(uint8_t type);
  CDsDe* GetDe(uint32_t id) { return m_Dets.GetDe(id); }
  uint32_t GetNextPageID() { return m_Pages.m_dwMaxPageID + 1; }
  CDsPage* GetPageById(uint32_t id) { return m_Pages.GetPageById(id); }
  bool SetZoomInfo(uint16_t type, uint16_t percent);
  bool AddPage(CDsPage* page);
  void SetDocProperty(int32_t key, const uint8_t* value, uint32_t length);
  const uint8_t* GetDocProperty(int32_t key, uint32_t* length);
  // A page for a received page header, added when its id is new; the page
  // is returned either way (null for a refused page type) and a refused
  // one is the caller's to dispose of.
  CDsPage* NewBlankPageWithPageHeader(CMufArchive* ar);
  CDsPage* DuplicatePage(CDsPage* source, bool flag);
  void DeletePage(CDsPage* page);

  CDsDocHeader m_DocHeader;
  CDsPages m_Pages;
  CDsDets m_Dets;
  CDsFormat* m_pFormat;
  uint16_t m_zoomType = 1;
  uint16_t m_zoomPercent = 100;
  uint32_t m_wbSize[2] = {0, 0};
  bool m_bAlwaysFullDisp = false;
  uint32_t m_dwAvailableDeID = 0;
  uint16_t m_wReserved = 0;
  std::map<int32_t, void*> m_params;
};

#endif  // DATACONF_DOCFORMAT_DS_DOC_H
