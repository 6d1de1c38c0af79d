// The viewer of the replication log: the newest entries first in a monospaced list, and a button that
// empties the log. The window refills it whenever the log's change count moved, so it follows what
// replication, the server and the grants write while it is open.
#pragma once

#include "gui/GuiDialog.h"
#include "replication/ReplicationLog.h"

#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zumbra {
class GuiLabel;
class GuiTreeListCtrl;
} // namespace zumbra

class ReplicationLogDialog : public zumbra::GuiDialog
{
public:
    ReplicationLogDialog(zumbra::AppWindow* window, int width, int height, const std::string& prompt);

    // Newest entry (the last of the vector) on top; the item ids count from 1 in that order.
    void setEntries(const std::vector<ReplicationLogEntry>& entries);
    void setStatus(const std::string& text);

    const char* className() const override;
    // The "Leeren" button runs onClear.
    void onCommand(zumbra::GuiEvent* event) override;

    std::function<void()> onClear;
    // The log's change count at the last fill.
    std::int64_t shownChangeCount = 0;

private:
    // Owned by the dialog rather than kept for the process: a font must not outlive the font library
    // of the engine that opened it (tests start one engine after another in one process).
    std::unique_ptr<TTF_Font, void (*)(TTF_Font*)> monoFont{nullptr, TTF_CloseFont};
    zumbra::GuiTreeListCtrl* list = nullptr;
    zumbra::GuiLabel* status = nullptr;
};

// Opens the dialog (1100 × 520, centred on the main window) as the one modal dialog; null when no window
// could be made.
ReplicationLogDialog* ShowReplicationLogDialog(const std::string& prompt);

// The monospaced face of the log, newly opened for the caller to close; null when it is missing.
TTF_Font* OpenMonoFontForLog();
