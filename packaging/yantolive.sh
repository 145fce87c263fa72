#!/bin/sh
# Starts the installed YantoLive from its own folder, which holds its read-only
# files (settings defaults, message definitions, translations, skin). Files it
# writes go to the user's XDG folders, since that folder is not writable.
here=$(dirname "$(readlink -f "$0")")
cd "$here/../lib/yantolive" || exit 1
exec ./YantoLive "$@"
