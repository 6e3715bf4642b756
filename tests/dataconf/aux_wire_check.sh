#!/usr/bin/env bash
# The screen share on the wire, read by tshark from two pcaps of the test
# relay (which writes the share's RTP to UDP port 5004 and its RTCP to
# 5005, without its kind byte): one of a run in the clear, one of the same
# share protected with SRTP. In the clear every RTP packet of the sharer
# must dissect as the codec's payload, the RTCP as RTCP, the parameter sets
# must be there, and nothing may be malformed. Protected, no 8-byte run of
# any clear payload (the parameter sets and the first pictures of a
# generated source come out of the encoder the same in every run) may
# appear in the payloads, while the RTP headers stay readable. The last
# line says what was found.
#   aux_wire_check.sh CLEAR_PCAP PROTECTED_PCAP SSRC PAYLOAD_TYPE h264|h265 WORK_DIR
set -euo pipefail
clear=$1 protected=$2 ssrc=$3 pt=$4 codec=$5 work=$6
. "$(dirname "$0")/relay_capture.sh"
mkdir -p "$work"
case $codec in
  h264) nals=(SPS PPS IDR-Slice) ;;
  h265) nals=(VPS_NUT SPS_NUT PPS_NUT) ;;
  *) echo "aux_wire_check: the codec must be h264 or h265, not '$codec'"; exit 2 ;;
esac
name=$([ "$codec" = h264 ] && echo H.264 || echo H.265)

# The relay's own datagrams on the ports the OS chose read as data, the
# share as RTP and RTCP and its payload as the codec.
dissect() { tshark -r "$1" "${relay_capture_decode[@]}" -d "rtp.pt==$pt,$codec" "${@:2}" 2>/dev/null; }
count() { dissect "$1" -Y "$2" | grep -c . || true; }

rtp=$(count "$clear" "udp.dstport==5004")
read_as=$(count "$clear" "udp.dstport==5004 && rtp.ssrc==$ssrc && $codec")
rtcp=$(count "$clear" "udp.dstport==5005")
rtcp_read=$(count "$clear" "udp.dstport==5005 && rtcp")
malformed=$(count "$clear" "_ws.malformed || _ws.expert.severity==error")
echo "clear: $rtp RTP packets ($read_as read as $name), $rtcp RTCP packets ($rtcp_read read as RTCP), $malformed malformed"
[ "$rtp" -ge 20 ] || { echo "too few RTP packets in the clear run"; exit 1; }
[ "$read_as" = "$rtp" ] || { echo "RTP packets not read as $name:"; dissect "$clear" -Y "udp.dstport==5004 && !$codec" | head; exit 1; }
[ "$rtcp" -gt 0 ] && [ "$rtcp_read" = "$rtcp" ] || { echo "RTCP not read as RTCP"; exit 1; }
[ "$malformed" = 0 ] || { dissect "$clear" -Y "_ws.malformed || _ws.expert.severity==error" | head; exit 1; }
listing=$(dissect "$clear" -Y "udp.dstport==5004")
for nal in "${nals[@]}"; do
  grep -q "$nal" <<< "$listing" || { echo "no $nal in the clear run"; exit 1; }
done

# Every clear payload cut into 8-byte runs (hex), looked for anywhere in
# the protected payloads.
payloads() { dissect "$1" -Y "udp.dstport==5004 && rtp.ssrc==$ssrc" -T fields -e rtp.payload | tr -d ':'; }
payloads "$clear" | awk '{ for (i = 1; i + 15 <= length($0); i += 16) print substr($0, i, 16) }' | sort -u \
  > "$work/clear_runs.txt"
payloads "$protected" > "$work/protected_payloads.txt"
runs=$(grep -c . "$work/clear_runs.txt" || true)
packets=$(grep -c . "$work/protected_payloads.txt" || true)
[ "$runs" -gt 1000 ] && [ "$packets" -ge 20 ] || { echo "$runs clear runs, $packets protected packets"; exit 1; }
found=$(grep -c -F -f "$work/clear_runs.txt" "$work/protected_payloads.txt" || true)
echo "srtp: $packets protected packets, $found holding one of $runs clear 8-byte runs"
[ "$found" = 0 ] || { echo "clear payload bytes in the protected run"; exit 1; }
echo "the clear share dissects as $name and RTCP without malformed packets, the protected one shows none of its bytes"
