// Dragging files out of the program into a file manager or another program, as a copy. The files
// travel as a list of file URIs (text/uri-list) over the X11 drag-and-drop protocol; where there is
// no X11 display the drag cannot be done here and fails at once.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace zumbra {

enum DragResult : int
{
    kDragDropped = 0,
    kDragCancelled = 1,
    kDragFailed = 2,
};

// Runs the drag until it ends (blocking the GUI thread, as the system's drag loop does): 0 dropped,
// 1 cancelled (Escape, released over nothing, refused, or over the program's own windows), 2 failed
// (no path, no X11, no pointer grab, no answer from the drop target). After a drag that ran, drop
// events of the window are discarded and a release of the left button is queued, because the drag
// took the real one.
int DragFilesOut(SDL_Window* window, const std::vector<std::string>& paths);
// "dropped", "cancelled", or "failed" for every other value.
const char* DragResultName(int result);
// "file://" and the path with every byte outside A-Z, a-z, 0-9, "-", ".", "_", "~" and "/" written
// as "%" and two upper-case hexadecimal digits.
std::string FileUri(const std::string& path);
// One FileUri line, ended by CR LF, per non-empty path made absolute; "" when no path is left.
std::string FileUriList(const std::vector<std::string>& paths);

} // namespace zumbra
