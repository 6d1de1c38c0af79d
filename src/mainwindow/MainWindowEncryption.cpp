// Encrypting a document for chosen readers, or removing its encryption, from the documents list. The
// own ID always reads what it encrypts. Once a document is encrypted, its earlier readable text must
// not survive in this file: the store erases superseded bodies, index words and free pages; replicas
// that already hold the readable revision drop it only when they replicate, and the dialog says so.
// State: owns commands; reads db.
#include "mainwindow/MainWindow.h"

#include "mainwindow/EncryptDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <algorithm>

using namespace zumbra;

namespace {

const char* const kReplicaNote = "Repliken löschen die alte Fassung erst beim Replizieren.";

} // namespace

void MainWindow::askEncrypt()
{
    const ListEntry* entry = currentListEntry();
    if (!db.knowledgeBase || !entry) {
        setStatus("Zuerst ein Dokument wählen");
        return;
    }
    const std::string documentId = entry->info.document_uuid;
    if (designElements().count(documentId)) {
        SDL_Log("Nicht verschlüsselt: Gestaltungselement %s", entry->info.title.c_str());
        setStatus("Masken und Ansichten werden nicht verschlüsselt (sie gelten für alle)");
        return;
    }
    if (!db.knowledgeBase->isWritable()) {
        setStatus("Nur lesbar: zum Verschlüsseln die ID entsperren (Extras → ID ...)");
        return;
    }
    if (entry->info.deleted) {
        setStatus("Im Papierkorb wird nicht verschlüsselt");
        return;
    }
    if (entry->info.conflict) {
        setStatus("Zuerst den Konflikt lösen");
        return;
    }
    if (documentByNumber(documentRowId(documentId))) {
        setStatus("Zuerst das Bearbeitungsfenster des Dokuments schließen");
        return;
    }
    KbdDocument document;
    KbDocumentInfo info;
    std::string error;
    if (!db.knowledgeBase->loadDocument(documentId, document, info, error)) {
        ShowError("Dokument nicht geladen", error);
        return;
    }
    if (document.encrypted) {
        ShowError("Nicht verschlüsselt", readersText(document) + ". Nur sie können es ändern.");
        return;
    }
    if (document.version >= 2) {
        ShowError("Nicht verschlüsselt", "Es stammt aus einer neueren Tovix-Version und ist nur lesbar.");
        return;
    }
    const std::string own = db.knowledgeBase->identity().id;
    std::vector<KbEncryptionKey> candidates;
    for (KbEncryptionKey& key : db.knowledgeBase->encryptionKeys()) {
        if (key.identityUuid != own) {
            candidates.push_back(std::move(key));
        }
    }
    const std::string status = !document.readers.empty() ? readersText(document)
                               : candidates.empty()      ? "Keine anderen IDs bekannt: nur Sie können es dann lesen"
                                                         : "Nicht verschlüsselt";
    // A reader who handed the ID over reads through the successor now.
    std::vector<std::string> preselection;
    for (const std::string& reader : document.readers) {
        preselection.push_back(db.knowledgeBase->currentSuccessor(reader));
    }
    commands.encryptDocumentId = documentId;
    awaitDialog(DialogKind::Encrypt,
                EncryptDialog::open("\"" + document.title + "\" lesen können Sie und:", candidates, preselection,
                                    status, document.readers.empty() ? kReplicaNote : ""));
}

void MainWindow::encryptAnswered(GuiWindow* dialog, int result)
{
    if (result == kResultOk) {
        applyEncryption(1, static_cast<EncryptDialog*>(dialog)->chosenReaders());
    } else if (result == EncryptDialog::kDecryptResult) {
        applyEncryption(EncryptDialog::kDecryptResult, {});
    }
}

void MainWindow::applyEncryption(int result, const std::vector<std::string>& readers)
{
    if (!db.knowledgeBase || (result != 1 && result != EncryptDialog::kDecryptResult)) {
        return;
    }
    KbdDocument document;
    KbDocumentInfo info;
    std::string error;
    if (!db.knowledgeBase->loadDocument(commands.encryptDocumentId, document, info, error)) {
        ShowError("Dokument nicht geladen", error);
        return;
    }
    const bool removing = result == EncryptDialog::kDecryptResult;
    if (removing) {
        if (document.readers.empty()) {
            return;
        }
        document.readers.clear();
    } else {
        const std::string own = db.knowledgeBase->identity().id;
        document.readers = {own};
        for (const std::string& reader : readers) {
            if (reader != own &&
                std::find(document.readers.begin(), document.readers.end(), reader) == document.readers.end()) {
                document.readers.push_back(reader);
            }
        }
    }
    std::string revision;
    if (!db.knowledgeBase->saveDocument(info.revision_uuid, document, revision, error)) {
        ShowError(removing ? "Verschlüsselung nicht aufgehoben" : "Nicht verschlüsselt", error);
        return;
    }
    SDL_Log("%s: %s", removing ? "Verschlüsselung aufgehoben" : "Verschlüsselt", document.title.c_str());
    std::string status = removing ? "Verschlüsselung aufgehoben: " + document.title : readersText(document);
    if (!removing && !db.knowledgeBase->eraseOldTraces(error)) {
        // The revision is encrypted; only the clean-up of the file is left undone, and the user must know.
        SDL_Log("Alte Fassung nicht restlos entfernt: %s", error.c_str());
        status += " – alte Fassung nicht restlos entfernt: " + error;
    }
    updatePreview();
    refreshList();
    updatePreview();
    setStatus(status);
}
