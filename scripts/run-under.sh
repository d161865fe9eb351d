#!/usr/bin/env bash
# Test launcher: runs a test binary under a display server and/or a private session bus.
#   run-under.sh xvfb CMD...   |  run-under.sh dbus CMD...  |  run-under.sh xvfb-dbus CMD...
#   run-under.sh xvfb-wm CMD... (Xvfb with openbox managing the windows, private session bus)
#   run-under.sh xvfb-wm-xfwm4 CMD... / xvfb-wm-fluxbox CMD... (the same under XFCE's or fluxbox's manager)
#   run-under.sh xorg-two-outputs CMD... (Xorg's dummy driver with two outputs side by side, about
#     60 and 75 Hz, under openbox with a private session bus; Xorg needs root here)
#   run-under.sh weston CMD... (natively on a headless weston, with no X display)
#   run-under.sh netns CMD... (root: a network namespace with 300 veth pairs, soft open-file limit 1,024)
# Everything started here, the command too, gets a home and XDG folders made for the run and
# removed after it; the X servers choose their own display numbers and take only the run's cookie.
set -euo pipefail
mode=$1; shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/xserver.sh
source "$here/xserver.sh"
# The private session buses start only the tests' own services, never the desktop's.
bus_config="$(dirname "$here")/tests/dbus/session.conf"
# Mesa's driver keeps its allocations in its own globals. Unloaded at exit before the leak
# check, those globals vanish and everything they held shows as leaked from a nameless
# module; a driver loaded up front stays mapped to the end.
swrast=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
if [[ -n "${ASAN_OPTIONS:-}" && ( "$mode" == xvfb* || "$mode" == weston ) && -e "$swrast" ]]; then
  export LD_PRELOAD="${LD_PRELOAD:+$LD_PRELOAD:}$swrast"
fi
# Under the display server a full unwind on each allocation hangs the OpenGL tests, and
# with the driver preloaded they leave nothing that only a full unwind could name.
if [[ -n "${ASAN_OPTIONS:-}" && "$mode" == xvfb* ]]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=1"
fi

# A window manager, trayer or a bus reads the user's dotfiles (fluxbox's first run even writes
# its own over the settings file it is given): no dotfile of the machine or of an earlier run
# may decide a result. A mode that runs this script again inside the run keeps its folders.
made_run_dir=
if [[ -z "${CORVANE_RUN_DIR:-}" ]]; then
  CORVANE_RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/corvane-run.XXXXXX")
  made_run_dir=$CORVANE_RUN_DIR
  export CORVANE_RUN_DIR HOME="$CORVANE_RUN_DIR/home" XDG_RUNTIME_DIR="$CORVANE_RUN_DIR/runtime"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" \
    XDG_STATE_HOME="$HOME/.local/state"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
run_dir=$CORVANE_RUN_DIR
servers=()
# fluxbox stopped while it waits for the X server can hang in its own signal handler: what
# has not ended a few seconds after it was asked to is killed.
finish() {
  local p
  for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${servers[@]}"; do
    for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  [[ -z "$made_run_dir" ]] || rm -rf "$made_run_dir"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

# Xvfb on a display number of its own, up before anything uses it.
start_xvfb() {
  export XAUTHORITY="$run_dir/Xauthority"
  x_cookie "$XAUTHORITY"
  x_start "$run_dir/xvfb.log" Xvfb -screen 0 1280x800x24 -nolisten tcp -noreset || exit 1
  servers+=("$X_PID")
  export DISPLAY=$X_DISPLAY QT_QPA_PLATFORM=xcb
}

case "$mode" in
  xvfb) start_xvfb; rc=0; "$@" || rc=$?; exit "$rc" ;;
  dbus) rc=0; dbus-run-session --config-file="$bus_config" -- "$@" || rc=$?; exit "$rc" ;;
  xvfb-dbus)
    start_xvfb
    rc=0; dbus-run-session --config-file="$bus_config" -- "$@" || rc=$?; exit "$rc" ;;
  xvfb-wm|xvfb-wm-*)
    wm=openbox; [[ "$mode" == xvfb-wm-* ]] && wm=${mode#xvfb-wm-}
    start_xvfb
    rc=0; dbus-run-session --config-file="$bus_config" -- "$0" with-wm "$wm" "$@" || rc=$?; exit "$rc" ;;
  xorg-two-outputs)
    # Xvfb's modes have no timings; the dummy driver's outputs take theirs from the modelines.
    cat >"$run_dir/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
  Option "Monitor-DUMMY0" "at60"
  Option "Monitor-DUMMY1" "at75"
EndSection
Section "Monitor"
  Identifier "at60"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x800_60" 83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
  Option "PreferredMode" "1280x800_60"
  Option "Position" "0 0"
EndSection
Section "Monitor"
  Identifier "at75"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1024x768_75" 82.00 1024 1088 1192 1360 768 771 775 805 -hsync +vsync
  Option "PreferredMode" "1024x768_75"
  Option "Position" "1280 0"
  # The driver reports every output but the first as unplugged.
  Option "Enable" "true"
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "at60"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2304 800
  EndSubSection
EndSection
CONF
    export XAUTHORITY="$run_dir/Xauthority"
    x_cookie "$XAUTHORITY"
    if ! x_start "$run_dir/server.log" Xorg -config "$run_dir/xorg.conf" -noreset -nolisten tcp -novtswitch -sharevts \
      -keeptty -logfile "$run_dir/Xorg.log"; then
      echo "Xorg with the dummy driver did not start:" >&2; tail -n 20 "$run_dir/Xorg.log" >&2 || true; exit 1
    fi
    servers+=("$X_PID")
    export DISPLAY=$X_DISPLAY QT_QPA_PLATFORM=xcb
    rc=0; dbus-run-session --config-file="$bus_config" -- "$0" with-wm openbox "$@" || rc=$?
    exit "$rc" ;;
  with-wm)
    name=$1; shift
    log="$XDG_RUNTIME_DIR/$name.log"
    case "$name" in
      openbox) openbox --sm-disable >"$log" 2>&1 & ;;
      # Its settings daemon and accessibility bus live on the private session bus; its
      # settings (focus stealing prevention on) are XFCE's defaults.
      xfwm4) NO_AT_BRIDGE=1 xfwm4 --compositor=off --sm-client-disable >"$log" 2>&1 & ;;
      # Without ~/.fluxbox its first run copies the system's settings, with a tray in the
      # toolbar, over the file it was given. Ours: no wallpaper (set through an external tool
      # whose failure shows in a window of its own), and a toolbar with everything but the
      # tray, so the tests' own tray is the one that comes and goes; the system's keys.
      fluxbox)
        dir="$HOME/.fluxbox"
        mkdir -p "$dir"
        [[ -e /etc/X11/fluxbox/keys ]] && cp /etc/X11/fluxbox/keys "$dir/keys"
        printf 'background: none\n' >"$dir/overlay"
        {
          grep -h '^session.configVersion:' /etc/X11/fluxbox/init 2>/dev/null || true
          printf 'session.styleOverlay: %s\nsession.screen0.rootCommand: true\n' "$dir/overlay"
          printf 'session.screen0.toolbar.tools: prevworkspace, workspacename, nextworkspace, iconbar\n'
        } >"$dir/init"
        fluxbox -rc "$dir/init" >"$log" 2>&1 & ;;
      *) echo "unknown window manager: $name" >&2; exit 2 ;;
    esac
    servers+=($!)
    x_wait_manager "$name" "$!" "$log" || exit 1
    # The tests fail rather than skip where it is missing.
    export CORVANE_TEST_WINDOW_MANAGER=$name
    rc=0; "$@" || rc=$?; exit "$rc" ;;
  weston)
    weston --backend=headless-backend.so --socket=wayland-test --width=1280 --height=800 \
      --idle-time=0 --log="$run_dir/weston.log" >/dev/null 2>&1 &
    servers+=($!)
    until [[ -S "$XDG_RUNTIME_DIR/wayland-test" ]]; do
      if ! kill -0 "${servers[-1]}" 2>/dev/null; then
        echo "weston did not start:" >&2; tail -n 20 "$run_dir/weston.log" >&2 || true; exit 1
      fi
      sleep 0.05
    done
    # Without a seat Qt's Wayland text input crashes; the app itself picks the compose input
    # there as it starts, which a test binary doesn't go through. The software scene graph is
    # what machines without a GPU draw with.
    rc=0
    env -u DISPLAY -u XAUTHORITY WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland \
      QT_IM_MODULE=compose QT_QUICK_BACKEND=software "$@" || rc=$?
    exit "$rc" ;;
  netns)
    # A network namespace of its own (root) with many veth links seen through its own sysfs,
    # and the desktop's usual soft limit of 1,024 open files.
    rc=0; unshare --net --mount --propagation private -- "$0" in-netns "$@" || rc=$?; exit "$rc" ;;
  in-netns)
    mount -t sysfs sysfs /sys
    ip link set lo up
    pairs=300
    for i in $(seq "$pairs"); do echo "link add v${i}a type veth peer name v${i}b"; done | ip -batch -
    ulimit -Sn 1024
    export CORVANE_VETH_PAIRS=$pairs QT_QPA_PLATFORM=offscreen
    exec "$@" ;;
  *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac
