// The toolkit's text field: UTF-8 text laid out glyph by glyph with FreeType (its own pen positions,
// kerning, tab width and optional word wrap) and drawn from FreeType bitmaps. One or several lines,
// optionally read-only or masked; caret, selection, clipboard keys, undo and redo, scroll bars. Every
// change the user makes runs the change callback once; the field posts no command.
#pragma once

#include "core/Utf8.h"
#include "gui/GuiObject.h"
#include "gui/GuiScrollBar.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zumbra {

class GuiTextCtrl : public GuiObject, public IEditable
{
public:
    enum Flags : unsigned
    {
        kMultiLine = 1,
        kReadOnly = 2,
        // Shown as bullets, never copied; always one line.
        kPassword = 4,
        // Lines break at blanks at the right edge (multi-line without password only).
        kWordWrap = 8,
    };
    // Kinds of recorded edits; typing and deleting merge into one undo step.
    enum EditKind : int
    {
        kEditTyping = 0,
        kEditDeleting = 1,
        kEditOther = 2,
    };

    // One laid-out character: the left edge of its bitmap and its baseline in window coordinates
    // before scrolling. Glyph i belongs to character i; a text ending in a line break gets one more
    // (code point 32, width 0) where the empty last line starts.
    struct Glyph
    {
        int x = 0;
        int y = 0;
        int width = 0;
        // As drawn: an Arabic letter in its joined form.
        int codepoint = 0;
        // The fallback face that has the character; null for the field's own face.
        FT_Face fallback = nullptr;
        int left = 0;
        int advance = 0;
        // The cell the glyph takes on its line: from x − left, up to the cell of the glyph shown right
        // of it (the last one of a line: its advance).
        int span = 0;
        // The character reads right to left: the caret before it stands at its cell's right edge.
        bool rightToLeft = false;

        int cellLeft() const { return x - left; }
        int cellRight() const { return x - left + span; }
        // Where the caret before and after the character stands.
        int leadingEdge() const { return rightToLeft ? cellRight() : cellLeft(); }
        int trailingEdge() const { return rightToLeft ? cellLeft() : cellRight(); }
    };
    struct EditState
    {
        std::string text;
        int cursor = 0;
        int anchor = -1;
        int end = -1;
    };

    static constexpr int kBarThickness = 12;
    static constexpr size_t kUndoLimit = 200;

    // The face is sized by its owner and not owned.
    GuiTextCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, FT_Face face, unsigned flags);
    // A password field wipes its text.
    ~GuiTextCtrl() override;

    // Replaces the text without undo history; the caret stays within the new text, the selection
    // goes. Runs the change callback when the text differs.
    void setText(const std::string& newText);
    // Appends at the end (caret there, kept visible); clears the history; runs the change callback.
    void appendText(const std::string& more);
    // The selected bytes; always empty in password mode.
    std::string selectedText();
    // Selects the whole text with the caret at its end, so that typing replaces it.
    void selectAll();
    // Erases the selection (also in password mode); false when there is none.
    bool deleteSelection();
    bool undo();
    bool redo();
    void recordUndo(const EditState& before, int kind);
    void clearUndo();
    // Two lines describing caret, selection, scroll offsets and the code point at the caret.
    std::string debugText() const;

    int characterCount() const { return int(Utf8Length(text)); }
    bool hasSelection() const { return anchor >= 0 && end >= 0 && anchor != end; }
    // The character index under a window point; the character count off every line.
    int indexAt(int px, int py) const;
    // The word around a character index (a separator selects the word before it); (i, i) when there is none.
    std::pair<int, int> wordBoundsAt(int index) const;
    void keepCaretVisible();
    void updateScrollBars();
    // Window position of the caret before scrolling: x and baseline.
    void caretPoint(int& caretX, int& caretBaseline) const;
    // Window x of the caret at a character index, before scrolling.
    int caretXOf(int index) const;
    int contentWidth() const;
    int contentHeight() const;

    bool getValueText(std::string& out) const override;
    bool setValueText(const std::string& value) override;
    bool acceptsWheel() const override;
    // Read-only fields are passed over; only a multi-line field that can be edited keeps Tab as text.
    bool isTabStop() const override;
    bool keepsTabKey() const override;
    bool usesRenderCache() const override;
    const char* className() const override;
    // Focus display (after it has settled for 50 ms) and caret blinking.
    void tick(Uint32 now) override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    void focusLost(GuiObject* next) override;
    void layout() override;

    std::vector<Glyph> glyphs;
    int cursor = 0;
    int anchor = -1;
    int end = -1;
    Uint32 lastActivity = 0;
    Uint32 lastBlink = 0;
    bool caretOn = true;
    bool focusShown = false;
    Uint32 focusPending = 0;
    int selStartByte = -1;
    int selEndByte = -1;
    Uint32 lastClickTime = 0;
    int lastClickX = -1000;
    int lastClickY = -1000;
    bool wordSelected = false;
    int scrollX = 0;
    int scrollY = 0;
    GuiScrollBar vScroll{false, GuiScrollBar::kVertical, 20};
    GuiScrollBar hScroll{false, GuiScrollBar::kHorizontal, 20};
    bool scrollBarPressed = false;
    bool multiLine = false;
    bool readOnly = false;
    bool password = false;
    bool wrap = false;
    std::string text;
    // Most characters the field holds (0: no limit); set, typed and pasted text is cut to it.
    size_t maxCharacters = 0;
    std::function<void()> onChange;
    FT_Face face = nullptr;
    SDL_Color selectionColour{0, 0, 255, 255};
    SDL_Color selectedTextColour{255, 255, 255, 255};
    SDL_Color borderColour{122, 122, 122, 255};
    FT_Face metricsFace = nullptr;
    int metricsPpem = -1;
    int ascent = 0;
    int descent = 0;
    std::vector<EditState> undoStack;
    std::vector<EditState> redoStack;
    int lastEditKind = kEditOther;
    int lastEditCursor = -1;
    Uint32 lastEditTime = 0;
    bool recordingSuspended = false;
    int editGeneration = 0;

private:
    // Face measures in whole pixels.
    int ascender() const;
    int descender() const;
    int lineHeight() const;
    int topInset() const;
    void ensureMetrics();
    // Lays out the text anew, or only the lines a change since the last layout touched.
    void layoutText();
    // Lays out text[from, to) from the start of a line at the baseline, appending to `out`; the
    // baseline of the line after the last.
    int layOutBytes(size_t from, size_t to, int baseline, std::vector<Glyph>& out);
    // Lays out only the lines from the line break before a change to the line break after it, when the
    // field's geometry and face are those of the last layout; false when it has to be laid out whole.
    bool layOutChange();
    // The content's width and last baseline, measured once per layout.
    void measureContent();
    FT_UInt glyphIndexOf(int codepoint);
    int textAreaWidth() const { return width - (vScroll.visible ? kBarThickness : 0); }
    int textAreaHeight() const { return height - (hScroll.visible ? kBarThickness : 0); }
    int largestScrollY() const;
    int largestScrollX() const;
    int floorToLine(int value) const;
    void clampScroll();
    // The selection as a byte range after normalising; false when it is empty.
    bool selectionBytes(size_t& from, size_t& to);
    void clearSelection();
    void extendSelection(int before, int index);
    void normaliseSelection();
    void insertAtCaret(const std::string& inserted);
    // A password grows into a buffer of its own: the old one is wiped instead of being freed with the
    // secret in it.
    void makeRoomForPassword(size_t bytes);
    // The text cut to at most `room` characters.
    static std::string CutToCharacters(const std::string& value, size_t room);
    void restartCaret();
    void applyState(const EditState& state);
    // Moves the newest state of one stack into effect and the current state onto the other.
    bool restoreFrom(std::vector<EditState>& from, std::vector<EditState>& to);
    bool showsFocus() const;
    int lastBaseline() const;
    int findLineTarget(int baseline, int caretX) const;

    // Event handling, in GuiTextEditInput.cpp.
    void handleKey(const SDL_Keysym& key);
    void handleControlKey(const SDL_Keysym& key);
    void moveCaretTo(int index, bool extend);
    void moveVertically(int lines, bool extend);
    void moveByPage(int direction, bool extend);
    void handleTextInput(const char* input);
    void handleWheel(const SDL_MouseWheelEvent& wheel);
    void handlePress(int px, int py);
    bool pressScrollBars(int px, int py);
    void handleMotion(const SDL_MouseMotionEvent& motion);
    void handleRelease(int px, int py);
    void autoScroll(int px, int py);
    void paste();

    // What the field shows stays inside it: every change of its own damages the field's rectangle (and
    // the one it was last drawn at) instead of the whole window.
    void repaint();
    // Draws the visible glyphs into one texture over the text area.
    void drawGlyphs(SDL_Renderer* renderer, int areaW, int areaH, int bandTop, int bandBottom);
    void drawSelection(SDL_Renderer* renderer, int bandTop, int bandBottom);
    void drawCaret(SDL_Renderer* renderer, int bandTop, int bandBottom);
    bool inBand(int baseline, int bandTop, int bandBottom) const;

    // Advance, width and bitmap offset of a glyph as layout needs them, measured once per face and size.
    struct GlyphMetrics
    {
        int advance = 0;
        int width = 0;
        int left = 0;
    };
    const GlyphMetrics& metricsOf(FT_UInt glyphIndex);
    // The same for a glyph of a fallback face.
    const GlyphMetrics& fallbackMetricsOf(FT_Face fallback, FT_UInt glyphIndex);
    // Puts the glyphs of each line with right-to-left characters in display order (levels null: the
    // text has none) and gives every glyph its cell.
    static void placeLines(const std::vector<Uint32>& codes, const std::vector<int>* levels,
                           const std::vector<bool>& paragraphRtl, std::vector<Glyph>& laidOut, size_t offset);

    // A glyph's rendered coverage, kept so that a frame copies what it shows instead of rendering it.
    struct GlyphBitmap
    {
        int width = 0;
        int rows = 0;
        int top = 0;
        std::vector<unsigned char> coverage;
    };
    const GlyphBitmap& bitmapOf(FT_Face drawn, int codepoint);

    struct LayoutKey
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        FT_Face face = nullptr;
        int ppem = -1;
        bool password = false;
        bool wrap = false;

        bool operator==(const LayoutKey&) const = default;
    };

    bool textPressed = false;
    SDL_Rect drawnArea{0, 0, 0, 0};
    std::unordered_map<FT_UInt, GlyphMetrics> glyphMetrics;
    std::unordered_map<int, FT_UInt> glyphIndices;
    std::unordered_map<int, GlyphBitmap> glyphBitmaps;
    std::map<std::pair<FT_Face, int>, GlyphBitmap> fallbackBitmaps;
    // The text and geometry the glyphs were laid out from.
    std::string laidOutText;
    LayoutKey laidOutKey;
    int measuredWidth = 0;
    int measuredLastBaseline = 0;
    std::map<std::pair<FT_Face, FT_UInt>, GlyphMetrics> fallbackMetrics;
};

// The text as a one-line field keeps it: TAB and line breaks become blanks, every other control
// character (C0, DEL, C1) goes.
std::string OneLineText(const std::string& text);

} // namespace zumbra
