// The monospaced face of the definition and field dialogs, where columns of JSON and of values must
// line up.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

// "data/fonts/VeraMono.ttf" at 14 pixels, opened on the first call with a FreeType library of its own so
// that it outlives every engine. When the file cannot be opened the failure is logged once and the
// toolkit's face of text fields is returned instead, then and on every later call.
FT_Face MonoFont();
