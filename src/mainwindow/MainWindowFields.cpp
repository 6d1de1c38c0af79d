// One field of a document entered, changed or removed from the document information dialog: the field
// dialog is filled from the document, refuses a name that breaks the naming rules or that another field
// already has, more than 10000 values and any value that does not convert to the chosen type, and hands
// the field to the information dialog's code, which changes the open window's working copy or stores a
// new revision.
#include "mainwindow/MainWindow.h"

#include "gui/GuiMessageBox.h"
#include "mainwindow/FieldDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/FieldValues.h"
#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

namespace {

const std::size_t kMaxFieldValues = 10000;

bool IsKnownFieldType(const std::string& type)
{
    const std::vector<std::string>& types = FieldTypeNames();
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

void MainWindow::editFieldOf(const std::string& documentId, int windowNumber, const std::string& fieldName)
{
    designEdit.infoDocumentId = documentId;
    designEdit.infoWindowNumber = windowNumber;
    askField(fieldName);
}

void MainWindow::askRemoveFieldOf(const std::string& documentId, int windowNumber, const std::string& fieldName)
{
    designEdit.infoDocumentId = documentId;
    designEdit.infoWindowNumber = windowNumber;
    designEdit.infoFieldName = fieldName;
    awaitDialog(DialogKind::RemoveField,
                ShowMessageBox("Feld \"" + fieldName + "\" entfernen?", "Feld entfernen",
                               GuiMessageBoxDialog::kYesButton | GuiMessageBoxDialog::kNoButton |
                                   GuiMessageBoxDialog::kQuestionIcon | GuiMessageBoxDialog::kCentred,
                               -1, -1));
}

bool MainWindow::fieldDocument(KbdDocument& document, KbDocumentInfo& info)
{
    // The working copy of an open window joins here with the document windows; until then the stored
    // document is the one a field operation sees.
    std::string error;
    return db.knowledgeBase && db.knowledgeBase->loadDocument(designEdit.infoDocumentId, document, info, error);
}

void MainWindow::askField(const std::string& name)
{
    designEdit.infoFieldName = name;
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
        for (const json& value : field->values) {
            values.push_back(valueText(*field, value));
        }
        title = "Feld ändern";
    }
    FieldDialog* dialog = FieldDialog::open(title, name, type, values);
    if (!dialog) {
        return;
    }
    dialog->validator = [this](FieldDialog& edited, std::string& message) { return checkFieldInput(edited, message); };
    awaitDialog(DialogKind::Field, dialog);
}

bool MainWindow::checkFieldInput(FieldDialog& dialog, std::string& message)
{
    const std::string name = dialog.fieldName();
    if (!CheckFieldName(name, message)) {
        return false;
    }
    if (AsciiLower(name) != AsciiLower(designEdit.infoFieldName)) {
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
        refreshDocumentInfo(designEdit.infoFieldName, std::string());
        return;
    }
    KbdField field;
    field.name = dialog.fieldName();
    field.type = dialog.fieldType();
    std::string message;
    for (const std::string& line : dialog.values()) {
        json value;
        if (!resolveIdentityName(field.type, line, value, message)) {
            break;
        }
        field.values.push_back(std::move(value));
    }
    if (!message.empty() || !applyFieldChange(designEdit.infoFieldName, &field, message)) {
        ShowError("Feld nicht gespeichert", message);
        return;
    }
    std::string texts;
    for (const json& value : field.values) {
        texts += (texts.empty() ? "" : "; ") + FieldValueText(value);
    }
    SDL_Log("Feld gesetzt: %s (%s): %s", field.name.c_str(), field.type.c_str(), texts.c_str());
    refreshDocumentInfo(field.name, designEdit.infoWindowNumber != 0 ? "Feld " + field.name + " geändert – Strg+S speichert"
                                                                   : "Feld " + field.name + " gespeichert");
}

void MainWindow::removeFieldAnswered(int result)
{
    const std::string name = designEdit.infoFieldName;
    if (result != kResultYes) {
        refreshDocumentInfo(name, std::string());
        return;
    }
    std::string message;
    if (!applyFieldChange(name, nullptr, message)) {
        ShowError("Feld nicht entfernt", message);
        return;
    }
    SDL_Log("Feld entfernt: %s", name.c_str());
    refreshDocumentInfo(std::string(), designEdit.infoWindowNumber != 0 ? "Feld " + name + " entfernt – Strg+S speichert"
                                                                        : "Feld " + name + " entfernt");
}

// ---- Stand-ins for the document information dialog and the form rows, which are built elsewhere ----

bool MainWindow::applyFieldChange(const std::string& oldName, const KbdField* field, std::string& message)
{
    if (designEdit.infoWindowNumber != 0 && documentByNumber(designEdit.infoWindowNumber)) {
        message = "Felder eines offenen Fensters ändern ist noch nicht verfügbar";
        return false;
    }
    KbdDocument document;
    KbDocumentInfo info;
    if (!db.knowledgeBase || !db.knowledgeBase->loadDocument(designEdit.infoDocumentId, document, info, message)) {
        return false;
    }
    if (!oldName.empty()) {
        const std::string old = AsciiLower(oldName);
        std::erase_if(document.fields, [&](const KbdField& each) { return AsciiLower(each.name) == old; });
    }
    if (field) {
        document.setField(field->name, field->type, field->values);
    }
    std::string revision;
    if (!db.knowledgeBase->saveDocument(info.revision_uuid, document, revision, message)) {
        return false;
    }
    refreshList();
    return true;
}

void MainWindow::refreshDocumentInfo(const std::string&, const std::string& status)
{
    if (!status.empty()) {
        setStatus(status);
    }
}

std::string MainWindow::valueText(const KbdField& field, const json& value)
{
    return FieldValueText(field.type, value);
}

bool MainWindow::resolveIdentityName(const std::string& type, const std::string& text, json& value, std::string& error)
{
    return ParseFieldInput(type, text, value, error);
}
