// Embedded objects leaving and entering documents: private copies for opening and dragging (folder
// and file modes, names from hostile stored names, reuse only by content hash, links never followed,
// plaintext copies removed with the window), the question before a script opens, saving under a
// chosen name, and inserting files and pasted images into a document window's editor.
#include "ObjectsFixture.h"

#include "core/Identity.h"
#include "core/Sha256.h"
#include "core/TestHooks.h"
#include "gui/DragOut.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/ObjectRules.h"
#include "model/Attachments.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtObjects.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace tovix::test {

using namespace zumbra;
namespace fs = std::filesystem;

namespace {

// Uses lstat so that a link reports its own type instead of that of the file it leads to, which
// the S_ISREG check on a replaced link depends on. When the path is missing, the expectation fails
// and the zeroed facts give mode 0.
mode_t ModeOf(const std::string& path)
{
    struct stat facts = {};
    EXPECT_EQ(lstat(path.c_str(), &facts), 0) << path;
    return facts.st_mode;
}

// The inode tells a kept file from a new one put under the same name, which path and content alone
// cannot show. As in ModeOf, a link is not followed.
ino_t InodeOf(const std::string& path)
{
    struct stat facts = {};
    EXPECT_EQ(lstat(path.c_str(), &facts), 0) << path;
    return facts.st_ino;
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// proves that the file exists.
std::string Content(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next line runs. Truncating an existing file keeps its mode and inode.
void Write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A text that does not parse fails the expectation but does not end the test; the caller then goes
// on with whatever the block holds.
RtBlock BlockOf(const std::string& json)
{
    RtBlock block;
    EXPECT_TRUE(ParseObjectBlock(json, block)) << json;
    return block;
}

} // namespace

class AttachmentsTest : public ObjectsTest
{
protected:
    // Asking for the path goes through attachmentTempFile, which makes the copy or renews it when
    // needed. A test that must show what another call left on disk therefore has to build the path
    // itself, as the one about hidden characters does.
    std::string copyPath(const std::string& fileName)
    {
        std::string error;
        const std::string path = window->attachmentTempFile(BlockOf(objectOf(fileName)), error);
        EXPECT_FALSE(path.empty()) << error;
        return path;
    }
    // Only composes the name from the effective user id, for example ".../tovix-open-1000" for
    // user 1000. It creates nothing, so a test can put something else at that path first.
    std::string ownFolder() const { return temporaryFolder + "/tovix-open-" + std::to_string(geteuid()); }

    // A new document window with its page and editor.
    MainWindow::OpenDocument* openEditableWindow(bool readOnly = false)
    {
        auto document = std::make_unique<MainWindow::OpenDocument>();
        document->document.title = "Neu";
        document->isNew = true;
        // Every window made here gets the same number, and numbers are how copies and pasted files
        // are tied to a window. Close one before opening the next, or give the second its own
        // number as ADocumentNeverSavedLeavesNoBlobsBehind does with 4712.
        document->windowNumber = 4711;
        document->readOnly = readOnly;
        window->openDocumentWindow(std::move(document));
        // Relies on the new window being the last in the list. The pointer does not own the
        // document, so it must not be used after the window is closed.
        MainWindow::OpenDocument* opened = window->openDocuments().back().get();
        pump();
        return opened;
    }
    std::vector<RtObjectEntry> objectsIn(MainWindow::OpenDocument* document) const
    {
        // The cast gives null both when nothing is called "editor" and when it is another kind of
        // control; either way the list is empty.
        auto* editor = dynamic_cast<RichTextEditor*>(document->page->findByName("editor"));
        return editor ? RtDocumentObjects(editor->document) : std::vector<RtObjectEntry>();
    }
    void dropFiles(AppWindow* target, const std::vector<std::string>& paths)
    {
        // Imitates the sequence SDL sends for one drop: a begin, one event per file, then a
        // complete. The window id is what directs the events to the target window.
        SDL_Event event{};
        event.type = SDL_DROPBEGIN;
        event.drop.windowID = target->id;
        inject(event);
        for (const std::string& path : paths) {
            event.type = SDL_DROPFILE;
            // In SDL 2 the receiver of a drop event frees the name with SDL_free, so each event
            // needs its own copy from SDL's allocator. The pointer is handed over here and must
            // not be used again, hence the null before the closing event.
            event.drop.file = SDL_strdup(path.c_str());
            inject(event);
        }
        event.type = SDL_DROPCOMPLETE;
        event.drop.file = nullptr;
        inject(event);
        pump();
    }
};

TEST_F(AttachmentsTest, OpeningMakesAPrivateCopyInTestModeWithoutHandingItOver)
{
    window->openAttachment(objectOf("plan.pdf"));
    const std::string path = copyPath("plan.pdf");
    // A copy lies at own folder / folder of the blob / file name, so two steps up from the file
    // lead to the own folder.
    EXPECT_EQ(fs::path(path).parent_path().parent_path().string(), ownFolder());
    EXPECT_TRUE(logged("Geöffnet: " + path));
    EXPECT_TRUE(logged("Testlauf, nicht an das System übergeben: " + FileUri(path)));
    EXPECT_EQ(status(), "Geöffnet: plan.pdf (eine Kopie: Änderungen daran bleiben nicht im Dokument)");
    EXPECT_EQ(Content(path), "%PDF-1.4 Plan");
    // The mask removes the file type bits that lstat also returns. Both folder levels must be
    // closed to others, and the file itself readable and writable by its owner only.
    EXPECT_EQ(ModeOf(ownFolder()) & 0777, 0700u);
    EXPECT_EQ(ModeOf(fs::path(path).parent_path().string()) & 0777, 0700u);
    EXPECT_EQ(ModeOf(path) & 0777, 0600u);
}

TEST_F(AttachmentsTest, HostileStoredNamesGiveAPlainNameInTheBlobsFolder)
{
    // The stored name tries to climb two folders and then starts with a dash, which many commands
    // would read as an option. The directory parts and the dash go, while the space and the inner
    // dot stay.
    const std::string path = copyPath("../../-rf .bashrc");
    EXPECT_EQ(fs::path(path).filename().string(), "rf .bashrc");
    EXPECT_EQ(fs::path(path).parent_path().parent_path().string(), ownFolder());
    EXPECT_EQ(Content(path), "nur Text");

    RtBlock dots = BlockOf(objectOf("plan.pdf"));
    // Nothing usable is left of "..", so the copy gets the fallback name "Anhang" instead of
    // pointing at the parent folder.
    dots.filename = "..";
    std::string error;
    EXPECT_EQ(fs::path(window->attachmentTempFile(dots, error)).filename().string(), "Anhang") << error;
}

TEST_F(AttachmentsTest, ACopyIsReusedOnlyWhileItsContentMatches)
{
    const std::string path = copyPath("plan.pdf");
    // The path is the same whether the copy is reused or made anew, so the inode is what shows the
    // reuse.
    const ino_t first = InodeOf(path);
    EXPECT_EQ(copyPath("plan.pdf"), path);
    EXPECT_EQ(InodeOf(path), first) << "an unchanged copy is reused";

    // Mode and content are both spoiled: the new copy must bring back the stored bytes and also
    // 0600, which writing into the existing file would not do by itself.
    chmod(path.c_str(), 0755);
    Write(path, "verändert");
    EXPECT_EQ(copyPath("plan.pdf"), path);
    EXPECT_EQ(Content(path), "%PDF-1.4 Plan") << "a changed copy is made anew";
    EXPECT_EQ(ModeOf(path) & 0777, 0600u);

    // A link planted under the copy's name is replaced, never written through.
    const std::string target = folder("ziel.txt");
    Write(target, "unberührt");
    fs::remove(path);
    fs::create_symlink(target, path);
    EXPECT_EQ(copyPath("plan.pdf"), path);
    // ModeOf does not follow links, so this proves that a regular file now stands where the link
    // was; the untouched target below proves that nothing was written through it.
    EXPECT_TRUE(S_ISREG(ModeOf(path)));
    EXPECT_EQ(Content(path), "%PDF-1.4 Plan");
    EXPECT_EQ(Content(target), "unberührt");

    // A folder left readable by others is made private again.
    chmod(ownFolder().c_str(), 0755);
    copyPath("plan.pdf");
    EXPECT_EQ(ModeOf(ownFolder()) & 0777, 0700u);
}

TEST_F(AttachmentsTest, ACopiesFolderThatIsALinkIsRefused)
{
    const std::string elsewhere = folder("fremder-ordner");
    fs::create_directories(elsewhere);
    // The link has to be in place before the first copy is asked for, so that the folder is found
    // rather than created.
    fs::create_symlink(elsewhere, ownFolder());
    std::string error;
    EXPECT_EQ(window->attachmentTempFile(BlockOf(objectOf("plan.pdf")), error), "");
    EXPECT_EQ(error, "Ordner für Kopien ist nicht privat: " + ownFolder());
    // The refusal must come before anything is written: even an empty blob folder in the link's
    // target would fail here.
    EXPECT_TRUE(fs::is_empty(elsewhere));

    window->openAttachment(objectOf("plan.pdf"));
    EXPECT_TRUE(logged("Nicht geöffnet: Ordner für Kopien ist nicht privat: " + ownFolder()));
}

TEST_F(AttachmentsTest, AScriptAsksBeforeItOpensAndIsNeverExecutable)
{
    window->openAttachment(objectOf("install.sh"));
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ConfirmOpenFile);
    AppWindow* question = windowTitled("Datei öffnen");
    ASSERT_NE(question, nullptr);
    clickNamed("no", question);
    // Answering no must leave no trace of opening. The second round asks again, so an answer
    // counts for one opening and is not remembered.
    EXPECT_FALSE(loggedStartingWith("Geöffnet: "));

    window->openAttachment(objectOf("install.sh"));
    question = windowTitled("Datei öffnen");
    ASSERT_NE(question, nullptr);
    clickNamed("yes", question);
    const std::string path = copyPath("install.sh");
    EXPECT_TRUE(logged("Geöffnet: " + path));
    // Tests the execute bits of owner, group and others together; agreeing to open the script does
    // not make it executable.
    EXPECT_EQ(ModeOf(path) & 0111, 0u);
}

TEST_F(AttachmentsTest, HiddenCharactersNeitherStayInTheCopysNameNorSkipTheQuestion)
{
    struct Case
    {
        const char* stored;
        const char* content;
        const char* copyName;
    };
    // U+202E reverses the text shown after it, so the first name looks like "rechnunghs.jpg"
    // although it ends in ".sh". The zero-width space in the second makes the ending differ from
    // ".sh" for a plain comparison. The third has no ending at all, so only its content can bring
    // up the question.
    for (const Case& c :
         {Case{"rechnung\u202Egpj.sh", "echo 1\n", "rechnunggpj.sh"},
          Case{"install.sh\u200B", "echo 2\n", "install.sh"},
          Case{"verknuepfung", "[Desktop Entry]\nType=Application\nExec=sh -c 'echo 3'\n", "verknuepfung"}}) {
        SCOPED_TRACE(c.stored);
        std::string blobId;
        std::string error;
        ASSERT_TRUE(window->database()->putBlob(c.content, blobId, error)) << error;
        const std::string object = ObjectBlockText(MakeAttachmentBlock(blobId, c.stored, "text/plain", 0));
        // Without this, lines logged for an earlier case could satisfy or spoil the checks of this
        // one.
        logLines.clear();
        window->openAttachment(object);
        ASSERT_EQ(window->awaitedDialog(), DialogKind::ConfirmOpenFile);
        // Composed by hand because copyPath would create the copy itself. The content check below
        // thus shows that the copy already exists while the question is still open.
        const std::string path = ownFolder() + "/" + AttachmentCopyPiece(blobId) + "/" + c.copyName;
        EXPECT_TRUE(logged("Frage vor dem Öffnen: " + path));
        EXPECT_EQ(Content(path), c.content);
        AppWindow* question = windowTitled("Datei öffnen");
        ASSERT_NE(question, nullptr);
        clickNamed("no", question);
        EXPECT_FALSE(loggedStartingWith("Geöffnet: "));
    }
}

TEST_F(AttachmentsTest, PlaintextCopiesOfEncryptedAttachmentsGoWithTheWindow)
{
    selectDocument("Geheim");
    window->openAttachment(objectOf("geheim.txt"));
    const std::string secret = copyPath("geheim.txt");
    EXPECT_EQ(Content(secret), "vertraulich");
    window->openAttachment(objectOf("plan.pdf"));
    const std::string plain = copyPath("plan.pdf");

    // Destroys the main window, which is when the cleanup runs. From here on only the file system
    // may be examined, since window is null.
    window.reset();
    EXPECT_FALSE(fs::exists(secret));
    EXPECT_FALSE(fs::exists(fs::path(secret).parent_path()));
    EXPECT_TRUE(fs::exists(plain)) << "a copy of a stored blob holds nothing the database keeps secret";
}

TEST_F(AttachmentsTest, APlaintextCopyGoesWhenTheLastWindowThatOpenedItCloses)
{
    selectDocument("Geheim");
    MainWindow::OpenDocument* first = openEditableWindow();
    // Kept in a variable of its own because closing the window ends the document's life.
    const int firstNumber = first->windowNumber;
    window->openAttachment(objectOf("geheim.txt"), firstNumber);
    std::string error;
    // The number ties this request to the document window as well. copyPath passes none, so it
    // would not ask on behalf of that window.
    const std::string secret = window->attachmentTempFile(BlockOf(objectOf("geheim.txt")), error, firstNumber);
    ASSERT_EQ(Content(secret), "vertraulich") << error;
    // Plaintext copies have one more level than other copies: own folder / "lauf-..." / folder of
    // the blob / file name. Two steps up give the run's folder, and a third gives the own folder.
    const fs::path runFolder = fs::path(secret).parent_path().parent_path();
    EXPECT_EQ(runFolder.parent_path().string(), ownFolder());
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // "begins with". Other checks in these tests use the same form.
    EXPECT_EQ(runFolder.filename().string().rfind("lauf-", 0), 0u) << runFolder;
    EXPECT_EQ(ModeOf(runFolder.string()) & 0777, 0700u);

    window->closeDocument(*first, false);
    pump();
    EXPECT_FALSE(fs::exists(secret)) << "its only window closed";
    EXPECT_FALSE(fs::exists(fs::path(secret).parent_path()));

    // Opened from a document window and from the preview: the copy stays while the main window does.
    MainWindow::OpenDocument* second = openEditableWindow();
    // The copy now has two users, the document window and the main window. Closing the first must
    // not remove it, which is why the path is checked once more before the main window goes.
    window->openAttachment(objectOf("geheim.txt"), second->windowNumber);
    window->openAttachment(objectOf("geheim.txt"));
    EXPECT_EQ(Content(secret), "vertraulich");
    window->closeDocument(*second, false);
    pump();
    EXPECT_TRUE(fs::exists(secret));
    window.reset();
    EXPECT_FALSE(fs::exists(runFolder));
}

// In an encrypted database every attachment is kept encrypted, so each copy of one is plaintext.
TEST_F(MainWindowTest, CopiesFromAnEncryptedDatabaseGoAtTheEnd)
{
    const std::string temporary = folder("tmp");
    fs::create_directories(temporary);
    // Has to be set before the first copy is made, because it decides where copies go. It changes
    // the environment of the whole process and is therefore unset at the end.
    setenv("TMPDIR", temporary.c_str(), 1);
    Identity owner;
    std::string error;
    ASSERT_TRUE(Identity::create("Geschützt", owner, error)) << error;
    ASSERT_TRUE(owner.setPassword("geheim", error, Argon2Params{64, 1, 1})) << error;
    ASSERT_TRUE(owner.writeFile(folder("default.id"), error)) << error;
    std::string blobId;
    {
        // The inner scope closes this handle before the main window opens the same file.
        auto kb = KnowledgeBase::create(folder("Tresor.kb"), "Tresor", owner, error, {}, true);
        ASSERT_NE(kb, nullptr) << error;
        ASSERT_TRUE(kb->putBlob("im Klartext", blobId, error)) << error;
    }
    std::ofstream(folder("tovix.ini")) << "[KnowledgeBase]\nFolder=.\nLast=Tresor.kb\n";
    window->loadSettings(folder("tovix.ini"));
    window->loadIdentity(window->identityFilePath());
    window->openStartDatabase("", true);
    pump();
    // The prompt is answered only if it appears. The two assertions after this block make sure
    // that the base is open and really encrypted, without which the rest would prove nothing.
    if (window->awaitedDialog() == DialogKind::Unlock) {
        AppWindow* prompt = windowTitled("Passwort");
        ASSERT_NE(prompt, nullptr);
        static_cast<GuiTextCtrl*>(named("password", prompt))->setText("geheim");
        key(SDLK_RETURN, KMOD_NONE, prompt);
        awaitPasswordWork();
    }
    ASSERT_NE(window->database(), nullptr);
    ASSERT_TRUE(window->database()->isEncrypted());

    const std::string path =
        window->attachmentTempFile(MakeAttachmentBlock(blobId, "brief.txt", "text/plain", 11), error);
    ASSERT_EQ(Content(path), "im Klartext") << error;
    const fs::path runFolder = fs::path(path).parent_path().parent_path();
    EXPECT_EQ(runFolder.filename().string().rfind("lauf-", 0), 0u) << path;
    window.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(runFolder));
    unsetenv("TMPDIR");
}

TEST_F(AttachmentsTest, SaveAsWritesTheChosenFileAndRemembersTheFolder)
{
    window->askSaveAttachmentAs(objectOf("../../-rf .bashrc"));
    ASSERT_EQ(window->awaitedDialog(), DialogKind::SaveObjectAs);
    AppWindow* dialogWindow = windowTitled("Speichern unter");
    ASSERT_NE(dialogWindow, nullptr);
    auto* chooser = dynamic_cast<GuiSaveFileDialog*>(dialogWindow->root.get());
    ASSERT_NE(chooser, nullptr);
    // The dialog proposes the same cleaned name that the private copy gets, not the stored one.
    EXPECT_EQ(chooser->nameField->text, "rf .bashrc") << "the proposed name is the safe one";
    key(SDLK_ESCAPE, KMOD_NONE, dialogWindow);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);

    const std::string target = folder("ablage") + "/Plan kopiert.pdf";
    fs::create_directories(folder("ablage"));
    window->askSaveAttachmentAs(objectOf("plan.pdf"));
    dialogWindow = windowTitled("Speichern unter");
    ASSERT_NE(dialogWindow, nullptr);
    chooser = dynamic_cast<GuiSaveFileDialog*>(dialogWindow->root.get());
    // The folder was created above, before the chooser is sent there. Return in the name field
    // then confirms the dialog like its button would.
    chooser->changeDirectory(folder("ablage"));
    chooser->nameField->setText("Plan kopiert.pdf");
    key(SDLK_RETURN, KMOD_NONE, dialogWindow);
    EXPECT_EQ(Content(target), "%PDF-1.4 Plan");
    EXPECT_TRUE(logged("Gespeichert unter: " + target));
    EXPECT_EQ(status(), "Gespeichert unter " + target);

    // The next chooser starts where this one was left.
    window->askSaveAttachmentAs(objectOf("geheim.txt"));
    dialogWindow = windowTitled("Speichern unter");
    ASSERT_NE(dialogWindow, nullptr);
    // The expected path is resolved with canonical because the chooser's folder is held without
    // links, which the temporary folder's own path may contain.
    EXPECT_EQ(dynamic_cast<GuiSaveFileDialog*>(dialogWindow->root.get())->folder,
              fs::canonical(folder("ablage")).string());
    key(SDLK_ESCAPE, KMOD_NONE, dialogWindow);
}

TEST_F(AttachmentsTest, DraggingOutInTestModeMakesTheCopyAndHandsNothingOver)
{
    window->dragOutObject(objectOf("plan.pdf"), 0);
    const std::string path = copyPath("plan.pdf");
    EXPECT_TRUE(logged("Ziehe hinaus: " + path));
    EXPECT_TRUE(logged("Testlauf, nicht hinausgezogen: " + path));
    EXPECT_TRUE(logged("Hinausgezogen: plan.pdf (cancelled)"));
}

TEST_F(AttachmentsTest, InsertedFilesBecomeImagesOrAttachmentsOfTheEditor)
{
    MainWindow::OpenDocument* document = openEditableWindow();
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, 8, 6, 32, SDL_PIXELFORMAT_RGBA32);
    const std::string png = folder("foto.png");
    IMG_SavePNG(image, png.c_str());
    // Named like an image but holding plain text: asked for as an image it is refused, chosen by
    // type it goes in as an attachment.
    Write(folder("notiz.png"), "kein Bild");
    Write(folder("a.txt"), "A");
    Write(folder("b.txt"), "B");
    fs::create_directories(folder("ordner"));

    EXPECT_TRUE(window->insertFile(*document, png, 0));
    ASSERT_EQ(objectsIn(document).size(), 1u);
    EXPECT_EQ(objectsIn(document)[0].block.type, RtBlock::kImage);
    EXPECT_TRUE(loggedStartingWith("Bild eingefügt: foto.png (sha256:"));
    EXPECT_EQ(status(), "Bild eingefügt: foto.png");

    EXPECT_FALSE(window->insertFile(*document, folder("notiz.png"), 1));
    EXPECT_TRUE(
        logged("Nicht eingefügt: \"notiz.png\" ist kein Bild, das Tovix zeigen kann (PNG, JPEG, GIF, BMP, SVG). "
               "Als Anhang geht es über Einfügen > Anhang."));
    EXPECT_TRUE(window->insertFile(*document, folder("notiz.png"), 0)) << "by type a broken image is an attachment";
    EXPECT_EQ(objectsIn(document).back().block.type, RtBlock::kAttachment);

    const std::string huge = folder("riesig.bin");
    Write(huge, "");
    // One byte above the limit: 512 * 1024 * 1024 = 536870912. Resizing extends the empty file
    // without this test writing the data.
    fs::resize_file(huge, 536870913);
    EXPECT_FALSE(window->insertFile(*document, huge, 2));
    EXPECT_TRUE(logged("Nicht eingefügt: \"riesig.bin\" ist größer als 512.0 MB."));

    const std::size_t before = objectsIn(document).size();
    // The call reports true although the folder in the middle is refused. "a.txt" is in by then
    // and "b.txt" is not tried, so the count grows by exactly one.
    EXPECT_TRUE(
        window->insertPastedFiles(document->windowNumber, {folder("a.txt"), folder("ordner"), folder("b.txt")}));
    EXPECT_EQ(objectsIn(document).size(), before + 1) << "the first refusal stops the rest";
    EXPECT_TRUE(logged("Nicht eingefügt: \"ordner\" ist keine lesbare Datei (Ordner lassen sich nicht anhängen)."));
    EXPECT_FALSE(logged("Eingefügt aus der Zwischenablage: " + folder("b.txt")));

    std::string json;
    std::string description;
    ASSERT_TRUE(window->pastedImageObject(image, json, description));
    const RtBlock pasted = BlockOf(json);
    EXPECT_TRUE(std::regex_match(pasted.filename, std::regex(R"(Bild \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.png)")))
        << pasted.filename;
    EXPECT_EQ(pasted.mime_type, "image/png");
    std::string stored;
    std::string error;
    EXPECT_TRUE(window->database()->readBlob(pasted.blob, stored, error)) << error;
    EXPECT_EQ(stored.rfind("\x89PNG", 0), 0u);
    EXPECT_TRUE(loggedStartingWith("Bild aus der Zwischenablage eingefügt: 8x6, sha256:"));
    // pastedImageObject leaves the surface with its caller, so the test frees it after the last
    // use.
    SDL_FreeSurface(image);
}

// Many pasted files: what takes longer than a second goes on behind a note of how many are stored, the
// editor takes them all at once as one edit in their order, and the note's Cancel stores none and
// deletes what it had stored.
TEST_F(AttachmentsTest, ManyPastedFilesGoInAsOneEditBehindANoteThatStopsThem)
{
    MainWindow::OpenDocument* document = openEditableWindow();
    TestHooks& hooks = ActiveTestHooks();
    struct HookOff
    {
        // The delay is shared by the whole process. Resetting it in a destructor also covers an
        // assertion that leaves the test early, so later tests do not run slowed.
        ~HookOff() { ActiveTestHooks().fileStoreDelayMs = 0; }
    } hookOff;
    const auto makeFiles = [this](const std::string& stem, std::vector<std::string>& blobs) {
        std::vector<std::string> paths;
        for (int i = 0; i < 80; ++i) {
            const std::string content = stem + " " + std::to_string(i);
            // Counting from 100 to 179 gives all names the same length, so their order by name
            // equals their order by number. The expected blob ids are computed from the content,
            // independently of the database.
            paths.push_back(folder(stem + "-" + std::to_string(100 + i) + ".txt"));
            Write(paths.back(), content);
            blobs.push_back("sha256:" + Sha256Hex(content));
        }
        return paths;
    };
    const auto progress = [this] {
        std::string text;
        named("progress_text", dialogWindow())->getValueText(text);
        return text;
    };
    std::vector<std::string> blobs;
    const std::vector<std::string> paths = makeFiles("datei", blobs);
    // 80 files at 25 ms take about 2 seconds, well past the one second after which the note
    // appears.
    hooks.fileStoreDelayMs = 25;
    ASSERT_TRUE(window->insertPastedFiles(document->windowNumber, paths));
    ASSERT_EQ(window->awaitedDialog(), DialogKind::InsertProgress);
    EXPECT_TRUE(objectsIn(document).empty()) << "the editor waits for the last file";
    // The pattern accepts 0 to 79 and so rejects 80: the note must be seen while files are still
    // outstanding.
    EXPECT_TRUE(std::regex_match(progress(), std::regex(R"([1-7]?\d von 80 Dateien gespeichert)"))) << progress();
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::None; }));
    const std::vector<RtObjectEntry> objects = objectsIn(document);
    ASSERT_EQ(objects.size(), 80u);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].block.filename, "datei-" + std::to_string(100 + i) + ".txt");
    }
    EXPECT_EQ(status(), "80 Dateien eingefügt");
    document->editor->undo();
    EXPECT_TRUE(objectsIn(document).empty()) << "one edit, one undo step";
    // Puts the first 80 objects back, so the count after the cancelled batch can show that nothing
    // was added or lost.
    document->editor->redo();

    std::vector<std::string> cancelledBlobs;
    const std::vector<std::string> more = makeFiles("abgebrochen", cancelledBlobs);
    ASSERT_TRUE(window->insertPastedFiles(document->windowNumber, more));
    ASSERT_EQ(window->awaitedDialog(), DialogKind::InsertProgress);
    clickNamed("cancel", dialogWindow());
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    // The delay is lifted before pumping, so any storing that wrongly went on after the cancel
    // would have time to show up in the checks below.
    hooks.fileStoreDelayMs = 0;
    pump(5);
    EXPECT_EQ(objectsIn(document).size(), 80u);
    EXPECT_EQ(status(), "Einfügen abgebrochen: keine der 80 Dateien eingefügt");
    for (const std::string& blob : cancelledBlobs) {
        EXPECT_FALSE(window->database()->hasBlob(blob)) << blob;
    }
    // The two batches have different contents and so share no blob. Deleting what the cancelled
    // one stored must leave the first batch alone.
    for (const std::string& blob : blobs) {
        EXPECT_TRUE(window->database()->hasBlob(blob)) << blob;
    }
}

// Files put into a document that is never saved leave nothing in the base once its window closes,
// unless another open window holds the same content or a saved revision uses it.
TEST_F(AttachmentsTest, ADocumentNeverSavedLeavesNoBlobsBehind)
{
    Write(folder("allein.txt"), "nur hier");
    Write(folder("geteilt.txt"), "in zwei Fenstern");
    const std::string alone = "sha256:" + Sha256Hex("nur hier");
    const std::string shared = "sha256:" + Sha256Hex("in zwei Fenstern");
    MainWindow::OpenDocument* first = openEditableWindow();
    ASSERT_TRUE(window->insertPastedFiles(first->windowNumber, {folder("allein.txt"), folder("geteilt.txt")}));
    ASSERT_EQ(objectsIn(first).size(), 2u);
    // Built by hand instead of with openEditableWindow because both windows are open at once and
    // need different numbers.
    auto second = std::make_unique<MainWindow::OpenDocument>();
    second->document.title = "Zweites";
    second->isNew = true;
    second->windowNumber = 4712;
    window->openDocumentWindow(std::move(second));
    MainWindow::OpenDocument* other = window->openDocuments().back().get();
    pump();
    ASSERT_TRUE(window->insertFile(*other, folder("geteilt.txt"), 0));
    ASSERT_TRUE(window->database()->hasBlob(alone));

    key(SDLK_w, KMOD_LCTRL, first->window);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::CloseDocument);
    clickNamed("no", windowTitled("Dokument schließen"));
    // One close decides both cases: the blob used only here goes, the one the other window also
    // holds stays.
    ASSERT_EQ(window->openDocuments().size(), 1u);
    EXPECT_FALSE(window->database()->hasBlob(alone));
    EXPECT_TRUE(window->database()->hasBlob(shared)) << "the other window still shows it";

    other->titleField->setText("Gespeichert");
    key(SDLK_s, KMOD_LCTRL, other->window);
    // Saving clears isNew, and with a saved revision the window then closes without the question
    // that the unsaved one raised.
    ASSERT_FALSE(other->isNew) << window->statusText();
    key(SDLK_w, KMOD_LCTRL, other->window);
    EXPECT_TRUE(window->openDocuments().empty());
    EXPECT_TRUE(window->database()->hasBlob(shared)) << "a saved revision uses it";
}

TEST_F(AttachmentsTest, TheInsertMenuChoosesAFileAndAReadOnlyDocumentTakesNone)
{
    MainWindow::OpenDocument* document = openEditableWindow();
    Write(folder("bericht.txt"), "Text");
    AppWindow* documentWindow = document->window;
    clickNamed("insert", documentWindow);
    clickNamed("insert_attachment", documentWindow);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::InsertAttachment);
    AppWindow* dialogWindow = windowTitled("Anhang einfügen");
    ASSERT_NE(dialogWindow, nullptr);
    auto* chooser = dynamic_cast<GuiOpenFileDialog*>(dialogWindow->root.get());
    ASSERT_NE(chooser, nullptr);
    chooser->nameField->setText("bericht.txt");
    key(SDLK_RETURN, KMOD_NONE, dialogWindow);
    ASSERT_EQ(objectsIn(document).size(), 1u);
    EXPECT_EQ(objectsIn(document)[0].block.filename, "bericht.txt");
    EXPECT_EQ(objectsIn(document)[0].block.size, 4);

    // Dropped files go in by type until the first refusal.
    fs::create_directories(folder("ordner"));
    Write(folder("danach.txt"), "nicht");
    // Three outcomes in one drop: the first file is already in the document and adds no object,
    // the folder is refused, and the last file is never reached. The count therefore stays at 1.
    dropFiles(documentWindow, {folder("bericht.txt"), folder("ordner"), folder("danach.txt")});
    EXPECT_TRUE(logged("Abgelegt: " + folder("ordner")));
    EXPECT_EQ(objectsIn(document).size(), 1u) << "the same file again is the same object";
    EXPECT_TRUE(logged("Nicht eingefügt: \"ordner\" ist keine lesbare Datei (Ordner lassen sich nicht anhängen)."));
    EXPECT_FALSE(loggedStartingWith("Anhang eingefügt: danach.txt"));
    AppWindow* errorBox = windowTitled("Tovix");
    ASSERT_NE(errorBox, nullptr);
    key(SDLK_RETURN, KMOD_NONE, errorBox);

    window->closeDocument(*document, false);
    MainWindow::OpenDocument* readOnly = openEditableWindow(true);
    // Both ways in are tried, the direct call and a drop, since each must respect the read-only
    // state.
    EXPECT_FALSE(window->insertFile(*readOnly, folder("bericht.txt"), 0));
    dropFiles(readOnly->window, {folder("bericht.txt")});
    EXPECT_EQ(status(), "Dieses Dokument ist nur lesbar");
    EXPECT_TRUE(objectsIn(readOnly).empty());
}

TEST_F(AttachmentsTest, ABlobWithoutDocumentOpensAsACopyNamedByItsKind)
{
    KbUnusedBlob row;
    row.blobId = BlockOf(objectOf("plan.pdf")).blob;
    row.kind = "PDF";
    EXPECT_EQ(window->openUnusedBlob(row), "Geöffnet (eine Kopie): ohne Dokument.pdf");
    // Well formed as an id, but this base holds no such blob. The failure comes back in the
    // returned text rather than in a separate error, so its beginning is what tells it from
    // success.
    row.blobId = "sha256:" + std::string(64, '0');
    EXPECT_EQ(window->openUnusedBlob(row).rfind("Nicht geöffnet: ", 0), 0u);
}

} // namespace tovix::test
