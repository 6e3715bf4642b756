// Screen-share signals from a peer: the first byte picks the prefix flag,
// the rest is a received signal. It is recognised with ReadType, rebuilt
// into the signal of its type and into every other signal type (a peer may
// lie about the type), and each rebuilt signal is serialised again. The
// same bytes also drive the signal byte stream's reads and seeks and the
// negotiation signal built from a record whose counts come from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "dataconf/mcs/ss_stream.h"
#include "dataconf/screenshare/ss_signal.h"

namespace {

void Rebuild(CSsSessionSignal* signal, const uint8_t* data, uint32_t length) {
  CSsSessionData::DeserializeData(signal, data, length);
  CSsStream out(nullptr, 0, SS_STREAM_GROW_STEP);
  CSsSessionSignal::HandleSerialize(signal, &out);
}

void StreamOps(const uint8_t* data, uint32_t length) {
  CSsStream in(const_cast<uint8_t*>(data), length, 0);
  in.SetAttached(true);
  in.SetLength(length);
  CSsStream out(nullptr, 0, 64);
  char text[33];
  uint8_t chunk[64];
  while (in.GetPosition() < in.GetLength()) {
    uint8_t op = 0;
    in.Read(&op, 1);
    switch (op % 6) {
      case 0: in.ReadString16(text, 32); out.WriteString16(text); break;
      case 1: out.Write(chunk, in.Read(chunk, op % sizeof(chunk))); break;
      case 2: out.Seek(static_cast<int8_t>(op), op % 3); break;
      case 3: out.Append(chunk, op % sizeof(chunk)); break;
      case 4: out.Compact(); break;
      default: out.Write(&in, op % 16); break;
    }
  }
}

void Negotiation(const uint8_t* data, uint32_t length) {
  if (length < 1) return;
  SsDecodersInfo record = {};
  record.wSize = 32;
  record.ucInfoCount = data[0];
  // Entries only as far as the input reaches.
  const uint32_t present = (length - 1) / sizeof(SsCodecCapability);
  std::unique_ptr<SsCodecCapability[]> entries;
  if (present > 0) {
    entries.reset(new SsCodecCapability[present]);
    memcpy(entries.get(), data + 1, present * sizeof(SsCodecCapability));
    if (record.ucInfoCount > present) record.ucInfoCount = static_cast<uint8_t>(present);
    record.pDcodeInfo = entries.get();
  }
  CSsSingnalConsulDecodersReq signal;
  signal.Create(&record);
  CSsStream out(nullptr, 0, SS_STREAM_GROW_STEP);
  signal.Serialize(&out);
  signal.Deserialize(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const bool skip_prefix = (data[0] & 1) != 0;
  const uint8_t* body = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  CSsSessionData::ReadType(body, length, skip_prefix);
  CSsSharerCursorMovePDUSignal cursor;
  CSsCoreKeyEventPDUSignal key;
  CSsCoreMouseEventPDUSignal mouse;
  CSsCoreCmdPDUSignal cmd;
  CSsCoreKeyFramePDUSignal key_frame;
  CSsSharerCursorBitmapPDUSignal bitmap;
  CSsSessionSignal* all[] = {&cursor, &key, &mouse, &cmd, &key_frame, &bitmap};
  for (CSsSessionSignal* signal : all) Rebuild(signal, body, length);
  StreamOps(body, length);
  Negotiation(body, length);
  return 0;
}
