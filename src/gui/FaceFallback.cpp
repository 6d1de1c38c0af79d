// The faces are looked up by pixel size; a field uses one size, so there are few.
#include "gui/FaceFallback.h"

#include <map>
#include <vector>

namespace zumbra {

namespace {

struct FallbackFaces
{
    FT_Library library = nullptr;
    std::map<int, std::vector<FT_Face>> bySize;
    ~FallbackFaces()
    {
        for (auto& [size, faces] : bySize) {
            for (FT_Face face : faces) {
                FT_Done_Face(face);
            }
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

const std::vector<FT_Face>& FacesAt(int pixelSize)
{
    static FallbackFaces faces;
    auto found = faces.bySize.find(pixelSize);
    if (found != faces.bySize.end()) {
        return found->second;
    }
    std::vector<FT_Face>& made = faces.bySize[pixelSize];
    if (!faces.library && FT_Init_FreeType(&faces.library) != 0) {
        faces.library = nullptr;
        return made;
    }
    // The collection's simplified Chinese face; every face of it has all the ideographs.
    const struct
    {
        const char* path;
        FT_Long index;
    } files[] = {{"data/fonts/DejaVuSans.ttf", 0}, {"data/fonts/NotoSansCJK-Regular.ttc", 2}};
    for (const auto& file : files) {
        FT_Face face = nullptr;
        if (FT_New_Face(faces.library, file.path, file.index, &face) != 0) {
            continue;
        }
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
        made.push_back(face);
    }
    return made;
}

} // namespace

FT_Face FallbackFaceFor(FT_ULong code, int pixelSize)
{
    for (FT_Face face : FacesAt(pixelSize)) {
        if (FT_Get_Char_Index(face, code) != 0) {
            return face;
        }
    }
    return nullptr;
}

} // namespace zumbra
