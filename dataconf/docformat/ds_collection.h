// Collections and properties of the document format.
//
// CDsCollection is the base of every ordered list the document model keeps
// (pages, element tables, annotations, properties): an MC_Array of element
// pointers plus the archive header they share, u16 count and u32 byte size
// of the elements that follow. The base never frees its elements; derived
// lists that own theirs delete them. CDsProperty is a keyed byte value
// (1 to 65,535 bytes, or none); CDsProperties owns a list of them.
//
// The additional-data block that closes every header of the format (u32
// length and that many opaque bytes, kept and written back unchanged) is
// read and written by ReadAdditionalData / WriteAdditionalData.
//
// No type here locks: a collection belongs to one document-model object.
#ifndef DATACONF_DOCFORMAT_DS_COLLECTION_H
#define DATACONF_DOCFORMAT_DS_COLLECTION_H

#include <cstdint>

#include "dataconf/mcs/mc_array.h"
#include "dataconf/mcs/muf_archive.h"

constexpr uint32_t DS_PROPERTY_MAX_VALUE = 65535;

class CDsCollection {
 public:
  CDsCollection() : m_items(MC_ARRAY_GROW_STEP) {}
  virtual ~CDsCollection() = default;
  CDsCollection(const CDsCollection&) = delete;
  CDsCollection& operator=(const CDsCollection&) = delete;

  // Reads the header (count, size).
  virtual void Read(CMufArchive* ar);
  // Refreshes the count, then writes the header.
  virtual void Write(CMufArchive* ar);
  virtual void WriteHeader(CMufArchive* ar);
  // Header and body bytes: size + 6.
  virtual uint32_t GetSize() { return m_dwSize + 6; }

  uint16_t GetCount();
  // Null for an index outside 0 to count - 1.
  void* GetAt(int32_t index);
  void SetAt(int32_t index, void* element);
  void Add(void* element);
  void InsertAt(int32_t index, void* element);
  void RemoveAt(int32_t index);
  void Remove(void* element);
  // Frees the slot storage (not the elements); count 0.
  void ClearSlots();

  uint16_t m_wCount = 0;
  uint32_t m_dwSize = 0;
  MC_Array<void*> m_items;

 protected:
  void RefreshCount() { m_wCount = static_cast<uint16_t>(m_items.size()); }
};

class CDsProperty {
 public:
  // Copies the value when `value` is present and `length` is 1 to 65,535.
  CDsProperty(int32_t key, const uint8_t* value, uint32_t length);
  ~CDsProperty();
  CDsProperty(const CDsProperty&) = delete;
  CDsProperty& operator=(const CDsProperty&) = delete;

  void Read(CMufArchive* ar);
  void Write(CMufArchive* ar);
  void SetValue(const uint8_t* value, uint32_t length);
  void Clone(const CDsProperty* other);

  int32_t m_nKey = 0;
  uint8_t* m_pVal = nullptr;
  uint32_t m_valLen = 0;

 private:
  void FreeValue();
  // Copies `length` bytes under the value rule; false when not stored.
  bool StoreValue(const uint8_t* value, uint32_t length);
};

class CDsProperties : public CDsCollection {
 public:
  CDsProperties() = default;
  ~CDsProperties() override;

  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar) override;
  CDsProperty* GetProperty(int32_t key);
  void RemoveAll();
  void Clone(CDsProperties* other);
};

// u32 length and the embedded archive's bytes, or u32 0 without one.
void WriteAdditionalData(CMufArchive* ar, CMufArchive* additional);
// Reads one additional-data block into `*slot` (made on demand, grow step
// 4096). Length 0 leaves an existing archive as it was; a length beyond the
// remaining bytes stores and skips nothing.
void ReadAdditionalData(CMufArchive* ar, CMufArchive** slot);
// Deletes `*slot` and clears it.
void DeleteAdditionalData(CMufArchive** slot);
// A fresh copy of `source`'s data (null for null or empty).
CMufArchive* CopyAdditionalData(CMufArchive* source);

#endif  // DATACONF_DOCFORMAT_DS_COLLECTION_H
