# Sourced by the bench scripts: they run on a private session bus of their own, in a work
# folder that is also the home (and XDG folders) of every program they start, and what they
# start (PIDS) goes with them. Their X servers take only the run's cookie.
# Usage: bench_session <marker variable> <work folder prefix> <the script's arguments...>
. scripts/xserver.sh # the scripts run from the project root
bench_session() {
  local marker=$1 prefix=$2
  shift 2
  if [ -z "${!marker:-}" ]; then
    export "$marker=1"
    WORK=$(mktemp -d "/tmp/$prefix.XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
    export WORK HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" XAUTHORITY="$WORK/Xauthority"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" \
      XDG_STATE_HOME="$HOME/.local/state"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    x_cookie "$XAUTHORITY"
    local rc=0
    dbus-run-session -- "$0" "$@" || rc=$?
    exit "$rc"
  fi
  PIDS=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
