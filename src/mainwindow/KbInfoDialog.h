// The information dialog of the open database: its figures, whether it is offered to other computers,
// and the images and attachments no revision uses any more, with the buttons that delete them (and
// compact the file) or open one of them. The dialog only shows; the window does the work through the
// three callbacks.
#pragma once

#include "gui/GuiDialog.h"
#include "store/KbTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zumbra {
class GuiButton;
class GuiCheckBox;
class GuiLabel;
class GuiTreeListCtrl;
} // namespace zumbra

// The count, a blank and the singular noun for exactly one, else the plural noun.
std::string CountText(std::int64_t count, const std::string& singular, const std::string& plural);

class KbInfoDialog : public zumbra::GuiDialog
{
public:
    KbInfoDialog(zumbra::AppWindow* window, int width, int height, const std::string& message);

    // Opens the dialog (760 × 655, centred on the main window) as the one modal dialog; null when no
    // window could be made.
    static KbInfoDialog* open(const std::string& message);

    // `designDocuments` of the live documents are forms and views.
    void setStatistics(const KbStatistics& stats, std::int64_t designDocuments);
    // Sets the check box without running onNetAllow.
    void setNetAllow(bool allowed);
    void setStatus(const std::string& text);

    const char* className() const override;
    void onCommand(zumbra::GuiEvent* event) override;

    std::function<void()> onCleanUp;
    std::function<void(const KbUnusedBlob&)> onOpenUnused;
    std::function<void(bool)> onNetAllow;

private:
    zumbra::GuiTreeListCtrl* infoTable = nullptr;
    zumbra::GuiLabel* unusedHeading = nullptr;
    zumbra::GuiTreeListCtrl* unusedTable = nullptr;
    zumbra::GuiLabel* statusLabel = nullptr;
    zumbra::GuiButton* cleanUpButton = nullptr;
    zumbra::GuiCheckBox* netAllowBox = nullptr;
    bool settingCheckBox = false;
    std::vector<KbUnusedBlob> unusedRows;
};
