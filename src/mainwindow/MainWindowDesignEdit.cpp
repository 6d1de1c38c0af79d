// Forms and views edited as what they are stored as, JSON text: asking for the name of a new one,
// creating its design document from a template, the definition editor for a new, existing or
// conflicting design document, and saving the text as a new revision (or as the resolution of the
// conflict). A definition is refused while it does not parse or another element of its kind bears one
// of its names. A revision that arrived while the editor was open is never overwritten without asking.
// State: owns designEdit; reads db.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiInputDialog.h"
#include "gui/GuiMessageBox.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/DesignRules.h"
#include "mainwindow/FormEditDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/KbForm.h"
#include "model/KbView.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

namespace {

// Gives the German word that goes into messages for the user, while DesignKind below gives the
// value stored in a document. Keep the two apart: this word can be reworded freely, the stored one
// cannot.
const char* DesignWord(bool isView)
{
    return isView ? "Ansicht" : "Maske";
}

// The result is written into $Design by createDesign and compared again by editForm and
// opensInDesignEditor, so a changed spelling would stop existing designs from being recognised.
const char* DesignKind(bool isView)
{
    return isView ? "view" : "form";
}

// The definition parsed as a view or a form; the names a clash check looks at.
struct ParsedDefinition
{
    // One of the two is filled, chosen by isView; the other keeps its default state.
    KbView view;
    KbForm form;
    // The main name; storeDesign makes it the title of the document.
    std::string name;
    // The names that checkFormDefinition tests for clashes: exactly one for a view, whatever
    // allNames() yields for a form.
    std::vector<std::string> names;
    // Columns of a view or fields of a form, counted for the log line after saving.
    std::size_t parts = 0;
};

// Turns the text into one common shape, so that callers need not care which parser ran. On failure
// the parser's message is in error, and name, names and parts stay as they were, so they may be
// read only after true.
bool ParseDefinition(const std::string& text, bool isView, ParsedDefinition& parsed, std::string& error)
{
    if (isView) {
        if (!ParseViewDefinition(text, parsed.view, error)) {
            return false;
        }
        parsed.name = parsed.view.name;
        parsed.names = {parsed.view.name};
        parsed.parts = parsed.view.columns.size();
        return true;
    }
    if (!ParseFormDefinition(text, parsed.form, error)) {
        return false;
    }
    parsed.name = parsed.form.name;
    parsed.names = parsed.form.allNames();
    parsed.parts = parsed.form.fields.size();
    return true;
}

} // namespace

// First step of a new design: it asks for the name and leaves the creation to createDesign, which
// takeDialogResult calls once the dialog has ended with OK. Without a writable database no dialog
// opens.
void MainWindow::askNewDesign(bool isView)
{
    const std::string word = DesignWord(isView);
    if (!db.knowledgeBase) {
        setStatus("Zuerst eine Datenbank anlegen oder öffnen");
        return;
    }
    if (!db.knowledgeBase->isWritable()) {
        ShowError("Keine " + word + " angelegt", "Die Datenbank ist nur lesbar (ID nicht entsperrt).");
        return;
    }
    // Recorded before the dialog opens, because its result carries nothing but the name;
    // createDesign reads the kind from here.
    designEdit.editingDesignIsView = isView;
    const std::string prompt = isView ? "Name der Ansicht (Ebenen mit \\):" : "Name der Maske:";
    awaitDialog(DialogKind::NewDesign, ShowInputDialog(prompt, "Neue " + word, "", 0));
}

// Stores the new design from its template first and then opens the editor on the stored document.
// Cancelling that editor therefore leaves the design in the database with its template definition.
// The name arrives trimmed, and an empty one ends the command silently.
void MainWindow::createDesign(const std::string& name)
{
    const bool isView = designEdit.editingDesignIsView;
    const std::string word = DesignWord(isView);
    if (!db.knowledgeBase || name.empty()) {
        return;
    }
    // Nothing is stored yet, so there is no id of its own to pass along, unlike in
    // checkFormDefinition.
    if (!findDesignNamed(DesignKind(isView), name, std::string()).empty()) {
        ShowError("Keine " + word + " angelegt", "Eine " + word + " \"" + name + "\" gibt es schon.");
        return;
    }
    KbdDocument document;
    document.title = name;
    document.setField("$Design", "text", {DesignKind(isView)});
    // The name goes into the template as well as the title; storeDesign later takes the title from
    // the definition, so both start out equal.
    document.setField("$Definition", "text", {isView ? DefaultViewDefinition(name) : DefaultFormDefinition(name)});
    std::string designId;
    std::string error;
    if (!db.knowledgeBase->createDocument(document, designId, error)) {
        ShowError("Keine " + word + " angelegt", error);
        return;
    }
    SDL_Log("Neue %s: %s", word.c_str(), name.c_str());
    refreshList();
    // The null version makes this a plain edit, which loads the document just created and
    // remembers its revision as the base.
    editForm(designId, nullptr);
}

// Opens the editor in one of two modes. Without a version it loads the stored document and
// remembers its revision, which lets saveDesign notice a newer one. With a version it starts from
// that side of a conflict, and saving resolves the conflict.
void MainWindow::editForm(const std::string& designId, const KbdDocument* version)
{
    // Heads left over from a merge whose editor was cancelled would turn the next plain save into
    // a conflict resolution, so they go before anything else happens.
    designEdit.designConflictHeads.clear();
    KbdDocument document;
    KbDocumentInfo info;
    std::string error;
    if (version) {
        document = *version;
    } else if (!db.knowledgeBase || !db.knowledgeBase->loadDocument(designId, document, info, error)) {
        ShowError("Design nicht geladen", error);
        return;
    }
    const KbdField* kind = document.findField("$Design");
    // Exactly one value equal to "view" makes it a view; a missing field, several values or
    // another word are treated as a form.
    const bool isView = kind && kind->values.size() == 1 && kind->values[0] == json("view");
    const std::string* definition = SingleTextValue(document, "$Definition");
    // A design without a single text value in $Definition is shown with the template for its
    // title, so the editor does not start blank.
    const std::string text = definition ? *definition
                             : isView   ? DefaultViewDefinition(document.title)
                                        : DefaultFormDefinition(document.title);
    designEdit.editingDesignId = designId;
    designEdit.editingDesignIsView = isView;
    // A merge is based on the chosen version and resolves over the heads; a plain edit on what was open.
    designEdit.editingBaseRevision = version ? std::string() : info.revision_uuid;
    const std::string note = version ? " Speichern löst den Konflikt." : "";
    const std::string label = isView ? "Definition der Ansicht (JSON, doc/fields.md Abschnitt 6):" + note
                                     : "Definition der Maske (JSON, doc/fields.md Abschnitt 4):" + note;
    const std::string caption = (isView ? "Ansicht bearbeiten: " : "Maske bearbeiten: ") + document.title;
    FormEditDialog* dialog = FormEditDialog::open(caption, label, text);
    // No editor, no merge: the conflict heads are still empty here, so nothing is left half set
    // up.
    if (!dialog) {
        return;
    }
    if (version) {
        // Non-empty heads are the mark of a merge for saveDesign and storeDesign, hence they are
        // set only once the editor exists.
        designEdit.designConflictHeads = designEdit.conflictHeads;
        // Kept as a copy, because storeDesign needs the document long after this call and the
        // caller's pointer have gone.
        designEdit.designConflictVersion = *version;
    }
    // The check runs while the editor is open, after this function has returned, so isView and
    // designId are captured by value.
    dialog->validator = [this, isView, designId](FormEditDialog& edited, std::string& message) {
        return checkFormDefinition(edited, isView, designId, message);
    };
    awaitDialog(DialogKind::EditDesign, dialog);
}

// Decides whether the typed text may be accepted, and fills message with the parser's error or the
// first clashing name. It writes nothing to the database.
bool MainWindow::checkFormDefinition(FormEditDialog& dialog, bool isView, const std::string& designId,
                                     std::string& message)
{
    ParsedDefinition parsed;
    if (!ParseDefinition(dialog.definitionText(), isView, parsed, message)) {
        return false;
    }
    for (const std::string& name : parsed.names) {
        // The design's own id goes along because its stored element already bears these names;
        // without that exception an unchanged definition would clash with itself.
        if (!findDesignNamed(DesignKind(isView), name, designId).empty()) {
            message = std::string(isView ? "Eine Ansicht" : "Eine Maske") + " \"" + name + "\" gibt es schon";
            return false;
        }
    }
    return true;
}

// Stands between the editor's OK and storeDesign and asks when the stored revision is no longer
// the one the editor started from. Opened on revision A with B stored meanwhile, the ids differ
// and the question appears; with A still current the text is stored at once.
void MainWindow::saveDesign(const std::string& text)
{
    // A merge skips the comparison: it has heads and an empty base revision, and resolveConflict
    // works from the heads instead.
    if (db.knowledgeBase && designEdit.designConflictHeads.empty() && !designEdit.editingBaseRevision.empty()) {
        KbdDocument current;
        KbDocumentInfo info;
        std::string error;
        // A failed load is not reported here; storeDesign loads again and shows the error.
        if (db.knowledgeBase->loadDocument(designEdit.editingDesignId, current, info, error) &&
            info.revision_uuid != designEdit.editingBaseRevision) {
            // Saving on top of the newer revision would drop its changes unseen: the user decides.
            designEdit.pendingDesignText = text;
            const std::string word = DesignWord(designEdit.editingDesignIsView);
            awaitDialog(DialogKind::OverwriteDesign,
                        ShowMessageBox("\"" + info.title + "\" wurde geändert, während die " + word +
                                           " bearbeitet wurde (eine neuere Fassung ist angekommen).\n\n"
                                           "Ja: mit dem bearbeiteten Text überschreiben.\n"
                                           "Nein: zurück in den Editor, nichts wird gespeichert.",
                                       "Neuere Fassung", kYesNoQuestion, -1, -1));
            return;
        }
    }
    storeDesign(text);
}

// Yes stores the held text on top of the newer revision. Every other result, closing the box
// included, returns to the editor.
void MainWindow::overwriteDesignAnswered(int result)
{
    const std::string text = std::move(designEdit.pendingDesignText);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    designEdit.pendingDesignText.clear();
    if (result == kResultYes) {
        storeDesign(text);
        return;
    }
    // Back to the editor with the typed text, which nothing else holds; a later OK asks again.
    const bool isView = designEdit.editingDesignIsView;
    // The base revision is deliberately not touched on this way back, since the next OK is
    // compared with it again.
    const std::string designId = designEdit.editingDesignId;
    const std::string label = std::string(isView ? "Definition der Ansicht" : "Definition der Maske") +
                              " (JSON): eine neuere Fassung ist inzwischen angekommen.";
    FormEditDialog* dialog = FormEditDialog::open(
        std::string(isView ? "Ansicht bearbeiten: " : "Maske bearbeiten: ") + listTitle(designId), label, text);
    if (!dialog) {
        return;
    }
    // The same check as in editForm; a reopened editor is a new dialog and has no validator of its
    // own.
    dialog->validator = [this, isView, designId](FormEditDialog& edited, std::string& message) {
        return checkFormDefinition(edited, isView, designId, message);
    };
    awaitDialog(DialogKind::EditDesign, dialog);
}

// Writes the text by one of two routes: over the heads of a conflict, or as a successor of the
// revision loaded here. Only the title and $Definition are replaced, so the other fields come from
// the chosen version or the current document. Hints about default forms and renaming follow a
// successful save.
void MainWindow::storeDesign(const std::string& text)
{
    const bool isView = designEdit.editingDesignIsView;
    const std::string word = DesignWord(isView);
    const std::string designId = designEdit.editingDesignId;
    ParsedDefinition parsed;
    std::string error;
    // Parsed again although the editor has checked it, because the name and the count are needed
    // here and the text may have waited behind the overwrite question.
    const bool parsedOk = ParseDefinition(text, isView, parsed, error);
    std::string oldName;
    const auto& elements = designElements();
    if (auto element = elements.find(designId); element != elements.end() && element->second.valid) {
        // Has to be read before the save, while the element still carries the name that documents
        // and views refer to. It stays empty if the stored definition was not valid.
        oldName = element->second.name;
    }
    // Taken out at once, so the heads serve a single attempt and cannot leak into a later plain
    // edit.
    const std::vector<std::string> heads = std::move(designEdit.designConflictHeads);
    designEdit.designConflictHeads.clear();
    if (!db.knowledgeBase || !parsedOk) {
        ShowError(word + " nicht gespeichert", parsedOk ? std::string() : error);
        return;
    }
    KbdDocument document;
    KbDocumentInfo info;
    if (!heads.empty()) {
        document = designEdit.designConflictVersion;
    } else if (!db.knowledgeBase->loadDocument(designId, document, info, error)) {
        ShowError(word + " nicht gespeichert", error);
        return;
    }
    // The name inside the JSON decides: changing it there renames the design.
    document.title = parsed.name;
    document.setField("$Definition", "text", {text});
    if (!heads.empty()) {
        if (!db.knowledgeBase->resolveConflict(designId, &document, heads, error)) {
            ShowError("Konflikt nicht gelöst", error);
            return;
        }
        // A head that was not in the resolved list can remain beside the new revision, so the
        // conflict may outlive a successful resolution.
        const bool stillInConflict = db.knowledgeBase->heads(designId).size() > 1;
        SDL_Log("Konflikt gelöst: %s, zusammengeführt%s", document.title.c_str(),
                stillInConflict ? "; eine neuere Fassung bleibt im Konflikt" : "");
    } else {
        std::string revision;
        // The base is the revision loaded a few lines above, not the one the editor started from.
        // After a confirmed overwrite this puts the text on top of the newer revision.
        if (!db.knowledgeBase->saveDocument(info.revision_uuid, document, revision, error)) {
            ShowError(word + " nicht gespeichert", error);
            return;
        }
    }
    // The list's rebuild shows its count in the status bar, so it comes before the result.
    refreshList();
    if (isView) {
        SDL_Log("Ansicht gespeichert: %s (%zu Spalten)", parsed.name.c_str(), parsed.parts);
        setStatus("Ansicht gespeichert: " + parsed.name);
    } else {
        SDL_Log("Maske gespeichert: %s (%zu Felder)", parsed.name.c_str(), parsed.parts);
        setStatus("Maske gespeichert: " + parsed.name + " (gilt für neu geöffnete Fenster)");
    }
    // Both hints write to the status bar and so replace the message just set; if both have
    // something to say, the rename hint is the one left standing.
    if (!isView) {
        defaultFormHint(designId);
        if (!oldName.empty()) {
            formRenamedHint(oldName, parsed.name);
        }
    }
    requestRedraw();
}

// Tells the user when the saved form claims to be the default while another one does too. With
// defaults Aufgabe and Brief in that order, saving Brief names Aufgabe as the other one and as the
// one in force.
void MainWindow::defaultFormHint(const std::string& designId)
{
    std::vector<std::string> defaults;
    for (const KbForm& form : loadForms()) {
        if (form.isDefault) {
            // The order of loadForms is kept, because the message presents the first entry as the
            // one in force and as first by name.
            defaults.push_back(form.name);
        }
    }
    const auto& elements = designElements();
    const auto element = elements.find(designId);
    // Silent unless at least two forms compete and the saved one is a valid default form itself.
    if (defaults.size() < 2 || element == elements.end() || element->second.kind != "form" || !element->second.valid ||
        !element->second.isDefault) {
        return;
    }
    std::string others;
    for (const std::string& name : defaults) {
        if (AsciiLower(name) != AsciiLower(element->second.name)) {
            others += (others.empty() ? "" : ", ") + name;
        }
    }
    const std::string text =
        "Auch " + others + " ist Standardmaske; es gilt " + defaults.front() + " (die erste nach Namen)";
    SDL_Log("%s", text.c_str());
    setStatus(text);
}

// After a rename, counts the documents and views that still use the old name. Nothing is
// rewritten; the user is merely told.
void MainWindow::formRenamedHint(const std::string& oldName, const std::string& newName)
{
    // A change of ASCII case alone is no rename, since names are compared without case. If some
    // form still answers to the old name, the references still find one.
    if (!db.knowledgeBase || AsciiLower(oldName) == AsciiLower(newName) ||
        !findDesignNamed("form", oldName, std::string()).empty()) {
        return;
    }
    const std::string old = AsciiLower(oldName);
    std::map<std::string, ViewFieldMap> values;
    db.knowledgeBase->viewFieldValues(values);
    const auto& elements = designElements();
    int documentCount = 0;
    for (const auto& [documentId, fields] : values) {
        const ViewField* form = fields.find("$Form");
        // Designs are left out of the count, as are documents without a $Form value.
        if (!form || elements.count(documentId) > 0) {
            continue;
        }
        for (const std::string& value : form->values) {
            if (AsciiLower(value) == old) {
                ++documentCount;
                // One match is enough, so a document listing the name twice counts once.
                break;
            }
        }
    }
    int viewCount = 0;
    for (const KbView& view : loadViews()) {
        // A view can refer to a form by its form entry or by its selection; one that does both
        // still counts once.
        if (AsciiLower(view.form) == old || (view.hasSelect && FormNameMatches(view.select, oldName))) {
            ++viewCount;
        }
    }
    // With nothing left pointing to the old name, the status keeps the message of the save.
    if (documentCount == 0 && viewCount == 0) {
        return;
    }
    const std::string text = std::to_string(documentCount) + (documentCount == 1 ? " Dokument" : " Dokumente") +
                             " und " + std::to_string(viewCount) + (viewCount == 1 ? " Ansicht" : " Ansichten") +
                             " nennen noch die Maske \"" + oldName + "\"";
    SDL_Log("%s", text.c_str());
    setStatus(text + " (sie zeigen sie nicht mehr)");
}

// True for a form or view that can be edited as plain text right away. Deleted, conflicting or
// encrypted ones, a document version above 1 and a read-only database all say no. The pointer is
// tested before isWritable() is called on it.
bool MainWindow::opensInDesignEditor(const KbdDocument& document, const KbDocumentInfo& info) const
{
    const std::string* kind = SingleTextValue(document, "$Design");
    return kind && (*kind == "form" || *kind == "view") && !info.deleted && !info.conflict && document.version <= 1 &&
           !document.encrypted && !info.encrypted && db.knowledgeBase && db.knowledgeBase->isWritable();
}
