// The filter that keeps a display's real input out of tests that drive real windows.
#pragma once

#include "gui/DemoPlayerHooks.h"

namespace zumbra::test {

// Keeps the real mouse and keyboard of the display (Xvfb moves the pointer into new windows) out of
// the tests, the way a playing screenplay does; events the test injects never pass through it.
class RealInputFilter : public DemoPlayerHooks
{
public:
    int playerState() const override { return kWaiting; }
    void tick(Uint32) override {}
    bool filterInput(const SDL_Event& event) override;
    void recordCommand(const GuiEvent&) override {}
    void drawOverlay(AppWindow*, SDL_Renderer*) override {}
    void closeCaptionFont() override {}

    bool enabled = true;
};

} // namespace zumbra::test
