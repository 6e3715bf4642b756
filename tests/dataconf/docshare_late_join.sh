#!/usr/bin/env bash
# A participant that joins a running conference receives the whiteboard
# made before it came, annotations included. Participant 1 starts the
# conference alone through the test relay, makes three pages, draws two
# strokes and a text on the second and saves its pages; only then does
# participant 2 join. It sends no data-conference frame of its own before
# the whiteboard is there, as a viewer's media layer does not, so the relay
# must bring it up to date from its link alone. Both saved pictures of
# every page must be equal pixel for pixel (ImageMagick's compare, absolute
# error 0), and the relay must say it sent the late participant the
# registry.
#   docshare_late_join.sh RELAY PARTICIPANT WORK_DIR
set -euo pipefail
relay=$1 participant=$2 work=$3
rm -rf "$work" && mkdir -p "$work/p1" "$work/p2"
mkfifo "$work/port"
"$relay" --participants 1 --pcap "$work/relay.pcap" --seconds 150 > "$work/port" 2> "$work/relay.log" &
relay_pid=$!
exec 3< "$work/port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$work/relay.log"; exit 1; }
# Participant 1 says on a pipe when its whiteboard is made, drawn on and
# saved; only then does participant 2 start (bounded: 120 s).
mkfifo "$work/p1/ready"
exec 4<> "$work/p1/ready"
"$participant" --relay-port "$port" --number 1 --out "$work/p1" --ready "$work/p1/ready" \
  --wait-for "$work/p2/ready" 2> "$work/participant_1.log" &
first=$!
read -r -t 120 _ <&4 || { echo "participant 1 made no whiteboard:"; tail -30 "$work/participant_1.log"; exit 1; }
"$participant" --relay-port "$port" --number 2 --out "$work/p2" --late 1 --ready "$work/p2/ready" \
  2> "$work/participant_2.log" &
second=$!
status=0
wait "$second" || { echo "participant 2 (late) failed:"; tail -30 "$work/participant_2.log"; status=1; }
wait "$first" || { echo "participant 1 failed:"; tail -30 "$work/participant_1.log"; status=1; }
wait "$relay_pid" || { echo "the relay failed:"; tail -20 "$work/relay.log"; status=1; }
[ "$status" = 0 ] || exit 1
grep -q "participant 2 sent the registry's" "$work/relay.log" ||
  { echo "the relay did not bring participant 2 up to date:"; cat "$work/relay.log"; exit 1; }
for picture in page1.bmp page2.bmp page3.bmp; do
  for n in 1 2; do
    [ -s "$work/p$n/$picture" ] || { echo "participant $n saved no $picture"; exit 1; }
  done
  differing=$(compare -metric AE "$work/p1/$picture" "$work/p2/$picture" "$work/diff_$picture.png" 2>&1 || true)
  [ "$differing" = 0 ] || { echo "$picture differs in $differing pixels"; exit 1; }
done
# The drawing is in the pictures: the second page is not the empty first.
differing=$(compare -metric AE "$work/p1/page1.bmp" "$work/p1/page2.bmp" null: 2>&1 || true)
[ "$differing" != 0 ] || { echo "page 2 holds no drawing"; exit 1; }
grep -h "docshare participant" "$work/participant_1.log" "$work/participant_2.log" || true
echo "docshare late join: the late participant's three pages equal the first one's"
