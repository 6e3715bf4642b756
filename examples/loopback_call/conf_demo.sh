#!/usr/bin/env bash
# The data conference of the example caller: the test relay as the
# conference server and three endpoint processes on this machine. A shares
# its screen and reports its cursor, which sweeps the screen, with every
# picture (the viewers must draw it where A reported it); B views from the
# start and is killed with SIGKILL partway (it never leaves); C joins the
# conference late, leaves the view and views again. Each endpoint writes
# its pictures and records into OUT; the report
# step then writes share.csv, report.txt and, with gnuplot, share.png; the
# relay writes relay.pcap.
#
#   conf_demo.sh [--ci] [--no-srtp] [--seconds S] [--share-codec h265|h264] LOOPBACK_CALL DATACONF_RELAY OUT
#
# Default: 30 s at 1280x720 and 10 pictures a second, B killed at 12 s, C
# joining at 5 s, away from the view from 15 s to 18 s. --ci: the same
# events on a 6-s timeline at 640x360 and 5 pictures a second (C joining at
# 2 s, B killed at 4 s, no time away). Throughout, the relay sends a damaged
# frame behind every genuine data-conference frame (kind 6): that traffic
# comes in bursts (the whiteboard, a join, remote control, annotations), so
# the damage follows the frames, not the clock; the report judges the share
# over the time the damage went out. --seconds S shortens the run (events
# after S do not happen); --no-srtp sends the screen in the clear;
# --share-codec h264 shares with H.264 instead of screen-content H.265. The
# default run first makes a 3-s clear run (OUT/clear) for tshark to read
# and compare with the protected wire. Exit code 0 when the report's
# checks held.
set -euo pipefail
ci=0 srtp=1 length= codec=h265
while [ $# -gt 3 ]; do
  case $1 in
    --ci) ci=1 ;;
    --no-srtp) srtp=0 ;;
    --seconds) length=$2; shift ;;
    --share-codec)
      codec=$2; shift
      [ "$codec" = h265 ] || [ "$codec" = h264 ] || { echo "conf_demo.sh: --share-codec needs h265 or h264"; exit 2; }
      ;;
    *) echo "conf_demo.sh: unknown option $1"; exit 2 ;;
  esac
  shift
done
caller=$1 relay=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ $ci = 1 ]; then
  seconds=6 screen=640x360 fps=5 kill_at=4 c_from=2 c_away=() sharer_args=(--share-codec "$codec") b_save_at=3.5
  control_at=0.8 anno_at=2.9
else
  # The share codes at the pushed rate (each picture once).
  # C's times count from its own start at 5 s: away from 15 s to 18 s.
  seconds=30 screen=1280x720 fps=10 kill_at=12 c_from=5 c_away=(--leave-at 10 --rejoin-at 13) sharer_args=(--share-fps 10 --share-codec "$codec")
  b_save_at=10 control_at=6 anno_at=9
fi
# A shortened run keeps the events that fall inside it.
if [ -n "$length" ]; then
  seconds=$length
  awk -v a="$c_from" -v s="$seconds" 'BEGIN { exit !(a + 1 >= s) }' && c_from=
  awk -v a="$control_at" -v s="$seconds" 'BEGIN { exit !(a + 3 >= s) }' && control_at=
  awk -v a="$anno_at" -v s="$seconds" 'BEGIN { exit !(a + 2 >= s) }' && anno_at=
  awk -v a="$b_save_at" -v s="$seconds" 'BEGIN { exit !(a >= s) }' && b_save_at=$(awk -v s="$seconds" 'BEGIN { print s - 1 }')
  [ "$kill_at" -lt "$seconds" ] || kill_at=
  c_away=()
fi
# The default run's wire, read by tshark: a short run in the clear first,
# whose payload bytes the protected run must not show.
if [ $ci = 0 ] && [ $srtp = 1 ] && [ -z "$length" ] && command -v tshark >/dev/null 2>&1; then
  echo "a 3-s run with the screen in the clear, for the wire check ($out/clear)"
  "$0" --no-srtp --seconds 3 --share-codec "$codec" "$caller" "$relay" "$out.clear" > /dev/null 2>&1 || true
  wire_clear=1
fi
rm -rf "$out" && mkdir -p "$out"
# The report step judges a CI run's real-clock marks (how soon a view's
# first picture and cursor come) as not binding: that run is the sanitizer
# build, often on busy cores.
[ $ci = 0 ] || echo "ci_run 1" > "$out/scenario.txt"
[ -z "${wire_clear:-}" ] || mv "$out.clear" "$out/clear"
# The screen's SRTP keys, made for this run and readable by this user only.
keys=()
if [ $srtp = 1 ]; then
  (umask 077 && for k in sharer viewers; do od -An -v -N30 -tx1 /dev/urandom | tr -d ' \n'; echo; done \
    > "$out/.srtp_keys")
  keys=(--srtp-keys "$out/.srtp_keys")
fi
# The black second: 22 s, or 80 % into the CI run, away from B's kill, so
# that the seconds after the kill show the share as it goes on; C, which
# starts later, is told the sharer's value.
black_at=$([ $ci = 1 ] && echo 4.8 || echo 22)
common=(--screen "$screen" --fps "$fps" --seconds "$seconds" --out "$out" "${keys[@]}" --black-at "$black_at"
        ${control_at:+--control-at "$control_at"} ${anno_at:+--anno-at "$anno_at"})
# The kill is timed by B's progress, not the clock (below): A and C stay
# past the run's end until the share after the kill holds the span the
# report judges, as they stay for the remote control's rounds.
after_kill=(${kill_at:+--after-kill})

# A and B start the conference; C joins late. B never says goodbye: after
# 5 s of silence the relay takes it as gone. The limit must stay above the
# longest quiet spell of a live endpoint: one that views nothing (C while
# away) sends only the layer's empty packets, one pair every 3 s, and once
# taken as gone it is never forwarded anything again, so a shorter limit
# drops C during its time away and its second view draws nothing.
relay_args=(--participants 2 --pcap "$out/relay.pcap" --aux-dump "$out/aux.bin" --seconds $((seconds + 20)))
# The relay has no --help (it would run); its usage text is in the binary.
if grep -aq -- "--silence-limit" "$relay"; then relay_args+=(--silence-limit 5); fi
if grep -aq -- "--corrupt-frames" "$relay"; then
  relay_args+=(--corrupt-frames 1-4000000000)
  echo "relay: a damaged frame behind every data-conference frame (kind 6) it sends"
else
  echo "relay: this relay has no --corrupt mode; running without it"
fi
mkfifo "$out/.port"
"$relay" "${relay_args[@]}" > "$out/.port" 2> "$out/relay.log" &
relay_pid=$!
exec 3< "$out/.port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$out/relay.log"; exit 1; }
rm -f "$out/.port"

echo "the screen is shared with $([ "$codec" = h264 ] && echo "H.264" || echo "screen-content H.265")"
t0=$(date +%s.%N)
"$caller" --conf sharer --relay "127.0.0.1:$port" --user 1 "${sharer_args[@]}" "${common[@]}" "${after_kill[@]}" \
  > "$out/a.log" 2>&1 &
a_pid=$!
"$caller" --conf viewer --relay "127.0.0.1:$port" --user 2 --wb-turn --wb-save-at "$b_save_at" "${common[@]}" \
  > "$out/b.log" 2>&1 &
b_pid=$!
# The monotonic clock of the endpoints' records, in microseconds: the boot
# clock of /proc/uptime, the same while the host does not sleep.
now_us() { awk '{ printf "%.0f\n", $1 * 1e6 }' /proc/uptime; }
c_pid=
if [ -n "$c_from" ]; then
  sleep "$c_from"
  c_common=(--screen "$screen" --fps "$fps" --seconds "$(awk -v s="$seconds" -v a="$c_from" 'BEGIN { print s - a }')"
            --out "$out" "${keys[@]}" --black-at "$black_at")
  "$caller" --conf viewer --relay "127.0.0.1:$port" --user 3 "${c_away[@]}" "${c_common[@]}" "${after_kill[@]}" \
    > "$out/c.log" 2>&1 &
  c_pid=$!
  echo "C (user 3) joined $c_from s into the conference"
fi

# B goes without leaving: the others must not notice beyond its absence.
if [ -n "$kill_at" ]; then
  sleep "$(awk -v k="$kill_at" -v a="${c_from:-0}" 'BEGIN { print k - a }')"
  # B's whiteboard pages, which the report compares with A's, are saved
  # shortly before the kill, and so is its picture annotated over the
  # shared screen (its last line says it was kept, or why not), and B's
  # three rounds of remote control end before it; on a slow machine (the
  # sanitizer build on two busy cores) any of them may still be going on:
  # the kill waits for all, 20 s at most. A kill while B wrote its
  # annotated picture left it without the stroke the report compares; one
  # before B's third round left A no period after the revoke to count.
  # The report times everything after the kill from killed_us, and A and
  # C read it: a kill that lands late (in the black second, near the
  # run's end) leaves them sharing and viewing on until the span after it
  # is whole.
  for _ in $(seq 200); do
    if grep -qE '^(saved_us|error) ' "$out/wb_u2.txt" 2>/dev/null &&
      { [ -z "$anno_at" ] ||
        grep -qE '^(saved_frame|saved_without_screen|error|viewer_not_saved_us) ' "$out/anno_u2.txt" 2>/dev/null; } &&
      { [ -z "$control_at" ] || grep -q '^sent_round3_us ' "$out/control_u2.txt" 2>/dev/null; }; then
      break
    fi
    kill -0 "$b_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$b_pid" 2>/dev/null || true
  echo "killed_us $(now_us)" >> "$out/scenario.txt"
  wait "$b_pid" 2>/dev/null || true
  echo "B (user 2) killed with SIGKILL $kill_at s into the conference"
fi

status=0
# An endpoint that failed: its last lines here, its exit code in the report.
endpoint_failures=()
ended() {
  local name=$1 log=$2 code=0
  wait "$3" || code=$?
  [ $code = 0 ] && return 0
  echo "$name failed:"; tail -5 "$log"
  endpoint_failures+=("  $name exited with $code ($(tail -1 "$log" 2>/dev/null | cut -c1-160)): FAILED")
  status=1
}
ended "A (the sharer)" "$out/a.log" "$a_pid"
if [ -z "$kill_at" ]; then ended "B (user 2)" "$out/b.log" "$b_pid"; fi
if [ -n "$c_pid" ]; then ended "C (user 3)" "$out/c.log" "$c_pid"; fi
t1=$(date +%s.%N)
wait "$relay_pid" 2>/dev/null || true
tail -1 "$out/relay.log"
grep -h "^sharer\|^viewer\|threads:" "$out"/[abc].log || true
# When the damage went out, for the report's figures over that time.
awk '/damage sent from monotonic us/ { print "damage_from_us " $(NF - 2); print "damage_to_us " $NF }' \
  "$out/relay.log" >> "$out/scenario.txt"

# Every endpoint's records, B's up to its kill (each viewer writes its
# pictures as it judges them).
report_code=0
"$caller" --conf report --out "$out" || report_code=$?
if [ $report_code != 0 ]; then
  status=1
  # A report step that found nothing to judge wrote no report.
  grep -q FAILED "$out/report.txt" 2>/dev/null ||
    echo "  screen share: the report step exited with $report_code (see above): FAILED" >> "$out/report.txt"
fi
if [ ${#endpoint_failures[@]} -gt 0 ]; then
  { echo "Data conference: endpoints"; printf '%s\n' "${endpoint_failures[@]}"; } | tee -a "$out/report.txt"
fi

# The whiteboard: B's page turn and stroke as A saw them (monotonic clocks
# of one host), and every participant's pages against A's, after the
# owners' labels' 3 s. A whiteboard B or A did not keep in step fails the
# run, and so does one C, which joined late, did not receive whole
# (annotations made before it joined included).
wb_value() { awk -v k="$2" '$1 == k { print $2 }' "$out/wb_u$1.txt" 2>/dev/null | head -1; }
wb_error() { grep -h "^error" "$out/wb_u$1.txt" 2>/dev/null | head -1 | cut -d' ' -f2-; }
{
  echo "Data conference: whiteboard"
  for event in turn stroke; do
    what=$([ $event = turn ] && echo "page turn" || echo "stroke")
    sent=$(wb_value 2 "${event}_us") seen=$(wb_value 1 "seen_${event}_us")
    if [ -n "$sent" ] && [ -n "$seen" ]; then
      ms=$(( (seen - sent) / 1000 ))
      verdict=ok
      # A real-clock mark: in the CI run (the sanitizer build on busy
      # cores) a later one is reported, not judged; one never seen fails.
      if [ "$ms" -gt 500 ]; then
        if [ $ci = 1 ]; then
          verdict="above, not judged in the CI run: a real-clock mark follows the machine's load"
        else
          verdict=FAILED; echo failed > "$out/.wb_failed"
        fi
      fi
      echo "  B's $what at A after $ms ms (at most 500): $verdict"
    else
      echo "  B's $what at A: not seen: FAILED"; echo failed > "$out/.wb_failed"
    fi
  done
  for user in 2 3; do
    name=$([ $user = 2 ] && echo B || echo C)
    # A run too short for C's join has no record of C's.
    [ $user = 3 ] && [ ! -f "$out/wb_u3.txt" ] && continue
    if ! command -v compare >/dev/null 2>&1; then
      echo "  $name's pages not compared with A's (no ImageMagick compare)"
      continue
    fi
    equal=0 saved=$(wb_value $user saved_pages)
    for k in 1 2 3; do
      [ -f "$out/wb_u${user}_page$k.png" ] && [ -f "$out/wb_u1_page$k.png" ] || continue
      # compare prints the number of differing pixels on stderr.
      differing=$(compare -metric AE -fuzz 2% "$out/wb_u${user}_page$k.png" "$out/wb_u1_page$k.png" null: 2>&1 || true)
      [ "$differing" = 0 ] && equal=$((equal + 1))
    done
    if [ "$equal" = 3 ]; then
      echo "  $name's three pages equal A's (compare -metric AE -fuzz 2%: 0): ok"
    else
      echo "  $name's pages equal A's: $equal of 3 (${saved:-0} saved$(wb_error $user | sed 's/^./; &/')): FAILED"
      echo failed > "$out/.wb_failed"
    fi
  done
} | tee -a "$out/report.txt"
if [ -f "$out/.wb_failed" ]; then status=1; fi

# Annotation over the shared screen: B's stroke as A's annotated picture
# shows it. Each side's stroke is where its saved picture differs from the
# pushed picture of the frame it shows (anno_u1_stroke.png, anno_u2_...);
# A's must lie where B drew it (its box within 4 pixels of the line's ends
# widened by 3 pixels, half a pen of up to 6), and over its box the two may differ in
# at most 1 % of the pixels. The annotation layer is an overlay: a 4:2:0
# screen (the sharer's capture, the viewer's decoded pictures) leaves the
# background under the strokes empty, so a saved picture without the
# screen's stamp is compared with its plain background; the report says so.
anno_value() { awk -v k="$2" '$1 == k { print $2 }' "$out/anno_u$1.txt" 2>/dev/null | head -1; }
anno_error() { grep -h "^error" "$out/anno_u$1.txt" 2>/dev/null | head -1 | cut -d' ' -f2-; }
if [ -n "$anno_at" ] && command -v compare >/dev/null 2>&1; then
  {
    echo "Data conference: annotation over the shared screen"
    drawn=$(anno_value 2 stroke_us) seen=$(anno_value 1 seen_stroke_us)
    began=$(anno_value 1 began_us) ended=$(anno_value 1 ended_us)
    if [ -z "$drawn" ] || [ -z "$seen" ] || [ ! -f "$out/anno_u1_stroke.png" ] || [ ! -f "$out/anno_u2_stroke.png" ]; then
      why=$( (for u in 2 1; do anno_error $u || true; done) | paste -sd ';' | sed 's/;/; /g')
      echo "  B's stroke over the screen in A's annotated picture: not there (${why:-no error recorded}): FAILED"
      echo failed > "$out/.anno_failed"
    else
      read -r sw sh <<< "$(echo "$screen" | tr 'x' ' ')"
      box=$(convert "$out/anno_u1_stroke.png" -format '%@' info: 2>/dev/null)
      read -r w h x y <<< "$(echo "$box" | tr 'x+' '  ')"
      x0=$((sw * 30 / 100)) x1=$((sw * 70 / 100)) y0=$((sh * 40 / 100)) y1=$((sh * 60 / 100))
      # The stroke's box reaches half the pen's width beyond its line.
      near() { [ $(($1 - $2)) -le 4 ] && [ $(($2 - $1)) -le 4 ]; }
      region="$((w + 4))x$((h + 4))+$((x > 2 ? x - 2 : 0))+$((y > 2 ? y - 2 : 0))"
      differ=$(compare -metric AE "$out/anno_u1_stroke.png[$region]" "$out/anno_u2_stroke.png[$region]" null: 2>&1 || true)
      differ=${differ%% *}
      pixels=$(((w + 4) * (h + 4)))
      place=ok share=ok
      if [ -z "$w" ] || ! near "$x" $((x0 - 3)) || ! near $((x + w)) $((x1 + 3)) || ! near "$y" $((y0 - 3)) ||
        ! near $((y + h)) $((y1 + 3)); then
        place=FAILED
      fi
      awk -v d="$differ" -v p="$pixels" 'BEGIN { exit !(d ~ /^[0-9.]+$/ && d + 0 <= p / 100) }' || share=FAILED
      echo "  B's stroke, drawn from ($x0, $y0) to ($x1, $y1), lies at ${box:-nowhere}" \
        "in A's annotated picture (within 4 pixels): $place"
      echo "  it reached A's layer $(( (seen - drawn) / 1000 )) ms after B drew it"
      echo "  over that box A's and B's strokes differ in $differ of $pixels pixels (at most 1 %): $share"
      if [ -n "$ended" ]; then
        # The share is paused while A annotates: the wait for the stroke is
        # bounded (1.5 s), the save of the annotated picture comes on top.
        paused=$(( (ended - began) / 1000 )) verdict=ok
        [ "$paused" -le 2000 ] || { verdict=FAILED; echo failed > "$out/.anno_failed"; }
        echo "  A's share was paused $paused ms while A annotated (at most 2000): $verdict"
      fi
      for user in 1 2; do
        name=$([ $user = 1 ] && echo "A's" || echo "B's")
        if [ -n "$(anno_value $user saved_without_screen)" ]; then
          echo "  $name annotated picture: the strokes over an empty background (the layer keeps no 4:2:0 screen)"
        fi
        if [ "$(convert "$out/anno_u${user}_stroke.png" -format '%[fx:maxima]' info: 2>/dev/null)" = 0 ]; then
          echo "  $name annotated picture shows no stroke: FAILED"
          echo failed > "$out/.anno_failed"
        fi
      done
      [ $place = ok ] && [ $share = ok ] || echo failed > "$out/.anno_failed"
    fi
  } | tee -a "$out/report.txt"
  if [ -f "$out/.anno_failed" ]; then status=1; fi
  rm -f "$out/.anno_failed"
fi

# Remote control, from what A's application received: its event-track
# records count the input PDUs refused (the sender held no control) and
# taken at the sharer, each change of control closing a period; A sums
# them up per period in its control file. B sends each move twice, and
# each round once A has told it of the change of control before. Every
# move must be refused before the grant and after the revoke and taken
# (counted: nothing injects input here) while granted.
# A run too short for the control's three rounds has none.
[ -z "$control_at" ] || {
  echo "Data conference: remote control"
  moves=$(awk '/^sent_round/ { printf "%s%s", sep, $3; sep = " " }' "$out/control_u2.txt" 2>/dev/null || true)
  echo "  B sent pointer moves before the grant, after it and after the revoke: ${moves:-none}"
  [ -f "$out/control_u1.txt" ] || echo "  no control record of A's: FAILED"
  # The relay's damaged frames name a sender outside the conference: the
  # sharer refuses them as input from one without control, so while the
  # grant holds they may add refusals, never takings.
  damaged=$(grep -c "damage sent from" "$out/relay.log" || true)
  if ! awk -v moves="$moves" -v damaged="$damaged" '
    BEGIN { split(moves, m, " ") }
    $1 ~ /^control_/ { p[$1] = 1; refused[$1] = $3; taken[$1] = $5 }
    END {
      if (!p["control_before_grant"] || m[3] == "") { print "  A counted no complete grant and revoke: FAILED"; exit 1 }
      ok = 1
      split("control_before_grant control_granted control_after_revoke", names, " ")
      for (i = 1; i <= 3; ++i) {
        n = names[i]; want = m[i] + 0
        if (i == 2) {
          good = want > 0 && taken[n] >= want && (refused[n] == 0 || damaged > 0)
          printf "  after the grant: %d input PDUs counted, not injected (no input injector here), %d refused%s: %s\n",
                 taken[n], refused[n], (damaged > 0 ? " (damaged frames from the relay among them)" : ""), good ? "ok" : "FAILED"
        } else {
          good = want > 0 && refused[n] >= want && taken[n] == 0
          printf "  %s: %d input PDUs refused, %d taken: %s\n", i == 1 ? "before the grant" : "after the revoke",
                 refused[n], taken[n], good ? "ok" : "FAILED"
        }
        if (!good) ok = 0
      }
      exit ok ? 0 : 1
    }' "$out/control_u1.txt" 2>/dev/null; then
    echo failed > "$out/.rc_failed"
  fi
} | tee -a "$out/report.txt"
if [ -f "$out/.rc_failed" ]; then status=1; rm -f "$out/.rc_failed"; fi

rm -f "$out/.wb_failed"
# An outside check that the screen went protected: a bare libsrtp session
# with the sharer's key must unprotect every RTP packet the relay saw (the
# tests' checker, next to the relay when it was built). The keys go with
# the run.
check=$(dirname "$relay")/aux_srtp_dump_check
if [ -x "$check" ] && [ $srtp = 1 ]; then
  if "$check" "$out/aux.bin" "$(head -1 "$out/.srtp_keys")" 5EC00001 10 > "$out/srtp_check.txt" 2>&1; then
    line="  SRTP: every screen packet the relay saw unprotected with the sharer's key (libsrtp): ok"
  else
    line="  SRTP: a screen packet the relay saw did not unprotect with the sharer's key: FAILED ($(tail -1 "$out/srtp_check.txt"))"
    status=1
  fi
  echo "$line" | tee -a "$out/report.txt"
fi
rm -f "$out/.srtp_keys" "$out/aux.bin"
printf "  the endpoints ran %.1f s\n" "$(echo "$t1 - $t0" | bc)"

# The damage: what the relay sent, and what each endpoint's own log says it
# dropped of what it received, by cause (the layer's warnings and errors on
# a received frame or PDU; a few of them are logged only every Nth time, so
# these are at least the drops). Every kind of damage must have gone out
# and every endpoint that ran to its end must name drops; the share's
# figures over the time of the damage are in the screen-share part above.
drop_causes=(
  "unreadable frames|frame too long|less than udp header|Data lost detected"
  "undecodable PDUs|decode|read_string|MC_Byte_Stream::read|Deserialize"
  "unknown types|unrecognized packet type|Unknow message type"
  "unknown senders, keys or objects|Wrong nUserNo|Null Parent Key|search userNo fail|parse fa|non-standard"
)
{
  damage=$(grep -h "damaged frames sent" "$out/relay.log" | sed 's/^relay: damaged frames sent: //')
  if [ -n "$damage" ]; then
    echo "Data conference: damaged frames"
    echo "  the relay sent damaged frames: $damage"
    missing=
    for kind in truncated random oversized-length wrong-type cursor-mask registry-length key-digits \
      annotation-garbage; do
      echo ": $damage" | grep -qE "(: |, )$kind [1-9]" || missing="$missing $kind"
    done
    if [ -n "$missing" ]; then echo "  no damaged frame of:$missing: FAILED"; echo failed > "$out/.damage_failed"; fi
    for user in 1 2 3; do
      [ -d "$out/logs_u$user" ] || continue
      name=$(echo "A B C" | cut -d' ' -f$user)
      total=0 line=
      for cause in "${drop_causes[@]}"; do
        n=$(cat "$out/logs_u$user"/*.txt 2>/dev/null | grep -E '\]\[(E|W)\]\[' | grep -cE "${cause#*|}" || true)
        total=$((total + n)) line="$line${line:+, }${cause%%|*} $n"
      done
      verdict=ok
      if [ $total = 0 ]; then
        if [ $user = 2 ] && [ -n "$kill_at" ]; then verdict="(killed)"; else verdict=FAILED; echo failed > "$out/.damage_failed"; fi
      fi
      echo "  $name (user $user) names $total drops in its log ($line): $verdict"
    done
  fi
  # The wire as tshark reads it: the clear run's RTP and RTCP, and none of
  # its payload bytes in the protected run.
  if [ -f "$out/clear/relay.pcap" ] && [ -f "$out/relay.pcap" ]; then
    echo "Data conference: the wire (tshark on relay.pcap)"
    # The software encoders' payload types: 125 screen-content H.265, 107 H.264.
    pt=$([ "$codec" = h264 ] && echo 107 || echo 125)
    if "$here/../../tests/dataconf/aux_wire_check.sh" "$out/clear/relay.pcap" "$out/relay.pcap" 0x5ec00001 "$pt" "$codec" \
      "$out/wire" > "$out/wire.txt" 2>&1; then
      sed 's/^/  /' "$out/wire.txt" | tail -3
    else
      echo "  the wire as tshark reads it: FAILED ($(tail -1 "$out/wire.txt"))"; echo failed > "$out/.damage_failed"
    fi
  fi
} | tee -a "$out/report.txt"
if [ -f "$out/.damage_failed" ]; then status=1; fi
rm -f "$out/.damage_failed"

# An outside check of the drawn pictures: ImageMagick's PSNR (over R, G
# and B) of each snapshot against the pushed picture it shows. The drawn
# picture carries A's cursor and the pushed one does not, so these figures
# count the cursor as an error (the report's PSNR leaves it out).
if command -v compare >/dev/null 2>&1; then
  for drawn in "$out"/drawn_u*_*s.png "$out"/drawn_u*_last.png; do
    [ -f "$drawn" ] || continue
    psnr=$(compare -metric PSNR "$drawn" "${drawn%.png}_pushed.png" null: 2>&1 || true)
    echo "  compare -metric PSNR $(basename "$drawn"): $psnr dB (A's cursor included)"
  done | tee "$out/compare.txt"
fi

if command -v gnuplot >/dev/null 2>&1; then
  header=$(head -1 "$out/share.csv" | tr ',' '\n')
  col() { echo "$header" | grep -n "^$1\$" | cut -d: -f1; }
  {
    echo "set terminal png size 1000,800 noenhanced; set output '$out/share.png'; set datafile separator ','"
    echo "set multiplot layout 2,1; set key outside; set xlabel 'second'"
    echo "set ylabel 'pictures a second'"
    printf "plot '%s' using 1:%d with lines title 'pushed', '' using 1:%d with lines title 'encoded'" \
      "$out/share.csv" "$(col pushed_fps)" "$(col encoded_fps)"
    for c in $(echo "$header" | grep -n "^drawn_fps" | cut -d: -f1); do
      printf ", '' using 1:%d with lines title columnhead(%d)" "$c" "$c"
    done
    echo
    echo "set ylabel 'ms'; set y2label 'dB'; set y2tics"
    printf "plot '%s' using 1:%d with lines title 'latency median', '' using 1:%d with lines title 'latency p95', " \
      "$out/share.csv" "$(col latency_median_ms)" "$(col latency_p95_ms)"
    printf "'' using 1:%d axes x1y2 with lines title 'PSNR mean', '' using 1:%d axes x1y2 with lines title 'PSNR min'\n" \
      "$(col psnr_mean_db)" "$(col psnr_min_db)"
    echo "unset multiplot"
  } > "$out/share.gp"
  gnuplot "$out/share.gp" 2>/dev/null || echo "gnuplot could not draw share.png"
fi
exit $status
