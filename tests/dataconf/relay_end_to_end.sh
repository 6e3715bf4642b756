#!/usr/bin/env bash
# Three participant processes meet through the test relay over UDP on
# 127.0.0.1 (on ports the OS chooses; CTest runs them on ports a tshark
# dissector claims, see on_claimed_port.sh): each initialises
# conference ABCD/77, runs session 4, registers its key and objects,
# publishes values and edits and sends its messages; their registry mirrors
# must end equal, the leaver's deletions must reach the others, and the
# relay's pcap must read with the test's reader and with tshark.
# RELAY_ARGS (words) go to the relay as well, e.g. its corrupt mode.
#   relay_end_to_end.sh RELAY PARTICIPANT PCAP_CHECK WORK_DIR [RELAY_ARGS]
set -euo pipefail
. "$(dirname "$0")/claimed_ports.sh"
relay=$1 participant=$2 pcap_check=$3 work=$4
. "$(dirname "$0")/relay_capture.sh"
read -r -a relay_args <<< "${5:-}"
rm -rf "$work" && mkdir -p "$work"
mkfifo "$work/port"
"$relay" --participants 3 --pcap "$work/relay.pcap" --seconds 100 ${relay_args[@]+"${relay_args[@]}"} > "$work/port" 2> "$work/relay.log" &
relay_pid=$!
exec 3< "$work/port"
# The relay's first line; a relay that dies before writing it ends the read.
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$work/relay.log"; exit 1; }
check_relay_port "$port" || { kill "$relay_pid" 2> /dev/null; exit 1; }
pids=()
for n in 1 2 3; do
  "$participant" --relay-port "$port" --number "$n" --dump "$work/mirror_$n.txt" --leaver 3 \
    2> "$work/participant_$n.log" &
  pids+=($!)
done
status=0
for n in 1 2 3; do
  if ! wait "${pids[$((n - 1))]}"; then
    echo "participant $n failed:"; tail -20 "$work/participant_$n.log"; status=1
  fi
done
wait "$relay_pid" || { echo "the relay failed:"; cat "$work/relay.log"; status=1; }
[ "$status" = 0 ] || exit 1
lines=$(wc -l < "$work/mirror_1.txt")
[ "$lines" = $((1 + 3 * 51)) ] || { echo "mirror 1 holds $lines lines"; exit 1; }
cmp "$work/mirror_1.txt" "$work/mirror_2.txt"
cmp "$work/mirror_1.txt" "$work/mirror_3.txt"
"$pcap_check" "$work/relay.pcap"
# tshark reads the datagrams as ours whatever ports the OS gave.
read_capture() { tshark -r "$work/relay.pcap" "${relay_capture_decode[@]}" "$@"; }
records=$(read_capture -T fields -e udp.srcport | grep -c .)
all=$(read_capture -T fields -e frame.number | grep -c .)
[ "$records" = "$all" ] || { echo "tshark read $records of $all records as UDP"; exit 1; }
experts=$(read_capture -q -z expert,error | grep -cE '^ *Error' || true)
[ "$experts" = 0 ] || { read_capture -q -z expert,error | head -20; exit 1; }
echo "relay end to end: $all datagrams, mirrors equal"
