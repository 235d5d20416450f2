#!/bin/bash
# The runtime's own messages are Shift-JIS in its sources and must reach the log, the terminal
# and fatal errors through core::OwnText (WriteOwnLog, WriteOwnLogFormat, WriteOwnLogText), so
# that a UTF-8 game's log stays UTF-8. The game-facing calls take the game's strings as they
# are: a non-ASCII literal handed straight to one of them is a message that was never converted.
set -u
root="${1:?usage: own_messages.sh SOURCE_DIR}"
calls='(^|[^A-Za-z0-9_:])(WriteLog|WriteLogFormat|FatalError|FatalErrorFormat|WriteToTerminal)\('
found=$(grep -rnP --include='*.cpp' --include='*.h' "${calls}\s*([^()\"]*\?\s*)?\"[^\"]*[^\x00-\x7F]" "$root/runtime")
if [ -n "$found" ]; then
  echo "runtime messages that skip the conversion to the game's encoding:"
  echo "$found"
  exit 1
fi
echo "every runtime message goes through the conversion"
