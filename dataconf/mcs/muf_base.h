// The typed archive's own value types.
//
// CMufString: a narrow (kind 0) or wide (kind 1) text with flags, an
// optional extra byte and a 16-bit count. In the archive its body is flags,
// [extra when flags bit 0], count, characters (bytes, or 16-bit units in
// host order); Write/Read add the kind, flags and [extra] in front. Wide
// characters above U+FFFF travel as UTF-16 surrogate pairs (the count is in
// units) and are joined again when read; text within U+FFFF keeps its
// bytes.
//
// CMufVariant: a one-byte type (0 to 16) and a value: a number, an owned
// CMufString (13 narrow, 14 wide) or an owned blob archive (16: a 32-bit
// length and the bytes). A received blob length is checked against the
// bytes left before anything is allocated.
//
// One thread at a time.
#ifndef DATACONF_MCS_MUF_BASE_H
#define DATACONF_MCS_MUF_BASE_H

#include <cstdint>
#include <cwchar>

#include "dataconf/mcs/muf_archive.h"

enum MufStringKind : uint8_t { MUF_STRING_NARROW = 0, MUF_STRING_WIDE = 1 };
constexpr uint8_t MUF_STRING_HAS_EXTRA = 0x01;

char* Mufstrdup(const char* text);
wchar_t* Mufwcsdup(const wchar_t* text);

class CMufString {
 public:
  CMufString();
  virtual ~CMufString();
  CMufString(const CMufString&) = delete;
  CMufString& operator=(const CMufString& other);

  virtual void Read(CMufArchive* ar);
  virtual void Write(CMufArchive* ar);
  void ReadString(CMufArchive* ar);
  void WriteString(CMufArchive* ar);

  // A narrow copy of `text` (null clears).
  void SetText(const char* text);
  // A wide copy of `text` (null clears).
  void SetWideText(const wchar_t* text);
  void Assign(const CMufString& other);
  // 1 when equal (narrow and wide compared through UTF-8), else 0.
  int Equals(const CMufString& other) const;
  int EqualsText(const char* text) const;

  const char* narrow() const { return m_nKind == MUF_STRING_NARROW ? m_lpszString : nullptr; }
  const wchar_t* wide() const { return m_nKind == MUF_STRING_WIDE ? m_lpwszString : nullptr; }

  uint8_t m_nKind = MUF_STRING_NARROW;
  uint8_t m_nFlags = 0;
  uint8_t m_nExtra = 0;
  uint16_t m_nCount = 0;

 private:
  void FreeText();
  void ReadWide(CMufArchive* ar);
  void WriteWide(CMufArchive* ar);

  char* m_lpszString = nullptr;
  wchar_t* m_lpwszString = nullptr;
};

enum MufVariantType : uint8_t {
  MUF_VT_EMPTY = 0,
  MUF_VT_INT32 = 1,
  MUF_VT_INT8 = 2,
  MUF_VT_UINT8 = 3,
  MUF_VT_INT16 = 4,
  MUF_VT_UINT16 = 5,
  MUF_VT_INT32_B = 6,
  MUF_VT_UINT32 = 7,
  MUF_VT_INT64 = 8,
  MUF_VT_UINT64 = 9,
  MUF_VT_FLOAT = 10,
  MUF_VT_DOUBLE = 11,
  MUF_VT_NONE_12 = 12,
  MUF_VT_STRING = 13,
  MUF_VT_WSTRING = 14,
  MUF_VT_NONE_15 = 15,
  MUF_VT_BLOB = 16,
};
// The largest blob a variant accepts.
constexpr uint32_t MUF_VARIANT_MAX_BLOB = 134217728;

class _mufVariant {
 public:
  virtual ~_mufVariant() = default;
};

class CMufVariant : public _mufVariant {
 public:
  CMufVariant();
  ~CMufVariant() override;
  CMufVariant(const CMufVariant&) = delete;
  CMufVariant& operator=(const CMufVariant& other);

  // Always 0. A blob longer than the bytes left (or above 128 MiB) is
  // refused: the variant keeps no blob and the source is left at its end.
  virtual int Read(CMufArchive* ar);
  virtual int Write(CMufArchive* ar);
  void Clone(const CMufVariant& other);
  // Releases a held string or blob; type and value become 0.
  void Clear();

  // Setters take ownership of what they are given.
  void SetString(CMufString* text, uint8_t type);
  void SetBlob(CMufArchive* blob);

  uint8_t m_nType = MUF_VT_EMPTY;
  union {
    int64_t i64;
    uint64_t u64;
    int32_t i32;
    uint32_t u32;
    int16_t i16;
    uint16_t u16;
    int8_t i8;
    uint8_t u8;
    float f32;
    double f64;
    CMufString* str;
    CMufArchive* blob;
  } m_value;
};

#endif  // DATACONF_MCS_MUF_BASE_H
