// The chooser of a document's further readers: every ID the database knows with its key fingerprint,
// several selectable. "Verschlüsseln" ends with result 1, "Aufheben" (remove the encryption) with 4,
// "Abbrechen" with 2. The own ID is never listed; it always reads what it encrypts.
#pragma once

#include "gui/GuiDialog.h"
#include "store/KbTypes.h"

#include <string>
#include <vector>

namespace zumbra {
class GuiTreeListCtrl;
} // namespace zumbra

class EncryptDialog : public zumbra::GuiDialog
{
public:
    static constexpr int kDecryptButton = 256;
    static constexpr int kDecryptResult = 4;

    // `note`, when not empty, is shown above the status line: what encrypting cannot take back.
    EncryptDialog(zumbra::AppWindow* window, int w, int h, const std::string& prompt,
                  std::vector<KbEncryptionKey> candidates, const std::vector<std::string>& preselection,
                  const std::string& status, const std::string& note);

    // Opens the dialog (440 × 380, centred on the main window) as the one modal dialog with the list
    // focused; null when no window could be made.
    static EncryptDialog* open(const std::string& prompt, const std::vector<KbEncryptionKey>& candidates,
                               const std::vector<std::string>& preselection, const std::string& status,
                               const std::string& note);

    // The identity UUIDs of the selected rows in list order.
    std::vector<std::string> chosenReaders() const;

    const char* className() const override;
    // "Aufheben" ends the dialog with result 4.
    void onCommand(zumbra::GuiEvent* event) override;

private:
    zumbra::GuiTreeListCtrl* readersList = nullptr;
    std::vector<KbEncryptionKey> keys;
};
