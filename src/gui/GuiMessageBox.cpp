// The message box: wrapping and sizing the message, the buttons and their results, the icon drawn with
// cairo, and the window made as every program dialog is made.
#include "gui/GuiMessageBox.h"

#include "core/Utf8.h"
#include "gui/AppWindow.h"
#include "gui/GuiDialogWindow.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiLabel.h"
#include "gui/MessageCatalog.h"
#include "gui/TextureRelease.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <sstream>

namespace zumbra {

namespace {

constexpr size_t kLineLimit = 40;
constexpr int kIconArea = 44;
constexpr int kButtonWidth = 100;
constexpr int kButtonGap = 12;

struct MessageButton
{
    int id;
    const char* text;
    const char* name;
    int result;
};

bool IsBlank(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::vector<MessageButton> ButtonsFor(int flags)
{
    std::vector<MessageButton> buttons;
    if (flags & GuiMessageBoxDialog::kYesButton) {
        buttons.push_back({2, "Yes", "yes", kResultYes});
    }
    if (flags & GuiMessageBoxDialog::kNoButton) {
        buttons.push_back({3, "No", "no", kResultNo});
    }
    if (buttons.empty()) {
        buttons.push_back({1, "OK", "ok", kResultOk});
    }
    if (flags & GuiMessageBoxDialog::kCancelButton) {
        buttons.push_back({0, "Cancel", "cancel", kResultCancel});
    }
    return buttons;
}

struct CairoSurfaceFree
{
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoFree
{
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

void PaintIcon(cairo_t* cairo, int flags)
{
    cairo_set_line_width(cairo, 3.5);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
    bool warning = (flags & GuiMessageBoxDialog::kWarningIcon) && !(flags & GuiMessageBoxDialog::kErrorIcon);
    if (warning) {
        cairo_move_to(cairo, 16, 1);
        cairo_line_to(cairo, 31, 30);
        cairo_line_to(cairo, 1, 30);
        cairo_close_path(cairo);
        cairo_set_source_rgb(cairo, 0.95, 0.7, 0.1);
        cairo_fill(cairo);
        cairo_set_source_rgb(cairo, 0, 0, 0);
        cairo_move_to(cairo, 16, 11);
        cairo_line_to(cairo, 16, 20);
        cairo_stroke(cairo);
        cairo_arc(cairo, 16, 25, 2.2, 0, 2 * M_PI);
        cairo_fill(cairo);
        return;
    }
    bool error = (flags & GuiMessageBoxDialog::kErrorIcon) != 0;
    cairo_arc(cairo, 16, 16, 15, 0, 2 * M_PI);
    if (error) {
        cairo_set_source_rgb(cairo, 0.8, 0.12, 0.12);
    } else {
        cairo_set_source_rgb(cairo, 0.15, 0.4, 0.8);
    }
    cairo_fill(cairo);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    if (error) {
        cairo_move_to(cairo, 10, 10);
        cairo_line_to(cairo, 22, 22);
        cairo_move_to(cairo, 22, 10);
        cairo_line_to(cairo, 10, 22);
        cairo_stroke(cairo);
    } else if (flags & GuiMessageBoxDialog::kQuestionIcon) {
        cairo_arc(cairo, 16, 12.5, 5, -M_PI, M_PI / 3);
        cairo_line_to(cairo, 16, 20);
        cairo_stroke(cairo);
        cairo_arc(cairo, 16, 25, 2.2, 0, 2 * M_PI);
        cairo_fill(cairo);
    } else {
        cairo_arc(cairo, 16, 9, 2.2, 0, 2 * M_PI);
        cairo_fill(cairo);
        cairo_move_to(cairo, 16, 15);
        cairo_line_to(cairo, 16, 24);
        cairo_stroke(cairo);
    }
}

// The icon as a 32 × 32 texture with straight alpha (cairo's pixels are premultiplied); null on failure.
SDL_Texture* MakeIconTexture(SDL_Renderer* renderer, int flags)
{
    std::unique_ptr<cairo_surface_t, CairoSurfaceFree> image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    {
        std::unique_ptr<cairo_t, CairoFree> cairo(cairo_create(image.get()));
        PaintIcon(cairo.get(), flags);
    }
    cairo_surface_flush(image.get());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        return nullptr;
    }
    const unsigned char* source = cairo_image_surface_get_data(image.get());
    int sourceStride = cairo_image_surface_get_stride(image.get());
    for (int row = 0; row < 32; ++row) {
        const auto* from = reinterpret_cast<const Uint32*>(source + row * sourceStride);
        auto* to = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface->pixels) + row * surface->pitch);
        for (int column = 0; column < 32; ++column) {
            Uint32 pixel = from[column];
            Uint32 alpha = pixel >> 24;
            auto straight = [alpha](Uint32 channel) {
                return alpha == 0 ? 0u : std::min(255u, channel * 255u / alpha);
            };
            to[column] = (alpha << 24) | (straight((pixel >> 16) & 0xff) << 16) | (straight((pixel >> 8) & 0xff) << 8) |
                         straight(pixel & 0xff);
        }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    return texture;
}

bool FitsOrUnmeasured(const std::string& text, int width, const TextMeasure& measure)
{
    int textWidth = 0;
    return !measure(text, textWidth) || textWidth <= width;
}

size_t NextCharacter(const std::string& text, size_t at)
{
    return at + DecodeUtf8(text, at).length;
}

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The length of the word's head that goes on a line of its own: at least one character, so the word
// always gets shorter. A path breaks after a separator, so that its folders stay readable, unless that
// would leave the line less than half full.
size_t FittingHead(const std::string& word, int width, const TextMeasure& measure)
{
    size_t fit = NextCharacter(word, 0);
    size_t afterSeparator = IsPathSeparator(word[0]) ? fit : 0;
    while (fit < word.size()) {
        size_t next = NextCharacter(word, fit);
        if (!FitsOrUnmeasured(word.substr(0, next), width, measure)) {
            break;
        }
        fit = next;
        if (IsPathSeparator(word[fit - 1])) {
            afterSeparator = fit;
        }
    }
    if (fit < word.size() && afterSeparator >= (fit + 1) / 2) {
        return afterSeparator;
    }
    return fit;
}

} // namespace

std::vector<std::string> WrapMessageLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t stop = text.find('\n', start);
        std::string line = text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        start = stop == std::string::npos ? text.size() + 1 : stop + 1;
        if (line.empty()) {
            lines.emplace_back();
            continue;
        }
        if (IsBlank(line)) {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        std::string current;
        while (words >> word) {
            if (current.empty() || current.size() + 1 + word.size() <= kLineLimit) {
                current += (current.empty() ? "" : " ") + word;
            } else {
                lines.push_back(current);
                current = word;
            }
        }
        lines.push_back(current);
    }
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

std::vector<std::string> FitMessageLines(const std::vector<std::string>& lines, int width, const TextMeasure& measure)
{
    if (width <= 0) {
        return lines;
    }
    std::vector<std::string> fitted;
    for (const std::string& line : lines) {
        if (FitsOrUnmeasured(line, width, measure)) {
            fitted.push_back(line);
            continue;
        }
        size_t firstOfLine = fitted.size();
        std::istringstream words(line);
        std::string word;
        std::string current;
        while (words >> word) {
            std::string joined = current.empty() ? word : current + " " + word;
            if (FitsOrUnmeasured(joined, width, measure)) {
                current = joined;
                continue;
            }
            if (!current.empty()) {
                fitted.push_back(current);
            }
            while (!FitsOrUnmeasured(word, width, measure)) {
                size_t head = FittingHead(word, width, measure);
                fitted.push_back(word.substr(0, head));
                word.erase(0, head);
            }
            current = word;
        }
        if (!current.empty() || fitted.size() == firstOfLine) {
            fitted.push_back(current);
        }
    }
    return fitted;
}

SDL_Point MessageBoxSize(const std::vector<std::string>& lines, int flags, int buttonCount)
{
    size_t longest = 0;
    for (const std::string& line : lines) {
        longest = std::max(longest, line.size());
    }
    bool icon = (flags & GuiMessageBoxDialog::kIconMask) != 0;
    int textWidth = std::min(int(8 * longest), 420) + (icon ? kIconArea : 0);
    int buttonsWidth = buttonCount * kButtonWidth + (buttonCount - 1) * kButtonGap;
    int width = std::max(320, std::max(textWidth, buttonsWidth) + 32);
    int height = std::max(130, std::max(icon ? 32 : 0, 20 * int(lines.size())) + 75);
    return SDL_Point{width, height};
}

GuiMessageBoxDialog::GuiMessageBoxDialog(AppWindow* window, int id, int x, int y, int width, int height,
                                         SDL_Color colour, int flags)
    : GuiDialog(window, id, x, y, width, height, colour), flags(flags)
{
}

GuiMessageBoxDialog::~GuiMessageBoxDialog()
{
    if (iconTexture) {
        ReleaseTextureLater(renderer(), iconTexture);
        iconTexture = nullptr;
    }
}

const char* GuiMessageBoxDialog::className() const
{
    return "GuiMessageBoxDialog";
}

void GuiMessageBoxDialog::handleEvent(GuiEvent* event)
{
    if (event && event->sdl && event->sdl->type == SDL_KEYDOWN && inputPopup == nullptr) {
        const SDL_Keysym& key = event->sdl->key.keysym;
        const bool plain = (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_SHIFT)) == 0;
        if (plain && (key.sym == SDLK_LEFT || key.sym == SDLK_UP || key.sym == SDLK_RIGHT || key.sym == SDLK_DOWN)) {
            moveFocus(key.sym == SDLK_RIGHT || key.sym == SDLK_DOWN);
            return;
        }
    }
    insideEventRouting = true;
    GuiDialog::handleEvent(event);
    insideEventRouting = false;
}

void GuiMessageBoxDialog::finish(int value)
{
    result = value;
    endModal(value);
}

void GuiMessageBoxDialog::onOk()
{
    finish(insideEventRouting ? kResultOk : enterResult);
}

void GuiMessageBoxDialog::onCancel()
{
    finish(escapeResult);
}

GuiObject* GuiMessageBoxDialog::initialFocus()
{
    return defaultButton;
}

void GuiMessageBoxDialog::onCommand(GuiEvent* event)
{
    if (!event || event->command != kCommandButton) {
        return;
    }
    if (event->controlId == 2) {
        finish(kResultYes);
    } else if (event->controlId == 3) {
        finish(kResultNo);
    }
}

void GuiMessageBoxDialog::draw(SDL_Renderer* renderer)
{
    GuiDialog::draw(renderer);
    drawIcon(renderer);
    // The frame goes with the focus: it shows which answer Enter gives.
    const auto* focusedButton = dynamic_cast<const GuiButton*>(focus);
    const GuiButton* enterButton = focusedButton ? focusedButton : defaultButton;
    if (showDefaultFrame && enterButton) {
        SDL_Color frame{32, 96, 208, 255};
        const GuiButton& button = *enterButton;
        FrameRect(renderer, button.x - 2, button.y - 2, button.width + 4, button.height + 4, frame);
        FrameRect(renderer, button.x - 3, button.y - 3, button.width + 6, button.height + 6, frame);
    }
}

void GuiMessageBoxDialog::drawIcon(SDL_Renderer* renderer)
{
    if ((flags & kIconMask) == 0) {
        return;
    }
    if (!iconTexture) {
        iconTexture = MakeIconTexture(renderer, flags);
    }
    if (iconTexture) {
        SDL_Rect target{x + 16, y + 16, 32, 32};
        SDL_RenderCopy(renderer, iconTexture, nullptr, &target);
    }
}

GuiMessageBoxDialog* ShowMessageBox(const std::string& text, const std::string& title, int flags, int x, int y)
{
    GuiEngine* engine = DialogEngine();
    if (!engine) {
        return nullptr;
    }
    std::vector<std::string> lines = WrapMessageLines(text);
    std::vector<MessageButton> buttons = ButtonsFor(flags);
    int count = int(buttons.size());
    SDL_Point size = MessageBoxSize(lines, flags, count);
    int iconArea = (flags & GuiMessageBoxDialog::kIconMask) ? kIconArea : 0;
    // The width follows the lines' length in bytes, but the font decides what fits beside the icon:
    // lines wider than their labels are refitted, and the box grows by the lines that adds.
    lines = FitMessageLines(lines, size.x - 32 - iconArea, [](const std::string& line, int& width) {
        int height = 0;
        return MeasureText(GuiEngine::uiFont, line, width, height);
    });
    size.y = MessageBoxSize(lines, flags, count).y;
    int requestedX = x;
    int requestedY = y;
    bool centred = (flags & GuiMessageBoxDialog::kCentred) != 0;
    SDL_Rect bounds{0, 0, 0, 0};
    bool haveBounds = false;
    if (GuiEngine::mainWindow) {
        int display = SDL_GetWindowDisplayIndex(GuiEngine::mainWindow->sdlWindow.get());
        haveBounds = display >= 0 && SDL_GetDisplayUsableBounds(display, &bounds) == 0;
    }
    requestedX = centred || x < 0 ? int(SDL_WINDOWPOS_CENTERED) : x + (haveBounds ? bounds.x : 0);
    requestedY = centred || y < 0 ? int(SDL_WINDOWPOS_CENTERED) : y + (haveBounds ? bounds.y : 0);
    engine->centerOnMainWindow(&requestedX, &requestedY, size.x, size.y);

    GuiMessageBoxDialog* dialog = nullptr;
    AppWindow* window =
        MakeModalDialogWindow(engine, title, requestedX, requestedY, size.x, size.y, [&](AppWindow* made) {
            dialog = new GuiMessageBoxDialog(made, -1, 0, 0, size.x, size.y, ColourFromWord(0xffc8c8c8), flags);
            return dialog;
        });
    if (!window) {
        return nullptr;
    }
    if (flags & GuiMessageBoxDialog::kAlwaysOnTop) {
        SDL_SetWindowAlwaysOnTop(window->sdlWindow.get(), SDL_TRUE);
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        dialog->add(new GuiLabel(nullptr, 1000 + int(i), 16 + iconArea, 16 + 20 * int(i), size.x - 32 - iconArea, 20,
                                 ColourFromWord(0xff50b450), lines[i], GuiEngine::uiFont, 0));
    }
    int defaultIndex = 0;
    if ((flags & GuiMessageBoxDialog::kSecondButtonDefault) && count >= 2) {
        defaultIndex = 1;
    }
    if ((flags & GuiMessageBoxDialog::kThirdButtonDefault) && count >= 3) {
        defaultIndex = 2;
    }
    bool hasCancel = (flags & GuiMessageBoxDialog::kCancelButton) != 0;
    bool hasNo = (flags & GuiMessageBoxDialog::kNoButton) != 0;
    dialog->escapeResult = hasCancel ? kResultCancel : hasNo ? kResultNo : buttons.front().result;
    int buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    for (int i = 0; i < count; ++i) {
        const MessageButton& kind = buttons[size_t(i)];
        auto* button =
            new GuiButton(nullptr, kind.id, (size.x - buttonsWidth) / 2 + (kButtonWidth + kButtonGap) * i, size.y - 41,
                          kButtonWidth, 25, ColourFromWord(0xffc0c0c0), tr(kind.text), GuiEngine::uiFont, 0);
        button->name = kind.name;
        dialog->add(button);
        if (i == defaultIndex) {
            dialog->defaultButton = button;
            dialog->enterResult = kind.result;
            dialog->showDefaultFrame = count >= 2;
        }
    }
    engine->openModal(dialog);
    return dialog;
}

} // namespace zumbra
