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
# Xvfb writes its display number once it accepts clients.
xvfb_until=$((SECONDS + ${VANTORI_WM_LIMIT:-60}))
while [ ! -s "$workdir/display" ] && [ "$SECONDS" -lt "$xvfb_until" ] &&
  kill -0 "$xvfb_pid" 2>/dev/null; do
  sleep 0.1
done
if [ ! -s "$workdir/display" ]; then
  echo "with_display.sh: Xvfb did not start:" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$workdir/display")"
unset WAYLAND_DISPLAY
# The display number can come a moment before the server takes its first client.
while ! xprop -root >/dev/null 2>&1; do
  if [ "$SECONDS" -ge "$xvfb_until" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with_display.sh: Xvfb at $DISPLAY takes no client:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done

if [ "$with_wm" = 1 ]; then
  start_wm() {
    openbox --sm-disable >>"$workdir/openbox.log" 2>&1 &
    wm_pid=$!
  }
  start_wm
  # The window manager serves once its check window exists and the root window lists
  # _NET_ACTIVE_WINDOW among what it supports; before that xdotool's activation and the
  # window manager's keys reach nothing. A loaded two-core machine may take many seconds.
  wm_limit=${VANTORI_WM_LIMIT:-60}
  wm_until=$((SECONDS + wm_limit))
  wm_ready=0
  while [ "$SECONDS" -lt "$wm_until" ]; do
    # A window manager that gave up at its start (it lost the display) is started again.
    if ! kill -0 "$wm_pid" 2>/dev/null; then
      sleep 0.5
      start_wm
      continue
    fi
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
    if [ -n "$check" ] && xprop -id "$check" _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 &&
      xprop -root _NET_SUPPORTED 2>/dev/null | grep -qw _NET_ACTIVE_WINDOW; then
      wm_ready=1
      break
    fi
    sleep 0.1
  done
  if [ "$wm_ready" != 1 ]; then
    echo "with_display.sh: openbox did not serve within ${wm_limit} s (no check window, or" \
      "_NET_ACTIVE_WINDOW missing from _NET_SUPPORTED on the root window):" >&2
    cat "$workdir/openbox.log" >&2
    exit 1
  fi
fi

"$@"
exit $?
