// How a window routes events to its widgets and turns clicks, keys, drops and drags into commands.
#include "gui/GuiTestFixture.h"

#include "gui/GuiMenuHooks.h"
#include "gui/GuiPanel.h"
#include "gui/GuiToolBar.h"

namespace zumbra::test {
namespace {

// A popup its owner keeps, like a menu of the menu bar.
class PersistentPopup : public ProbeObject, public GuiPopupHooks
{
public:
    using ProbeObject::ProbeObject;
    // With true, closing the popup only takes it out of the window. Whoever pushed it must then
    // delete it, unlike a plain ProbeObject, which the window deletes on closing.
    bool isPersistentPopup() const override { return true; }
};

using WindowRoutingTest = GuiTest;

// The press falls on left and the release over right, so the events show whether the capture or
// the position decides who receives them.
TEST_F(WindowRoutingTest, PressFocusesAndCapturesTheChildUntilTheRelease)
{
    auto* left = add(new ProbeObject(1, 10, 10, 100, 50));
    auto* right = add(new ProbeObject(2, 200, 10, 100, 50));
    press(30, 20);
    EXPECT_EQ(root()->focus, left);
    EXPECT_TRUE(left->focused);
    EXPECT_EQ(root()->capture, left);
    move(250, 30);
    release(250, 30);
    EXPECT_EQ(root()->capture, nullptr);
    ASSERT_EQ(left->types(), (std::vector<Uint32>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP}));
    // Local coordinates count from the widget's own corner: 30 - 10 = 20 across and 20 - 10 = 10
    // down.
    EXPECT_EQ(left->received[0].localX, 20);
    EXPECT_EQ(left->received[0].localY, 10);
    // A captured widget gets positions beyond its own size: 250 - 10 = 240, though it is only 100
    // wide.
    EXPECT_EQ(left->received[2].localX, 240);
    EXPECT_EQ(left->received[0].target, left);
    EXPECT_EQ(left->received[0].targetId, 1);
    EXPECT_TRUE(right->types().empty());
    click(210, 20);
    EXPECT_EQ(root()->focus, right);
    EXPECT_FALSE(left->focused);
    EXPECT_EQ(left->focusLostCount, 1);
}

TEST_F(WindowRoutingTest, ClickingTheToolBarLeavesTheFocusWhereItWas)
{
    auto* field = add(new EditableProbe(1, 10, 100, 200, 24));
    auto* bar = add(new GuiToolBar(nullptr, 7, 0, 0, 640, 30, SDL_Color{220, 220, 220, 255}, GuiEngine::uiFont));
    bar->addTool(300, "Neu", "", "Neues Dokument", "new");
    click(20, 110);
    ASSERT_EQ(root()->focus, field);
    EXPECT_EQ(engine->focusedEditable, static_cast<IEditable*>(field));
    // A tool's x counts from the bar's left edge, so the bar's x is added; 3 more pixels land
    // inside the tool, and 15 is half the bar's height.
    click(bar->x + bar->tools[0].x + 3, 15);
    EXPECT_EQ(root()->focus, field);
    // The command proves that the click reached the tool; a click that missed would leave the
    // focus alone too.
    ASSERT_EQ(engine->commandsOf(kCommandMenu).size(), 1u);
}

TEST_F(WindowRoutingTest, HoverFollowsTheMouse)
{
    auto* probe = add(new ProbeObject(1, 10, 10, 100, 50));
    move(20, 20);
    // A second move inside the same widget must not count as entering it again.
    move(30, 20);
    EXPECT_EQ(root()->hover, probe);
    EXPECT_EQ(probe->enteredCount, 1);
    move(300, 300);
    EXPECT_EQ(root()->hover, nullptr);
    EXPECT_EQ(probe->leftCount, 1);
}

TEST_F(WindowRoutingTest, RightClickAsksForAContextMenuOfTheDeepestObject)
{
    auto* panel = add(new GuiPanel(nullptr, 20, 100, 100, 200, 200, SDL_Color{200, 200, 200, 255}, "", nullptr));
    auto* inner = new ProbeObject(21, 10, 10, 50, 50);
    panel->add(inner);
    // The panel's children are placed relative to it, so inner covers 110 to 159 in the window
    // both ways, and this click hits inner rather than the panel around it.
    click(120, 130, SDL_BUTTON_RIGHT);
    auto menus = engine->commandsOf(kCommandContextMenu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].controlId, 21);
    EXPECT_EQ(menus[0].source, inner);
    EXPECT_EQ(root()->contextMenuX, 120);
    EXPECT_EQ(root()->contextMenuY, 130);
    // No widget lies here, so the window itself becomes the source. The recorded commands add up,
    // hence two in the list below.
    click(500, 400, SDL_BUTTON_RIGHT);
    menus = engine->commandsOf(kCommandContextMenu);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1].source, root());
}

TEST_F(WindowRoutingTest, RightClickWhilePopupIsOpenClosesItWithoutContextMenu)
{
    auto* popup = new ProbeObject(30, 300, 300, 100, 100);
    bool popupDeleted = false;
    // The flag lives outside the popup, because the popup itself can no longer be asked once it is
    // deleted.
    popup->deleted = &popupDeleted;
    root()->pushPopup(popup);
    click(20, 20, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(root()->popups.empty());
    EXPECT_TRUE(popupDeleted);
    EXPECT_TRUE(engine->commandsOf(kCommandContextMenu).empty());
}

TEST_F(WindowRoutingTest, OutsideClickClosesPopupsAndActsOnTheObjectBelow)
{
    auto* probe = add(new ProbeObject(1, 10, 10, 100, 50));
    auto* kept = new PersistentPopup(31, 300, 300, 100, 100);
    root()->pushPopup(kept);
    // No widget has been given the focus; the open popup takes the key.
    key(SDLK_DOWN);
    EXPECT_EQ(kept->types(), (std::vector<Uint32>{SDL_KEYDOWN}));
    // One click does both jobs: it closes the popup and still reaches the probe as a full press
    // and release.
    click(20, 20);
    EXPECT_TRUE(root()->popups.empty());
    EXPECT_EQ(root()->inputPopup, nullptr);
    EXPECT_EQ(root()->focus, probe);
    EXPECT_EQ(probe->types(), (std::vector<Uint32>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}));
    // Its owner keeps it: it is out of the window, not deleted.
    EXPECT_EQ(kept->parent, nullptr);
    // The point lay inside the popup; the window answers now, so the closed popup no longer takes
    // part in hit tests.
    EXPECT_EQ(root()->hitTest(310, 310), root());
    std::unique_ptr<PersistentPopup> owned(kept);
}

TEST_F(WindowRoutingTest, ClickInsidePopupReachesThePopup)
{
    auto* popup = new ProbeObject(30, 300, 300, 100, 100);
    root()->pushPopup(popup);
    click(310, 310);
    EXPECT_EQ(popup->types(), (std::vector<Uint32>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}));
    EXPECT_EQ(root()->popups.size(), 1u);
}

// Shift+F10 and the application key both ask for the menu. Its position is 8 pixels in from the
// corner of the focused widget, or of the window when nothing has the focus.
TEST_F(WindowRoutingTest, MenuKeysAskForAContextMenuAtTheFocus)
{
    key(SDLK_F10, KMOD_LSHIFT);
    auto menus = engine->commandsOf(kCommandContextMenu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].source, root());
    EXPECT_EQ(root()->contextMenuX, 8);
    EXPECT_EQ(root()->contextMenuY, 8);
    auto* probe = add(new ProbeObject(4, 50, 60, 100, 50));
    root()->setFocus(probe);
    key(SDLK_APPLICATION);
    menus = engine->commandsOf(kCommandContextMenu);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1].source, probe);
    // 50 + 8 = 58 across and 60 + 8 = 68 down.
    EXPECT_EQ(root()->contextMenuX, 58);
    EXPECT_EQ(root()->contextMenuY, 68);
    // Without Shift, F10 is an ordinary key. It is the only one the probe receives, so the
    // application key before it was used up by the window.
    key(SDLK_F10);
    EXPECT_EQ(engine->commandsOf(kCommandContextMenu).size(), 2u);
    EXPECT_EQ(probe->types(), (std::vector<Uint32>{SDL_KEYDOWN}));
}

TEST_F(WindowRoutingTest, WheelGoesToTheScrollableObjectUnderTheMouseElseTheFocus)
{
    auto* list = add(new ProbeObject(1, 10, 10, 100, 100));
    list->takesWheel = true;
    auto* plain = add(new ProbeObject(2, 200, 10, 100, 100));
    auto* focused = add(new ProbeObject(3, 400, 10, 100, 100));
    root()->setFocus(focused);
    inject(wheel(20, 20, 1));
    // This lands on plain, which does not take the wheel, so the event goes to the focused widget
    // although the mouse is nowhere near it.
    inject(wheel(220, 20, 1));
    pump();
    EXPECT_EQ(list->types(), (std::vector<Uint32>{SDL_MOUSEWHEEL}));
    EXPECT_TRUE(plain->types().empty());
    EXPECT_EQ(focused->types(), (std::vector<Uint32>{SDL_MOUSEWHEEL}));
}

SDL_Event DropEvent(Uint32 type, const char* text, Uint32 windowId)
{
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = windowId;
    // SDL's receiver of a drop event frees the string with SDL_free, so it must come from SDL's
    // allocator and not point at the literal.
    event.drop.file = text ? SDL_strdup(text) : nullptr;
    return event;
}

TEST_F(WindowRoutingTest, DroppedFilesArriveAsOneCommand)
{
    inject(DropEvent(SDL_DROPBEGIN, nullptr, mainWindow->id));
    for (const char* path : {"/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt"}) {
        inject(DropEvent(SDL_DROPFILE, path, mainWindow->id));
    }
    pump();
    // The files are already processed but only collected; the command waits for the completing
    // event, and its value is then the number of files.
    EXPECT_TRUE(engine->commandsOf(kCommandFilesDropped).empty());
    inject(DropEvent(SDL_DROPCOMPLETE, nullptr, mainWindow->id));
    pump();
    auto drops = engine->commandsOf(kCommandFilesDropped);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].value, 3);
    EXPECT_EQ(root()->droppedFiles, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt"}));
    // Without a begin, every drop completes at once.
    inject(DropEvent(SDL_DROPFILE, "/tmp/d.txt", mainWindow->id));
    pump();
    drops = engine->commandsOf(kCommandFilesDropped);
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1].value, 1);
    // A new drop replaces the list of the previous one instead of adding to it.
    EXPECT_EQ(root()->droppedFiles, (std::vector<std::string>{"/tmp/d.txt"}));
    inject(DropEvent(SDL_DROPTEXT, "Hallo", mainWindow->id));
    pump();
    // Dropped text has a command of its own and leaves the count of file drops at 2.
    EXPECT_EQ(engine->commandsOf(kCommandFilesDropped).size(), 2u);
    ASSERT_EQ(engine->commandsOf(kCommandTextDropped).size(), 1u);
    EXPECT_EQ(root()->droppedText, "Hallo");
}

TEST_F(WindowRoutingTest, InternalDragEndsWithCommandOnTheDropTarget)
{
    auto* source = add(new ProbeObject(1, 10, 10, 100, 100));
    auto* target = add(new ProbeObject(2, 300, 10, 100, 100));
    press(20, 20);
    // The press comes first so that source holds the capture when the drag begins; 77 is the
    // caller's value, which comes back in the command.
    root()->beginDrag(source, "Dokument", 77);
    move(320, 40);
    EXPECT_EQ(root()->dragX, 320);
    EXPECT_TRUE(root()->dragging);
    pump(1);
    release(320, 40);
    EXPECT_FALSE(root()->dragging);
    auto drags = engine->commandsOf(kCommandDragEnded);
    ASSERT_EQ(drags.size(), 1u);
    // The command names the widget under the release, not the one where the drag began: x 320 lies
    // within target's 300 to 399.
    EXPECT_EQ(drags[0].controlId, 2);
    EXPECT_EQ(drags[0].value, 77);
    EXPECT_EQ(drags[0].source, target);
    // Source still gets its release, so a widget that starts a drag is not left believing the
    // button is down.
    EXPECT_EQ(source->types().back(), Uint32(SDL_MOUSEBUTTONUP));

    press(20, 20);
    root()->beginDrag(source, "Dokument", 78);
    // Escape abandons the drag and drops the capture, so the release over target adds no second
    // command.
    key(SDLK_ESCAPE);
    EXPECT_FALSE(root()->dragging);
    EXPECT_EQ(root()->capture, nullptr);
    release(320, 40);
    EXPECT_EQ(engine->commandsOf(kCommandDragEnded).size(), 1u);
}

TEST_F(WindowRoutingTest, DeletedWidgetLeavesNoFocusCaptureOrEditableBehind)
{
    auto* panel = add(new GuiPanel(nullptr, 20, 100, 100, 200, 200, SDL_Color{200, 200, 200, 255}, "", nullptr));
    auto* field = new EditableProbe(21, 10, 10, 50, 50);
    panel->add(field);
    bool fieldDeleted = false;
    field->deleted = &fieldDeleted;
    press(120, 120);
    ASSERT_EQ(root()->focus, field);
    ASSERT_EQ(engine->focusedEditable, static_cast<IEditable*>(field));
    field->deleteLater();
    // Asking twice must be harmless: the widget is still deleted just once.
    field->deleteLater();
    root()->processPendingDeletions();
    EXPECT_TRUE(fieldDeleted);
    EXPECT_EQ(root()->focus, nullptr);
    // A container keeps a capture of its own for the child that was pressed, and that pointer has
    // to be cleared along with the window's focus.
    EXPECT_EQ(panel->captured, nullptr);
    EXPECT_EQ(engine->focusedEditable, nullptr);
    EXPECT_TRUE(panel->children.empty());
    // The button is still down from the press above; letting it go with the widget already deleted
    // must not touch the old pointer.
    release(120, 120);

    // Deleting a container clears references into it as well.
    auto* inner = new EditableProbe(22, 10, 10, 50, 50);
    panel->add(inner);
    click(120, 120);
    ASSERT_EQ(root()->focus, inner);
    // Only the panel is queued here. The focus sits on its child, so clearing must look for
    // references to anything inside the deleted container.
    panel->deleteLater();
    root()->processPendingDeletions();
    EXPECT_EQ(root()->focus, nullptr);
    EXPECT_EQ(engine->focusedEditable, nullptr);
    EXPECT_TRUE(root()->children.empty());
}

TEST_F(WindowRoutingTest, ObjectOutsideAWindowIsNotDeletedLater)
{
    // This probe lives on the stack and belongs to no window, so queueing it would end in deleting
    // memory that was never allocated with new.
    ProbeObject loose(1, 0, 0, 10, 10);
    loose.deleteLater();
    EXPECT_TRUE(root()->pendingDeletions.empty());
}

TEST_F(WindowRoutingTest, TooltipAppearsAfterHalfASecondAndNotWhileHeld)
{
    auto* probe = add(new ProbeObject(1, 10, 10, 100, 50));
    probe->tooltip = "Hilfe";
    move(20, 20);
    Uint32 start = SDL_GetTicks();
    root()->tick(start);
    // The wait is pinned to a known start, and the time is passed to tick, so the test crosses the
    // half second without sleeping: 499 ms is too early, 501 ms is enough.
    root()->tooltipSince = start;
    root()->tick(start + 499);
    EXPECT_FALSE(root()->tooltipShown);
    root()->tick(start + 501);
    EXPECT_TRUE(root()->tooltipShown);
    EXPECT_EQ(root()->tooltipObject, probe);
    press(20, 20);
    // The wait is long over, so only the held button keeps the tooltip away.
    root()->tick(start + 2000);
    EXPECT_FALSE(root()->tooltipShown);
    release(20, 20);
    root()->pushPopup(new ProbeObject(30, 300, 300, 100, 100));
    root()->tick(start + 3000);
    // This tick comes a full second after the previous one, so even a wait restarted there would
    // be over; the open popup is what holds the tooltip back.
    root()->tick(start + 4000);
    EXPECT_FALSE(root()->tooltipShown);
}

TEST_F(WindowRoutingTest, LookupsByNameHitAndVisibility)
{
    auto* panel = add(new GuiPanel(nullptr, 20, 100, 100, 200, 200, SDL_Color{200, 200, 200, 255}, "", nullptr));
    auto* inner = new ProbeObject(21, 10, 10, 50, 50);
    panel->add(inner);
    inner->name = "inner";
    EXPECT_EQ(root()->findByName("inner"), inner);
    // An empty name finds nothing; otherwise it would match widgets that were never named.
    EXPECT_EQ(root()->findByName(""), nullptr);
    EXPECT_EQ(root()->hitTest(110, 110), inner);
    // Right and bottom edges are exclusive: inner starts at 110 and is 50 wide, so 160 already
    // belongs to the panel.
    EXPECT_EQ(root()->hitTest(160, 160), panel);
    EXPECT_EQ(inner->hitTest(160, 110), nullptr);
    EXPECT_EQ(root()->hitTest(640, 10), nullptr);
    GuiWindow::VisibleRect visible;
    // The rectangle is wider than inner and comes back whole, so it is not cut down to the widget.
    // Its centre is 100 + 100 / 2 = 150, which still lies on inner.
    ASSERT_TRUE(root()->clipToVisible(inner, SDL_Rect{100, 100, 100, 30}, visible));
    EXPECT_EQ(visible.rect.x, 100);
    EXPECT_EQ(visible.rect.w, 100);
    EXPECT_EQ(visible.centreX, 150);
    // Covered by a popup: the hit test at the centre lands elsewhere.
    root()->pushPopup(new ProbeObject(30, 100, 100, 80, 80));
    EXPECT_FALSE(root()->visibleRect(inner, visible));
    ProbeObject loose(1, 0, 0, 10, 10);
    // A widget that is not in the window's tree has no visible rectangle.
    EXPECT_FALSE(root()->visibleRect(&loose, visible));
}

} // namespace
} // namespace zumbra::test
