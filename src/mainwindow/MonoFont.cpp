// The monospaced face.
#include "mainwindow/MonoFont.h"

#include "gui/GuiEngine.h"

#include <SDL.h>

namespace {

// Loads one FreeType face on first use into a function-local static and hands out the same pointer
// on later calls; the static's destructor frees it at program exit, so callers must not.
const char* const kMonoFontPath = "data/fonts/VeraMono.ttf";

struct LoadedFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool tried = false;
    ~LoadedFace()
    {
        // The face goes first: FT_Done_FreeType also frees the faces of its library, so the
        // reverse order would release it twice.
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

} // namespace

FT_Face MonoFont()
{
    static LoadedFace loaded;
    if (!loaded.tried) {
        loaded.tried = true;
        if (FT_Init_FreeType(&loaded.library) != 0) {
            loaded.library = nullptr;
        }
        if (!loaded.library || FT_New_Face(loaded.library, kMonoFontPath, 0, &loaded.face) != 0) {
            loaded.face = nullptr;
            SDL_Log("Schrift fehlt: %s", kMonoFontPath);
        } else {
            FT_Select_Charmap(loaded.face, FT_ENCODING_UNICODE);
            FT_Set_Pixel_Sizes(loaded.face, 0, 14);
        }
    }
    return loaded.face ? loaded.face : zumbra::GuiEngine::uiFace;
}
