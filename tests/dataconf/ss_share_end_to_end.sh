#!/usr/bin/env bash
# The library's own screen-share component across two processes: two
# participants whose conferences the media layer drives meet through the
# test relay; participant 1 shares pushed screens, participant 2 views
# them, and then the show named by SHOW runs (see ss_share_shows.h).
#   ss_share_end_to_end.sh RELAY PARTICIPANT WORK_DIR SHOW
set -euo pipefail
relay=$1 participant=$2 work=$3 show=$4
. "$(dirname "$0")/relay_capture.sh"
rm -rf "$work" && mkdir -p "$work"
mkfifo "$work/port"
"$relay" --participants 2 --pcap "$work/relay.pcap" --seconds 200 > "$work/port" 2> "$work/relay.log" &
relay_pid=$!
exec 3< "$work/port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$work/relay.log"; exit 1; }
pids=()
for n in 1 2; do
  mkdir -p "$work/logs_$n"
  "$participant" --relay-port "$port" --number "$n" --work "$work" --show "$show" \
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
grep -h "ss share" "$work/participant_1.log" "$work/participant_2.log" || true
tail -1 "$work/relay.log"
[ "$status" = 0 ] || exit 1
if [ "$show" = anno ]; then
  # The stroke's box: where the sharer's picture changed with it (2-pixel
  # margin); over that box the viewer's annotated picture and the
  # sharer's may differ by more than 10 % in at most 1 % of the pixels.
  cd "$work"
  compare -metric AE -fuzz 0 sharer_before.bmp sharer_after.bmp -compose Src -highlight-color white \
    -lowlight-color black stroke_mask.png 2> /dev/null || true
  box=$(convert stroke_mask.png -format '%@' info: 2> /dev/null)
  read -r w h x y <<< "$(echo "$box" | tr 'x+' '  ')"
  [ -n "${w:-}" ] && [ "$w" -gt 1 ] && [ "$h" -gt 1 ] || { echo "no stroke in the sharer's picture ($box)"; exit 1; }
  # The viewer drew from (200, 120) to (440, 240) of the 640 x 360 screen:
  # the stroke's box (pen width aside) must lie there in the sharer's picture.
  size=$(identify -format '%wx%h' sharer_after.bmp)
  [ "$size" = 640x360 ] || { echo "the sharer's annotated picture is $size, not the screen's 640x360"; exit 1; }
  near() { [ $(($1 - $2)) -le 8 ] && [ $(($2 - $1)) -le 8 ]; }
  if ! near "$x" 200 || ! near $((x + w)) 440 || ! near "$y" 120 || ! near $((y + h)) 240; then
    echo "the stroke lies at $box in the sharer's picture, not over (200, 120)-(440, 240)"; exit 1
  fi
  echo "the stroke's place in the sharer's picture: $box"
  x=$((x > 2 ? x - 2 : 0)) y=$((y > 2 ? y - 2 : 0)) w=$((w + 4)) h=$((h + 4))
  region="${w}x${h}+${x}+${y}"
  differ=$(compare -metric AE -fuzz 10% "sharer_after.bmp[$region]" "viewer_after.bmp[$region]" null: 2>&1 || true)
  differ=${differ%% *}
  pixels=$((w * h))
  echo "the stroke's box $region: $differ of $pixels pixels differ between the sharer's and the viewer's picture"
  awk -v d="$differ" -v p="$pixels" 'BEGIN { exit !(d + 0 <= p / 100) }' || { echo "the pictures disagree over the stroke"; exit 1; }
fi
if [ "$show" = h264 ]; then
  # The relay writes the share's RTP to UDP port 5004 (relay_capture.sh):
  # every packet of it must carry the H.264 software encoder's payload type.
  dissect() { tshark -r "$work/relay.pcap" "${relay_capture_decode[@]}" -Y "$1" 2>/dev/null | grep -c . || true; }
  rtp=$(dissect "udp.dstport==5004 && rtp") h264=$(dissect "udp.dstport==5004 && rtp.p_type==107")
  echo "the share's RTP: $rtp packets, $h264 of payload type 107 (H.264)"
  [ "$rtp" -gt 0 ] && [ "$h264" = "$rtp" ] || { echo "the share did not go as H.264"; exit 1; }
fi
echo "ss share end to end ($show): passed"
