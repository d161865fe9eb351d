# Sourced by the benchmark scripts: each program on an Xvfb display of its own under openbox,
# with a tray. Needs PIDS (an array the caller kills at exit) and WORK (bench_session).
declare -A DISP
start_display() { # name
  x_start "$WORK/xvfb-$1.log" Xvfb -screen 0 1280x800x24 -nolisten tcp -noreset || return 1
  PIDS+=("$X_PID")
  DISP[$1]=$X_DISPLAY
  DISPLAY=$X_DISPLAY openbox >"$WORK/openbox-$1.log" 2>&1 &
  PIDS+=($!)
  DISPLAY=$X_DISPLAY x_wait_manager openbox "$!" "$WORK/openbox-$1.log" || return 1
  DISPLAY=$X_DISPLAY trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  PIDS+=($!)
}
on() { local name=$1; shift; DISPLAY="${DISP[$name]}" "$@"; }
