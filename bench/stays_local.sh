#!/usr/bin/env bash
# Runs a command (a benchmark) with its socket calls traced, inside a network namespace of its
# own that has only the loopback device where the system allows one, and fails when it connects
# or sends to anything but 127.0.0.1: another address, IPv6, port 53 at any address, the
# resolver's socket (systemd-resolved) or the C library's question to the kernel for the
# machine's own addresses that comes before a name lookup, so a name lookup fails it too. (nscd's
# socket is left alone: the GL driver looks up the user through it.) It also
# fails when the command made no connection to 127.0.0.1 at all (then the trace saw nothing of
# what it asks, when --asks says it must ask) or when the command failed.
#
# Usage: stays_local.sh [--until TEXT] [--limit SECONDS] [--asks] COMMAND [ARGS...]
#   --until  the command is ended once its output holds TEXT (a long benchmark's first result);
#            the check fails when TEXT never comes
#   --limit  the command is ended after SECONDS in any case (120)
#   --asks   the command surely asks a server before TEXT: no traced connection to 127.0.0.1
#            fails the check (a launcher that ends at its first frame may end before its
#            start-up worker asks anything)
# Needs strace. Without a display the benchmarks skip: run it under tests/window/with_display.sh.
set -uo pipefail

me="stays_local.sh"
until_text=
limit=120
asks=0
while [ $# -gt 0 ]; do
  case $1 in
    --until) until_text=$2 && shift ;;
    --limit) limit=$2 && shift ;;
    --asks) asks=1 ;;
    *) break ;;
  esac
  shift
done
if [ $# -eq 0 ]; then
  echo "usage: $me [--until TEXT] [--limit SECONDS] [--asks] COMMAND [ARGS...]" >&2
  exit 2
fi
if ! command -v strace >/dev/null; then
  echo "$me: strace is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trace=$work/trace
out=$work/out
: >"$trace"
: >"$out"

# --seccomp-bpf: only the traced calls stop the program, so a GL program runs at its own pace.
# Line-buffered output: a benchmark's results reach the file as they are printed.
traced=(strace --seccomp-bpf -f -qq -e trace=connect,sendto,sendmsg,sendmmsg -e signal=none
  -o "$trace" stdbuf -oL "$@")
# A namespace whose loopback is up: nothing it sends can leave the machine.
if unshare -rn ip link set lo up 2>/dev/null; then
  runner=(unshare -rn bash -c 'ip link set lo up && exec "$@"' runner)
else
  echo "$me: no network namespace here; the trace alone decides" >&2
  runner=()
fi

setsid "${runner[@]}" "${traced[@]}" </dev/null >"$out" 2>&1 &
pid=$!

# Waits for the command to end, or for TEXT, or for the limit.
deadline=$((SECONDS + limit))
found=0
while kill -0 "$pid" 2>/dev/null; do
  if [ -n "$until_text" ] && grep -qF -- "$until_text" "$out"; then
    found=1
    break
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    break
  fi
  sleep 0.2
done
status=0
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM -- "-$pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ "$found" = 0 ]; then
    echo "$me: the command was still running after $limit s" >&2
    status=1
  fi
else
  wait "$pid" || {
    echo "$me: the command failed (status $?)" >&2
    status=1
  }
  [ -z "$until_text" ] || grep -qF -- "$until_text" "$out" || {
    echo "$me: the command ended without printing \"$until_text\"" >&2
    status=1
  }
fi

# Every address of a traced call, judged.
bad=$({
  grep -oE 'sa_family=AF_[A-Z0-9]+[^}]*' "$trace" | awk '
  /sa_family=AF_INET,/ {
    match($0, /sin_port=htons\([0-9]+\)/); port = substr($0, RSTART + 15, RLENGTH - 16)
    match($0, /inet_addr\("[^"]*"\)/); addr = substr($0, RSTART + 11, RLENGTH - 13)
    if (addr != "127.0.0.1" || port == 53) print
    next
  }
  /sa_family=AF_INET6/ { print; next }
  /sa_family=AF_UNIX/ && /resolve/ { print }
'
  grep -oE 'nlmsg_type=RTM_GETADDR' "$trace"
} | sort | uniq -c)
local_connects=$(grep -cE 'connect\([0-9]+, \{sa_family=AF_INET, sin_port=htons\([0-9]+\), sin_addr=inet_addr\("127\.0\.0\.1"\)' "$trace")

if [ -n "$bad" ]; then
  echo "$me: asked outside 127.0.0.1 (times, address):" >&2
  echo "$bad" | sed 's/^/  /' >&2
  status=1
fi
if [ "$asks" = 1 ] && [ "$local_connects" = 0 ]; then
  echo "$me: no connection to 127.0.0.1 was traced: the check saw nothing of the command's requests" >&2
  status=1
fi
if [ "$status" != 0 ]; then
  echo "$me: the command's output (its last 20 lines):" >&2
  tail -n 20 "$out" | sed 's/^/  /' >&2
else
  echo "$me: $local_connects connections, all to 127.0.0.1"
fi
exit "$status"
