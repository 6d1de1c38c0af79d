// What the windows draw when little changes: a blinking caret and the keys typed into a text field
// repaint that field alone, in its own window, as the mouse over a list, the tool bar, buttons and
// labels repaints what it changed there, and a save what shows the saved document; and the picture kept
// then is the same as a repaint of the whole window, whatever lies over what changed.
#include "MainWindowFixture.h"

#include "gui/GuiButton.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiToolBar.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"
#include "mainwindow/CommandIds.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>

#include <algorithm>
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

// The window's kept picture, which every frame presents: the window's own pixels under the software
// renderer.
std::vector<Uint32> KeptPicture(AppWindow* window)
{
    SDL_Renderer* renderer = window->renderer.get();
    GuiWindow* root = window->root.get();
    if (!root->frameTexture) {
        return ScreenPixels(renderer, root->width, root->height);
    }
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

    // Documents titled "Notiz <first>", "Notiz <first + 1>" … in the open base, shown in the list; their ids.
    std::vector<std::string> addNotes(int count, int first)
    {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) {
            KbdDocument document;
            document.title = "Notiz " + std::to_string(first + i);
            std::string id;
            std::string error;
            EXPECT_TRUE(window->database()->createDocument(document, id, error)) << error;
            ids.push_back(id);
        }
        window->refreshList();
        return ids;
    }

    void motion(SDL_Point at, Uint32 buttons)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = mainWindow()->id;
        event.motion.state = buttons;
        event.motion.x = at.x;
        event.motion.y = at.y;
        inject(event);
        pump();
    }

    // Every part of the window's last frame lies inside one of the bounds.
    static void expectDrawnWithin(const GuiWindow* root, const std::vector<SDL_Rect>& bounds)
    {
        for (const SDL_Rect& part : root->lastDamageParts) {
            EXPECT_TRUE(std::any_of(bounds.begin(), bounds.end(),
                                    [&](const SDL_Rect& bound) {
                                        SDL_Rect inside{0, 0, 0, 0};
                                        return SDL_IntersectRect(&part, &bound, &inside) &&
                                               SDL_RectEquals(&inside, &part);
                                    }))
                << "drawn again: " << part.x << "," << part.y << " " << part.w << "x" << part.h;
        }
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
    // The texts of a window drawn whole stay rendered while only the caret is drawn.
    GuiEngine::requestRedraw();
    pump();
    const std::size_t texts = CachedTextCount(mainWindow()->renderer.get());
    const int whole = root->wholeFrames;
    const int partial = root->partialFrames;
    ASSERT_TRUE(pumpUntil([&] { return root->partialFrames >= partial + 3; }, 10));
    EXPECT_EQ(root->wholeFrames, whole) << "nothing but the caret changed";
    EXPECT_EQ(CachedTextCount(mainWindow()->renderer.get()), texts) << "shown texts were dropped";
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
    addNotes(5, 0);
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
    addNotes(80, 100);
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

// The mouse over the tool bar, a button of the search row, the status bar and the preview's labels
// draws the widgets it changes and nothing else: hover, a press, and a press let go elsewhere, which
// runs no command. Each leaves the picture a whole repaint gives.
TEST_F(PartialRepaintTest, TheMouseOnOtherWidgetsRepaintsWhatItChanged)
{
    startInFolder();
    openNewBase("Werkzeuge.kb", "Werkzeuge");
    addNotes(5, 0);
    key(SDLK_f, KMOD_CTRL);
    pump();
    auto* list = dynamic_cast<GuiTreeListCtrl*>(named("documents"));
    auto* tools = dynamic_cast<GuiToolBar*>(named("toolbar"));
    auto* button = dynamic_cast<GuiButton*>(named("search_go"));
    GuiObject* status = named("statusbar");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(status, nullptr);
    // A tooltip shown on a slow machine in the middle of a step would draw the window whole.
    for (GuiToolBar::Tool& tool : tools->tools) {
        tool.tooltip.clear();
    }
    button->tooltip.clear();
    // The focus leaves the search field for the list, so that no caret blinks meanwhile.
    click(rowPoint(list, 1).x, rowPoint(list, 1).y);
    GuiObject* title = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (title = named("preview_title")) != nullptr; }, 10));
    pump(4);
    SDL_Rect newBase{0, 0, 0, 0};
    SDL_Rect newDocument{0, 0, 0, 0};
    ASSERT_TRUE(tools->findDemoItem("tool_new_kb", &newBase));
    ASSERT_TRUE(tools->findDemoItem("tool_new_document", &newDocument));
    const auto centre = [](const SDL_Rect& area) { return SDL_Point{area.x + area.w / 2, area.y + area.h / 2}; };
    const SDL_Point statusPoint{status->x + status->width / 2, status->y + status->height / 2};
    const SDL_Point buttonPoint = centre(button->rect());
    const std::size_t windowsBefore = window->openDocuments().size();
    const std::string statusBefore = window->statusText();
    GuiWindow* root = mainWindow()->root.get();
    struct Step
    {
        const char* name;
        std::function<void()> act;
        // Where the window may be drawn again.
        std::vector<SDL_Rect> bounds;
        std::function<bool()> happened;
    };
    const std::vector<Step> steps{
        {"tool-hover", [&] { motion(centre(newBase), 0); }, {tools->rect()}, [&] { return tools->hoverIndex >= 0; }},
        {"tool-hover-next",
         [&] { motion(centre(newDocument), 0); },
         {tools->rect()},
         [&] { return tools->hoverIndex >= 0; }},
        {"tool-press",
         [&] { mouse(SDL_MOUSEBUTTONDOWN, centre(newDocument)); },
         {tools->rect()},
         [&] { return tools->pressedIndex >= 0; }},
        {"tool-let-go-elsewhere",
         [&] {
             motion(statusPoint, SDL_BUTTON_LMASK);
             mouse(SDL_MOUSEBUTTONUP, statusPoint);
             pump();
         },
         {tools->rect(), status->rect()},
         [&] { return tools->pressedIndex < 0 && tools->hoverIndex < 0; }},
        {"status-hover",
         [&] {
             motion({statusPoint.x + 40, statusPoint.y}, 0);
         },
         {status->rect()},
         [] { return true; }},
        {"label-hover",
         [&] { motion(centre(title->rect()), 0); },
         {status->rect(), title->rect()},
         [] { return true; }},
        {"button-press",
         [&] { mouse(SDL_MOUSEBUTTONDOWN, buttonPoint); },
         {title->rect(), button->rect()},
         [&] { return button->state; }},
        {"button-let-go-elsewhere",
         [&] {
             motion(statusPoint, SDL_BUTTON_LMASK);
             mouse(SDL_MOUSEBUTTONUP, statusPoint);
             pump();
         },
         {button->rect(), status->rect()},
         [&] { return !button->state; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int whole = root->wholeFrames;
        root->lastDamageParts.clear();
        step.act();
        EXPECT_TRUE(step.happened());
        EXPECT_EQ(root->wholeFrames, whole) << "the window was drawn whole";
        expectDrawnWithin(root, step.bounds);
        EXPECT_TRUE(keptEqualsWhole(mainWindow(), step.name));
    }
    EXPECT_EQ(window->openDocuments().size(), windowsBefore) << "a press let go elsewhere ran its command";
    EXPECT_EQ(window->statusText(), statusBefore);
    // A click that runs its command still draws what the command changes.
    const int whole = root->wholeFrames;
    click(buttonPoint.x, buttonPoint.y);
    pump(4);
    EXPECT_GT(root->wholeFrames, whole);
}

// Ctrl+S of a document changed in its window draws what the save changed, in both windows, and never
// either window whole: the row (in its place, or the list where it moves or is read again), the
// status lines, the counts, and the preview when it shows the saved document. Each save leaves the pictures a whole
// repaint gives. The document's window draws its status line alone (and the title's caret): a form's
// fields, filled again with what they held, stay as drawn.
TEST_F(PartialRepaintTest, ASaveRepaintsWhereTheDocumentShows)
{
    startInFolder();
    openNewBase("Speichern.kb", "Speichern");
    std::vector<std::string> ids = addNotes(30, 100);
    std::string error;
    KbdDocument form;
    form.title = "Aufgabe";
    form.setField("$Design", "text", {"form"});
    form.setField("$Definition", "text",
                  {DesignDefinition("Aufgabe", "\"fields\": [{\"name\": \"Kunde\", \"type\": \"text\", \"show\": "
                                               "\"edit\"}, {\"name\": \"Status\", \"type\": \"text\", \"show\": "
                                               "\"edit\", \"choices\": {\"values\": [\"offen\", \"zu\"]}}]")});
    KbdDocument task;
    task.title = "Notiz 130";
    task.setField("$Form", "text", {"aufgabe"});
    task.setField("Kunde", "text", {"Acme"});
    task.setField("Status", "text", {"offen"});
    for (const KbdDocument* document : {&form, &task}) {
        std::string id;
        ASSERT_TRUE(window->database()->createDocument(*document, id, error)) << error;
        ids.push_back(id);
    }
    window->refreshList();
    pump();
    auto* list = dynamic_cast<GuiTreeListCtrl*>(named("documents"));
    ASSERT_NE(list, nullptr);
    click(rowPoint(list, 3).x, rowPoint(list, 3).y);
    pump(4);
    GuiWindow* main = mainWindow()->root.get();
    GuiObject* preview = named("document_pane");
    GuiObject* status = named("statusbar");
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(status, nullptr);
    // The saved row alone, of a list that keeps its place, with the status line below.
    const auto rowAndStatus = [&](std::size_t document) {
        return std::vector<SDL_Rect>{SDL_Rect{list->x, rowPoint(list, int(document)).y - 12, list->width, 24},
                                     status->rect()};
    };
    struct Step
    {
        const char* name;
        std::size_t document;
        std::string typed;
        std::function<void()> before;
        // Where the main window may be drawn again.
        std::function<std::vector<SDL_Rect>()> bounds;
    };
    const std::vector<Step> steps{
        {"row-in-place", 10, "x", [] {}, [&] { return rowAndStatus(10); }},
        {"form-fields", 31, "w", [] {},
         [&] {
             return std::vector<SDL_Rect>{list->rect(), status->rect()};
         }},
        {"previewed", 3, "y", [] {},
         [&] {
             std::vector<SDL_Rect> bounds = rowAndStatus(3);
             bounds.push_back(preview->rect());
             return bounds;
         }},
        {"row-moves", 12, "", [&] { list->sortBy(0, true); },
         [&] {
             return std::vector<SDL_Rect>{list->rect(), status->rect()};
         }},
        // A list that may take the document in or out is read again, with the navigation's counts.
        {"other-node", 14, "z", [&] { showNode(NavNode::InNoFolder); },
         [&] {
             return std::vector<SDL_Rect>{named("navigation")->rect(), list->rect(), preview->rect(), status->rect()};
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        window->openDocument(ids[step.document]);
        pump(4);
        ASSERT_FALSE(window->openDocuments().empty());
        MainWindow::OpenDocument* open = window->openDocuments().back().get();
        clickNamed("doc_title", open->window);
        pump();
        if (step.typed.empty()) {
            // To the top of a list sorted by title.
            key(SDLK_HOME, KMOD_NONE, open->window);
            typeText("A ", open->window);
        } else {
            key(SDLK_END, KMOD_NONE, open->window);
            typeText(step.typed, open->window);
        }
        pump(4);
        ASSERT_TRUE(open->modified);
        GuiWindow* documentRoot = open->window->root.get();
        const int mainWhole = main->wholeFrames;
        const int mainPartial = main->partialFrames;
        const int documentWhole = documentRoot->wholeFrames;
        const std::vector<SDL_Rect> bounds = step.bounds();
        GuiObject* documentStatus = named("doc_info", open->window);
        GuiObject* typedInto = named("doc_title", open->window);
        ASSERT_NE(documentStatus, nullptr);
        ASSERT_NE(typedInto, nullptr);
        if (step.document == 31) {
            ASSERT_NE(named("form_Status", open->window), nullptr) << "no form in the window";
        }
        key(SDLK_s, KMOD_LCTRL, open->window);
        pump(3);
        EXPECT_FALSE(open->modified);
        EXPECT_EQ(main->wholeFrames, mainWhole) << "the main window was drawn whole";
        EXPECT_GT(main->partialFrames, mainPartial);
        expectDrawnWithin(main, bounds);
        EXPECT_EQ(documentRoot->wholeFrames, documentWhole) << "the document's window was drawn whole";
        // The title's caret may blink meanwhile.
        expectDrawnWithin(documentRoot, {documentStatus->rect(), typedInto->rect()});
        EXPECT_TRUE(keptEqualsWhole(mainWindow(), std::string("save-") + step.name + "-main"));
        EXPECT_TRUE(keptEqualsWhole(open->window, std::string("save-") + step.name + "-document"));
        window->closeDocument(*open, false);
        pump(4);
    }
}

// A document saved again with a change to its text alone, its row out of sight: the main window shows
// nothing new (the status bar says what it said), so it is neither drawn nor put out again.
TEST_F(PartialRepaintTest, ASaveThatChangesNothingTheMainWindowShowsLeavesItAsDrawn)
{
    startInFolder();
    openNewBase("Nochmals.kb", "Nochmals");
    const std::vector<std::string> ids = addNotes(80, 100);
    pump();
    auto* list = dynamic_cast<GuiTreeListCtrl*>(named("documents"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->rowHeightPixels() * 79, list->height) << "the saved row would show";
    window->openDocument(ids[79]);
    pump(4);
    ASSERT_FALSE(window->openDocuments().empty());
    MainWindow::OpenDocument* open = window->openDocuments().back().get();
    clickNamed("doc_title", open->window);
    key(SDLK_END, KMOD_NONE, open->window);
    typeText("x", open->window);
    key(SDLK_s, KMOD_LCTRL, open->window);
    pump(3);
    ASSERT_EQ(window->statusText(), "Gespeichert: Notiz 179x");
    clickNamed("editor", open->window);
    typeText("y", open->window);
    pump(4);
    ASSERT_TRUE(open->modified);
    GuiWindow* main = mainWindow()->root.get();
    const int mainFrames = main->wholeFrames + main->partialFrames;
    const int documentPartial = open->window->root->partialFrames;
    key(SDLK_s, KMOD_LCTRL, open->window);
    pump(3);
    EXPECT_FALSE(open->modified);
    EXPECT_EQ(window->statusText(), "Gespeichert: Notiz 179x");
    EXPECT_EQ(main->wholeFrames + main->partialFrames, mainFrames) << "the main window was drawn";
    EXPECT_GT(open->window->root->partialFrames, documentPartial) << "the status line was not drawn";
    EXPECT_TRUE(keptEqualsWhole(mainWindow(), "saved-again-main"));
    window->closeDocument(*open, false);
    pump(4);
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
