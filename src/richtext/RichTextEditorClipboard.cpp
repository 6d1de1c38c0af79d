// The editor's clipboard. Only plain text goes onto the system clipboard; formatting travels between
// the program's editors through the process-wide rich clipboard, which counts only while the system
// clipboard still holds the text it was made with. Files are pasted only when the clipboard offers a
// file list as such, never because some text happens to name files, so that a pasted path cannot attach
// a private file that then replicates to every partner. A clipboard image is sized from its header
// before it is decoded.
#include "richtext/RichTextEditor.h"

#include "model/Attachments.h"

#include "gui/ClipboardFiles.h"
#include "gui/ClipboardImage.h"
#include "gui/ClipboardText.h"
#include "gui/ImageHeader.h"
#include "gui/X11Clipboard.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>

namespace {

// Position matters here: pasteClipboardImage compares the chosen target with entry 0 to pick the
// PNG decoder and hands any other entry to the BMP reader, so PNG has to stay first.
const std::vector<std::string> kImageTargets{"image/png", "image/bmp", "image/x-bmp"};

std::string WithoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

} // namespace

RichClipboardState& RichClipboard()
{
    static RichClipboardState state;
    return state;
}

// The text is remembered without carriage returns because paste strips them from what it reads
// before comparing. A copy of "a\nb" that comes back as "a\r\nb" therefore still matches its
// fragment.
void SetRichClipboard(const std::string& text, const RtDocument& fragment)
{
    SDL_SetClipboardText(text.c_str());
    RichClipboard().text = WithoutCarriageReturns(text);
    RichClipboard().fragment = fragment;
    RichClipboard().valid = true;
}

bool CheckClipboardImageHeader(const std::vector<uint8_t>& data, std::string& error)
{
    zumbra::ImageHeader header;
    if (!zumbra::ReadImageHeader(data.data(), data.size(), header) ||
        (header.kind != zumbra::ImageKind::Png && header.kind != zumbra::ImageKind::Bmp)) {
        error = "Das Bild in der Zwischenablage ist nicht lesbar";
        return false;
    }
    // The budget is tested first, so the multiplication is reached only with a pixel count within
    // it. The factor 4 is the bytes a decoded pixel takes: 4000 by 3000 is 12,000,000 pixels and
    // counts as 48,000,000 bytes.
    if (header.pixels() > zumbra::kImagePixelBudget || header.pixels() * 4 > zumbra::kMaxClipboardBytes) {
        error = "Das Bild in der Zwischenablage ist zu groß (" + zumbra::ImageSizeText(header) + ")";
        return false;
    }
    return true;
}

void RichTextEditor::refusePaste()
{
    SDL_Log("Nicht eingefügt: %s", pasteError.c_str());
    if (onPasteRefused) {
        onPasteRefused(pasteError);
    }
}

void RichTextEditor::copy()
{
    if (!hasSelection()) {
        return;
    }
    RtPosition from;
    RtPosition to;
    selectionRange(from, to);
    SetRichClipboard(document.plainText(from, to), document.copyRange(from, to));
}

void RichTextEditor::cut()
{
    if (!hasSelection() || readOnly) {
        return;
    }
    // Copying has to come first, as the erase below destroys the range that the text and the
    // fragment are taken from.
    copy();
    editSelection([&](RtPosition from, RtPosition to) { caret = anchor = document.erase(from, to); });
}

// Tries the sources in a fixed order: matching rich fragment, file list, text, image. A plain text
// paste skips the fragment, the files and the image, so with empty text it changes nothing.
void RichTextEditor::paste(bool plainText)
{
    if (readOnly) {
        return;
    }
    pasteError.clear();
    std::string text;
    if (!zumbra::ReadClipboardText(zumbra::kMaxPasteTextBytes, text, pasteError)) {
        refusePaste();
        return;
    }
    const bool rich =
        !plainText && RichClipboard().valid && !text.empty() && WithoutCarriageReturns(text) == RichClipboard().text;
    if (!rich && !plainText && onInsertFiles && pasteClipboardFiles()) {
        return;
    }
    if (text.empty()) {
        if (!plainText) {
            pasteClipboardImage();
        }
        // An image paste that merely finds no handler or no offered format leaves pasteError
        // empty, and the paste then ends without a message.
        if (!pasteError.empty()) {
            refusePaste();
        }
        return;
    }
    editSelection([&](RtPosition from, RtPosition to) {
        RtPosition p = document.erase(from, to);
        if (rich) {
            p = document.insertFragment(p, RichClipboard().fragment);
        } else {
            // Pasted text takes on the look at the caret but not its targets; otherwise text
            // pasted inside a link would become part of that link.
            RtStyle style = caretStyle();
            style.link.clear();
            style.documentDatabase.clear();
            style.document.clear();
            p = document.insertPlainText(p, text, style);
        }
        caret = anchor = p;
    });
}

bool RichTextEditor::pasteClipboardFiles()
{
    std::string uris;
    std::vector<std::string> paths;
    // The chain stops at the first step that fails, so the handler sees only a list that was read
    // and parsed. When it declines, paste carries on with the text.
    return zumbra::ReadClipboardFileList(uris) && ParseClipboardFileList(uris, paths) && onInsertFiles(paths);
}

bool RichTextEditor::pasteClipboardImage()
{
    if (!onStoreImage) {
        return false;
    }
    const std::string target = zumbra::X11ClipboardFirstOffered(kImageTargets);
    std::vector<uint8_t> data;
    if (target.empty()) {
        return false;
    }
    if (!zumbra::X11ClipboardRead(target, zumbra::kMaxClipboardBytes, data, pasteError) ||
        !CheckClipboardImageHeader(data, pasteError)) {
        return false;
    }
    SDL_Surface* surface = nullptr;
    if (target == kImageTargets[0]) {
        // The stream reads directly from data without copying it, so data must outlive it.
        // IMG_LoadPNG_RW leaves the stream open, hence the separate close below, which runs
        // whether or not decoding worked.
        if (SDL_RWops* stream = SDL_RWFromConstMem(data.data(), int(data.size()))) {
            if (SDL_Surface* decoded = IMG_LoadPNG_RW(stream)) {
                surface = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ABGR8888, 0);
                SDL_FreeSurface(decoded);
            }
            SDL_RWclose(stream);
        }
    } else {
        surface = zumbra::ReadBmpFile(data.data(), data.size());
    }
    if (!surface) {
        return false;
    }
    std::string json;
    std::string description;
    // The surface still belongs to this method during the call and is freed right after it, so a
    // handler must not keep the pointer. The object enters the document only once the handler
    // reports it as stored.
    bool stored = onStoreImage(surface, json, description);
    SDL_FreeSurface(surface);
    if (stored) {
        insertObject(json, description);
    }
    return stored;
}
