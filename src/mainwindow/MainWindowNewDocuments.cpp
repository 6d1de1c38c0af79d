// New documents and answers: a document that lives only in its window until the first save, with the
// form of the current view, the default form, a form chosen in the small chooser or named by a menu
// entry; an answer refers to its parent through "$Ref" and takes the parent form's answer form and
// nothing else. Also the command that gives a duplicated numbering value the next free number.
// State: owns documents; reads db, duplicates.
#include "mainwindow/MainWindow.h"

#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/ChooseFormDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KnowledgeBase.h"

#include <set>

using namespace zumbra;

namespace {

const char* const kNoDatabase = "Zuerst eine Datenbank anlegen oder öffnen";

} // namespace

// The document exists only in memory until it is saved: this builds a record, hands it to
// openDocumentWindow and then selects the proposed title. A null form gives a document without
// one, and an empty referenceId means an ordinary document rather than an answer.
void MainWindow::newDocument(const KbForm* form, const std::string& referenceId, const std::string& referenceTitle)
{
    if (!db.knowledgeBase) {
        return;
    }
    std::set<std::string> titlesInUse;
    for (const KbDocumentInfo& info : db.knowledgeBase->listDocuments(0)) {
        titlesInUse.insert(info.title);
    }
    for (const std::unique_ptr<OpenDocument>& open : documents.open) {
        // Unsaved documents are missing from the database list, so their titles come from their
        // windows, as currently typed rather than as first proposed.
        if (open->isNew && open->titleField) {
            titlesInUse.insert(Trimmed(open->titleField->text));
        }
    }
    // The lowest free number wins, so gaps are filled: with "Unbenannt 1" and "Unbenannt 3" taken,
    // the loop stops at 2.
    int number = 1;
    while (titlesInUse.count("Unbenannt " + std::to_string(number))) {
        ++number;
    }
    auto record = std::make_unique<OpenDocument>();
    record->document.title = "Unbenannt " + std::to_string(number);
    if (form) {
        form->assignTo(record->document);
    }
    // This runs after the form has been assigned, so the answer title replaces the numbered one.
    // It is not checked against titlesInUse, so two answers to one parent start with the same
    // title.
    if (!referenceId.empty()) {
        record->document.title = "Antwort: " + referenceTitle;
        record->document.setField("$Ref", "text", {json(referenceId)});
        SDL_Log("Neue Antwort auf %s", referenceTitle.c_str());
    }
    SDL_Log("Neues Dokument %s%s", form ? "mit Maske " : "ohne Maske", form ? form->name.c_str() : "");
    record->isNew = true;
    // An unsaved document's window number is derived from a running counter: at 4 the key is
    // "neu:4", and the increment below gives the next document "neu:5".
    record->windowNumber = documentRowId("neu:" + std::to_string(documents.newDocumentCounter));
    ++documents.newDocumentCounter;
    record->statusText = referenceId.empty()
                             ? "Neu – erst Speichern (Strg+S) legt es in der Datenbank an"
                             : "Antwort auf „" + referenceTitle + "“ – erst Speichern (Strg+S) legt sie an";
    openDocumentWindow(std::move(record));
    // The record has been moved away, so the window is reached through the last entry of the open
    // list. If the list is empty or that entry is not new, focus and selection stay untouched.
    if (documents.open.empty() || !documents.open.back()->isNew) {
        return;
    }
    // Typing replaces the proposed title.
    OpenDocument& opened = *documents.open.back();
    if (opened.titleField && !opened.titleField->readOnly) {
        opened.window->root->setFocus(opened.titleField);
        GuiTextCtrl& field = *opened.titleField;
        // The whole title is selected in two units: anchor and cursor count characters, the
        // selection limits count bytes. In UTF-8, "Antwort: Übersicht" has 18 characters but 19
        // bytes, so the two ends must be set separately.
        field.anchor = 0;
        field.cursor = field.end = field.characterCount();
        field.selStartByte = 0;
        field.selEndByte = int(field.text.size());
        field.invalidate();
    }
}

void MainWindow::newDocumentCommand()
{
    if (!db.knowledgeBase) {
        setStatus(kNoDatabase);
        return;
    }
    // The chosen form is a pointer into this list, so the list must not be reloaded before
    // newDocument has used it.
    documents.commandForms = loadForms();
    std::string message;
    const KbForm* form = nullptr;
    // Without write access no form is looked up, yet the window still opens, with a null form.
    if (databaseWritable()) {
        form = formForNewDocument(documents.commandForms, message);
        if (!message.empty()) {
            SDL_Log("%s", message.c_str());
        }
    }
    newDocument(form);
    // Set last, so that the hint about the missing form is the status this command leaves behind.
    if (!message.empty()) {
        setStatus(message);
    }
}

// The form named by the selected view comes first, compared without regard to ASCII case, then the
// first default form, then null. A view naming an unknown form fills message but still falls
// through to the default. The result points into available and lives only as long as that list.
const KbForm* MainWindow::formForNewDocument(const std::vector<KbForm>& available, std::string& message)
{
    message.clear();
    if (const KbView* view = selectedUserView(); view && !view->form.empty()) {
        for (const KbForm& form : available) {
            if (AsciiLower(form.name) == AsciiLower(view->form)) {
                return &form;
            }
        }
        message = "Die Ansicht nennt die Maske \"" + view->form + "\", die es nicht gibt";
    }
    for (const KbForm& form : available) {
        if (form.isDefault) {
            return &form;
        }
    }
    return nullptr;
}

void MainWindow::askChooseForm()
{
    if (!db.knowledgeBase) {
        setStatus(kNoDatabase);
        return;
    }
    documents.commandForms = loadForms();
    if (documents.commandForms.empty() || !databaseWritable()) {
        newDocument(nullptr);
        return;
    }
    std::vector<std::string> names;
    // The names keep the order of commandForms, because chooseFormAnswered uses the chosen
    // position as an index into that list.
    for (const KbForm& form : documents.commandForms) {
        names.push_back(form.name);
    }
    awaitDialog(DialogKind::ChooseForm, ChooseFormDialog::open(names));
}

void MainWindow::chooseFormAnswered(GuiWindow* dialog, int result)
{
    if (result != kResultOk) {
        return;
    }
    const int index = static_cast<ChooseFormDialog*>(dialog)->chosenForm();
    // The copy keeps the form pointer valid for the whole call, even if commandForms is reloaded
    // meanwhile. With three forms, indexes 0 to 2 select one; -1 or 3 gives a document without a
    // form.
    const std::vector<KbForm> available = documents.commandForms;
    newDocument(index >= 0 && index < int(available.size()) ? &available[std::size_t(index)] : nullptr);
}

void MainWindow::newDocumentWithMenuForm(std::uint16_t command)
{
    if (const KbForm* form = menuForm(command, documents.commandForms)) {
        newDocument(form);
    }
}

// A null document means the parent is the single selected list row; otherwise it is the document
// of the given window, which must have been saved because the answer stores its ID.
void MainWindow::newAnswer(OpenDocument* document)
{
    const auto refuse = [this](const std::string& text) {
        setStatus(text);
        requestRedraw();
    };
    const std::string inTrash = "Im Papierkorb wird nicht geantwortet (erst wiederherstellen)";
    if (!db.knowledgeBase) {
        refuse(kNoDatabase);
        return;
    }
    std::string parentId;
    if (!document) {
        const std::vector<const ListEntry*> rows = selectedRows();
        if (rows.size() != 1) {
            refuse("Zuerst ein Dokument wählen");
            return;
        }
        if (rows.front()->info.deleted) {
            refuse(inTrash);
            return;
        }
        parentId = rows.front()->info.document_uuid;
    } else if (document->isNew) {
        refuse("Zuerst speichern: erst dann lässt sich darauf antworten");
        return;
    } else {
        parentId = document->documentId;
    }
    if (designElements().count(parentId)) {
        refuse("Masken und Ansichten haben keine Antworten");
        return;
    }
    if (!databaseWritable()) {
        refuse("Nur lesbar: zum Antworten die ID entsperren (Extras → ID ...)");
        return;
    }
    KbdDocument parent;
    KbDocumentInfo info;
    std::string error;
    // The parent is read from the database even when its window is open, so unsaved edits there
    // affect neither the answer's title nor its form.
    if (!db.knowledgeBase->loadDocument(parentId, parent, info, error)) {
        ShowError("Keine Antwort angelegt", error);
        return;
    }
    // The earlier trash check covers only the list row; this one also catches a parent taken from
    // an open window.
    if (info.deleted) {
        refuse(inTrash);
        return;
    }
    documents.commandForms = loadForms();
    const std::vector<KbForm> available = documents.commandForms;
    const KbForm* answerForm = nullptr;
    std::string message;
    const KbForm* parentForm = formFor(available, parent);
    // If the parent form names no answer form, or one that is not found, answerForm stays null and
    // the answer is created without a form; the default form is not used.
    if (parentForm && !parentForm->responseForm.empty()) {
        for (const KbForm& form : available) {
            if (form.hasName(parentForm->responseForm)) {
                answerForm = &form;
                break;
            }
        }
        if (!answerForm) {
            message = "Die Maske \"" + parentForm->name + "\" nennt die Antwortmaske \"" + parentForm->responseForm +
                      "\", die es nicht gibt";
        }
    }
    if (!message.empty()) {
        SDL_Log("%s", message.c_str());
    }
    newDocument(answerForm, parentId, parent.title.empty() ? std::string("(ohne Titel)") : parent.title);
    if (!message.empty()) {
        setStatus(message);
    }
}

void MainWindow::assignNextNumber()
{
    std::string fieldName;
    std::string valueText;
    std::string other;
    if (!db.knowledgeBase || !duplicateValueOf(documents.infoDocumentId, fieldName, valueText, other)) {
        setStatus("Das Dokument hat keinen doppelten Wert");
        return;
    }
    // With an open window the number goes into its document and waits for saving; otherwise the
    // document is loaded, changed and stored at once.
    OpenDocument* open = documents.infoWindowNumber != 0 ? documentByNumber(documents.infoWindowNumber) : nullptr;
    KbdDocument document;
    KbDocumentInfo info;
    std::string error;
    if (open) {
        document = open->document;
    } else if (!db.knowledgeBase->loadDocument(documents.infoDocumentId, document, info, error)) {
        ShowError("Kein neuer Wert", error);
        return;
    }
    const std::vector<KbForm> available = loadForms();
    const KbForm* form = formFor(available, document);
    const KbFormField* field = nullptr;
    // A null form skips the loop, leaving field null, so the check below rejects a missing form, a
    // missing field and a non-sequential field alike.
    for (std::size_t i = 0; form && !field && i < form->fields.size(); ++i) {
        if (AsciiLower(form->fields[i].name) == AsciiLower(fieldName)) {
            field = &form->fields[i];
        }
    }
    if (!field || !field->sequence) {
        ShowError("Kein neuer Wert", fieldName + " ist nicht fortlaufend: bitte von Hand ändern.");
        return;
    }
    RuleDocumentValues values;
    CreationTimes createdAt;
    if (!db.knowledgeBase->formFieldValues(form->allNames(), values, createdAt)) {
        ShowError("Kein neuer Wert", "Die Werte der Maske \"" + form->name + "\" ließen sich nicht lesen");
        return;
    }
    // The next number is determined within the document's group, formed from the field's
    // sequencePer setting, using the values stored under all names of the form.
    const int64_t next =
        NextSequenceValue(*field, values, RuleGroupKey(document, field->sequencePer), documents.infoDocumentId);
    document.setField(field->name, field->type, {json(next)});
    SDL_Log("Neuer Wert: %s %s -> %lld", field->name.c_str(), valueText.c_str(), static_cast<long long>(next));
    if (open) {
        open->document = document;
        fillFormRows(*open);
        markModified(*open);
        setStatus(field->label + " " + std::to_string(next) + " – Strg+S speichert");
        return;
    }
    std::string newRevision;
    // info is filled only when the document was loaded above, which is why the window branch must
    // return before its revision is used here.
    if (!db.knowledgeBase->saveDocument(info.revision_uuid, document, newRevision, error)) {
        ShowError("Kein neuer Wert", error);
        return;
    }
    refreshList();
    setStatus(field->label + " " + std::to_string(next) + " vergeben: " + document.title);
}

// Returns false and leaves the three outputs untouched if the document has no entry among the
// duplicates.
bool MainWindow::duplicateValueOf(const std::string& documentId, std::string& field, std::string& value,
                                  std::string& otherDocument)
{
    auto found = duplicates.values.find(documentId);
    if (found == duplicates.values.end()) {
        return false;
    }
    field = found->second.field;
    value = found->second.value;
    otherDocument = found->second.firstDocument;
    return true;
}
