#pragma once

// On X11, asks the server to send a held key's repeats as presses only, with one release when it
// is let go, as on Wayland. Qt otherwise tells a repeat from a real release by the press that
// follows it in its queue, and when that press has not arrived yet a held Space clicks a button
// as if let go. Elsewhere it does nothing.
void reportKeyRepeatsAsPresses();
