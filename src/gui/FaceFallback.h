// FreeType faces for the characters a widget's own face lacks, for widgets that draw glyph by glyph
// (the one-line fields): DejaVu Sans (Hebrew, Arabic, symbols), then Noto Sans CJK. Opened once per
// pixel size for the process with a FreeType library of their own, so they outlive every engine.
// GUI thread only.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace zumbra {

// The first fallback face at that pixel size that has the character; null when none has it.
FT_Face FallbackFaceFor(FT_ULong code, int pixelSize);

} // namespace zumbra
