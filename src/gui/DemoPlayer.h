// The screenplay player: plays a screenplay against the running interface inside the toolkit's own
// run loop. It never calls a widget directly: every mouse, key and text action becomes an SDL event
// in the engine's injected queue, widgets are found and their values read and set through the
// GuiObject lookups, and posted commands are recorded so that the screenplay can wait for them. Its
// end state tells the test mode whether the screenplay played to its end. GUI thread only.
#pragma once

#include "gui/DemoPlayerHooks.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zumbra {

class GuiEngine;
class GuiObject;

class DemoPlayer : public DemoPlayerHooks
{
public:
    struct Command
    {
        int id = 0;
        std::vector<std::string> args;
        int line = 0;
    };

    struct PostedCommand
    {
        int command = 0;
        std::string name;
    };

    // Reads GUI_DEMO_TRACE, GUI_DEMO_SCENES, GUI_DEMO_START_GATE, GUI_DEMO_WINDOW_ID_FILE and
    // GUI_DEMO_SHOTS (a folder that gets a picture of the current window at the end of every scene). The
    // engine does not own the player; attach it by setting the engine's demoPlayer.
    explicit DemoPlayer(GuiEngine* engine);
    ~DemoPlayer() override;
    DemoPlayer(const DemoPlayer&) = delete;
    DemoPlayer& operator=(const DemoPlayer&) = delete;

    // False with error "Drehbuch nicht lesbar: <path>" or the first faulty line's message.
    bool loadScreenplay(const std::string& path);
    // Replaces the commands; at the first refused line no command is kept and error says why.
    bool parseScreenplay(const std::string& text);
    // Tokenises, tests and appends one line; error = "Zeile <number>: <message>" on a fault.
    bool parseLine(const std::string& line, int number);

    int playerState() const override;
    void tick(Uint32 now) override;
    bool filterInput(const SDL_Event& event) override;
    void recordCommand(const GuiEvent& event) override;
    void drawOverlay(AppWindow* window, SDL_Renderer* renderer) override;
    void closeCaptionFont() override;

    GuiEngine* engine = nullptr;
    std::vector<Command> commands;
    std::string error;
    int state = kWaiting;
    double speed = 1.0;
    double mouseSpeed = 500.0;
    size_t pc = 0;
    bool stepActive = false;
    bool trace = false;
    std::string scenePath;
    std::string startGatePath;
    std::string windowIdPath;
    bool windowIdLogged = false;
    Uint32 startTicks = 0;
    Uint32 lastTicks = 0;
    Uint32 frames = 0;
    double elapsed = 0;
    double duration = 0;
    Uint32 windowId = 0;
    float cursorX = 0;
    float cursorY = 0;
    float moveFromX = 0;
    float moveFromY = 0;
    float moveToX = 0;
    float moveToY = 0;
    Uint32 trackedWindowId = 0;
    int trackedWindowX = 0;
    int trackedWindowY = 0;
    Uint32 buttons = 0;
    double clickRing = 0;
    std::string caption;
    Uint32 captionStart = 0;
    TTF_Font* captionFont = nullptr;
    int captionFontSize = 0;
    std::vector<PostedCommand> posted;
    // Scene pictures: the scene being played, how many pictures were written, and the file of the
    // picture the next drawing of the current window writes (empty while none is asked for).
    std::string shotFolder;
    std::string shotScene;
    int shotCount = 0;
    std::string shotPending;

private:
    bool start(Uint32 now);
    void reportWindowId();
    void execute(const Command& command);
    void executeMove(const Command& command);
    void executeSet(const Command& command);
    // False while the running command is not done.
    bool advance(const Command& command, double progress);
    void done();
    void endOfScreenplay();
    void stop(int newState);
    void fail(const std::string& message);
    AppWindow* currentWindow() const;
    void trackWindow();
    bool relativeCursor(int& x, int& y) const;
    void moveCursorTo(float x, float y);
    void injectMouseButton(uint8_t button, bool down);
    void injectKey(const std::string& combination);
    void injectText(const std::string& text);
    void injectWheel(int steps);
    GuiObject* findControl(const std::string& name, std::string& itemPart);
    bool getControlValue(const std::string& name, std::string& out);
    AppWindow* findWindowByTitle(const std::string& title) const;
    bool isOpenPopup(AppWindow* window, GuiObject* object) const;
    std::string describeHit(AppWindow* window, const SDL_Rect& rect) const;
    // "Klasse \"name\", offenes Popup" for the object under the window point, "-" for none.
    std::string describeObject(AppWindow* window, GuiObject* object) const;
    void traceCommand(const Command& command);
    void appendSceneLine(const std::string& title);
    // Asks for a picture of the scene that ends now; false when none is to be taken.
    bool askSceneShot();
    // True once the asked picture is written, or when it can no longer be taken.
    bool sceneShotDone();
    void writeSceneShot(AppWindow* window, SDL_Renderer* renderer);
    void drawCaption(AppWindow* window, SDL_Renderer* renderer);
    void drawCursor(SDL_Renderer* renderer, int px, int py) const;
};

} // namespace zumbra
