// What the windows draw when little changes: a blinking caret and the keys typed into a text field
// repaint that field alone, in its own window, as the mouse over a list repaints what it changed there;
// and the picture kept then is the same as a repaint of the whole window, whatever lies over the field.
#include "MainWindowFixture.h"

#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovix::test {

using namespace zumbra;

namespace {

const SDL_Color kWindowGrey{212, 208, 200, 255};

std::vector<Uint32> ScreenPixels(SDL_Renderer* renderer, int width, int height)
{
    std::vector<Uint32> pixels(std::size_t(width) * std::size_t(height));
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4), 0)
        << SDL_GetError();
    return pixels;
}

// The window's kept picture, which every frame presents.
std::vector<Uint32> KeptPicture(AppWindow* window)
{
    SDL_Renderer* renderer = window->renderer.get();
    GuiWindow* root = window->root.get();
    EXPECT_NE(root->frameTexture, nullptr);
    SDL_SetRenderTarget(renderer, root->frameTexture);
    std::vector<Uint32> pixels = ScreenPixels(renderer, root->width, root->height);
    SDL_SetRenderTarget(renderer, nullptr);
    return pixels;
}

void SavePicture(const std::vector<Uint32>& pixels, int width, int height, const std::string& fileName)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        return;
    }
    for (int row = 0; row < height; ++row) {
        std::memcpy(static_cast<char*>(surface->pixels) + row * surface->pitch, pixels.data() + row * width,
                    std::size_t(width) * 4);
    }
    std::filesystem::create_directories(std::filesystem::path(TOVIX_BUILD_DIR) / "screenshots");
    IMG_SavePNG(surface, (std::string(TOVIX_BUILD_DIR) + "/screenshots/" + fileName).c_str());
    SDL_FreeSurface(surface);
}

} // namespace

class PartialRepaintTest : public MainWindowTest
{
protected:
    // The kept picture of the window against the window drawn whole at once, the caret in the same
    // phase; both are written to screenshots/ when they differ.
    ::testing::AssertionResult keptEqualsWhole(AppWindow* target, const std::string& what)
    {
        GuiWindow* root = target->root.get();
        const std::vector<Uint32> kept = KeptPicture(target);
        root->damageAll();
        if (!root->drawFrame(target->renderer.get(), kWindowGrey)) {
            return ::testing::AssertionFailure() << what << ": no whole frame drawn";
        }
        const std::vector<Uint32> whole = KeptPicture(target);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < kept.size() && i < whole.size(); ++i) {
            differing += kept[i] != whole[i] ? 1 : 0;
        }
        if (differing == 0 && kept.size() == whole.size()) {
            return ::testing::AssertionSuccess();
        }
        SavePicture(kept, root->width, root->height, "stale-" + what + "-kept.png");
        SavePicture(whole, root->width, root->height, "stale-" + what + "-whole.png");
        return ::testing::AssertionFailure() << what << ": " << differing << " pixels differ from a whole repaint";
    }

    void command(int id)
    {
        mainWindow()->root->postCommand(kCommandMenu, id, 0, mainWindow()->root.get());
        pump(3);
    }

    void wheel(int x, int y, int steps, AppWindow* target)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = target->id;
        event.wheel.y = steps;
        event.wheel.mouseX = x;
        event.wheel.mouseY = y;
        inject(event);
        pump();
    }

    // Each step is drawn as the field's rectangle alone, in the field's window alone, and leaves the
    // picture a whole repaint gives.
    void expectFieldAloneRepainted(AppWindow* target, GuiObject* field, const std::vector<std::string>& names,
                                   const std::function<void(std::size_t)>& step)
    {
        GuiWindow* root = target->root.get();
        GuiWindow* main = mainWindow()->root.get();
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const int whole = root->wholeFrames;
            const int partial = root->partialFrames;
            const int mainFrames = main->wholeFrames + main->partialFrames;
            step(i);
            EXPECT_EQ(root->wholeFrames, whole) << "the window was drawn whole";
            EXPECT_GT(root->partialFrames, partial);
            const SDL_Rect area = field->rect();
            EXPECT_TRUE(SDL_RectEquals(&root->lastDamage, &area))
                << root->lastDamage.x << "," << root->lastDamage.y << " " << root->lastDamage.w << "x"
                << root->lastDamage.h;
            if (target != mainWindow()) {
                EXPECT_EQ(main->wholeFrames + main->partialFrames, mainFrames) << "the main window was drawn";
            }
            EXPECT_TRUE(keptEqualsWhole(target, names[i]));
        }
    }
};

TEST_F(PartialRepaintTest, ABlinkingCaretRepaintsItsFieldAloneAndTheScreenStaysWhole)
{
    startInFolder();
    openNewBase("Leer.kb", "Leer");
    key(SDLK_f, KMOD_CTRL);
    pump();
    GuiWindow* root = mainWindow()->root.get();
    GuiObject* field = named("search");
    ASSERT_NE(field, nullptr);
    // The field's focus settles first, which repaints the window once more.
    ASSERT_TRUE(pumpUntil([&] { return root->partialFrames > 0; }, 10)) << "the caret never blinked alone";
    const int whole = root->wholeFrames;
    const int partial = root->partialFrames;
    ASSERT_TRUE(pumpUntil([&] { return root->partialFrames >= partial + 3; }, 10));
    EXPECT_EQ(root->wholeFrames, whole) << "nothing but the caret changed";
    const SDL_Rect area = field->rect();
    EXPECT_TRUE(SDL_RectEquals(&root->lastDamage, &area))
        << root->lastDamage.x << "," << root->lastDamage.y << " " << root->lastDamage.w << "x" << root->lastDamage.h;

    // The screen after frames drawn in part equals the window drawn whole, the caret in the same phase.
    SDL_Renderer* renderer = mainWindow()->renderer.get();
    const std::vector<Uint32> shown = ScreenPixels(renderer, root->width, root->height);
    root->damageAll();
    ASSERT_TRUE(root->drawFrame(renderer, SDL_Color{212, 208, 200, 255}));
    EXPECT_TRUE(ScreenPixels(renderer, root->width, root->height) == shown);
}

// Typing, moving the caret, selecting and a text longer than the field in the search row; then the
// caret blinks under an open context menu, which stays over it.
TEST_F(PartialRepaintTest, KeysInTheSearchFieldRepaintTheFieldAlone)
{
    startInFolder();
    openNewBase("Suche.kb", "Suche");
    for (int i = 0; i < 5; ++i) {
        KbdDocument document;
        document.title = "Notiz " + std::to_string(i);
        std::string id;
        std::string error;
        ASSERT_TRUE(window->database()->createDocument(document, id, error)) << error;
    }
    window->refreshList();
    key(SDLK_f, KMOD_CTRL);
    pump();
    GuiObject* field = named("search");
    ASSERT_NE(field, nullptr);
    GuiWindow* root = mainWindow()->root.get();
    ASSERT_TRUE(pumpUntil([&] { return root->partialFrames > 0; }, 10)) << "the focus never settled";
    int scrolled = 0;
    const std::vector<std::string> steps{"typed", "left",      "shift-home", "backspace",
                                         "end",   "long-text", "home",       "delete"};
    expectFieldAloneRepainted(mainWindow(), field, steps, [&](std::size_t i) {
        switch (i) {
        case 0:
            typeText("Gamma");
            break;
        case 1:
            key(SDLK_LEFT);
            break;
        case 2:
            key(SDLK_HOME, KMOD_LSHIFT);
            break;
        case 3:
            key(SDLK_BACKSPACE);
            break;
        case 4:
            key(SDLK_END);
            break;
        case 5:
            for (int chunk = 0; chunk < 12; ++chunk) {
                typeText(" und noch mehr Text,");
            }
            scrolled = static_cast<GuiTextCtrl*>(field)->scrollX;
            break;
        case 6:
            key(SDLK_HOME);
            break;
        default:
            key(SDLK_DELETE);
            break;
        }
    });
    EXPECT_GT(scrolled, 0) << "the long text scrolled the field";

    // The field's tooltip lies over its lower edge while the caret blinks.
    const SDL_Rect area = field->rect();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = mainWindow()->id;
    motion.motion.x = area.x + 20;
    motion.motion.y = area.y + 2;
    inject(motion);
    ASSERT_TRUE(pumpUntil([&] { return root->tooltipShown; }, 10)) << "no tooltip over the field";
    const int partial = root->partialFrames;
    ASSERT_TRUE(pumpUntil([&] { return root->partialFrames >= partial + 2; }, 10)) << "no blink under the tooltip";
    EXPECT_TRUE(keptEqualsWhole(mainWindow(), "tooltip-over-field"));
    typeText("z");
    EXPECT_TRUE(keptEqualsWhole(mainWindow(), "typed-under-tooltip"));
    SavePicture(KeptPicture(mainWindow()), root->width, root->height, "partial-search-field.png");
}

// The form editor over the main window, with a definition of 1,000 lines: typing, a line break,
// scrolling by keys and by the wheel and a selection each repaint the editor's field, and the main
// window is not drawn at all.
TEST_F(PartialRepaintTest, TypingInTheFormEditorRepaintsItsFieldAlone)
{
    startInFolder();
    openNewBase("Masken.kb", "Masken");
    command(kCmdNewForm);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::NewDesign);
    answerInput("Aufgabe");
    AppWindow* editor = dialogWindow();
    ASSERT_NE(editor, nullptr);
    auto* field = static_cast<GuiTextCtrl*>(named("form_definition", editor));
    ASSERT_NE(field, nullptr);
    std::string text;
    for (int line = 0; line < 1000; ++line) {
        text += "  {\"name\": \"Feld " + std::to_string(line) + "\", \"type\": \"text\"},\n";
    }
    field->setText(text);
    pump();
    ASSERT_TRUE(pumpUntil([&] { return editor->root->partialFrames > 0; }, 10)) << "the focus never settled";
    int scrolled = 0;
    const std::vector<std::string> steps{"typed", "return", "page-down", "wheel", "ctrl-down", "shift-down", "undo"};
    expectFieldAloneRepainted(editor, field, steps, [&](std::size_t i) {
        switch (i) {
        case 0:
            typeText("x", editor);
            break;
        case 1:
            key(SDLK_RETURN, KMOD_NONE, editor);
            break;
        case 2:
            key(SDLK_PAGEDOWN, KMOD_NONE, editor);
            break;
        case 3:
            wheel(field->x + 50, field->y + 50, -3, editor);
            break;
        case 4:
            key(SDLK_DOWN, KMOD_LCTRL, editor);
            scrolled = field->scrollY;
            break;
        case 5:
            key(SDLK_DOWN, KMOD_LSHIFT, editor);
            break;
        default:
            key(SDLK_z, KMOD_LCTRL, editor);
            break;
        }
    });
    SavePicture(KeptPicture(editor), editor->root->width, editor->root->height, "partial-form-editor.png");
    EXPECT_GT(scrolled, 0);
    EXPECT_NE(field->text, text) << "the typed line break stays after the undo of the last typing";
}

// Moving the mouse over the document list, turning the wheel there, dragging its scroll bar and
// clicking a row draw what changed and nothing else: the list, and after a click the preview that
// follows it. Each leaves the picture a whole repaint gives.
TEST_F(PartialRepaintTest, TheMouseOnTheListRepaintsWhatItChanged)
{
    startInFolder();
    openNewBase("Maus.kb", "Maus");
    for (int i = 0; i < 80; ++i) {
        KbdDocument document;
        document.title = "Notiz " + std::to_string(100 + i);
        std::string id;
        std::string error;
        ASSERT_TRUE(window->database()->createDocument(document, id, error)) << error;
    }
    window->refreshList();
    pump();
    auto* list = dynamic_cast<GuiTreeListCtrl*>(named("documents"));
    GuiObject* preview = named("document_pane");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(preview, nullptr);
    GuiWindow* root = mainWindow()->root.get();
    const auto previewed = [&](const std::string& title) {
        std::string shown;
        GuiObject* label = named("preview_title");
        return label && label->getValueText(shown) && shown == title;
    };
    // The first click brings the focus into the list, which repaints the window once.
    click(rowPoint(list, 0).x, rowPoint(list, 0).y);
    ASSERT_TRUE(pumpUntil([&] { return previewed("Notiz 100"); }, 10)) << "no preview of the first row";
    pump(4);
    const SDL_Rect listArea = list->rect();
    SDL_Rect listAndPreview{0, 0, 0, 0};
    const SDL_Rect previewArea = preview->rect();
    SDL_UnionRect(&listArea, &previewArea, &listAndPreview);

    const auto motion = [&](SDL_Point at, Uint32 buttons) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = mainWindow()->id;
        event.motion.state = buttons;
        event.motion.x = at.x;
        event.motion.y = at.y;
        inject(event);
        pump();
    };
    const int thumbX = listArea.x + listArea.w - 4;
    struct Step
    {
        const char* name;
        std::function<void()> act;
        // What may be drawn again; an empty rectangle: nothing at all.
        SDL_Rect bound;
        std::function<bool()> happened;
    };
    const std::vector<Step> steps{
        {"hover", [&] { motion(rowPoint(list, 3), 0); }, SDL_Rect{0, 0, 0, 0}, [] { return true; }},
        {"hover-again", [&] { motion(rowPoint(list, 6), 0); }, SDL_Rect{0, 0, 0, 0}, [] { return true; }},
        {"wheel-down", [&] { wheel(listArea.x + 60, listArea.y + 60, -3, mainWindow()); }, listArea,
         [&] { return list->scrollOffsetY() > 0; }},
        {"wheel-up", [&] { wheel(listArea.x + 60, listArea.y + 60, 3, mainWindow()); }, listArea,
         [&] { return list->scrollOffsetY() == 0; }},
        {"click-row",
         [&] {
             const SDL_Point row = rowPoint(list, 4);
             click(row.x, row.y);
             pump(4);
         },
         listAndPreview, [&] { return list->currentIndex() == 4 && previewed("Notiz 104"); }},
        {"scroll-bar",
         [&] {
             mouse(SDL_MOUSEBUTTONDOWN, {thumbX, listArea.y + list->headerHeight() + 6});
             motion({thumbX, listArea.y + listArea.h / 2}, SDL_BUTTON_LMASK);
             mouse(SDL_MOUSEBUTTONUP, {thumbX, listArea.y + listArea.h / 2});
             pump();
         },
         listArea, [&] { return list->scrollOffsetY() > 0; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int whole = root->wholeFrames;
        const int partial = root->partialFrames;
        root->lastDamage = SDL_Rect{0, 0, 0, 0};
        step.act();
        EXPECT_TRUE(step.happened());
        EXPECT_EQ(root->wholeFrames, whole) << "the window was drawn whole";
        if (SDL_RectEmpty(&step.bound)) {
            EXPECT_EQ(root->partialFrames, partial) << "something was drawn";
        } else {
            EXPECT_GT(root->partialFrames, partial);
            SDL_Rect inside{0, 0, 0, 0};
            SDL_IntersectRect(&root->lastDamage, &step.bound, &inside);
            EXPECT_TRUE(SDL_RectEquals(&inside, &root->lastDamage))
                << root->lastDamage.x << "," << root->lastDamage.y << " " << root->lastDamage.w << "x"
                << root->lastDamage.h;
        }
        EXPECT_TRUE(keptEqualsWhole(mainWindow(), step.name));
    }
}

// The first change in a new document's title changes its status line too, which is drawn with it.
TEST_F(PartialRepaintTest, AChangeThatShowsElsewhereIsDrawnThere)
{
    startInFolder();
    openNewBase("Neu.kb", "Neu");
    command(kCmdNewWithoutForm);
    ASSERT_FALSE(window->openDocuments().empty());
    MainWindow::OpenDocument* open = window->openDocuments().back().get();
    clickNamed("doc_title", open->window);
    pump();
    typeText("T", open->window);
    EXPECT_TRUE(keptEqualsWhole(open->window, "first-change"));
    typeText("itel", open->window);
    EXPECT_TRUE(keptEqualsWhole(open->window, "more-changes"));
}

} // namespace tovix::test
