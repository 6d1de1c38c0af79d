// A small base of the design, field and conflict tests: the test's ID, a database made with it before
// the window opens it, design documents added as the definition editor stores them, a second replica
// to replicate with, and helpers that reach the one modal dialog and draw it into a PNG.
#pragma once

#include "MainWindowFixture.h"

#include "core/Identity.h"
#include "gui/GuiDialog.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "model/Json.h"
#include "replication/FileReplication.h"
#include "replication/Replicator.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>

#include <filesystem>
#include <fstream>

namespace tovix::test {

class DesignTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        kb = CreateFixtureBase(folder(), "Design.kb", "Design", me);
        ASSERT_NE(kb, nullptr);
    }

    // Written to the file before the window opens it, or through the window's database after.
    KnowledgeBase& base() { return window->database() ? *window->database() : *kb; }

    std::string addDesign(const std::string& title, const std::vector<json>& kind, const std::string& definition)
    {
        KbdDocument document;
        document.title = title;
        document.setField("$Design", "text", kind);
        document.setField("$Definition", "text", {definition});
        std::string id;
        std::string error;
        EXPECT_TRUE(base().createDocument(document, id, error)) << error;
        return id;
    }
    static std::string formText(const std::string& name, const std::string& extra = std::string())
    {
        return "{\"name\": " + json(name).dump() + extra + ", \"fields\": []}";
    }
    std::string addForm(const std::string& title, const std::string& name, const std::string& extra = std::string())
    {
        return addDesign(title, {"form"}, formText(name, extra));
    }
    std::string addDocument(const std::string& title, const std::string& form = std::string())
    {
        KbdDocument document;
        document.title = title;
        if (!form.empty()) {
            document.setField("$Form", "text", {form});
        }
        std::string id;
        std::string error;
        EXPECT_TRUE(base().createDocument(document, id, error)) << error;
        return id;
    }
    void openBase()
    {
        kb.reset();
        openLastDatabase("Design.kb");
    }

    // A further replica of the open database, filled by one replication run.
    std::string makeReplica()
    {
        std::string error;
        const std::string path = folder("Replik.kb");
        auto replica = KnowledgeBase::create(path, "Replik", me, error, window->database()->databaseUuid());
        EXPECT_NE(replica, nullptr) << error;
        replica.reset();
        replicate(path);
        return path;
    }
    void replicate(const std::string& path)
    {
        const ReplicationResult result = ReplicateFiles(*window->database(), path, ReplicationOptions());
        ASSERT_TRUE(result.ok) << result.error;
    }
    // Saves a changed copy of the document in the replica on top of the head both files share.
    void changeInReplica(const std::string& path, const std::string& id,
                         const std::function<void(KbdDocument&)>& change)
    {
        std::string error;
        auto replica = KnowledgeBase::open(path, me, error);
        ASSERT_NE(replica, nullptr) << error;
        KbdDocument document;
        KbDocumentInfo info;
        ASSERT_TRUE(replica->loadDocument(id, document, info, error)) << error;
        change(document);
        std::string revision;
        ASSERT_TRUE(replica->saveDocument(info.revision_uuid, document, revision, error)) << error;
    }
    void changeHere(const std::string& id, const std::function<void(KbdDocument&)>& change)
    {
        KbdDocument document;
        KbDocumentInfo info;
        std::string error;
        ASSERT_TRUE(window->database()->loadDocument(id, document, info, error)) << error;
        change(document);
        std::string revision;
        ASSERT_TRUE(window->database()->saveDocument(info.revision_uuid, document, revision, error)) << error;
    }
    KbdDocument stored(const std::string& id)
    {
        KbdDocument document;
        KbDocumentInfo info;
        std::string error;
        EXPECT_TRUE(window->database()->loadDocument(id, document, info, error)) << error;
        return document;
    }
    static std::string definitionOf(const KbdDocument& document)
    {
        const KbdField* field = document.findField("$Definition");
        return field && field->values.size() == 1 && field->values[0].is_string() ? field->values[0].get<std::string>()
                                                                                  : std::string();
    }

    std::string dialogClass() const
    {
        return window->activeDialog() ? window->activeDialog()->className() : std::string();
    }
    zumbra::GuiTextCtrl* dialogText(const std::string& name) const
    {
        return static_cast<zumbra::GuiTextCtrl*>(named(name, dialogWindow()));
    }
    std::string dialogValue(const std::string& name) const
    {
        std::string value;
        zumbra::GuiObject* found = named(name, dialogWindow());
        EXPECT_NE(found, nullptr) << name;
        if (found) {
            found->getValueText(value);
        }
        return value;
    }
    // A closed dialog's window goes some turns later; until then the main window's menus stay shut.
    void clickInDialog(const std::string& name)
    {
        clickNamed(name, dialogWindow());
        pump(5);
    }
    std::string status() const { return static_cast<zumbra::GuiStatusBar*>(named("statusbar"))->text(0); }
    bool loggedStart(const std::string& start) const
    {
        for (const std::string& line : logLines) {
            if (line.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    zumbra::GuiTreeListCtrl* list() const { return static_cast<zumbra::GuiTreeListCtrl*>(named("documents")); }
    void selectRow(const std::string& title)
    {
        for (int i = 0; i < list()->itemCount(); ++i) {
            // Rows may carry markers after the title ("  [Konflikt]").
            const std::string& text = list()->item(i)->texts[0];
            if (text == title || text.rfind(title + "  ", 0) == 0) {
                // As a click on the row does: the list has the keyboard then.
                list()->select(i, false);
                mainWindow()->root->setFocus(list());
                return;
            }
        }
        std::string shown;
        for (int i = 0; i < list()->itemCount(); ++i) {
            shown += "[" + list()->item(i)->texts[0] + "]";
        }
        ADD_FAILURE() << "no row " << title << " among " << shown;
    }

    // Draws the window as it stands into screenshots/<name>.png in the build folder.
    void screenshot(zumbra::AppWindow* shown, const std::string& name)
    {
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(saveScreenshot(shown, SDL_Color{200, 200, 200, 255}, name + ".png"), "");
    }

    Identity me;
    std::unique_ptr<KnowledgeBase> kb;
};

} // namespace tovix::test
