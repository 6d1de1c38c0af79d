// The ID dialog: the current ID's name, fingerprint, UUID, file and protection, a note line saying what
// the last action did, and the buttons of the ID actions. A button ends the dialog with its id as the
// result; the window runs the action and reopens the dialog afterwards. Also the save chooser of the
// export, which names the file with ".id" before it asks about an existing one.
#pragma once

#include "core/Identity.h"
#include "gui/GuiDialog.h"
#include "gui/GuiFileDialog.h"

#include <string>

// What the ID dialog shows.
struct IdentitySummary
{
    std::string name;
    std::string fingerprint;
    std::string uuid;
    std::string file;
    std::string protection;
};

IdentitySummary SummariseIdentity(const Identity& identity, const std::string& identityFile);

class IdentityDialog : public zumbra::GuiDialog
{
public:
    IdentityDialog(zumbra::AppWindow* window, int width, int height, const IdentitySummary& summary,
                   const std::string& note);

    const char* className() const override;
    // Buttons 304 to 308 end the dialog with their id.
    void onCommand(zumbra::GuiEvent* event) override;
};

// Opens the dialog (702 × 247, centred on the main window) as the one modal dialog; null when no window
// could be made.
IdentityDialog* ShowIdentityDialog(const IdentitySummary& summary, const std::string& note);

// The path an exported ID is written to: ".id" appended unless the name ends in exactly ".id".
std::string ExportIdPath(const std::string& chosen);

// The save chooser of the export. The overwrite question must be about the file that will really be
// written, so the name gets its ".id" before the chooser looks for an existing file.
class IdExportFileDialog : public zumbra::GuiSaveFileDialog
{
public:
    using GuiSaveFileDialog::GuiSaveFileDialog;
    bool acceptPath(const std::string& path) override;
};
