#include "transport/trox/rtp_packet.h"

#include <new>

namespace trox {

void RtpPacket::Reset() {
  // Every field has its initial value as a member initialiser, so a fresh
  // object in place is the one definition of "new".
  this->~RtpPacket();
  new (this) RtpPacket();
}

}  // namespace trox
