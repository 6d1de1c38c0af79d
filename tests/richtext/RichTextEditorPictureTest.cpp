// A picture of the editor with everything a document shows: headings, lists, code, a link, an inline
// code span, an image, a separator and a selection. Written to the build folder's screenshots to be
// looked at; the test checks only that it was drawn and that the selection shows.
#include "RichTextFixtures.h"

#include "gui/WidgetTestSupport.h"
#include "richtext/RichTextEditor.h"

#include <unistd.h>

namespace zumbra::test {
namespace {

// A small landscape: sky, sun and hills, drawn into a new surface.
SDL_Surface* MakeLandscape(int w, int h)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int py = 0; py < h; ++py) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + py * surface->pitch);
        for (int px = 0; px < w; ++px) {
            int hill = h * 2 / 3 + int(18 * SDL_sin(px / 40.0));
            int dx = px - w * 3 / 4;
            int dy = py - h / 4;
            Uint8 r = Uint8(120 + 80 * py / h);
            Uint8 g = Uint8(170 + 60 * py / h);
            Uint8 b = 235;
            if (dx * dx + dy * dy < 24 * 24) {
                r = 255, g = 210, b = 80;
            } else if (py > hill) {
                r = 70, g = Uint8(140 - 40 * (py - hill) / h), b = 60;
            }
            row[px] = 0xff000000u | Uint32(r) << 16 | Uint32(g) << 8 | b;
        }
    }
    return surface;
}

class RichTextEditorPictureTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(TOVIX_BUILD_DIR), 0);
        WidgetTest::SetUp();
    }
};

TEST_F(RichTextEditorPictureTest, DocumentWithEverything)
{
    auto* editor = add(new RichTextEditor(nullptr, -1, 0, 0, 640, 480));
    editor->onLoadImage = [](const std::string&, int&, int&) { return MakeLandscape(360, 150); };
    RtParagraph bullet1 = Para("Fonts mit Fallback: \xE2\x86\x92 \xE2\x9C\x93 \xE2\x88\x9E");
    bullet1.pushListLevel(false);
    RtSpan code = Text("inline code");
    code.style.code = true;
    RtParagraph bullet2 = Para({Text("Fett", true), Text(" und "), code});
    bullet2.pushListLevel(false);
    RtParagraph nested = Para("verschachtelt");
    nested.pushListLevel(false);
    nested.pushListLevel(false);
    RtParagraph numbered1 = Para("Erster Schritt");
    numbered1.pushListLevel(true);
    RtParagraph numbered2 = Para("Zweiter Schritt");
    numbered2.pushListLevel(true);
    RtParagraph image;
    image.kind = RtParagraph::Object;
    image.object = Image("landschaft.png").object;
    image.description = "Bild: landschaft.png";
    editor->setDocument(RtDocument({Heading("Reisebericht"),
                                    Para({Text("Ein Absatz mit "), Linked("einem Link", "https://example.org/"),
                                          Text(" und Umlauten: \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F.")}),
                                    Heading("Liste", 2), bullet1, bullet2, nested, numbered1, numbered2,
                                    CodeBlock("int main()\n{\n    return 0;\n}"), Separator(), image, Para("Ende.")}));
    root()->setFocus(editor);
    editor->anchor = RtPosition{1, 31};
    editor->caret = RtPosition{3, 5};
    ASSERT_TRUE(writeScreenshot(mainWindow, "richtext-editor"));
    editor->relayout();
    EXPECT_EQ(editor->blocks[3].marker, "\xE2\x80\xA2");
    EXPECT_EQ(editor->blocks[5].marker, "\xE2\x97\xA6");
    EXPECT_EQ(editor->blocks[7].marker, "2.");
    EXPECT_GT(editor->contentHeight, 480);
}

} // namespace
} // namespace zumbra::test
