# shellcheck shell=bash
# Sourced by the test launcher and the bench scripts: X servers on display numbers they pick
# themselves, reachable only with the run's own cookie.

# x_cookie FILE: an authority file with one random MIT cookie that fits any display of this
# host (family "wild", no display number), so it can be written before the number is known.
# x_gone PID LOG LINES WHAT: true, with WHAT and the log's last LINES on stderr, once PID has ended.
x_gone() {
  kill -0 "$1" 2>/dev/null && return 1
  echo "$4" >&2
  tail -n "$3" "$2" >&2 || true
}

x_cookie() {
  { printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'; head -c 16 /dev/urandom; } >"$1"
  chmod 600 "$1"
}

# x_start LOG SERVER [ARGS...]: starts the server with the cookie of $XAUTHORITY; it chooses a
# free display number and writes it once it accepts clients (-displayfd). Sets X_PID and
# X_DISPLAY; returns 1, the server's last words on stderr, if it ended before that. Give the
# server -noreset: one that starts over as its last client leaves makes its socket anew, and
# while servers look for free numbers beside it a client can then find none.
x_start() {
  local log=$1; shift
  local fifo n=""
  fifo=$(mktemp -u "${log}.displayfd.XXXXXX")
  mkfifo "$fifo"
  "$@" -auth "$XAUTHORITY" -displayfd 3 3>"$fifo" >"$log" 2>&1 &
  X_PID=$!
  # Returns at the number, or at the end of the pipe when the server is gone.
  read -r n <"$fifo" || true
  rm -f "$fifo"
  if [[ -z "$n" ]]; then
    echo "$1 did not start:" >&2
    tail -n 20 "$log" >&2 || true
    return 1
  fi
  X_DISPLAY=":$n"
  # And answers a client of ours, with our cookie.
  until DISPLAY=$X_DISPLAY xprop -root >/dev/null 2>&1; do
    x_gone "$X_PID" "$log" 20 "$1 on $X_DISPLAY ended before it answered:" && return 1
    sleep 0.05
  done
}

# x_wait_manager NAME PID LOG: until the window manager PID has claimed the screen of $DISPLAY,
# however long a busy machine takes; returns 1, its last words on stderr, if it ended first.
x_wait_manager() {
  local name=$1; shift
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    x_gone "$1" "$2" 40 "$name ended before it managed the screen $DISPLAY:" && return 1
    sleep 0.05
  done
}
