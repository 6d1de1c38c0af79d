// A note of how far a long piece of work has come, with "Abbrechen": the work goes on in slices of the
// frame and tells the note its progress; Cancel or Escape ends the dialog with result 2, which the
// owner takes as the stop.
#pragma once

#include "gui/GuiDialog.h"

#include <string>

namespace zumbra {
class GuiLabel;
} // namespace zumbra

class ProgressDialog : public zumbra::GuiDialog
{
public:
    ProgressDialog(zumbra::AppWindow* window, int width, int height, const std::string& text);

    void setText(const std::string& text);
    std::string text() const;

    const char* className() const override;
    // Enter does not end the work; only Cancel does.
    void onOk() override {}
    zumbra::GuiObject* initialFocus() override;

private:
    zumbra::GuiLabel* note = nullptr;
    zumbra::GuiObject* cancelButton = nullptr;
};

// Opens the note as the one modal dialog, centred on the main window; null when no window could be made.
ProgressDialog* ShowProgressDialog(const std::string& title, const std::string& text);
