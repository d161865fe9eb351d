#!/usr/bin/env bash
# Whether memory stays flat while the histories are drawn: the app on the dashboard and in Bar
# Mode with the refresh rate at 0.5 s, beside the floor window redrawing the dashboard's changes
# every 0.5 s, each on a display of its own (Xvfb 1280×800, openbox, a tray host). After a
# settle time, each program's RssAnon is read every 5 s; the least-squares slope (MB a minute)
# and the first and last readings are printed. A slope near the floor's is flat.
#
# Usage: bench/memory_slope.sh [--minutes N] [build-dir]   (default 10 minutes; 2 to try)
set -euo pipefail
cd "$(dirname "$0")/.."

ARGS=("$@")
MINUTES=10
BUILD=build
while (($#)); do
  case "$1" in
    --minutes) MINUTES=$2; shift ;;
    *) BUILD=$1 ;;
  esac
  shift
done
SETTLE=30
STEP=5
REFRESH=0.5
BUILD=$(cd "$BUILD" && pwd)
APP="$BUILD/corvane"
FLOOR="$BUILD/bench/corvane_floor_window"
for f in "$APP" "$FLOOR"; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done
for t in Xvfb openbox trayer xdotool dbus-run-session; do
  command -v "$t" >/dev/null || { echo "missing $t (scripts/setup.sh installs it)" >&2; exit 1; }
done

. bench/session.sh
bench_session MEMORY_SLOPE_IN_BUS memory-slope "${ARGS[@]}"

export QT_QPA_PLATFORM=xcb
unset QT_QUICK_BACKEND QSG_RHI_BACKEND

# shellcheck source=bench/displays.sh
source bench/displays.sh # the scripts run from the project root

start() { # name program...
  local name=$1; shift
  local h="$WORK/home-$name"
  mkdir -p "$h/.config/Corvane" && mkdir -p -m 700 "$h/run"
  printf '[General]\ndidFinishOnboarding=true\ndidRequestPrivacyAuth=true\nwidget.refreshRate=%s\n' "$REFRESH" \
    >"$h/.config/Corvane/Corvane.conf"
  start_display "$name"
  sleep 1
  HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_CACHE_HOME="$h/.cache" XDG_DATA_HOME="$h/.local/share" \
    XDG_RUNTIME_DIR="$h/run" DISPLAY="${DISP[$name]}" "$@" >"$WORK/$name.log" 2>&1 &
  PIDS+=($!)
  eval "PID_$name=$!"
}
pid_of() { eval echo "\$PID_$1"; }
bar_shown() { on bar xdotool search --all --onlyvisible --pid "$(pid_of bar)" --name "Corvane Bar Mode" >/dev/null 2>&1; }

start main "$APP"
start bar "$APP"
start floor "$FLOOR" --changes --interval "$(echo "$REFRESH * 1000 / 1" | bc)"
# Bar Mode by its shortcut, once the main window is there to take it.
for _ in $(seq 10); do
  w=$(on bar xdotool search --all --onlyvisible --pid "$(pid_of bar)" --name "Corvane Skerrin Widget" 2>/dev/null | tail -1 || true)
  [ -n "$w" ] && on bar xdotool windowactivate --sync "$w" key --clearmodifiers ctrl+d 2>/dev/null || true
  sleep 1
  bar_shown && break
done
bar_shown || echo "warning: Bar Mode did not show" >&2
on main xdotool mousemove 1279 799

NAMES=(floor main bar)
echo "settling ${SETTLE} s, then reading RssAnon every ${STEP} s for ${MINUTES} min" >&2
sleep "$SETTLE"
t0=$(date +%s.%N)
end=$(echo "$t0 + $MINUTES * 60" | bc)
while :; do
  now=$(date +%s.%N)
  for n in "${NAMES[@]}"; do
    p=$(pid_of "$n")
    kill -0 "$p" 2>/dev/null || { echo "$n exited; see its log:" >&2; cat "$WORK/$n.log" >&2; exit 1; }
    echo "$(echo "$now - $t0" | bc) $(awk '$1 == "RssAnon:" { print $2 }' "/proc/$p/status")" >>"$WORK/$n.anon"
  done
  (($(echo "$now >= $end" | bc))) && break
  sleep "$STEP"
done

label() {
  case "$1" in
    floor) echo "Qt Quick, the dashboard's changes only" ;;
    main) echo "corvane, dashboard" ;;
    bar) echo "corvane, Bar Mode" ;;
  esac
}
printf '\nRssAnon over %s min after a %d s settle, refresh %s s (Xvfb, software renderer)\n\n' "$MINUTES" "$SETTLE" "$REFRESH"
printf '%-40s %10s %10s %12s\n' "program / mode" "first MB" "last MB" "MB / min"
for n in "${NAMES[@]}"; do
  # Least squares over (seconds, KB).
  awk -v name="$(label "$n")" '
    { x[NR] = $1; y[NR] = $2; sx += $1; sy += $2 }
    END {
      mx = sx / NR; my = sy / NR
      for (i = 1; i <= NR; i++) { sxy += (x[i] - mx) * (y[i] - my); sxx += (x[i] - mx) ^ 2 }
      slope = sxx > 0 ? sxy / sxx * 60 / 1024 : 0
      printf "%-40s %10.1f %10.1f %12.3f\n", name, y[1] / 1024, y[NR] / 1024, slope
    }' "$WORK/$n.anon"
done
