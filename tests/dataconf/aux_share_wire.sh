#!/usr/bin/env bash
# The screen share on the wire (aux_wire_check.sh): the same share of the
# export participants run once without SRTP and once with it; the clear
# run's RTP (H.264, payload type 106) and RTCP must dissect in tshark
# without malformed packets, and the protected run must show none of the
# clear payload's bytes.
#   aux_share_wire.sh RELAY EXPORT_PARTICIPANT SRTP_CHECK WORK_DIR
set -euo pipefail
relay=$1 participant=$2 srtp_check=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work"

"$here/aux_share_end_to_end.sh" "$relay" "$participant" clear "$work/clear" > "$work/clear.out" 2>&1 ||
  { cat "$work/clear.out"; exit 1; }
"$here/aux_share_end_to_end.sh" "$relay" "$participant" "$srtp_check" "$work/srtp" > "$work/srtp.out" 2>&1 ||
  { cat "$work/srtp.out"; exit 1; }
"$here/aux_wire_check.sh" "$work/clear/relay.pcap" "$work/srtp/relay.pcap" 0x5ec0a11d 106 h264 "$work"
echo "aux share wire: passed"
