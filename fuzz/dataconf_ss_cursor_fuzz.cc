// Cursor signals from a peer into a viewer's cursor player, then a draw and
// a restore on a 32-bit and an I420 frame with guard bytes around them.
// Byte 0: bit 0 sets the render method (1: the outlined default arrow),
// bits 1 to 7 pick the draw position's offset. Then the body is read as a
// cursor-move signal and as a cursor-bitmap signal (a peer may lie about
// the type), and also handed straight to InputBitmap with the image's
// fields taken from its first bytes, so the player's own checks face
// shapes the signal parser would have refused. Every draw must stay
// inside the frame and the restore must give the frame back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_signal.h"

namespace {

constexpr uint32_t kW = 40, kH = 30, kGuard = 16;
constexpr uint8_t kGuardByte = 0x5A;

void DrawAndRestore(CSsCursorBitmap* bitmap, uint32_t x, uint32_t y, uint32_t format) {
  const bool i420 = format == SS_CURSOR_FORMAT_I420;
  const uint32_t size = i420 ? kW * kH * 3 / 2 : kW * kH * 4;
  const uint32_t stride = i420 ? kW : kW * 4;
  std::vector<uint8_t> buffer(size + 2 * kGuard, kGuardByte);
  for (uint32_t i = 0; i < size; ++i) buffer[kGuard + i] = static_cast<uint8_t>(i * 31 + 7);
  const std::vector<uint8_t> before = buffer;
  bitmap->DrawCursor(buffer.data() + kGuard, kW, kH, stride, x, y, format);
  for (uint32_t i = 0; i < kGuard; ++i) {
    if (buffer[i] != kGuardByte || buffer[buffer.size() - 1 - i] != kGuardByte) abort();
  }
  bitmap->RestoreFrame(buffer.data() + kGuard, format, size);
  if (buffer != before) abort();
}

void Draws(CSsCursorPlayer& player, uint8_t pick) {
  const uint32_t word = player.GetPositionWord();
  const uint32_t positions[][2] = {{word & 0xFFFF, word >> 16}, {pick % kW, (pick * 7) % kH}};
  for (const auto& p : positions) {
    DrawAndRestore(player.GetBitmap(), p[0], p[1], SS_CURSOR_FORMAT_RGB32);
    DrawAndRestore(player.GetBitmap(), p[0], p[1], SS_CURSOR_FORMAT_I420);
  }
}

uint32_t Read(const uint8_t* body, uint32_t length, uint32_t at) { return at < length ? body[at] : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  CSsSetting::GetInstance()->SetKorvixRenderMethod(data[0] & 1);
  const uint8_t pick = static_cast<uint8_t>(data[0] >> 1);
  const uint8_t* body = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);

  CSsCursorPlayer player;
  player.Start(nullptr, nullptr, 0);
  // What a viewer does with the signals it receives.
  CSsSharerCursorMovePDUSignal move;
  if (CSsSessionData::DeserializeData(&move, body, length) == 0) player.InputMoveSignal(move);
  Draws(player, pick);

  CSsSharerCursorBitmapPDUSignal shape;
  if (CSsSessionData::DeserializeData(&shape, body, length) == 0) {
    player.InputBitmapSignal(shape);
    Draws(player, pick);
  }

  // The same bytes as a raw image: w, h, hot x, hot y, mask stride, a
  // colour flag, then the mask and colour bytes as far as they reach.
  const uint32_t w = Read(body, length, 0), h = Read(body, length, 1);
  const uint32_t maskStride = Read(body, length, 4);
  const bool colour = (Read(body, length, 5) & 1) != 0;
  const uint32_t rest = length > 6 ? length - 6 : 0;
  const uint32_t maskSize = rest < SS_CURSOR_MASK_BYTES + 8 ? rest : SS_CURSOR_MASK_BYTES + 8;
  std::vector<uint8_t> mask(body + (length > 6 ? 6 : length), body + (length > 6 ? 6 : length) + maskSize);
  std::vector<uint8_t> colourBytes;
  if (colour) colourBytes.assign(mask.begin(), mask.end());
  player.InputBitmap(w, h, static_cast<uint8_t>(Read(body, length, 2)), static_cast<uint8_t>(Read(body, length, 3)),
                     mask.data(), maskSize, maskStride, colour ? colourBytes.data() : nullptr,
                     static_cast<uint32_t>(colourBytes.size()));
  player.InputPosition(SS_CURSOR_SHAPE_CUSTOM, static_cast<int16_t>(pick), static_cast<int16_t>(pick / 2), 9, 77,
                       false, true);
  Draws(player, pick);
  // A built-in shape too (the one the pick names), at the far corner.
  for (uint32_t shapeId : {static_cast<uint32_t>(pick % 16)}) {
    player.GetBitmap()->Lock();
    player.GetBitmap()->SetShapeIdLocked(shapeId);
    player.GetBitmap()->Unlock();
    DrawAndRestore(player.GetBitmap(), kW - 1 - pick % 8, kH - 1 - pick % 8, SS_CURSOR_FORMAT_RGB32);
  }
  CSsSetting::GetInstance()->SetKorvixRenderMethod(0);
  return 0;
}
