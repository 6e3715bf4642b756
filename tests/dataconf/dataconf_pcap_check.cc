// Reads the relay's pcap with the test's own reader: every record is
// Ethernet, IPv4 and UDP with consistent lengths; every data datagram
// (kind 6) holds one whole frame whose core PDU header fits, and each
// sender's frame numbers rise. Prints the number of frames; exit code 0
// when every record reads.
//
//   dataconf_pcap_check FILE
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "tests/dataconf/relay_wire.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

bool CheckRecord(const uint8_t* d, uint32_t length, std::map<uint16_t, uint32_t>* last, uint32_t* frames) {
  if (length < 14 + 20 + 8 || d[12] != 0x08 || d[13] != 0x00) return false;
  const uint8_t* ip = d + 14;
  const uint32_t ip_length = static_cast<uint32_t>(ip[2] << 8 | ip[3]);
  if (ip[0] != 0x45 || ip[9] != 17 || ip_length != length - 14) return false;
  const uint8_t* udp = ip + 20;
  const uint16_t src = static_cast<uint16_t>(udp[0] << 8 | udp[1]);
  const uint32_t udp_length = static_cast<uint32_t>(udp[4] << 8 | udp[5]);
  if (udp_length != ip_length - 20 || udp_length < 9) return false;
  const uint8_t* payload = udp + 8;
  const uint32_t size = udp_length - 8;
  if (payload[0] != relay_wire::kKindData) return true;
  MC_Udp_Header_View view;
  if (!mc_read_udp_header(payload + 1, size - 1, &view) || view.kind != MC_UDP_KIND_DATA ||
      view.header_length + view.payload_length != size - 1 || view.payload_length < MC_PDU_BASE_HEADER) {
    return false;
  }
  auto found = last->find(src);
  if (found != last->end() && view.sequence <= found->second) {
    fprintf(stderr, "pcap: sender %u frame %u after %u\n", src, view.sequence, found->second);
    return false;
  }
  (*last)[src] = view.sequence;
  ++*frames;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* f = fopen(argv[1], "rb");
  if (f == nullptr) return 2;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(f);
  if (bytes.size() < 24 || Le32(bytes.data()) != 0xa1b2c3d4u) {
    fprintf(stderr, "pcap: not a little-endian pcap file\n");
    return 1;
  }
  std::map<uint16_t, uint32_t> last;
  uint32_t frames = 0;
  uint32_t records = 0;
  size_t at = 24;
  // Each record carries the time it was seen: the relay stamps it with the
  // clock, so the stamps never go backwards and span the run.
  uint64_t firstUs = 0, lastUs = 0;
  while (at + 16 <= bytes.size()) {
    const uint64_t us = static_cast<uint64_t>(Le32(bytes.data() + at)) * 1000000 + Le32(bytes.data() + at + 4);
    if (records == 0) firstUs = us;
    if (us < lastUs) {
      fprintf(stderr, "pcap: record %u is stamped before the one ahead of it\n", records);
      return 1;
    }
    lastUs = us;
    const uint32_t length = Le32(bytes.data() + at + 8);
    at += 16;
    if (length > bytes.size() - at || !CheckRecord(bytes.data() + at, length, &last, &frames)) {
      fprintf(stderr, "pcap: record %u does not read\n", records);
      return 1;
    }
    at += length;
    ++records;
  }
  if (at != bytes.size() || frames == 0) return 1;
  // The participants run for a second or more: stamps crowded into a few
  // milliseconds are made up, not seen.
  constexpr uint64_t kShortestRunUs = 200000;
  if (lastUs - firstUs < kShortestRunUs) {
    fprintf(stderr, "pcap: %u records stamped within %llu us: not the times they were seen\n", records,
            static_cast<unsigned long long>(lastUs - firstUs));
    return 1;
  }
  printf("%u records, %u frames from %zu senders over %.2f s\n", records, frames, last.size(),
         static_cast<double>(lastUs - firstUs) / 1e6);
  return 0;
}
