#!/bin/sh
# Renews app/screenshot.png: the main window on a private X server with a window manager,
# some text typed into it and the pointer resting on "open effects.fxp".
set -eu
program=${1:-build/app/quillbox}
output=${2:-app/screenshot.png}

# The server picks a free display and names it once it listens.
displays=$(mktemp)
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset >"$displays" &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$displays"' EXIT
tries=0
until [ -s "$displays" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(cat "$displays")"
openbox --sm-disable &
sleep 1
"$program" &
window=$(timeout 20 xdotool search --sync --onlyvisible --name 'Effects.fxp') || {
    echo "screenshot.sh: the main window did not appear" >&2
    exit 1
}
sleep 1
xdotool mousemove 300 300 click 1
for line in '[effect 1]' 'name=Fireball' 'speed=12' 'colour=red' '' '[effect 2]' \
    'name=Ice storm' 'speed=7' 'colour=blue'; do
    xdotool type --delay 5 "$line"
    xdotool key Return
done
xdotool mousemove 755 430
sleep 0.5
import -window root -crop 725x534+150+129 +repage "$output"
xdotool windowclose "$window" 2>/dev/null || true
