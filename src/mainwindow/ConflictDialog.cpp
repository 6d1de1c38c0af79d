// The conflict dialog.
#include "mainwindow/ConflictDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/DesignRules.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtBodyConversion.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace zumbra;

namespace {

// Used both for the window and for the dialog inside it, so the two sizes agree.
const int kConflictDialogWidth = 1100;
const int kConflictDialogHeight = 680;
// The widest form of a local time stamp (all digits are equally wide in the interface font).
const char* const kWidestTimeText = "0000-00-00 00:00:00";
// A stored time that could not be read is shown as it is; it must not push the signature out.
const int kMaxTimeWidth = 250;

GuiLabel* AddLabel(GuiDialog* dialog, int x, int y, int w, const std::string& text, const char* name)
{
    auto* label = new GuiLabel(nullptr, -1, x, y, w, 20, kBlack, text, GuiEngine::uiFont, GuiLabel::kLeftAligned);
    label->name = name;
    dialog->add(label);
    return label;
}

RichTextEditor* AddEditor(GuiDialog* dialog, int x, int y, int w, int h, const char* name)
{
    auto* editor = new RichTextEditor(nullptr, -1, x, y, w, h);
    editor->name = name;
    dialog->add(editor);
    editor->setReadOnly(true);
    return editor;
}

GuiButton* AddConflictButton(GuiDialog* dialog, int id, int x, int y, const std::string& text, const char* name)
{
    auto* button = new GuiButton(nullptr, id, x, y, 170, 25, ColourFromWord(0xffc0c0c0), text, GuiEngine::uiFont, 0);
    button->name = name;
    dialog->add(button);
    return button;
}

} // namespace

// The order of the steps matters: the table, captions and editors are made first, the editors are
// then set up, and showVersions fills them last because it uses all four captions and editors. The
// rows are copied, so the caller's list need not outlive the dialog.
ConflictDialog::ConflictDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                               const std::string& message, const std::vector<ConflictRow>& shownRows,
                               const SetUpEditor& setUpEditor)
    : GuiDialog(window, id, x, y, w, h, colour), rows(shownRows)
{
    // The first row decides for the whole dialog, as all rows are versions of one document.
    isDesign = !rows.empty() && rows[0].version.document.isDesign();
    // With a single row both sides show it, which keeps rightIndex within the rows.
    rightIndex = rows.size() > 1 ? 1 : 0;
    // Leaves 12 at each edge and 8 between the halves: a width of 1100 gives 534 each, the left
    // from 12 to 546 and the right from 554 to 1088.
    const int side = (w - 32) / 2;
    AddLabel(this, 12, 12, w - 24, message, "");
    versionsTable = new GuiTreeListCtrl(nullptr, -1, 12, 40, w - 24, 120, kWhite, GuiEngine::uiFont);
    versionsTable->name = "versions";
    // The time stamp is shown whole, to the second; the signature column gives up what it takes.
    std::vector<std::string> timeTexts{"Zeitpunkt", kWidestTimeText};
    for (const ConflictRow& row : rows) {
        timeTexts.push_back(row.timeText);
    }
    // Fitted to the heading, the widest regular stamp and every row's text, then capped so that
    // one odd text cannot take the signature's room.
    const int timeWidth = std::min(versionsTable->fittingColumnWidth(timeTexts), kMaxTimeWidth);
    versionsTable->addColumn("Fassung", 70);
    versionsTable->addColumn("Titel", 200);
    versionsTable->addColumn("Autor", 140);
    versionsTable->addColumn("Replik", 150);
    versionsTable->addColumn("Zeitpunkt", timeWidth);
    versionsTable->addColumn("Zustand", 100);
    // The other fixed columns take 660, and 44 more go to the margins and a reserve of 20 inside
    // the table. At a width of 1100 and a time column of 150 this leaves 246, and at the cap of
    // 250 still 146.
    versionsTable->addColumn("Signatur", w - 704 - timeWidth);
    add(versionsTable);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ConflictRow& row = rows[i];
        // The row id is the index into `rows`, which lets syncSelection use the selected id
        // directly.
        versionsTable->addItem(-1, int(i),
                               {ConflictVersionLabel(int(i)), row.version.document.title, row.version.revision.author,
                                row.replicaText, row.timeText, row.version.revision.deleted ? "Papierkorb" : "Inhalt",
                                DescribeSignature(row.version.revision.signature)});
    }
    if (!rows.empty()) {
        // Row 0 matches the initial leftIndex, so the first syncSelection finds nothing to change.
        versionsTable->select(0, false);
    }
    leftCaption = AddLabel(this, 12, 168, side, "", "left_caption");
    rightCaption = AddLabel(this, side + 20, 168, side, "", "right_caption");
    leftEditor = AddEditor(this, 12, 192, side, h - 237, "version_left");
    rightEditor = AddEditor(this, side + 20, 192, side, h - 237, "version_right");
    if (setUpEditor) {
        // Runs before showVersions loads the first documents, so whatever the caller installs is
        // in place by then.
        setUpEditor(leftEditor);
        setUpEditor(rightEditor);
    }
    AddConflictButton(this, kKeepButton, 12, h - 37, "Linke behalten", "keep_version")->tooltip =
        "Die linke Fassung gilt, die anderen werden abgelöst (bleiben in der Geschichte)";
    AddConflictButton(this, kMergeButton, 190, h - 37, "Linke bearbeiten ...", "merge_version")->tooltip =
        isDesign ? "Die linke Definition im Dialog bearbeiten und zusammenführen; Speichern löst den Konflikt"
                 : "Die linke Fassung im Bearbeitungsfenster zusammenführen; Speichern löst den Konflikt";
    AddConflictButton(this, 0, w - 182, h - 37, "Abbrechen", "cancel");
    showVersions();
}

GuiDialog* ConflictDialog::open(const std::string& message, const std::vector<ConflictRow>& rows,
                                const SetUpEditor& setUpEditor)
{
    return ShowAppDialog<ConflictDialog>(
        "Konflikt lösen", kConflictDialogWidth, kConflictDialogHeight, [&](AppWindow* made) {
            return new ConflictDialog(made, -1, 0, 0, kConflictDialogWidth, kConflictDialogHeight,
                                      ColourFromWord(0xffc8c8c8), message, rows, setUpEditor);
        });
}

std::string ConflictDialog::versionCaption(int index) const
{
    const ConflictVersion& version = rows[std::size_t(index)].version;
    // The side is told by comparing with leftIndex, so the indexes must be up to date before this
    // is called. Index 0 on the left gives "Links: A – " followed by author and time.
    std::string caption = std::string(index == leftIndex ? "Links: " : "Rechts: ") + ConflictVersionLabel(index) +
                          " – " + version.revision.author + ", " + rows[std::size_t(index)].timeText;
    if (version.revision.deleted) {
        caption += " (Papierkorb, letzter Inhalt)";
    }
    return caption;
}

std::vector<RtBlock> ConflictDialog::comparisonBody(const KbdDocument& document)
{
    if (!document.isDesign()) {
        return document.body.blocks;
    }
    // Null unless the field holds exactly one text; the code block then says that there is no
    // definition instead of staying empty.
    const std::string* definition = SingleTextValue(document, "$Definition");
    RtBlock code;
    code.type = RtBlock::kCode;
    code.language = "json";
    code.text = definition ? *definition : "(keine Definition)";
    return {code};
}

void ConflictDialog::showVersions()
{
    // Without rows the indexes point at nothing, and the captions and editors stay empty.
    if (rows.empty()) {
        return;
    }
    leftCaption->setValueText(versionCaption(leftIndex));
    rightCaption->setValueText(versionCaption(rightIndex));
    RtBody left;
    left.blocks = comparisonBody(rows[std::size_t(leftIndex)].version.document);
    leftEditor->setDocument(RtDocumentFromBody(left));
    RtBody right;
    right.blocks = comparisonBody(rows[std::size_t(rightIndex)].version.document);
    rightEditor->setDocument(RtDocumentFromBody(right));
    invalidate();
}

void ConflictDialog::syncSelection()
{
    // Losing the selection keeps the pair on show instead of clearing a side.
    if (versionsTable->selectedCount() == 0) {
        return;
    }
    const int selected = versionsTable->selectedId();
    // This runs after each event, so an unchanged selection must end here; otherwise the next
    // event would copy leftIndex into rightIndex and both sides would show the same version.
    if (selected == leftIndex || selected < 0 || selected >= int(rows.size())) {
        return;
    }
    // The old left index must move over before it is overwritten. With A left and B right,
    // selecting C gives C left and A right; selecting B next gives B left and C right.
    rightIndex = leftIndex;
    leftIndex = selected;
    showVersions();
}

const char* ConflictDialog::className() const
{
    return "ConflictDialog";
}

void ConflictDialog::handleEvent(GuiEvent* event)
{
    // The base class goes first, so a selection made by this event is already in the table when it
    // is compared.
    GuiDialog::handleEvent(event);
    syncSelection();
}

void ConflictDialog::onCommand(GuiEvent* event)
{
    // Brought up to date before the button is looked at, so that leftIndex names the selected
    // version when the dialog ends with a keep or merge result.
    syncSelection();
    if (event->command != kCommandButton) {
        return;
    }
    if (event->controlId == kKeepButton) {
        endModal(kKeepResult);
    } else if (event->controlId == kMergeButton) {
        endModal(kMergeResult);
    }
}
