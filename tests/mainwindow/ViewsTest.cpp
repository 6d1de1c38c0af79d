// User views driven through the real window: a view finds the documents of its form whether they were
// saved under the form's name, an alias or a name the form had before a rename, makes new documents
// with that form, and shows sizes, dates and IDs in its cells and category rows as the user reads them.
#include "DesignTestSupport.h"

#include "model/Attachments.h"

namespace tovix::test {

class ViewsTest : public DesignTest
{
protected:
    static std::string viewText(const std::string& name, const std::string& rest)
    {
        return "{\"version\": 1, \"name\": " + json(name).dump() + ", " + rest + "}";
    }
    // The node of the view in the navigation tree: views are numbered in the order of their names.
    void showView(const std::string& name)
    {
        const std::vector<KbView> views = window->loadViews();
        for (std::size_t i = 0; i < views.size(); ++i) {
            if (views[i].name == name) {
                showNode(3000 + int(i));
                return;
            }
        }
        ADD_FAILURE() << "no view " << name;
    }
    // The first cells of the list's rows, in their order.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < list()->itemCount(); ++i) {
            texts.push_back(list()->item(i)->texts[0]);
        }
        return texts;
    }
    // Ctrl+N in the main window, then Ctrl+S in the new window; the form the window had.
    std::string newDocumentSaved(const std::string& title)
    {
        key(SDLK_n, KMOD_LCTRL);
        if (window->openDocuments().empty()) {
            ADD_FAILURE() << "no window opened";
            return std::string();
        }
        MainWindow::OpenDocument& document = *window->openDocuments().back();
        EXPECT_EQ(status().find("die es nicht gibt"), std::string::npos) << status();
        const std::string form = document.hasForm ? document.form.name : std::string("(keine)");
        document.titleField->setText(title);
        key(SDLK_s, KMOD_LCTRL, document.window);
        EXPECT_EQ(status(), "Angelegt: " + title);
        key(SDLK_w, KMOD_LCTRL, document.window);
        return form;
    }
};

TEST_F(ViewsTest, ViewsFollowTheirFormThroughAliasesAndARename)
{
    addForm("Ticket", "Ticket", ", \"alias\": [\"Zuschrift\"]");
    addDocument("Als Ticket", "Ticket");
    addDocument("Als Zuschrift", "zuschrift");
    addDocument("Fremd", "Notiz");
    const std::string columns = "\"columns\": [{\"field\": \"$title\"}]";
    addDesign("Tickets", {"view"},
              viewText("Tickets", "\"select\": {\"field\": \"$Form\", \"eq\": \"Ticket\"}, " + columns));
    // By the alias, deep in the condition tree, and as the form of new documents.
    addDesign(
        "Zuschriften", {"view"},
        viewText("Zuschriften", "\"form\": \"Zuschrift\", \"select\": {\"any\": [{\"not\": {\"field\": \"$form\", "
                                "\"ne\": \"Zuschrift\"}}]}, " +
                                    columns));
    openBase();

    const std::vector<std::string> both{"Als Ticket", "Als Zuschrift"};
    showView("Tickets");
    EXPECT_EQ(rows(), both);
    showView("Zuschriften");
    EXPECT_EQ(rows(), both);
    EXPECT_EQ(newDocumentSaved("Neu per Alias"), "Ticket") << "Ctrl+N in a view naming an alias";

    // The rename keeps "Ticket" as an alias: the documents saved before and after it stay together.
    showNode(9);
    selectRow("Ticket");
    mainWindow()->root->setFocus(list());
    key(SDLK_F2);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::RenameDocument);
    dialogText("input")->setText("Vorgang");
    clickInDialog("ok");
    EXPECT_EQ(status(), "Maske umbenannt: Vorgang (Alias Zuschrift, Ticket)");
    showView("Zuschriften");
    EXPECT_EQ(newDocumentSaved("Nach der Umbenennung"), "Vorgang");
    const std::vector<std::string> all{"Als Ticket", "Als Zuschrift", "Nach der Umbenennung", "Neu per Alias"};
    for (const char* view : {"Tickets", "Zuschriften"}) {
        SCOPED_TRACE(view);
        showView(view);
        EXPECT_EQ(rows(), all);
    }
}

TEST_F(ViewsTest, CellsAndCategoriesShowSizesDatesAndNames)
{
    Identity bert;
    std::string error;
    ASSERT_TRUE(Identity::create("Bert", bert, error)) << error;
    const std::string stranger = "0f0e0d0c-0b0a-4908-8706-050403020100";
    auto add = [&](const std::string& title, const std::string& date, const std::string& who) {
        KbdDocument document;
        document.title = title;
        if (!date.empty()) {
            document.setField("datum", "date", {date});
        }
        document.setField("wer", "names", {who});
        std::string id;
        EXPECT_TRUE(base().createDocument(document, id, error)) << error;
    };
    add("Meins", "2024-03-09", me.id);
    add("Berts", "2024-03-09", bert.id);
    add("Unbekannt", "", stranger);
    addDesign("Termine", {"view"},
              viewText("Termine", "\"categorize\": [\"datum\"], \"columns\": [{\"field\": \"$title\"}, "
                                  "{\"field\": \"$size\"}, {\"field\": \"Datum\"}, {\"field\": \"wer\"}]"));
    kb.reset();
    {
        // Bert's name comes from the profile he publishes in the base.
        auto theirs = KnowledgeBase::open(folder("Design.kb"), bert, error);
        ASSERT_NE(theirs, nullptr) << error;
        ASSERT_TRUE(theirs->publishProfile(error)) << error;
    }
    openBase();
    showView("Termine");

    std::map<std::string, std::vector<std::string>> cells;
    std::vector<std::string> categories;
    for (int i = 0; i < list()->itemCount(); ++i) {
        const zumbra::GuiTreeListCtrl::Item* item = list()->item(i);
        if (item->parent < 0) {
            categories.push_back(item->texts[0]);
        } else {
            cells[item->texts[0]] = item->texts;
        }
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"09.03.2024", "(ohne)"}));
    ASSERT_EQ(cells.size(), 3u);
    for (const MainWindow::ListEntry& entry : window->listedEntries()) {
        SCOPED_TRACE(entry.info.title);
        ASSERT_EQ(cells[entry.info.title].size(), 4u);
        EXPECT_EQ(cells[entry.info.title][1], SizeText(entry.info.size));
    }
    EXPECT_EQ(cells["Meins"][2], "09.03.2024");
    EXPECT_EQ(cells["Meins"][3], "Testperson");
    EXPECT_EQ(cells["Berts"][3], "Bert");
    EXPECT_EQ(cells["Unbekannt"][2], "");
    EXPECT_EQ(cells["Unbekannt"][3], stranger) << "an ID the base does not know shows as stored";
}

TEST_F(ViewsTest, DateCategoriesComeInTheOrderOfTheirDates)
{
    // Shown as day.month.year, the texts alone would put the 2nd of November before the 9th of March.
    for (const char* date : {"2024-11-02", "2024-03-09", "2023-12-31"}) {
        KbdDocument document;
        document.title = std::string("Am ") + date;
        document.setField("datum", "date", {date});
        std::string id;
        std::string error;
        ASSERT_TRUE(base().createDocument(document, id, error)) << error;
    }
    addDocument("Ohne Datum");
    addDesign("Termine", {"view"},
              viewText("Termine", "\"categorize\": [\"datum\"], \"columns\": [{\"field\": \"$title\"}]"));
    openBase();
    showView("Termine");

    std::vector<std::string> categories;
    for (int i = 0; i < list()->itemCount(); ++i) {
        if (list()->item(i)->parent < 0) {
            categories.push_back(list()->item(i)->texts[0]);
        }
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"31.12.2023", "09.03.2024", "02.11.2024", "(ohne)"}));
}

} // namespace tovix::test
