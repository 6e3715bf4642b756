// Checks the test relay's screen-share rules (dataconf_relay.h) with two
// bare participants: the sharer's RTP reaches the viewer unchanged, RTCP
// goes from the viewer to the sharer and from the sharer to the viewer,
// keep-alives (empty kinds 4 and 5, kind 9) reach nobody and a note reaches
// the others as it came. The caller checks the relay's aux dump once the
// relay has ended.
//   dataconf_relay_aux_probe RELAY_PORT
// Exit code 0 when every rule held; the relay is started by the caller.
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/dataconf/relay_socket.h"
#include "tests/dataconf/relay_wire.h"

namespace {

using namespace relay_wire;

// Every datagram `socket` gets up to and including `last` (bounded at 20 s:
// a lost packet fails instead of hanging), the relay's answers to control
// messages left out (a repeated hello's second start may come late). The
// relay forwards from one loop in the order it receives, so whatever a
// rule wrongly lets through from a participant that sent it before `last`
// arrives first: seeing it needs no fixed wait, only `last` sent after it.
// With `again`, that control message is said again meanwhile (a note the
// relay passes on, which may be lost like any control datagram).
std::vector<std::vector<uint8_t>> ReceiveThrough(const RelaySocket& socket,
                                                 const std::vector<uint8_t>& last,
                                                 RepeatedControl* again = nullptr) {
  std::vector<std::vector<uint8_t>> got;
  uint8_t buffer[2048];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (again != nullptr) again->Repeat();
    const size_t length = socket.Receive(buffer, sizeof(buffer), kControlResendMs);
    if (length == 0 || buffer[0] == kKindStart || buffer[0] == kKindFinish ||
        buffer[0] == kKindFarewell)
      continue;
    got.emplace_back(buffer, buffer + length);
    if (got.back() == last) break;
  }
  return got;
}

int Fail(const char* what) {
  fprintf(stderr, "relay aux probe: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: dataconf_relay_aux_probe RELAY_PORT");
  const uint16_t port = static_cast<uint16_t>(atoi(argv[1]));
  RelaySocket sharer;
  RelaySocket viewer;
  if (!sharer.Open(port) || !viewer.Open(port)) return Fail("no socket");
  if (!AskAll({{&sharer, HelloMessage(1)}, {&viewer, HelloMessage(2)}}, kKindStart, 20000, [] {})) {
    return Fail("no start");
  }

  const std::vector<uint8_t> rtp = {kKindAuxRtp, 0x80, 106, 0, 1, 0, 0, 0, 9, 0x0A, 0x0B, 0x0C, 0x0D, 0x55};
  const std::vector<uint8_t> sharerRtcp = {kKindAuxRtcp, 0x80, 200, 0, 1, 0x0A, 0x0B, 0x0C, 0x0D};
  const std::vector<uint8_t> viewerRtcp = {kKindAuxRtcp, 0x81, 201, 0, 1, 0x11, 0x22, 0x33, 0x44};
  const uint8_t keepAlives[3] = {kKindAuxRtp, kKindAuxRtcp, kKindKeepAlive};
  // A viewer's RTCP before any RTP: no sharer known yet, so the others get it.
  viewer.Send(viewerRtcp.data(), viewerRtcp.size());
  if (ReceiveThrough(sharer, viewerRtcp) != std::vector<std::vector<uint8_t>>{viewerRtcp}) {
    return Fail("early RTCP lost");
  }
  // Each participant's keep-alives go before what it sends next, so a
  // keep-alive let through reaches the other ahead of that packet.
  sharer.Send(rtp.data(), rtp.size());
  for (uint8_t kind : keepAlives) {
    sharer.Send(&kind, 1);
    viewer.Send(&kind, 1);
  }
  sharer.Send(sharerRtcp.data(), sharerRtcp.size());
  const std::vector<std::vector<uint8_t>> atViewer = ReceiveThrough(viewer, sharerRtcp);
  if (atViewer != std::vector<std::vector<uint8_t>>{rtp, sharerRtcp}) {
    return Fail("the viewer got other than RTP and RTCP");
  }
  viewer.Send(viewerRtcp.data(), viewerRtcp.size());
  if (ReceiveThrough(sharer, viewerRtcp) != std::vector<std::vector<uint8_t>>{viewerRtcp}) {
    return Fail("the sharer missed the RTCP, or got a keep-alive");
  }

  // A note reaches the other participant as it came and never its sender:
  // one sent back would reach the viewer ahead of the sharer's answer.
  const std::vector<uint8_t> note = {kKindNote, 'g', 'o'};
  RepeatedControl noteAgain(viewer, note);
  if (ReceiveThrough(sharer, note, &noteAgain) != std::vector<std::vector<uint8_t>>{note}) {
    return Fail("the note was lost");
  }
  sharer.Send(sharerRtcp.data(), sharerRtcp.size());
  if (ReceiveThrough(viewer, sharerRtcp) != std::vector<std::vector<uint8_t>>{sharerRtcp}) {
    return Fail("the note came back to its sender");
  }

  if (!sharer.Leave() || !viewer.Leave()) return Fail("no farewell");
  printf(
      "relay aux probe: RTP to the viewer, RTCP both ways, notes to the others, keep-alives "
      "dropped\n");
  return 0;
}
