// The typed archive: values written one after the other in host byte order
// and read back in the same order, into memory (CMufArchive, growing by its
// grow step), a file (CMufArchiveFile) or memory whose buffers are logged
// (CMufArchiveEx). The document model and the sharing components build
// their records from these values; CMufString and CMufVariant (muf_base.h)
// are the archive's own value types.
//
// A reading archive wraps received bytes: construct over them with capacity
// = their length, set m_nLength to it and set m_bAttached. An attached
// archive never frees or replaces its buffer: a write beyond its capacity is
// refused and nothing is written. Typed readers answer the bytes delivered
// and leave the unread part of their variable unchanged. One thread at a
// time.
#ifndef DATACONF_MCS_MUF_ARCHIVE_H
#define DATACONF_MCS_MUF_ARCHIVE_H

#include <cstdint>
#include <cstdio>

constexpr uint32_t MUF_ARCHIVE_GROW_STEP = 4096;
constexpr uint32_t MUF_FILE_TRANSFER_BYTES = 0x10000;
constexpr uint32_t MUF_ALLOC_WARNING_BYTES = 0x6400000;
constexpr uint32_t MUF_ALLOC_TRIES = 5;
constexpr uint32_t MUF_PATH_SIZE = 1024;

enum MufSeekOrigin : int32_t { MUF_SEEK_BEGIN = 0, MUF_SEEK_CURRENT = 1, MUF_SEEK_END = 2 };

class CMufArchive {
 public:
  CMufArchive(uint8_t* data, uint32_t capacity, uint32_t grow_step);
  // A second cursor over an attached archive's bytes (an owning archive is
  // never copied: the copy shares nothing and starts empty).
  CMufArchive(const CMufArchive& other);
  CMufArchive& operator=(const CMufArchive&) = delete;
  virtual ~CMufArchive();

  virtual bool IsOwner() { return m_bMemory; }
  virtual uint32_t GetLength() { return m_nLength; }
  virtual uint32_t Read(void* destination, uint32_t count);
  virtual void Write(const void* source, uint32_t count);
  // Bytes obtained from `source`'s Read; answers what it delivered.
  virtual uint32_t Write(CMufArchive* source, uint32_t count);
  virtual int32_t Seek(int32_t offset, int32_t origin);
  virtual void Skip(uint32_t count);
  virtual int32_t Close() { return 0; }
  virtual void Reset();
  virtual uint32_t GetPosition() { return m_nPosition; }
  virtual void Flush() {}
  // Appends at the end of the data without moving the position.
  virtual uint32_t Append(const void* source, uint32_t count);
  // Moves the unread bytes to the start; answers the new length.
  virtual uint32_t Compact();
  virtual void SaveToFile(const char* path);
  // Reads a 16-bit length and that many bytes into `buffer` (at least
  // `maximum` + 1 bytes): the bytes consumed, 2 alone when the length
  // exceeds `maximum` (the text stays unread).
  virtual uint32_t ReadString16(char* buffer, uint32_t maximum);
  virtual void WriteString16(const char* text);

  uint32_t WriteBool(bool value) { return WriteValue(&value, 1); }
  uint32_t WriteUInt8(uint8_t value) { return WriteValue(&value, 1); }
  uint32_t WriteInt8(int8_t value) { return WriteValue(&value, 1); }
  uint32_t WriteInt16(int16_t value) { return WriteValue(&value, 2); }
  uint32_t WriteUInt16(uint16_t value) { return WriteValue(&value, 2); }
  uint32_t WriteInt32(int32_t value) { return WriteValue(&value, 4); }
  uint32_t WriteUInt32(uint32_t value) { return WriteValue(&value, 4); }
  uint32_t WriteInt64(int64_t value) { return WriteValue(&value, 8); }
  uint32_t WriteUInt64(uint64_t value) { return WriteValue(&value, 8); }
  uint32_t WriteLong(int64_t value) { return WriteValue(&value, 8); }
  uint32_t WriteFloat(float value) { return WriteValue(&value, 4); }
  uint32_t WriteDouble(double value) { return WriteValue(&value, 8); }
  // The characters without length or terminator; answers their number.
  uint32_t WriteText(const char* text);

  uint32_t ReadBool(bool* value);
  uint32_t ReadUInt8(uint8_t* value) { return Read(value, 1); }
  uint32_t ReadInt8(int8_t* value) { return Read(value, 1); }
  uint32_t ReadInt16(int16_t* value) { return Read(value, 2); }
  uint32_t ReadUInt16(uint16_t* value) { return Read(value, 2); }
  uint32_t ReadInt32(int32_t* value) { return Read(value, 4); }
  uint32_t ReadUInt32(uint32_t* value) { return Read(value, 4); }
  uint32_t ReadInt64(int64_t* value) { return Read(value, 8); }
  uint32_t ReadUInt64(uint64_t* value) { return Read(value, 8); }
  uint32_t ReadLong(int64_t* value) { return Read(value, 8); }
  uint32_t ReadFloat(float* value) { return Read(value, 4); }
  uint32_t ReadDouble(double* value) { return Read(value, 8); }

  // Capacity at least `size`, data kept.
  virtual void Expand(uint32_t size);
  // Frees an owned buffer; capacity, length and position become 0.
  virtual void ReleaseBuffer();

  uint8_t* m_pData = nullptr;
  uint32_t m_nCapacity = 0;
  uint32_t m_nLength = 0;
  uint32_t m_nPosition = 0;
  uint32_t m_nGrowStep = MUF_ARCHIVE_GROW_STEP;
  bool m_bMemory = true;
  bool m_bAttached = false;
  // Buffers obtained since construction (growth and Expand; tests).
  uint32_t m_nReallocations = 0;

 protected:
  // The buffer's own allocation and release (CMufArchiveEx logs them).
  virtual uint8_t* NewBuffer(uint32_t size);
  virtual void DeleteBuffer(uint8_t* buffer);
  // Room for `end` bytes, keeping the first `keep` bytes (the new length
  // when it grows): false, nothing changed, when an attached buffer would
  // have to grow or memory is short.
  bool EnsureCapacity(uint64_t end, uint32_t keep, const char* fail_text);

 private:
  uint32_t WriteValue(const void* value, uint32_t width) {
    Write(value, width);
    return width;
  }
};

class CMufArchiveFile : public CMufArchive {
 public:
  CMufArchiveFile();
  ~CMufArchiveFile() override;
  CMufArchiveFile(const CMufArchiveFile&) = delete;
  // Takes the other's stream and path: both then refer to the same stream.
  CMufArchiveFile& operator=(const CMufArchiveFile& other);

  FILE* Open(const char* path, const char* mode);
  bool IsOpen() const { return m_pFile != nullptr; }
  int Delete();
  void MoveFrom(CMufArchiveFile& other);

  uint32_t GetLength() override;
  uint32_t Read(void* destination, uint32_t count) override;
  void Write(const void* source, uint32_t count) override;
  uint32_t Write(CMufArchive* source, uint32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  void Skip(uint32_t count) override { (void)Seek(static_cast<int32_t>(count), MUF_SEEK_CURRENT); }
  int32_t Close() override;
  void Reset() override { (void)Seek(0, MUF_SEEK_BEGIN); }
  uint32_t GetPosition() override;

 private:
  FILE* m_pFile = nullptr;
  char m_szPath[MUF_PATH_SIZE] = {};
};

// Zero-filled, up to 5 tries, every attempt recorded on "aux_oper"; null
// for 0 bytes or when memory stays short.
uint8_t* AllocMemery(uint32_t size);
void FreeMemery(uint8_t* buffer);

class CMufArchiveEx : public CMufArchive {
 public:
  explicit CMufArchiveEx(uint32_t grow_step);
  ~CMufArchiveEx() override;
  CMufArchiveEx(const CMufArchiveEx&) = delete;
  CMufArchiveEx& operator=(const CMufArchiveEx&) = delete;

 protected:
  uint8_t* NewBuffer(uint32_t size) override;
  void DeleteBuffer(uint8_t* buffer) override;
};

// A growable table buffer (the document model keeps 32-bit entries in it).
class CDynamicBuffer {
 public:
  CDynamicBuffer(uint32_t size, uint32_t grow_step);
  virtual ~CDynamicBuffer();
  CDynamicBuffer(const CDynamicBuffer&) = delete;
  CDynamicBuffer& operator=(const CDynamicBuffer&) = delete;
  // Capacity at least `size`, the first m_nLength bytes kept.
  void Expand(uint32_t size);

  uint8_t* m_pData = nullptr;
  uint32_t m_nCapacity = 0;
  uint32_t m_nLength = 0;
  uint32_t m_nPosition = 0;
  uint32_t m_nGrowStep = 0;
};

#endif  // DATACONF_MCS_MUF_ARCHIVE_H
