// The core's only contact with the network side, one per linked domain.
//
// Outgoing: a PDU a local user sent is offered to the host callback (code
// 71) with the send record; the host hands it back to be framed
// (data_add_t120_header): a 12-byte UDP_Header (kind 6, flags 0, payload
// length, word 1 = 0, word 2 = the frame number) in front of the bytes, or
// a keep-alive PDU (type 222) built around a small payload, then framed.
//
// Incoming: the host hands received bytes in chunks; they are cut into
// frames (a 24-byte prefix after 0xFFCF0000 is skipped, optional header
// groups are skipped within the bytes present), every unfinished frame's
// bytes are kept for the next chunk, each PDU is offered to the host for
// decryption (code 72) and only a PDU the host answered with 0 reaches the
// domain; without a provider, without a host callback or on a refusal the
// PDU is dropped and counted. Keep-alives never reach the domain.
//
// The receive buffer is allocated once; a chunk costs one copy into it, a
// PDU one packet and one copy of its bytes. Receive calls must not overlap
// (one receiving thread); framing may run on another thread.
#ifndef DATACONF_MCS_MC_NET_DATA_MGR_H
#define DATACONF_MCS_MC_NET_DATA_MGR_H

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_thread.h"

class MC_Domain;
class MC_Provider;
class MC_TC;

constexpr uint32_t MC_RCV_BUFFER_SIZE = 11520;
constexpr uint32_t MC_UDP_HEADER_SIZE = 12;
constexpr uint32_t MC_UDP_PREFIX_SIZE = 24;
constexpr uint32_t MC_UDP_PREFIX_MAGIC = 0xFFCF0000u;
constexpr uint8_t MC_UDP_KIND_DATA = 6;
constexpr uint32_t MC_FRAME_MAX_PAYLOAD = 1500;
constexpr uint32_t MC_KEEP_ALIVE_FRAME_OVERHEAD = 32;  // frame header + PDU header
constexpr uint32_t MC_KEEP_ALIVE_LOG_EVERY = 100;

// A frame header as read: where the PDU starts and how long it is.
struct MC_Udp_Header_View {
  uint8_t kind;
  uint8_t flags;
  uint32_t header_length;  // prefix included
  uint32_t payload_length;
  uint32_t word1;
  uint32_t sequence;
};

// Reads the frame header at `bytes`; false when the bytes present do not
// hold the whole header (prefix and optional groups included).
bool mc_read_udp_header(const uint8_t* bytes, uint32_t length, MC_Udp_Header_View* out);

class MC_Net_Data_Mgr : public MC_Object {
 public:
  // References the domain until destroyed.
  MC_Net_Data_Mgr(MC_Domain* domain, MC_Provider* provider);

  // Makes the MC_TC: 0, or -1 when it cannot be had (or the buffer).
  int init_aux_session(uint32_t session_id);
  int uninit_aux_session();
  // "RQMX": the PDU to the host (code 71). 10 when not linked.
  int send_packet(MC_Packet* packet);
  // The receiving thread. 0 when every byte was used, -1 when a frame is
  // unfinished (its bytes are kept), too few bytes arrived, or the chunk
  // did not fit the free receive space (refused whole, nothing parsed).
  int data_recv_package(const uint8_t* bytes, uint32_t length);
  // Frames `*length` bytes of `buffer` in place (capacity bytes): data of
  // at most 1,500 bytes, or a keep-alive payload of at most 256. 0, or -1
  // with the buffer unchanged.
  int data_add_t120_header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity);
  int data_add_data_header(uint8_t* buffer, uint32_t* length, uint32_t capacity);
  int data_add_keeplive_header(uint8_t* buffer, uint32_t* length, uint32_t capacity);

  bool is_linked() const { return m_tc.load() != nullptr; }
  uint32_t session_id() const { return m_session_id; }
  uint32_t kept_bytes() const { return m_rcv_length; }
  uint32_t undecrypted_drops() const { return m_undecrypted_drops.load(); }
  uint32_t malformed_drops() const { return m_malformed_drops.load(); }
  uint32_t keep_alive_count() const { return m_send_alive_package_count.load(); }

 protected:
  ~MC_Net_Data_Mgr() override;

 private:
  // One frame's PDU: copied into a packet, decrypted, delivered.
  void handle_frame_pdu(const uint8_t* pdu, uint32_t length, uint32_t frame_length);
  bool decrypt(MC_Packet* packet);
  int write_frame(uint8_t* buffer, uint32_t* length, uint32_t capacity);
  MC_TC* get_tc();

  MC_Domain* m_domain;
  MC_Provider* m_provider;
  uint8_t* m_rcv_buffer = nullptr;  // MC_RCV_BUFFER_SIZE + MC_DATA_SPARE
  uint32_t m_rcv_length = 0;        // unprocessed bytes kept at its front
  uint32_t m_session_id = 0;
  std::atomic<uint32_t> m_send_alive_package_count{0};
  std::atomic<uint32_t> m_undecrypted_drops{0};
  std::atomic<uint32_t> m_malformed_drops{0};
  MC_Critical_Section m_tc_lock;  // m_tc, read by the framing thread
  std::atomic<MC_TC*> m_tc{nullptr};
};

#endif  // DATACONF_MCS_MC_NET_DATA_MGR_H
