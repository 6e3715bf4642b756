/*
 * Loads, stores, copies and draws the elements of a page: picture bodies, cached bitmaps, and
 * elements kept as raw bytes. ReadDe looks at the kind, creates the matching object and lets it
 * read its header records and then its body. Picture and cache bodies pass through ReadDeBody and
 * WriteDeBody, which handle compression and keep the header's flag and sizes in step with the
 * bytes, while a general element carries its bytes unopened. Cloning is a write followed by a
 * read, so whatever the format does not store is not copied. m_bLoaded records that a body was
 * accepted.
 */
#include "dataconf/docformat/ds_de.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_collection.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

// The archive and kind-header sizes a page body and a bitmap cache add to
// their payload in the tables' size estimate.
constexpr uint32_t kPageBodyOverhead = 72;
constexpr uint32_t kBitmapCacheOverhead = 64;
constexpr uint32_t kBmpFileHeaderBytes = 14;
constexpr uint32_t kBmpInfoHeaderBytes = 40;
// Deflate gives at most about 1032 bytes per input byte: a body stated
// larger than that of its compressed bytes cannot inflate to its size.
constexpr uint64_t kDeflateMaxRatio = 1032;
// Keeps the limit from being too tight for tiny bodies: 10 compressed bytes allow 10 * 1032 + 64 =
// 10,384.
constexpr uint64_t kDeflateSlack = 64;

// memcpy lets p be unaligned, as it is for the size field at offset 2 of a bitmap file. The value
// is taken in the machine's own byte order.
uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
int32_t LoadI32(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

// Writes the headers (through `header`'s Write) and the body: compressed
// when zlib gets it into no more bytes than the payload has, else as it is.
void WriteDeBody(CMufArchive* ar, CDsDeHeader* header, CMufArchive* payload, const char* fail_text) {
  const uint32_t length = payload->m_nLength;
  // The flag may be left from an earlier read or write, so it is cleared and set again only when
  // compression succeeds this time.
  header->m_byDeFlags = static_cast<uint8_t>(header->m_byDeFlags & ~DS_DE_FLAG_COMPRESSED);
  header->m_dwBodySize = length;
  header->m_dwCompressedSize = 0;
  uint8_t* packed = nullptr;
  // The buffer is exactly as large as the payload, so compress fails when the result would be
  // longer. A 1-byte payload goes out as it is, since the zlib header and checksum alone take 6
  // bytes.
  uLongf packed_length = length;
  if (length != 0) {
    packed = new (std::nothrow) uint8_t[length];
    if (packed == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << fail_text << length;
    } else if (compress(packed, &packed_length, payload->m_pData, length) == Z_OK) {
      header->m_byDeFlags |= DS_DE_FLAG_COMPRESSED;
      header->m_dwCompressedSize = static_cast<uint32_t>(packed_length);
    }
  }
  // The header has to wait until here: the flag decides whether a compressed size is written at
  // all, and the reader needs both before the body.
  header->Write(ar);
  if ((header->m_byDeFlags & DS_DE_FLAG_COMPRESSED) != 0) {
    ar->Write(packed, header->m_dwCompressedSize);
  } else if (length != 0) {
    ar->Write(payload->m_pData, length);
  }
  delete[] packed;
}

// Reads the body the headers announced into `payload`; false (nothing
// consumed) when its sizes do not fit the archive or the cap, or when it
// does not inflate to exactly the stated size.
bool ReadDeBody(CMufArchive* ar, CDsDeHeader* header, CMufArchive* payload, const char* fail_text) {
  payload->Reset();
  const uint32_t size = header->m_dwBodySize;
  // Tested before anything is allocated, so a stated size cannot ask for more memory than the cap.
  if (size > DS_DE_MAX_BODY_BYTES) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << fail_text << Z_DATA_ERROR << ", body size " << size;
    return false;
  }
  if ((header->m_byDeFlags & DS_DE_FLAG_COMPRESSED) == 0) {
    if (size > DsRemaining(ar)) return false;
    if (size != 0) {
      payload->Expand(size);
      // Expand's outcome is judged by the capacity it leaves; without the room the body is refused
      // rather than cut short.
      if (payload->m_nCapacity < size) return false;
      payload->Write(ar, size);
    }
    payload->m_nPosition = 0;
    return true;
  }
  const uint32_t packed = header->m_dwCompressedSize;
  // For 100 compressed bytes the largest size accepted is 103,264. The product is taken in 64 bits
  // because it passes 32 bits from about 4.16 million compressed bytes on.
  if (packed > DsRemaining(ar) || size > static_cast<uint64_t>(packed) * kDeflateMaxRatio + kDeflateSlack) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << fail_text << Z_BUF_ERROR << ", compressed size " << packed;
    return false;
  }
  // Gives uncompress a valid address when the stated size is 0 and the payload may have no buffer.
  uint8_t none = 0;
  uint8_t* target = &none;
  if (size != 0) {
    payload->Expand(size);
    if (payload->m_nCapacity < size || payload->m_pData == nullptr) return false;
    target = payload->m_pData;
  }
  uLongf inflated = size;
  // Inflates straight out of the archive's buffer, which the DsRemaining test above keeps within
  // the data. The position does not move by this, so Skip follows on success and a failure leaves
  // it at the body's start.
  const int rc = uncompress(target, &inflated, ar->m_pData + ar->m_nPosition, packed);
  // Z_OK alone is not enough: a body stated as 500 bytes that inflates to 400 is refused too.
  if (rc != Z_OK || inflated != size) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << fail_text << (rc != Z_OK ? rc : Z_DATA_ERROR);
    return false;
  }
  // The length is set only now, so bytes from a failed inflate do not count as payload.
  payload->m_nLength = size;
  payload->m_nPosition = 0;
  ar->Skip(packed);
  return true;
}

// Writes `source` into a scratch archive and reads it back into `copy`.
CDsDe* CloneThrough(CDsDe* source, CDsDe* copy) {
  if (copy == nullptr) return nullptr;
  CMufArchive scratch(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // This also changes the source, since its Write updates the version, flags and sizes in its own
  // header.
  source->Write(&scratch, 0);
  scratch.m_nPosition = 0;
  copy->Read(&scratch);
  // The caller owns the copy. It is returned even if its body could not be read back, in which
  // case its m_bLoaded tells.
  return copy;
}

}  // namespace

// ---- element header --------------------------------------------------------

void CDsDeHeader::Read(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  uint16_t size = 0;
  uint32_t version = 0;
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint32_t id = 0;
  uint32_t body = 0;
  uint32_t packed = 0;
  ar->ReadUInt16(&size);
  ar->ReadUInt32(&version);
  ar->ReadUInt8(&kind);
  ar->ReadUInt8(&flags);
  ar->ReadUInt32(&id);
  // The body size has three widths: both flags mean 1 byte, DS_DE_FLAG_SIZE_NARROW alone means 2,
  // and anything else means 4, including DS_DE_FLAG_SIZE_BYTE on its own.
  if ((flags & DS_DE_FLAG_SIZE_NARROW) != 0 && (flags & DS_DE_FLAG_SIZE_BYTE) != 0) {
    uint8_t narrow = 0;
    ar->ReadUInt8(&narrow);
    body = narrow;
  } else if ((flags & DS_DE_FLAG_SIZE_NARROW) != 0) {
    uint16_t narrow = 0;
    ar->ReadUInt16(&narrow);
    body = narrow;
  } else {
    ar->ReadUInt32(&body);
  }
  if ((flags & DS_DE_FLAG_COMPRESSED) != 0) ar->ReadUInt32(&packed);
  m_dwVersion = version;
  m_byDeKind = kind;
  m_byDeFlags = flags;
  m_dwDeID = id;
  m_dwBodySize = body;
  m_dwCompressedSize = packed;
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsDeHeader::Read(), size = " << size << " dwBeginPos = " << start
                       << " dwCurrentPos = " << ar->GetPosition() << " DWORD = " << 4;
  const uint64_t end = static_cast<uint64_t>(start) + size;
  // The field is read only if the record's stated length covers it. With a 4-byte body size and no
  // compression 16 bytes have been read here, so a size of 20 includes it, while a size of 16
  // leaves m_dwHasSend as it was.
  if ((version == DS_DE_WRITE_VERSION || version == 1) && end >= static_cast<uint64_t>(ar->GetPosition()) + 4 &&
      DsRemaining(ar) >= 4) {
    int32_t sent = 0;
    ar->ReadInt32(&sent);
    m_dwHasSend = sent;
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsDeHeader::Read(), m_dwHasSend = " << m_dwHasSend;
  }
  DsSkipToRecordEnd(ar, start, size);
}

void CDsDeHeader::Write(CMufArchive* ar) {
  m_dwVersion = DS_DE_WRITE_VERSION;
  // The body size is written below in 4 bytes, so the flags for the shorter forms must go or a
  // reader would take too few.
  m_byDeFlags = static_cast<uint8_t>(m_byDeFlags & ~(DS_DE_FLAG_SIZE_NARROW | DS_DE_FLAG_SIZE_BYTE));
  const uint32_t start = ar->GetPosition();
  // Holds the place of the length, which is patched in at the end: 20 bytes, or 24 with a
  // compressed size.
  ar->WriteUInt16(0);
  ar->WriteUInt32(m_dwVersion);
  ar->WriteUInt8(m_byDeKind);
  ar->WriteUInt8(m_byDeFlags);
  ar->WriteUInt32(m_dwDeID);
  ar->WriteUInt32(m_dwBodySize);
  if ((m_byDeFlags & DS_DE_FLAG_COMPRESSED) != 0) ar->WriteUInt32(m_dwCompressedSize);
  ar->WriteInt32(m_dwHasSend);
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsDeHeader::Write(), m_dwHasSend = " << m_dwHasSend;
  DsPatchU16(ar, start, static_cast<uint16_t>(ar->GetPosition() - start));
}

CDsPageBodyDeHeader::~CDsPageBodyDeHeader() { DeleteAdditionalData(&m_pAdditionalData); }

void CDsPageBodyDeHeader::Read(CMufArchive* ar) {
  CDsDeHeader::Read(ar);
  // A second record with its own length follows the common one, so each can grow without moving
  // the fields of the other.
  const uint32_t start = ar->GetPosition();
  uint16_t size = 0;
  uint8_t body_flags = 0;
  int8_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  ar->ReadUInt16(&size);
  ar->ReadUInt8(&body_flags);
  ar->ReadInt8(&format);
  ar->ReadInt32(&width);
  ar->ReadInt32(&height);
  m_byBodyFlags = body_flags;
  m_Format = format;
  m_nPicWidth = width;
  m_nPicHeight = height;
  // A full-frame body has no rectangle in the data, and m_rcPos then keeps its earlier value.
  // Reading one regardless would take the bytes of the additional data.
  if ((body_flags & DS_PAGE_BODY_FULL_FRAME) == 0) {
    int32_t side[4] = {};
    for (int32_t& v : side) ar->ReadInt32(&v);
    m_rcPos = {side[0], side[1], side[2], side[3]};
  }
  ReadAdditionalData(ar, &m_pAdditionalData);
  // Also brings the position back in line when ReadAdditionalData refused a block whose length was
  // too large.
  DsSkipToRecordEnd(ar, start, size);
}

void CDsPageBodyDeHeader::Write(CMufArchive* ar) {
  CDsDeHeader::Write(ar);
  const uint32_t start = ar->GetPosition();
  ar->WriteUInt16(0);
  ar->WriteUInt8(m_byBodyFlags);
  ar->WriteInt8(m_Format);
  ar->WriteInt32(m_nPicWidth);
  ar->WriteInt32(m_nPicHeight);
  if ((m_byBodyFlags & DS_PAGE_BODY_FULL_FRAME) == 0) {
    ar->WriteInt32(m_rcPos.left);
    ar->WriteInt32(m_rcPos.top);
    ar->WriteInt32(m_rcPos.right);
    ar->WriteInt32(m_rcPos.bottom);
  }
  WriteAdditionalData(ar, m_pAdditionalData);
  // Without additional data the record is 16 bytes for a full frame and 32 with a rectangle. The
  // length is 16 bits wide, so additional data has to leave the whole record within 65,535.
  DsPatchU16(ar, start, static_cast<uint16_t>(ar->GetPosition() - start));
}

CDsBitmapCacheDeHeader::~CDsBitmapCacheDeHeader() { DeleteAdditionalData(&m_pAdditionalData); }

void CDsBitmapCacheDeHeader::Read(CMufArchive* ar) {
  CDsDeHeader::Read(ar);
  const uint32_t start = ar->GetPosition();
  uint16_t size = 0;
  uint8_t reserved = 0;
  int32_t key1 = 0;
  int32_t key2 = 0;
  uint32_t key3 = 0;
  ar->ReadUInt16(&size);
  ar->ReadUInt8(&reserved);
  ar->ReadInt32(&key1);
  ar->ReadInt32(&key2);
  ar->ReadUInt32(&key3);
  m_byReserved = reserved;
  m_nKey1 = key1;
  m_nKey2 = key2;
  m_dwKey3 = key3;
  ReadAdditionalData(ar, &m_pAdditionalData);
  DsSkipToRecordEnd(ar, start, size);
}

void CDsBitmapCacheDeHeader::Write(CMufArchive* ar) {
  CDsDeHeader::Write(ar);
  const uint32_t start = ar->GetPosition();
  ar->WriteUInt16(0);
  ar->WriteUInt8(m_byReserved);
  ar->WriteInt32(m_nKey1);
  ar->WriteInt32(m_nKey2);
  ar->WriteUInt32(m_dwKey3);
  WriteAdditionalData(ar, m_pAdditionalData);
  // The record is 19 bytes when there is no additional data: 2 + 1 + 3 * 4 + 4.
  DsPatchU16(ar, start, static_cast<uint16_t>(ar->GetPosition() - start));
}

// ---- CDsDe -----------------------------------------------------------------

void CDsDe::WriteWithID(CMufArchive* ar, int32_t flag) {
  CDsDoc* doc = GetDoc();
  // An element without a document writes nothing at all, whereas a missing page only turns the
  // page ID into 0.
  if (doc == nullptr) return;
  CDsPage* page = GetPage();
  ar->WriteUInt32(doc->GetDocID());
  ar->WriteUInt32(page != nullptr ? page->m_PageHeader.m_dwPageID : 0);
  // These three IDs put 12 bytes in front of the element. ReadDe does not expect them, so they
  // must be consumed before it is called.
  ar->WriteUInt32(GetDeID());
  Write(ar, flag);
}

// ---- CDsPageBodyDe ---------------------------------------------------------

CDsPageBodyDe::CDsPageBodyDe(CDsDoc* doc, CDsPage* page)
    : m_payload(MUF_ARCHIVE_GROW_STEP), m_pDoc(doc), m_pPage(page) {}

uint32_t CDsPageBodyDe::GetData(bool* general) {
  if (general != nullptr) *general = false;
  // Despite the name the result is a size estimate: a payload of 1000 bytes reports 1072.
  return m_payload.m_nLength + kPageBodyOverhead;
}

void CDsPageBodyDe::Read(CMufArchive* ar) {
  m_DeHeader.Read(ar);
  // If the body is refused the header fields stay as read, so m_bLoaded has to be checked before
  // the payload is relied on.
  m_bLoaded = ReadDeBody(ar, &m_DeHeader, &m_payload, "CDsPageBodyDe::Read(),uncompress failed,err = ");
}

void CDsPageBodyDe::Write(CMufArchive* ar, int32_t) {
  WriteDeBody(ar, &m_DeHeader, &m_payload, "CDsPageBodyDe::Write()... alloc memory failed, size = ");
}

CDsDe* CDsPageBodyDe::Clone() { return CloneThrough(this, new (std::nothrow) CDsPageBodyDe(m_pDoc, m_pPage)); }

void CDsPageBodyDe::Create(const void* source, uint32_t length, int8_t format, int32_t width, int32_t height,
                           const DsRect* position) {
  if (source == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPageBodyDe::Create()... ImageSource is NULL";
    return;
  }
  m_DeHeader.m_nPicWidth = width;
  m_DeHeader.m_nPicHeight = height;
  if (position != nullptr) {
    m_DeHeader.m_byBodyFlags = static_cast<uint8_t>(m_DeHeader.m_byBodyFlags & ~DS_PAGE_BODY_FULL_FRAME);
    m_DeHeader.m_rcPos = *position;
  } else {
    m_DeHeader.m_byBodyFlags |= DS_PAGE_BODY_FULL_FRAME;
  }
  m_DeHeader.m_Format = format;
  m_payload.Reset();
  if (format == DS_PIC_BMP) {
    // The file states its own size; a caller that also gives the length it
    // holds bounds the copy to it.
    const uint8_t* file = static_cast<const uint8_t*>(source);
    uint32_t file_size = LoadU32(file + 2);
    if (length != 0 && file_size > length) file_size = length;
    m_payload.Write(file, file_size);
  } else if (format == DS_PIC_DIB) {
    // For this format source is a pair of pointers to the info header and the pixels, not the
    // picture's bytes, and length is not used.
    const DsDibSource* dib = static_cast<const DsDibSource*>(source);
    if (dib->info == nullptr || dib->bits == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCAS]" << "CDsPageBodyDe::Create()... NULL image source.";
      return;
    }
    // The offsets are those of the Windows BITMAPINFOHEADER: size at 0, width at 4, height at 8,
    // bit count at 14, image size at 20, colours used at 32.
    const uint32_t info_size = LoadU32(dib->info);
    const int32_t dib_width = LoadI32(dib->info + 4);
    const int32_t dib_height = LoadI32(dib->info + 8);
    const uint16_t bit_count = LoadU16(dib->info + 14);
    const uint32_t image_size = LoadU32(dib->info + 20);
    const uint32_t colours = LoadU32(dib->info + 32);
    uint32_t palette = 0;
    // Palette entries take 4 bytes, and a colour count of 0 means the full table: 8 bits give 4 *
    // 256 = 1024. Pictures of 16 bits and more get none.
    if (bit_count <= 15) palette = 4 * (colours != 0 ? colours : (1u << bit_count));
    uint32_t image = image_size;
    if (image == 0) {
      // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4
      // gives 32 bytes. A negative height marks a top-down picture, so the magnitude counts;
      // widening before the sign change avoids an overflow at the smallest int32_t.
      const uint64_t stride = ((static_cast<uint64_t>(dib_width < 0 ? -static_cast<int64_t>(dib_width) : dib_width) *
                                    bit_count + 31) / 32) * 4;
      const uint64_t rows = dib_height < 0 ? -static_cast<int64_t>(dib_height) : dib_height;
      image = static_cast<uint32_t>(stride * rows);
    }
    // The distance from the file's start to the pixels: 54 without a palette, 1078 with 256
    // entries.
    const uint32_t offset = palette + kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
    // Builds the 14-byte file header in front, so the payload is laid out as a whole bitmap file
    // even though m_Format remains DS_PIC_DIB.
    m_payload.Write("BM", 2);
    m_payload.WriteUInt32(image + offset);
    m_payload.WriteUInt16(0);
    m_payload.WriteUInt16(0);
    m_payload.WriteUInt32(offset);
    m_payload.Write(dib->info, info_size);
    if (palette != 0) m_payload.Write(dib->info + kBmpInfoHeaderBytes, palette);
    m_payload.Write(dib->bits, image);
  } else {
    m_payload.Write(source, length);
  }
  m_payload.m_nPosition = 0;
  m_bLoaded = true;
}

void CDsPageBodyDe::Render(int32_t surface_id, int32_t) {
  if (m_pPage == nullptr) return;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  if ((m_DeHeader.m_byBodyFlags & DS_PAGE_BODY_FULL_FRAME) != 0) {
    w = static_cast<float>(m_pPage->m_PageHeader.m_sizePageFrame.cx);
    h = static_cast<float>(m_pPage->m_PageHeader.m_sizePageFrame.cy);
  } else {
    const DsRect& r = m_DeHeader.m_rcPos;
    x = static_cast<float>(r.left);
    y = static_cast<float>(r.top);
    // The rectangle includes both its edges, so left 10 and right 109 give a width of 100. The
    // 64-bit step keeps the subtraction and the added 1 from overflowing.
    w = static_cast<float>(static_cast<int64_t>(r.right) - r.left + 1);
    h = static_cast<float>(static_cast<int64_t>(r.bottom) - r.top + 1);
  }
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsPageBodyDe::Render(),m_DeHeader.m_Format = "
                       << static_cast<int32_t>(m_DeHeader.m_Format);
  // DsDrawImage has its own numbering for picture kinds, so formats are mapped one by one, and a
  // format not listed draws nothing.
  int32_t kind = -1;
  switch (m_DeHeader.m_Format) {
    case DS_PIC_ENCODED_1: kind = 2; break;
    case DS_PIC_ENCODED_2: kind = 3; break;
    case DS_PIC_DIB: kind = 0; break;
    case DS_PIC_BMP: kind = 1; break;
    case DS_PIC_EMF_3:
    case DS_PIC_EMF_4:
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPageBodyDe::Render()... NOT support EMF format.";
      return;
    default:
      return;
  }
  DsDrawImage(surface_id, m_payload.m_pData, m_payload.m_nLength, kind, x, y, w, h);
}

// ---- CDsBitmapCacheDe ------------------------------------------------------

CDsBitmapCacheDe::CDsBitmapCacheDe(CDsDoc* doc, CDsPage* page)
    : m_payload(nullptr, 0, MUF_ARCHIVE_GROW_STEP), m_pDoc(doc), m_pPage(page) {}

uint32_t CDsBitmapCacheDe::GetData(bool* general) {
  if (general != nullptr) *general = false;
  return m_payload.m_nLength + kBitmapCacheOverhead;
}

bool CDsBitmapCacheDe::IsSameDe(CDsDe* other) {
  // The kind has to be checked before the cast below, which does not check it itself.
  if (other == nullptr || other->GetDeKind() != DS_DE_KIND_BITMAP_CACHE) return false;
  const CDsBitmapCacheDe* cache = static_cast<CDsBitmapCacheDe*>(other);
  // Two caches are the same when all three keys match; their pixels are not compared.
  return cache->m_DeHeader.m_nKey1 == m_DeHeader.m_nKey1 && cache->m_DeHeader.m_nKey2 == m_DeHeader.m_nKey2 &&
         cache->m_DeHeader.m_dwKey3 == m_DeHeader.m_dwKey3;
}

void CDsBitmapCacheDe::Read(CMufArchive* ar) {
  m_DeHeader.Read(ar);
  m_bLoaded = ReadDeBody(ar, &m_DeHeader, &m_payload, "CDsBitmapCacheDe::Read(),uncompress failed,err = ");
}

void CDsBitmapCacheDe::Write(CMufArchive* ar, int32_t) {
  WriteDeBody(ar, &m_DeHeader, &m_payload, "CDsBitmapCacheDe::Write()... alloc memory failed, size = ");
}

CDsDe* CDsBitmapCacheDe::Clone() {
  return CloneThrough(this, new (std::nothrow) CDsBitmapCacheDe(m_pDoc, m_pPage));
}

// ---- CDsGeneralDe ----------------------------------------------------------

CDsGeneralDe::CDsGeneralDe(CDsDoc* doc, CDsPage* page)
    : m_DeHeader(DS_DE_KIND_GENERAL), m_raw(nullptr, 0, MUF_ARCHIVE_GROW_STEP), m_pDoc(doc), m_pPage(page) {}

uint32_t CDsGeneralDe::GetData(bool* general) {
  if (general != nullptr) *general = true;
  // Unlike the other two classes this gives the size stated in the header, with no overhead added,
  // and sets general to true.
  return m_DeHeader.m_dwBodySize;
}

void CDsGeneralDe::Read(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  m_DeHeader.Read(ar);
  m_raw.Reset();
  // Here m_dwBodySize counts from the element's first byte, header included: a 20-byte header and
  // a size of 50 leave 30 raw bytes. Signed 64-bit arithmetic lets a size smaller than the header
  // show up as negative.
  const int64_t remain = static_cast<int64_t>(start) + m_DeHeader.m_dwBodySize - ar->GetPosition();
  if (remain < 0 || remain > DsRemaining(ar)) {
    // A body that ends before its header or past the received bytes.
    MC_LOG(MC_LOG_ERROR) << "[TC_ANNOT]" << "CDsGeneralDe::Read dwRemainData = " << static_cast<long long>(remain);
    return;
  }
  if (remain != 0) m_raw.Write(ar, static_cast<uint32_t>(remain));
  m_raw.m_nPosition = 0;
  m_bLoaded = true;
}

void CDsGeneralDe::Write(CMufArchive* ar, int32_t) {
  m_DeHeader.Write(ar);
  // The bytes were never inflated, so they go back as they came, and the compression flag and
  // compressed size in the header still describe them.
  if (m_raw.m_nLength != 0) ar->Write(m_raw.m_pData, m_raw.m_nLength);
}

CDsDe* CDsGeneralDe::Clone() { return CloneThrough(this, new (std::nothrow) CDsGeneralDe(m_pDoc, m_pPage)); }

// ---- choosing the class ----------------------------------------------------

CDsDe* ReadDe(CMufArchive* ar, CDsDoc* doc, CDsPage* page) {
  const uint32_t start = ar->GetPosition();
  uint16_t size = 0;
  uint32_t version = 0;
  uint8_t kind = 0;
  ar->ReadUInt16(&size);
  ar->ReadUInt32(&version);
  ar->ReadUInt8(&kind);
  // The 7 bytes above were only a peek. Each class reads the header again itself, so the archive
  // must be back at the start.
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  CDsDe* element = nullptr;
  if (kind == DS_DE_KIND_ANNOTATION) {
    CDsAnnotation* annotation = ReadAnnotation(ar, doc, page);
    if (annotation != nullptr) {
      annotation->Read(ar);
      return annotation;
    }
    // An annotation that ReadAnnotation does not produce is handled as a general element.
    element = new (std::nothrow) CDsGeneralDe(doc, page);
  } else if (kind == DS_DE_KIND_BITMAP_CACHE) {
    element = new (std::nothrow) CDsBitmapCacheDe(doc, page);
  } else if (kind == DS_DE_KIND_PAGE_BODY) {
    element = new (std::nothrow) CDsPageBodyDe(doc, page);
  } else {
    // A kind with no class of its own is kept as raw bytes, so it can be written back instead of
    // being dropped.
    element = new (std::nothrow) CDsGeneralDe(doc, page);
  }
  if (element == nullptr) {
    CDsDeHeader scratch(kind);
    scratch.Read(ar);
    DsSkipToRecordEnd(ar, start, scratch.m_dwBodySize);
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "ReadDe()... alloc error";
    return nullptr;
  }
  element->Read(ar);
  // The caller owns the element. A body that was refused does not give null, which is returned
  // only when the object could not be allocated.
  return element;
}
