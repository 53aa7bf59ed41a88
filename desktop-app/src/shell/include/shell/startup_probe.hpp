#pragma once

namespace orvek {

// For the start-up benchmark only: when ORVEK_STARTUP_PROBE names a file,
// the wall-clock time of the page's first `desktop` call is appended to it,
// once, as "call <nanoseconds since the epoch>". Costs one check per call
// otherwise.
void note_desktop_call();

}  // namespace orvek
