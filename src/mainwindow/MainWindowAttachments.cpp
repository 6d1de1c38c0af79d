// Embedded images and attachments leaving the program: opened by the desktop's handler or dragged out
// as a copy, or saved under a name the user chooses. A copy lies in this user's private folder
// ("tovix-open-" + user id, 0700) of the temporary directory, under a piece of the blob id, named by
// the stored file name's last component; it is created exclusively and never through a link, is never
// executable, and is reused only while its content still hashes to the blob id. Copies of encrypted
// content hold plaintext: they lie in this run's own folder (PlaintextCopies) and go with their window.
// State: owns preview; reads config, db.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "core/FileDescriptor.h"
#include "core/Sha256.h"
#include "gui/AppWindow.h"
#include "gui/DragOut.h"
#include "gui/FilePlaces.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiWindow.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/ObjectRules.h"
#include "model/Attachments.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtObjects.h"
#include "store/KbPrivateCopy.h"
#include "store/KnowledgeBase.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace zumbra;

namespace {

// A folder of this user's copies below `parent`, made private when it is not; refused when it is a
// link, no folder, or someone else's.
int OpenPrivateFolder(int parent, const std::string& name, const std::string& shownPath, std::string& error)
{
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "Ordner nicht angelegt: " + shownPath + ": " + std::strerror(errno);
        return -1;
    }
    FileDescriptor folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts = {};
    if (folder.get() < 0 || fstat(folder.get(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != geteuid() ||
        ((facts.st_mode & 077) != 0 && fchmod(folder.get(), 0700) != 0)) {
        error = "Ordner für Kopien ist nicht privat: " + shownPath;
        return -1;
    }
    return dup(folder.get());
}

// "sha256:" and the hex digest of the open file's content; empty when it cannot be read.
std::string ContentBlobId(int fd)
{
    Sha256 hash;
    std::array<char, 65536> buffer{};
    ssize_t got = 0;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
        hash.update(buffer.data(), std::size_t(got));
    }
    return got < 0 ? std::string() : "sha256:" + hash.finishHex();
}

std::string FirstBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Enough for a desktop entry's group header behind a few comment lines.
    std::string head(4096, '\0');
    file.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(std::max<std::streamsize>(0, file.gcount())));
    return head;
}

} // namespace

std::string MainWindow::attachmentTempFile(const RtBlock& block, std::string& error, int windowNumber)
{
    if (!db.knowledgeBase) {
        error = "Keine Datenbank geöffnet";
        return std::string();
    }
    // Plaintext of what the database keeps encrypted: an attachment of an encrypted document (its
    // sealed blob is no stored blob) or anything from an encrypted database.
    bool plaintext = db.knowledgeBase->isEncrypted();
    try {
        plaintext = plaintext || !db.knowledgeBase->hasBlob(block.blob);
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::string();
    }
    const std::filesystem::path ownPath = PrivateCopiesFolder();
    const std::filesystem::path base = ownPath.parent_path();
    const std::string piece = AttachmentCopyPiece(block.blob);
    const std::string name = AttachmentCopyName(block.filename);

    FileDescriptor baseFolder(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFolder.get() < 0) {
        error = "Kein Ordner für temporäre Dateien: " + base.string();
        return std::string();
    }
    FileDescriptor ownFolder(OpenPrivateFolder(baseFolder.get(), ownPath.filename().string(), ownPath.string(), error));
    if (ownFolder.get() < 0) {
        return std::string();
    }
    FileDescriptor runFolder(plaintext ? preview.plaintextCopies.runFolder(ownFolder.get(), ownPath.string(), error)
                                       : dup(ownFolder.get()));
    if (runFolder.get() < 0) {
        return std::string();
    }
    const std::filesystem::path folderPath =
        std::filesystem::path(plaintext ? preview.plaintextCopies.path() : ownPath.string()) / piece;
    const std::string path = (folderPath / name).string();
    FileDescriptor blobFolder(OpenPrivateFolder(runFolder.get(), piece, folderPath.string(), error));
    if (blobFolder.get() < 0) {
        return std::string();
    }
    const auto handOut = [&] {
        if (plaintext) {
            preview.plaintextCopies.opened(path, windowNumber);
        }
        return path;
    };

    {
        FileDescriptor existing(openat(blobFolder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat facts = {};
        if (existing.get() >= 0 && fstat(existing.get(), &facts) == 0 && S_ISREG(facts.st_mode) &&
            facts.st_uid == geteuid() && ContentBlobId(existing.get()) == block.blob &&
            fchmod(existing.get(), 0600) == 0) {
            return handOut();
        }
        // Changed, planted or not ours: the copy is made anew.
        if (existing.get() >= 0 || errno == ELOOP) {
            unlinkat(blobFolder.get(), name.c_str(), 0);
        }
    }

    // Written in a private folder of its own, then moved in whole: the opener never sees a half copy,
    // and the move neither follows nor replaces what may lie under the name.
    KbPrivateCopy copy;
    try {
        copy.create("tovix-copy-", name);
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::string();
    }
    if (!db.knowledgeBase->exportBlobPrivately(block.blob, copy, error)) {
        return std::string();
    }
    if (renameat2(AT_FDCWD, copy.path().c_str(), blobFolder.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
        error = "nicht schreibbar: " + path + ": " + std::strerror(errno);
        return std::string();
    }
    return handOut();
}

void MainWindow::openAttachment(const std::string& objectJson, int windowNumber)
{
    RtBlock block;
    if (!db.knowledgeBase || !ParseObjectBlock(objectJson, block)) {
        return;
    }
    std::string error;
    const std::string path = attachmentTempFile(block, error, windowNumber);
    if (path.empty()) {
        ShowError("Nicht geöffnet", error);
        return;
    }
    const std::string name = FileBaseName(path);
    if (IsExecutableFileType(name, FirstBytes(path))) {
        preview.confirmPath = path;
        preview.confirmName = name;
        SDL_Log("Frage vor dem Öffnen: %s", loggedCopyPath(path).c_str());
        awaitDialog(DialogKind::ConfirmOpenFile,
                    ShowMessageBox("\"" + name +
                                       "\" ist ein Programm oder Skript und kann beim Öffnen ausgeführt werden.\n"
                                       "Nur öffnen, wenn Sie der Quelle vertrauen. Trotzdem öffnen?",
                                   "Datei öffnen", kYesNoQuestion, -1, -1));
        return;
    }
    openCopy(path, name);
}

std::string MainWindow::loggedCopyPath(const std::string& path) const
{
    // A copy of what the database keeps encrypted is named in the log by its folder alone: its file
    // name is part of the sealed content.
    const std::string& sealedFolder = preview.plaintextCopies.path();
    if (sealedFolder.empty() || path.rfind(sealedFolder + "/", 0) != 0) {
        return path;
    }
    return path.substr(0, path.find_last_of('/') + 1) + " (Anhang eines verschlüsselten Dokuments)";
}

void MainWindow::openCopy(const std::string& path, const std::string& name)
{
    const std::string logged = loggedCopyPath(path);
    if (!handOver(FileUri(path), logged == path ? std::string() : logged)) {
        setStatus("Nicht geöffnet: " + name + " (kein Programm zum Öffnen gefunden: xdg-open)");
        return;
    }
    SDL_Log("Geöffnet: %s", logged.c_str());
    setStatus("Geöffnet: " + name + " (eine Kopie: Änderungen daran bleiben nicht im Dokument)");
}

void MainWindow::openFileQuestionClosed(int result)
{
    const std::string path = std::move(preview.confirmPath);
    const std::string name = std::move(preview.confirmName);
    preview.confirmPath.clear();
    preview.confirmName.clear();
    if (result == kResultYes && !path.empty()) {
        openCopy(path, name);
    }
}

std::string MainWindow::openUnusedBlob(const KbUnusedBlob& row)
{
    RtBlock block;
    block.type = RtBlock::kAttachment;
    block.blob = row.blobId;
    block.filename = UnusedBlobFileName(row.kind);
    std::string error;
    const std::string path = attachmentTempFile(block, error);
    requestRedraw();
    if (path.empty()) {
        return "Nicht geöffnet: " + error;
    }
    if (!handOver(FileUri(path))) {
        return "Nicht geöffnet: " + block.filename + " (kein Programm zum Öffnen gefunden: xdg-open)";
    }
    SDL_Log("Geöffnet: %s", path.c_str());
    return "Geöffnet (eine Kopie): " + block.filename;
}

void MainWindow::askSaveAttachmentAs(const std::string& objectJson)
{
    RtBlock block;
    if (!db.knowledgeBase || !ParseObjectBlock(objectJson, block)) {
        return;
    }
    const std::string start = !config.fileDialogFolder.empty() ? config.fileDialogFolder : HomeFolder();
    const std::string proposed = AttachmentCopyName(block.filename);
    auto* dialog = ShowAppDialog<GuiSaveFileDialog>("Speichern unter", 640, 460, [&](AppWindow* made) {
        return new GuiSaveFileDialog(made, -1, 0, 0, 640, 460, SDL_Color{200, 200, 200, 255}, start, {}, proposed);
    });
    if (!dialog) {
        return;
    }
    preview.savingObject = objectJson;
    awaitDialog(DialogKind::SaveObjectAs, dialog);
}

void MainWindow::saveAsClosed(GuiWindow* dialog, int result)
{
    const std::string objectJson = std::move(preview.savingObject);
    preview.savingObject.clear();
    if (result != kResultOk) {
        return;
    }
    auto* chooser = static_cast<GuiSaveFileDialog*>(dialog);
    config.fileDialogFolder = chooser->folder;
    RtBlock block;
    if (!db.knowledgeBase || !ParseObjectBlock(objectJson, block)) {
        return;
    }
    const std::string& path = chooser->chosenPath;
    std::string error;
    bool stored = false;
    try {
        stored = db.knowledgeBase->hasBlob(block.blob);
    } catch (const std::exception& failure) {
        ShowError("Datei nicht gespeichert", failure.what());
        return;
    }
    // An attachment of an encrypted document exists only opened through the database; it is saved
    // as the user sees it, not sealed.
    bool saved = false;
    if (stored) {
        saved = db.knowledgeBase->exportBlob(block.blob, path, error);
    } else if (std::string data; db.knowledgeBase->readBlob(block.blob, data, error)) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        saved = out.write(data.data(), std::streamsize(data.size())) && out.flush();
        if (!saved) {
            out.close();
            std::remove(path.c_str());
            error = "nicht schreibbar: " + path;
        }
    }
    if (!saved) {
        ShowError("Datei nicht gespeichert", error);
        return;
    }
    SDL_Log("Gespeichert unter: %s", path.c_str());
    setStatus("Gespeichert unter " + path);
}

void MainWindow::dragOutAttachment(AppWindow* window, const RtBlock& block, int windowNumber)
{
    if (!db.knowledgeBase || !window) {
        return;
    }
    std::string error;
    const std::string path = attachmentTempFile(block, error, windowNumber);
    if (path.empty()) {
        ShowError("Nicht hinausgezogen", "\"" + block.filename + "\": " + error);
        return;
    }
    SDL_Log("Ziehe hinaus: %s", path.c_str());
    int result = kDragCancelled;
    if (config.openWithSystem) {
        result = DragFilesOut(window->sdlWindow.get(), {path});
    } else {
        SDL_Log("Testlauf, nicht hinausgezogen: %s", path.c_str());
    }
    SDL_Log("Hinausgezogen: %s (%s)", block.filename.c_str(), DragResultName(result));
    if (result == kDragDropped) {
        setStatus("\"" + block.filename + "\" hinausgezogen (Kopie)");
    } else if (result == kDragFailed) {
        setStatus("Hinausziehen geht hier nicht");
    }
    requestRedraw();
}

void MainWindow::dragOutObject(const std::string& objectJson, int windowNumber)
{
    RtBlock block;
    if (!ParseObjectBlock(objectJson, block)) {
        return;
    }
    OpenDocument* document = windowNumber != 0 ? documentByNumber(windowNumber) : nullptr;
    dragOutAttachment(document ? document->window : GuiEngine::mainWindow, block, document ? windowNumber : 0);
}

void MainWindow::setContextObject(const std::string& objectJson, int windowNumber)
{
    preview.contextObject = objectJson;
    preview.contextWindow = windowNumber;
}

void MainWindow::openObjectCommand(std::uint16_t command)
{
    const std::string objectJson = preview.contextObject;
    if (objectJson.empty()) {
        // Showing redraws even when there is nothing to show, so a stale menu leaves no trace.
        if (command == kCmdShowAttachment) {
            requestRedraw();
        }
        return;
    }
    if (command == kCmdOpenAttachment) {
        openAttachment(objectJson, preview.contextWindow);
        return;
    }
    if (command == kCmdSaveAttachmentAs) {
        askSaveAttachmentAs(objectJson);
        return;
    }
    OpenDocument* document = documentByNumber(preview.contextWindow);
    RichTextEditor* editor = document ? document->editor : nullptr;
    if (!editor || !editor->selectObject(objectJson)) {
        requestRedraw();
        return;
    }
    document->window->root->setFocus(editor);
    SDL_RaiseWindow(document->window->sdlWindow.get());
    requestRedraw();
}
