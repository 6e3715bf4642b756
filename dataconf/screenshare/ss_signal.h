// The screen-share signals: the small binary messages screen-share
// components of different participants exchange (cursor moves and shapes,
// remote-control key and mouse events, key-frame requests, core commands),
// the codec-negotiation signal, and the media-packet objects that carry the
// screen encoder's RTP and RTCP output to the dispatcher.
//
// This file is the one definition of the signals' wire format. Every field
// is written in host order (little-endian on every supported processor)
// without padding, except the 8-byte remote-control prefix of key and mouse
// events, which is big-endian. A session signal starts with a header:
//   OwnerID (4, always 0) | type (1) | flags (1) | size (1 when flag bit 2
//   is set, else 4) = the number of bytes after OwnerID
// (key and mouse events put their prefix before the header; the size
// covers it).
//
// Received signals are untrusted: a size larger than what arrived is
// clamped to it, entry counts never exceed the bytes present nor the
// arrays, a field beyond the data keeps its constructor value, and a cursor
// shape larger than the viewer can draw is refused. The prefix user number
// of key and mouse events is carried, never trusted: the receiver decides
// who sent a signal from the session, not from this field.
//
// Signal objects belong to one thread at a time.
#ifndef DATACONF_SCREENSHARE_SS_SIGNAL_H
#define DATACONF_SCREENSHARE_SS_SIGNAL_H

#include <cstdint>

#include "dataconf/mcs/ss_stream.h"
#include "dataconf/screenshare/ss_codec_capability.h"

class CSsDispatcher;
class CSsNetwork;

enum SsSignalType : uint8_t {
  SS_SIGNAL_CONSULT_DECODERS = 3,
  SS_SIGNAL_CURSOR_MOVE = 11,
  SS_SIGNAL_KEY_EVENT = 15,
  SS_SIGNAL_MOUSE_EVENT = 16,
  SS_SIGNAL_CORE_CMD = 22,
  SS_SIGNAL_KEY_FRAME = 30,
  SS_SIGNAL_CURSOR_BITMAP = 36,
};

// Header flag bit: the size field is one byte.
constexpr uint8_t SS_SIGNAL_FLAG_BYTE_SIZE = 0x04;
constexpr uint32_t SS_SIGNAL_OWNER_ID_SIZE = 4;
constexpr uint32_t SS_REMOTE_PREFIX_SIZE = 8;
constexpr uint32_t SS_CURSOR_MAX_EXTRA = 2;
constexpr uint32_t SS_INPUT_MAX_ENTRIES = 6;
// The largest cursor shape the viewer's cursor player draws.
constexpr uint32_t SS_CURSOR_MAX_SIDE = 64;
constexpr uint32_t SS_CURSOR_MAX_MASK = 1024;
// Media packet types.
constexpr uint8_t SS_DATA_RTP = 5;
constexpr uint8_t SS_DATA_RTCP = 6;

#pragma pack(push, 1)
// One cursor position (8 bytes on the wire).
struct SsCursorPos {
  int16_t x;
  int16_t y;
  uint8_t state;
  uint8_t seq;
  uint16_t timestamp;  // milliseconds, low 16 bits
};
// One key event (8 bytes on the wire).
struct SsKeyEventEntry {
  uint8_t ucKeyCode;
  uint32_t dwFlag;
  uint8_t ucSeq;
  uint16_t wReserved;
};
// One mouse event (16 bytes on the wire); position x in the low 16 bits,
// y in the high 16 bits.
struct SsMouseEventEntry {
  uint32_t dwEvent;
  uint32_t dwPos;
  uint32_t dwExtra;
  uint8_t ucSeq;
  uint8_t ucReserved;
  uint16_t wReserved;
};
#pragma pack(pop)
static_assert(sizeof(SsCursorPos) == 8 && sizeof(SsKeyEventEntry) == 8 && sizeof(SsMouseEventEntry) == 16,
              "wire entry sizes");

// ---------------------------------------------------------------------------
// Session signals.

class CSsSessionData {
 public:
  virtual ~CSsSessionData() = default;
  virtual uint32_t Serialize(CSsStream* stream) = 0;
  virtual uint32_t Deserialize(CSsStream* stream) = 0;
  virtual uint32_t Dispatche(CSsDispatcher* dispatcher) = 0;
  virtual void Print() {}

  // The type byte of a received signal (0 for no data). Pass
  // `skip_prefix` for session data of packet type 15 or 16.
  static uint8_t ReadType(const uint8_t* data, uint32_t length, bool skip_prefix);
  // Rebuilds `signal` from received bytes, read in place: 0, 1202 for no
  // data or no signal, or the signal's Deserialize result.
  static uint32_t DeserializeData(CSsSessionData* signal, const uint8_t* data, uint32_t length);
};

class CSsSessionSignal : public CSsSessionData {
 public:
  // Serialises into a fresh stream and sends it as session data with the
  // signal's type as packet type: the send's result, 1202 without a
  // dispatcher, or the serialiser's failure.
  uint32_t Dispatche(CSsDispatcher* dispatcher) override;
  // The same through the session's network face.
  virtual uint32_t Dispatche(CSsNetwork* network);
  virtual void SetDestNodeId(uint32_t node_id) { dwDestNodeId = node_id; }

  // Serialize, then the size field fixed to the stream's length minus 4.
  static uint32_t HandleSerialize(CSsSessionSignal* signal, CSsStream* stream);

  uint8_t GetType() const { return m_ucDataType; }
  uint8_t GetFlag() const { return m_ucFlag; }
  uint32_t GetSize() const { return m_dwSize; }
  uint32_t GetOwnerId() const { return m_ownerId; }
  uint32_t GetDestNodeId() const { return dwDestNodeId; }
  uint32_t GetReliable() const { return bReliable; }
  uint32_t GetPriority() const { return ePriority; }

 protected:
  CSsSessionSignal(uint8_t type, uint8_t flag, uint32_t reliable, uint32_t priority);
  uint32_t WriteHeader(CSsStream* stream);
  // Reads the header and clamps the size to what arrived.
  void ReadHeader(CSsStream* stream);
  // Bytes left after the stream's position.
  static uint32_t Remaining(CSsStream* stream);

  uint8_t m_ucDataType;
  uint8_t m_ucFlag;
  uint32_t m_dwSize = 0;
  uint32_t m_dwSizePos = 0;
  uint32_t dwDestNodeId = 0;
  uint32_t bReliable;
  uint32_t ePriority;
  uint32_t dwDataID = 0;
  uint32_t bKey = 0;
  uint32_t m_ownerId = 0;
};

// Type 11: the current cursor position and up to two earlier ones.
class CSsSharerCursorMovePDUSignal : public CSsSessionSignal {
 public:
  CSsSharerCursorMovePDUSignal();
  // `extra` earlier positions (0 to 2, anything else counts as 0): the last
  // extra + 1 of the three `history` entries. 0, or 1202 without history.
  uint32_t Create(uint32_t extra, const SsCursorPos* history);
  uint32_t Serialize(CSsStream* stream) override;
  uint32_t Deserialize(CSsStream* stream) override;

  uint32_t GetExtraCount() const { return m_extraCount; }
  const SsCursorPos& GetPos(uint32_t i) const { return m_pos[i < 3 ? i : 0]; }
  bool IsNewFormat() const { return m_newFormat != 0; }

 private:
  uint32_t m_extraCount = 0;
  SsCursorPos m_pos[3] = {};
  uint32_t m_newFormat = 1;
};

// Key and mouse events share the prefix and the entry handling.
template <typename Entry>
class CSsInputEventSignal : public CSsSessionSignal {
 public:
  // min(count, 6) entries copied as they are; a reliable send has priority
  // 2, else 0 and 3. 1202 for missing entries.
  uint32_t Create(uint32_t count, const Entry* entries, bool reliable);
  // The remote-controlling user written into the prefix (big-endian).
  void SetPrefixUserNo(uint64_t user_no);
  // The prefix read back as a number. Informational only.
  uint64_t GetPrefixUserNo() const;
  uint32_t GetCount() const { return m_count; }
  const Entry& GetEntry(uint32_t i) const { return m_entries[i < SS_INPUT_MAX_ENTRIES ? i : 0]; }
  bool IsNewFormat() const { return m_newFormat != 0; }
  uint32_t Serialize(CSsStream* stream) override;

 protected:
  CSsInputEventSignal(uint8_t type) : CSsSessionSignal(type, 0, 1, 2) {}
  // Reads prefix, header and entries; `min_new_size` and `size_base` pick
  // the format and the entry count.
  uint32_t DeserializeEntries(CSsStream* stream, uint32_t min_new_size, uint32_t size_base);
  virtual void ReadOldEntry(CSsStream* stream) = 0;

  uint8_t m_prefix[SS_REMOTE_PREFIX_SIZE] = {};
  uint32_t m_count = 0;
  Entry m_entries[SS_INPUT_MAX_ENTRIES] = {};
  uint32_t m_newFormat = 1;
};

// Type 15.
class CSsCoreKeyEventPDUSignal : public CSsInputEventSignal<SsKeyEventEntry> {
 public:
  CSsCoreKeyEventPDUSignal() : CSsInputEventSignal(SS_SIGNAL_KEY_EVENT) {}
  uint32_t Deserialize(CSsStream* stream) override;

 private:
  void ReadOldEntry(CSsStream* stream) override;
};

// Type 16.
class CSsCoreMouseEventPDUSignal : public CSsInputEventSignal<SsMouseEventEntry> {
 public:
  CSsCoreMouseEventPDUSignal() : CSsInputEventSignal(SS_SIGNAL_MOUSE_EVENT) {}
  uint32_t Deserialize(CSsStream* stream) override;

 private:
  void ReadOldEntry(CSsStream* stream) override;
};

// Type 22.
class CSsCoreCmdPDUSignal : public CSsSessionSignal {
 public:
  CSsCoreCmdPDUSignal();
  void Set(uint16_t major, uint16_t sub, uint64_t p1, uint64_t p2, uint64_t p3);
  uint32_t Serialize(CSsStream* stream) override;
  uint32_t Deserialize(CSsStream* stream) override;

  uint16_t m_CmdMajorType = 1;
  uint16_t m_CmdSubType = 0;
  uint64_t m_CmdParam1 = 0;
  uint64_t m_CmdParam2 = 0;
  uint64_t m_CmdParam3 = 0;
};

// Type 30.
class CSsCoreKeyFramePDUSignal : public CSsSessionSignal {
 public:
  CSsCoreKeyFramePDUSignal();
  uint32_t Serialize(CSsStream* stream) override;
  uint32_t Deserialize(CSsStream* stream) override;

  uint32_t m_dwValue1 = 0;
  uint32_t m_dwValue2 = 0;
};

// Type 36: a cursor shape (mask and optional colour bitmap).
class CSsSharerCursorBitmapPDUSignal : public CSsSessionSignal {
 public:
  CSsSharerCursorBitmapPDUSignal();
  ~CSsSharerCursorBitmapPDUSignal() override;
  // Copies the shape in: 0, 1202 for a shape the viewer cannot draw or
  // missing bytes, 1215 when a copy cannot be allocated.
  uint32_t SetShape(uint8_t width, uint8_t height, uint8_t hot_x, uint8_t hot_y, uint8_t mask_stride,
                    const uint8_t* mask, uint16_t mask_size, uint8_t color_stride, const uint8_t* color,
                    uint16_t color_size);
  uint32_t Serialize(CSsStream* stream) override;
  // 1202 for a shape larger than the viewer draws (nothing kept), 1215
  // when a buffer cannot be allocated.
  uint32_t Deserialize(CSsStream* stream) override;

  // The shape as received. The mask holds MaskSize() bytes (null when 0);
  // Color() is null unless the shape carries a colour image, which then
  // holds ColorSize() bytes (possibly none) in the colour format
  // ColorFormat().
  uint8_t Width() const { return m_width; }
  uint8_t Height() const { return m_height; }
  uint8_t HotX() const { return m_hotX; }
  uint8_t HotY() const { return m_hotY; }
  uint8_t MaskStride() const { return m_maskStride; }
  uint16_t MaskSize() const { return m_maskSize; }
  const uint8_t* Mask() const { return m_mask; }
  bool HasColor() const { return m_hasColor != 0; }
  const uint8_t* Color() const { return m_hasColor != 0 ? m_color : nullptr; }
  uint16_t ColorSize() const { return m_hasColor != 0 ? m_colorSize : 0; }
  uint8_t ColorFormat() const { return m_colorStride; }

 private:
  uint8_t m_width = 0;
  uint8_t m_height = 0;
  uint8_t m_hotX = 0;
  uint8_t m_hotY = 0;
  uint8_t m_hasColor = 0;
  uint16_t m_maskSize = 0;
  uint8_t m_maskStride = 0;
  uint8_t* m_mask = nullptr;
  uint16_t m_colorSize = 0;
  uint8_t m_colorStride = 0;
  uint8_t* m_color = nullptr;

  void FreeShape();
  static bool ShapeFits(uint8_t width, uint8_t height, uint8_t mask_stride, uint16_t mask_size);
};

// ---------------------------------------------------------------------------
// The negotiation signal: sent as a server message, also the component's
// in-memory negotiation record.

class CSsSignal {
 public:
  explicit CSsSignal(uint8_t type) : m_ucType(type) {}
  virtual ~CSsSignal() = default;
  virtual uint32_t Serialize(CSsStream* stream) = 0;
  virtual uint32_t Deserialize(CSsStream* stream) = 0;
  virtual uint32_t Dispatche(CSsDispatcher* dispatcher) = 0;
  virtual uint32_t Dispatche(CSsNetwork* network) = 0;
  virtual uint32_t Reserved() { return 0; }
  virtual void Print() {}
  uint8_t GetType() const { return m_ucType; }

 protected:
  uint8_t m_ucType;
};

// Wire layout: wSize (2, 32) | ucKeyReq (1) | ucInfoCount (1) | entries
// (ucInfoCount x 21: wSize 2 = 24, 2 zero bytes, eType 4, dwMFS 4, dwMMBPS 4, ucPT,
// ucSecVersion, ucNetworkFlag, ucSVCLevel, ucHaqHeadID 1 each) |
// wMaxBitRate | ucEncrypt | wDetectHighEncodeBiteRate |
// wDetectHighDecodeBiteRate | udpPort | tcpPort (2 each).
constexpr uint32_t SS_CONSULT_ENTRY_WIRE_SIZE = 21;

class CSsSingnalConsulDecodersReq : public CSsSignal {
 public:
  CSsSingnalConsulDecodersReq();
  ~CSsSingnalConsulDecodersReq() override;
  // Copies the record and its entries (without H.265 screen-content
  // entries when the meeting-room render method is 1). 1202 for a null
  // record or a failed allocation.
  uint32_t Create(const SsDecodersInfo* record);
  // 1201 for a count without entries.
  uint32_t Serialize(CSsStream* stream) override;
  // Not supported: 1201.
  uint32_t Deserialize(CSsStream* stream) override;
  uint32_t Dispatche(CSsDispatcher* dispatcher) override;
  uint32_t Dispatche(CSsNetwork* network) override;
  void Print() override;
  const SsDecodersInfo& GetInfo() const { return m_info; }

 private:
  template <typename Sender>
  uint32_t SerializeAndSend(Sender send);

  SsDecodersInfo m_info = {};
};

// ---------------------------------------------------------------------------
// Media packets.

class CSsDataReceiver {
 public:
  virtual ~CSsDataReceiver() = default;
  virtual uint32_t OnSsData(uint8_t packet_type, const uint8_t* data, uint16_t length) = 0;
};

class CSsData {
 public:
  explicit CSsData(uint8_t packet_type) : m_ucPacketType(packet_type) {}
  virtual ~CSsData();
  CSsData(const CSsData&) = delete;
  CSsData& operator=(const CSsData&) = delete;
  // Points at (copy 0) or copies (copy 1) the packet; the length is kept
  // as 16 bits. 1202 for no data.
  virtual uint32_t Create(const uint8_t* data, uint32_t length, uint32_t copy);
  virtual uint32_t Dispatche(CSsDispatcher* dispatcher);
  virtual uint32_t Handle(CSsDataReceiver* receiver);
  virtual void Print();
  uint8_t GetPacketType() const { return m_ucPacketType; }
  uint16_t GetLength() const { return m_wLength; }
  const uint8_t* GetData() const { return m_pData; }

 private:
  uint8_t m_ucPacketType;
  uint32_t m_bCopy = 0;
  uint16_t m_wLength = 0;
  uint8_t* m_pData = nullptr;
};

class CSsDataRtp : public CSsData {
 public:
  CSsDataRtp() : CSsData(SS_DATA_RTP) {}

 protected:
  explicit CSsDataRtp(uint8_t packet_type) : CSsData(packet_type) {}
};

class CSsDataRtcp : public CSsDataRtp {
 public:
  CSsDataRtcp() : CSsDataRtp(SS_DATA_RTCP) {}
};

#endif  // DATACONF_SCREENSHARE_SS_SIGNAL_H
