// Element tables of the document format.
//
// A table (CDsDet) holds elements of one kind behind a header that gives the
// offset of every element in the table body, so a reader goes straight to
// any element without reading those before it. A document and each page own
// a list of tables (CDsDets); a page keeps its annotations in a second list
// (CDsAnnotationDets) that inserts them in stacking order. A list is written
// and read as one block: the body of a page in the document format.
//
// A table takes at most 8001 elements and is filled up to 32,768 bytes of
// the elements' size estimates. Received counts and offsets are checked
// against the table body: an offset outside the body is an empty slot.
// Tables own their elements. One thread at a time.
#ifndef DATACONF_DOCFORMAT_DS_DET_H
#define DATACONF_DOCFORMAT_DS_DET_H

#include <cstdint>

#include "dataconf/docformat/ds_collection.h"
#include "dataconf/docformat/ds_de.h"
#include "dataconf/mcs/mc_array.h"
#include "dataconf/mcs/muf_archive.h"

class CDsDoc;
class CDsPage;

constexpr uint32_t DS_DET_CAPACITY = 32768;
// A table with this many elements takes one more, then no further one.
constexpr int32_t DS_DET_MAX_BEFORE_FULL = 8000;
constexpr uint32_t DS_DET_EMPTY_SLOT = 0xFFFFFFFF;
constexpr uint8_t DS_DET_FLAG_NARROW = 0x01;     // 16-bit body size and offsets
constexpr uint8_t DS_DET_FLAG_ALT_BODY = 0x02;   // body stored in another form (dropped)
// Table kinds of the lists (the state word every element receives).
constexpr uint32_t DS_DETS_KIND_DOC = 2;
constexpr uint32_t DS_DETS_KIND_PAGE = 3;

class CDsDetHeader {
 public:
  explicit CDsDetHeader(uint8_t kind);
  virtual ~CDsDetHeader();
  CDsDetHeader(const CDsDetHeader&) = delete;
  CDsDetHeader& operator=(const CDsDetHeader&) = delete;
  virtual void Read(CMufArchive* ar);
  virtual void Write(CMufArchive* ar);

  uint32_t OffsetAt(int32_t slot) const;
  void SetOffset(int32_t slot, uint32_t offset);
  // Room for `count` offsets; false when out of memory.
  bool SizeOffsets(uint32_t count);

  uint16_t m_wHeaderSize = 0;
  uint8_t m_byDeKind;
  uint8_t m_byTableFlags = 0;
  uint32_t m_dwVersion = 1;
  uint32_t m_dwReserved = 0;
  uint16_t m_wDeCount = 0;
  uint32_t m_dwTableBodySize = 0;
  uint32_t m_dwAltBodySize = 0;
  CMufArchive* m_pAdditionalData = nullptr;
  CDynamicBuffer m_offsets;
};

class CDsDet {
 public:
  CDsDet(uint8_t kind, CDsDoc* doc, CDsPage* page, uint32_t state);
  virtual ~CDsDet();
  CDsDet(const CDsDet&) = delete;
  CDsDet& operator=(const CDsDet&) = delete;

  virtual void Read(CMufArchive* ar);
  virtual void Write(CMufArchive* ar, int32_t flag);
  virtual void ReadBody(CMufArchive* ar);
  virtual CDsDe* GetDe(uint32_t id);
  virtual CDsDe* FindSameDe(CDsDe* element);
  virtual void AddDe(CDsDe* element);
  virtual void InsertDe(CDsDe* element, int32_t index);
  virtual bool RemoveDe(CDsDe* element);
  virtual bool DetachDe(CDsDe* element);
  virtual bool ReplaceDe(CDsDe* old_element, CDsDe* new_element);
  virtual bool IsAllLoaded();
  void RemoveAll();

  int32_t Count() const { return m_des.size(); }
  CDsDe* At(int32_t index) const { return m_des.GetAt(index); }
  // Reads only the element in `slot` of a serialised table at the archive
  // position (through its offset); null when the slot is empty or absent.
  // The archive is left where it was.
  static CDsDe* ReadSlot(CMufArchive* ar, int32_t slot, CDsDoc* doc, CDsPage* page);

  CDsDetHeader m_DetHeader;
  MC_Array<CDsDe*> m_des;
  uint32_t m_dwCapacity = DS_DET_CAPACITY;
  uint32_t m_dwDeState;
  CDsDoc* m_pDoc;
  CDsPage* m_pPage;

 private:
  int32_t IndexOf(CDsDe* element) const;
  // Id and state for an element the table takes; false when it takes none.
  bool Adopt(CDsDe* element);
};

class CDsDets : public CDsCollection {
 public:
  CDsDets(CDsDoc* doc, CDsPage* page, uint32_t kind) : m_pPage(page), m_pDoc(doc), m_dwKind(kind) {}
  ~CDsDets() override;

  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar) override;
  virtual void CopyRaw(CMufArchive* source, CMufArchive* target);
  virtual CDsDe* ReceiveDe(CMufArchive* ar);
  virtual void AddDe(CDsDe* element);
  virtual CDsDe* FindSameDe(CDsDe* element);
  virtual CDsDe* GetDe(uint32_t id);
  virtual bool RemoveDe(CDsDe* element);
  virtual bool DetachDe(CDsDe* element);
  virtual bool ReplaceDe(CDsDe* old_element, CDsDe* new_element);
  virtual bool IsAllLoaded();
  virtual void Serialize(CMufArchive* ar, bool for_send);

  uint32_t GetDeCount();
  void RenderAll(int32_t surface_id, int32_t option);
  void RemoveAll();
  CDsDet* Table(int32_t index) { return static_cast<CDsDet*>(GetAt(index)); }
  int32_t TableCount() const { return m_items.size(); }

  CDsPage* m_pPage;
  CDsDoc* m_pDoc;
  uint32_t m_dwKind;
  bool m_bForSend = false;

 protected:
  CDsDet* NewTable(uint8_t kind);
};

class CDsAnnotationDets : public CDsDets {
 public:
  CDsAnnotationDets(CDsDoc* doc, CDsPage* page, uint32_t kind) : CDsDets(doc, page, kind) {}
  // Inserts an annotation in ascending z-order, equal z-orders in ascending
  // creator id; z-order 0 is appended.
  void AddDe(CDsDe* element) override;
};

#endif  // DATACONF_DOCFORMAT_DS_DET_H
