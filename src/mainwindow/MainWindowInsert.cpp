// Files and pasted images entering a document: each becomes a blob of the open database at once
// (before the document is saved) and the editor gets an image or attachment object that refers to it.
// Every refusal is a message box titled "Nicht eingefügt"; with several files the first refusal stops
// the rest and what was inserted before it stays.
// State: owns preview; reads config, db.
#include "mainwindow/MainWindow.h"

#include "core/Paths.h"
#include "gui/FilePlaces.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiWindow.h"
#include "gui/ImageHeader.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "model/Attachments.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtObjects.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

using namespace zumbra;

namespace {

// The in-memory stream the PNG encoder writes into; it grows with every write.
struct GrowingBuffer
{
    std::string bytes;
    Sint64 position = 0;
};

GrowingBuffer& BufferOf(SDL_RWops* stream)
{
    return *static_cast<GrowingBuffer*>(stream->hidden.unknown.data1);
}

Sint64 BufferSize(SDL_RWops* stream)
{
    return Sint64(BufferOf(stream).bytes.size());
}

Sint64 BufferSeek(SDL_RWops* stream, Sint64 offset, int whence)
{
    GrowingBuffer& buffer = BufferOf(stream);
    const Sint64 from = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? buffer.position
                                                : Sint64(buffer.bytes.size());
    if (from + offset < 0) {
        return SDL_SetError("Position vor dem Anfang");
    }
    buffer.position = from + offset;
    return buffer.position;
}

size_t BufferRead(SDL_RWops*, void*, size_t, size_t)
{
    return 0;
}

size_t BufferWrite(SDL_RWops* stream, const void* data, size_t size, size_t count)
{
    GrowingBuffer& buffer = BufferOf(stream);
    const std::size_t length = size * count;
    const std::size_t end = std::size_t(buffer.position) + length;
    if (end > buffer.bytes.size()) {
        buffer.bytes.resize(end);
    }
    std::memcpy(buffer.bytes.data() + buffer.position, data, length);
    buffer.position = Sint64(end);
    return count;
}

int BufferClose(SDL_RWops* stream)
{
    SDL_FreeRW(stream);
    return 0;
}

std::string PastedImageName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    return std::string("Bild ") + text + ".png";
}

// Bytes of a file's start that hold the header of any image worth showing (metadata before a JPEG's
// frame header included).
constexpr std::size_t kImageHeaderBytes = std::size_t(4) << 20;

// Whether the file is an image the program shows: one within the pixel budget decodes, and one
// beyond it is an image shown as a placeholder, never decoded just to find out.
bool IsShowableImageFile(const std::string& path)
{
    std::unique_ptr<SDL_RWops, decltype(&SDL_RWclose)> file(SDL_RWFromFile(path.c_str(), "rb"), &SDL_RWclose);
    if (!file) {
        return false;
    }
    std::vector<uint8_t> start(kImageHeaderBytes);
    start.resize(SDL_RWread(file.get(), start.data(), 1, start.size()));
    ImageHeader header;
    if (!ReadImageHeader(start.data(), start.size(), header)) {
        return false;
    }
    if (header.kind != ImageKind::Svg && header.pixels() > kImagePixelBudget) {
        return true;
    }
    if (SDL_RWseek(file.get(), 0, RW_SEEK_SET) != 0) {
        return false;
    }
    if (header.kind == ImageKind::Svg) {
        // A drawing is rendered from its bytes as the document will render it.
        const Sint64 size = SDL_RWsize(file.get());
        if (size <= 0 || size > INT32_MAX) {
            return false;
        }
        std::vector<uint8_t> drawing(static_cast<std::size_t>(size));
        drawing.resize(SDL_RWread(file.get(), drawing.data(), 1, drawing.size()));
        std::string error;
        std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> trial(
            DecodeImage(drawing.data(), drawing.size(), header, error), &SDL_FreeSurface);
        return trial != nullptr;
    }
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> trial(IMG_Load_RW(file.get(), 0), &SDL_FreeSurface);
    return trial != nullptr;
}

std::string Quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

} // namespace

bool MainWindow::loadAttachmentFile(const std::string& path, int mode, RtBlock& block)
{
    if (!db.knowledgeBase) {
        return false;
    }
    const std::string name = FileBaseName(path);
    const std::int64_t size = FileSize(path);
    if (size < 0) {
        ShowError("Nicht eingefügt", Quoted(name) + " ist keine lesbare Datei (Ordner lassen sich nicht anhängen).");
        return false;
    }
    if (size > kMaxBlobBytes) {
        ShowError("Nicht eingefügt", Quoted(name) + " ist größer als " + SizeText(kMaxBlobBytes) + ".");
        return false;
    }
    const std::string mimeType = MimeTypeForFile(path);
    bool image = false;
    if (mode == 1 || (mode == 0 && IsImageMimeType(mimeType))) {
        image = IsShowableImageFile(path);
    }
    if (mode == 1 && !image) {
        ShowError("Nicht eingefügt", Quoted(name) +
                                         " ist kein Bild, das Tovix zeigen kann (PNG, JPEG, GIF, BMP, SVG). Als Anhang "
                                         "geht es über Einfügen > Anhang.");
        return false;
    }
    std::string blobId;
    std::string error;
    if (!db.knowledgeBase->importBlobFile(path, blobId, error)) {
        ShowError("Nicht eingefügt", error);
        return false;
    }
    block = image ? MakeImageBlock(blobId, name, mimeType) : MakeAttachmentBlock(blobId, name, mimeType, size);
    return true;
}

bool MainWindow::insertFile(OpenDocument& document, const std::string& path, int mode)
{
    RichTextEditor* editor = document.editor;
    if (!db.knowledgeBase || document.readOnly || !editor) {
        return false;
    }
    RtBlock block;
    if (!loadAttachmentFile(path, mode, block)) {
        return false;
    }
    editor->insertObject(ObjectBlockText(block), DescribeObject(block));
    const char* what = block.type == RtBlock::kImage ? "Bild" : "Anhang";
    SDL_Log("%s eingefügt: %s (%s)", what, block.filename.c_str(), block.blob.c_str());
    setStatus(std::string(what) + " eingefügt: " + block.filename);
    return true;
}

bool MainWindow::insertPastedFiles(int windowNumber, const std::vector<std::string>& paths)
{
    OpenDocument* document = documentByNumber(windowNumber);
    for (const std::string& path : paths) {
        SDL_Log("Eingefügt aus der Zwischenablage: %s", path.c_str());
        if (!document || !insertFile(*document, path, 0)) {
            break;
        }
    }
    requestRedraw();
    return true;
}

void MainWindow::dropFilesOnDocument(OpenDocument& document, const std::vector<std::string>& paths)
{
    if (document.readOnly) {
        setStatus("Dieses Dokument ist nur lesbar");
        return;
    }
    RichTextEditor* editor = document.editor;
    const GuiWindow* root = document.window->root.get();
    if (editor && editor->contains(root->dropX, root->dropY)) {
        editor->moveCaretToPoint(root->dropX, root->dropY);
    }
    for (const std::string& path : paths) {
        if (!insertFile(document, path, 0)) {
            break;
        }
    }
    SDL_RaiseWindow(document.window->sdlWindow.get());
    if (editor) {
        document.window->root->setFocus(editor);
    }
    requestRedraw();
}

bool MainWindow::storePastedImage(SDL_Surface* image, RtBlock& block)
{
    if (!db.knowledgeBase) {
        return false;
    }
    GrowingBuffer buffer;
    SDL_RWops* stream = SDL_AllocRW();
    bool encoded = false;
    if (stream) {
        stream->size = BufferSize;
        stream->seek = BufferSeek;
        stream->read = BufferRead;
        stream->write = BufferWrite;
        stream->close = BufferClose;
        stream->hidden.unknown.data1 = &buffer;
        encoded = IMG_SavePNG_RW(image, stream, 0) == 0 && !buffer.bytes.empty();
        SDL_FreeRW(stream);
    }
    if (!encoded) {
        ShowError("Bild nicht eingefügt", std::string("PNG nicht erzeugt: ") + SDL_GetError());
        return false;
    }
    std::string blobId;
    std::string error;
    if (!db.knowledgeBase->putBlob(buffer.bytes, blobId, error)) {
        ShowError("Bild nicht eingefügt", error);
        return false;
    }
    block = MakeImageBlock(blobId, PastedImageName(), "image/png");
    return true;
}

bool MainWindow::pastedImageObject(SDL_Surface* image, std::string& objectJson, std::string& description)
{
    RtBlock block;
    if (!storePastedImage(image, block)) {
        return false;
    }
    objectJson = ObjectBlockText(block);
    description = DescribeObject(block);
    SDL_Log("Bild aus der Zwischenablage eingefügt: %dx%d, %s", image->w, image->h, block.blob.c_str());
    setStatus("Bild aus der Zwischenablage eingefügt");
    return true;
}

void MainWindow::askInsertFile(OpenDocument& document, DialogKind kind)
{
    if (document.readOnly) {
        setStatus("Dieses Dokument ist nur lesbar");
        return;
    }
    const std::string start = !config.fileDialogFolder.empty() ? config.fileDialogFolder : HomeFolder();
    const bool image = kind == DialogKind::InsertImage;
    const std::vector<std::string> filters =
        image ? std::vector<std::string>{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".svg"} : std::vector<std::string>{};
    auto* dialog =
        ShowAppDialog<GuiOpenFileDialog>(image ? "Bild einfügen" : "Anhang einfügen", 640, 460, [&](AppWindow* made) {
            return new GuiOpenFileDialog(made, -1, 0, 0, 640, 460, SDL_Color{200, 200, 200, 255}, start, filters);
        });
    if (!dialog) {
        return;
    }
    preview.insertWindowNumber = document.windowNumber;
    awaitDialog(kind, dialog);
}

void MainWindow::insertFileClosed(GuiWindow* dialog, DialogKind kind, int result)
{
    const int windowNumber = preview.insertWindowNumber;
    preview.insertWindowNumber = 0;
    if (result != kResultOk) {
        return;
    }
    auto* chooser = static_cast<GuiOpenFileDialog*>(dialog);
    config.fileDialogFolder = chooser->folder;
    OpenDocument* document = documentByNumber(windowNumber);
    if (!document) {
        return;
    }
    insertFile(*document, chooser->chosenPath, kind == DialogKind::InsertImage ? 1 : 2);
    SDL_RaiseWindow(document->window->sdlWindow.get());
    if (RichTextEditor* editor = document->editor) {
        document->window->root->setFocus(editor);
    }
    requestRedraw();
}
