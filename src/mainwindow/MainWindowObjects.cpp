// Embedded images and attachments as a document window sees them: the editor's object hooks (the
// editor knows nothing of databases or files, so the main window lends it that knowledge), the image
// hook that reads and decodes a blob (a large one on the decode worker), and the page's list of images
// and attachments with its show/hide switch, which is one setting for every open window.
// State: owns nothing; reads config, db, documents.
#include "mainwindow/MainWindow.h"

#include "core/SettingsKeys.h"
#include "gui/GuiButton.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "gui/ImageHeader.h"
#include "model/Attachments.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zumbra;

namespace {

// From this many pixels on a decode takes longer than a frame may, and runs on the worker.
constexpr uint64_t kDecodeLaterPixels = 1000 * 1000;

// Reads an embedded image's blob and decodes it, or, when its header promises a long decode, hands the
// decode over for a worker. The document may come from anyone by replication: the image is sized from
// its header first, and one too large to decode stands as a placeholder with its name and size.
bool LoadImageFromBase(KnowledgeBase* kb, TTF_Font* font, const std::string& objectJson, RtImageLoad& load)
{
    RtBlock block;
    // Without a base, with JSON that does not parse, or with an object that is not an image,
    // nothing is loaded and the caller gets false.
    if (!kb || !ParseObjectBlock(objectJson, block) || block.type != RtBlock::kImage) {
        return false;
    }
    std::string data;
    std::string error;
    if (!kb->readBlob(block.blob, data, error)) {
        SDL_Log("Bild %s nicht gelesen: %s", block.filename.c_str(), error.c_str());
        return false;
    }
    // 0 stands for a size the block does not give.
    load.requestedWidth = block.width.value_or(0);
    load.requestedHeight = block.height.value_or(0);
    ImageHeader header;
    // Only an image whose header could be read, that is not an SVG and that lies between the two
    // limits is handed over. At 1000 x 1000 pixels the limit of 1,000,000 is reached and the
    // decode is left for later; 999 x 1000 is still decoded here. An image above the budget also
    // takes the path below, where it ends as a placeholder.
    if (ReadImageHeader(reinterpret_cast<const uint8_t*>(data.data()), data.size(), header) &&
        header.kind != ImageKind::Svg && header.pixels() >= kDecodeLaterPixels &&
        header.pixels() <= kImagePixelBudget) {
        load.width = int(header.width);
        load.height = int(header.height);
        // The closure takes the bytes and the file name with it and touches neither the base nor
        // the font, so it can run on another thread after this function has returned. From here on
        // data is moved from, so this branch must return without reading it again.
        load.decode = [data = std::move(data), name = block.filename]() -> SDL_Surface* {
            ImageHeader decodedHeader;
            std::string reason;
            SDL_Surface* image =
                DecodeImage(reinterpret_cast<const uint8_t*>(data.data()), data.size(), decodedHeader, reason);
            if (!image) {
                SDL_Log("Bild %s nicht angezeigt: %s", name.c_str(), reason.c_str());
            }
            return image;
        };
        return true;
    }
    std::string reason;
    load.now = DecodeImage(reinterpret_cast<const uint8_t*>(data.data()), data.size(), header, reason);
    if (load.now) {
        return true;
    }
    SDL_Log("Bild %s nicht angezeigt: %s", block.filename.c_str(), reason.c_str());
    // Only an image of a known kind that exceeds the pixel budget gets a placeholder. Any other
    // failed decode, such as damaged bytes, counts as not loaded.
    if (header.kind == ImageKind::Unknown || header.pixels() <= kImagePixelBudget) {
        return false;
    }
    load.now = MakeImagePlaceholder(block.filename, ImageSizeText(header) + ", zu groß zum Anzeigen", font);
    // The size in the block was meant for the picture, so it is dropped lest the placeholder be
    // shown at that size.
    load.requestedWidth = 0;
    load.requestedHeight = 0;
    return load.now != nullptr;
}

} // namespace

// With a null document, as the preview passes it, the editor gets only the hooks for showing,
// opening and dragging objects. The hooks that store images or insert files need an open document
// and stay unset.
void MainWindow::setUpObjects(RichTextEditor* editor, OpenDocument* document)
{
    if (!editor) {
        return;
    }
    editor->onLoadImage = [this](const std::string& objectJson, int& width, int& height) {
        return loadImage(objectJson, width, height);
    };
    // The base is looked up at each call, not captured, so the hook follows a change of base and
    // fails quietly while none is open.
    editor->onLoadImageLater = [this](const std::string& objectJson, RtImageLoad& load) {
        return LoadImageFromBase(db.knowledgeBase.get(), uiFont, objectJson, load);
    };
    // The hooks keep the window number instead of the document pointer, so none of them holds a
    // pointer to a document that may have been closed. 0 stands for no document window.
    const int number = document ? document->windowNumber : 0;
    editor->onOpenObject = [this, number](const std::string& objectJson) { openAttachment(objectJson, number); };
    editor->onDragObject = [this, number](const std::string& objectJson) { dragOutObject(objectJson, number); };
    if (!document) {
        return;
    }
    editor->onStoreImage = [this, number](SDL_Surface* image, std::string& objectJson, std::string& description) {
        return pastedImageObject(image, objectJson, description, number);
    };
    editor->onInsertFiles = [this, number](const std::vector<std::string>& paths) {
        return insertPastedFiles(number, paths);
    };
    editor->onPasteRefused = [this](const std::string& reason) { setStatus("Nicht eingefügt: " + reason); };
}

// Loads the image completely before returning: a decode that was handed over runs right here on
// the calling thread. When the load itself fails, width and height stay untouched.
SDL_Surface* MainWindow::loadImage(const std::string& objectJson, int& width, int& height)
{
    RtImageLoad load;
    if (!LoadImageFromBase(db.knowledgeBase.get(), uiFont, objectJson, load)) {
        return nullptr;
    }
    width = load.requestedWidth;
    height = load.requestedHeight;
    // After a successful load either the finished surface or the decode closure is set. The
    // closure may still return null, after logging the reason.
    return load.now ? load.now : load.decode();
}

// Must run before fillAttachmentList, which does nothing until the section has its list and
// editor.
void MainWindow::addAttachmentList(GuiPanel* page, GuiBoxSizer* sizer, AttachmentsSection& section,
                                   RichTextEditor* editor)
{
    section.page = page;
    section.editor = editor;
    auto* list = new GuiTreeListCtrl(nullptr, -1, 0, 0, 300, 120, SDL_Color{255, 255, 255, 255}, uiFont);
    page->add(list);
    list->name = "attachments";
    list->addColumn("Name", 300);
    list->addColumn("Art", 190);
    list->addColumn("Größe", 90);
    list->tooltip = "Doppelklick öffnet, Rechtsklick: Speichern unter, Im Text zeigen";
    section.list = list;
    sizer->add(list, 0, GuiBoxSizer::kBorderLeft | GuiBoxSizer::kBorderRight | GuiBoxSizer::kExpand, 6);
}

// Rebuilds the rows only when the JSON of the document's objects differs from the last fill. The
// sizes of images come from the base and are not part of that key, so a change there alone shows
// only with force.
void MainWindow::fillAttachmentList(AttachmentsSection& section, bool force)
{
    if (!section.list || !section.editor) {
        return;
    }
    std::vector<EmbeddedObject> objects = RtDocumentObjects(section.editor->document);
    std::string key;
    for (const EmbeddedObject& object : objects) {
        key += object.json + "\n";
    }
    if (!force && key == section.objectsKey) {
        return;
    }
    section.objectsKey = std::move(key);
    section.objects = std::move(objects);
    section.list->clear();
    for (std::size_t i = 0; i < section.objects.size(); ++i) {
        const RtBlock& block = section.objects[i].block;
        // -1 means that no size is known and shows as "fehlt"; a size of 0 is shown as a size. An
        // attachment brings its size in its block, an image's is asked from the base, and a
        // failure there costs only the size, not the row.
        std::int64_t size = -1;
        if (block.type == RtBlock::kAttachment) {
            size = block.size;
        } else if (db.knowledgeBase) {
            try {
                size = db.knowledgeBase->blobSize(block.blob);
            } catch (const std::exception& error) {
                SDL_Log("Größe von %s nicht lesbar: %s", block.filename.c_str(), error.what());
            }
        }
        const std::string kind =
            std::string(block.type == RtBlock::kImage ? "Bild" : "Anhang") + " (" + block.mime_type + ")";
        // The row's id is the index into section.objects, through which attachmentListEvent finds
        // the object again, so rows and objects must be replaced together.
        section.list->addItem(-1, int(i), {block.filename, kind, size < 0 ? std::string("fehlt") : SizeText(size)});
    }
    updateAttachmentsSection(section);
}

// Brings the toggle and the layout in line with the object count and the setting. With two objects
// and the setting off, the toggle reads "Anhänge (2)", is not pressed, and the list has height 0.
void MainWindow::updateAttachmentsSection(AttachmentsSection& section)
{
    if (!section.list) {
        return;
    }
    const bool visible = !section.objects.empty() && config.showAttachments;
    if (section.toggle) {
        section.toggle->label = "Anhänge (" + std::to_string(section.objects.size()) + ")";
        section.toggle->state = config.showAttachments;
        section.toggle->invalidate();
    }
    // Height 0 is what hides the list, and attachmentListEvent reads it as hidden.
    section.list->height = visible ? 120 : 0;
    if (section.editor) {
        // Gives the layout below the same starting height each time, whatever the editor's height
        // was before.
        section.editor->height = 80;
    }
    if (section.page) {
        section.page->applySizer();
    }
    requestRedraw();
}

void MainWindow::setAttachmentsVisible(bool on)
{
    // Set before the loop, because updateAttachmentsSection reads the setting from here.
    config.showAttachments = on;
    SDL_Log("Liste Anhänge %s", on ? "eingeblendet" : "ausgeblendet");
    config.settings.set(kSectionWindow, "Attachments", on ? "1" : "0");
    saveSettings();
    for (const std::unique_ptr<OpenDocument>& document : documents.open) {
        updateAttachmentsSection(document->attachments);
    }
}

// Finds the section a widget belongs to: the toggle itself, or the list and anything nested in it,
// found by walking up the parents.
MainWindow::AttachmentsSection* MainWindow::attachmentsAt(const AppWindow* window, const GuiObject* widget)
{
    if (!widget) {
        return nullptr;
    }
    OpenDocument* document = documentOfWindow(window);
    if (!document || !document->attachments.list) {
        return nullptr;
    }
    AttachmentsSection& section = document->attachments;
    if (widget == section.toggle) {
        return &section;
    }
    for (const GuiObject* each = widget; each; each = each->parent) {
        if (each == section.list) {
            return &section;
        }
    }
    return nullptr;
}

// Only Enter with the focus in the section returns true, even when no row is current. Mouse events
// return false even when they opened an object or started a drag.
bool MainWindow::attachmentListEvent(AppWindow* window, OpenDocument& document, const SDL_Event& sdl)
{
    AttachmentsSection& section = document.attachments;
    if (!section.list || section.list->height <= 0) {
        return false;
    }
    // Maps a row to its object through the item's id; null for row -1, a row without an item or an
    // id outside the objects.
    const auto objectOfRow = [&section](int row) -> const EmbeddedObject* {
        const GuiTreeListCtrl::Item* item = row >= 0 ? section.list->item(row) : nullptr;
        return item && item->id >= 0 && item->id < int(section.objects.size()) ? &section.objects[std::size_t(item->id)]
                                                                               : nullptr;
    };
    switch (sdl.type) {
    case SDL_KEYDOWN:
        if ((sdl.key.keysym.sym == SDLK_RETURN || sdl.key.keysym.sym == SDLK_KP_ENTER) &&
            attachmentsAt(window, window->root->focus) == &section) {
            if (const EmbeddedObject* object = objectOfRow(section.list->currentIndex())) {
                openAttachment(object->json, document.windowNumber);
            }
            return true;
        }
        return false;
    case SDL_MOUSEBUTTONDOWN: {
        if (sdl.button.button != SDL_BUTTON_LEFT || !section.list->contains(sdl.button.x, sdl.button.y)) {
            return false;
        }
        const int row = section.list->itemAt(sdl.button.x, sdl.button.y);
        // SDL counts clicks without knowing rows, so the press before must have hit the same row.
        // If the list scrolled in between and the second press lands on row 3 instead of 2, it
        // counts as a first click.
        if (sdl.button.clicks > 1 && row >= 0 && row == section.clickRow) {
            // Cleared so that a third quick click does not open the object again, and so that
            // moving the mouse with the button still down does not start a drag.
            section.clickRow = -1;
            section.pressRow = -1;
            if (const EmbeddedObject* object = objectOfRow(row)) {
                openAttachment(object->json, document.windowNumber);
            }
            return false;
        }
        section.clickRow = row;
        section.pressRow = row;
        section.pressX = sdl.button.x;
        section.pressY = sdl.button.y;
        return false;
    }
    case SDL_MOUSEMOTION:
        // A drag starts once the pointer is more than 5 pixels from the press on either axis: from
        // (100, 40), moving to (105, 45) does nothing, (106, 40) starts it. The button state is
        // checked too, in case the release was not seen here.
        if (section.pressRow >= 0 && (sdl.motion.state & SDL_BUTTON_LMASK) &&
            (std::abs(sdl.motion.x - section.pressX) > 5 || std::abs(sdl.motion.y - section.pressY) > 5)) {
            const EmbeddedObject* object = objectOfRow(section.pressRow);
            // Cleared before the drag starts, so one press leads to at most one drag.
            section.pressRow = -1;
            if (object) {
                dragOutObject(object->json, document.windowNumber);
            }
        }
        return false;
    case SDL_MOUSEBUTTONUP:
        // Only the pending drag ends here; clickRow stays, since the second press of a double
        // click is compared with it.
        section.pressRow = -1;
        return false;
    default:
        return false;
    }
}
