#!/usr/bin/env bash
# Runs a command inside a private X display (Xvfb, 1920x1200x24: room for the launcher at its
# largest scale), optionally with the openbox window manager (--wm), and gives the command's
# exit status. Xvfb picks a free display number itself (-displayfd), so many can run at once.
set -uo pipefail

with_wm=0
if [ "${1:-}" = "--wm" ]; then
  with_wm=1
  shift
fi

workdir=$(mktemp -d)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$workdir/display" ] && break
  sleep 0.1
done
if [ ! -s "$workdir/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$workdir/display")"
unset WAYLAND_DISPLAY

if [ "$with_wm" = 1 ]; then
  openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
  wm_pid=$!
  # The window manager is up once it names its check window on the root window.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
fi

"$@"
exit $?
