// The rich-text editor driven through injected SDL events in a real window: text input, selection by
// keys and mouse, word and paragraph clicks, lists, formatting keys, undo, the clipboard between two
// editors and with other programs, links, and the layout's reuse of unchanged paragraphs.
#include "RichTextFixtures.h"

#include "gui/ClipboardFiles.h"
#include "gui/WidgetTestSupport.h"
#include "gui/X11Clipboard.h"
#include "richtext/RichTextEditor.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace zumbra::test {
namespace {

// GoogleTest builds a new fixture for each test, so each test starts with an empty editor and a
// change count of zero.
class RichTextEditorTest : public WidgetTest
{
protected:
    // The directory is changed before the editor is made, because the editor looks for its fonts
    // from there. A failed assertion here ends SetUp, and GoogleTest then skips the test body, so
    // no test runs on a null editor.
    void SetUp() override
    {
        // The editor's fonts are found relative to the working directory, as beside the program.
        ASSERT_EQ(chdir(TOVIX_BUILD_DIR), 0);
        WidgetTest::SetUp();
        editor = makeEditor(20, 20, 560, 200);
    }

    // Adds an editor to the test window and hooks it up to the shared change counter. A second
    // editor for the clipboard test comes from here too, so changes counts edits in either of
    // them.
    RichTextEditor* makeEditor(int x, int y, int w, int h)
    {
        RichTextEditor* made = add(new RichTextEditor(nullptr, -1, x, y, w, h));
        made->onChanged = [this] { ++changes; };
        return made;
    }

    // Gives the editor the focus with a click at its top left corner.
    void focus(RichTextEditor* target)
    {
        // Text begins 14 pixels from the editor's left edge, as in pointOf, so an offset of 16
        // lands just inside the first line. The click also places the caret and drops a selection,
        // so tests that need a certain caret set it after this call.
        click(target->x + 16, target->y + 12);
        pump();
    }

    // The window point of a document position (middle of the caret's line).
    SDL_Point pointOf(RichTextEditor* target, RtPosition pos)
    {
        // caretRect answers in document coordinates, without the 14 pixel inset and without
        // scrolling, so both are added here. With scrollY 30 and a caret at y 100 that is 20 high,
        // the point lies 80 pixels below the editor's top. It holds only until the editor scrolls
        // or its text changes.
        SDL_Rect caret{};
        EXPECT_TRUE(target->caretRect(pos, caret));
        return SDL_Point{target->x + 14 + caret.x, target->y - target->scrollY + caret.y + caret.h / 2};
    }

    // The flat text the tests compare against; paragraph ends and line breaks both read " | " in
    // it, so paragraph counts are checked separately where they matter.
    std::string value(RichTextEditor* target) const
    {
        std::string text;
        target->getValueText(text);
        return text;
    }

    // Replaces the whole document. Tests that read blocks or contentHeight right afterwards call
    // relayout() first, because those are results of the layout and not of the document.
    void setText(RichTextEditor* target, std::vector<RtParagraph> paragraphs)
    {
        target->setDocument(RtDocument(std::move(paragraphs)));
    }

    RichTextEditor* editor = nullptr;
    // Raised by onChanged of each editor that makeEditor has made.
    int changes = 0;
};

// Three separate text inputs with a bare key press between them must still be one undo step, so a
// single Ctrl+Z empties the field.
TEST_F(RichTextEditorTest, TextInputTakesUmlautsAndComposedCharacters)
{
    focus(editor);
    typeText("Gr\xC3\xBC\xC3\x9F"); // Grüß
    typeText("e");
    key(SDLK_a);          // a key code alone types nothing: text comes as text input
    typeText("\xC3\xA9"); // é, as a dead key or an input method delivers it
    EXPECT_EQ(value(editor), "Gr\xC3\xBC\xC3\x9F"
                             "e\xC3\xA9");
    EXPECT_TRUE(editor->modified);
    EXPECT_GT(changes, 0);
    // One undo step for the whole word.
    key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(value(editor), "");
    key(SDLK_y, KMOD_LCTRL);
    EXPECT_EQ(value(editor), "Gr\xC3\xBC\xC3\x9F"
                             "e\xC3\xA9");
    key(SDLK_z, KMOD_LCTRL);
    // Ctrl+Shift+Z redoes just as Ctrl+Y does. The undo before it empties the field again, so this
    // redo has something to bring back.
    key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_EQ(value(editor), "Gr\xC3\xBC\xC3\x9F"
                             "e\xC3\xA9");
}

// The flat text cannot tell a line break from a paragraph end: a heading and one paragraph holding
// "a\nb" read as three parts although there are two paragraphs. Setting text goes the other way
// and makes a paragraph of each line.
TEST_F(RichTextEditorTest, ValueTextJoinsParagraphsAndLineBreaks)
{
    RtParagraph body = Para("a\nb");
    setText(editor, {Heading("T"), body});
    EXPECT_EQ(value(editor), "T | a | b");
    EXPECT_TRUE(editor->setValueText("eins\nzwei"));
    EXPECT_EQ(editor->document.paragraphCount(), 2u);
    EXPECT_EQ(value(editor), "eins | zwei");
    // Setting the value is an undoable edit, and one undo brings back the heading together with
    // the body.
    editor->undo();
    EXPECT_EQ(value(editor), "T | a | b");
}

TEST_F(RichTextEditorTest, ShiftArrowsAndMouseDragSelect)
{
    setText(editor, {Para("Hallo Welt"), Para("zweite Zeile")});
    focus(editor);
    key(SDLK_HOME, KMOD_LCTRL);
    // Five steps take the caret from 0 to 5, the end of "Hallo", while the anchor stays where the
    // selection began.
    for (int i = 0; i < 5; ++i) {
        key(SDLK_RIGHT, KMOD_LSHIFT);
    }
    EXPECT_EQ(editor->anchor, (RtPosition{0, 0}));
    EXPECT_EQ(editor->caret, (RtPosition{0, 5}));
    // Without Shift the first arrow key only collapses the selection to its right end, so the
    // caret stays at 5 and does not go on to 6.
    key(SDLK_RIGHT);
    EXPECT_EQ(editor->caret, editor->anchor);
    EXPECT_EQ(editor->caret, (RtPosition{0, 5}));
    // Only the paragraph of the caret is checked, so the test does not depend on glyph widths. The
    // anchor must stay at the end of "Hallo".
    key(SDLK_DOWN, KMOD_LSHIFT);
    EXPECT_EQ(editor->caret.paragraph, 1u);
    EXPECT_EQ(editor->anchor, (RtPosition{0, 5}));

    SDL_Point from = pointOf(editor, RtPosition{0, 6});
    SDL_Point to = pointOf(editor, RtPosition{1, 6});
    press(from.x, from.y);
    drag(to.x, to.y);
    release(to.x, to.y);
    EXPECT_EQ(editor->anchor, (RtPosition{0, 6}));
    EXPECT_EQ(editor->caret, (RtPosition{1, 6}));
}

// Offset 6 lies inside "zwei", which covers 5 to 9, so a double click there must set the anchor to
// 5 and the caret to 9.
TEST_F(RichTextEditorTest, DoubleClickSelectsWordsTripleClickParagraphs)
{
    setText(editor, {Para("eins zwei drei"), Para("vier")});
    focus(editor);
    SDL_Point inZwei = pointOf(editor, RtPosition{0, 6});
    doubleClick(inZwei.x, inZwei.y);
    EXPECT_EQ(editor->anchor, (RtPosition{0, 5}));
    EXPECT_EQ(editor->caret, (RtPosition{0, 9}));

    // The third click is sent by hand with a click count of 3 and is held down, so the following
    // drag extends the selection by whole paragraphs. Released in the middle of "vier", at offset
    // 2, it still reaches that paragraph's end at 4 and keeps the start of the first.
    SDL_Event down = mouseButton(SDL_MOUSEBUTTONDOWN, inZwei.x, inZwei.y);
    down.button.clicks = 3;
    inject(down);
    pump();
    SDL_Point inVier = pointOf(editor, RtPosition{1, 2});
    drag(inVier.x, inVier.y);
    release(inVier.x, inVier.y);
    EXPECT_EQ(editor->anchor, (RtPosition{0, 0}));
    EXPECT_EQ(editor->caret, (RtPosition{1, 4}));
}

// Numbering is switched on while the paragraph is empty, and Enter has to hand the list level on
// to the new paragraph.
TEST_F(RichTextEditorTest, EnterInAListMakesTheNextItem)
{
    focus(editor);
    editor->runCommand(kRtNumbers);
    typeText("eins");
    key(SDLK_RETURN);
    typeText("zwei");
    ASSERT_EQ(editor->document.paragraphCount(), 2u);
    // listLevels holds one entry for each nesting level, true for a numbered list and false for
    // bullets.
    EXPECT_EQ(editor->document.paragraph(1).listLevels, std::vector<bool>{true});
    // Markers such as "2." belong to the laid out blocks and not to the document, so the layout
    // must be brought up to date before they are read.
    editor->relayout();
    EXPECT_EQ(editor->blocks[0].marker, "1.");
    EXPECT_EQ(editor->blocks[1].marker, "2.");
    // Shift+Enter breaks the line inside the item.
    key(SDLK_RETURN, KMOD_LSHIFT);
    typeText("x");
    // The flat text has three parts but the document still has two paragraphs, which shows that
    // Shift+Enter put a line break inside the second item.
    EXPECT_EQ(value(editor), "eins | zwei | x");
    EXPECT_EQ(editor->document.paragraphCount(), 2u);
}

TEST_F(RichTextEditorTest, CtrlBIUFormatSelectionAndTypingStyle)
{
    setText(editor, {Para("fett kursiv")});
    focus(editor);
    key(SDLK_HOME);
    for (int i = 0; i < 4; ++i) {
        key(SDLK_RIGHT, KMOD_LSHIFT);
    }
    key(SDLK_b, KMOD_LCTRL);
    EXPECT_TRUE(editor->document.styleAt(RtPosition{0, 1}).bold);
    EXPECT_TRUE(editor->hasFlag(RtDocument::Bold));
    // Ctrl+Shift+U has to work like Ctrl+U here, and the bold set just before must survive it.
    key(SDLK_u, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_TRUE(editor->document.styleAt(RtPosition{0, 1}).underline);
    key(SDLK_END);
    key(SDLK_i, KMOD_LCTRL);
    typeText("!");
    EXPECT_TRUE(editor->document.styleAt(RtPosition{0, 12}).italic);
    EXPECT_FALSE(editor->document.styleAt(RtPosition{0, 8}).italic);
    key(SDLK_z, KMOD_LCTRL);
    key(SDLK_z, KMOD_LCTRL);
    EXPECT_FALSE(editor->document.styleAt(RtPosition{0, 1}).underline);
    EXPECT_TRUE(editor->document.styleAt(RtPosition{0, 1}).bold);
}

// Follows one clipboard through two editors. A copied fragment keeps its style only while the
// clipboard's text is still the text copied with it; anything else is pasted as plain text.
TEST_F(RichTextEditorTest, CopyAndPasteBetweenEditorsAndWithPlainText)
{
    RichTextEditor* other = makeEditor(20, 240, 560, 200);
    setText(editor, {Para({Text("normal "), Text("fett", true)})});
    editor->anchor = RtPosition{0, 7};
    editor->caret = RtPosition{0, 11};
    focus(other);
    focus(editor);
    // focus() clicks into the editor and so drops the selection, which is why it is set again
    // before copying. Offsets 7 to 11 are the bold "fett" after "normal ".
    editor->anchor = RtPosition{0, 7};
    editor->caret = RtPosition{0, 11};
    key(SDLK_c, KMOD_LCTRL);
    focus(other);
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(value(other), "fett");
    EXPECT_TRUE(other->document.styleAt(RtPosition{0, 1}).bold);
    // As plain text it comes in the style at the caret, here the plain start of the first editor.
    focus(editor);
    key(SDLK_HOME, KMOD_LCTRL);
    key(SDLK_v, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_EQ(value(editor), "fettnormal fett");
    EXPECT_FALSE(editor->document.styleAt(RtPosition{0, 2}).bold);
    focus(other);
    // Another program's text replaces the fragment: the texts no longer match.
    SDL_SetClipboardText("von au\xC3\x9F"
                         "en\r\nzweite");
    // Selecting everything first makes the paste replace the earlier text. The "\r\n" in the
    // clipboard must become one paragraph break, without a stray carriage return or an empty
    // paragraph between the lines.
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(value(other), "von au\xC3\x9F"
                            "en | zweite");
    EXPECT_FALSE(other->document.styleAt(RtPosition{0, 1}).bold);
    // Cut is one undo step; a read-only editor copies but does not cut.
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(value(other), "");
    key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(value(other), "von au\xC3\x9F"
                            "en | zweite");
    editor->setReadOnly(true);
    focus(editor);
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(value(editor), "fettnormal fett");
    // The clipboard must still hold what the other editor cut, so a refused cut leaves it alone as
    // well as the text. The editor joined the two paragraphs with a plain "\n". SDL hands out a
    // copy that the caller has to free.
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "von au\xC3\x9F"
                       "en\nzweite");
    SDL_free(clip);
    key(SDLK_c, KMOD_LCTRL);
    clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "fettnormal fett");
    SDL_free(clip);
}

// The file is really created, so a paste that looked for a path in plain text would find it and
// call onInsertFiles. The name must arrive as ordinary text and the hook must stay untouched.
TEST_F(RichTextEditorTest, PlainTextNamingAFileIsPastedAsText)
{
    std::string path = std::string(TOVIX_BUILD_DIR) + "/richtext-private.txt";
    std::ofstream(path) << "geheim";
    int insertedFiles = 0;
    editor->onInsertFiles = [&](const std::vector<std::string>&) {
        ++insertedFiles;
        return true;
    };
    focus(editor);
    SDL_SetClipboardText(path.c_str());
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(insertedFiles, 0);
    EXPECT_EQ(value(editor), path);
    std::remove(path.c_str());
}

// Each kind of content goes to its own hook: a URI list to onInsertFiles, with plain paths, and an
// image to onStoreImage if its header passes the check.
TEST_F(RichTextEditorTest, FilesAndImagesComeOnlyFromTheirOwnClipboardTargets)
{
    std::string path = std::string(TOVIX_BUILD_DIR) + "/richtext-offered.txt";
    std::ofstream(path) << "Anhang";
    std::vector<std::string> inserted;
    editor->onInsertFiles = [&](const std::vector<std::string>& paths) {
        inserted = paths;
        return true;
    };
    int stored = 0;
    // Counts the call and reports success, so an image that got past the size check would show up
    // in stored.
    editor->onStoreImage = [&](SDL_Surface*, std::string&, std::string&) { return ++stored > 0; };
    focus(editor);
    std::string list = "# kopiert\r\nfile://" + path + "\r\n";
    ASSERT_TRUE(X11ClipboardOffer({{"text/uri-list", std::vector<uint8_t>(list.begin(), list.end())}}));
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(inserted, std::vector<std::string>{path});
    EXPECT_EQ(value(editor), "");

    // An image whose header claims more than the limit is refused before it is decoded.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G',  0x0d, 0x0a, 0x1a, 0x0a, 0,    0, 0, 13, 'I', 'H', 'D',
                                'R',  0,   1,   0x86, 0xA0, 0,    1,    0x86, 0xA0, 8, 6, 0,  0,   0};
    // Width and height are each the big-endian bytes 0, 1, 0x86, 0xA0, that is 65536 + 34464 =
    // 100000 pixels. The data ends within the header chunk and holds no pixels, so the refusal has
    // to come from the header alone.
    ASSERT_TRUE(X11ClipboardOffer({{"image/png", png}}));
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(stored, 0);
    EXPECT_NE(editor->pasteError.find("zu gro\xC3\x9F"), std::string::npos) << editor->pasteError;
    X11ClipboardRelease();
    std::remove(path.c_str());
}

// The editor reads a pasted file list as the main window does, with the same limit: a list of exactly
// the limit gives its file to both, one byte more to neither.
TEST_F(RichTextEditorTest, AFileListIsReadUpToTheOneLimitOfEveryPaste)
{
    std::string path = std::string(TOVIX_BUILD_DIR) + "/richtext-long-list.txt";
    std::ofstream(path) << "Anhang";
    std::vector<std::string> inserted;
    editor->onInsertFiles = [&](const std::vector<std::string>& paths) {
        inserted = paths;
        return true;
    };
    focus(editor);
    const std::string entry = "file://" + path + "\n";
    // The first size, 2 MiB, is an ordinary large list; the other two stand on either side of the
    // limit.
    for (const uint64_t size : {uint64_t(2) << 20, kMaxClipboardFileListBytes, kMaxClipboardFileListBytes + 1}) {
        SCOPED_TRACE(size);
        // Comment lines make up the length; the file is named once, at the end.
        std::string list;
        while (list.size() + entry.size() < size) {
            // Each round adds exactly as many bytes as it reckons with, at most 100 including the
            // newline. With 250 bytes still to fill it adds 100, 100 and 50. The loop condition
            // leaves at least one byte to fill, so the subtraction cannot wrap below zero, and a
            // last single byte becomes an empty line.
            list.append(std::min<uint64_t>(size - entry.size() - list.size(), 100) - 1, '#').append("\n");
        }
        list += entry;
        ASSERT_EQ(list.size(), size);
        const bool withinLimit = size <= kMaxClipboardFileListBytes;
        ASSERT_TRUE(X11ClipboardOffer({{"text/uri-list", std::vector<uint8_t>(list.begin(), list.end())}}));
        std::string read;
        EXPECT_EQ(ReadClipboardFileList(read), withinLimit);
        // Without this the path from the previous, accepted size would still be there and the list
        // over the limit would seem to have been inserted.
        inserted.clear();
        key(SDLK_v, KMOD_LCTRL);
        EXPECT_EQ(inserted, withinLimit ? std::vector<std::string>{path} : std::vector<std::string>{});
    }
    X11ClipboardRelease();
    std::remove(path.c_str());
}

// Builds bare headers without any pixel data, so an accepted case shows that the check needs
// nothing beyond the size fields.
TEST(ClipboardImageHeader, SizesAreCheckedBeforeDecoding)
{
    // The signature, the IHDR length and name, then width and height with the highest byte first:
    // 800 becomes 0, 0, 3, 0x20.
    auto png = [](uint32_t w, uint32_t h) {
        std::vector<uint8_t> data = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (uint32_t v : {w, h}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                data.push_back(uint8_t(v >> shift));
            }
        }
        return data;
    };
    // BMP keeps its width at byte 18 and its height at byte 22, lowest byte first. A negative
    // height means that rows are stored from the top down; -480 becomes 0x20, 0xFE, 0xFF, 0xFF.
    auto bmp = [](int32_t w, int32_t h) {
        std::vector<uint8_t> data(26, 0);
        data[0] = 'B';
        data[1] = 'M';
        for (int k = 0; k < 4; ++k) {
            data[18 + k] = uint8_t(uint32_t(w) >> (8 * k));
            data[22 + k] = uint8_t(uint32_t(h) >> (8 * k));
        }
        return data;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        bool ok;
        const char* message;
    };
    // Height has to be judged without its sign: 640 by -480 is a normal picture, and 60000 by
    // -60000 is too large even though the signed number is small. A width of zero and bytes
    // without a known signature are reported as unreadable and not as too large.
    for (const Case& c :
         {Case{"small png", png(800, 600), true, ""}, Case{"huge png", png(100000, 100000), false, "zu gro\xC3\x9F"},
          Case{"zero png", png(0, 10), false, "nicht lesbar"}, Case{"top-down bmp", bmp(640, -480), true, ""},
          Case{"huge bmp", bmp(60000, -60000), false, "zu gro\xC3\x9F"},
          Case{"garbage", std::vector<uint8_t>(40, 7), false, "nicht lesbar"}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(CheckClipboardImageHeader(c.data, error), c.ok);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// While editing, a plain click on a link has to place the caret, so opening needs Ctrl there. With
// linksOpenOnClick set, the plain click opens it.
TEST_F(RichTextEditorTest, LinksOpenOnReleaseOfCtrlClickOrPlainClickInThePreview)
{
    setText(editor, {Para({Text("Siehe "), Linked("Beispiel", "https://example.org/")})});
    std::vector<std::string> opened;
    editor->onLink = [&](const RtStyle& style) { opened.push_back(style.link); };
    focus(editor);
    // "Siehe " takes offsets 0 to 6, so position 9 is well inside "Beispiel".
    SDL_Point onLink = pointOf(editor, RtPosition{0, 9});
    click(onLink.x, onLink.y);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(editor->caret, (RtPosition{0, 9}));

    // SDL mouse events carry no modifier keys, so Ctrl is set in SDL's global key state. It has to
    // be cleared again after the release, or the later clicks would count as Ctrl+click too.
    SDL_SetModState(KMOD_LCTRL);
    press(onLink.x, onLink.y);
    EXPECT_TRUE(opened.empty()) << "a link opens on release, not on press";
    release(onLink.x, onLink.y);
    SDL_SetModState(KMOD_NONE);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.org/");

    editor->linksOpenOnClick = true;
    click(onLink.x, onLink.y);
    EXPECT_EQ(opened.size(), 2u);
    move(onLink.x, onLink.y);
    EXPECT_EQ(editor->tooltip, "https://example.org/ (Klick \xC3\xB6"
                               "ffnet)");
}

// A table of megabytes is shown by its description; the owner is never asked whether it is an image,
// which would read all of it on the frame. A small object still is.
TEST_F(RichTextEditorTest, AnObjectOfMegabytesIsNotAskedAboutAsAnImage)
{
    std::string rows;
    while (rows.size() < kRtLargestImageObject) {
        rows += R"({"cells":[{"blocks":[]},{"blocks":[]}]},)";
    }
    // Each generated row ends in a comma, and the last, empty row closes the list so that the JSON
    // stays valid. The loop stops once the rows alone reach kRtLargestImageObject, so the finished
    // table is longer than that.
    const std::string table = R"({"type":"table","rows":[)" + rows + R"({"cells":[]}]})";
    setText(editor, {ObjectBlock(table, "Tabelle: viele Zeilen"), ObjectBlock(Image("bild.png").object, "Bild")});
    std::vector<std::size_t> asked;
    // Records the length of each object the editor asks about and supplies no picture. Just the
    // small image may appear, and its length tells it apart from the table.
    editor->onLoadImage = [&](const std::string& json, int&, int&) -> SDL_Surface* {
        asked.push_back(json.size());
        return nullptr;
    };
    editor->relayout();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], Image("bild.png").object.size());
    EXPECT_EQ(editor->blocks[0].lines[0].items[0].text, "Tabelle: viele Zeilen");
}

// Runs one image through loading, selecting, opening and dragging. The counter spans the whole
// test, so the clicks, the drags and the final draw must make do with the picture loaded in the
// first layout.
TEST_F(RichTextEditorTest, ObjectHooksLoadOpenAndDragImages)
{
    RtParagraph image = ObjectBlock(Image("bild.png").object, "Bild: bild.png");
    setText(editor, {Para("davor"), image, Para("danach")});
    int loads = 0;
    editor->onLoadImage = [&](const std::string&, int& w, int& h) {
        ++loads;
        w = 200; // the object asks for 200 pixels width
        // A height of 0 leaves it to the picture's proportions: 400 by 100 pixels shown 200 wide
        // become 50 high.
        h = 0;
        return SDL_CreateRGBSurfaceWithFormat(0, 400, 100, 32, SDL_PIXELFORMAT_ARGB8888);
    };
    std::vector<std::string> opened;
    std::vector<std::string> dragged;
    editor->onOpenObject = [&](const std::string& json) { opened.push_back(json); };
    editor->onDragObject = [&](const std::string& json) { dragged.push_back(json); };
    editor->relayout();
    ASSERT_EQ(editor->blocks[1].lines[0].items.size(), 1u);
    EXPECT_EQ(editor->blocks[1].lines[0].items[0].width, 200);
    EXPECT_EQ(editor->blocks[1].lines[0].items[0].imageHeight, 50);
    // The middle of the picture: the 14 pixel inset plus half of the 200 pixel width, and half of
    // the 50 pixel height below the block's top.
    SDL_Point onImage{editor->x + 14 + 100, editor->y + editor->blocks[1].y - editor->scrollY + 25};
    click(onImage.x, onImage.y);
    // An object block is one position wide, so a single click selects it from offset 0 to 1
    // without opening it.
    EXPECT_EQ(editor->anchor, (RtPosition{1, 0}));
    EXPECT_EQ(editor->caret, (RtPosition{1, 1}));
    EXPECT_TRUE(opened.empty());
    doubleClick(onImage.x, onImage.y);
    EXPECT_EQ(opened, std::vector<std::string>{image.object});
    // Moving 3 pixels with the button down still counts as a click; at 12 pixels the drag starts.
    // The hook must be called once for the whole movement.
    press(onImage.x, onImage.y);
    drag(onImage.x + 3, onImage.y);
    EXPECT_TRUE(dragged.empty());
    drag(onImage.x + 12, onImage.y);
    release(onImage.x + 12, onImage.y);
    EXPECT_EQ(dragged, std::vector<std::string>{image.object});
    EXPECT_EQ(editor->objectAtPoint(onImage.x, onImage.y), image.object);
    EXPECT_TRUE(editor->selectObject(image.object));
    // Searching for an object that is not in the document reports false.
    EXPECT_FALSE(editor->selectObject("{}"));
    editor->draw(root()->renderer());
    EXPECT_EQ(loads, 1) << "an image is loaded once per editor";
}

TEST_F(RichTextEditorTest, WheelAndScrollBarScroll)
{
    std::vector<RtParagraph> paragraphs(60, Para("Zeile"));
    setText(editor, std::move(paragraphs));
    editor->relayout();
    ASSERT_GT(editor->contentHeight, editor->height);
    inject(wheel(editor->x + 50, editor->y + 50, -1));
    pump();
    // One notch of the wheel downwards moves the text by 48 pixels.
    EXPECT_EQ(editor->scrollY, 48);
    editor->draw(root()->renderer());
    // A click on the track below the thumb pages by the height less 40 pixels.
    click(editor->x + editor->width - 7, editor->y + editor->height - 3);
    // The editor is 200 high, so a page is 160 pixels and the position goes from 48 to 208. The 40
    // pixels left over keep some of the old text in view.
    EXPECT_EQ(editor->scrollY, 48 + editor->height - 40);
    // The caret at the end is scrolled into view with 4 pixels to spare.
    key(SDLK_END, KMOD_LCTRL);
    SDL_Rect caret{};
    ASSERT_TRUE(editor->caretRect(editor->caret, caret));
    // The caret's lower edge ends up 4 pixels above the bottom of the view: with that edge at 1200
    // and a height of 200, scrollY is 1004.
    EXPECT_EQ(editor->scrollY, caret.y + caret.h - editor->height + 4);
}

// Times are passed to tick() as numbers, so the blink phases are tested without waiting.
TEST_F(RichTextEditorTest, CaretBlinksOnlyWithTheFocusAndShowsAtOnceAfterAMove)
{
    setText(editor, {Para("blinken")});
    focus(editor);
    Uint32 now = SDL_GetTicks();
    editor->tick(now);
    ASSERT_TRUE(editor->hasFocus);
    EXPECT_TRUE(editor->caretVisible);
    Uint32 start = editor->blinkStart;
    // The caret shows for the first 530 milliseconds after blinkStart, so 529 is the last visible
    // one and 530 the first hidden one.
    editor->tick(start + 529);
    EXPECT_TRUE(editor->caretVisible);
    editor->tick(start + 530);
    EXPECT_FALSE(editor->caretVisible);
    // The key arrives while the caret is hidden, so its being visible afterwards shows that a move
    // restarts the blinking.
    key(SDLK_RIGHT);
    EXPECT_EQ(editor->caret, (RtPosition{0, 1}));
    EXPECT_TRUE(editor->caretVisible);
    root()->setFocus(nullptr);
    // Losing the focus must not freeze the caret in its hidden phase: caretVisible goes back to
    // true while hasFocus is false.
    editor->tick(SDL_GetTicks());
    EXPECT_FALSE(editor->hasFocus);
    EXPECT_TRUE(editor->caretVisible);
}

// Each case sets a document and a caret, presses one key and compares text and caret. Paragraph
// kinds and list levels do not appear in either, so they are checked separately after the loop.
TEST_F(RichTextEditorTest, EditingKeys)
{
    struct Case
    {
        const char* name;
        std::vector<RtParagraph> paragraphs;
        RtPosition caret;
        SDL_Keycode key;
        Uint16 mod;
        const char* value;
        RtPosition after;
    };
    RtParagraph item = Para("Punkt");
    item.pushListLevel(false);
    // In the first case the caret at 7 stands inside "zwei", whose start is 5, so "zw" goes and
    // "eins ei" is left with the caret at 5. At a paragraph's edge the same keys have no word to
    // delete and join the neighbours instead.
    for (const Case& c : {
             Case{"Ctrl+Backspace deletes to the word start",
                  {Para("eins zwei")},
                  {0, 7},
                  SDLK_BACKSPACE,
                  KMOD_LCTRL,
                  "eins ei",
                  {0, 5}},
             Case{"Ctrl+Backspace at a paragraph start joins",
                  {Para("a"), Para("b")},
                  {1, 0},
                  SDLK_BACKSPACE,
                  KMOD_LCTRL,
                  "ab",
                  {0, 1}},
             Case{"Ctrl+Delete at a paragraph end joins",
                  {Para("a"), Para("b")},
                  {0, 1},
                  SDLK_DELETE,
                  KMOD_LCTRL,
                  "ab",
                  {0, 1}},
             Case{"Shift+Delete without a selection deletes",
                  {Para("ab")},
                  {0, 0},
                  SDLK_DELETE,
                  KMOD_LSHIFT,
                  "b",
                  {0, 0}},
             Case{"Tab in a code block types a tab", {CodeBlock("x")}, {0, 1}, SDLK_TAB, KMOD_NONE, "x\t", {0, 2}},
             Case{"Tab in a plain paragraph is not used", {Para("x")}, {0, 1}, SDLK_TAB, KMOD_NONE, "x", {0, 1}},
             Case{"Shift+Enter in a code block is a new code line",
                  {CodeBlock("ab")},
                  {0, 1},
                  SDLK_RETURN,
                  KMOD_LSHIFT,
                  "a | b",
                  {0, 2}},
             Case{"Ctrl+2 makes a heading", {Para("Titel")}, {0, 1}, SDLK_2, KMOD_LCTRL, "Titel", {0, 1}},
             Case{"Ctrl+Left goes to the word start",
                  {Para("eins zwei")},
                  {0, 7},
                  SDLK_LEFT,
                  KMOD_LCTRL,
                  "eins zwei",
                  {0, 5}},
             Case{"Alt keys are not the editor's", {Para("ab")}, {0, 1}, SDLK_BACKSPACE, KMOD_LALT, "ab", {0, 1}},
         }) {
        SCOPED_TRACE(c.name);
        setText(editor, c.paragraphs);
        focus(editor);
        // Has to follow focus(), whose click puts the caret elsewhere.
        editor->moveCaret(c.caret, false);
        key(c.key, c.mod);
        EXPECT_EQ(value(editor), c.value);
        EXPECT_EQ(editor->caret, c.after);
    }
    // The table could show only that Ctrl+2 leaves text and caret as they were; this checks that
    // the paragraph became a heading of level 2.
    setText(editor, {Para("Titel")});
    focus(editor);
    key(SDLK_2, KMOD_LCTRL);
    EXPECT_EQ(editor->document.paragraph(0).kind, uint32_t(RtParagraph::Heading));
    EXPECT_EQ(editor->document.paragraph(0).level, 2u);
    // Tab in a list item goes one level deeper, Shift+Tab back.
    setText(editor, {item});
    focus(editor);
    key(SDLK_TAB);
    EXPECT_EQ(editor->document.paragraph(0).listLevels.size(), 2u);
    key(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_EQ(editor->document.paragraph(0).listLevels.size(), 1u);
}

// A paragraph that wraps has several visual lines, and Home and End must stop at the edges of the
// current one. Only Ctrl+Home goes to the start of the text.
TEST_F(RichTextEditorTest, HomeAndEndStayOnTheVisualLine)
{
    std::string words;
    for (int i = 0; i < 40; ++i) {
        words += "Wort" + std::to_string(i) + " ";
    }
    words += "Ende";
    setText(editor, {Para(words)});
    editor->relayout();
    ASSERT_GE(editor->blocks[0].lines.size(), 2u);
    // Refers into the editor's own blocks, so no edit or new layout may come before its last use.
    // The keys pressed here just move the caret.
    const RtLayoutLine& second = editor->blocks[0].lines[1];
    focus(editor);
    editor->moveCaret(RtPosition{0, second.start + 2}, false);
    key(SDLK_HOME);
    EXPECT_EQ(editor->caret, (RtPosition{0, second.start}));
    key(SDLK_END);
    // A soft-wrapped line ends before its last blank.
    EXPECT_EQ(editor->caret, (RtPosition{0, second.end - 1}));
    key(SDLK_HOME, KMOD_LCTRL);
    EXPECT_EQ(editor->caret, (RtPosition{0, 0}));
}

// lastLaidOut tells how many paragraphs the latest layout worked on, and so whether unchanged ones
// were reused. With 300 paragraphs, a full layout on a keystroke would show at once.
TEST_F(RichTextEditorTest, KeystrokeLaysOutOnlyItsParagraph)
{
    std::vector<RtParagraph> paragraphs;
    for (int i = 0; i < 300; ++i) {
        paragraphs.push_back(Para("Absatz " + std::to_string(i) + " mit etwas Text"));
    }
    setText(editor, std::move(paragraphs));
    editor->relayout();
    EXPECT_EQ(editor->lastLaidOut, 300u);
    focus(editor);
    editor->moveCaret(RtPosition{150, 3}, false);
    typeText("x");
    EXPECT_EQ(editor->lastLaidOut, 1u);
    key(SDLK_RETURN);
    // Enter splits one paragraph into two changed ones, so both are laid out; joining them again
    // leaves a single changed paragraph.
    EXPECT_EQ(editor->lastLaidOut, 2u);
    key(SDLK_BACKSPACE);
    EXPECT_EQ(editor->lastLaidOut, 1u);
    // The same document set again keeps every block; a new width lays out all.
    editor->setDocument(RtDocument(editor->document));
    editor->relayout();
    // The document set here is a copy, so unchanged paragraphs must be recognized by what they
    // hold.
    EXPECT_EQ(editor->lastLaidOut, 0u);
    editor->setSize(nullptr, 400, 200);
    editor->relayout();
    // Line breaks depend on the width, so no block made for the old one may be reused.
    EXPECT_EQ(editor->lastLaidOut, 300u);
}

// Typing and Backspace must leave text, caret and modified alone. The caret at 1 comes from
// Shift+Right, since selecting still works in a read-only editor.
TEST_F(RichTextEditorTest, ReadOnlyEditorMovesButDoesNotEdit)
{
    setText(editor, {Para("fest")});
    editor->setReadOnly(true);
    focus(editor);
    typeText("x");
    key(SDLK_BACKSPACE);
    key(SDLK_RIGHT, KMOD_LSHIFT);
    EXPECT_EQ(value(editor), "fest");
    EXPECT_EQ(editor->caret, (RtPosition{0, 1}));
    EXPECT_FALSE(editor->modified);
}

} // namespace
} // namespace zumbra::test
