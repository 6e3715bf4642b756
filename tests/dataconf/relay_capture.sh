# Sourced by the checks that read the test relay's capture with tshark:
# relay_capture_decode holds tshark's options for reading it as what it
# holds. Every datagram in it is ours: the relay's own framing on the
# relay's port, and the screen share's RTP and RTCP, which the relay writes
# to UDP ports 5004 and 5005 (dataconf_relay.h). The relay's and the
# participants' ports are the OS's choice, and tshark picks a datagram's
# dissector by its ports (the lower one first), then by heuristics: some
# thirty ports of the OS's range belong to a dissector of another protocol
# (41170 Manolito and 54328 Elasticsearch among them; tshark -G decodes),
# and on such a port tshark read the relay's datagrams as that protocol and
# called them malformed. So every port but those two reads as plain data,
# and no heuristic dissector is asked to guess: tshark still judges every
# frame's Ethernet, IPv4 and UDP headers, and the share's RTP and RTCP (and
# the codec behind them) as what they are, while the relay's framing is the
# test's own reader's (dataconf_pcap_check). Ranges rather than one
# catch-all, so no port depends on which of two options for it tshark
# applies last.
relay_capture_decode=(-d udp.port==1-5003,data -d udp.port==5006-65535,data
                      -d udp.port==5004,rtp -d udp.port==5005,rtcp)
