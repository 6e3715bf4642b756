# Sourced by on_claimed_port.sh, which binds a program's UDP sockets to
# ports a tshark dissector claims, and by the cross-process tests, which
# check that a relay run through it is on one of them.

# claimed_udp_ports: the UDP ports a tshark dissector claims among those
# the OS hands out for port 0 (ip_local_port_range), one a line in order;
# none with a tshark that claims none there.
claimed_udp_ports() {
  local low high
  read -r low high < /proc/sys/net/ipv4/ip_local_port_range
  tshark -G decodes 2> /dev/null |
    awk -F'\t' -v low="$low" -v high="$high" '$1 == "udp.port" && $2 >= low && $2 <= high { print $2 }' | sort -un
}

# check_relay_port PORT: with RTC_RELAY_ON_CLAIMED_PORT set (CTest sets it
# for the tests that run the relay through on_claimed_port.sh), fails
# unless PORT, the one the relay reported, is a claimed port: a relay whose
# preload did not take binds where the OS chooses, and the test's checks
# of the capture would pass there without showing what they are meant to.
# Where tshark claims no port in the range the wrapper binds where the OS
# chooses too, and any port passes, with a line that says so.
check_relay_port() {
  [ -n "${RTC_RELAY_ON_CLAIMED_PORT:-}" ] || return 0
  local port=$1 claimed
  claimed=$(claimed_udp_ports)
  if [ -z "$claimed" ]; then
    echo "check_relay_port: tshark claims no UDP port in the OS's range; the relay's port $port is the OS's choice"
    return 0
  fi
  if ! grep -qx -- "$port" <<< "$claimed"; then
    echo "the relay is on port $port, which no tshark dissector claims (claimed: $(paste -sd, <<< "$claimed")):" \
      "its bind was not moved onto a claimed port"
    return 1
  fi
  echo "the relay is on port $port, which tshark claims"
}
