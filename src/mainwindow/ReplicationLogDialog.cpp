// The replication log dialog.
#include "mainwindow/ReplicationLogDialog.h"

#include "mainwindow/AppDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"

using namespace zumbra;

namespace {

// Shows log entries in a list with a status line beneath, and passes a press of "Leeren" on to the
// owner's callback. The dialog reads no log itself: its owner sets onClear and pushes content in
// through setEntries and setStatus. The constructor lays everything out from the given width and
// height.
const int kClearButton = 369;

} // namespace

TTF_Font* OpenMonoFontForLog()
{
    // A missing font is reported once; the dialog falls back to the interface font for the rest of the run.
    static bool missingReported = false;
    const char* path = "data/fonts/VeraMono.ttf";
    TTF_Font* opened = TTF_OpenFont(path, 14);
    // The flag silences only repeated messages; the font is tried again at each call.
    if (!opened && !missingReported) {
        missingReported = true;
        SDL_Log("Schrift fehlt: %s (%s)", path, SDL_GetError());
    }
    return opened;
}

ReplicationLogDialog::ReplicationLogDialog(AppWindow* window, int w, int h, const std::string& prompt)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    add(new GuiLabel(nullptr, -1, 12, 12, w - 24, 20, kBlack, prompt, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    // Opened before the list is built, since the list gets the raw pointer while monoFont keeps
    // the ownership.
    monoFont.reset(OpenMonoFontForLog());
    list = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, h - 113, kWhite,
                               monoFont ? monoFont.get() : GuiEngine::uiFont);
    list->name = "repl_log";
    list->addColumn("Zeit", 195);
    list->addColumn("Was", 110);
    // The three columns add up to w - 44, 20 less than the list's width: at 1100 they take 195 +
    // 110 + 751 = 1056 of 1076.
    list->addColumn("Meldung", w - 349);
    add(list);
    status = new GuiLabel(nullptr, -1, 12, h - 65, w - 24, 20, kBlack, "", GuiEngine::uiFont, GuiLabel::kLeftAligned);
    status->name = "repl_log_status";
    add(status);
    const SDL_Color buttonColour = ColourFromWord(0xffc0c0c0);
    auto* clear =
        new GuiButton(nullptr, kClearButton, 12, h - 37, 150, 25, buttonColour, "Leeren", GuiEngine::uiFont, 0);
    clear->name = "repl_log_clear";
    add(clear);
    auto* close = new GuiButton(nullptr, 1, w - 162, h - 37, 150, 25, buttonColour, "Schließen", GuiEngine::uiFont, 0);
    close->name = "close";
    add(close);
}

void ReplicationLogDialog::setEntries(const std::vector<ReplicationLogEntry>& entries)
{
    list->clear();
    // Ids restart at 1 with each fill, so an id does not name the same entry after a refill.
    int id = 1;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        list->addItem(-1, id++, {entry->time, entry->source, entry->text});
    }
    list->invalidate();
}

void ReplicationLogDialog::setStatus(const std::string& text)
{
    status->setValueText(text);
    status->invalidate();
}

const char* ReplicationLogDialog::className() const
{
    return "ReplicationLogDialog";
}

void ReplicationLogDialog::onCommand(GuiEvent* event)
{
    // An unset onClear is skipped, because calling an empty std::function throws.
    if (event->command == kCommandButton && event->controlId == kClearButton && onClear) {
        onClear();
    }
}

ReplicationLogDialog* ShowReplicationLogDialog(const std::string& prompt)
{
    return ShowAppDialog<ReplicationLogDialog>("Replikationsprotokoll", 1100, 520, [&](AppWindow* made) {
        return new ReplicationLogDialog(made, 1100, 520, prompt);
    });
}
