#!/bin/sh
# Renews app/screenshot.png: the main window on a private X server with a window manager,
# some text typed into it and the pointer resting on "open effects.fxp".
set -eu
program=${1:-build/app/quillbox}
output=${2:-app/screenshot.png}
display=:$(( $$ % 100 + 100 ))

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset &
server=$!
trap 'kill $server 2>/dev/null' EXIT
export DISPLAY="$display"
until xdpyinfo >/dev/null 2>&1; do sleep 0.1; done
openbox --sm-disable &
sleep 1
"$program" &
window=$(xdotool search --sync --onlyvisible --name 'Effects.fxp')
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
