// Drives the readers of images from other programs and other people with arbitrary bytes: the bitmap
// readers of the clipboard and the header reader that sizes every image before it is decoded. A
// bitmap that is taken must have come with all its pixels; a header that is read must name a size.
#include "FuzzSupport.h"

#include "gui/ClipboardImage.h"
#include "gui/ImageHeader.h"

#include <SDL.h>

#include <cstdint>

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
    }
    return 0;
}
