// The form rows of a document page: one label and one text field or choice box per field the form
// shows, filled from the working copy, read back into typed values when the document is saved, and the
// display texts of stored values (ID names, local times, day.month.year dates) they share with the
// information dialog.
// State: owns nothing; reads id, db.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiComboBox.h"
#include "gui/GuiLabel.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTextCtrl.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/NumberText.h"
#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

namespace {

// The same white is also the text colour of a selection in the form's text fields, so a change
// here shows in both places.
const SDL_Color kEditableColour{255, 255, 255, 255};
const SDL_Color kReadColour{236, 236, 236, 255};

// Blanks, tabs, carriage returns and line feeds only: a value may hold other white space.
std::vector<std::string> FieldPieces(const KbFormField& field, const std::string& raw)
{
    // A single-valued field gives exactly one piece, even for empty input. Only type "text" keeps
    // the blanks around it: " a " stays as typed there and becomes "a" for any other type.
    if (!field.multi) {
        return {field.type == "text" ? raw : Trimmed(raw)};
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Each round cuts one piece up to the next semicolon, and the round that finds none adds the
    // rest and returns. "a; b;" gives "a", "b" and an empty last piece; empty pieces are left in
    // for the caller to drop.
    while (true) {
        const std::size_t end = raw.find(';', start);
        pieces.push_back(Trimmed(raw.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

} // namespace

// Creates the widgets row by row, fills them through fillFormRows and connects the change
// callbacks last. A document without a form ends up with no rows, so fillFormRows and
// collectFieldValues then find nothing to do.
void MainWindow::addFormRows(OpenDocument& document, GuiPanel* page, GuiBoxSizer* sizer)
{
    // The widgets of earlier rows belong to the page, which is built once per window.
    document.formRows.clear();
    if (!document.hasForm) {
        return;
    }
    const bool writable = !document.readOnly && databaseWritable();
    for (const KbFormField& field : document.form.fields) {
        if (field.show != "read" && field.show != "edit") {
            continue;
        }
        auto* label =
            new GuiLabel(nullptr, -1, 0, 0, 90, 26, kPaneGrey, field.label, GuiEngine::uiFont, GuiLabel::kLeftAligned);
        page->add(label);
        FormRow row;
        row.field = field;
        const bool editable = field.show == "edit" && writable;
        GuiObject* control = nullptr;
        // A choice box can hold one value only, so a field with several values gets a text field
        // even if it has choices. A field that cannot be edited also gets a text field, in the
        // grey reading colour.
        if (editable && !field.multi && (!field.choiceValues.empty() || !field.choicesFromField.empty())) {
            row.comboBox = new GuiComboBox(nullptr, -1, 0, 0, 300, 26, kEditableColour, SDL_Color{0, 0, 0, 255},
                                           GuiEngine::uiFont, 200);
            control = row.comboBox;
        } else {
            row.textField = new GuiTextCtrl(nullptr, -1, 0, 0, 300, 26, editable ? kEditableColour : kReadColour,
                                            GuiEngine::uiFace, 0);
            row.textField->readOnly = !editable;
            row.textField->selectionColour = SDL_Color{0, 120, 215, 255};
            row.textField->selectedTextColour = kEditableColour;
            if (field.multi) {
                row.textField->tooltip = "Mehrere Werte mit \";\" trennen";
            }
            control = row.textField;
        }
        page->add(control);
        control->name = "form_" + field.name;
        auto* line = new GuiBoxSizer(GuiBoxSizer::kRow, 0);
        line->add(label, 0, GuiBoxSizer::kBorderRight, 6);
        line->add(control, 1, GuiBoxSizer::kExpand, 0);
        sizer->addSizer(
            line, 0,
            GuiBoxSizer::kBorderLeft | GuiBoxSizer::kBorderRight | GuiBoxSizer::kBorderTop | GuiBoxSizer::kExpand, 6);
        document.formRows.push_back(row);
    }
    fillFormRows(document);
    // The callback captures the window number by value and not the document, so it holds no
    // reference that could dangle when it runs later.
    const int number = document.windowNumber;
    for (FormRow& row : document.formRows) {
        if (row.textField) {
            row.textField->onChange = [this, number] { pageChanged(number); };
        }
    }
}

// Puts the document's current values into the existing widgets, so it can run again without
// rebuilding the page. Several values are joined with "; ", which FieldPieces takes apart again on
// saving.
void MainWindow::fillFormRows(OpenDocument& document)
{
    for (FormRow& row : document.formRows) {
        // A field the document lacks is shown empty, with the type the form gives it. A stored
        // field brings its own type, and that type decides how its values are displayed.
        KbdField field{row.field.name, row.field.type, {}, json()};
        if (const KbdField* stored = document.document.findField(row.field.name)) {
            field = *stored;
        }
        std::string text;
        for (std::size_t i = 0; i < field.values.size(); ++i) {
            text += (i > 0 ? "; " : "") + valueText(field, field.values[i]);
        }
        if (row.textField) {
            // The callback is taken off while the text is set and put back afterwards, so that
            // filling the field cannot reach pageChanged and count as an edit by the user.
            std::function<void()> callback = std::move(row.textField->onChange);
            row.textField->onChange = nullptr;
            row.textField->setText(text);
            row.textField->onChange = std::move(callback);
            continue;
        }
        const KbdField typed{row.field.name, row.field.type, {}, json()};
        // The first entry is empty and lets the user clear the field: collectFieldValues finds no
        // value in it and removes the field from the document.
        std::vector<std::string> items{std::string()};
        // Entries are compared by their display text, so a fixed choice and a value found in the
        // database that read the same appear once.
        const auto addOnce = [&items](const std::string& item) {
            if (std::find(items.begin(), items.end(), item) == items.end()) {
                items.push_back(item);
            }
        };
        for (const json& choice : row.field.choiceValues) {
            addOnce(valueText(typed, choice));
        }
        if (!row.field.choicesFromField.empty() && db.knowledgeBase) {
            for (const std::string& value : db.knowledgeBase->distinctValues(row.field.choicesFromField)) {
                addOnce(value);
            }
        }
        // The current value joins the list even when it is not among the choices. Without it the
        // box could not show the value, and saving would drop it.
        addOnce(text);
        int selected = -1;
        std::vector<GuiComboBox::Item> entries;
        for (std::size_t i = 0; i < items.size(); ++i) {
            entries.push_back(GuiComboBox::Item{int(i), std::move(items[i])});
            // The text was moved out of items just above, so the comparison has to use the new
            // entry. An empty value selects nothing and leaves -1.
            if (!text.empty() && entries.back().text == text && selected < 0) {
                selected = int(i);
            }
        }
        row.comboBox->setItems(std::move(entries), selected);
    }
    requestRedraw();
}

// Reads the rows back into the document and stops at the first value that cannot be parsed. On
// false, the rows before the failing one have already been written to the document, so the caller
// must not treat it as unchanged.
bool MainWindow::collectFieldValues(OpenDocument& record, KbdDocument& document, std::string& error)
{
    for (const FormRow& row : record.formRows) {
        // Fields that are only shown are skipped, so their stored values stay as they are.
        if (row.field.show != "edit") {
            continue;
        }
        const std::string raw = row.textField ? row.textField->text : row.comboBox->selectedText();
        std::vector<json> values;
        for (const std::string& piece : FieldPieces(row.field, raw)) {
            // A single "text" value arrives untrimmed, so it is trimmed here for the test alone:
            // blanks by themselves count as no value, while other text keeps its blanks.
            if (Trimmed(piece).empty()) {
                continue;
            }
            json value;
            std::string message;
            if (!resolveIdentityName(row.field.type, piece, value, message)) {
                error = row.field.label + ": " + message;
                return false;
            }
            values.push_back(std::move(value));
        }
        if (!values.empty()) {
            document.setField(row.field.name, row.field.type, values);
            continue;
        }
        // An emptied field is removed instead of being stored without values. Names are compared
        // without regard to ASCII case, so "Title" in the form also removes "title" in the
        // document.
        const std::string lowered = AsciiLower(row.field.name);
        std::erase_if(document.fields, [&lowered](const KbdField& field) { return AsciiLower(field.name) == lowered; });
    }
    return true;
}

// Turns the name of a known ID into its UUID for type "names". Text that matches no known name
// goes on to ParseFieldInput, as does the input of every other type.
bool MainWindow::resolveIdentityName(const std::string& type, const std::string& text, json& value, std::string& error)
{
    if (type == "names" && db.knowledgeBase) {
        const std::string name = Trimmed(text);
        std::vector<std::string> candidates;
        // Candidates are collected by UUID, so an ID with several keys, or the own ID appearing
        // among the keys too, counts once and does not make the name ambiguous.
        const auto addOnce = [&candidates](const std::string& uuid) {
            if (std::find(candidates.begin(), candidates.end(), uuid) == candidates.end()) {
                candidates.push_back(uuid);
            }
        };
        if (!id.identity.id.empty() && name == id.identity.name) {
            addOnce(id.identity.id);
        }
        for (const KbEncryptionKey& key : db.knowledgeBase->encryptionKeys()) {
            if (key.name == name) {
                addOnce(key.identityUuid);
            }
        }
        if (candidates.size() > 1) {
            error = "Mehrere IDs heißen \"" + name + "\": bitte die UUID angeben";
            return false;
        }
        if (candidates.size() == 1) {
            value = candidates.front();
            return true;
        }
    }
    return ParseFieldInput(type, text, value, error);
}

std::string MainWindow::valueText(const KbdField& field, const json& value)
{
    // An ID without a known name falls through to the end, where its stored value is shown.
    if (field.type == "names" && value.is_string() && db.knowledgeBase) {
        const std::string name = IdentityNameOf(value.get<std::string>(), id.identity.id, id.identity.name,
                                                db.knowledgeBase->encryptionKeys());
        if (!name.empty()) {
            return name;
        }
    }
    if (field.type == "datetime" && value.is_string()) {
        // LocalTimeText returns text it cannot parse unchanged, so only an empty stored value
        // falls through here.
        const std::string local = LocalTimeText(value.get<std::string>());
        if (!local.empty()) {
            return local;
        }
    }
    // Only the length is checked before the parts are swapped by position: "2024-03-09" becomes
    // "09.03.2024". Values of another length are shown as stored.
    if (field.type == "date" && value.is_string() && value.get<std::string>().size() == 10) {
        const std::string date = value.get<std::string>();
        return date.substr(8, 2) + "." + date.substr(5, 2) + "." + date.substr(0, 4);
    }
    if (field.type == "number" && value.is_number()) {
        return ShownNumberText(FieldValueText(value));
    }
    return FieldValueText(value);
}
