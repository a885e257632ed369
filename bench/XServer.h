#pragma once

#include <sys/types.h>

// The X server behind the framework's display connection, for editor_window_bench (kept apart:
// the X headers cannot share a file with the DSP module's).
namespace xserver
{
// The server's process (the peer of the display connection's socket); 0 if unknown.
pid_t pid();

// Waits until the server has carried out every request sent so far, and takes the server's
// word that it has finished with the shared-memory images of `window` (the framework paints a
// window again only after that).
void sync (void* window);

// Whether the framework's windows paint into ARGB images (else RGB).
bool windowsPaintArgb();
} // namespace xserver
