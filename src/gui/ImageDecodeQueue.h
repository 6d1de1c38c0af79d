// Decoding of images away from the GUI thread: a large image takes longer to decode than a frame may
// take, so its decode runs on a worker while the window goes on drawing a placeholder. The worker only
// makes SDL surfaces (plain memory); textures stay with the GUI thread. One queue serves the process;
// a job whose owner has gone (a closed window) is cancelled, and its surface is freed when it arrives.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zumbra {

namespace ImageDecodeQueue {

// A decode to run off the GUI thread; it owns what it reads and returns a new surface or null. It must
// not touch fonts, renderers or anything else of the GUI thread.
using Job = std::function<SDL_Surface*()>;

// Queues the job; the ticket (never 0) names it for take and cancel. Jobs run in the order queued.
uint64_t Submit(Job job);
// The job's surface once it is done (the caller owns it; null when the decode failed), and true;
// false while it is still queued or running.
bool Take(uint64_t ticket, SDL_Surface*& surface);
// Forgets the job: a queued one does not run, a running one's surface is freed when it ends.
void Cancel(uint64_t ticket);
// Jobs queued or running (for tests).
std::size_t Pending();

} // namespace ImageDecodeQueue

} // namespace zumbra
