// The document-share view PDUs: the zoom of a document (view, 0x91), the
// display origin of a page (page origin, 0x92) and a full-screen status
// (0x90). They travel as registry parameter values ("View" under the
// document key, "PageOrg" and "FullscreenStatus" under the documents key);
// page-origin and full-screen PDUs are also accepted as plain user data
// (CPsPDU::Create).
//
// Wire form, little-endian: type, flags (bit 2: the size is one byte),
// reserved 0, size (the whole PDU's length; a u32 when bit 2 is clear),
// then the fields. Every writer sets bit 2. A reader refuses a PDU whose
// size is below its fields' length or beyond the bytes it was given.
// One thread at a time per PDU.
#ifndef DATACONF_DOCSHARE_DS_PDU_H
#define DATACONF_DOCSHARE_DS_PDU_H

#include <cstdint>

class CDsSession;
class CMufArchive;

constexpr uint8_t DS_PDU_FULLSCREEN = 0x90;
constexpr uint8_t DS_PDU_VIEW = 0x91;
constexpr uint8_t DS_PDU_PAGE_ORG = 0x92;
constexpr uint8_t DS_PDU_FLAG_SHORT_SIZE = 0x04;
constexpr const char* DS_VIEW_PARAM_NAME = "View";
constexpr const char* DS_PAGE_ORG_PARAM_NAME = "PageOrg";
constexpr const char* DS_FULLSCREEN_PARAM_NAME = "FullscreenStatus";

class CPsPDU {
 public:
  explicit CPsPDU(uint8_t type) : m_type(type) {}
  virtual ~CPsPDU() = default;
  CPsPDU(const CPsPDU&) = delete;
  CPsPDU& operator=(const CPsPDU&) = delete;

  // Reads the header and the fields from the archive's position; false
  // (fields undefined) when the bytes do not hold a whole PDU of this kind
  // (their type byte names another kind included).
  virtual bool Deserialize(CMufArchive* archive);
  // Writes the PDU at the archive's position with bit 2 set and the size
  // patched in.
  virtual void Serialize(CMufArchive* archive);
  // Writes the PDU into its registry parameter; false without a session
  // or without the key it belongs under.
  virtual bool Send(CDsSession* session) = 0;

  // A page-origin or full-screen PDU read from user data, or null (other
  // types, the view PDU included, short or inconsistent bytes). The
  // caller deletes it.
  static CPsPDU* Create(CMufArchive* archive);

  uint8_t type() const { return m_type; }
  uint8_t flags() const { return m_flags; }
  uint32_t size() const { return m_size; }

 protected:
  virtual uint32_t FieldBytes() const = 0;
  virtual bool ReadFields(CMufArchive* archive) = 0;
  virtual void WriteFields(CMufArchive* archive) = 0;
  // Serialises into a new archive and hands the bytes to `write`.
  bool SendAsGlobal(CDsSession* session, const char* name);

  uint8_t m_type;
  uint8_t m_flags = DS_PDU_FLAG_SHORT_SIZE;
  uint8_t m_reserved = 0;
  uint32_t m_size = 0;
};

class CPsFullScreenPDU : public CPsPDU {
 public:
  CPsFullScreenPDU() : CPsPDU(DS_PDU_FULLSCREEN) {}
  bool Send(CDsSession* session) override;
  uint8_t m_status = 0;

 protected:
  uint32_t FieldBytes() const override { return 1; }
  bool ReadFields(CMufArchive* archive) override;
  void WriteFields(CMufArchive* archive) override;
};

class CPsViewPDU : public CPsPDU {
 public:
  CPsViewPDU() : CPsPDU(DS_PDU_VIEW) {}
  bool Send(CDsSession* session) override;
  int32_t m_reserved0 = 0;
  int32_t m_zoomMode = 2;
  int32_t m_zoomValue = 100;
  uint32_t m_docId = 0;

 protected:
  uint32_t FieldBytes() const override { return 16; }
  bool ReadFields(CMufArchive* archive) override;
  void WriteFields(CMufArchive* archive) override;
};

class CPsPageOrgPDU : public CPsPDU {
 public:
  CPsPageOrgPDU() : CPsPDU(DS_PDU_PAGE_ORG) {}
  bool Send(CDsSession* session) override;
  uint32_t m_docId = 0;
  uint32_t m_pageId = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;

 protected:
  uint32_t FieldBytes() const override { return 24; }
  bool ReadFields(CMufArchive* archive) override;
  void WriteFields(CMufArchive* archive) override;
};

#endif  // DATACONF_DOCSHARE_DS_PDU_H
