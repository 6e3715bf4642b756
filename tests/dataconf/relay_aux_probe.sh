#!/usr/bin/env bash
# The test relay's screen-share rules, checked by a probe with two bare
# participants; the relay must end cleanly, count the keep-alives and dump
# the RTP it forwarded.
#   relay_aux_probe.sh RELAY PROBE WORK_DIR
set -euo pipefail
relay=$1 probe=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
mkfifo "$work/port"
"$relay" --participants 2 --pcap "$work/relay.pcap" --aux-dump "$work/aux.bin" --seconds 60 \
  > "$work/port" 2> "$work/relay.log" &
relay_pid=$!
exec 3< "$work/port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$work/relay.log"; exit 1; }
"$probe" "$port"
wait "$relay_pid" || { echo "the relay failed:"; cat "$work/relay.log"; exit 1; }
grep -q "keep-alives 6, aux rtp 1, aux rtcp 4" "$work/relay.log" || { cat "$work/relay.log"; exit 1; }
# The dump: exactly the one RTP packet, behind its 32-bit length.
dump=$(od -An -v -tx1 "$work/aux.bin" | tr -d ' \n')
[ "$dump" = 0000000d806a0001000000090a0b0c0d55 ] || { echo "aux dump: $dump"; exit 1; }
echo "relay aux probe: dump holds the RTP packet"
