// The engine's run loop: event order, closing, focus routing, the window-size option and the deferred
// release of textures.
#include "gui/GuiTestFixture.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/TextureRelease.h"

#include <array>

namespace zumbra::test {
namespace {

// Records every SDL event type that reaches the application.
struct EventLog
{
    // Entry i here and entry i of windowIds describe the same event: both are appended together,
    // so the two lists stay equally long.
    std::vector<Uint32> types;
    std::vector<int> windowIds;
};

class EngineTest : public GuiTest
{
protected:
    // Takes over engine->intercept, so a test has one interceptor at a time and a later assignment
    // ends the recording. The log is captured by reference and has to be alive while turns run.
    void recordEvents(EventLog& log)
    {
        engine->intercept = [&log](AppWindow*, GuiEvent* event) {
            // Events of another kind, such as commands, are passed over, so the sizes checked in
            // the tests count SDL events alone.
            if (event->kind == kEventSdl) {
                log.types.push_back(event->sdl->type);
                log.windowIds.push_back(event->windowId);
            }
            // False leaves the event to the engine's normal handling; recording therefore does not
            // change what a turn does. The document window test below returns true to take an
            // event over.
            return false;
        };
    }
};

// Five motions at x 10 to 14 and one press take two turns, not six. The first turn hands on a
// single motion carrying the last position, 10 + 4 = 14, and the press waits for the second turn,
// so the pointer is in place before the click arrives.
TEST_F(EngineTest, MotionBurstCollapsesBeforeTheClick)
{
    // The new window's own events (on X also the pointer entering it) settle first.
    pump(10);
    EventLog log;
    // Attached after the settling turns, so that their events do not enter the counts.
    recordEvents(log);
    engine->realInput.enabled = false;
    // An event still waiting in SDL's queue would use up a turn of its own and shift every count
    // below.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < 5; ++i) {
        SDL_Event motion = mouseMotion(10 + i, 20);
        SDL_PushEvent(&motion);
    }
    SDL_Event down = mouseButton(SDL_MOUSEBUTTONDOWN, 14, 20);
    SDL_PushEvent(&down);
    engine->runTurn();
    ASSERT_EQ(log.types.size(), 1u);
    EXPECT_EQ(log.types[0], Uint32(SDL_MOUSEMOTION));
    EXPECT_EQ(root()->mouseX, 14);
    engine->runTurn();
    ASSERT_EQ(log.types.size(), 2u);
    EXPECT_EQ(log.types[1], Uint32(SDL_MOUSEBUTTONDOWN));
}

TEST_F(EngineTest, InjectedEventsComeFirstAndOnePerTurn)
{
    pump(10);
    EventLog log;
    recordEvents(log);
    engine->realInput.enabled = false;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The key is pushed into SDL's queue before the two motions are injected, yet it is expected
    // last: the injected events have their own path, which is emptied first.
    SDL_Event queued = keyDown(SDLK_a);
    SDL_PushEvent(&queued);
    inject(mouseMotion(1, 1));
    inject(mouseMotion(2, 2));
    engine->runTurn();
    engine->runTurn();
    engine->runTurn();
    ASSERT_EQ(log.types.size(), 3u);
    // Injected motion is never collapsed.
    EXPECT_EQ(log.types[0], Uint32(SDL_MOUSEMOTION));
    // The same two motions in SDL's queue would have become one entry, as in the test above.
    // Injected, each gets its own turn, so a test can rely on every step it sends.
    EXPECT_EQ(log.types[1], Uint32(SDL_MOUSEMOTION));
    EXPECT_EQ(log.types[2], Uint32(SDL_KEYDOWN));
}

TEST_F(EngineTest, EventWithoutWindowGoesToTheFocusedWindow)
{
    EventLog log;
    recordEvents(log);
    SDL_Event keyEvent = keyDown(SDLK_b);
    // SDL gives no window the id 0. The event is still dispatched, once, and the interceptor sees
    // the id as 0, not replaced by the id of the window that receives it.
    keyEvent.key.windowID = 0;
    inject(keyEvent);
    pump(0);
    ASSERT_EQ(log.types.size(), 1u);
    EXPECT_EQ(log.windowIds[0], 0);
}

TEST_F(EngineTest, ClosingTheMainWindowSendsEveryWindowOneCloseAndEndsTheRun)
{
    AppWindow* second = engine->createWindow("Zweites", 0, 0, 200, 100, SDL_WINDOW_SHOWN, SDL_Color{1, 2, 3, 255});
    ASSERT_NE(second, nullptr);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = mainWindow->id;
    inject(close);
    // Read after the second window exists and directly before the turn, so the difference belongs
    // to this one turn.
    int rendersBefore = engine->renderCount;
    EXPECT_TRUE(engine->runTurn());
    EXPECT_TRUE(engine->quitting);
    // The rewritten request, then the final close of every window.
    EXPECT_EQ(engine->closeEvents, (std::vector<unsigned>{mainWindow->id, mainWindow->id, second->id}));
    // The turn that ends the run still renders: the count grows by two with two windows open.
    EXPECT_EQ(engine->renderCount, rendersBefore + 2);
    // The closing turn itself returns true, and false comes only from the one after it. A loop on
    // the result thus completes the closing turn before it stops.
    EXPECT_FALSE(engine->runTurn());
}

TEST_F(EngineTest, ApplicationCanCloseOnlyADocumentWindow)
{
    AppWindow* document = engine->createWindow("Dokument", 0, 0, 200, 100, SDL_WINDOW_SHOWN, SDL_Color{1, 2, 3, 255});
    ASSERT_NE(document, nullptr);
    // Copied out because the window is gone after the turn, while its id is still needed to look
    // for it.
    unsigned documentId = document->id;
    engine->intercept = [this, documentId](AppWindow* window, GuiEvent* event) {
        // Takes every window event of the document, not just the close, and leaves those of the
        // main window to the engine.
        if (event->kind == kEventSdl && event->sdl->type == SDL_WINDOWEVENT && window->id == documentId) {
            // Both steps are needed: clearing closeRequested keeps the run from ending, and the id
            // in pendingCloses has the engine close this one window. It does so within the same
            // turn, as the lookup after a single runTurn() finds nothing.
            engine->closeRequested = false;
            engine->pendingCloses.push_back(documentId);
            return true;
        }
        return false;
    };
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = documentId;
    inject(close);
    EXPECT_TRUE(engine->runTurn());
    EXPECT_FALSE(engine->quitting);
    EXPECT_EQ(engine->findAppWindow(documentId), nullptr);
    EXPECT_EQ(GuiEngine::windows.size(), 1u);
    EXPECT_TRUE(engine->runTurn());
}

TEST_F(EngineTest, QuitIsOnlyDispatchedWhileAWindowHasFocus)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    inject(quit);
    engine->runTurn();
    // With the main window open the quit event sets no close request. Once that window is closed,
    // the same event sets quitting.
    EXPECT_FALSE(engine->closeRequested);
    engine->closeAppWindow(mainWindow->id);
    // The window no longer exists after closeAppWindow(), so the fixture's pointer is cleared
    // before anything can use it.
    mainWindow = nullptr;
    inject(quit);
    engine->runTurn();
    EXPECT_TRUE(engine->quitting);
}

TEST_F(EngineTest, FullScreenKeyOnlyForTheMainWindowWithoutModifiers)
{
    engine->demoPlayer = nullptr;
    EventLog log;
    recordEvents(log);
    // True means that the key was taken. These calls go straight to the handler and past the
    // interceptor, so the log stays empty.
    EXPECT_TRUE(engine->handleFullscreenKey(keyDown(SDLK_F11)));
    EXPECT_FALSE(engine->handleFullscreenKey(keyDown(SDLK_F11, KMOD_LSHIFT)));
    EXPECT_FALSE(engine->handleFullscreenKey(keyDown(SDLK_F10)));
    // A held key sends further presses with repeat set. They count as taken too and do not go on
    // to the application as ordinary keys.
    SDL_Event repeat = keyDown(SDLK_F11);
    repeat.key.repeat = 1;
    EXPECT_TRUE(engine->handleFullscreenKey(repeat));
    // Back to the window mode for the rest of the test.
    engine->toggleFullscreen();
    // The handler refuses F11 with Shift, so the injected key takes the normal way to the
    // interceptor and is the log's only entry.
    inject(keyDown(SDLK_F11, KMOD_LSHIFT));
    pump(0);
    EXPECT_EQ(log.types, (std::vector<Uint32>{SDL_KEYDOWN}));
    GuiDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The same plain F11 that was taken above is refused while a dialog is open.
    EXPECT_FALSE(engine->handleFullscreenKey(keyDown(SDLK_F11)));
}

// Both sides may run from 1 to 8192: 1x8192 is accepted, 0x600 and 8193x10 are not. The whole text
// must match, so a leading blank or a trailing x fails, and a number of twenty digits is refused
// instead of wrapping round into the range.
TEST(ParseWindowSize, AcceptsOnlyLowerCaseSizesInRange)
{
    struct Case
    {
        const char* value;
        bool ok;
        int width;
        int height;
        bool fullscreen;
    };
    for (const Case& c :
         {Case{"800x600", true, 800, 600, false}, Case{"1x8192", true, 1, 8192, false},
          Case{"fullscreen", true, 0, 0, true}, Case{"800X600", false, 0, 0, false}, Case{"0x600", false, 0, 0, false},
          Case{"8193x10", false, 0, 0, false}, Case{"800x600x", false, 0, 0, false}, Case{"x600", false, 0, 0, false},
          Case{"800x", false, 0, 0, false}, Case{"", false, 0, 0, false},
          Case{"99999999999999999999x1", false, 0, 0, false}, Case{" 800x600", false, 0, 0, false}}) {
        SCOPED_TRACE(c.value);
        // No accepted case expects -1, so a parser that reports success without writing the sizes
        // is caught.
        int width = -1;
        int height = -1;
        bool fullscreen = false;
        EXPECT_EQ(ParseWindowSize(c.value, width, height, fullscreen), c.ok);
        // After a refusal the outputs are not checked; callers should read them only when the
        // result is true.
        if (c.ok) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_EQ(fullscreen, c.fullscreen);
        }
    }
}

// The option and its value are cut out of argv in place, even when the result is false. With
// "800X600" and "b" behind the program name, argc drops from 4 to 2 and "b" moves up to index 1. A
// second option or a missing value is an error as well.
TEST_F(EngineTest, WindowSizeOptionLeavesTheOtherArguments)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool ok;
        std::vector<std::string> rest;
    };
    for (const Case& c :
         {Case{{"tovix", "a.kb", "--window-size", "800x600", "--log", "x"}, true, {"tovix", "a.kb", "--log", "x"}},
          Case{{"tovix", "--window-size", "800x600", "--window-size", "640x480"}, false, {"tovix"}},
          Case{{"tovix", "--window-size"}, false, {"tovix"}},
          Case{{"tovix", "--window-size", "800X600", "b"}, false, {"tovix", "b"}}, Case{{"tovix"}, true, {"tovix"}}}) {
        // The five cases have 6, 5, 2, 4 and 1 arguments, so the count alone tells which one
        // failed.
        SCOPED_TRACE(c.arguments.size());
        // A writable copy, since argv takes char* and the cases are const. It must not grow once
        // argv points into its strings.
        std::vector<std::string> storage = c.arguments;
        std::vector<char*> argv;
        for (std::string& argument : storage) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int argc = int(storage.size());
        EXPECT_EQ(engine->takeWindowSizeOption(&argc, argv.data()), c.ok);
        ASSERT_EQ(argc, int(c.rest.size()));
        for (int i = 0; i < argc; ++i) {
            EXPECT_EQ(argv[size_t(i)], c.rest[size_t(i)]);
        }
        // The closing null has to move up with the arguments: in the first case argc goes from 6
        // to 4 and argv[4] must be null.
        EXPECT_EQ(argv[size_t(argc)], nullptr);
    }
}

TEST_F(EngineTest, WindowSizeOptionResizesTheMainWindowOnce)
{
    std::array<std::string, 3> storage{"tovix", "--window-size", "500x300"};
    std::array<char*, 4> argv{storage[0].data(), storage[1].data(), storage[2].data(), nullptr};
    int argc = 3;
    // The size is taken from the arguments first and given to the window in a separate step.
    ASSERT_TRUE(engine->takeWindowSizeOption(&argc, argv.data()));
    engine->applyWindowSizeOption();
    // The turns let the new size reach the window's own fields and the root widget before they are
    // compared.
    pump(2);
    EXPECT_EQ(mainWindow->width, 500);
    EXPECT_EQ(mainWindow->height, 300);
    EXPECT_EQ(root()->width, 500);
    EXPECT_TRUE(engine->windowSizeApplied);
}

TEST_F(EngineTest, CentredDialogStaysInsideTheUsableBounds)
{
    SDL_Rect bounds{0, 0, 0, 0};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &bounds), 0);
    // These are SDL's marks for a centred position, not coordinates. The second also carries a
    // display number, so comparing with the plain mark alone would miss it.
    int x = int(SDL_WINDOWPOS_CENTERED);
    int y = int(SDL_WINDOWPOS_CENTERED_DISPLAY(1));
    engine->centerOnMainWindow(&x, &y, 200, 100);
    int mainX = 0;
    int mainY = 0;
    SDL_GetWindowPosition(mainWindow->sdlWindow.get(), &mainX, &mainY);
    EXPECT_GE(x, bounds.x);
    // At this x the right edge of the 200 wide dialog touches the right edge of the usable area.
    EXPECT_LE(x, bounds.x + bounds.w - 200);
    EXPECT_GE(y, bounds.y);
    int large = int(SDL_WINDOWPOS_CENTERED);
    int other = 17;
    // Wider than the usable area by 500, the dialog fits nowhere and its left edge wins. The 17 is
    // no mark and stays, which shows that each axis is treated by itself.
    engine->centerOnMainWindow(&large, &other, bounds.w + 500, 100);
    EXPECT_EQ(large, bounds.x);
    EXPECT_EQ(other, 17);
}

TEST_F(EngineTest, RedrawOnDemandDrawsTheRequestedTurnAndTheNext)
{
    // The new window's own events settle first.
    pump(10);
    int drawn = engine->drawnFrames;
    // Without a request these turns draw nothing, which gives the count below a fixed start.
    pump(2);
    EXPECT_EQ(engine->drawnFrames, drawn);
    GuiEngine::requestRedraw();
    pump(3);
    EXPECT_EQ(engine->drawnFrames, drawn + 2);
}

TEST_F(EngineTest, QueuedTextureLivesThroughTwoRenderPasses)
{
    SDL_Renderer* renderer = mainWindow->renderer.get();
    // A null renderer or texture is ignored and adds nothing to the queue.
    ReleaseTextureLater(nullptr, nullptr);
    ReleaseTextureLater(renderer, nullptr);
    EXPECT_EQ(PendingTextureCount(renderer), 0u);
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STATIC, 4, 4);
    ASSERT_NE(texture, nullptr);
    ReleaseTextureLater(renderer, texture);
    // Two passes leave the texture alive and the third destroys it, so a frame that still refers
    // to it can be finished.
    ReleaseDueTextures(renderer);
    ReleaseDueTextures(renderer);
    EXPECT_EQ(PendingTextureCount(renderer), 1u);
    int width = 0;
    // A result of 0 shows that the texture is still valid. The query has to come before the third
    // pass, after which the pointer must not be used.
    EXPECT_EQ(SDL_QueryTexture(texture, nullptr, nullptr, &width, nullptr), 0);
    ReleaseDueTextures(renderer);
    EXPECT_EQ(PendingTextureCount(renderer), 0u);
}

TEST_F(EngineTest, TextDrawnEveryFrameIsRenderedOnceAndDroppedWhenUnused)
{
    SDL_Renderer* renderer = mainWindow->renderer.get();
    TextImage first = CachedText(renderer, GuiEngine::uiFont, "Speichern", kBlack);
    ASSERT_NE(first.texture, nullptr);
    // Two passes without a use are survived, and the lookup that follows counts as a use again.
    ReleaseDueTextures(renderer);
    ReleaseDueTextures(renderer);
    EXPECT_EQ(CachedText(renderer, GuiEngine::uiFont, "Speichern", kBlack).texture, first.texture);
    // The colour is part of the key: the same word in white is a second entry with its own
    // texture.
    EXPECT_NE(CachedText(renderer, GuiEngine::uiFont, "Speichern", kWhite).texture, first.texture);
    EXPECT_EQ(CachedTextCount(renderer), 2u);
    for (int turn = 0; turn < 3; ++turn) {
        ReleaseDueTextures(renderer);
    }
    EXPECT_EQ(CachedTextCount(renderer), 0u);
    // An empty text or a missing font gives no texture, so callers must be ready for null.
    EXPECT_EQ(CachedText(renderer, GuiEngine::uiFont, "", kBlack).texture, nullptr);
    EXPECT_EQ(CachedText(renderer, nullptr, "x", kBlack).texture, nullptr);
}

// A frame drawn in part leaves the texts outside it on the screen: they stay cached until frames drawn
// whole go without them, unless the cache grows past its bound.
TEST_F(EngineTest, TextsStillShownOutlastFramesDrawnInPart)
{
    SDL_Renderer* renderer = mainWindow->renderer.get();
    const TextImage shown = CachedText(renderer, GuiEngine::uiFont, "Gespeichert", kBlack);
    ASSERT_NE(shown.texture, nullptr);
    // Five passes are more than the three that drop an unused text after whole frames, so the text
    // survives here only because the frames were partial.
    for (int turn = 0; turn < 5; ++turn) {
        ReleaseDueTextures(renderer, FrameDrawn::InPart);
    }
    EXPECT_EQ(CachedText(renderer, GuiEngine::uiFont, "Gespeichert", kBlack).texture, shown.texture);
    for (int turn = 0; turn < 3; ++turn) {
        ReleaseDueTextures(renderer, FrameDrawn::Whole);
    }
    EXPECT_EQ(CachedTextCount(renderer), 0u);

    // The bound is included in the loop, which makes kKeptTexts + 1 texts, one more than the cache
    // keeps.
    for (size_t i = 0; i <= kKeptTexts; ++i) {
        CachedText(renderer, GuiEngine::uiFont, "Zeile " + std::to_string(i), kBlack);
    }
    // Above the bound partial frames age the texts as well, and after three passes none is left.
    for (int turn = 0; turn < 3; ++turn) {
        ReleaseDueTextures(renderer, FrameDrawn::InPart);
    }
    EXPECT_EQ(CachedTextCount(renderer), 0u);
}

TEST_F(EngineTest, ClosingAWindowReleasesItsQueuedAndCachedTextures)
{
    AppWindow* second = engine->createWindow("Zweites", 0, 0, 200, 100, SDL_WINDOW_SHOWN, SDL_Color{1, 2, 3, 255});
    ASSERT_NE(second, nullptr);
    SDL_Renderer* renderer = second->renderer.get();
    auto* button = new GuiButton(nullptr, 5, 10, 10, 80, 24, SDL_Color{0, 0, 0, 0}, "OK", GuiEngine::uiFont, 0);
    root(second)->add(button);
    button->cacheTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, 80, 24);
    // SDL frees a renderer's textures together with the renderer. An entry left in the queue or
    // the cache would then point to freed memory, so closing the window has to empty both for this
    // renderer.
    ReleaseTextureLater(renderer,
                        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STATIC, 4, 4));
    CachedText(renderer, GuiEngine::uiFont, "Zweites", kBlack);
    EXPECT_EQ(PendingTextureCount(renderer), 1u);
    EXPECT_TRUE(engine->closeAppWindow(second->id));
    EXPECT_EQ(PendingTextureCount(renderer), 0u);
    EXPECT_EQ(CachedTextCount(renderer), 0u);
    // An id that belongs to no window is answered with false.
    EXPECT_FALSE(engine->closeAppWindow(12345));
}

TEST_F(EngineTest, SoftwareRenderingOnRequest)
{
    // The test depends on this variable in the environment and stops here without it.
    ASSERT_NE(std::getenv("WINEUSERNAME"), nullptr);
    EXPECT_TRUE(GuiEngine::softwareRendering());
    AppWindow* window = engine->createWindow("Software", 0, 0, 100, 80, SDL_WINDOW_SHOWN, SDL_Color{1, 2, 3, 255});
    ASSERT_NE(window, nullptr);
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(window->renderer.get(), &info), 0);
    // Asks SDL for the renderer it really created, beyond the engine's own answer above.
    EXPECT_NE(info.flags & SDL_RENDERER_SOFTWARE, 0u);
}

} // namespace
} // namespace zumbra::test
