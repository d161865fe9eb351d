# Sourced by the benchmark scripts: each program on an Xvfb display of its own under openbox,
# with a tray. Needs PIDS (an array the caller kills at exit) and next_display (the first
# display number to try).
declare -A DISP
start_display() { # name
  local d=$next_display
  while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done
  next_display=$((d + 1))
  Xvfb ":$d" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  PIDS+=($!)
  for _ in $(seq 50); do DISPLAY=":$d" xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=":$d" openbox >/dev/null 2>&1 &
  PIDS+=($!)
  DISPLAY=":$d" trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  PIDS+=($!)
  DISP[$1]=":$d"
}
on() { local name=$1; shift; DISPLAY="${DISP[$name]}" "$@"; }
