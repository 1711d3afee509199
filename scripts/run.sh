#!/usr/bin/env bash
# Installs what is missing, builds the program and runs the server in the
# foreground ("-Service") until Ctrl+C or SIGTERM, which stop it in order.
# Its data lies in run-data/ beside the sources (or $QUILLMAR_PROGRAMDATA),
# never in the machine's own folders. Once the server has opened its
# listeners, this script prints where they are.
#
# Other arguments replace "-Service" (for example -RegServer or -Stop).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_TARGET=QuillmarGUI ./scripts/build.sh -DQUILLMAR_SANITIZE=OFF
export QUILLMAR_PROGRAMDATA=${QUILLMAR_PROGRAMDATA:-$PWD/run-data}
mkdir -p "$QUILLMAR_PROGRAMDATA"
program=$PWD/build/QuillmarGUI
data="$QUILLMAR_PROGRAMDATA/Quillmar LLC/Quillmar FTP Server"
log="$data/log/server.log"

if [ "$#" -gt 0 ]; then
  exec "$program" "$@"
fi

# The log grows over runs: only lines written after this point count.
start_line=$(( $( [ -f "$log" ] && wc -l < "$log" || echo 0 ) + 1 ))

"$program" -Service &
server=$!
# Ctrl+C and SIGTERM go to the server, which stops in order; this script
# waits for it.
trap 'kill -TERM "$server" 2>/dev/null || true' INT TERM

echo "Quillmar FTP Server is starting (pid $server); data folder: $data"
for _ in $(seq 1 300); do
  kill -0 "$server" 2>/dev/null || break
  if [ -f "$log" ] && tail -n +"$start_line" "$log" | grep -q 'Listener .* accepting\|Unable to initialize'; then
    sleep 1
    echo "Listeners:"
    tail -n +"$start_line" "$log" |
      grep -o 'Listener [0-9]* accepting .*\|Listener [0-9]* .* is not opened: .*\|Unable to initialize .*' |
      sed 's/^/  /'
    echo "Log: $log. Stop with Ctrl+C."
    break
  fi
  sleep 0.2
done

status=0
wait "$server" || status=$?
# A signal interrupts the first wait; wait again for the server's end.
if kill -0 "$server" 2>/dev/null; then
  wait "$server" || status=$?
fi
exit "$status"
