#!/usr/bin/env bash
# The screen share on the wire, read by tshark from the relay's pcap (the
# relay writes the share's RTP to UDP port 5004 and its RTCP to 5005,
# without its kind byte). First without SRTP: every RTP packet must
# dissect as H.264 (payload type 106), the RTCP as RTCP, and nothing may be
# malformed. Then the same share with SRTP: no 8-byte run of any clear
# payload (the parameter sets and the first pictures of the generated
# source come out of the encoder the same in every run) may appear in the
# protected payloads, while the RTP headers stay readable.
#   aux_share_wire.sh RELAY EXPORT_PARTICIPANT SRTP_CHECK WORK_DIR
set -euo pipefail
relay=$1 participant=$2 srtp_check=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work"
sharer_ssrc=0x5ec0a11d

"$here/aux_share_end_to_end.sh" "$relay" "$participant" clear "$work/clear" > "$work/clear.out" 2>&1 ||
  { cat "$work/clear.out"; exit 1; }
"$here/aux_share_end_to_end.sh" "$relay" "$participant" "$srtp_check" "$work/srtp" > "$work/srtp.out" 2>&1 ||
  { cat "$work/srtp.out"; exit 1; }

dissect() { tshark -r "$1" -d udp.port==5004,rtp -d udp.port==5005,rtcp -d rtp.pt==106,h264 "${@:2}" 2>/dev/null; }
count() { dissect "$1" -Y "$2" | grep -c . || true; }

clear=$work/clear/relay.pcap
rtp=$(count "$clear" "udp.dstport==5004")
h264=$(count "$clear" "udp.dstport==5004 && rtp.ssrc==$sharer_ssrc && h264")
rtcp=$(count "$clear" "udp.dstport==5005")
rtcp_read=$(count "$clear" "udp.dstport==5005 && rtcp")
malformed=$(count "$clear" "_ws.malformed || _ws.expert.severity==error")
echo "clear: $rtp RTP packets ($h264 read as H.264), $rtcp RTCP packets ($rtcp_read read as RTCP), $malformed malformed"
[ "$rtp" -ge 60 ] || { echo "too few RTP packets in the clear run"; exit 1; }
[ "$h264" = "$rtp" ] || { echo "RTP packets not read as H.264:"; dissect "$clear" -Y "udp.dstport==5004 && !h264" | head; exit 1; }
[ "$rtcp" -gt 0 ] && [ "$rtcp_read" = "$rtcp" ] || { echo "RTCP not read as RTCP"; exit 1; }
[ "$malformed" = 0 ] || { dissect "$clear" -Y "_ws.malformed || _ws.expert.severity==error" | head; exit 1; }
listing=$(dissect "$clear" -Y "udp.dstport==5004")
for nal in SPS PPS IDR-Slice; do
  grep -q "$nal" <<< "$listing" || { echo "no $nal in the clear run"; exit 1; }
done

# Every clear payload cut into 8-byte runs (hex), looked for anywhere in
# the protected payloads.
payloads() { dissect "$1" -Y "udp.dstport==5004 && rtp.ssrc==$sharer_ssrc" -T fields -e rtp.payload | tr -d ':'; }
payloads "$clear" | awk '{ for (i = 1; i + 15 <= length($0); i += 16) print substr($0, i, 16) }' | sort -u \
  > "$work/clear_runs.txt"
payloads "$work/srtp/relay.pcap" > "$work/srtp_payloads.txt"
runs=$(grep -c . "$work/clear_runs.txt")
protected=$(grep -c . "$work/srtp_payloads.txt")
[ "$runs" -gt 1000 ] && [ "$protected" -ge 60 ] || { echo "$runs clear runs, $protected protected packets"; exit 1; }
found=$(grep -c -F -f "$work/clear_runs.txt" "$work/srtp_payloads.txt" || true)
echo "srtp: $protected protected packets, $found holding one of $runs clear 8-byte runs"
[ "$found" = 0 ] || { echo "clear payload bytes in the protected run"; exit 1; }
echo "aux share wire: the clear share dissects as H.264 and RTCP, the protected one shows none of its bytes"
