// Images on the system clipboard. Other programs offer images as PNG or as device-independent
// bitmaps (a BITMAPINFOHEADER and pixel rows, also wrapped as a BMP file); the clipboard functions
// read the first usable one into a surface and put a surface there in both forms. The bitmap reader
// and writer are pure so that malformed data from other programs can be tested without a display.
// All functions run on the GUI thread; without an X11 display the clipboard functions find nothing.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zumbra {

// Largest clipboard transfer taken in, and largest decoded image (width × height × 4 bytes).
constexpr uint64_t kMaxClipboardBytes = uint64_t(512) << 20;

// True when the clipboard offers an image in a form that ReadClipboardImage reads.
bool ClipboardHasImage();
// A new surface in SDL_PIXELFORMAT_ABGR8888 (bytes red, green, blue, alpha), owned by the caller;
// null when there is no usable image.
SDL_Surface* ReadClipboardImage();
// Offers the surface as PNG and as BMP until another program takes the clipboard; false on failure.
bool WriteClipboardImage(SDL_Surface* surface);

// Reads a device-independent bitmap: 24 or 32 bits per pixel, uncompressed or with bit fields,
// bottom-up or top-down. Null for anything else, including data shorter than its header promises.
SDL_Surface* ReadDibImage(const uint8_t* data, size_t size);
// A 40-byte header and bottom-up rows of 32-bit pixels (blue, green, red, alpha); false for a null
// or empty surface or one too large for the header's 32-bit size field.
bool WriteDibImage(SDL_Surface* surface, std::vector<uint8_t>& out);
// The same wrapped as a BMP file (a 14-byte file header before the bitmap), and its reader.
bool WriteBmpFile(SDL_Surface* surface, std::vector<uint8_t>& out);
SDL_Surface* ReadBmpFile(const uint8_t* data, size_t size);

} // namespace zumbra
