#!/usr/bin/env bash
# A screen share across processes: two participants whose conferences the
# media layer drives (MEDIA_ functions, the library's exports, the core)
# meet through the test relay; after a few messages participant 1 shares
# generated screen pictures (a real encoder channel behind the
# screen-share fake) and participant 2 views them (a real decoder channel),
# with SRTP on the aux stream. The viewer must decode the pictures at 35 dB
# and its TMMBR must cap the sharer's encoder; then every screen packet the
# relay forwarded must be unprotected by a bare libsrtp session holding the
# sharer's key, which this script generated and gave both participants.
# With SRTP_CHECK "clear" the aux stream runs without SRTP and the dump is
# not checked. RELAY_ARGS (words) go to the relay as well, e.g. its
# corrupt mode.
#   aux_share_end_to_end.sh RELAY EXPORT_PARTICIPANT SRTP_CHECK WORK_DIR [RELAY_ARGS]
set -euo pipefail
. "$(dirname "$0")/claimed_ports.sh"
relay=$1 participant=$2 srtp_check=$3 work=$4
read -r -a relay_args <<< "${5:-}"
rm -rf "$work" && mkdir -p "$work"
key() { od -An -v -N30 -tx1 /dev/urandom | tr -d ' \n'; }
sharer_key=$(key)
viewer_key=$(key)
protection=(--sharer-key "$sharer_key" --viewer-key "$viewer_key")
if [ "$srtp_check" = clear ]; then protection=(--no-srtp 1); fi
mkfifo "$work/port"
"$relay" --participants 2 --pcap "$work/relay.pcap" --aux-dump "$work/aux.bin" --seconds 150 \
  ${relay_args[@]+"${relay_args[@]}"} > "$work/port" 2> "$work/relay.log" &
relay_pid=$!
exec 3< "$work/port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$work/relay.log"; exit 1; }
check_relay_port "$port" || { kill "$relay_pid" 2> /dev/null; exit 1; }
pids=()
for n in 1 2; do
  mkdir -p "$work/logs_$n"
  "$participant" --relay-port "$port" --number "$n" --messages 20 --media 1 --log-dir "$work/logs_$n" \
    --dump "$work/mirror_$n.txt" --share 1 "${protection[@]}" --viewer-kbps 700 2> "$work/participant_$n.log" &
  pids+=($!)
done
status=0
for n in 1 2; do
  if ! wait "${pids[$((n - 1))]}"; then
    echo "participant $n failed:"; tail -30 "$work/participant_$n.log"; status=1
  fi
done
wait "$relay_pid" || { echo "the relay failed:"; tail -20 "$work/relay.log"; status=1; }
grep -h "aux share" "$work/participant_1.log" "$work/participant_2.log" || true
tail -1 "$work/relay.log"
[ "$status" = 0 ] || exit 1
if [ "$srtp_check" = clear ]; then
  echo "aux share end to end (clear): pictures decoded, TMMBR capped the sharer"
  exit 0
fi
# The sharer's SSRC (aux_share_run.h); at least one packet a picture.
"$srtp_check" "$work/aux.bin" "$sharer_key" 5EC0A11D 30
echo "aux share end to end: pictures decoded, TMMBR capped the sharer, every screen packet unprotected by libsrtp"
