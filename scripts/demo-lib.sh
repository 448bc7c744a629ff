# Sourced by the demo scripts: every process a demo starts in the
# background runs in a process group of its own (demo_start), and every such
# group is ended when the script ends, normally, on an error (set -e) or on
# Ctrl-C / SIGTERM, so that nothing (a streamer holding its port, a player,
# an X server) outlives the demo.
#
#   demo_start cmd [args...]   start in the background; its pid in $demo_pid
#   demo_stop_all              end every group started so far (bounded wait)
#   demo_at_exit 'command'     run a command at exit, after the groups ended

demo_groups=()
demo_exit_commands=()

demo_start() {
  # In a script (no job control) the child is no group leader, so setsid
  # makes it one without forking: $! is the group's id.
  setsid "$@" &
  demo_pid=$!
  demo_groups+=("$demo_pid")
}

demo_alive() {
  local g
  for g in "${demo_groups[@]}"; do
    kill -0 -- "-$g" 2>/dev/null && return 0
  done
  return 1
}

demo_stop_all() {
  local g i
  [ ${#demo_groups[@]} -eq 0 ] && return 0
  for g in "${demo_groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
  # A group still there after 5 s is killed outright.
  for i in $(seq 50); do
    demo_alive || break
    sleep 0.1
  done
  for g in "${demo_groups[@]}"; do kill -KILL -- "-$g" 2>/dev/null || true; done
  for g in "${demo_groups[@]}"; do wait "$g" 2>/dev/null || true; done
  demo_groups=()
}

demo_at_exit() {
  demo_exit_commands+=("$1")
}

demo_on_exit() {
  local status=$? c
  trap - EXIT INT TERM
  demo_stop_all
  for c in "${demo_exit_commands[@]}"; do eval "$c" || true; done
  exit "$status"
}

trap demo_on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
