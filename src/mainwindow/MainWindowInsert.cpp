// Files and pasted images entering a document: each becomes a blob of the open database at once
// (before the document is saved) and the editor gets an image or attachment object that refers to it.
// Every refusal is a message box titled "Nicht eingefügt"; with several files the first refusal stops
// the rest and what was inserted before it stays. Many files go in slices of the frame behind a
// progress note that can stop them, and into the editor as one edit. What a window stored and no
// revision took is deleted when the window closes.
// State: owns preview; reads config, db, documents.
#include "mainwindow/MainWindow.h"

#include "core/Paths.h"
#include "core/TestHooks.h"
#include "gui/FilePlaces.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiWindow.h"
#include "gui/ImageHeader.h"
#include "mainwindow/AppDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/ProgressDialog.h"
#include "model/Attachments.h"
#include "model/KbdDocument.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtBodyConversion.h"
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
    // bytes holds the encoded output so far; its size is what BufferSize reports as the length of
    // the stream.
    std::string bytes;
    // Write offset into bytes. BufferSeek keeps it from going below 0, but it may lie beyond the
    // end until the next write fills the gap.
    Sint64 position = 0;
};

// Gets back the buffer that storePastedImage hung on the stream's data1 pointer. The stream does
// not own it, so the GrowingBuffer has to outlive the stream.
GrowingBuffer& BufferOf(SDL_RWops* stream)
{
    return *static_cast<GrowingBuffer*>(stream->hidden.unknown.data1);
}

Sint64 BufferSize(SDL_RWops* stream)
{
    return Sint64(BufferOf(stream).bytes.size());
}

// Moves the write position and returns it, as SDL expects of a seek callback. With 100 bytes
// written, RW_SEEK_END and offset -10 give position 90. A target past the end is accepted and
// leaves the size as it is.
Sint64 BufferSeek(SDL_RWops* stream, Sint64 offset, int whence)
{
    GrowingBuffer& buffer = BufferOf(stream);
    const Sint64 from = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? buffer.position
                                                : Sint64(buffer.bytes.size());
    // A negative position would turn into a huge index in BufferWrite. SDL_SetError returns -1,
    // which is also the failure value of a seek.
    if (from + offset < 0) {
        return SDL_SetError("Position vor dem Anfang");
    }
    buffer.position = from + offset;
    return buffer.position;
}

// The stream is for writing, so a read delivers zero objects.
size_t BufferRead(SDL_RWops*, void*, size_t, size_t)
{
    return 0;
}

// Overwrites what lies under the position and grows the buffer just as far as needed. With 100
// bytes and position 90, a write of 20 makes end 110 and resizes to 110; at position 10 the same
// write ends at 30 and the size stays 100.
size_t BufferWrite(SDL_RWops* stream, const void* data, size_t size, size_t count)
{
    GrowingBuffer& buffer = BufferOf(stream);
    const std::size_t length = size * count;
    const std::size_t end = std::size_t(buffer.position) + length;
    if (end > buffer.bytes.size()) {
        // resize fills new bytes with zeros, so a gap left by a seek past the end reads as zeros.
        // It has to come before memcpy, which needs the room and a data pointer that is still
        // valid.
        buffer.bytes.resize(end);
    }
    std::memcpy(buffer.bytes.data() + buffer.position, data, length);
    buffer.position = Sint64(end);
    // SDL counts written objects here, not bytes.
    return count;
}

int BufferClose(SDL_RWops* stream)
{
    SDL_FreeRW(stream);
    return 0;
}

// Names a pasted image after the local time to the second. Hyphens separate the time parts because
// a colon is not allowed in file names everywhere. Two images pasted within one second share a
// name; the block tells them apart by blob ID.
std::string PastedImageName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    // The formatted time takes 19 characters and a terminator, so 32 is enough.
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
    // The deleter closes the file on each return below.
    std::unique_ptr<SDL_RWops, decltype(&SDL_RWclose)> file(SDL_RWFromFile(path.c_str(), "rb"), &SDL_RWclose);
    if (!file) {
        return false;
    }
    std::vector<uint8_t> start(kImageHeaderBytes);
    // Cuts the buffer to what was really read, so a file of 10 KB is parsed as 10 KB and not as 4
    // MB with zeros behind it. An empty or unreadable file leaves zero bytes for the header check.
    start.resize(SDL_RWread(file.get(), start.data(), 1, start.size()));
    ImageHeader header;
    if (!ReadImageHeader(start.data(), start.size(), header)) {
        return false;
    }
    // SVG is left out of the budget test and has to pass the trial rendering below whatever size
    // its header gives.
    if (header.kind != ImageKind::Svg && header.pixels() > kImagePixelBudget) {
        return true;
    }
    // Reading the header moved the position; both decoding paths need the file from its first
    // byte.
    if (SDL_RWseek(file.get(), 0, RW_SEEK_SET) != 0) {
        return false;
    }
    if (header.kind == ImageKind::Svg) {
        // A drawing is rendered from its bytes as the document will render it.
        const Sint64 size = SDL_RWsize(file.get());
        // SDL_RWsize gives a negative value when the size is unknown, and that must not reach the
        // vector's size as a huge unsigned number.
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
    // The 0 tells SDL_image not to close the stream, because the smart pointer does that. A second
    // close would free it twice.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> trial(IMG_Load_RW(file.get(), 0), &SDL_FreeSurface);
    return trial != nullptr;
}

std::string Quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

// Files are stored for this long in the frame that asked for them; only work beyond it gets the
// progress note, and from then on each frame stores for a slice.
constexpr Uint32 kFirstSliceMs = 1000;
// Budget of one pollFileInsert call. It is checked between files, so one big file can take longer
// than this.
constexpr Uint32 kSliceMs = 50;

// done is the job's next index, which equals the number of files stored: after three of ten it
// reads "3 von 10 Dateien gespeichert".
std::string InsertProgressText(std::size_t done, std::size_t total)
{
    return std::to_string(done) + " von " + std::to_string(total) + " Dateien gespeichert";
}

} // namespace

// Wraps storeAttachmentFile for a single file and shows its refusal at once. Without an open
// database the refusal is empty, and the call fails without a message.
bool MainWindow::loadAttachmentFile(const std::string& path, int mode, RtBlock& block)
{
    std::string refusal;
    if (!storeAttachmentFile(path, mode, block, refusal)) {
        if (!refusal.empty()) {
            ShowError("Nicht eingefügt", refusal);
        }
        return false;
    }
    return true;
}

// Checks a file, stores it as a blob and describes it in block, without any message box, so that a
// batch can close its progress note before it reports. Mode 0 decides by content, mode 1 insists
// on an image, and another value such as 2 makes an attachment even of a picture. block is written
// only on success.
bool MainWindow::storeAttachmentFile(const std::string& path, int mode, RtBlock& block, std::string& refusal)
{
    refusal.clear();
    if (!db.knowledgeBase) {
        return false;
    }
    const std::string name = FileBaseName(path);
    const std::int64_t size = FileSize(path);
    if (size < 0) {
        refusal = Quoted(name) + " ist keine lesbare Datei (Ordner lassen sich nicht anhängen).";
        return false;
    }
    // Tested before the import, so an oversized file is turned down without being read. A file of
    // exactly kMaxBlobBytes passes.
    if (size > kMaxBlobBytes) {
        refusal = Quoted(name) + " ist größer als " + SizeText(kMaxBlobBytes) + ".";
        return false;
    }
    const std::string mimeType = MimeTypeForFile(path);
    bool image = false;
    // In mode 0 the MIME type is a cheap first filter, and the trial decode runs just for likely
    // images. A damaged PNG therefore becomes an attachment in mode 0, while mode 1 refuses it
    // below.
    if (mode == 1 || (mode == 0 && IsImageMimeType(mimeType))) {
        image = IsShowableImageFile(path);
    }
    if (mode == 1 && !image) {
        refusal = Quoted(name) +
                  " ist kein Bild, das Tovix zeigen kann (PNG, JPEG, GIF, BMP, SVG). Als Anhang geht es über "
                  "Einfügen > Anhang.";
        return false;
    }
    TestHooks& hooks = ActiveTestHooks();
    WaitForDelayHook(hooks.fileStoreDelayMs, hooks.fileStoresDelayed);
    std::string blobId;
    // The store gets refusal as its error text, so its reason reaches the same message box as the
    // refusals above.
    if (!db.knowledgeBase->importBlobFile(path, blobId, refusal)) {
        return false;
    }
    block = image ? MakeImageBlock(blobId, name, mimeType) : MakeAttachmentBlock(blobId, name, mimeType, size);
    return true;
}

// Inserts one chosen file right away, without the sliced job of startFileInsert. It returns false
// if there is no database or editor, the document is read-only, or the file was refused.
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
    // Recorded before the editor gets the object: dropUnsavedBlobs deletes from this set when the
    // window closes, and removeUnneededBlobs spares what other windows have in theirs.
    document.insertedBlobs.insert(block.blob);
    editor->insertObject(ObjectBlockText(block), DescribeObject(block));
    const char* what = block.type == RtBlock::kImage ? "Bild" : "Anhang";
    SDL_Log("%s eingefügt: %s (%s)", what, block.filename.c_str(), block.blob.c_str());
    setStatus(std::string(what) + " eingefügt: " + block.filename);
    return true;
}

// Takes the window by number, so a window closed in the meantime is simply not found. The result
// is true even then, and also when startFileInsert turns the paste down.
bool MainWindow::insertPastedFiles(int windowNumber, const std::vector<std::string>& paths)
{
    if (OpenDocument* document = documentByNumber(windowNumber)) {
        startFileInsert(*document, paths, true);
    }
    requestRedraw();
    return true;
}

// Starts the single insert job and stores files for up to a second before a progress note appears.
// A small batch is finished inside this call and shows no note.
void MainWindow::startFileInsert(OpenDocument& document, const std::vector<std::string>& paths, bool fromClipboard)
{
    // A window number other than 0 means the job slot is taken. A second batch is refused, not
    // queued, because it would overwrite the paths and stored files of the first.
    if (preview.fileInsert.windowNumber != 0) {
        setStatus("Es werden noch Dateien eingefügt");
        return;
    }
    if (!db.knowledgeBase || document.readOnly || !document.editor || paths.empty()) {
        return;
    }
    // A reference to the member, not a copy: when continueFileInsert finishes or cancels the job
    // it resets this slot, and the test after the call sees window number 0.
    PreviewState::FileInsert& job = preview.fileInsert;
    job = PreviewState::FileInsert();
    job.windowNumber = document.windowNumber;
    job.paths = paths;
    job.fromClipboard = fromClipboard;
    job.started = SDL_GetTicks();
    continueFileInsert(kFirstSliceMs);
    if (job.windowNumber != 0) {
        job.shown = ShowProgressDialog("Dateien einfügen", InsertProgressText(job.next, job.paths.size()));
        awaitDialog(DialogKind::InsertProgress, job.shown);
    }
}

// Stores one more slice of a running job and updates the note; with no job it does nothing. The
// job is tested again after the slice, since the slice may have ended it and taken the note with
// it.
void MainWindow::pollFileInsert()
{
    PreviewState::FileInsert& job = preview.fileInsert;
    if (job.windowNumber == 0) {
        return;
    }
    continueFileInsert(kSliceMs);
    if (job.windowNumber != 0 && job.shown) {
        job.shown->setText(InsertProgressText(job.next, job.paths.size()));
    }
}

// Stores files until the budget is used up, the list ends or a file is refused. The objects are
// only collected here; finishFileInsert hands them to the editor together.
void MainWindow::continueFileInsert(Uint32 budgetMs)
{
    PreviewState::FileInsert& job = preview.fileInsert;
    // Looked up again for each slice, because the window or the database may have been closed
    // between two frames. The job is then cancelled and its blobs are cleaned up.
    OpenDocument* document = documentByNumber(job.windowNumber);
    if (!document || !db.knowledgeBase) {
        cancelFileInsert();
        return;
    }
    const Uint32 start = SDL_GetTicks();
    while (job.next < job.paths.size()) {
        const std::string& path = job.paths[job.next];
        if (job.fromClipboard) {
            SDL_Log("Eingefügt aus der Zwischenablage: %s", path.c_str());
        }
        RtBlock block;
        std::string refusal;
        if (!storeAttachmentFile(path, 0, block, refusal)) {
            // The first refusal ends the batch, yet finishFileInsert still inserts the files
            // stored before it. This call resets the job, so job and path must not be used after
            // it.
            finishFileInsert(refusal);
            return;
        }
        ++job.next;
        // Entered as soon as the file is stored, not when the job ends, so that a cleanup for
        // another window in between leaves the blob alone.
        document->insertedBlobs.insert(block.blob);
        job.stored.push_back(PreviewState::StoredFile{ObjectBlockText(block), DescribeObject(block), block.blob,
                                                      block.filename, block.type == RtBlock::kImage});
        // Tested after storing, so each slice gets at least one file done. With a budget of 50 ms
        // and files of 20 ms it stops after the third, at 60 ms. After the last file it does not
        // pause but falls through to the finish. The unsigned difference stays right when the tick
        // counter wraps.
        if (SDL_GetTicks() - start >= budgetMs && job.next < job.paths.size()) {
            return;
        }
    }
    finishFileInsert(std::string());
}

// Ends a job normally or after a refusal: closes the note, inserts what was stored and then shows
// the refusal, if there is one.
void MainWindow::finishFileInsert(const std::string& refusal)
{
    // The slot is emptied before the note closes. If closing it leads to cancelFileInsert, that
    // finds window number 0 and returns, instead of deleting the blobs about to be inserted.
    PreviewState::FileInsert job = std::move(preview.fileInsert);
    preview.fileInsert = PreviewState::FileInsert();
    if (job.shown) {
        // The job is over, so the note's result stops nothing.
        job.shown->endModal(kResultOk);
    }
    OpenDocument* document = documentByNumber(job.windowNumber);
    if (document && document->editor && !job.stored.empty()) {
        std::vector<std::pair<std::string, std::string>> objects;
        objects.reserve(job.stored.size());
        for (const PreviewState::StoredFile& file : job.stored) {
            objects.emplace_back(file.objectJson, file.description);
            SDL_Log("%s eingefügt: %s (%s)", file.image ? "Bild" : "Anhang", file.filename.c_str(), file.blob.c_str());
        }
        document->editor->insertObjects(objects);
        // Used for the status text when exactly one file was stored; for more, the status gives
        // their number.
        const PreviewState::StoredFile& only = job.stored.front();
        setStatus(job.stored.size() == 1 ? std::string(only.image ? "Bild" : "Anhang") + " eingefügt: " + only.filename
                                         : std::to_string(job.stored.size()) + " Dateien eingefügt");
    }
    if (!refusal.empty()) {
        ShowError("Nicht eingefügt", refusal);
    }
    requestRedraw();
}

// Drops a running job and undoes its storing. Nothing has reached the editor yet, so there is no
// edit to take back.
void MainWindow::cancelFileInsert()
{
    if (preview.fileInsert.windowNumber == 0) {
        return;
    }
    PreviewState::FileInsert job = std::move(preview.fileInsert);
    preview.fileInsert = PreviewState::FileInsert();
    if (job.shown) {
        // Nothing when the note's own Cancel ended it.
        job.shown->endModal(kResultCancel);
    }
    std::set<std::string> stored;
    for (const PreviewState::StoredFile& file : job.stored) {
        stored.insert(file.blob);
    }
    // Has to come before the removal: removeUnneededBlobs is told of no closing window, so it
    // would count this document's own insertedBlobs as needed and delete nothing.
    if (OpenDocument* document = documentByNumber(job.windowNumber)) {
        for (const std::string& blob : stored) {
            document->insertedBlobs.erase(blob);
        }
    }
    removeUnneededBlobs(stored, nullptr);
    SDL_Log("Einfügen abgebrochen: %zu von %zu Dateien gespeichert, wieder gelöscht", job.stored.size(),
            job.paths.size());
    setStatus("Einfügen abgebrochen: keine der " + std::to_string(job.paths.size()) + " Dateien eingefügt");
    requestRedraw();
}

// For a window about to close: its own set and editor content do not count as a need, but those of
// the other open windows do.
void MainWindow::dropUnsavedBlobs(const OpenDocument& closing)
{
    removeUnneededBlobs(closing.insertedBlobs, &closing);
}

// Deletes those candidates that no other open document needs and no stored revision uses. Open
// documents are checked here, revisions by the store. closing is the document to leave out, or
// null to count them all.
void MainWindow::removeUnneededBlobs(const std::set<std::string>& candidates, const OpenDocument* closing)
{
    if (candidates.empty() || !db.knowledgeBase || !db.knowledgeBase->isWritable()) {
        return;
    }
    std::set<std::string> needed;
    for (const std::unique_ptr<OpenDocument>& open : documents.open) {
        if (open.get() == closing) {
            continue;
        }
        needed.insert(open->insertedBlobs.begin(), open->insertedBlobs.end());
        if (open->editor) {
            KbdDocument shown;
            // The editor content is searched as well, because a document can show a blob that is
            // not in its insertedBlobs, for instance after cancelFileInsert took the ID out of the
            // set.
            shown.body.blocks = RtDocumentToBody(open->editor->document).blocks;
            for (const std::string& blob : shown.referencedBlobs()) {
                needed.insert(blob);
            }
        }
    }
    std::set<std::string> unneeded;
    for (const std::string& blob : candidates) {
        if (!needed.contains(blob)) {
            unneeded.insert(blob);
        }
    }
    int removed = 0;
    std::string error;
    if (!db.knowledgeBase->removeBlobsNoRevisionUses(unneeded, removed, error)) {
        SDL_Log("Ungespeicherte Bilder und Anhänge nicht gelöscht: %s", error.c_str());
    } else if (removed > 0) {
        SDL_Log("Ungespeicherte Bilder und Anhänge gelöscht: %d", removed);
    }
}

void MainWindow::dropFilesOnDocument(OpenDocument& document, const std::vector<std::string>& paths)
{
    if (document.readOnly) {
        setStatus("Dieses Dokument ist nur lesbar");
        return;
    }
    RichTextEditor* editor = document.editor;
    const GuiWindow* root = document.window->root.get();
    // The caret moves to the drop point before the job starts, since a short batch is inserted
    // inside startFileInsert. A drop outside the editor leaves the caret where it was.
    if (editor && editor->contains(root->dropX, root->dropY)) {
        editor->moveCaretToPoint(root->dropX, root->dropY);
    }
    startFileInsert(document, paths, false);
    SDL_RaiseWindow(document.window->sdlWindow.get());
    if (editor) {
        document.window->root->setFocus(editor);
    }
    requestRedraw();
}

// Encodes the surface as PNG in memory and stores the bytes as a blob. block is filled only on
// success; failures show their own message box.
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
        // The 0 keeps SDL_image from closing the stream, so it is released once, by SDL_FreeRW
        // below. The buffer is a local and keeps its bytes for putBlob.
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

// Stores a pasted image and returns the object text and description for the caller to insert; the
// editor is not touched here.
bool MainWindow::pastedImageObject(SDL_Surface* image, std::string& objectJson, std::string& description,
                                   int windowNumber)
{
    RtBlock block;
    if (!storePastedImage(image, block)) {
        return false;
    }
    if (OpenDocument* document = documentByNumber(windowNumber)) {
        document->insertedBlobs.insert(block.blob);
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
    // The number is kept instead of a pointer, because the document may be closed before the
    // dialog is answered.
    preview.insertWindowNumber = document.windowNumber;
    awaitDialog(kind, dialog);
}

void MainWindow::insertFileClosed(GuiWindow* dialog, DialogKind kind, int result)
{
    const int windowNumber = preview.insertWindowNumber;
    // Cleared on each way out, also on cancel, so that no later answer finds an old window number.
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
    // Mode 1 insists on an image and mode 2 makes an attachment, so a picture chosen through the
    // attachment command stays an attachment.
    insertFile(*document, chooser->chosenPath, kind == DialogKind::InsertImage ? 1 : 2);
    SDL_RaiseWindow(document->window->sdlWindow.get());
    if (RichTextEditor* editor = document->editor) {
        document->window->root->setFocus(editor);
    }
    requestRedraw();
}
