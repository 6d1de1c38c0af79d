// The file dialogs on a real folder tree: the listing (order, hidden entries, filters), the places
// from a home folder with XDG user folders, the path bar, choosing and refusing paths in the open
// and save choosers with their results through command 9999, and a screenshot of the dialog.
#include "gui/GuiButton.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListCtrl.h"
#include "gui/GuiPathBar.h"
#include "gui/GuiTextCtrl.h"
#include "gui/MessageCatalog.h"
#include "gui/WidgetTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

namespace zumbra::test {
namespace {

namespace fs = std::filesystem;

// Creates the file or cuts an existing one down to a single byte. The temporary stream closes at
// the end of the statement, so the file is complete on return. The folder must already exist, as
// the stream makes none.
void Touch(const fs::path& file)
{
    std::ofstream(file) << "x";
}

// Sets an environment variable for the life of the object and puts the old value back.
class EnvironmentValue
{
public:
    EnvironmentValue(const char* name, const std::string& value) : name(name)
    {
        // The old value is copied before setenv(), which may invalidate the pointer from getenv().
        if (const char* old = std::getenv(name)) {
            previous = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentValue()
    {
        // A variable that was not set is removed again instead of coming back as an empty one; the
        // optional keeps these two cases apart.
        if (previous) {
            setenv(name, previous->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // A copy would put the old value back a second time, possibly over a newer one.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Just the pointer is kept, and the destructor needs it, so the name has to outlive the
    // object. The string literals used here do.
    const char* name;
    std::optional<std::string> previous;
};

TEST(FilePaths, FiltersCompareExtensionsIgnoringAsciiCase)
{
    std::vector<std::string> images = {".png", ".jpg"};
    struct Case
    {
        const char* name;
        std::vector<std::string> filters;
        bool passes;
    };
    // Only the last extension counts, so c.png.txt fails, and a name without a dot has none, so
    // "png" fails too. The filter "" admits names without an extension, "." those that end in a
    // dot, and an empty list admits everything.
    for (const Case& c : {Case{"a.PNG", images, true}, Case{"b.jpg", images, true}, Case{"c.png.txt", images, false},
                          Case{"d.jpeg", images, false}, Case{"png", images, false}, Case{"README", {""}, true},
                          Case{"README", images, false}, Case{"notes.", {"."}, true}, Case{"x.kb", {}, true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PassesFilters(c.name, c.filters), c.passes);
    }
}

TEST(FilePaths, JoinAndFindPlace)
{
    EXPECT_EQ(JoinPath("/home/anna", "bericht.kb"), "/home/anna/bericht.kb");
    // The slash at the end of the folder is not doubled.
    EXPECT_EQ(JoinPath("/home/anna/", "sub/bericht.kb"), "/home/anna/sub/bericht.kb");
    // An absolute name replaces the folder altogether, which is how a full path typed into a name
    // field can work.
    EXPECT_EQ(JoinPath("/home/anna", "/srv/daten.kb"), "/srv/daten.kb");
    // Joining does not resolve "..", so the result may still contain it.
    EXPECT_EQ(JoinPath("/home/anna", ".."), "/home/anna/..");

    std::vector<FilePlace> places = {{"Home", "/home/anna"}, {"Dokumente", "/home/anna/Dokumente"}, {"Root", "/"}};
    struct Case
    {
        const char* folder;
        int place;
    };
    // The deepest place that contains the folder wins, whatever its position in the list. Whole
    // path parts are compared: /home/annabel does not lie in /home/anna and falls to the root,
    // index 2. Dots are resolved first, so Dokumente/../Musik belongs to the home folder, index 0.
    for (const Case& c : {Case{"/home/anna/Dokumente/Briefe", 1}, Case{"/home/anna/Musik", 0}, Case{"/home/annabel", 2},
                          Case{"/home/anna/./Dokumente/", 1}, Case{"/home/anna/Dokumente/../Musik", 0}, Case{"/", 2}}) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(FindPlace(places, c.folder), c.place);
    }
    // Without the root no remaining place contains /etc, and the answer is -1 instead of an index.
    places.pop_back();
    EXPECT_EQ(FindPlace(places, "/etc"), -1);
}

TEST(FilePaths, MountedFileSystemsWorthOffering)
{
    std::string mounts = "sysfs /sys sysfs rw 0 0\n"
                         "/dev/sda2 / ext4 rw 0 0\n"
                         "/dev/sda1 /boot/efi vfat rw 0 0\n"
                         "tmpfs /run tmpfs rw 0 0\n"
                         "/dev/sdb1 /media/anna/USB\\040STICK vfat rw 0 0\n"
                         "/dev/sdc1 /run/media/anna/Fotos ext4 rw 0 0\n"
                         "server:/export /mnt/archiv nfs4 rw 0 0\n"
                         "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                         "/dev/sda3 /etc/hosts ext4 rw 0 0\n"
                         "broken line\n";
    // Of ten lines three remain, in the order of the table: the mounts below /media, /run/media
    // and /mnt. System mounts and the line with too few fields are skipped without an error. The
    // table writes a blank as octal 040, which is 32, so it has to be decoded before the path can
    // be used; the label is the last part of the path.
    std::vector<FilePlace> found = MountedPlaces(mounts);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].label, "USB STICK");
    EXPECT_EQ(found[0].path, "/media/anna/USB STICK");
    EXPECT_EQ(found[1].path, "/run/media/anna/Fotos");
    EXPECT_EQ(found[2].label, "archiv");
}

TEST(PathBar, SplitsFoldsAndHandsOnParts)
{
    GuiPathBar bar(nullptr, -1, 0, 0, 100, 26, SDL_Color{255, 255, 255, 255}, nullptr);
    bar.setPath("/home/anna/Dokumente/Briefe");
    ASSERT_EQ(bar.segments.size(), 5u);
    std::vector<std::pair<std::string, std::string>> parts;
    // Each part carries the full path down to itself, so a click needs no further joining.
    for (const auto& segment : bar.segments) {
        parts.emplace_back(segment.label, segment.path);
    }
    EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{{"/", "/"},
                                                                       {"home", "/home"},
                                                                       {"anna", "/home/anna"},
                                                                       {"Dokumente", "/home/anna/Dokumente"},
                                                                       {"Briefe", "/home/anna/Dokumente/Briefe"}}));
    EXPECT_EQ(bar.tooltip, "/home/anna/Dokumente/Briefe");

    // Without a font every part and the ellipsis are 12 wide: 116 pixels fold to 90.
    bar.computeLayout();
    // Five parts of 12 and four gaps of 14 make 116, too much for a bar of 100. Dropping one part
    // for the ellipsis saves nothing, dropping two gives 4 * 12 + 3 * 14 = 90. The ellipsis takes
    // 0 to 11, so part 2 starts at 12 + 14 = 26 and part 4 at 26 + 2 * 26 = 78.
    EXPECT_EQ(bar.firstVisible, 2u);
    EXPECT_EQ(bar.segments[2].x, 26);
    EXPECT_EQ(bar.segments[4].x, 78);
    EXPECT_EQ(bar.segmentAt(5, 5), -1) << "the ellipsis is not a part";
    // Part 2 covers x 26 to 37, so 30 hits it while 40 lies in the gap before the next part at 52.
    EXPECT_EQ(bar.segmentAt(30, 5), 2);
    EXPECT_EQ(bar.segmentAt(40, 5), -1) << "nor is a gap";

    std::vector<std::string> chosen;
    bar.onPathChosen = [&](const std::string& path) { chosen.push_back(path); };
    EXPECT_TRUE(bar.setValueText("/tmp"));
    EXPECT_EQ(bar.path, "/home/anna/Dokumente/Briefe") << "the owner shows the path once it has changed to it";
    EXPECT_EQ(chosen, std::vector<std::string>{"/tmp"});

    // The root is one part of its own and not an empty name on either side of the slash.
    bar.setPath("/");
    EXPECT_EQ(bar.segments.size(), 1u);
    bar.setPath("");
    EXPECT_TRUE(bar.segments.empty());
    // With no parts at all the hit test still has to answer, and says -1.
    EXPECT_EQ(bar.segmentAt(3, 3), -1);
}

class FileDialogTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        // Comes first because the engine used further down belongs to the base fixture.
        WidgetTest::SetUp();
        // The process id keeps test programs running side by side out of each other's folders.
        // Leftovers of an earlier process with the same id are removed before the tree is built.
        base = fs::temp_directory_path() / ("tovix-dateiwahl-" + std::to_string(::getpid()));
        fs::remove_all(base);
        for (const char* folder : {"B", "a", "b", ".versteckt", "home/Dokumente", "home/Pictures", "config"}) {
            fs::create_directories(base / folder);
        }
        // The names are chosen for their edge cases: a hidden file that is all extension, upper
        // and lower case, a double extension, a name equal to an extension without its dot, and
        // numbers of different length.
        for (const char* file : {"Zeta.txt", "alpha.txt", "file10.txt", "file2.txt", ".png", "a.PNG", "b.jpg",
                                 "c.png.txt", "d.jpeg", "png", "README", "a/innen.txt"}) {
            Touch(base / file);
        }
        // The desktop entry points at the home folder itself and none is given for pictures, so
        // the places test meets both a folder that is no place of its own and one that is found
        // without an entry.
        std::ofstream(base / "config" / "user-dirs.dirs") << "# von Hand\n"
                                                          << "XDG_DESKTOP_DIR=\"$HOME\"\n"
                                                          << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
        // Both variables have to be set before a chooser is opened, since its places are built
        // from them.
        home = std::make_unique<EnvironmentValue>("HOME", (base / "home").string());
        config = std::make_unique<EnvironmentValue>("XDG_CONFIG_HOME", (base / "config").string());
        // The path is copied while the closing chooser is still there to be asked, so tests read
        // chosenPaths afterwards and leave the chooser alone. A cancelled chooser adds an entry
        // too, which keeps this list in step with dialogResults(). The cast passes over other
        // dialogs.
        engine->intercept = [this](AppWindow*, GuiEvent* event) {
            if (event->kind == kEventCommand && event->command == kCommandModalClosed) {
                if (auto* chooser = dynamic_cast<GuiFileDialog*>(event->source)) {
                    chosenPaths.push_back(chooser->chosenPath);
                }
            }
            return false;
        };
    }
    void TearDown() override
    {
        // Reset by hand so that the environment is restored here, in reverse order, and not only
        // when the fixture is destroyed.
        config.reset();
        home.reset();
        fs::remove_all(base);
        WidgetTest::TearDown();
    }

    // The chooser in a window of its own, opened as the application opens it.
    template <class Chooser, class... Extra>
    Chooser* openChooser(const std::string& startFolder, const std::vector<std::string>& filters, Extra... extra)
    {
        // The marks are replaced by real coordinates before the window is created. The extra
        // arguments of the template go to the end of the chooser's constructor; the save chooser
        // takes its proposed name there.
        int x = int(SDL_WINDOWPOS_CENTERED);
        int y = int(SDL_WINDOWPOS_CENTERED);
        engine->centerOnMainWindow(&x, &y, 640, 460);
        AppWindow* window = engine->createAppWindow("Datei", x, y, 640, 460, SDL_WINDOW_SHOWN);
        auto* chooser =
            new Chooser(window, -1, 0, 0, 640, 460, SDL_Color{200, 200, 200, 255}, startFolder, filters, extra...);
        // From here on the window owns the chooser, and the returned pointer is good only as long
        // as that window lives. The root has to be in place before the window is registered.
        window->root.reset(chooser);
        if (!engine->registerAppWindow(window, "Datei", 640, 460)) {
            return nullptr;
        }
        engine->setModalForMain(window);
        engine->openModal(chooser);
        // The input helpers send their events to this window, so opening another chooser redirects
        // them to the new one.
        dialogWindow = window;
        return chooser;
    }
    std::vector<std::string> rows(GuiListCtrl* list) const
    {
        std::vector<std::string> texts;
        for (const auto& row : list->items()) {
            texts.push_back(row.text);
        }
        return texts;
    }
    SDL_Point rowPoint(GuiListCtrl* list, const std::string& text) const
    {
        // Gives the middle of the row, counted from the top of the list: row 2 with a height of 20
        // lies 2 * 20 + 10 = 50 below it. Scrolling is not taken into account, so the row has to
        // be visible in a list that stands at its top.
        for (size_t i = 0; i < list->items().size(); ++i) {
            if (list->items()[i].text == text) {
                return SDL_Point{list->x + 10, list->y + int(i) * list->rowHeight + list->rowHeight / 2};
            }
        }
        // The failure does not stop the test. The point returned lies outside the window, so the
        // click that follows cannot hit a different row by accident.
        ADD_FAILURE() << "keine Zeile " << text;
        return SDL_Point{-1, -1};
    }
    // A press and release on the row; SDL's click count says whether it completes a double click.
    void clickRow(GuiListCtrl* list, const std::string& text, Uint8 clicks = 1, Uint8 button = SDL_BUTTON_LEFT)
    {
        SDL_Point point = rowPoint(list, text);
        SDL_Event down = mouseButton(SDL_MOUSEBUTTONDOWN, point.x, point.y, button, dialogWindow);
        SDL_Event up = mouseButton(SDL_MOUSEBUTTONUP, point.x, point.y, button, dialogWindow);
        // Injected events do not pass through SDL's own click counting, so the count is written
        // into press and release by hand.
        down.button.clicks = up.button.clicks = clicks;
        inject(down);
        inject(up);
        pump();
    }
    void doubleClickRow(GuiListCtrl* list, const std::string& text, Uint8 button = SDL_BUTTON_LEFT)
    {
        // SDL reports a double click as a press with count 1 followed by one with count 2, and
        // both are sent here.
        clickRow(list, text, 1, button);
        clickRow(list, text, 2, button);
    }
    void typeName(GuiFileDialog* chooser, const std::string& name)
    {
        // Emptied first so that the new name does not join the old one; the click then moves the
        // focus to the field. With an empty name the field is simply left empty.
        chooser->nameField->setText("");
        click(chooser->nameField->x + 5, chooser->nameField->y + 5, SDL_BUTTON_LEFT, dialogWindow);
        typeText(name, dialogWindow);
    }
    // Sends Return to the dialog and does not click the button, so its effect depends on the
    // focus: in the file list it opens the selected row.
    void pressOk() { key(SDLK_RETURN, KMOD_NONE, dialogWindow); }
    // The chooser shows folders with links resolved, and the temporary folder may itself be
    // reached through one, so expected paths need the same treatment. The path must exist,
    // otherwise fs::canonical() throws.
    std::string canonical(const fs::path& path) const { return fs::canonical(path).string(); }

    fs::path base;
    std::unique_ptr<EnvironmentValue> home;
    std::unique_ptr<EnvironmentValue> config;
    AppWindow* dialogWindow = nullptr;
    std::vector<std::string> chosenPaths;
};

TEST_F(FileDialogTest, ListsFoldersFirstInByteOrderAndAppliesFilters)
{
    GuiOpenFileDialog* chooser = openChooser<GuiOpenFileDialog>(base.string(), {});
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->folder, canonical(base));
    // Bytes are compared, so capitals precede small letters, B before a and Zeta.txt before a.PNG,
    // and file10.txt precedes file2.txt because 1 is less than 2. Folders are sorted by themselves
    // ahead of the files. Neither .versteckt nor .png appears.
    EXPECT_EQ(
        rows(chooser->fileList),
        (std::vector<std::string>{"[..]", "[B]", "[a]", "[b]", "[config]", "[home]", "README", "Zeta.txt", "a.PNG",
                                  "alpha.txt", "b.jpg", "c.png.txt", "d.jpeg", "file10.txt", "file2.txt", "png"}));
    EXPECT_EQ(chooser->pathBar->path, canonical(base));
    EXPECT_EQ(chooser->statusText(), "");
    // Escape cancels the chooser before the next one opens.
    key(SDLK_ESCAPE, KMOD_NONE, dialogWindow);

    chooser = openChooser<GuiOpenFileDialog>(base.string(), {".png", ".jpg"});
    // Filters apply to files only; every folder stays, or there would be no way to reach matching
    // files further down.
    EXPECT_EQ(rows(chooser->fileList),
              (std::vector<std::string>{"[..]", "[B]", "[a]", "[b]", "[config]", "[home]", "a.PNG", "b.jpg"}));
    key(SDLK_ESCAPE, KMOD_NONE, dialogWindow);

    chooser = openChooser<GuiOpenFileDialog>("/", {".nichts"});
    EXPECT_NE(rows(chooser->fileList).front(), "[..]") << "the root has no parent row";
    EXPECT_EQ(chooser->pathBar->segments.size(), 1u);
    // Two results for three choosers, as the last one is still open.
    EXPECT_EQ(dialogResults(), (std::vector<int>{kResultCancel, kResultCancel}));
}

TEST_F(FileDialogTest, PlacesComeFromHomeAndTheUserFolders)
{
    GuiOpenFileDialog* chooser = openChooser<GuiOpenFileDialog>((base / "home" / "Dokumente").string(), {});
    ASSERT_NE(chooser, nullptr);
    // Further places may follow the first four, depending on the machine, so the number is only
    // bounded from below.
    ASSERT_GE(chooser->places.size(), 4u);
    // The desktop is the home folder itself and gives no row of its own.
    EXPECT_EQ(chooser->places[0].label, Translate("Home"));
    EXPECT_EQ(chooser->places[0].path, (base / "home").string());
    EXPECT_EQ(chooser->places[1].label, Translate("Documents"));
    // No entry in user-dirs.dirs names this folder; it is found in the home folder under its usual
    // name.
    EXPECT_EQ(chooser->places[2].label, Translate("Pictures"));
    EXPECT_EQ(chooser->places[3].label, Translate("File System"));
    EXPECT_EQ(chooser->places[3].path, "/");
    // The start folder lies in the home folder and in Dokumente, and the deeper one, row 1, is
    // marked.
    EXPECT_EQ(chooser->placesList->selected, 1);

    click(chooser->placesList->x + 10, chooser->placesList->y + 5, SDL_BUTTON_RIGHT, dialogWindow);
    EXPECT_EQ(chooser->folder, canonical(base / "home" / "Dokumente")) << "a right click changes nothing";
    click(chooser->placesList->x + 10, chooser->placesList->y + 5, SDL_BUTTON_LEFT, dialogWindow);
    EXPECT_EQ(chooser->folder, canonical(base / "home"));
    EXPECT_EQ(chooser->placesList->selected, 0);

    // A click on a part of the path bar goes to that folder.
    GuiPathBar* bar = chooser->pathBar;
    // The positions of the parts are set by the layout, so it has to run before they are read.
    bar->computeLayout();
    // The last part is the current folder, so the one before it is the parent. The reference
    // points into the bar's list, which changes with the folder, and must not be used after the
    // click.
    const GuiPathBar::Segment& parent = bar->segments[bar->segments.size() - 2];
    // Positions of parts count from the left edge of the bar, not of the window.
    click(bar->x + parent.x + 3, bar->y + 5, SDL_BUTTON_LEFT, dialogWindow);
    EXPECT_EQ(chooser->folder, canonical(base));
}

TEST_F(FileDialogTest, OpenChooserWantsAnExistingFile)
{
    GuiOpenFileDialog* chooser = openChooser<GuiOpenFileDialog>(base.string(), {});
    ASSERT_NE(chooser, nullptr);
    EXPECT_STREQ(chooser->className(), "GuiOpenFileDialog");
    EXPECT_EQ(chooser->okButton->label, Translate("Open"));

    pressOk();
    EXPECT_EQ(chooser->statusText(), Translate("Please select a file."));
    // Each refusal replaces the message of the one before and leaves the chooser open, so the same
    // dialog can go through all cases.
    typeName(chooser, "fehlt.txt");
    pressOk();
    EXPECT_EQ(chooser->statusText(), Translate("File not found."));

    typeName(chooser, "a");
    pressOk();
    EXPECT_EQ(chooser->folder, canonical(base / "a")) << "a folder name opens the folder";
    EXPECT_EQ(chooser->fileName(), "");
    EXPECT_TRUE(dialogResults().empty());

    // A folder that cannot be entered changes only the message: the chooser stays in the last good
    // one. The expected text uses the path as given, because canonical() needs a folder that
    // exists.
    chooser->changeDirectory((base / "gibt-es-nicht").string());
    EXPECT_EQ(chooser->statusText(),
              std::string(Translate("Directory not found:")) + " " + (base / "gibt-es-nicht").string());
    EXPECT_EQ(chooser->folder, canonical(base / "a"));

    doubleClickRow(chooser->fileList, "[..]");
    EXPECT_EQ(chooser->folder, canonical(base));
    clickRow(chooser->fileList, "alpha.txt");
    EXPECT_EQ(chooser->fileName(), "alpha.txt");
    // Presses on different rows that SDL counts as a double click are two single clicks.
    clickRow(chooser->fileList, "b.jpg", 2);
    EXPECT_EQ(chooser->fileName(), "b.jpg");
    EXPECT_TRUE(dialogResults().empty());

    // The right button completes a double click just as the left one does.
    doubleClickRow(chooser->fileList, "README", SDL_BUTTON_RIGHT);
    EXPECT_EQ(dialogResults(), std::vector<int>{kResultOk});
    EXPECT_EQ(chosenPaths, std::vector<std::string>{canonical(base) + "/README"});
}

TEST_F(FileDialogTest, SaveChooserAsksTwiceBeforeOverwriting)
{
    GuiSaveFileDialog* chooser = openChooser<GuiSaveFileDialog>(base.string(), {}, std::string("alpha.txt"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->fileName(), "alpha.txt");
    EXPECT_EQ(chooser->okButton->label, Translate("Save"));
    std::string warning = Translate("The file already exists. Click \"Save\" again to overwrite it.");

    // The first confirmation only remembers the full path in pendingOverwrite and warns. Saving
    // over the file needs a second one for the same path.
    pressOk();
    EXPECT_EQ(chooser->statusText(), warning);
    // Another existing name does not count as the second confirmation; it starts its own warning.
    typeName(chooser, "Zeta.txt");
    pressOk();
    EXPECT_EQ(chooser->statusText(), warning);
    EXPECT_EQ(chooser->pendingOverwrite, canonical(base) + "/Zeta.txt");
    typeName(chooser, "B");
    pressOk();
    EXPECT_EQ(chooser->statusText(), Translate("This is a folder, not a file name."));
    // The folder name clears the remembered path. Zeta.txt was warned about before, yet when typed
    // again it has to be warned about once more.
    EXPECT_EQ(chooser->pendingOverwrite, "");
    typeName(chooser, "");
    pressOk();
    EXPECT_EQ(chooser->statusText(), Translate("Please enter a file name."));
    typeName(chooser, "Zeta.txt");
    pressOk();
    EXPECT_TRUE(dialogResults().empty());
    // The second confirmation comes from the button while the first came from Return, so both ways
    // lead to the same check.
    click(chooser->okButton->x + 5, chooser->okButton->y + 5, SDL_BUTTON_LEFT, dialogWindow);
    EXPECT_EQ(dialogResults(), std::vector<int>{kResultOk});
    EXPECT_EQ(chosenPaths, std::vector<std::string>{canonical(base) + "/Zeta.txt"});

    chooser = openChooser<GuiSaveFileDialog>(base.string(), {}, std::string());
    typeName(chooser, "neu/../Notiz.txt");
    click(chooser->cancelButton->x + 5, chooser->cancelButton->y + 5, SDL_BUTTON_LEFT, dialogWindow);
    EXPECT_EQ(dialogResults().back(), kResultCancel);
    EXPECT_EQ(chosenPaths.back(), "") << "Cancel leaves the chosen path as it was";

    chooser = openChooser<GuiSaveFileDialog>(base.string(), {}, std::string("Neu.txt"));
    // The file does not exist, so a single confirmation is enough.
    pressOk();
    EXPECT_EQ(dialogResults().back(), kResultOk);
    EXPECT_EQ(chosenPaths.back(), canonical(base) + "/Neu.txt");
}

TEST_F(FileDialogTest, SaveChooserTakesTheNameTypedRightAway)
{
    GuiSaveFileDialog* chooser = openChooser<GuiSaveFileDialog>(base.string(), {}, std::string("export.id"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->focus, chooser->nameField) << "the name field has the focus";
    // Typed directly and not through typeName(), which would empty the field itself and hide
    // whether the proposal was selected.
    typeText("meine-id.id", dialogWindow);
    EXPECT_EQ(chooser->fileName(), "meine-id.id") << "the proposal is selected, so typing replaces it";
    pressOk();
    EXPECT_EQ(dialogResults(), std::vector<int>{kResultOk});
    EXPECT_EQ(chosenPaths, std::vector<std::string>{canonical(base) + "/meine-id.id"});
}

TEST_F(FileDialogTest, OpenChooserTakesATypedPathAndIsWalkedByKeyboard)
{
    GuiOpenFileDialog* chooser = openChooser<GuiOpenFileDialog>(base.string(), {});
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->focus, chooser->nameField) << "a typed path goes into the name field";
    // As a keyboard sends a long text: in pieces of at most one event's size.
    const std::string typed = (base / "alpha.txt").string();
    // A path of 50 bytes goes out as pieces of 16, 16, 16 and 2, since substr() stops at the end
    // of the text. The field has to append each piece to the one before.
    for (std::size_t at = 0; at < typed.size(); at += 16) {
        typeText(typed.substr(at, 16), dialogWindow);
    }
    EXPECT_EQ(chooser->fileName(), typed);
    pressOk();
    EXPECT_EQ(dialogResults(), std::vector<int>{kResultOk});
    ASSERT_EQ(chosenPaths.size(), 1u);
    // Asks whether both paths lead to the same file. The typed path may go through a link that the
    // result has resolved, so the texts could differ.
    EXPECT_TRUE(std::filesystem::equivalent(chosenPaths.back(), base / "alpha.txt")) << chosenPaths.back();

    // Tab into the list: a letter and the arrows walk it naming the row, Return opens a folder.
    chooser = openChooser<GuiOpenFileDialog>(base.string(), {});
    // The limit of eight turns a list that Tab never reaches into a failed check below instead of
    // an endless loop.
    for (int presses = 0; presses < 8 && chooser->focus != chooser->fileList; ++presses) {
        key(SDLK_TAB, KMOD_NONE, dialogWindow);
    }
    ASSERT_EQ(chooser->focus, chooser->fileList);
    // The letter finds README although it was typed small, so the search ignores case.
    key(SDLK_r, KMOD_NONE, dialogWindow);
    EXPECT_EQ(chooser->fileName(), "README");
    key(SDLK_DOWN, KMOD_NONE, dialogWindow);
    EXPECT_EQ(chooser->fileName(), "Zeta.txt");
    // Back to the first row, so that the next letter searches from a known position. It then finds
    // the row [a], which shows that the bracket is skipped, and the name field gets the name
    // without brackets.
    key(SDLK_HOME, KMOD_NONE, dialogWindow);
    key(SDLK_a, KMOD_NONE, dialogWindow);
    EXPECT_EQ(chooser->fileName(), "a");
    pressOk();
    EXPECT_EQ(chooser->folder, canonical(base / "a"));
    // The one result is that of the first chooser.
    EXPECT_EQ(dialogResults().size(), 1u) << "the chooser stays open in the folder";
    key(SDLK_ESCAPE, KMOD_NONE, dialogWindow);
}

TEST_F(FileDialogTest, LaysOutItsPartsAndLooksLikeAFileChooser)
{
    // A quarter of the width, rounded down: 483 / 4 = 120.75 gives 120 and 719 / 4 = 179.75 gives
    // 179.
    EXPECT_EQ(PlacesWidth(483), 120);
    EXPECT_EQ(PlacesWidth(719), 179);
    EXPECT_EQ(PlacesWidth(720), 180);

    fs::path work = base / "home" / "Dokumente";
    for (const char* folder : {"Berichte", "Projekte 2024", "Vorlagen"}) {
        fs::create_directories(work / folder);
    }
    for (const char* file : {"Jahresplanung.kb", "Protokolle.kb", "Kundenkartei.kb", "Notizen.txt"}) {
        Touch(work / file);
    }
    // With this filter Notizen.txt is on disk but not in the list.
    GuiOpenFileDialog* chooser = openChooser<GuiOpenFileDialog>(work.string(), {".kb"});
    ASSERT_NE(chooser, nullptr);
    struct Expected
    {
        GuiObject* widget;
        const char* name;
        SDL_Rect rect;
    };
    // The margin is 10 and the gap 8 in a window of 640 by 460. Across, the places take 640 / 4 =
    // 160, so the files start at 10 + 160 + 8 = 178 and end at 630. Down, 44 + 343 + 8 = 395 is
    // the name field and 395 + 22 + 8 = 425 the button row, which ends at 450. A change to one
    // size moves the parts after it.
    for (const Expected& e : {Expected{chooser->pathBar, "path", {10, 10, 620, 26}},
                              Expected{chooser->placesList, "places", {10, 44, 160, 343}},
                              Expected{chooser->fileList, "files", {178, 44, 452, 343}},
                              Expected{chooser->nameField, "filename", {10, 395, 620, 22}},
                              Expected{chooser->statusLabel, "", {10, 425, 404, 25}},
                              Expected{chooser->okButton, "ok", {422, 425, 100, 25}},
                              Expected{chooser->cancelButton, "cancel", {530, 425, 100, 25}}}) {
        SCOPED_TRACE(e.widget->className());
        EXPECT_EQ(e.widget->name, e.name);
        EXPECT_EQ(e.widget->x, e.rect.x);
        EXPECT_EQ(e.widget->y, e.rect.y);
        EXPECT_EQ(e.widget->width, e.rect.w);
        EXPECT_EQ(e.widget->height, e.rect.h);
    }
    // Selects a file so that the picture shows a marked row and a filled name field.
    clickRow(chooser->fileList, "Kundenkartei.kb");
    pump();
    EXPECT_TRUE(writeScreenshot(dialogWindow, "file_dialog"));
}

} // namespace
} // namespace zumbra::test
