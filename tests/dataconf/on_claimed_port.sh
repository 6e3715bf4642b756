#!/usr/bin/env bash
# Runs PROGRAM with its UDP binds to port 0 moved onto ports that a tshark
# dissector claims (bind_port_shim.c), among the ports the OS hands out for
# port 0 (ip_local_port_range): FIRST, or the first claimed port above it,
# then the claimed ports after it in order, wrapping around, each taken one
# passed over. On such a port tshark reads a datagram as the claiming
# protocol unless told otherwise, so a check of a capture that does not
# decode our ports as what they are fails there every time.
# With no claimed port in that range (another tshark) the program binds
# where the OS chooses, and the line on stderr says so.
#   on_claimed_port.sh SHIM FIRST PROGRAM [ARGS...]
set -euo pipefail
. "$(dirname "$0")/claimed_ports.sh"
shim=$1 first=$2
shift 2
read -r low high < /proc/sys/net/ipv4/ip_local_port_range
command -v tshark > /dev/null || { echo "on_claimed_port: no tshark to ask which ports it claims" >&2; exit 1; }
claimed=$(claimed_udp_ports)
if [ -z "$claimed" ]; then
  echo "on_claimed_port: tshark claims no UDP port in $low-$high; $(basename "$1") binds where the OS chooses" >&2
  exec "$@"
fi
ports=$( (awk -v f="$first" '$1 >= f' <<< "$claimed"; awk -v f="$first" '$1 < f' <<< "$claimed") | paste -sd,)
echo "on_claimed_port: $(basename "$1") binds to the first free of $ports" >&2
LD_PRELOAD="$shim${LD_PRELOAD:+:$LD_PRELOAD}" RTC_BIND_PORTS=$ports exec "$@"
