// The ID dialog.
#include "mainwindow/IdentityDialog.h"

#include "mainwindow/AppDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTextCtrl.h"

using namespace zumbra;

namespace {

// Shows an identity as read-only rows and ends the modal dialog with the id of the pressed action
// button as its result. SummariseIdentity() turns the identity into plain strings first, so the
// dialog itself holds no reference to it. The export chooser at the end passes each path through
// ExportIdPath() before the base class sees it.
const int kFirstActionButton = 304;
const int kLastActionButton = 308;

// Callers step y by 34, which leaves 8 pixels between rows 26 high.
void AddRow(GuiDialog* dialog, int y, const std::string& label, const std::string& value, const char* name)
{
    dialog->add(new GuiLabel(nullptr, -1, 12, y, 120, 26, kBlack, label, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    auto* field = new GuiTextCtrl(nullptr, -1, 132, y, 420, 26, kWhite, GuiEngine::uiFace, GuiTextCtrl::kReadOnly);
    field->name = name;
    field->setText(value);
    dialog->add(field);
}

void AddIdentityButton(GuiDialog* dialog, int id, int x, int y, const std::string& caption, const char* name)
{
    auto* button = new GuiButton(nullptr, id, x, y, 130, 25, ColourFromWord(0xffc0c0c0), caption, GuiEngine::uiFont, 0);
    button->name = name;
    dialog->add(button);
}

} // namespace

IdentitySummary SummariseIdentity(const Identity& identity, const std::string& identityFile)
{
    IdentitySummary summary;
    summary.file = identityFile.empty() ? "(nur im Speicher)" : identityFile;
    // Without an ID only the name and file are filled; fingerprint, UUID and protection stay
    // empty, and no fingerprint is computed from the key.
    if (identity.id.empty()) {
        summary.name = "(keine ID geladen)";
        return summary;
    }
    summary.name = identity.name;
    summary.fingerprint = Fingerprint(identity.publicKey);
    summary.uuid = identity.id;
    // The lock state matters only for a protected identity, so it is asked second; an unprotected
    // one reads "ohne Passwort" whatever isUnlocked() would say.
    summary.protection = !identity.isProtected   ? "ohne Passwort"
                         : identity.isUnlocked() ? "mit Passwort"
                                                 : "mit Passwort, gesperrt (nur lesen)";
    return summary;
}

IdentityDialog::IdentityDialog(AppWindow* window, int w, int h, const IdentitySummary& summary, const std::string& note)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8))
{
    AddRow(this, 12, "Name", summary.name, "id_name");
    // The ids 304 to 308 given to the action buttons here must stay within kFirstActionButton and
    // kLastActionButton, or onCommand() ignores the button.
    AddIdentityButton(this, 304, 560, 12, "Name ändern ...", "id_rename");
    AddRow(this, 46, "Fingerabdruck", summary.fingerprint, "id_fingerprint");
    AddRow(this, 80, "ID", summary.uuid, "id_uuid");
    AddRow(this, 114, "Datei", summary.file, "id_file");
    AddIdentityButton(this, 308, 560, 114, "Exportieren ...", "id_export");
    AddRow(this, 148, "Schutz", summary.protection, "id_protection");
    AddIdentityButton(this, 305, 560, 148, "Passwort ...", "id_password");
    auto* status =
        new GuiLabel(nullptr, -1, 12, 182, w - 24, 20, kBlack, note, GuiEngine::uiFont, GuiLabel::kLeftAligned);
    status->name = "id_status";
    add(status);
    AddIdentityButton(this, 306, 12, h - 37, "Neue ID ...", "id_new");
    AddIdentityButton(this, 307, 150, h - 37, "Importieren ...", "id_import");
    // Id 1 lies outside the action range, so onCommand() leaves this button alone.
    AddIdentityButton(this, 1, w - 142, h - 37, "Schließen", "ok");
}

const char* IdentityDialog::className() const
{
    return "IdentityDialog";
}

void IdentityDialog::onCommand(GuiEvent* event)
{
    if (event->command != kCommandButton || event->controlId < kFirstActionButton ||
        event->controlId > kLastActionButton) {
        return;
    }
    GuiEngine* engine = DialogEngine();
    // The result is set only while this dialog is the engine's modal one; a command arriving when
    // there is none, or another is modal, has no effect.
    if (engine && engine->modalDialog == this) {
        endModal(event->controlId);
    }
}

IdentityDialog* ShowIdentityDialog(const IdentitySummary& summary, const std::string& note)
{
    return ShowAppDialog<IdentityDialog>(
        "ID", 702, 247, [&](AppWindow* made) { return new IdentityDialog(made, 702, 247, summary, note); });
}

std::string ExportIdPath(const std::string& chosen)
{
    const std::string extension = ".id";
    // The length test comes first because the later terms subtract from the size and index the
    // character before the extension. "a.id" stays as it is and "a" becomes "a.id". A bare ".id",
    // alone or after a slash, counts as a name without extension and becomes ".id.id". The
    // comparison is case-sensitive, so "a.ID" becomes "a.ID.id".
    const bool hasExtension = chosen.size() > extension.size() &&
                              chosen.compare(chosen.size() - extension.size(), extension.size(), extension) == 0 &&
                              chosen[chosen.size() - extension.size() - 1] != '/';
    return hasExtension ? chosen : chosen + extension;
}

bool IdExportFileDialog::acceptPath(const std::string& path)
{
    return GuiSaveFileDialog::acceptPath(ExportIdPath(path));
}
