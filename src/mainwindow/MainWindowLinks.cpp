// Showing documents and following links. A stored document opens in its own window, or its open
// window comes to the front; a link leads to a document of this database, to a web or mail address
// handed to the desktop's handler, or nowhere with a status message. Addresses come from other
// authors' documents, so only three schemes pass, never with blanks or control characters, and a
// plain click in the preview on a link of another author's document asks first.
// State: owns preview; reads config, db.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiMessageBox.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/ObjectRules.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// Whether an executable of that name lies in one of the folders of PATH.
bool ProgramOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

using namespace zumbra;

void MainWindow::openListEntry(int rowId)
{
    if (const ListEntry* entry = listEntry(rowId)) {
        openDocument(entry->info.document_uuid);
    }
}

void MainWindow::linkClicked(const RtStyle& link, bool fromPreview)
{
    // Followed once the click has been handled (followPendingLink): following may replace the editor
    // whose event is still running.
    preview.link = link;
    preview.linkPending = true;
    preview.linkFromPreview = fromPreview;
}

void MainWindow::followPendingLink()
{
    if (!preview.linkPending) {
        return;
    }
    preview.linkPending = false;
    const RtStyle link = preview.link;
    openLink(link, preview.linkFromPreview);
}

void MainWindow::openLink(const RtStyle& link, bool fromPreview)
{
    if (!link.document.empty()) {
        if (!db.knowledgeBase) {
            return;
        }
        if (!link.documentDatabase.empty() && link.documentDatabase != db.knowledgeBase->databaseUuid()) {
            setStatus("Der Link zeigt in eine andere Datenbank");
            return;
        }
        if (!fromPreview) {
            openDocument(link.document);
            return;
        }
        const int row = documentRowId(link.document);
        if (!listEntry(row)) {
            showAllDocuments();
        }
        selectDocumentRow(row);
        updatePreview();
        return;
    }
    openAddress(link.link, fromPreview);
}

void MainWindow::openAddress(const std::string& url, bool fromPreview)
{
    switch (CheckLinkAddress(url)) {
    case LinkVerdict::UnsafeCharacters:
        SDL_Log("Link abgelehnt: Leer- oder Steuerzeichen in der Adresse");
        setStatus("Diese Adresse enthält Leer- oder Steuerzeichen und wird nicht geöffnet");
        return;
    case LinkVerdict::OtherScheme:
        setStatus("Diese Adresse öffnet Tovix nicht: " + url);
        return;
    case LinkVerdict::Open:
        break;
    }
    if (fromPreview && preview.byOtherAuthor) {
        preview.confirmUrl = url;
        awaitDialog(
            DialogKind::ConfirmLink,
            ShowMessageBox("Der Link stammt aus dem Dokument eines anderen Autors. Diese Adresse öffnen?\n\n" + url,
                           "Link öffnen", kYesNoQuestion, -1, -1));
        return;
    }
    openLink(url);
}

void MainWindow::openLink(const std::string& url)
{
    if (!handOver(url)) {
        setStatus("Link nicht geöffnet: kein Programm zum Öffnen gefunden (xdg-open)");
        return;
    }
    SDL_Log("Link geöffnet: %s", url.c_str());
}

void MainWindow::linkQuestionClosed(int result)
{
    const std::string url = std::move(preview.confirmUrl);
    preview.confirmUrl.clear();
    if (result != kResultYes || url.empty()) {
        return;
    }
    openLink(url);
}

bool MainWindow::handOver(const std::string& url, const std::string& logged)
{
    const std::string& named = logged.empty() ? url : logged;
    if (!config.openWithSystem) {
        SDL_Log("Testlauf, nicht an das System übergeben: %s", named.c_str());
        return true;
    }
    // The desktop's opener (xdg-open) runs detached, and SDL reports success even where there is none:
    // only a missing opener is known here, not a type it finds no program for.
    if (!ProgramOnPath("xdg-open")) {
        SDL_Log("Nicht an das System übergeben: %s (xdg-open fehlt)", named.c_str());
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        SDL_Log("Nicht an das System übergeben: %s (%s)", named.c_str(), SDL_GetError());
        return false;
    }
    return true;
}
