#include "video_engine/video_coding/session_info.h"

namespace oxe_engine {

void VCMSessionInfo::Reset() {
  word0_ = 0;
  word1_ = 0;
  sessionLength_ = 0;
  frameKind_ = 6;
  packetCount_ = 0;
  markers_ = -1;
  highSeqNum_ = -1;
  lowSeqNum_ = 0;
  firstPacket_ = -1;
  emptyLow_ = -1;
  emptyHigh_ = -1;
}

}  // namespace oxe_engine
