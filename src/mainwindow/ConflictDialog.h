// The side-by-side view of every current version of a document in conflict: a table of the versions
// with author, replica, time, state and signature, and two read-only editors, the version chosen last
// on the left and the one chosen before it on the right. Its buttons keep the left version (result 320)
// or take it into an editor to merge (result 321); Enter, Escape and "Abbrechen" change nothing.
#pragma once

#include "gui/GuiDialog.h"
#include "model/RtBody.h"
#include "store/KbRevisionInfo.h"

#include <functional>
#include <string>
#include <vector>

class RichTextEditor;

namespace zumbra {
class GuiLabel;
class GuiTreeListCtrl;
} // namespace zumbra

// One row of the dialog: a version with its replica and local time as shown.
struct ConflictRow
{
    ConflictVersion version;
    std::string replicaText;
    std::string timeText;
};

class ConflictDialog : public zumbra::GuiDialog
{
public:
    using SetUpEditor = std::function<void(RichTextEditor* editor)>;

    static constexpr int kKeepButton = 337;
    static constexpr int kMergeButton = 338;
    static constexpr int kKeepResult = 320;
    static constexpr int kMergeResult = 321;

    ConflictDialog(zumbra::AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                   const std::string& message, const std::vector<ConflictRow>& rows, const SetUpEditor& setUpEditor);

    // The 1100 × 680 dialog "Konflikt lösen" as the one modal dialog, centred on the main window; null
    // when no window could be made.
    static zumbra::GuiDialog* open(const std::string& message, const std::vector<ConflictRow>& rows,
                                   const SetUpEditor& setUpEditor);

    // "Links: " or "Rechts: ", the version's label, author and time; a trashing version says that its
    // content is the last one before.
    std::string versionCaption(int index) const;
    // A design document compares by its definition, shown as a JSON code block; any other by its body.
    static std::vector<RtBlock> comparisonBody(const KbdDocument& document);
    void showVersions();
    // A newly selected version goes to the left, the one shown there before to the right.
    void syncSelection();

    const char* className() const override;
    void handleEvent(zumbra::GuiEvent* event) override;
    void onCommand(zumbra::GuiEvent* event) override;

    std::vector<ConflictRow> rows;
    bool isDesign = false;
    int leftIndex = 0;
    int rightIndex = 1;
    zumbra::GuiTreeListCtrl* versionsTable = nullptr;
    zumbra::GuiLabel* leftCaption = nullptr;
    zumbra::GuiLabel* rightCaption = nullptr;
    RichTextEditor* leftEditor = nullptr;
    RichTextEditor* rightEditor = nullptr;
};
