// The forms of the open database: which design documents count as forms, their order, names taken
// by an earlier form, aliases, and the new-document entries of the "Dokument" menu that follow them.
#include "MainWindowFixture.h"

#include "core/Identity.h"
#include "gui/GuiWindow.h"
#include "model/Json.h"
#include "store/KnowledgeBase.h"

#include <filesystem>
#include <fstream>

namespace tovix::test {

namespace fs = std::filesystem;

class FormsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        kb = CreateFixtureBase(folder(), "Masken.kb", "Masken", me);
        ASSERT_NE(kb, nullptr);
    }

    std::string addDesign(const std::string& title, const std::vector<json>& kind, const std::string& definition)
    {
        KbdDocument document;
        document.title = title;
        document.setField("$Design", "text", kind);
        document.setField("$Definition", "text", {definition});
        std::string id;
        std::string error;
        EXPECT_TRUE(kb->createDocument(document, id, error)) << error;
        return id;
    }
    std::string addForm(const std::string& name, const std::string& extra = std::string())
    {
        return addDesign(name, {"form"}, "{\"name\": " + json(name).dump() + extra + ", \"fields\": []}");
    }
    void openBase()
    {
        kb.reset();
        openLastDatabase("Masken.kb");
    }
    std::vector<std::string> formNames()
    {
        std::vector<std::string> names;
        for (const KbForm& form : window->loadForms()) {
            names.push_back(form.name);
        }
        return names;
    }

    // A row of an open menu, found as a screenplay finds it.
    bool menuShows(const std::string& row) const
    {
        zumbra::GuiObject* found = nullptr;
        SDL_Rect rect{};
        return mainWindow()->root->findDemoTarget(row, &found, &rect);
    }

    Identity me;
    std::unique_ptr<KnowledgeBase> kb;
};

TEST_F(FormsTest, OnlyWellFormedFirstNamedFormsCountInNameOrder)
{
    const std::string ticket = addForm("Ticket", ", \"alias\": [\"Anfrage\"]");
    addForm("ticket");
    addForm("Anfrage");
    addForm("b");
    addForm("A");
    addForm("c");
    addDesign("Zwei Arten", {"form", "view"}, "{\"name\": \"Zwei\", \"fields\": []}");
    addDesign("Gross", {"Form"}, "{\"name\": \"Gross\", \"fields\": []}");
    addDesign("Kaputt", {"form"}, "{\"name\": ");
    openBase();

    // The document "Anfrage" comes before "Ticket" in title order and takes the name that Ticket wants
    // as an alias, so Ticket is dropped whether or not "ticket" comes first.
    EXPECT_EQ(formNames(), (std::vector<std::string>{"A", "Anfrage", "b", "c", "ticket"}));
    bool brokenLogged = false;
    for (const std::string& line : logLines) {
        brokenLogged = brokenLogged || line.rfind("Maske \"Kaputt\" übergangen: ", 0) == 0;
    }
    EXPECT_TRUE(brokenLogged);
    EXPECT_EQ(window->currentFormName("ANFRAGE"), "Anfrage");
    EXPECT_EQ(window->currentFormName("Unbekannt"), "Unbekannt");
    for (const KbForm& form : window->loadForms()) {
        EXPECT_NE(form.designId, ticket);
        EXPECT_FALSE(form.designId.empty());
    }
}

TEST_F(FormsTest, AliasFollowsToTheFormAndTheMenuOffersTheFirstSixteen)
{
    addForm("Ticket", ", \"alias\": [\"Zuschrift\"]");
    for (int i = 10; i < 26; ++i) {
        addForm("Form " + std::to_string(i));
    }
    openBase();
    EXPECT_EQ(window->currentFormName("zuschrift"), "Ticket");

    clickNamed("document");
    EXPECT_TRUE(menuShows("document_new_form_Form 10"));
    EXPECT_TRUE(menuShows("document_new_form_Form 25"));
    EXPECT_FALSE(menuShows("document_new_form_Ticket")) << "the 17th form is only offered by choosing";
    EXPECT_TRUE(menuShows("document_new_plain"));
    EXPECT_TRUE(menuShows("document_new_choose"));
    key(SDLK_ESCAPE);
}

TEST_F(FormsTest, MenuEntriesLeaveWithTheLastForm)
{
    openBase();
    clickNamed("document");
    EXPECT_FALSE(menuShows("document_new_plain")) << "without forms only the fixed entries show";
    key(SDLK_ESCAPE);
}

} // namespace tovix::test
