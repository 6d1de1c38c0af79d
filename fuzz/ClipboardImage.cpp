// Drives the readers of images from other programs and other people with arbitrary bytes: the bitmap
// readers of the clipboard, the header reader that sizes every image before it is decoded and the
// renderer of drawings. A bitmap that is taken must have come with all its pixels; a header that is
// read must name a size; a drawing stays within its box or is refused with a reason.
#include "FuzzSupport.h"

#include "gui/ClipboardImage.h"
#include "gui/ImageHeader.h"

#include <SDL.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zumbra;
    for (SDL_Surface* image : {ReadDibImage(data, size), ReadBmpFile(data, size)}) {
        if (image && (image->w <= 0 || image->h <= 0 || uint64_t(image->w) * uint64_t(image->h) * 3 > size)) {
            Fail("Bitmap größer als ihre Daten");
        }
        SDL_FreeSurface(image);
    }
    ImageHeader header;
    if (ReadImageHeader(data, size, header)) {
        if (header.kind == ImageKind::Unknown) {
            Fail("Bildkopf ohne Format gelesen");
        }
        if (header.kind != ImageKind::Svg && (header.width == 0 || header.height == 0)) {
            Fail("Bildkopf ohne Größe gelesen");
        }
        (void)ImageSizeText(header);
        // A drawing is rendered from whatever it holds; the picture stays within its box.
        if (header.kind == ImageKind::Svg) {
            std::string error;
            SDL_Surface* drawing = DecodeImage(data, size, header, error);
            if (drawing && (drawing->w > kDrawingRenderSide || drawing->h > kDrawingRenderSide)) {
                Fail("Zeichnung größer als ihr Rahmen");
            }
            if (!drawing && error.empty()) {
                Fail("Zeichnung ohne Grund abgelehnt");
            }
            SDL_FreeSurface(drawing);
        }
    }
    return 0;
}
