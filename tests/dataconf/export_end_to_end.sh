#!/usr/bin/env bash
# Two participant processes that use only the library's wuj_conf_ exports
# meet through the test relay over UDP on 127.0.0.1 (the relay's port is
# chosen by the OS): each opens session 4 of conference ABCD/77, whose
# document-share session registers its key and objects and sends its
# messages (10,000 together); both registry mirrors must end equal, every
# heartbeat must come back, each process must leave no thread behind, and
# the relay's frames must read with the test's reader. Participant 2 is also
# a screen-share viewer whose application sees 1031, 2121 and 2172 in order;
# participant 1 annotates from three threads and walks a document through
# the exports.
# With MODE "media" the media layer drives both participants' conferences
# (MEDIA_Init, the negotiation, MEDIA_AUX_InitSession, the data channel, the
# aux monitor's heartbeats; 1,000 messages each, the second half with data
# encryption on), and each log directory must hold the library's two logs.
# RELAY_ARGS (words) go to the relay as well, e.g. its corrupt mode.
#   export_end_to_end.sh RELAY EXPORT_PARTICIPANT PCAP_CHECK WORK_DIR [MODE] [RELAY_ARGS]
set -euo pipefail
. "$(dirname "$0")/claimed_ports.sh"
relay=$1 participant=$2 pcap_check=$3 work=$4 mode=${5:-exports}
read -r -a relay_args <<< "${6:-}"
rm -rf "$work" && mkdir -p "$work"
mkfifo "$work/port"
"$relay" --participants 2 --pcap "$work/relay.pcap" --seconds 150 ${relay_args[@]+"${relay_args[@]}"} \
  > "$work/port" 2> "$work/relay.log" &
relay_pid=$!
exec 3< "$work/port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$work/relay.log"; exit 1; }
check_relay_port "$port" || { kill "$relay_pid" 2> /dev/null; exit 1; }
pids=()
for n in 1 2; do
  extra=(--messages 5000)
  if [ "$mode" = media ]; then
    mkdir -p "$work/logs_$n"
    extra=(--messages 1000 --media 1 --log-dir "$work/logs_$n")
  fi
  "$participant" --relay-port "$port" --number "$n" "${extra[@]}" --dump "$work/mirror_$n.txt" \
    2> "$work/participant_$n.log" &
  pids+=($!)
done
status=0
for n in 1 2; do
  if ! wait "${pids[$((n - 1))]}"; then
    echo "participant $n failed:"; tail -20 "$work/participant_$n.log"; status=1
  fi
done
wait "$relay_pid" || { echo "the relay failed:"; tail -20 "$work/relay.log"; status=1; }
[ "$status" = 0 ] || exit 1
lines=$(wc -l < "$work/mirror_1.txt")
[ "$lines" = $((1 + 2 * 8 + 1)) ] || { echo "mirror 1 holds $lines lines"; cat "$work/mirror_1.txt"; exit 1; }
cmp "$work/mirror_1.txt" "$work/mirror_2.txt"
if [ "$mode" = media ]; then
  for n in 1 2; do
    for log in aux_normal.txt aux_oper.txt; do
      [ -s "$work/logs_$n/$log" ] || { echo "participant $n wrote no $log"; ls -l "$work/logs_$n"; exit 1; }
    done
  done
fi
"$pcap_check" "$work/relay.pcap"
cat "$work/participant_1.log" "$work/participant_2.log"
echo "export end to end ($mode): mirrors equal, messages whole, nothing left behind"
