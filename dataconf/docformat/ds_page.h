// Pages of the document format.
//
// A page (CDsPage) is its header (CDsPageHeader, which also travels on its
// own), its element tables (page bodies, bitmap caches, general elements),
// its annotation tables, its zoom and the state of a multiple selection.
// CDsPages keeps a document's pages sorted by page id, numbers them 0..n-1
// in that order, writes all page headers as one block and appends the page
// bodies behind them.
//
// Header: u16 size, u32 version (written 3), u32 flags, u16 type, u32 id,
// u16 number, 6 reserved bytes, u32 body size, [u32 reserved2 with flag
// bit 1], i32 x 2 frame, u8 rotation, u32 element-table offset, u32
// annotation-table offset, u32 owner, properties, additional data,
// [u32 colour + u8 flag from version 4], [4 x i32 pixel size and PPI from
// version 3]. A page of a refused type (1, presentation pages) is stepped
// over by its stated size when a document is read.
//
// One thread at a time (the document model's lock).
#ifndef DATACONF_DOCFORMAT_DS_PAGE_H
#define DATACONF_DOCFORMAT_DS_PAGE_H

#include <cstdint>
#include <map>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_collection.h"
#include "dataconf/docformat/ds_det.h"
#include "dataconf/mcs/muf_archive.h"

class CDsDoc;

struct DsSize {
  int32_t cx = 0;
  int32_t cy = 0;
};

constexpr uint32_t DS_PAGE_WRITE_VERSION = 3;
constexpr uint32_t DS_PAGE_FLAG_DUPLICATE = 0x01;
constexpr uint32_t DS_PAGE_FLAG_RESERVED2 = 0x02;
constexpr uint32_t DS_PAGE_FLAG_PEN_PRINT = 0x08;
constexpr uint32_t DS_PAGE_FLAG_LOG = 0x400;
constexpr uint16_t DS_PAGE_TYPE_PPT = 1;
constexpr uint32_t DS_NO_TABLE_OFFSET = 0xFFFFFFFF;
constexpr int32_t DS_PAGE_FIRST_ZORDER = 1000;
// HitTestMulSelect: inside the frame of a multiple selection.
constexpr int32_t DS_HIT_MULTI_INSIDE = 8;

class CDsPageHeader {
 public:
  CDsPageHeader();
  virtual ~CDsPageHeader();
  CDsPageHeader(const CDsPageHeader&) = delete;
  CDsPageHeader& operator=(const CDsPageHeader&) = delete;

  virtual void Read(CMufArchive* ar);
  virtual void Write(CMufArchive* ar);
  // A new page of `doc` for the header at the archive position (not read;
  // the position is restored), or null for a refused page type.
  static CDsPage* CreateDsPage(CMufArchive* ar, CDsDoc* doc);
  void Clone(CDsPageHeader* source);

  uint32_t GetPageID() const { return m_dwPageID; }
  void SetPageID(uint32_t id) { m_dwPageID = id; }
  uint16_t GetPageNo() const { return m_wPageNo; }
  DsSize GetPageFrame() const { return m_sizePageFrame; }
  void GetPixelInfo(DsSize* pixels, DsSize* ppi) const {
    if (pixels != nullptr) *pixels = m_sizePageFramePixel;
    if (ppi != nullptr) *ppi = m_sizePPI;
  }

  uint16_t m_wHeaderSize = 0;
  uint32_t m_dwVersion = 1;
  uint32_t m_dwPageFlag = 0;
  uint16_t m_wPageType = 0;
  uint32_t m_dwPageID = 0;
  uint16_t m_wPageNo = 0;
  char m_szReserved1[8] = {};
  uint32_t m_dwBodySize = 0;
  uint32_t m_dwReserved2 = 0;
  DsSize m_sizePageFrame{14400, 14400};
  DsSize m_sizePageFramePixel{};
  DsSize m_sizePPI{96, 96};
  uint8_t m_byPageRotate = 0;
  uint32_t m_dwDeTableOffset = DS_NO_TABLE_OFFSET;
  uint32_t m_dwAnnotTableOffset = DS_NO_TABLE_OFFSET;
  CMufArchive* m_pAdditionalData = nullptr;
  CDsProperties m_properties;
  uint32_t m_dwOwnerUserID = 0;
  DsPoint m_dispOrg{};
  uint32_t m_dwReserved4 = 0;
  uint32_t m_dwPageBgColor = 0xFFFFFFFF;
  bool m_bPageBgColor = false;
};

class CDsPage {
 public:
  explicit CDsPage(CDsDoc* doc);
  ~CDsPage();
  CDsPage(const CDsPage&) = delete;
  CDsPage& operator=(const CDsPage&) = delete;

  void Init(CDsDoc* doc);
  // Appends the element tables and annotation tables at the end of the
  // archive and records where they are (nothing for a page without
  // document or of a shared screen's annotation document).
  void WriteBodyAll(CMufArchive* ar);
  // Reads the annotation tables at their recorded offset.
  void ReadBody(CMufArchive* ar);
  bool Serialize(CMufArchive* ar);
  CDsDe* CreateDe(CMufArchive* ar);
  void AddDe(CDsDe* element) { m_Dets.AddDe(element); }
  void AddAnnot(CDsAnnotation* annotation, bool keep_order);
  void RemoveAnnot(CDsAnnotation* annotation) { (void)m_AnnotDets.RemoveDe(annotation); }
  CDsAnnotation* FindAnnot(uint16_t type, uint16_t subtype, uint32_t creator = 0);
  CDsAnnotation* GetSelectedAnnot();
  bool IsMulSelected() const { return m_nMulSelected > 1; }
  void SetPageProperty(int32_t key, const uint8_t* value, uint32_t length);
  const uint8_t* GetPageProperty(int32_t key, uint32_t* length);
  bool SetPageZoomInfo(uint16_t type, float percent);
  void GetPageZoomInfo(uint16_t* type, uint16_t* percent) const;
  // A copy of this page (header fields, properties, tables) for `doc` (or
  // this page's document when null); null when out of memory.
  CDsPage* Duplicate(CDsDoc* doc);

  // Display (ds_page_render.cc). Render draws background, page bodies,
  // annotations and the adornment of a multiple selection on a surface.
  void Render(int32_t surface_id, bool fit_view, bool keep_origin, bool render_page_de, bool set_org);
  // Render in two stages, for a caller that keeps the picture between them
  // (the caller holds the surface lock): the picture (background, origin,
  // page bodies, annotations), then the multiple selection's adornment.
  void RenderPicture(int32_t surface_id, bool fit_view, bool keep_origin, bool render_page_de, bool set_org);
  void RenderSelectionAdornment(int32_t surface_id);
  // The colour Render fills the page with.
  uint32_t BackgroundColour();
  // Places the surface origin; `centre` (may be null) receives the offset
  // that centres the zoomed page in the display, in page units.
  void SetOrigin(int32_t surface_id, bool fit_view, bool keep_origin, float* centre);
  // Stores the display origin; answers the previous one.
  DsPoint SetDispOrg(DsPoint origin);
  // The topmost annotation under the point (its hit code in `code`), or null.
  CDsAnnotation* HitTestAnnot(const DsPoint& point, int32_t* code);
  // A hit code of the multiple selection's frame, handles and button.
  int32_t HitTestMulSelect(const DsPoint& point);
  void CompMulSelected();
  // Writes the page as a BMP file; 0, or 440000002 on failure.
  uint32_t SaveAsPic(const char* path);

  CDsPageHeader m_PageHeader;
  CDsDets m_Dets;
  CDsAnnotationDets m_AnnotDets;
  float m_zoomPercent = 100.0f;
  uint16_t m_zoomType = 1;
  bool m_bZoomSet = false;
  CDsDoc* m_pDoc = nullptr;
  int32_t m_nNextZOrder = DS_PAGE_FIRST_ZORDER;
  std::map<int32_t, void*> m_params;
  DsRect m_rcCombineAnno{};
  uint32_t m_nMulSelected = 0;
  DsRect m_rcDeleteBtn{};
  bool m_bSelecting = false;
};

class CDsPages : public CDsCollection {
 public:
  explicit CDsPages(CDsDoc* doc) : m_pDoc(doc) {}
  ~CDsPages() override;

  virtual void ReadPages(CMufArchive* ar);
  virtual void WritePages(CMufArchive* ar);
  virtual void ReadBodies(CMufArchive* ar);
  virtual void WriteBodies(CMufArchive* ar);

  // Inserts by ascending page id and renumbers; false for null or an id
  // already present.
  bool AddPage(CDsPage* page);
  // Removes and destroys the page; later pages move down one number.
  void RemovePage(CDsPage* page);
  CDsPage* GetPage(int32_t number);
  CDsPage* GetPageById(uint32_t id);
  CDsPage* PageAt(int32_t index) { return static_cast<CDsPage*>(GetAt(index)); }

  std::map<uint32_t, CDsPage*> m_idMap;
  std::map<uint16_t, CDsPage*> m_noMap;
  CDsDoc* m_pDoc;
  int32_t m_nCurPageNo = -1;
  uint32_t m_dwMaxPageID = 0;
};

#endif  // DATACONF_DOCFORMAT_DS_PAGE_H
