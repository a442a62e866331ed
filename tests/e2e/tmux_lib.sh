# The plumbing that every end-to-end script shares: a tmux server of its own
# on a private socket, an 80-column-friendly link to the executable, a fresh
# work directory, windows running a quiet shell, and helpers that poll the
# captured screen. Sourced by the *_test.sh scripts (this file is not a test
# itself); nothing here sleeps a fixed time except between two polls.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
#   e2e_setup NAME "$1"
#
# After e2e_setup: EXE is the short link to the executable, WORK an empty
# directory (the shells start there and it is their HOME), DIR the same
# directory as the system names it (pwd -P), and a background process whose
# id is put into FEEDER is ended on exit along with the server.
set -u
export LANG=C.UTF-8 LC_ALL=C.UTF-8

FEEDER=""
E2E_BASE=""
E2E_LINKDIR=""
SERVER=""

e2e_cleanup() {
  [ -n "$FEEDER" ] && kill "$FEEDER" 2>/dev/null
  if [ -n "$SERVER" ]; then
    # kill-server leaves the socket file behind; one a run would pile up.
    local socket
    socket=$(tmux -L "$SERVER" display -p '#{socket_path}' 2>/dev/null)
    tmux -L "$SERVER" kill-server 2>/dev/null
    [ -n "$socket" ] && rm -f "$socket"
  fi
  [ -n "$E2E_BASE" ] && rm -rf "$E2E_BASE"
  [ -n "$E2E_LINKDIR" ] && rm -rf "$E2E_LINKDIR"
  return 0
}

e2e_setup() {  # name executable
  SERVER=millnci-$1-$$-$RANDOM
  trap e2e_cleanup EXIT
  # Commands are typed into an 80-column shell: a short link to the
  # executable keeps them on one line whatever the build directory is.
  E2E_LINKDIR=$(mktemp -d /tmp/mnXXXX)
  ln -s "$(realpath "$2")" "$E2E_LINKDIR/millnci"
  EXE=$E2E_LINKDIR/millnci
  # The configuration lives beside the work directory, so a directory
  # listing of WORK shows only what the test put there.
  E2E_BASE=$(mktemp -d)
  WORK=$E2E_BASE/work
  mkdir "$WORK"
  # The program names files by the path the system gives for its directory.
  DIR=$(cd "$WORK" && pwd -P)
  cat >"$E2E_BASE/tmux.conf" <<'CONF'
set -g default-terminal tmux-256color
set -g escape-time 0
set -g remain-on-exit on
set -g status off
set -g history-limit 100
CONF
}

t() { tmux -u -L "$SERVER" "$@"; }

# A detached window of the given size running the command, in WORK.
session() {  # name columns rows command
  t -f "$E2E_BASE/tmux.conf" new-session -d -s "$1" -x "$2" -y "$3" -c "$WORK" "$4"
  t set -t "$1" window-size manual >/dev/null
}

# A fresh window running an interactive shell that prints nothing of its own.
shell() {  # name [columns rows]
  session "$1" "${2:-80}" "${3:-25}" \
    "env -i PATH=$PATH HOME=$WORK LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color HISTFILE=/dev/null PS1='sh> ' bash --norc --noprofile -i"
  wait_for "$1" 'sh>' || fail "$1: no shell prompt"
}

screen() { t capture-pane -p -t "$1"; }
row() { screen "$1" | sed -n "$2p"; }  # session row

fail() {
  echo "FAIL: $*"
  local s
  for s in $(t list-sessions -F '#S' 2>/dev/null); do
    echo "--- $s"
    screen "$s"
  done
  exit 1
}

# Runs the command every 50 ms until it succeeds, up to about 20 s; fails
# when it never does.
poll() {  # command...
  local i
  for ((i = 0; i < 400; ++i)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

shows() {  # session text
  screen "$1" | grep -qF -- "$2"
}
# Polls until the pane shows the fixed text.
wait_for() {  # session text
  poll shows "$1" "$2"
}

# Types the command into the session's shell, followed by an echo of its
# exit code as EXIT=n.
run() {  # session command
  t send-keys -t "$1" -l -- "$2; echo EXIT=\$?"
  t send-keys -t "$1" Enter
}
