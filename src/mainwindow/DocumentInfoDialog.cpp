// The document information dialog and the pieces of its field table.
#include "mainwindow/DocumentInfoDialog.h"

#include "mainwindow/AppDialog.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"

#include <algorithm>

using namespace zumbra;

namespace {

// Shows a document's title, folders, ids, signature and fields, and turns the wish to add, change
// or remove a field into a modal result. The change and remove buttons, Enter and a double click
// on a row meet in closeForField, which checks the current row, keeps its name in chosenFieldName
// and ends the dialog; adding needs no row and ends at once. Nothing here changes the document:
// rows is a copy taken at construction.
const int kCopyDocument = 257;
const int kCopyDatabase = 258;
const int kAddField = 259;
const int kChangeField = 260;
const int kRemoveField = 261;

} // namespace

void AddInfoRow(std::vector<KbdField>& rows, const std::string& name, const std::string& type, std::vector<json> values)
{
    if (!values.empty()) {
        rows.push_back(KbdField{name, type, std::move(values), json()});
    }
}

void OrderInfoFields(std::vector<KbdField>& fields)
{
    // Stable, because a plain partition could mix up the order inside both groups: Title, $Rev,
    // Body, $From becomes $Rev, $From, Title, Body.
    std::stable_partition(fields.begin(), fields.end(),
                          [](const KbdField& field) { return !field.name.empty() && field.name[0] == '$'; });
}

void RemoveFieldsNamed(std::vector<KbdField>& fields, const std::string& loweredName)
{
    // Only the field's own name is lowered, so the argument has to arrive in lower case: "title"
    // removes both "Title" and "TITLE", while "Title" would remove nothing.
    std::erase_if(fields, [&loweredName](const KbdField& field) { return AsciiLower(field.name) == loweredName; });
}

DocumentInfoDialog::DocumentInfoDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color colour,
                                       const std::string& title, const std::string& documentId,
                                       const std::string& databaseId, const std::string& foldersText,
                                       const std::string& signatureText, const std::vector<KbdField>& fieldRows,
                                       const std::vector<std::string>& valueTexts, bool isEditable)
    : GuiDialog(window, id, x, y, w, h, colour), documentIdText(documentId), databaseIdText(databaseId),
      rows(fieldRows), editable(isEditable)
{
    const SDL_Color buttonColour{192, 192, 192, 255};
    int top = 12;
    // Adds a caption with a read-only field and moves top down by 34, so the rows stand in call
    // order. Without a button id the field is 428 wide; with one it shrinks to 330 and ends at x
    // 454, which leaves 8 pixels before the copy button at 462.
    const auto addTextRow = [&](const std::string& caption, const std::string& value, const std::string& name,
                                int buttonId, const std::string& buttonName) {
        add(new GuiLabel(nullptr, -1, 12, top, 112, 26, kBlack, caption, GuiEngine::uiFont, GuiLabel::kLeftAligned));
        auto* field = new GuiTextCtrl(nullptr, -1, 124, top, buttonId ? 330 : 428, 26, kWhite, GuiEngine::uiFace, 2);
        add(field);
        field->readOnly = true;
        field->setText(value);
        field->name = name;
        if (buttonId) {
            auto* copy =
                new GuiButton(nullptr, buttonId, 462, top, 90, 25, buttonColour, "Kopieren", GuiEngine::uiFont, 0);
            add(copy);
            copy->name = buttonName;
        }
        top += 34;
    };
    addTextRow("Titel", title, "info_title", 0, "");
    addTextRow("Ordner", foldersText.empty() ? std::string("(keiner)") : foldersText, "info_folders", 0, "");
    addTextRow("Dokument-Id", documentIdText, "info_document", kCopyDocument, "copy_document");
    addTextRow("Datenbank-Id", databaseIdText, "info_database", kCopyDatabase, "copy_database");
    addTextRow("Signatur", signatureText, "info_signature", 0, "");
    add(new GuiLabel(nullptr, -1, 12, top, w - 24, 26, kBlack,
                     rows.empty() ? std::string("Felder: keine") : "Felder (" + std::to_string(rows.size()) + "):",
                     GuiEngine::uiFont, GuiLabel::kLeftAligned));
    top += 26;
    fieldList = new GuiTreeListCtrl(nullptr, -1, 12, top, w - 24, 170, kWhite, GuiEngine::uiFont);
    fieldList->name = "info_fields";
    fieldList->addColumn("Feld", 150);
    fieldList->addColumn("Typ", 80);
    // The three columns add up to w - 44, which is 20 less than the list is wide; at a width of
    // 564 this one gets 290.
    fieldList->addColumn("Wert", w - 274);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string value;
        // valueTexts goes by the same index as rows and may be shorter. A text given there is
        // shown even when it is empty; a row past its end shows its own values joined by "; ".
        if (i < valueTexts.size()) {
            value = valueTexts[i];
        } else {
            for (const json& each : rows[i].values) {
                value += (value.empty() ? "" : "; ") + FieldValueText(each);
            }
        }
        fieldList->addItem(-1, int(i) + 1, {rows[i].name, rows[i].type, value});
    }
    add(fieldList);
    top += 178;
    // closeForField does not look at editable, so its callers have to: here the buttons are left
    // out, and handleEvent and onOk test the flag before they ask for a change.
    if (editable) {
        const struct
        {
            int id;
            int x;
            int width;
            const char* label;
            const char* name;
        } buttons[] = {{kAddField, 12, 120, "Hinzufügen ...", "fields_add"},
                       {kChangeField, 140, 100, "Ändern ...", "fields_edit"},
                       {kRemoveField, 248, 100, "Entfernen", "fields_remove"}};
        for (const auto& each : buttons) {
            auto* button = new GuiButton(nullptr, each.id, each.x, top, each.width, 25, buttonColour, each.label,
                                         GuiEngine::uiFont, 0);
            add(button);
            button->name = each.name;
        }
    }
    // Added with or without the field buttons, so the status line keeps its place: 12 + 170 + 26 +
    // 178 + 33 = 419, which at a height of 484 ends above the OK button at 447.
    top += 33;
    statusLabel = new GuiLabel(nullptr, -1, 12, top, w - 24, 20, kBlack, "", GuiEngine::uiFont, GuiLabel::kLeftAligned);
    add(statusLabel);
    statusLabel->name = "info_status";
    auto* ok = new GuiButton(nullptr, 1, w - 102, h - 37, 90, 25, buttonColour, "OK", GuiEngine::uiFont, 0);
    add(ok);
    ok->name = "ok";
}

const char* DocumentInfoDialog::className() const
{
    return "DocumentInfoDialog";
}

void DocumentInfoDialog::handleEvent(GuiEvent* event)
{
    if (!editable || !event->sdl || event->sdl->type != SDL_MOUSEBUTTONDOWN ||
        event->sdl->button.button != SDL_BUTTON_LEFT) {
        GuiWindow::handleEvent(event);
        return;
    }
    const SDL_MouseButtonEvent& button = event->sdl->button;
    const int row = fieldList->itemAt(button.x, button.y);
    // SDL counts clicks by time and nearness, not by row, so the row must also be that of the
    // press before. Quick presses on rows 2 and 3 arrive as a double click, but fail this test and
    // leave 3 as the last pressed row.
    if (button.clicks > 1 && row >= 0 && row == lastPressRow) {
        // The list handles the press first, because closeForField works on the list's current
        // item; if another row is current afterwards, nothing is opened.
        GuiWindow::handleEvent(event);
        if (fieldList->currentIndex() == row) {
            // A field whose name begins with "$" is refused and the dialog stays open. After this
            // reset a third quick press counts as a first one instead of asking again at once.
            lastPressRow = -1;
            closeForField(kInfoChangeField);
        }
        return;
    }
    lastPressRow = row;
    GuiWindow::handleEvent(event);
}

void DocumentInfoDialog::onOk()
{
    // With the focus on the list and a current row, confirming asks to change that field; in a
    // read-only dialog or without a current row it ends with 1.
    if (editable && focus && (focus == fieldList) && fieldList->currentIndex() >= 0) {
        closeForField(kInfoChangeField);
        return;
    }
    endModal(1);
}

void DocumentInfoDialog::onCommand(GuiEvent* event)
{
    if (event->command != kCommandButton) {
        return;
    }
    switch (event->controlId) {
    case kCopyDocument:
        copyId("Dokument-Id", documentIdText);
        return;
    case kCopyDatabase:
        copyId("Datenbank-Id", databaseIdText);
        return;
    case kAddField:
        endModal(kInfoAddField);
        return;
    case kChangeField:
        closeForField(kInfoChangeField);
        return;
    case kRemoveField:
        closeForField(kInfoRemoveField);
        return;
    default:
        return;
    }
}

void DocumentInfoDialog::selectField(const std::string& name)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name == name) {
            // select takes the position in the list, which equals the index in rows because the
            // constructor adds one item per row in that order; the item's id is one higher.
            fieldList->select(int(i), false);
        }
    }
}

void DocumentInfoDialog::closeForField(int result)
{
    const GuiTreeListCtrl::Item* current = fieldList->currentItem();
    // Item ids start at 1, so id 3 means rows[2]. Without a current item the index is -1 and the
    // hint below is shown.
    const int index = current ? current->id - 1 : -1;
    if (index < 0 || index >= int(rows.size())) {
        setStatus("Erst ein Feld in der Liste wählen");
        return;
    }
    // Refused for changing and removing alike, before chosenFieldName is touched.
    if (!rows[std::size_t(index)].name.empty() && rows[std::size_t(index)].name[0] == '$') {
        setStatus(rows[std::size_t(index)].name + " ist nur lesbar (Tovix setzt es selbst)");
        return;
    }
    // Set before endModal, so the name is in place when the result is handled.
    chosenFieldName = rows[std::size_t(index)].name;
    endModal(result);
}

void DocumentInfoDialog::copyId(const std::string& what, const std::string& id)
{
    SDL_SetClipboardText(id.c_str());
    SDL_Log("Kopiert: %s %s", what.c_str(), id.c_str());
    setStatus(what + " in die Zwischenablage kopiert");
}

void DocumentInfoDialog::setStatus(const std::string& text)
{
    statusLabel->setValueText(text);
    statusLabel->invalidate();
}

DocumentInfoDialog* OpenDocumentInfoDialog(const std::string& title, const std::string& documentIdText,
                                           const std::string& databaseIdText, const std::string& foldersText,
                                           const std::string& signatureText, const std::vector<KbdField>& rows,
                                           const std::vector<std::string>& valueTexts, bool editable)
{
    // The text rows use fixed offsets that fit this width: 124 + 428 ends at 552, the same 12
    // pixels from the edge as the list. Another width needs other offsets there.
    return ShowAppDialog<DocumentInfoDialog>("Informationen", 564, 484, [&](AppWindow* made) {
        return new DocumentInfoDialog(made, -1, 0, 0, 564, 484, SDL_Color{200, 200, 200, 255}, title, documentIdText,
                                      databaseIdText, foldersText, signatureText, rows, valueTexts, editable);
    });
}
