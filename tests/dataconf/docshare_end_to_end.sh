#!/usr/bin/env bash
# Two participant processes share a whiteboard through the test relay over
# UDP on 127.0.0.1, each with the library's own document-share component
# behind the wuj_conf_ exports: participant 1 creates three pages and draws
# on the second, participant 2 sees them in order with the annotations;
# each saves its display surface of every page once the owner-name labels'
# time has passed, and the pictures must be equal pixel for pixel
# (ImageMagick's compare, absolute error 0). Participant 2 then turns to
# the third page for everybody and draws on it: participant 1 follows, and
# its third page, saved again, must equal participant 2's.
#   docshare_end_to_end.sh RELAY PARTICIPANT WORK_DIR
set -euo pipefail
relay=$1 participant=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
mkfifo "$work/port"
"$relay" --participants 2 --pcap "$work/relay.pcap" --seconds 150 > "$work/port" 2> "$work/relay.log" &
relay_pid=$!
exec 3< "$work/port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$work/relay.log"; exit 1; }
pids=()
for n in 1 2; do
  mkdir -p "$work/p$n"
  mkdir -p "$work/logs_$n"
  "$participant" --relay-port "$port" --number "$n" --out "$work/p$n" ${RTC_DOCSHARE_LOGS:+--log-dir "$work/logs_$n"} \
    2> "$work/participant_$n.log" &
  pids+=($!)
done
status=0
for n in 1 2; do
  if ! wait "${pids[$((n - 1))]}"; then
    echo "participant $n failed:"; tail -30 "$work/participant_$n.log"; status=1
  fi
done
wait "$relay_pid" || { echo "the relay failed:"; tail -20 "$work/relay.log"; status=1; }
[ "$status" = 0 ] || exit 1
for picture in page1.bmp page2.bmp page3.bmp turned.bmp; do
  for n in 1 2; do
    [ -s "$work/p$n/$picture" ] || { echo "participant $n saved no $picture"; exit 1; }
  done
  # compare prints the number of differing pixels on stderr and exits 1
  # when there are any.
  differing=$(compare -metric AE "$work/p1/$picture" "$work/p2/$picture" "$work/diff_$picture.png" 2>&1 || true)
  [ "$differing" = 0 ] || { echo "$picture differs in $differing pixels"; exit 1; }
done
# The drawing is in the pictures: the second page is not the empty first,
# and the third changed with participant 2's stroke.
for pair in "page1.bmp page2.bmp" "page3.bmp turned.bmp"; do
  set -- $pair
  differing=$(compare -metric AE "$work/p1/$1" "$work/p1/$2" null: 2>&1 || true)
  [ "$differing" != 0 ] || { echo "$1 and $2 are the same picture"; exit 1; }
done
cat "$work/participant_1.log" "$work/participant_2.log" | grep "docshare participant" || true
echo "docshare end to end: three pages and the turned page equal at both participants"
