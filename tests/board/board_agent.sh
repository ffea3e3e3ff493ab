#!/bin/sh
# The board test's agent on the board: runs each line that arrives on the channel PORT as a shell
# command and answers with what it printed and a last line "@@exit STATUS".
port=$1
while [ ! -e "$port" ]; do sleep 0.2; done
exec 3<>"$port"
while IFS= read -r line <&3; do
  sh -c "$line" < /dev/null >&3 2>&1
  echo "@@exit $?" >&3
done
