#!/usr/bin/env bash
# The data conference of the example caller: the test relay as the
# conference server and three endpoint processes on this machine. A shares
# its screen; B views from the start and is killed with SIGKILL partway
# (it never leaves); C joins the conference late, leaves the view and views
# again. Each endpoint writes its pictures and records into OUT; the report
# step then writes share.csv, report.txt and, with gnuplot, share.png; the
# relay writes relay.pcap.
#
#   conf_demo.sh [--ci] LOOPBACK_CALL DATACONF_RELAY OUT
#
# Default: 30 s at 1280x720 and 10 pictures a second, B killed at 12 s, C
# joining at 5 s, away from the view from 15 s to 18 s, the relay damaging
# kind-6 traffic from 20 s to 25 s. --ci: the same events on a 6-s timeline
# at 640x360 and 5 pictures a second (C joining at 2 s, B killed at 4 s,
# damage from 3 s to 5 s, no time away). The relay's --corrupt and
# --silence-limit modes are used when the relay offers them. Exit code 0 when the report's checks held.
set -euo pipefail
ci=0
if [ "${1:-}" = "--ci" ]; then ci=1; shift; fi
caller=$1 relay=$2 out=$3
rm -rf "$out" && mkdir -p "$out"

if [ $ci = 1 ]; then
  seconds=6 screen=640x360 fps=5 kill_at=4 c_from=2 c_away=() share_rate=() b_save_at=3.5
  control_at=0.8
  corrupt_from=3 corrupt_to=5
else
  # The share codes at the pushed rate (each picture once).
  # C's times count from its own start at 5 s: away from 15 s to 18 s.
  seconds=30 screen=1280x720 fps=10 kill_at=12 c_from=5 c_away=(--leave-at 10 --rejoin-at 13) share_rate=(--share-fps 10)
  b_save_at=10 control_at=6
  corrupt_from=20 corrupt_to=25
fi
# The screen's SRTP keys, made for this run and readable by this user only.
(umask 077 && for k in sharer viewers; do od -An -v -N30 -tx1 /dev/urandom | tr -d ' \n'; echo; done \
  > "$out/.srtp_keys")
# The black second: 12 s, or 60 % into the CI run; C, which starts later,
# is told the sharer's value.
black_at=$([ $ci = 1 ] && echo 3.6 || echo 12)
common=(--screen "$screen" --fps "$fps" --seconds "$seconds" --out "$out" --srtp-keys "$out/.srtp_keys"
        --black-at "$black_at" --control-at "$control_at")

# A and B start the conference; C joins late. B never says goodbye: after
# 5 s of silence the relay takes it as gone. The limit must stay above the
# longest quiet spell of a live endpoint: one that views nothing (C while
# away) sends only the layer's empty packets, one pair every 3 s, and once
# taken as gone it is never forwarded anything again, so a shorter limit
# drops C during its time away and its second view draws nothing.
relay_args=(--participants 2 --pcap "$out/relay.pcap" --aux-dump "$out/aux.bin" --seconds $((seconds + 20)))
# The relay has no --help (it would run); its usage text is in the binary.
if grep -aq -- "--silence-limit" "$relay"; then relay_args+=(--silence-limit 5); fi
if grep -aq -- "--corrupt" "$relay"; then
  relay_args+=(--corrupt "$corrupt_from-$corrupt_to")
  echo "relay: corrupting kind-6 traffic from $corrupt_from s to $corrupt_to s"
else
  echo "relay: this relay has no --corrupt mode; running without it"
fi
mkfifo "$out/.port"
"$relay" "${relay_args[@]}" > "$out/.port" 2> "$out/relay.log" &
relay_pid=$!
exec 3< "$out/.port"
read -r -t 30 port <&3 || { echo "the relay gave no port"; cat "$out/relay.log"; exit 1; }
rm -f "$out/.port"

t0=$(date +%s.%N)
"$caller" --conf sharer --relay "127.0.0.1:$port" --user 1 "${share_rate[@]}" "${common[@]}" > "$out/a.log" 2>&1 &
a_pid=$!
"$caller" --conf viewer --relay "127.0.0.1:$port" --user 2 --wb-turn --wb-save-at "$b_save_at" "${common[@]}" \
  > "$out/b.log" 2>&1 &
b_pid=$!
sleep "$c_from"
c_common=(--screen "$screen" --fps "$fps" --seconds $((seconds - c_from)) --out "$out" --srtp-keys "$out/.srtp_keys"
          --black-at "$black_at")
"$caller" --conf viewer --relay "127.0.0.1:$port" --user 3 "${c_away[@]}" "${c_common[@]}" > "$out/c.log" 2>&1 &
c_pid=$!
echo "C (user 3) joined $c_from s into the conference"

# B goes without leaving: the others must not notice beyond its absence.
sleep $((kill_at - c_from))
kill -KILL "$b_pid" 2>/dev/null || true
wait "$b_pid" 2>/dev/null || true
echo "B (user 2) killed with SIGKILL $kill_at s into the conference"

status=0
wait "$a_pid" || { echo "A (the sharer) failed:"; tail -5 "$out/a.log"; status=1; }
wait "$c_pid" || { echo "C (user 3) failed:"; tail -5 "$out/c.log"; status=1; }
t1=$(date +%s.%N)
wait "$relay_pid" 2>/dev/null || true
tail -1 "$out/relay.log"
grep -h "^sharer\|^viewer\|threads:" "$out/a.log" "$out/c.log" || true

# B's record went with it; C's and A's remain.
"$caller" --conf report --out "$out" || status=1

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
      verdict=$([ "$ms" -le 500 ] && echo ok || echo "not met")
      echo "  B's $what at A after $ms ms (at most 500): $verdict"
    else
      echo "  B's $what at A: not seen: FAILED"; echo failed > "$out/.wb_failed"
    fi
  done
  for user in 2 3; do
    name=$([ $user = 2 ] && echo B || echo C)
    # A run too short for C's join has no record of C's.
    [ $user = 3 ] && [ ! -f "$out/wb_u3.txt" ] && continue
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
if command -v compare >/dev/null 2>&1 && [ -f "$out/.wb_failed" ]; then status=1; fi

# Remote control, from what A's application received: its event-track
# records count the input PDUs refused (the sender held no control) and
# taken at the sharer, each change of control closing a period; A sums
# them up per period in its control file. B sends each move twice. Every
# move must be refused before the grant and after the revoke and taken
# (counted: nothing injects input here) while granted.
{
  echo "Data conference: remote control"
  moves=$(awk '/^sent_round/ { printf "%s%s", sep, $3; sep = " " }' "$out/control_u2.txt" 2>/dev/null)
  echo "  B sent pointer moves before the grant, after it and after the revoke: ${moves:-none}"
  [ -f "$out/control_u1.txt" ] || echo "  no control record of A's: FAILED"
  if ! awk -v moves="$moves" '
    BEGIN { split(moves, m, " ") }
    $1 ~ /^control_/ { p[$1] = 1; refused[$1] = $3; taken[$1] = $5 }
    END {
      if (!p["control_before_grant"] || m[3] == "") { print "  A counted no complete grant and revoke: FAILED"; exit 1 }
      ok = 1
      split("control_before_grant control_granted control_after_revoke", names, " ")
      for (i = 1; i <= 3; ++i) {
        n = names[i]; want = m[i] + 0
        if (i == 2) {
          good = want > 0 && taken[n] >= want && refused[n] == 0
          printf "  after the grant: %d input PDUs counted, not injected (no input injector here), %d refused: %s\n",
                 taken[n], refused[n], good ? "ok" : "FAILED"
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
if [ -x "$check" ]; then
  if "$check" "$out/aux.bin" "$(head -1 "$out/.srtp_keys")" 5EC00001 10 > "$out/srtp_check.txt" 2>&1; then
    echo "  SRTP: every screen packet the relay saw unprotected with the sharer's key (libsrtp)"
  else
    echo "  SRTP: FAILED: $(tail -1 "$out/srtp_check.txt")"; status=1
  fi
fi
rm -f "$out/.srtp_keys" "$out/aux.bin"
printf "  the endpoints ran %.1f s\n" "$(echo "$t1 - $t0" | bc)"

# An outside check of the drawn pictures: ImageMagick's PSNR (over R, G
# and B) of each snapshot against the pushed picture it shows.
if command -v compare >/dev/null 2>&1; then
  for drawn in "$out"/drawn_u*_*s.png "$out"/drawn_u*_last.png; do
    [ -f "$drawn" ] || continue
    psnr=$(compare -metric PSNR "$drawn" "${drawn%.png}_pushed.png" null: 2>&1 || true)
    echo "  compare -metric PSNR $(basename "$drawn"): $psnr dB"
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
