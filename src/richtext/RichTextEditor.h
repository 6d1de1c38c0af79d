// The control that shows and edits one RtDocument: layout, painting, caret and selection, keyboard and
// text input, mouse, clipboard. Everything outside the text (loading and opening embedded objects,
// storing pasted images, inserting files, following links) goes through callbacks the owner installs;
// an empty callback means the feature is not offered. The layout keeps one block per paragraph and
// reuses a block while its paragraph is the same shared object, so a keystroke in a long document lays
// out one paragraph. GUI thread only: the model and the process-wide state below are not locked.
#pragma once

#include "gui/GuiEvent.h"
#include "gui/GuiObject.h"
#include "gui/GuiScrollBar.h"
#include "richtext/RtDocument.h"
#include "richtext/RtUndoHistory.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Image of an embedded object, cached per editor by object JSON; loaded at most once.
struct RtImageEntry
{
    bool tried = false;
    bool loaded = false;
    SDL_Surface* surface = nullptr; // at most 2048 on a side; null once the texture exists
    SDL_Texture* texture = nullptr;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int requestedWidth = 0;
    int requestedHeight = 0;
    // The worker's job while the pixels are decoded off the GUI thread (0 when none); a decode that
    // failed leaves the image's frame empty.
    uint64_t decodeTicket = 0;
    bool decodeFailed = false;

    void displaySize(int availableWidth, int& w, int& h) const;
};

// An embedded image as the owner hands it over: decoded already (`now`), or, when its decode would
// take longer than a frame, its declared size and a decode for a worker thread. The decode owns what
// it reads and must not touch anything of the GUI thread (fonts, renderers, the database).
struct RtImageLoad
{
    SDL_Surface* now = nullptr;
    int width = 0;
    int height = 0;
    int requestedWidth = 0;
    int requestedHeight = 0;
    std::function<SDL_Surface*()> decode;
};

struct RtLayoutItem
{
    uint64_t start = 0;
    uint64_t end = 0;
    int x = 0;
    int width = 0;
    TTF_Font* font = nullptr;
    RtStyle style;
    std::string text;
    bool isTab = false;
    bool isObject = false;
    // The piece reads right to left: shaped so, its start at its right edge. A line with such pieces
    // has them split where the reading direction changes and placed in the order they are shown.
    bool rightToLeft = false;
    RtImageEntry* image = nullptr;
    int imageHeight = 0;
    std::string objectJson;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
};

struct RtLayoutLine
{
    uint64_t start = 0;
    uint64_t end = 0;
    int y = 0;
    int height = 0;
    int ascent = 0;
    bool hardBreak = false;
    // The paragraph reads right to left: the line's end is at its left.
    bool rightToLeft = false;
    // Items in the order of the text; their x places them as shown, which differs only in lines with
    // right-to-left text.
    std::vector<RtLayoutItem> items;
};

struct RtLayoutBlock
{
    // The paragraph this block was laid out from; holding it keeps its identity while it is unchanged.
    RtParagraphRef key;
    // Not laid out to its end yet: the lines cover [0, laidOutTo) of the paragraph (none at first) and
    // the height counts the rest as a guess from its length.
    bool waiting = false;
    uint64_t laidOutTo = 0;
    // The paragraph's first letter with a direction of its own reads right to left.
    bool readsRightToLeft = false;
    // The paragraph's line breaks as its estimate counted them, so that the layout which follows does
    // not read a text of megabytes through a second time; only an estimated block (no lines) sets it.
    std::size_t estimatedBreaks = 0;
    // The bottom of the last laid-out line within the block.
    int laidOutHeight = 0;
    int width = 0;
    int fitHeight = 0;
    int indent = 0;
    int textX = 0;
    int y = 0;
    int height = 0;
    int spaceAbove = 0;
    int spaceBelow = 0;
    std::vector<RtLayoutLine> lines;
    // Only lines [texturedFrom, texturedTo) may hold rendered textures: lines far from the view give
    // theirs back, so a long paragraph holds the textures of about three screens, not of all its lines.
    std::size_t texturedFrom = 0;
    std::size_t texturedTo = 0;
    std::string marker;
    SDL_Texture* markerTexture = nullptr;
    int markerWidth = 0;
    int markerHeight = 0;

    int objectWidth() const;
};

// An inline or block object longer than this is not asked about as an image.
inline constexpr std::size_t kRtLargestImageObject = 256 * 1024;

using RtLayoutClock = std::chrono::steady_clock;
// The time a relayout, and then each frame, spends laying out paragraphs; the rest wait for the frames
// that follow, so the window answers while a long document is laid out.
inline constexpr std::chrono::milliseconds kRtLayoutSlice{8};
// A relayout lays out at least this much text whatever the time: a note of a few pages is laid out
// whole, a long document only as far as its first screens and the slice reach.
inline constexpr uint64_t kRtLayoutWholeBytes = 16 * 1024;
// What a line costs to lay out, counted in bytes of text towards kRtLayoutWholeBytes and a goal's
// minBytes: a text of line breaks alone is a line a byte.
inline constexpr uint64_t kRtLayoutLineWork = 8;
// From this many line breaks on, a paragraph's lines are given room for all of them before its layout.
inline constexpr std::size_t kRtManyLineBreaks = 4096;

// How far a block's layout must reach before it may stop: until its lines cover `offset` (a line
// past it), reach `depth` pixels into the block, and the deadline has passed with at least `minBytes`
// laid out by this call (its lines counted at kRtLayoutLineWork bytes each). A paragraph is laid out in pieces of a few
// kilobytes, so a paragraph of megabytes goes on where the last piece ended and never has to be laid out in one go.
struct RtLayoutGoal
{
    uint64_t offset = 0;
    int depth = 0;
    RtLayoutClock::time_point deadline = RtLayoutClock::time_point::min();
    uint64_t minBytes = 0;

    static RtLayoutGoal whole() { return RtLayoutGoal{UINT64_MAX}; }
};

// Reduces a surface to at most 2048 pixels on a side; the given one when it is small enough or the
// reduction fails, else a new one (the given one freed).
SDL_Surface* DownscaleImage(SDL_Surface* surface);

// The text last put on the system clipboard through SetRichClipboard and the fragment that goes with it.
struct RichClipboardState
{
    std::string text; // without "\r"
    RtDocument fragment;
    bool valid = false;
};
RichClipboardState& RichClipboard();
void SetRichClipboard(const std::string& text, const RtDocument& fragment);

// Checks the width and height in a PNG or BMP header before anything is decoded: the image must stay
// within the pixel budget of every decoded image and, at four bytes a pixel, within the clipboard's
// transfer limit. False with a German message for an image that is too large or a header that cannot
// be read.
bool CheckClipboardImageHeader(const std::vector<uint8_t>& data, std::string& error);

// Command ids of the edit and format commands that the document window routes to its editor.
enum RtEditorCommand : int
{
    kRtUndo = 0x401,
    kRtRedo = 0x402,
    kRtCut = 0x403,
    kRtCopy = 0x404,
    kRtPaste = 0x405,
    kRtPasteText = 0x406,
    kRtSelectAll = 0x407,
    kRtBold = 0x501,
    kRtItalic = 0x502,
    kRtUnderline = 0x503,
    kRtInlineCode = 0x504,
    kRtParagraph = 0x510,
    kRtHeading1 = 0x511,
    kRtHeading2 = 0x512,
    kRtHeading3 = 0x513,
    kRtCodeBlock = 0x514,
    kRtBullets = 0x520,
    kRtNumbers = 0x521,
    kRtIndent = 0x522,
    kRtOutdent = 0x523,
    kRtLink = 0x530,
    kRtSeparator = 0x531,
};

class RichTextEditor : public zumbra::GuiObject, public zumbra::IEditable
{
public:
    RichTextEditor(zumbra::GuiObject* parent, int id, int x, int y, int w, int h);
    ~RichTextEditor() override;

    // Owner's callbacks.
    std::function<void()> onChanged;
    std::function<void(const RtStyle&)> onLink;
    bool linksOpenOnClick = false;
    std::function<SDL_Surface*(const std::string& objectJson, int& width, int& height)> onLoadImage;
    // Preferred to onLoadImage when set: may hand over an image to be decoded off the GUI thread. The
    // frame shows the image's frame until its pixels arrive; false when there is no image.
    std::function<bool(const std::string& objectJson, RtImageLoad& load)> onLoadImageLater;
    std::function<void(const std::string& objectJson)> onOpenObject;
    std::function<void(const std::string& objectJson)> onDragObject;
    std::function<bool(SDL_Surface*, std::string& objectJson, std::string& description)> onStoreImage;
    std::function<bool(const std::vector<std::string>& paths)> onInsertFiles;
    // A paste that inserted nothing because the clipboard could not be had; the German reason.
    std::function<void(const std::string& reason)> onPasteRefused;

    RtDocument document;
    RtPosition caret;
    RtPosition anchor;
    RtUndoHistory history;
    RtStyle typingStyle;
    bool typingStyleSet = false;
    int preferredX = -1;
    bool modified = false;
    bool readOnly = false;
    std::vector<RtLayoutBlock> blocks;
    int contentHeight = 0;
    int scrollY = 0;
    zumbra::GuiScrollBar scrollBar;
    bool draggingScrollBar = false;
    bool selecting = false;
    bool linkPressed = false;
    RtStyle pressedLink;
    bool objectPressed = false;
    std::string pressedObject;
    std::string dragCandidate;
    SDL_Point pressPoint{0, 0};
    std::map<std::string, RtImageEntry> images;
    int clickUnit = 0;
    RtPosition clickStart;
    RtPosition clickEnd;
    bool caretVisible = true;
    Uint32 blinkStart = 0;
    bool hasFocus = false; // focus state seen by the last tick
    SDL_Cursor* textCursor = nullptr;
    SDL_Cursor* linkCursor = nullptr;
    bool needsLayout = true;
    bool fitImages = false;
    int fitHeight = 0;
    int layoutHeight = -1;
    SDL_Renderer* lastRenderer = nullptr;
    // The German message of the last refused paste (too large, too slow); empty when none.
    std::string pasteError;
    // Paragraphs laid out again by the last relayout (the rest reused their blocks).
    std::size_t lastLaidOut = 0;
    // Blocks that still wait for (the rest of) their layout: they stand with an estimated height.
    std::size_t pendingLayouts = 0;
    // The time a relayout or frame lays out before the rest waits, and the text a relayout lays out
    // whatever the time (tests make them zero to see the waiting blocks).
    RtLayoutClock::duration layoutSlice = kRtLayoutSlice;
    uint64_t layoutWholeBytes = kRtLayoutWholeBytes;
    // A document was set and has not been drawn yet: its first frame lays out what it shows and leaves
    // the rest to the frames after it.
    bool documentUndrawn = false;

    // Control (RichTextEditor.cpp).
    void setDocument(const RtDocument& doc);
    void setReadOnly(bool value);
    void setFitImages(bool value);
    void contentChanged();
    void moveCaret(RtPosition pos, bool extend);
    void moveCaretToPoint(int x, int y);
    bool selectObject(const std::string& objectJson);
    void restartBlink();
    bool editorHasFocus() const;
    // Runs an edit or format command by id; false for an id that is not one of the editor's.
    bool runCommand(int command);

    bool getValueText(std::string& out) const override;
    bool setValueText(const std::string& text) override;
    bool acceptsWheel() const override { return true; }
    // Tab indents while the text can be edited; a read-only view (the preview) lets Tab move on.
    bool keepsTabKey() const override { return !readOnly; }
    const char* className() const override { return "RichTextEditor"; }
    void tick(Uint32 now) override;
    void draw(SDL_Renderer* renderer) override;
    void setSize(SDL_Renderer* renderer, int newWidth, int newHeight) override;
    void handleEvent(zumbra::GuiEvent* event) override;
    void mouseLeft() override;
    void focusLost(zumbra::GuiObject* next) override;
    void layout() override { needsLayout = true; }

    // Fonts (RichTextEditorLayout.cpp).
    TTF_Font* fontFor(const RtParagraph& paragraph, const RtStyle& style) const;
    TTF_Font* paragraphFont(const RtParagraph& paragraph) const { return fontFor(paragraph, RtStyle{}); }

    // Layout and geometry (RichTextEditorLayout.cpp, RichTextEditorGeometry.cpp).
    void relayout();
    void layoutParagraph(const RtParagraph& paragraph, RtLayoutBlock& block, int width);
    // Lays out the block now as far as a reader needs it (after a pending relayout): all of it, or its
    // lines up to and one past an offset, or down to a depth within the block. Every reader of a
    // block's lines calls one of them first; the block at the top of the view keeps its place.
    void ensureLaidOut(std::size_t block) { ensureLaidOut(block, RtLayoutGoal::whole()); }
    void ensureLaidOutTo(std::size_t block, uint64_t offset) { ensureLaidOut(block, RtLayoutGoal{offset}); }
    void ensureLaidOutBelow(std::size_t block, int depth) { ensureLaidOut(block, RtLayoutGoal{0, depth}); }
    void ensureLaidOut(std::size_t block, const RtLayoutGoal& goal);
    bool isLaidOut(std::size_t block) const { return block < blocks.size() && !blocks[block].waiting; }
    int textWidth() const;
    int fitImageHeight();
    RtImageEntry* imageFor(const std::string& objectJson);
    bool caretRect(RtPosition pos, SDL_Rect& out);
    std::size_t lineOfOffset(const RtLayoutBlock& block, uint64_t offset) const;
    int xOfOffset(const RtLayoutLine& line, uint64_t offset) const;
    // The x ranges, left to right, where the text [from, to) of the line is shown: more than one where
    // it crosses a change of reading direction.
    void xRangesOf(const RtLayoutLine& line, uint64_t from, uint64_t to,
                   std::vector<std::pair<int, int>>& ranges) const;
    RtPosition positionInLine(std::size_t block, std::size_t line, int x) const;
    uint64_t lineEndPosition(std::size_t block, std::size_t line) const;
    RtPosition positionFromPoint(int x, int y);
    RtLayoutItem* itemAt(int x, int y);
    std::string objectAtPoint(int x, int y);
    void moveCaretByLines(int lines, bool extend);
    void ensureCaretVisible();
    void clampScroll();

    // Painting (RichTextEditorDraw.cpp).
    void drawBlock(SDL_Renderer* renderer, std::size_t block, int x0, int top, RtPosition selStart, RtPosition selEnd);
    void drawItem(SDL_Renderer* renderer, RtLayoutItem& item, int x, int baseline, bool selected);
    SDL_Texture* imageTexture(SDL_Renderer* renderer, const std::string& objectJson, RtImageEntry& entry);
    void updateListMarkers();

    // Edit operations (RichTextEditorEdits.cpp).
    void applyEdit(int kind, const std::function<void()>& change);
    // A kind-2 edit of the selection range (taken when the edit runs).
    void editSelection(const std::function<void(RtPosition from, RtPosition to)>& change);
    void selectionRange(RtPosition& from, RtPosition& to) const;
    bool hasSelection() const { return caret != anchor; }
    void insertTyped(const std::string& text);
    void toggleFlag(RtDocument::Flag flag);
    void setParagraph();
    void setHeading(int level);
    void setCode();
    void toggleList(bool ordered);
    void indent(int step);
    void insertSeparator();
    void setLink(const std::string& url);
    void insertObject(const std::string& objectJson, const std::string& description);
    // Object JSON and description of each, one after another at the selection as one edit (one undo
    // step, one relayout), however many they are.
    void insertObjects(const std::vector<std::pair<std::string, std::string>>& objects);
    void undo();
    void redo();
    void selectAll();
    RtStyle caretStyle() const;
    bool hasFlag(RtDocument::Flag flag) const;
    std::string linkAtCaret() const;

    // Keyboard and mouse (RichTextEditorInput.cpp).
    bool handleKey(const SDL_Keysym& key);

    // Clipboard (RichTextEditorClipboard.cpp).
    void copy();
    void cut();
    void paste(bool plainText);

private:
    // relayout() with the time it may spend ending at `deadline` and the text it lays out whatever the
    // time (RichTextEditorLayout.cpp).
    void relayoutUntil(RtLayoutClock::time_point deadline, uint64_t wholeBytes);

    // Deferred layout (RichTextEditorLayoutLater.cpp).
    static void setSpacing(const RtParagraph& paragraph, RtLayoutBlock& block);
    // A waiting block: the paragraph's spacing and a height guessed from its length, no lines.
    void estimateParagraph(const RtParagraph& paragraph, RtLayoutBlock& block, int width);
    // Starts a block's layout afresh: a separator or object is laid out at once, a text waits with no lines.
    // `knownBreaks` is the paragraph's count of line breaks when the caller has it.
    void beginParagraph(const RtParagraph& paragraph, RtLayoutBlock& block, int width,
                        std::optional<std::size_t> knownBreaks = std::nullopt);
    // Lays out more lines of a waiting block until the goal is met or the paragraph ends; the block's
    // height is then exact, or its laid-out lines and a guess for the rest.
    void extendParagraph(const RtParagraph& paragraph, RtLayoutBlock& block, const RtLayoutGoal& goal);
    void extendBlock(std::size_t index, const RtLayoutGoal& goal);
    // Lays out the waiting blocks in view (down to the view's bottom), then others in order until the
    // deadline; the block at the top of the view stays where it is on screen.
    void layOutWaitingBlocks(RtLayoutClock::time_point deadline);
    // The blocks' y from their heights and spacing, and the content height.
    void placeBlocks();

    void releaseBlockTextures(RtLayoutBlock& block);
    // Releases the textures of the lines of a block outside [keepFrom, keepTo).
    void releaseLineTextures(RtLayoutBlock& block, std::size_t keepFrom, std::size_t keepTo);
    // After a frame drew blocks [first, last]: blocks more than a screen's worth of blocks away give
    // their textures back.
    void releaseDistantTextures(std::size_t first, std::size_t last);
    // Undo or redo: exchanges the current state with the newest of the step's stack.
    void exchangeWithHistory(bool (RtUndoHistory::*step)(RtSnapshot&));
    void mousePressed(const SDL_MouseButtonEvent& button);
    void mouseReleased(const SDL_MouseButtonEvent& button);
    void mouseMovedTo(const SDL_MouseMotionEvent& motion);
    void hover(int x, int y);
    bool scrollBarShown() const { return contentHeight > height; }
    bool pasteClipboardImage();
    // Logs pasteError and hands it to the owner.
    void refusePaste();
    bool pasteClipboardFiles();

    std::vector<const RtParagraph*> paragraphScratch;
    // A drawn image still waits for its decode: the frames go on until it arrives.
    bool imagesArriving = false;
    // Indices of the blocks that may hold rendered textures (recounted by each relayout).
    std::vector<std::size_t> texturedBlocks;
    // No block before this one waits for its layout.
    std::size_t pendingFrom = 0;
    // Bytes of text the last piece of layout took per tick of RtLayoutClock (0: none measured yet); sizes
    // the pieces that end a slice, the first one of a paragraph included.
    double layoutBytesPerTick = 0;
};
