// What every event handler of the toolkit receives: an SDL event routed to a window (kind 0) or a
// command that a widget posts to the application (kind 1). Also holds the command ids, the dialog
// results and the marker base of the editable controls.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace zumbra {

class GuiObject;

// Command ids that widgets post through GuiWindow::postCommand; the application's dispatch tells them
// apart by these numbers, and screenplays wait for them by name.
enum GuiCommand : int
{
    kCommandButton = 1000,
    kCommandMenu = 1001,
    kCommandImagePanel = 1002,
    kCommandComboBoxChanged = 1003,
    kCommandSliderChanged = 1004,
    kCommandContextMenu = 1005,
    kCommandFilesDropped = 1006,
    kCommandTextDropped = 1007,
    kCommandDragEnded = 1008,
    kCommandPropertyGridChanged = 1015,
    kCommandTreeListSelected = 1016,
    kCommandTreeListExpanded = 1017,
    kCommandNotebookClose = 1018,
    kCommandTreeListSorted = 1019,
    kCommandTreeListColumnResized = 1020,
    kCommandModalClosed = 9999,
};

// Results that a dialog ends with; command 9999 carries them as its control id.
enum GuiDialogResult : int
{
    kResultOk = 1,
    kResultCancel = 2,
    kResultYes = 3,
    kResultNo = 4,
};

enum GuiEventKind : int
{
    kEventSdl = 0,
    kEventCommand = 1,
};

// The SDL event is only valid during the call that receives it. Windows and panels that forward a
// mouse event to a child fill the routing fields (position relative to the child, the child, its id).
struct GuiEvent
{
    int kind = kEventSdl;
    int windowId = 0;
    int command = 0;
    int controlId = 0;
    int64_t value = 0;
    GuiObject* source = nullptr;
    SDL_Event* sdl = nullptr;
    int localX = 0;
    int localY = 0;
    GuiObject* target = nullptr;
    int targetId = -1;
};

// Marker base of the editable controls (text entry, rich-text editor). The engine remembers the
// focused one so that the application can route undo, cut, copy, paste and select-all to it.
class IEditable
{
public:
    virtual ~IEditable() = default;
};

} // namespace zumbra
