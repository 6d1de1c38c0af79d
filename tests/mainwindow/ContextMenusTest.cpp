// The context menus of a document window, driven with right clicks as a user drives them: the
// attachment list's menu and what its items do, the editor's menu over text and over an attachment,
// and documents with attachments copied from one base and pasted into another through the list's menu.
#include "ObjectsFixture.h"

#include "gui/GuiMenu.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "gui/X11Clipboard.h"
#include "mainwindow/CommandIds.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtObjects.h"
#include "store/KnowledgeBase.h"

#include <filesystem>

namespace tovix::test {

using namespace zumbra;

class ContextMenusTest : public ObjectsTest
{
protected:
    void TearDown() override
    {
        X11ClipboardRelease();
        ObjectsTest::TearDown();
    }

    MainWindow::OpenDocument* openReport()
    {
        window->openDocument(ids["Bericht"]);
        pump(5);
        EXPECT_FALSE(window->openDocuments().empty());
        return window->openDocuments().empty() ? nullptr : window->openDocuments().back().get();
    }
    // Closes any open popup first, as the click a user gives elsewhere would.
    void rightClick(AppWindow* target, SDL_Point at)
    {
        target->root->closePopups(true);
        pump();
        MainWindowTest::rightClick(at.x, at.y, target);
    }
    // Chooses the item of the open menu as a click on it does: the popup closes and its command runs
    // in the menu's window.
    void choose(const std::string& menuName, const std::string& itemName, AppWindow* target)
    {
        auto* menu = dynamic_cast<GuiMenu*>(named(menuName, target));
        ASSERT_NE(menu, nullptr) << menuName;
        std::uint16_t id = 0;
        for (const auto& item : menu->items) {
            id = item->name == itemName ? std::uint16_t(item->id) : id;
        }
        ASSERT_NE(id, 0) << itemName;
        target->root->closePopups(true);
        target->root->postCommand(kCommandMenu, id, 0, target->root.get());
        pump(3);
    }
    SDL_Point attachmentRow(const MainWindow::AttachmentsSection& section, const std::string& fileName) const
    {
        GuiTreeListCtrl* rows = section.list;
        for (int i = 0; i < rows->itemCount(); ++i) {
            if (rows->item(i)->texts[0] == fileName) {
                const int height = rows->rowHeightPixels();
                return {rows->x + 30, rows->y + rows->headerHeight() + rows->rowOfItem(i) * height + height / 2 -
                                          rows->scrollOffsetY()};
            }
        }
        ADD_FAILURE() << "no row " << fileName;
        return {0, 0};
    }
    // A point of the editor over the object, searched on a grid as the mouse would find it.
    SDL_Point editorPointOf(RichTextEditor* editor, const std::string& objectJson) const
    {
        for (int y = editor->y + 2; y < editor->y + editor->height - 2; y += 4) {
            for (int x = editor->x + 2; x < editor->x + editor->width - 2; x += 4) {
                if (editor->objectAtPoint(x, y) == objectJson) {
                    return {x, y};
                }
            }
        }
        ADD_FAILURE() << "object not shown " << objectJson;
        return {0, 0};
    }
};

TEST_F(ContextMenusTest, AttachmentListMenuOpensAndShowsTheObjectInTheText)
{
    MainWindow::OpenDocument* open = openReport();
    ASSERT_NE(open, nullptr);
    ASSERT_NE(open->attachments.list, nullptr);
    ASSERT_GT(open->attachments.list->height, 0);
    AppWindow* shown = open->window;

    rightClick(shown, attachmentRow(open->attachments, "plan.pdf"));
    EXPECT_EQ(menuItems("attachments_menu", shown),
              (std::vector<std::string>{"attachments_open", "attachments_save_as", "attachments_show"}));
    choose("attachments_menu", "attachments_show", shown);
    ASSERT_TRUE(open->editor->hasSelection());
    // The selection is the object the row stands for, and nothing else.
    RtPosition from, to;
    open->editor->selectionRange(from, to);
    EXPECT_EQ(from.paragraph, to.paragraph);
    EXPECT_EQ(to.offset, from.offset + 1);
    EXPECT_EQ(open->editor->objectAtPoint(editorPointOf(open->editor, objectOf("plan.pdf")).x,
                                          editorPointOf(open->editor, objectOf("plan.pdf")).y),
              objectOf("plan.pdf"));

    rightClick(shown, attachmentRow(open->attachments, "plan.pdf"));
    choose("attachments_menu", "attachments_open", shown);
    EXPECT_TRUE(loggedStartingWith("Testlauf, nicht an das System übergeben: file://"));
    EXPECT_EQ(status(), "Geöffnet: plan.pdf (eine Kopie: Änderungen daran bleiben nicht im Dokument)");

    // Below the last row there is no object and so no menu.
    const GuiTreeListCtrl* rows = open->attachments.list;
    rightClick(shown, {rows->x + 30, rows->y + rows->height - 3});
    EXPECT_TRUE(menuItems("attachments_menu", shown).empty());
}

TEST_F(ContextMenusTest, EditorMenuOverTextAndOverAnAttachment)
{
    MainWindow::OpenDocument* open = openReport();
    ASSERT_NE(open, nullptr);
    AppWindow* shown = open->window;
    RichTextEditor* editor = open->editor;

    // Over an attachment the object's commands come first, and opening opens that attachment.
    rightClick(shown, editorPointOf(editor, objectOf("install.sh")));
    EXPECT_EQ(menuItems("editor_menu", shown),
              (std::vector<std::string>{"editor_open", "editor_save_as", "editor_cut", "editor_copy", "editor_paste"}));
    rightClick(shown, editorPointOf(editor, objectOf("plan.pdf")));
    choose("editor_menu", "editor_open", shown);
    EXPECT_EQ(status(), "Geöffnet: plan.pdf (eine Kopie: Änderungen daran bleiben nicht im Dokument)");

    // Over text only the edit commands; cutting the selected text changes the document.
    const SDL_Point below{editor->x + editor->width / 2, editor->y + editor->height - 4};
    ASSERT_EQ(editor->objectAtPoint(below.x, below.y), "");
    rightClick(shown, below);
    EXPECT_EQ(menuItems("editor_menu", shown), (std::vector<std::string>{"editor_cut", "editor_copy", "editor_paste"}));
    editor->runCommand(kCmdSelectAll);
    choose("editor_menu", "editor_cut", shown);
    EXPECT_TRUE(open->modified);
    EXPECT_TRUE(RtDocumentObjects(editor->document).empty());
    char* clipboard = SDL_GetClipboardText();
    EXPECT_NE(std::string(clipboard ? clipboard : "").find("Inhalt des Berichts"), std::string::npos);
    SDL_free(clipboard);
}

TEST_F(ContextMenusTest, DocumentWithAttachmentsCopiedIntoAnotherBase)
{
    selectDocument("Bericht");
    int index = -1;
    for (int i = 0; i < list()->itemCount(); ++i) {
        index = list()->item(i)->texts[0] == "Bericht" ? i : index;
    }
    ASSERT_GE(index, 0);
    const int height = list()->rowHeightPixels();
    const SDL_Point row{list()->x + 60, list()->y + list()->headerHeight() + list()->rowOfItem(index) * height +
                                            height / 2 - list()->scrollOffsetY()};
    AppWindow* main = mainWindow();
    rightClick(main, row);
    choose("documents_menu", "documents_copy", main);
    EXPECT_TRUE(logged("Kopiert: 1 Dokument(e)"));

    openNewBase("Andere.kb", "Andere");
    ASSERT_FALSE(HasFatalFailure());
    std::string error;
    rightClick(main, {list()->x + 60, list()->y + list()->height / 2});
    choose("documents_menu", "documents_paste", main);
    EXPECT_EQ(status(), "1 Kopie angelegt");
    ASSERT_EQ(window->listedEntries().size(), 1u);

    KbdDocument copy;
    KbDocumentInfo info;
    ASSERT_TRUE(window->database()->loadDocument(window->listedEntries()[0].info.document_uuid, copy, info, error))
        << error;
    EXPECT_EQ(copy.title, "Bericht");
    // Every image and attachment reads back in the new base with the bytes it had.
    const std::map<std::string, std::string> contents{
        {"plan.pdf", "%PDF-1.4 Plan"}, {"../../-rf .bashrc", "nur Text"}, {"install.sh", "#!/bin/sh\necho hallo\n"}};
    int found = 0;
    for (const RtBlock& block : copy.body.blocks) {
        if (block.type != RtBlock::kAttachment && block.type != RtBlock::kImage) {
            continue;
        }
        ++found;
        std::string data;
        EXPECT_TRUE(window->database()->readBlob(block.blob, data, error)) << block.filename << ": " << error;
        if (contents.count(block.filename)) {
            EXPECT_EQ(data, contents.at(block.filename)) << block.filename;
        } else {
            EXPECT_EQ(data.substr(1, 3), "PNG") << block.filename;
        }
    }
    EXPECT_EQ(found, 4);
}

} // namespace tovix::test
