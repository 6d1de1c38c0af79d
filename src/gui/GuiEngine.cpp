// Start-up and shutdown of the toolkit's libraries, the windows the engine owns, the modal dialog
// and the redraw flags.
#include "gui/GuiEngine.h"

#include "gui/AppWindow.h"
#include "gui/DemoPlayerHooks.h"
#include "gui/FontFallback.h"
#include "gui/GuiDialog.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zumbra {

namespace {

// Starts and stops SDL, SDL_image, SDL_ttf and FreeType, owns the windows and decides what has to
// be drawn again. createAppWindow makes a window with its renderer, the caller gives it a root,
// and registerAppWindow then enters it in windowMap and windows; before that only ownedWindows
// holds it. closeAppWindow takes it out of all three. openModal puts the focused editable aside
// for the dialog, and closing a dialog that is still modal brings it back. requestRedraw turns
// changes into damage, narrowed by RedrawConfined or by work done in place.
const char* const kUiFontPath = "data/fonts/Vera.ttf";
const char* const kUiFallbackFontPath = "data/fonts/DejaVuSans.ttf";
// Only the address is kept, and SDL and FreeType read from it without a copy, so the bytes must
// outlive the fonts and the face opened from them.
const void* uiFontData = nullptr;
size_t uiFontSize = 0;
// Takes effect when an engine is constructed, so it has to be set before that.
bool dpiAwareFlag = false;

// A local static is made on first use, so a hook can be added before any engine exists.
std::vector<std::function<void(SDL_Renderer*)>>& RendererCloseHooks()
{
    // Never destroyed, like the texture rings the hooks work beside.
    static auto* hooks = new std::vector<std::function<void(SDL_Renderer*)>>();
    return *hooks;
}

GuiObject* AsObject(IEditable* editable)
{
    // A cross-cast between two bases of the same widget. It gives null for null and for an
    // editable that is not a GuiObject.
    return dynamic_cast<GuiObject*>(editable);
}

} // namespace

bool IsCentredPosition(int coordinate)
{
    // SDL keeps the marker in the upper 16 bits and the display number in the lower ones:
    // 0x2FFF0001 means centred on display 1 and passes, while a plain 300 has zero upper bits and
    // does not.
    return (unsigned(coordinate) & 0xFFFF0000u) == SDL_WINDOWPOS_CENTERED_MASK;
}

GuiEngine::GuiEngine()
{
    // The hint has to be in place before SDL_Init, because the video driver reads it while
    // starting.
    applyDpiHint();
    // SDL's own handlers would turn SIGTERM and SIGINT into a quit event that no window acts on; the
    // run loop takes them itself (TerminationSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // Copied first, since SDL_GetError returns SDL's own buffer, which need not keep its text
        // through SDL_Quit.
        const std::string reason = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error(reason);
    }
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    IMG_Init(IMG_INIT_PNG);
    if (TTF_Init() != 0) {
        // No destructor runs for a constructor that throws: the libraries started so far stop here.
        IMG_Quit();
        SDL_Quit();
        throw Error{0};
    }
    FT_Init_FreeType(&freeType);
    uiFont = openUiFont(14);
    // A missing UI font does not fail the construction: uiFont stays null, and the fallback font,
    // the bold font and the FreeType face are not opened.
    if (!uiFont) {
        SDL_Log("Schriftart konnte nicht geladen werden: %s", SDL_GetError());
        return;
    }
    uiFallbackFont = TTF_OpenFont(kUiFallbackFontPath, 14);
    SetFallbackFont(uiFont, uiFallbackFont, 14);
    // The style belongs to the font object, so bold needs a second one; setting it on uiFont would
    // turn all text in that font bold.
    uiBoldFont = openUiFont(14);
    if (uiBoldFont) {
        TTF_SetFontStyle(uiBoldFont, TTF_STYLE_BOLD);
        SetFallbackFont(uiBoldFont, uiFallbackFont, 14);
        SetBoldFont(uiFont, uiBoldFont);
    }
    // The face comes from the same source as openUiFont: the bytes in memory if given, otherwise
    // the file. Without FreeType the value 1 merely stands for failure, so that uiFace ends up
    // null.
    FT_Error faceError = freeType == nullptr ? 1
                         : uiFontData        ? FT_New_Memory_Face(freeType, static_cast<const FT_Byte*>(uiFontData),
                                                                  FT_Long(uiFontSize), 0, &uiFace)
                                             : FT_New_Face(freeType, kUiFontPath, 0, &uiFace);
    if (faceError != 0) {
        uiFace = nullptr;
    } else {
        FT_Error charmapError = FT_Select_Charmap(uiFace, FT_ENCODING_UNICODE);
        if (charmapError != 0) {
            SDL_Log("Schrift ohne Unicode-Zeichentabelle: Fehler %d", charmapError);
        }
        // A width of 0 means the same as the height, here 14 pixels.
        FT_Set_Pixel_Sizes(uiFace, 0, 14);
    }
    SDL_StartTextInput();
}

GuiEngine::~GuiEngine()
{
    // Queued closes are dropped because every registered window is closed just below.
    pendingCloses.clear();
    while (!windowMap.empty()) {
        // Each call removes its entry from windowMap, so begin() moves on to the next window and
        // the loop ends.
        closeAppWindow(windowMap.begin()->first);
    }
    // Windows made but never registered.
    ownedWindows.clear();
    if (demoPlayer) {
        demoPlayer->closeCaptionFont();
    }
    // The UI font and face are process-wide but belong to the libraries this engine started; a later
    // engine opens its own.
    if (uiBoldFont) {
        // The links to a font are cut before the font is closed, so that no lookup finds a closed
        // one. The fallback font goes last of the three because the other two refer to it.
        SetBoldFont(uiFont, nullptr);
        SetFallbackFont(uiBoldFont, nullptr);
        TTF_CloseFont(uiBoldFont);
        uiBoldFont = nullptr;
    }
    if (uiFont) {
        SetFallbackFont(uiFont, nullptr);
        TTF_CloseFont(uiFont);
        uiFont = nullptr;
    }
    if (uiFallbackFont) {
        TTF_CloseFont(uiFallbackFont);
        uiFallbackFont = nullptr;
    }
    CloseScriptFonts();
    if (uiFace) {
        // The face belongs to the FreeType library object and has to go before it.
        FT_Done_Face(uiFace);
        uiFace = nullptr;
    }
    if (freeType) {
        FT_Done_FreeType(freeType);
        freeType = nullptr;
    }
    ReleaseEveryRenderersTextures();
    // Everything that holds fonts or textures is gone by now, so the libraries stop in the reverse
    // order of their start.
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
}

void GuiEngine::setUiFontData(const void* data, size_t size)
{
    uiFontData = data;
    uiFontSize = size;
}

void GuiEngine::setDpiAware(bool aware)
{
    dpiAwareFlag = aware;
}

bool GuiEngine::dpiAware()
{
    return dpiAwareFlag;
}

void GuiEngine::applyDpiHint()
{
    if (dpiAwareFlag) {
        SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    } else {
        // Resetting removes what an earlier engine in the same process may have set while the flag
        // was on.
        SDL_ResetHint("SDL_WINDOWS_DPI_AWARENESS");
    }
}

TTF_Font* GuiEngine::openUiFont(int pointSize)
{
    if (uiFontData) {
        SDL_RWops* stream = SDL_RWFromConstMem(uiFontData, int(uiFontSize));
        // The 1 hands the stream to SDL_ttf, which closes it with the font and also when opening
        // fails.
        return stream ? TTF_OpenFontRW(stream, 1, pointSize) : nullptr;
    }
    return TTF_OpenFont(kUiFontPath, pointSize);
}

bool GuiEngine::softwareRendering()
{
    // The presence of the variable decides, whatever its value.
    return std::getenv("WINEUSERNAME") != nullptr;
}

namespace {

// True when the accelerated renderer is OpenGL drawn by a software rasteriser (a machine without a GPU
// driver: virtual machines, remote desktops), whose every frame costs a copy of the whole window.
bool RasterisedInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    // Comparing six characters accepts "opengl" as well as "opengles2"; other drivers such as
    // "direct3d" have no GL string to ask for.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned);
    GetString getString = nullptr;
    // Asked for at run time, so the program need not link against OpenGL. The call below needs a
    // current GL context, which is why this runs right after the renderer was made.
    void* address = SDL_GL_GetProcAddress("glGetString");
    if (!address) {
        return false;
    }
    // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    std::memcpy(&getString, &address, sizeof getString);
    constexpr unsigned kGlRenderer = 0x1F01;
    const unsigned char* name = getString(kGlRenderer);
    if (!name) {
        return false;
    }
    const std::string rasteriser(reinterpret_cast<const char*>(name));
    for (const char* known : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        // A substring is enough, since drivers add details to the name: "llvmpipe (LLVM, 256
        // bits)" matches "llvmpipe".
        if (rasteriser.find(known) != std::string::npos) {
            SDL_Log("OpenGL ohne Grafiktreiber (%s): Software-Darstellung wird verwendet", rasteriser.c_str());
            return true;
        }
    }
    return false;
}

} // namespace

AppWindow* GuiEngine::createAppWindow(const std::string& title, int x, int y, int w, int h, Uint32 sdlFlags)
{
    requestRedraw();
    // Held by a unique_ptr until the end, so each throw below also releases the SDL window and
    // renderer made so far.
    auto window = std::make_unique<AppWindow>();
    window->sdlWindow.reset(SDL_CreateWindow(title.c_str(), x, y, w, h, sdlFlags));
    if (!window->sdlWindow) {
        throw std::runtime_error(SDL_GetError());
    }
    bool software = softwareRendering();
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    // A software renderer asked for by name draws into the window's pixels, which the X server takes
    // as they are: an OpenGL texture in between costs a software rasteriser a copy of the whole window
    // at every frame.
    if (software || (driver && SDL_strcasecmp(driver, "software") == 0)) {
        // Software rendering all the way: the window's pixels go out without a GL texture in between.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    window->renderer.reset(
        SDL_CreateRenderer(window->sdlWindow.get(), -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED));
    // Whether GL is drawn by a rasteriser can be seen only from a finished renderer, so the
    // accelerated one is made first and then replaced if need be.
    if (window->renderer && !software && RasterisedInSoftware(window->renderer.get())) {
        // The software renderer puts out only what changed, straight from the window's pixels.
        window->renderer.reset();
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // SDL allows one renderer per window, so the old one had to be destroyed before this call.
        window->renderer.reset(SDL_CreateRenderer(window->sdlWindow.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    // Also reached when the replacement above failed, which gives software rendering one more try.
    if (!window->renderer && !software) {
        // Virtual displays and machines without a usable GPU driver still get a window.
        SDL_Log("Beschleunigte Darstellung nicht verfügbar (%s), Software-Darstellung wird verwendet", SDL_GetError());
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window->renderer.reset(SDL_CreateRenderer(window->sdlWindow.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!window->renderer) {
        throw std::runtime_error(SDL_GetError());
    }
    // Lets code that has only the SDL window find its record. The pointer holds as long as the
    // window, because the record owns it.
    SDL_SetWindowData(window->sdlWindow.get(), "AppWindow", window.get());
    // Widgets draw in a space of w by h units, which SDL scales to the real size of the output.
    SDL_RenderSetLogicalSize(window->renderer.get(), w, h);
    window->engine = this;
    window->width = w;
    window->height = h;
    window->title = title;
    // The engine owns the record from here on, and callers get a plain pointer. It stays valid
    // when the vector grows, since only the unique_ptrs move.
    ownedWindows.push_back(std::move(window));
    return ownedWindows.back().get();
}

bool GuiEngine::registerAppWindow(AppWindow* window, const std::string& title, int w, int h)
{
    window->makeSurface(w, h);
    window->id = SDL_GetWindowID(window->sdlWindow.get());
    if (window->id == 0) {
        // Deletes the record with its root, so after false the caller's pointer is dead.
        std::erase_if(ownedWindows,
                      [window](const std::unique_ptr<AppWindow>& owned) { return owned.get() == window; });
        return false;
    }
    // The map answers lookups by id, while the windows list keeps the order in which windows were
    // registered.
    windowMap.emplace(window->id, window);
    window->setTitle(title);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_RenderSetIntegerScale(window->renderer.get(), SDL_TRUE);
    SDL_SetRenderDrawBlendMode(window->renderer.get(), SDL_BLENDMODE_BLEND);
    SDL_RaiseWindow(window->sdlWindow.get());
    // CLEAR makes the whole surface transparent whatever it held; OVER is then put back so that
    // later drawing blends as usual.
    cairo_set_operator(window->cairo.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(window->cairo.get());
    cairo_set_operator(window->cairo.get(), CAIRO_OPERATOR_OVER);
    windows.push_back(window);
    // A new window takes the engine's focus only while no other has it.
    if (focusedWindowId == 0) {
        focusedWindowId = window->id;
    }
    return true;
}

AppWindow* GuiEngine::createWindow(const std::string& title, int x, int y, int w, int h, Uint32 sdlFlags,
                                   SDL_Color colour)
{
    AppWindow* window = nullptr;
    try {
        window = createAppWindow(title, x, y, w, h, sdlFlags);
    } catch (const std::runtime_error& error) {
        SDL_Log("Fenster konnte nicht angelegt werden: %s", error.what());
        return nullptr;
    }
    // The root must exist before registration, as a window in the windows list can be asked for
    // damage at once. Registration that fails deletes the root with the window.
    window->root = std::make_unique<GuiWindow>(window, -1, 0, 0, w, h, colour);
    if (!registerAppWindow(window, title, w, h)) {
        return nullptr;
    }
    return window;
}

AppWindow* GuiEngine::createDialogWindow(const std::string& title, int x, int y, int w, int h, Uint32 sdlFlags,
                                         SDL_Color colour)
{
    // Changes a coordinate only if it holds SDL's centred marker; explicit positions stay as they
    // are.
    centerOnMainWindow(&x, &y, w, h);
    AppWindow* window = nullptr;
    try {
        window = createAppWindow(title, x, y, w, h, sdlFlags);
    } catch (const std::runtime_error& error) {
        SDL_Log("Dialogfenster konnte nicht angelegt werden: %s", error.what());
        return nullptr;
    }
    window->root = std::make_unique<GuiDialog>(window, -1, 0, 0, w, h, colour);
    if (!registerAppWindow(window, title, w, h)) {
        return nullptr;
    }
    // This ties the window to the main one for the window system. Making the dialog the engine's
    // modalDialog is the separate step of openModal.
    if (window != mainWindow) {
        setModalForMain(window);
    }
    return window;
}

void GuiEngine::forgetEditablesOf(const GuiWindow* root)
{
    // Compares the root the widget belongs to, so it must run while the widgets still exist.
    if (focusedEditable && AsObject(focusedEditable) && AsObject(focusedEditable)->window == root) {
        focusedEditable = nullptr;
    }
    if (savedEditable && AsObject(savedEditable) && AsObject(savedEditable)->window == root) {
        savedEditable = nullptr;
    }
}

bool GuiEngine::closeAppWindow(unsigned windowId)
{
    auto found = windowMap.find(windowId);
    // An unknown id changes nothing, so closing the same window twice is harmless.
    if (found == windowMap.end()) {
        return false;
    }
    AppWindow* window = found->second;
    requestRedraw();
    if (focusedWindowId == windowId) {
        focusedWindowId = 0;
        // The focus passes to the first other window in the map, or, if there is none, to
        // whichever SDL window has the keyboard, unless that is the one being closed.
        for (const auto& entry : windowMap) {
            if (entry.first != windowId) {
                focusedWindowId = entry.first;
                break;
            }
        }
        SDL_Window* keyboardFocus = SDL_GetKeyboardFocus();
        if (focusedWindowId == 0 && keyboardFocus && keyboardFocus != window->sdlWindow.get()) {
            focusedWindowId = SDL_GetWindowID(keyboardFocus);
        }
    }
    std::erase(windows, window);
    if (mainWindow == window) {
        mainWindow = nullptr;
    }
    // A dialog closed without endModal gives the saved editable back here. This comes before
    // forgetEditablesOf, so that an editable restored from the closing window itself is dropped
    // again.
    if (modalDialog && static_cast<GuiWindow*>(modalDialog) == window->root.get()) {
        focusedEditable = savedEditable;
        savedEditable = nullptr;
        modalDialog = nullptr;
    }
    forgetEditablesOf(window->root.get());
    windowMap.erase(found);
    // The record's destructor deletes the widgets, the queued textures, the renderer and the window.
    std::erase_if(ownedWindows, [window](const std::unique_ptr<AppWindow>& owned) { return owned.get() == window; });
    return true;
}

AppWindow* GuiEngine::findAppWindow(unsigned windowId) const
{
    for (AppWindow* window : windows) {
        if (window->id == windowId) {
            return window;
        }
    }
    return nullptr;
}

AppWindow* GuiEngine::focusedAppWindow() const
{
    // An id of 0, or that of an SDL window the engine did not register, gives null.
    auto found = windowMap.find(focusedWindowId);
    return found == windowMap.end() ? nullptr : found->second;
}

void GuiEngine::resizeSurface(AppWindow* window, int w, int h)
{
    requestRedraw();
    // An unchanged size keeps the present surface and what is drawn on it.
    if (!window || w <= 0 || h <= 0 || (w == window->width && h == window->height)) {
        return;
    }
    window->makeSurface(w, h);
    SDL_RenderSetLogicalSize(window->renderer.get(), w, h);
}

void GuiEngine::centerOnMainWindow(int* x, int* y, int w, int h) const
{
    if (!mainWindow) {
        return;
    }
    SDL_Window* main = mainWindow->sdlWindow.get();
    int mainX = 0;
    int mainY = 0;
    int mainW = 0;
    int mainH = 0;
    SDL_GetWindowPosition(main, &mainX, &mainY);
    SDL_GetWindowSize(main, &mainW, &mainH);
    SDL_Rect bounds{0, 0, 0, 0};
    int display = SDL_GetWindowDisplayIndex(main);
    // Without usable bounds the window is still centred, just not held on the screen.
    bool haveBounds = display >= 0 && SDL_GetDisplayUsableBounds(display, &bounds) == 0 && !SDL_RectEmpty(&bounds);
    if (x && IsCentredPosition(*x)) {
        *x = mainX + (mainW - w) / 2;
        // With the main window at 1700, 400 wide, and a dialog of 300, centring gives 1750; on a
        // screen from 0 to 1920 it becomes 1620. The left bound is applied last, so a dialog wider
        // than the screen starts at its left edge.
        if (haveBounds) {
            *x = std::max(std::min(*x, bounds.x + bounds.w - w), bounds.x);
        }
    }
    if (y && IsCentredPosition(*y)) {
        *y = mainY + (mainH - h) / 2;
        if (haveBounds) {
            *y = std::max(std::min(*y, bounds.y + bounds.h - h), bounds.y);
        }
    }
}

void GuiEngine::setModalForMain(AppWindow* window) const
{
    if (!mainWindow || !window || window == mainWindow) {
        return;
    }
    SDL_SetWindowModalFor(window->sdlWindow.get(), mainWindow->sdlWindow.get());
}

void GuiEngine::openModal(GuiDialog* dialog)
{
    requestRedraw();
    // There is room for one saved editable: a second openModal before endModal would overwrite it
    // with the first dialog's.
    savedEditable = focusedEditable;
    focusedEditable = nullptr;
    modalDialog = dialog;
    for (AppWindow* window : windows) {
        if (window->root && window->root.get() != static_cast<GuiWindow*>(dialog)) {
            // The other windows give up a mouse capture, so that a drag begun there does not go on
            // behind the dialog.
            window->root->cancelCapture();
        }
    }
    // Only now: a focus set while the dialog was not yet modal would replace the editable saved above.
    if (GuiObject* first = dialog->initialFocus()) {
        dialog->setFocus(first);
    }
}

void GuiEngine::requestRedraw()
{
    // Both flags are set so that a request made while a frame is being drawn still gets a frame of
    // its own.
    redrawThisFrame = true;
    redrawNextFrame = true;
    // Inside a RedrawConfined just the given area is damaged, and this wins over the in-place
    // check below.
    if (confinedWindow) {
        confinedWindow->addDamage(confinedArea);
        return;
    }
    if (inPlaceDepth > 0) {
        // The work in place has invalidated every object it changed.
        return;
    }
    // All windows are damaged from here, so the mouse event being routed no longer counts as
    // handled in place.
    mouseInPlace = false;
    for (AppWindow* window : windows) {
        if (window->root) {
            window->root->damageAll();
        }
    }
}

GuiEngine::RedrawConfined::RedrawConfined(GuiWindow* window, const SDL_Rect& area)
    : outerWindow(confinedWindow), outerArea(confinedArea)
{
    // Nested inside another, the outer area holds: the inner work is part of the outer.
    if (!confinedWindow && window) {
        confinedWindow = window;
        confinedArea = area;
    }
}

GuiEngine::RedrawConfined::~RedrawConfined()
{
    // For a nested object these are the values already in force, so the confinement ends with the
    // outermost one. The objects must be destroyed in reverse order, as scopes do.
    confinedWindow = outerWindow;
    confinedArea = outerArea;
}

GuiEngine::MouseRouting::MouseRouting(bool mayStayInPlace)
{
    // A window that routes while another does (a command that feeds an event on) is part of the outer.
    if (!mouseRouting) {
        outermost = true;
        mouseRouting = true;
        // The outermost routing alone sets this flag; a full requestRedraw clears it while the
        // event is handled.
        mouseInPlace = mayStayInPlace;
    }
}

GuiEngine::MouseRouting::~MouseRouting()
{
    if (!outermost) {
        return;
    }
    // Still true means that the event was allowed to stay in place and no full redraw was
    // requested on the way.
    if (mouseInPlace) {
        keepEventInPlace();
    }
    mouseRouting = false;
    mouseInPlace = false;
}

void GuiEngine::requestRedrawOfDamage()
{
    // Sets the flags without adding damage, for callers that have already marked what changed.
    redrawThisFrame = true;
    redrawNextFrame = true;
}

void GuiEngine::advanceRedrawFlags()
{
    // After one request the flags go from true/true to true/false and then to false/false, so two
    // frames are drawn before drawing stops.
    redrawThisFrame = redrawNextFrame;
    redrawNextFrame = false;
}

bool GuiEngine::needsRedraw() const
{
    // Without drawing on demand every frame is drawn; with it, a playing demo still needs each
    // frame, as its picture changes without any request.
    if (!redrawOnDemand) {
        return true;
    }
    if (demoPlayer && demoPlayer->playerState() == DemoPlayerHooks::kPlaying) {
        return true;
    }
    return redrawThisFrame;
}

void GuiEngine::requestClose()
{
    closeRequested = true;
}

void GuiEngine::closePendingWindows()
{
    std::vector<unsigned> ids;
    // The queue is emptied before the first close, so an id queued while windows are being
    // destroyed waits for the next call and does not disturb this loop. An id queued twice finds
    // no window the second time.
    ids.swap(pendingCloses);
    for (unsigned id : ids) {
        closeAppWindow(id);
    }
}

void GuiEngine::addRendererCloseHook(std::function<void(SDL_Renderer*)> hook)
{
    // Hooks stay for the life of the process, so whatever one captures must last as long.
    RendererCloseHooks().push_back(std::move(hook));
}

void GuiEngine::runRendererCloseHooks(SDL_Renderer* renderer)
{
    // Runs the hooks in the order they were added. A hook must not add another one, since growing
    // the vector would invalidate this loop.
    for (const auto& hook : RendererCloseHooks()) {
        hook(renderer);
    }
}

} // namespace zumbra
