#include "dataconf/screenshare/ss_signal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_session_network.h"
#include "dataconf/screenshare/ss_setting.h"

#define SS_SIG_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Sequence numbers given to old-format signals, which carry none.
std::atomic<uint8_t> g_ss_cursor_seq{0};
std::atomic<uint8_t> g_ss_key_seq{0};
std::atomic<uint8_t> g_ss_mouse_seq{0};

// A received block read in place. The stream never writes into it and
// never frees it.
class SsReceivedStream : public CSsStream {
 public:
  SsReceivedStream(const uint8_t* data, uint32_t length)
      : CSsStream(const_cast<uint8_t*>(data), length > SS_STREAM_MAX_SIZE ? 0 : length, 0) {
    SetAttached(true);
    SetLength(length);
  }
};

template <typename T>
void SsWriteValue(CSsStream* stream, T value) {
  stream->Write(&value, sizeof(value));
}

template <typename T>
void SsReadValue(CSsStream* stream, T* value) {
  stream->Read(value, sizeof(*value));
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognising and rebuilding.

uint8_t CSsSessionData::ReadType(const uint8_t* data, uint32_t length, bool skip_prefix) {
  if (data == nullptr || length == 0) return 0;
  SsReceivedStream stream(data, length);
  if (skip_prefix) stream.Skip(SS_REMOTE_PREFIX_SIZE);
  uint32_t owner = 0;
  uint8_t type = 0;
  SsReadValue(&stream, &owner);
  SsReadValue(&stream, &type);
  SS_SIG_LOG(MC_LOG_DEBUG) << "==> CSsSessionSignal::ReadType OwnerID = " << owner
                           << ",ucType:" << static_cast<unsigned>(type);
  return type;
}

uint32_t CSsSessionData::DeserializeData(CSsSessionData* signal, const uint8_t* data, uint32_t length) {
  if (signal == nullptr || data == nullptr || length == 0) {
    SS_SIG_LOG(MC_LOG_ERROR) << "=== CSsSessionData::Deserialize(). pData:" << (data != nullptr ? 1 : 0)
                             << ", wLen:" << length;
    return SS_ERR_NULL_ARG;
  }
  SsReceivedStream stream(data, length);
  const uint32_t ret = signal->Deserialize(&stream);
  if (ret != SS_OK) SS_SIG_LOG(MC_LOG_ERROR) << "=== CSsSessionData::Deserialize(). Deserialize failed! ret:" << ret;
  return ret;
}

// ---------------------------------------------------------------------------
// Session signal base.

CSsSessionSignal::CSsSessionSignal(uint8_t type, uint8_t flag, uint32_t reliable, uint32_t priority)
    : m_ucDataType(type), m_ucFlag(flag), bReliable(reliable), ePriority(priority) {}

uint32_t CSsSessionSignal::Remaining(CSsStream* stream) {
  const uint32_t length = stream->GetLength();
  const uint32_t position = stream->GetPosition();
  return position < length ? length - position : 0;
}

uint32_t CSsSessionSignal::WriteHeader(CSsStream* stream) {
  SsWriteValue<uint32_t>(stream, 0);  // OwnerID: the receiver knows the sender from the session
  SsWriteValue(stream, m_ucDataType);
  SsWriteValue(stream, m_ucFlag);
  m_dwSizePos = stream->GetPosition();
  if ((m_ucFlag & SS_SIGNAL_FLAG_BYTE_SIZE) != 0) {
    SsWriteValue(stream, static_cast<uint8_t>(m_dwSize));
  } else {
    SsWriteValue(stream, m_dwSize);
  }
  return SS_OK;
}

void CSsSessionSignal::ReadHeader(CSsStream* stream) {
  SsReadValue(stream, &m_ownerId);
  SsReadValue(stream, &m_ucDataType);
  SsReadValue(stream, &m_ucFlag);
  if ((m_ucFlag & SS_SIGNAL_FLAG_BYTE_SIZE) != 0) {
    uint8_t size = 0;
    SsReadValue(stream, &size);
    m_dwSize = size;
  } else {
    SsReadValue(stream, &m_dwSize);
  }
  const uint32_t received = stream->GetLength();
  if (m_dwSize > received) {
    SS_SIG_LOG(MC_LOG_WARNING) << "<== CSsSessionSignal::Deserialize()  ret:" << 0 << ", OwnerID:" << m_ownerId
                               << ", ucDataType:" << static_cast<unsigned>(m_ucDataType)
                               << ", ucFlag:" << static_cast<unsigned>(m_ucFlag) << ", dwSize:" << m_dwSize
                               << ", received:" << received;
    m_dwSize = received;
  }
}

uint32_t CSsSessionSignal::HandleSerialize(CSsSessionSignal* signal, CSsStream* stream) {
  if (signal == nullptr || stream == nullptr) return SS_ERR_NULL_ARG;
  const uint32_t ret = signal->Serialize(stream);
  if (ret != SS_OK) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSignal::HandleSerialize, call Serialize failed, ret:" << ret;
    return ret;
  }
  const uint32_t length = stream->GetLength();
  if (length == 0) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSignal::HandleSerialize, Buffer size is 0, ret:" << ret;
    return ret;
  }
  const uint32_t end = stream->GetPosition();
  stream->Seek(signal->m_dwSizePos, SS_SEEK_BEGIN);
  signal->m_dwSize = length - SS_SIGNAL_OWNER_ID_SIZE;
  if ((signal->m_ucFlag & SS_SIGNAL_FLAG_BYTE_SIZE) != 0) {
    SsWriteValue(stream, static_cast<uint8_t>(signal->m_dwSize));
  } else {
    SsWriteValue(stream, signal->m_dwSize);
  }
  stream->Seek(end, SS_SEEK_BEGIN);
  return SS_OK;
}

uint32_t CSsSessionSignal::Dispatche(CSsDispatcher* dispatcher) {
  if (dispatcher == nullptr) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSignal::Dispatche(). pDispatcher:" << 0;
    return SS_ERR_NULL_ARG;
  }
  // On the stack: the only allocation of a send is the stream's buffer.
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  const uint32_t ret = HandleSerialize(this, &stream);
  if (ret != SS_OK) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSignal::Dispatche(). HandleSerialize fail";
    return ret;
  }
  const bool cursor = m_ucDataType == SS_SIGNAL_CURSOR_MOVE;
  if (cursor) SS_SIG_LOG(MC_LOG_DEBUG) << "CSsSignal::Dispatche() SendSessionData start";
  const uint32_t sent = dispatcher->SendSessionData(dwDestNodeId, bReliable, ePriority, stream.GetBuffer(),
                                                    stream.GetLength(), dwDataID, bKey, m_ucDataType);
  if (cursor) SS_SIG_LOG(MC_LOG_DEBUG) << "CSsSignal::Dispatche() SendSessionData end";
  return sent;
}

uint32_t CSsSessionSignal::Dispatche(CSsNetwork* network) {
  if (network == nullptr) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSignal::Dispatche(). pNetWork:" << 0;
    return SS_ERR_NULL_ARG;
  }
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  const uint32_t ret = HandleSerialize(this, &stream);
  if (ret != SS_OK) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSignal::Dispatche(). HandleSerialize fail";
    return ret;
  }
  return network->SendSessionData(dwDestNodeId, bReliable, ePriority, stream.GetBuffer(), stream.GetLength(),
                                  dwDataID, bKey, m_ucDataType);
}

// ---------------------------------------------------------------------------
// Type 11.

CSsSharerCursorMovePDUSignal::CSsSharerCursorMovePDUSignal()
    : CSsSessionSignal(SS_SIGNAL_CURSOR_MOVE, 0, 0, 3) {}

uint32_t CSsSharerCursorMovePDUSignal::Create(uint32_t extra, const SsCursorPos* history) {
  if (history == nullptr) return SS_ERR_NULL_ARG;
  m_extraCount = extra <= SS_CURSOR_MAX_EXTRA ? extra : 0;
  const uint32_t first = 3 - (m_extraCount + 1);
  for (uint32_t i = 0; i <= m_extraCount; ++i) m_pos[i] = history[first + i];
  return SS_OK;
}

uint32_t CSsSharerCursorMovePDUSignal::Serialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  m_ucFlag = static_cast<uint8_t>(m_ucFlag & ~SS_SIGNAL_FLAG_BYTE_SIZE);
  WriteHeader(stream);
  stream->Write(m_pos, (m_extraCount + 1) * sizeof(SsCursorPos));
  return SS_OK;
}

uint32_t CSsSharerCursorMovePDUSignal::Deserialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  ReadHeader(stream);
  if (m_dwSize > 12) {
    const uint32_t announced = m_dwSize >= 14 ? std::min<uint32_t>((m_dwSize - 14) / 8, SS_CURSOR_MAX_EXTRA) : 0;
    const uint32_t present = std::min<uint32_t>(announced + 1, Remaining(stream) / sizeof(SsCursorPos));
    if (present > 0) stream->Read(m_pos, present * sizeof(SsCursorPos));
    m_extraCount = present > 0 ? present - 1 : 0;
    m_newFormat = 1;
    return SS_OK;
  }
  SsReadValue(stream, &m_pos[0].x);
  SsReadValue(stream, &m_pos[0].y);
  SsReadValue(stream, &m_pos[0].state);
  m_pos[0].seq = g_ss_cursor_seq.fetch_add(1);
  m_pos[0].timestamp = static_cast<uint16_t>(get_tick_count() & 0xFFFF);
  m_extraCount = 0;
  m_newFormat = 0;
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Types 15 and 16.

template <typename Entry>
uint32_t CSsInputEventSignal<Entry>::Create(uint32_t count, const Entry* entries, bool reliable) {
  if (entries == nullptr && count > 0) return SS_ERR_NULL_ARG;
  m_count = std::min<uint32_t>(count, SS_INPUT_MAX_ENTRIES);
  if (m_count > 0) memcpy(m_entries, entries, m_count * sizeof(Entry));
  bReliable = reliable ? 1 : 0;
  ePriority = reliable ? 2 : 3;
  return SS_OK;
}

template <typename Entry>
void CSsInputEventSignal<Entry>::SetPrefixUserNo(uint64_t user_no) {
  for (uint32_t i = 0; i < SS_REMOTE_PREFIX_SIZE; ++i) {
    m_prefix[i] = static_cast<uint8_t>(user_no >> (8 * (SS_REMOTE_PREFIX_SIZE - 1 - i)));
  }
}

template <typename Entry>
uint64_t CSsInputEventSignal<Entry>::GetPrefixUserNo() const {
  uint64_t value = 0;
  for (uint32_t i = 0; i < SS_REMOTE_PREFIX_SIZE; ++i) value = (value << 8) | m_prefix[i];
  return value;
}

template <typename Entry>
uint32_t CSsInputEventSignal<Entry>::Serialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  m_ucFlag = static_cast<uint8_t>(m_ucFlag & ~SS_SIGNAL_FLAG_BYTE_SIZE);
  stream->Write(m_prefix, sizeof(m_prefix));
  WriteHeader(stream);
  if (m_count > 0) stream->Write(m_entries, m_count * sizeof(Entry));
  return SS_OK;
}

template <typename Entry>
uint32_t CSsInputEventSignal<Entry>::DeserializeEntries(CSsStream* stream, uint32_t min_new_size,
                                                        uint32_t size_base) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  stream->Read(m_prefix, sizeof(m_prefix));
  ReadHeader(stream);
  if (m_dwSize >= min_new_size) {
    const uint32_t announced = std::min<uint32_t>((m_dwSize - size_base) / sizeof(Entry), SS_INPUT_MAX_ENTRIES);
    m_count = std::min<uint32_t>(announced, Remaining(stream) / sizeof(Entry));
    if (m_count > 0) stream->Read(m_entries, m_count * sizeof(Entry));
    m_newFormat = 1;
    return SS_OK;
  }
  ReadOldEntry(stream);
  m_count = 1;
  m_newFormat = 0;
  return SS_OK;
}

template class CSsInputEventSignal<SsKeyEventEntry>;
template class CSsInputEventSignal<SsMouseEventEntry>;

uint32_t CSsCoreKeyEventPDUSignal::Deserialize(CSsStream* stream) { return DeserializeEntries(stream, 14, 14); }

void CSsCoreKeyEventPDUSignal::ReadOldEntry(CSsStream* stream) {
  SsKeyEventEntry& e = m_entries[0];
  SsReadValue(stream, &e.ucKeyCode);
  uint32_t flag = 0;
  SsReadValue(stream, &flag);
  e.dwFlag = flag;
  e.ucSeq = g_ss_key_seq.fetch_add(1);
  e.wReserved = 0;
}

uint32_t CSsCoreMouseEventPDUSignal::Deserialize(CSsStream* stream) { return DeserializeEntries(stream, 22, 6); }

void CSsCoreMouseEventPDUSignal::ReadOldEntry(CSsStream* stream) {
  SsMouseEventEntry& e = m_entries[0];
  uint32_t values[3] = {};
  stream->Read(values, sizeof(values));
  e.dwEvent = values[0];
  e.dwPos = values[1];
  e.dwExtra = values[2];
  e.ucSeq = g_ss_mouse_seq.fetch_add(1);
  e.ucReserved = 0;
  e.wReserved = 0;
}

// ---------------------------------------------------------------------------
// Type 22.

CSsCoreCmdPDUSignal::CSsCoreCmdPDUSignal() : CSsSessionSignal(SS_SIGNAL_CORE_CMD, 0, 1, 2) {}

void CSsCoreCmdPDUSignal::Set(uint16_t major, uint16_t sub, uint64_t p1, uint64_t p2, uint64_t p3) {
  m_CmdMajorType = major;
  m_CmdSubType = sub;
  m_CmdParam1 = p1;
  m_CmdParam2 = p2;
  m_CmdParam3 = p3;
}

uint32_t CSsCoreCmdPDUSignal::Serialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  m_ucFlag = static_cast<uint8_t>(m_ucFlag | SS_SIGNAL_FLAG_BYTE_SIZE);
  WriteHeader(stream);
  SsWriteValue(stream, m_CmdMajorType);
  SsWriteValue(stream, m_CmdSubType);
  SsWriteValue(stream, m_CmdParam1);
  SsWriteValue(stream, m_CmdParam2);
  SsWriteValue(stream, m_CmdParam3);
  return SS_OK;
}

uint32_t CSsCoreCmdPDUSignal::Deserialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  ReadHeader(stream);
  SsReadValue(stream, &m_CmdMajorType);
  SsReadValue(stream, &m_CmdSubType);
  if (m_dwSize == 19) {
    // The older form carries 32-bit parameters.
    uint32_t params[3] = {static_cast<uint32_t>(m_CmdParam1), static_cast<uint32_t>(m_CmdParam2),
                          static_cast<uint32_t>(m_CmdParam3)};
    stream->Read(params, sizeof(params));
    m_CmdParam1 = params[0];
    m_CmdParam2 = params[1];
    m_CmdParam3 = params[2];
    return SS_OK;
  }
  SsReadValue(stream, &m_CmdParam1);
  SsReadValue(stream, &m_CmdParam2);
  SsReadValue(stream, &m_CmdParam3);
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Type 30.

CSsCoreKeyFramePDUSignal::CSsCoreKeyFramePDUSignal()
    : CSsSessionSignal(SS_SIGNAL_KEY_FRAME, SS_SIGNAL_FLAG_BYTE_SIZE, 1, 2) {}

uint32_t CSsCoreKeyFramePDUSignal::Serialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_MISSING;
  WriteHeader(stream);
  SsWriteValue(stream, m_dwValue1);
  SsWriteValue(stream, m_dwValue2);
  return SS_OK;
}

uint32_t CSsCoreKeyFramePDUSignal::Deserialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_MISSING;
  ReadHeader(stream);
  SsReadValue(stream, &m_dwValue1);
  SsReadValue(stream, &m_dwValue2);
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Type 36.

CSsSharerCursorBitmapPDUSignal::CSsSharerCursorBitmapPDUSignal()
    : CSsSessionSignal(SS_SIGNAL_CURSOR_BITMAP, 0, 1, 4) {}

CSsSharerCursorBitmapPDUSignal::~CSsSharerCursorBitmapPDUSignal() { FreeShape(); }

void CSsSharerCursorBitmapPDUSignal::FreeShape() {
  delete[] m_mask;
  delete[] m_color;
  m_mask = nullptr;
  m_color = nullptr;
}

bool CSsSharerCursorBitmapPDUSignal::ShapeFits(uint8_t width, uint8_t height, uint8_t mask_stride,
                                               uint16_t mask_size) {
  return width <= SS_CURSOR_MAX_SIDE && height <= SS_CURSOR_MAX_SIDE && mask_size <= SS_CURSOR_MAX_MASK &&
         static_cast<uint32_t>(mask_stride) * height * 2 <= SS_CURSOR_MAX_MASK;
}

uint32_t CSsSharerCursorBitmapPDUSignal::SetShape(uint8_t width, uint8_t height, uint8_t hot_x, uint8_t hot_y,
                                                  uint8_t mask_stride, const uint8_t* mask, uint16_t mask_size,
                                                  uint8_t color_stride, const uint8_t* color,
                                                  uint16_t color_size) {
  if (!ShapeFits(width, height, mask_stride, mask_size) || (mask == nullptr && mask_size > 0) ||
      (color == nullptr && color_size > 0)) {
    return SS_ERR_NULL_ARG;
  }
  uint8_t* mask_copy = mask_size > 0 ? new (std::nothrow) uint8_t[mask_size] : nullptr;
  uint8_t* color_copy = color_size > 0 ? new (std::nothrow) uint8_t[color_size] : nullptr;
  if ((mask_size > 0 && mask_copy == nullptr) || (color_size > 0 && color_copy == nullptr)) {
    delete[] mask_copy;
    delete[] color_copy;
    return SS_ERR_ALLOC;
  }
  FreeShape();
  if (mask_size > 0) memcpy(mask_copy, mask, mask_size);
  if (color_size > 0) memcpy(color_copy, color, color_size);
  m_width = width;
  m_height = height;
  m_hotX = hot_x;
  m_hotY = hot_y;
  m_maskStride = mask_stride;
  m_maskSize = mask_size;
  m_mask = mask_copy;
  m_hasColor = color != nullptr ? 1 : 0;
  m_colorStride = color_stride;
  m_colorSize = color_size;
  m_color = color_copy;
  return SS_OK;
}

uint32_t CSsSharerCursorBitmapPDUSignal::Serialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  m_ucFlag = static_cast<uint8_t>(m_ucFlag & ~SS_SIGNAL_FLAG_BYTE_SIZE);
  WriteHeader(stream);
  const uint8_t head[5] = {m_width, m_height, m_hotX, m_hotY, m_hasColor};
  stream->Write(head, sizeof(head));
  SsWriteValue(stream, m_maskSize);
  SsWriteValue(stream, m_maskStride);
  if (m_maskSize > 0 && m_mask != nullptr) stream->Write(m_mask, m_maskSize);
  if (m_hasColor != 0) {
    SsWriteValue(stream, m_colorSize);
    SsWriteValue(stream, m_colorStride);
    if (m_colorSize > 0 && m_color != nullptr) stream->Write(m_color, m_colorSize);
  }
  return SS_OK;
}

uint32_t CSsSharerCursorBitmapPDUSignal::Deserialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  ReadHeader(stream);
  uint8_t head[5] = {m_width, m_height, m_hotX, m_hotY, m_hasColor};
  stream->Read(head, sizeof(head));
  uint16_t mask_size = m_maskSize;
  uint8_t mask_stride = m_maskStride;
  SsReadValue(stream, &mask_size);
  SsReadValue(stream, &mask_stride);
  // The cursor player draws at most 64 x 64; a larger announced shape is
  // refused rather than allocated and zero-filled.
  if (!ShapeFits(head[0], head[1], mask_stride, mask_size)) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSharerCursorBitmapPDUSignal::Deserialize, shape refused. width:"
                             << static_cast<unsigned>(head[0]) << ", height:" << static_cast<unsigned>(head[1])
                             << ", maskStride:" << static_cast<unsigned>(mask_stride) << ", maskSize:" << mask_size;
    return SS_ERR_NULL_ARG;
  }
  FreeShape();
  m_width = head[0];
  m_height = head[1];
  m_hotX = head[2];
  m_hotY = head[3];
  m_hasColor = head[4];
  m_maskSize = mask_size;
  m_maskStride = mask_stride;
  if (m_maskSize > 0) {
    m_mask = new (std::nothrow) uint8_t[m_maskSize]();
    if (m_mask == nullptr) return SS_ERR_ALLOC;
    stream->Read(m_mask, m_maskSize);
  }
  if (m_hasColor == 0) return SS_OK;
  SsReadValue(stream, &m_colorSize);
  SsReadValue(stream, &m_colorStride);
  if (m_colorSize > 0) {
    m_color = new (std::nothrow) uint8_t[m_colorSize]();
    if (m_color == nullptr) return SS_ERR_ALLOC;
    stream->Read(m_color, m_colorSize);
  }
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Negotiation signal.

CSsSingnalConsulDecodersReq::CSsSingnalConsulDecodersReq() : CSsSignal(SS_SIGNAL_CONSULT_DECODERS) {}

CSsSingnalConsulDecodersReq::~CSsSingnalConsulDecodersReq() { delete[] m_info.pDcodeInfo; }

uint32_t CSsSingnalConsulDecodersReq::Create(const SsDecodersInfo* record) {
  if (record == nullptr) {
    SS_SIG_LOG(MC_LOG_ERROR) << "<== CSsSingnalConsulDecodersReq::Create(). pDecodersInfo is Null.  ret:"
                             << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  delete[] m_info.pDcodeInfo;
  m_info = *record;
  m_info.pDcodeInfo = nullptr;
  const uint32_t render_method = CSsSetting::GetInstance()->GetRenderMethod();
  const bool drop_scc = render_method == 1;
  if (drop_scc) {
    SS_SIG_LOG(MC_LOG_INFO) << "==> CSsSingnalConsulDecodersReq::Create() renderMethod:" << render_method;
    if (m_info.ucInfoCount > 0) m_info.ucInfoCount = static_cast<uint8_t>(m_info.ucInfoCount - 1);
  }
  if (m_info.ucInfoCount == 0 || record->pDcodeInfo == nullptr) {
    m_info.ucInfoCount = record->pDcodeInfo == nullptr ? m_info.ucInfoCount : 0;
    return SS_OK;
  }
  SsCodecCapability* entries = new (std::nothrow) SsCodecCapability[m_info.ucInfoCount];
  if (entries == nullptr) return SS_ERR_NULL_ARG;
  memset(entries, 0, m_info.ucInfoCount * sizeof(SsCodecCapability));
  uint32_t kept = 0;
  for (uint32_t i = 0; i < record->ucInfoCount && kept < m_info.ucInfoCount; ++i) {
    if (drop_scc && record->pDcodeInfo[i].eType == SS_CODEC_H265_SCC) continue;
    entries[kept++] = record->pDcodeInfo[i];
  }
  m_info.ucInfoCount = static_cast<uint8_t>(kept);
  m_info.pDcodeInfo = entries;
  return SS_OK;
}

uint32_t CSsSingnalConsulDecodersReq::Serialize(CSsStream* stream) {
  if (stream == nullptr) return SS_ERR_NULL_ARG;
  if (m_info.ucInfoCount > 0 && m_info.pDcodeInfo == nullptr) return SS_ERR_MISSING;
  SsWriteValue<uint16_t>(stream, sizeof(SsDecodersInfo));
  SsWriteValue(stream, m_info.ucKeyReq);
  SsWriteValue(stream, m_info.ucInfoCount);
  for (uint32_t i = 0; i < m_info.ucInfoCount; ++i) {
    const SsCodecCapability& e = m_info.pDcodeInfo[i];
    SsWriteValue<uint16_t>(stream, sizeof(SsCodecCapability));
    // The entry keeps the in-memory record's alignment gap after wSize:
    // 21 bytes an entry, as the receivers of this message count them.
    SsWriteValue<uint16_t>(stream, 0);
    SsWriteValue(stream, e.eType);
    SsWriteValue(stream, e.dwMFS);
    SsWriteValue(stream, e.dwMMBPS);
    const uint8_t tail[5] = {e.ucPT, e.ucSecVersion, e.ucNetworkFlag, e.ucSVCLevel, e.ucHaqHeadID};
    stream->Write(tail, sizeof(tail));
  }
  const uint16_t tail[6] = {m_info.wMaxBitRate, m_info.ucEncrypt, m_info.wDetectHighEncodeBiteRate,
                            m_info.wDetectHighDecodeBiteRate, m_info.udpPort, m_info.tcpPort};
  stream->Write(tail, sizeof(tail));
  return SS_OK;
}

uint32_t CSsSingnalConsulDecodersReq::Deserialize(CSsStream* /*stream*/) { return SS_ERR_MISSING; }

template <typename Sender>
uint32_t CSsSingnalConsulDecodersReq::SerializeAndSend(Sender send) {
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  const uint32_t ret = Serialize(&stream);
  if (ret != SS_OK) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSingnalConsulDecodersReq::Dispatche, call Serialize failed, ret:" << ret;
    return ret;
  }
  if (stream.GetLength() == 0) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsSingnalConsulDecodersReq::Dispatche, Buffer size is 0, ret:" << ret;
    return SS_OK;
  }
  return send(stream.GetBuffer(), static_cast<uint16_t>(stream.GetLength()));
}

uint32_t CSsSingnalConsulDecodersReq::Dispatche(CSsDispatcher* dispatcher) {
  if (dispatcher == nullptr) return SS_ERR_NULL_ARG;
  return SerializeAndSend([&](const uint8_t* data, uint16_t length) {
    return dispatcher->SendMsg(m_ucType, data, length);
  });
}

uint32_t CSsSingnalConsulDecodersReq::Dispatche(CSsNetwork* network) {
  if (network == nullptr) return SS_ERR_NULL_ARG;
  return SerializeAndSend([&](const uint8_t* data, uint16_t length) {
    return network->SendMspMsg(m_ucType, data, length);
  });
}

void CSsSingnalConsulDecodersReq::Print() {
  SS_SIG_LOG(MC_LOG_INFO) << "==> CSsSingnalConsulDecodersReq::Print... wSize:" << m_info.wSize
                          << ", ucKeyReq:" << static_cast<unsigned>(m_info.ucKeyReq)
                          << ", ucInfoCount:" << static_cast<unsigned>(m_info.ucInfoCount)
                          << ", wMaxBitRate:" << m_info.wMaxBitRate << ", ucEncrypt:" << m_info.ucEncrypt
                          << ", wDetectHighEncodeBiteRate:" << m_info.wDetectHighEncodeBiteRate
                          << ", wDetectHighDecodeBiteRate:" << m_info.wDetectHighDecodeBiteRate
                          << ", udpPort:" << m_info.udpPort << ", tcpPort:" << m_info.tcpPort;
  if (m_info.pDcodeInfo == nullptr) return;
  for (uint32_t i = 0; i < m_info.ucInfoCount; ++i) {
    const SsCodecCapability& e = m_info.pDcodeInfo[i];
    SS_SIG_LOG(MC_LOG_INFO) << "==> CSsSingnalConsulDecodersReq::Print... wSize:" << e.wSize << ", eType:" << e.eType
                            << ", dwMFS:" << e.dwMFS << ", dwMMBPS:" << e.dwMMBPS
                            << ", ucPT:" << static_cast<unsigned>(e.ucPT)
                            << ", ucSecVersion:" << static_cast<unsigned>(e.ucSecVersion)
                            << ", ucNetworkFlag:" << static_cast<unsigned>(e.ucNetworkFlag)
                            << ", ucSVCLevel:" << static_cast<unsigned>(e.ucSVCLevel)
                            << ", ucHaqHeadID:" << static_cast<unsigned>(e.ucHaqHeadID);
  }
}

// ---------------------------------------------------------------------------
// Media packets.

CSsData::~CSsData() {
  if (m_bCopy != 0) delete[] m_pData;
}

uint32_t CSsData::Create(const uint8_t* data, uint32_t length, uint32_t copy) {
  if (data == nullptr || length == 0) {
    SS_SIG_LOG(MC_LOG_ERROR) << "=== CSsDataRtp::Create(). pState is Null.  pData:" << (data != nullptr ? 1 : 0)
                             << ", Len:" << length;
    return SS_ERR_NULL_ARG;
  }
  if (m_bCopy != 0) delete[] m_pData;
  m_pData = nullptr;
  m_bCopy = 0;
  m_wLength = static_cast<uint16_t>(length);
  if (copy == 1) {
    m_bCopy = 1;
    m_pData = new (std::nothrow) uint8_t[m_wLength]();
    if (m_pData != nullptr) memcpy(m_pData, data, m_wLength);
  } else {
    m_pData = const_cast<uint8_t*>(data);
  }
  return SS_OK;
}

uint32_t CSsData::Dispatche(CSsDispatcher* dispatcher) {
  if (dispatcher == nullptr) return SS_ERR_NULL_ARG;
  if (m_wLength == 0 || m_pData == nullptr) {
    SS_SIG_LOG(MC_LOG_ERROR) << "E== CSsData::Dispatche, Buffer size is 0, ret:" << 0;
    return SS_OK;
  }
  return dispatcher->SendData(m_ucPacketType, m_pData, m_wLength);
}

uint32_t CSsData::Handle(CSsDataReceiver* receiver) {
  if (receiver == nullptr) return SS_ERR_NULL_ARG;
  receiver->OnSsData(m_ucPacketType, m_pData, m_wLength);
  return SS_OK;
}

void CSsData::Print() {
  SS_SIG_LOG(MC_LOG_INFO) << "=== CSsDataRtp::Print, Print Data[DataRtp]:";
  SS_SIG_LOG(MC_LOG_INFO) << "    Type:        " << static_cast<unsigned>(m_ucPacketType);
  SS_SIG_LOG(MC_LOG_INFO) << "    CopyData:    " << m_bCopy;
  SS_SIG_LOG(MC_LOG_INFO) << "    Lenght:      " << m_wLength;
  SS_SIG_LOG(MC_LOG_INFO) << "    pData:       " << (m_pData != nullptr ? 1 : 0);
}
