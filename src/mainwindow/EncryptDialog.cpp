// The reader chooser of document encryption.
#include "mainwindow/EncryptDialog.h"

#include "mainwindow/AppDialog.h"

#include "core/Identity.h"
#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"

#include <algorithm>

using namespace zumbra;

namespace {

// The start of the ID's fingerprint, the one the identity dialog and the replication questions show
// and users compare; the encryption key's own digest would match nothing a user has seen.
std::string ReaderFingerprint(const KbEncryptionKey& key)
{
    return key.identityKey.empty() ? std::string() : Fingerprint(key.identityKey).substr(0, 24);
}

} // namespace

EncryptDialog::EncryptDialog(AppWindow* window, int w, int h, const std::string& prompt,
                             std::vector<KbEncryptionKey> candidates, const std::vector<std::string>& preselection,
                             const std::string& status, const std::string& note)
    : GuiDialog(window, -1, 0, 0, w, h, ColourFromWord(0xffc8c8c8)), keys(std::move(candidates))
{
    add(new GuiLabel(nullptr, -1, 12, 12, w - 24, 20, kBlack, prompt, GuiEngine::uiFont, GuiLabel::kLeftAligned));
    add(new GuiLabel(nullptr, -1, 12, 32, w - 24, 20, kBlack,
                     "Weitere Leser (Strg+Klick für mehrere):", GuiEngine::uiFont, GuiLabel::kLeftAligned));
    // The note takes a line off the list, so the status line keeps its place.
    const int noteHeight = note.empty() ? 0 : 20;
    readersList = new GuiTreeListCtrl(nullptr, -1, 12, 60, w - 24, h - 141 - noteHeight, kWhite, GuiEngine::uiFont);
    readersList->name = "recipients";
    readersList->setMultiSelect(true);
    // The fingerprint is compared character by character, so its column takes the room it needs and
    // the name, cut with "…" if need be, the rest.
    std::vector<std::string> fingerprints;
    for (const KbEncryptionKey& key : keys) {
        fingerprints.push_back(ReaderFingerprint(key));
    }
    const int fingerprintWidth = std::max(w - 244, readersList->fittingColumnWidth(fingerprints));
    readersList->addColumn("Name", std::max(80, w - 44 - fingerprintWidth));
    readersList->addColumn("Fingerabdruck", fingerprintWidth);
    add(readersList);
    std::vector<int> selected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KbEncryptionKey& key = keys[i];
        const int index =
            readersList->addItem(-1, int(i) + 1, {key.name.empty() ? key.identityUuid : key.name, fingerprints[i]});
        if (std::find(preselection.begin(), preselection.end(), key.identityUuid) != preselection.end()) {
            selected.push_back(index);
        }
    }
    if (!selected.empty()) {
        readersList->selectIndices(selected, false);
    }
    if (!note.empty()) {
        auto* noteLabel = new GuiLabel(nullptr, -1, 12, h - 93, w - 24, 20, SDL_Color{0xC0, 0, 0, 255}, note,
                                       GuiEngine::uiFont, GuiLabel::kLeftAligned);
        noteLabel->name = "encrypt_note";
        add(noteLabel);
    }
    auto* statusLabel =
        new GuiLabel(nullptr, -1, 12, h - 73, w - 24, 20, kBlack, status, GuiEngine::uiFont, GuiLabel::kLeftAligned);
    statusLabel->name = "encrypt_status";
    add(statusLabel);
    const SDL_Color buttonColour = ColourFromWord(0xffc0c0c0);
    auto button = [&](int id, int x, const char* text, const char* name) {
        auto* made = new GuiButton(nullptr, id, x, h - 37, 100, 25, buttonColour, text, GuiEngine::uiFont, 0);
        made->name = name;
        add(made);
    };
    button(1, w - 328, "Verschlüsseln", "ok");
    button(kDecryptButton, w - 220, "Aufheben", "decrypt");
    button(0, w - 112, "Abbrechen", "cancel");
}

EncryptDialog* EncryptDialog::open(const std::string& prompt, const std::vector<KbEncryptionKey>& candidates,
                                   const std::vector<std::string>& preselection, const std::string& status,
                                   const std::string& note)
{
    EncryptDialog* dialog = ShowAppDialog<EncryptDialog>("Verschlüsseln", 440, 380, [&](AppWindow* made) {
        return new EncryptDialog(made, 440, 380, prompt, candidates, preselection, status, note);
    });
    if (dialog) {
        dialog->setFocus(dialog->readersList);
    }
    return dialog;
}

std::vector<std::string> EncryptDialog::chosenReaders() const
{
    std::vector<std::string> readers;
    for (int index = 0; index < readersList->itemCount(); ++index) {
        const int id = readersList->item(index)->id;
        if (readersList->isSelected(index) && id >= 1 && id <= int(keys.size())) {
            readers.push_back(keys[std::size_t(id - 1)].identityUuid);
        }
    }
    return readers;
}

const char* EncryptDialog::className() const
{
    return "EncryptDialog";
}

void EncryptDialog::onCommand(GuiEvent* event)
{
    if (event->command == kCommandButton && event->controlId == kDecryptButton) {
        // endModal acts only while this is the modal dialog, and gives the focus back.
        endModal(kDecryptResult);
    }
}
