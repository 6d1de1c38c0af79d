// One field of a document entered, changed or removed from the document information dialog: the field
// dialog is filled from the document, refuses a name that breaks the naming rules or that another field
// already has, more than 10000 values and any value that does not convert to the chosen type, and hands
// the field to the information dialog's code, which changes the open window's working copy or stores a
// new revision.
// State: owns nothing; reads db, documents.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiMessageBox.h"
#include "mainwindow/FieldDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/FieldValues.h"
#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

namespace {

// The limit is inclusive: checkFieldInput lets 10000 values pass and refuses 10001.
const std::size_t kMaxFieldValues = 10000;

// The comparison is exact, so a type name in other capitals counts as unknown. askField relies on
// this to keep a field of an unlisted type out of the dialog.
bool IsKnownFieldType(const std::string& type)
{
    const std::vector<std::string>& types = FieldTypeNames();
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

// The target goes into documents because the dialog is answered later: fieldDocument,
// checkFieldInput and fieldClosed read it from there. Window number 0 stands for the stored
// document without a window, and an empty field name starts a new field.
void MainWindow::editFieldOf(const std::string& documentId, int windowNumber, const std::string& fieldName)
{
    documents.infoDocumentId = documentId;
    documents.infoWindowNumber = windowNumber;
    askField(fieldName);
}

// Nothing is removed here. The target must be in place before the question opens, since the dialog
// itself carries the field name only as text.
void MainWindow::askRemoveFieldOf(const std::string& documentId, int windowNumber, const std::string& fieldName)
{
    documents.infoDocumentId = documentId;
    documents.infoWindowNumber = windowNumber;
    documents.infoFieldName = fieldName;
    awaitDialog(DialogKind::RemoveField,
                ShowMessageBox("Feld \"" + fieldName + "\" entfernen?", "Feld entfernen", kYesNoQuestion, -1, -1));
}

// Hands out a copy, so callers can't change an open window through it. If the numbered window is
// no longer open, the stored document is loaded instead. The window path leaves info untouched, so
// callers must not rely on it.
bool MainWindow::fieldDocument(KbdDocument& document, KbDocumentInfo& info)
{
    // An open window's working copy is what the user sees and what a change goes into.
    if (documents.infoWindowNumber != 0) {
        if (OpenDocument* open = documentByNumber(documents.infoWindowNumber)) {
            document = open->document;
            return true;
        }
    }
    std::string error;
    return db.knowledgeBase && db.knowledgeBase->loadDocument(documents.infoDocumentId, document, info, error);
}

void MainWindow::askField(const std::string& name)
{
    // Keeps the name from before the edit, empty for a new field. checkFieldInput compares the
    // entered name with it, and fieldClosed passes it on so that a renamed field can still be
    // found.
    documents.infoFieldName = name;
    std::string type = "text";
    std::vector<std::string> values;
    std::string title = "Feld hinzufügen";
    if (!name.empty()) {
        KbdDocument document;
        KbDocumentInfo info;
        if (!fieldDocument(document, info)) {
            return;
        }
        const KbdField* field = document.findField(name);
        if (!field) {
            return;
        }
        if (!IsKnownFieldType(field->type)) {
            refreshDocumentInfo(name, "Typ " + field->type + " ist unbekannt (neuere Tovix-Version): nur lesbar");
            return;
        }
        type = field->type;
        // Each value becomes one entry of the dialog; checkFieldInput and fieldClosed convert the
        // entries back with resolveIdentityName.
        for (const json& value : field->values) {
            values.push_back(valueText(*field, value));
        }
        title = "Feld ändern";
    }
    FieldDialog* dialog = FieldDialog::open(title, name, type, values);
    if (!dialog) {
        return;
    }
    // The lambda holds this main window by pointer, so the window has to outlive the dialog.
    dialog->validator = [this](FieldDialog& edited, std::string& message) { return checkFieldInput(edited, message); };
    awaitDialog(DialogKind::Field, dialog);
}

// Checks run from name to duplicate, count and values; the first failure ends them, and message
// then belongs to that failure.
bool MainWindow::checkFieldInput(FieldDialog& dialog, std::string& message)
{
    const std::string name = dialog.fieldName();
    if (!CheckFieldName(name, message)) {
        return false;
    }
    // An unchanged name would be found in the document as a duplicate of itself, so the search
    // runs only for a different name. Changing "Status" to "status" also counts as unchanged here.
    if (AsciiLower(name) != AsciiLower(documents.infoFieldName)) {
        KbdDocument document;
        KbDocumentInfo info;
        if (!fieldDocument(document, info)) {
            document = KbdDocument();
        }
        if (document.findField(name)) {
            message = "Ein Feld \"" + name + "\" gibt es schon";
            return false;
        }
    }
    const std::vector<std::string> lines = dialog.values();
    if (lines.size() > kMaxFieldValues) {
        message = "Höchstens " + std::to_string(kMaxFieldValues) + " Werte";
        return false;
    }
    const std::string type = dialog.fieldType();
    // The converted values are thrown away; this pass only tests them, and fieldClosed converts
    // them again for storing.
    for (const std::string& line : lines) {
        json value;
        if (!resolveIdentityName(type, line, value, message)) {
            return false;
        }
    }
    return true;
}

void MainWindow::fieldClosed(FieldDialog& dialog, int result)
{
    if (result != kResultOk) {
        refreshDocumentInfo(documents.infoFieldName, std::string());
        return;
    }
    KbdField field;
    field.name = dialog.fieldName();
    field.type = dialog.fieldType();
    std::string message;
    // The loop stops at the first value that fails and keeps no flag. The test below notices the
    // stop by a non-empty message, so resolveIdentityName has to set one on failure and leave it
    // empty on success. The short circuit then keeps a half-filled field from reaching
    // applyFieldChange.
    for (const std::string& line : dialog.values()) {
        json value;
        if (!resolveIdentityName(field.type, line, value, message)) {
            break;
        }
        field.values.push_back(std::move(value));
    }
    if (!message.empty() || !applyFieldChange(documents.infoFieldName, &field, message)) {
        ShowError("Feld nicht gespeichert", message);
        return;
    }
    std::string texts;
    for (const json& value : field.values) {
        // The separator is left out while texts is empty, so the texts a and b give "a; b".
        texts += (texts.empty() ? "" : "; ") + FieldValueText(value);
    }
    SDL_Log("Feld gesetzt: %s (%s): %s", field.name.c_str(), field.type.c_str(), texts.c_str());
    // With a window number the change sits in the working copy and still needs saving; with 0 it
    // has already been stored.
    refreshDocumentInfo(field.name, documents.infoWindowNumber != 0
                                        ? "Feld " + field.name + " geändert – Strg+S speichert"
                                        : "Feld " + field.name + " gespeichert");
}
