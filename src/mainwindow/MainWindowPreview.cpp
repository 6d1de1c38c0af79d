// The preview pane below the documents list: the selected document read-only (title, tags, one info
// line and the body with its images), or a line of placeholder text. The pane is rebuilt only when the
// selected document or its revision changed, and an unread document that stays in it for the delay
// of [Documents] PreviewMarksReadAfter is marked read.
// State: owns preview; reads shell, display, id, db, lists.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiBoxSizer.h"
#include "gui/GuiChildList.h"
#include "gui/GuiLabel.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/ListRules.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/ObjectRules.h"
#include "mainwindow/PreviewLoader.h"
#include "model/KbdDocument.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>

using namespace zumbra;

namespace {

const char* const kTitleFontFile = "data/fonts/OpenSans-Bold.ttf";

// From this many stored bytes on (the body with the blobs it refers to) a document is read and converted
// for the preview off the frame: a body of this size takes about a frame to convert.
constexpr std::int64_t kPreviewOnWorkerBytes = 1000 * 1000;

GuiLabel* AddPreviewLabel(GuiPanel* page, const std::string& name, const std::string& text, TTF_Font* font, int height)
{
    auto* label = new GuiLabel(nullptr, -1, 0, 0, 300, height, kPaneGrey, text, font, GuiLabel::kLeftAligned);
    page->add(label);
    label->name = name;
    return label;
}

} // namespace

// Opened on first use and kept while the window lives (the toolkit's font library goes with the
// engine); a missing file is said once.
TTF_Font* MainWindow::previewTitleFont()
{
    if (!preview.titleFont && !preview.titleFontTried) {
        preview.titleFontTried = true;
        preview.titleFont.reset(TTF_OpenFont(kTitleFontFile, 19));
        if (!preview.titleFont) {
            SDL_Log("Schrift fehlt: %s", kTitleFontFile);
        }
    }
    return preview.titleFont ? preview.titleFont.get() : GuiEngine::uiFont;
}

void MainWindow::setPreviewContent(GuiObject* widget, int border)
{
    GuiPanel* pane = shell.previewPane;
    // The old content hears that it loses the focus before it goes, so an open caret or capture ends.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    GuiEvent event;
    event.sdl = &lost;
    pane->handleEvent(&event);
    for (GuiObject* child : ChildSnapshot(pane->children)) {
        child->deleteLater();
    }
    // The old content goes now, not after the event: the pane must not show two contents in between.
    if (pane->window) {
        pane->window->processPendingDeletions();
    }
    preview.placeholder = nullptr;
    preview.editor = nullptr;
    preview.documentId.clear();
    preview.revisionId.clear();
    preview.byOtherAuthor = false;
    preview.loading = false;
    preview.waitingReader.reset();

    pane->add(widget);
    auto* sizer = new GuiBoxSizer(GuiBoxSizer::kColumn, 0);
    if (border < 1) {
        sizer->add(widget, 1, GuiBoxSizer::kExpand, 0);
    } else {
        // Full width, so a long placeholder text is shortened at the front rather than cut off.
        sizer->add(widget, 0, GuiBoxSizer::kBorderAll | GuiBoxSizer::kExpand, border);
    }
    pane->setSizer(sizer);
    pane->invalidate();
    requestRedraw();
}

void MainWindow::showPreviewPlaceholder()
{
    auto* label = new GuiLabel(nullptr, -1, 0, 0, 600, 20, kPaneGrey, shell.placeholderText, uiFont,
                               GuiLabel::kLeftAligned | GuiLabel::kElideFront);
    label->name = "document_view";
    setPreviewContent(label, 8);
    preview.placeholder = label;
}

void MainWindow::showPreview(const KbDocumentInfo& listed)
{
    if (!db.knowledgeBase) {
        showPreviewPlaceholder();
        return;
    }
    if (listed.size >= kPreviewOnWorkerBytes) {
        std::string error;
        if (std::unique_ptr<KnowledgeBase> reader = db.knowledgeBase->openReader(error)) {
            auto* label = new GuiLabel(nullptr, -1, 0, 0, 600, 20, kPaneGrey,
                                       TitleText(listed.title) + " wird für die Vorschau vorbereitet …", uiFont,
                                       GuiLabel::kLeftAligned | GuiLabel::kElideFront);
            label->name = "preview_loading";
            setPreviewContent(label, 8);
            preview.documentId = listed.document_uuid;
            preview.revisionId = listed.revision_uuid;
            preview.loading = true;
            preview.waitingReader = std::move(reader);
            startPreviewLoad();
            return;
        }
        SDL_Log("Vorschau ohne eigene Verbindung: %s", error.c_str());
    }
    PreviewContent content;
    std::string error;
    if (!LoadPreviewContent(*db.knowledgeBase, listed.document_uuid, id.identity.id, content, error)) {
        ShowError("Dokument nicht geladen", error);
        showPreviewPlaceholder();
        return;
    }
    showPreviewContent(content);
}

void MainWindow::startPreviewLoad()
{
    if (!preview.loading || !preview.waitingReader || !preview.loader.idle()) {
        return;
    }
    SDL_Log("Vorschau wird vorbereitet: %s", listTitle(preview.documentId).c_str());
    preview.loader.start(std::move(preview.waitingReader), preview.documentId, id.identity.id);
}

void MainWindow::pollPreviewLoad()
{
    if (!preview.loader.finished()) {
        return;
    }
    std::string documentId;
    std::string error;
    std::unique_ptr<PreviewContent> content = preview.loader.take(documentId, error);
    if (!preview.loading) {
        return;
    }
    if (documentId != preview.documentId) {
        // Another big document was chosen while this one loaded: its load follows.
        startPreviewLoad();
        return;
    }
    if (!content) {
        ShowError("Dokument nicht geladen", error);
        showPreviewPlaceholder();
        return;
    }
    showPreviewContent(*content);
}

void MainWindow::showPreviewContent(PreviewContent& content)
{
    // The new content lies inside the pane: a row clicked in the list draws the two of them alone.
    const RedrawConfined inPane(shell.previewPane->window, shell.previewPane->rect());
    const KbdDocument& document = content.document;
    const KbDocumentInfo& info = content.info;
    const std::string& documentId = content.documentId;
    std::string infoLine = "Geändert " + LocalTimeText(info.changed_at) + " von " + info.author;
    if (const std::string objects = ObjectsText(content.images, content.attachments); !objects.empty()) {
        infoLine += " · " + objects;
    }
    if (info.deleted) {
        infoLine = "Im Papierkorb (Wiederherstellen im Kontextmenü der Liste)";
    } else if (document.encrypted) {
        infoLine = readersText(document) + " – nur sie können es lesen";
    } else if (document.version >= 2) {
        infoLine = "Aus einer neueren Tovix-Version – nur lesbar";
    } else if (info.conflict) {
        infoLine = conflictHint(documentId, false);
    } else if (!document.readers.empty()) {
        infoLine += " · " + readersText(document);
    }
    if (const std::string answers = responseInfo(documentId, document); !answers.empty() && !info.deleted) {
        infoLine += " · " + answers;
    }

    auto* page = new GuiPanel(nullptr, -1, 0, 0, 100, 100, kPaneGrey, "", nullptr);
    page->name = "preview_page";
    setPreviewContent(page, 0);
    GuiLabel* title = AddPreviewLabel(page, "preview_title", TitleText(info.title), previewTitleFont(), 30);
    GuiLabel* tags = AddPreviewLabel(page, "preview_tags",
                                     info.tags.empty() ? "Keine Tags" : "Tags: " + JoinTagPaths(info.tags), uiFont, 20);
    GuiLabel* infoLabel = AddPreviewLabel(page, "preview_info", infoLine, uiFont, 20);
    auto* editor = new RichTextEditor(nullptr, -1, 0, 0, 300, 60);
    page->add(editor);
    editor->name = "preview";
    editor->setDocument(content.body);
    content.body = RtDocument();
    editor->setReadOnly(true);
    editor->linksOpenOnClick = true;
    editor->setFitImages(display.fitImages);
    editor->onLink = [this](const RtStyle& link) { linkClicked(link, true); };
    setUpObjects(editor, 0);

    auto* sizer = new GuiBoxSizer(GuiBoxSizer::kColumn, 0);
    const int labelFlags =
        GuiBoxSizer::kBorderLeft | GuiBoxSizer::kBorderRight | GuiBoxSizer::kBorderTop | GuiBoxSizer::kExpand;
    for (GuiLabel* label : {title, tags, infoLabel}) {
        sizer->add(label, 0, labelFlags, 6);
    }
    sizer->add(editor, 1, GuiBoxSizer::kBorderAll | GuiBoxSizer::kExpand, 6);
    page->setSizer(sizer);

    preview.editor = editor;
    preview.documentId = documentId;
    preview.revisionId = info.revision_uuid;
    preview.byOtherAuthor = content.byOtherAuthor;
    preview.pendingReadMark = info.unread && display.readAfterMs != 0 ? documentId : std::string();
    preview.readMarkDeadline = SDL_GetTicks() + Uint32(display.readAfterMs);
    shell.previewPane->invalidateArea();
}

std::string MainWindow::responseInfo(const std::string& documentId, const KbdDocument& document)
{
    std::string text;
    const KbdField* reference = document.findField("$Ref");
    if (reference && !reference->values.empty() && reference->values.front().is_string()) {
        const std::string mainId = reference->values.front().get<std::string>();
        std::string mainTitle = "(Hauptdokument fehlt)";
        for (const KbDocumentInfo& each : allDocuments()) {
            if (each.document_uuid == mainId) {
                mainTitle = TitleText(each.title);
                break;
            }
        }
        text = "Antwort auf: " + mainTitle;
    }
    // Only a document that answers point to needs the set of live documents, which means reading all.
    const bool answered = std::any_of(lists.responseLinks.begin(), lists.responseLinks.end(),
                                      [&](const auto& link) { return link.second == documentId; });
    std::set<std::string> live;
    for (std::size_t i = 0; answered && i < allDocuments().size(); ++i) {
        live.insert(allDocuments()[i].document_uuid);
    }
    int answers = 0;
    for (const auto& [answer, main] : lists.responseLinks) {
        answers += main == documentId && live.count(answer) ? 1 : 0;
    }
    if (answers > 0) {
        text += (text.empty() ? "" : " · ") +
                (answers == 1 ? std::string("1 Antwort") : std::to_string(answers) + " Antworten");
    }
    return text;
}

void MainWindow::updatePreview(const KbdDocument* saved, const KbDocumentInfo* savedRow)
{
    if (!shell.previewPane || !shell.documentList) {
        return;
    }
    const ListEntry* entry = shell.documentList->hasSelection() ? listEntry(shell.documentList->selectedId()) : nullptr;
    if (entry) {
        if (entry->info.document_uuid == preview.documentId && entry->info.revision_uuid == preview.revisionId) {
            return;
        }
        if (saved && savedRow && savedRow->revision_uuid == entry->info.revision_uuid &&
            savedRow->size < kPreviewOnWorkerBytes) {
            // This ID has just written it and read it back.
            PreviewContent content;
            PreviewContentOfSaved(*saved, *savedRow, content);
            showPreviewContent(content);
        } else {
            showPreview(entry->info);
        }
        return;
    }
    if (!preview.placeholder) {
        showPreviewPlaceholder();
    }
}

void MainWindow::clearSelection()
{
    if (!shell.documentList || !shell.documentList->hasSelection()) {
        return;
    }
    shell.documentList->select(-1, false);
    SDL_Log("Auswahl aufgehoben");
    updatePreview();
    requestRedraw();
}

void MainWindow::pollReadMark()
{
    if (preview.pendingReadMark.empty() || Sint32(SDL_GetTicks() - preview.readMarkDeadline) < 0) {
        return;
    }
    // The base's writes are held while another connection prunes it; the mark waits for the end.
    if (db.knowledgeBase && db.knowledgeBase->writesHeld()) {
        return;
    }
    const std::string documentId = std::move(preview.pendingReadMark);
    preview.pendingReadMark.clear();
    if (documentId != preview.documentId) {
        return;
    }
    SDL_Log("Gelesen (Vorschau): %s", listTitle(documentId).c_str());
    setReadMarks({documentId}, true);
}

void MainWindow::cancelReadMark(const std::string& documentUuid)
{
    if (documentUuid.empty() || preview.pendingReadMark == documentUuid) {
        preview.pendingReadMark.clear();
    }
}
