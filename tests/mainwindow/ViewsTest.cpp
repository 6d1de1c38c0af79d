// User views driven through the real window: a view finds the documents of its form whether they were
// saved under the form's name, an alias or a name the form had before a rename, makes new documents
// with that form, and shows sizes, dates and IDs in its cells and category rows as the user reads them.
#include "DesignTestSupport.h"

#include "model/Attachments.h"

#include <cstring>
#include <functional>
#include <map>

namespace tovix::test {

using namespace zumbra;

// A document with the title and, unless empty, the field "Status".
KbdDocument WithStatus(const std::string& title, const std::string& status)
{
    KbdDocument document;
    document.title = title;
    if (!status.empty()) {
        document.setField("Status", "text", {status});
    }
    return document;
}

class ViewsTest : public DesignTest
{
protected:
    // The node of the view in the navigation tree: views are numbered in the order of their names.
    void showView(const std::string& name)
    {
        const std::vector<KbView> views = window->loadViews();
        for (std::size_t i = 0; i < views.size(); ++i) {
            if (views[i].name == name) {
                showNode(kFirstViewNode + int(i));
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
              DesignDefinition("Tickets", "\"select\": {\"field\": \"$Form\", \"eq\": \"Ticket\"}, " + columns));
    // By the alias, deep in the condition tree, and as the form of new documents.
    addDesign("Zuschriften", {"view"},
              DesignDefinition("Zuschriften",
                               "\"form\": \"Zuschrift\", \"select\": {\"any\": [{\"not\": {\"field\": \"$form\", "
                               "\"ne\": \"Zuschrift\"}}]}, " +
                                   columns));
    // Categorised by the form: a document saved under an alias stands under the form's current name.
    addDesign("Nach Maske", {"view"}, DesignDefinition("Nach Maske", "\"categorize\": [\"$Form\"], " + columns));
    openBase();

    const std::vector<std::string> both{"Als Ticket", "Als Zuschrift"};
    showView("Tickets");
    EXPECT_EQ(rows(), both);
    const auto byForm = [&]() {
        std::vector<std::string> texts;
        for (int i = 0; i < list()->itemCount(); ++i) {
            texts.push_back(list()->cellText(i, 0));
        }
        return texts;
    };
    showView("Nach Maske");
    EXPECT_EQ(byForm(), (std::vector<std::string>{"Notiz", "Fremd", "Ticket", "Als Ticket", "Als Zuschrift"}));
    showView("Zuschriften");
    EXPECT_EQ(rows(), both);
    EXPECT_EQ(newDocumentSaved("Neu per Alias"), "Ticket") << "Ctrl+N in a view naming an alias";

    // The rename keeps "Ticket" as an alias: the documents saved before and after it stay together.
    showNode(NavNode::Design);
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
    showView("Nach Maske");
    EXPECT_EQ(byForm(), (std::vector<std::string>{"Notiz", "Fremd", "Vorgang", "Als Ticket", "Als Zuschrift",
                                                  "Nach der Umbenennung", "Neu per Alias"}));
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
              DesignDefinition("Termine", "\"categorize\": [\"datum\"], \"columns\": [{\"field\": \"$title\"}, "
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
              DesignDefinition("Termine", "\"categorize\": [\"datum\"], \"columns\": [{\"field\": \"$title\"}]"));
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

// The navigation counts of views and the list of the view shown follow every change of what they
// count: a field that takes a document into a view's condition, a new document and an edited condition,
// each written by another program while the window shows the view, and a document saved in the window.
TEST_F(ViewsTest, ViewCountsFollowFieldsNewDocumentsAndEditedViews)
{
    std::string error;
    std::string id;
    ASSERT_TRUE(base().createDocument(WithStatus("Eins", "offen"), id, error)) << error;
    std::string zwei;
    ASSERT_TRUE(base().createDocument(WithStatus("Zwei", "zu"), zwei, error)) << error;
    ASSERT_TRUE(base().createDocument(WithStatus("Drei", ""), id, error)) << error;
    const std::string columns = "\"columns\": [{\"field\": \"$title\"}]";
    const std::string offene =
        addDesign("Offene", {"view"},
                  DesignDefinition("Offene", "\"select\": {\"field\": \"status\", \"eq\": \"Offen\"}, " + columns));
    addDesign("Sammlung", {"view"}, DesignDefinition("Sammlung", columns));
    openBase();
    showView("Offene");

    // The totals the last navigation rebuild logged for the two views.
    auto counts = [&] {
        std::string line;
        for (const std::string& logged : logLines) {
            line = logged.rfind("Anzahl: ", 0) == 0 ? logged : line;
        }
        std::string shown;
        for (const char* view : {"Offene ", "Sammlung "}) {
            const std::size_t at = line.find(std::string(", ") + view);
            const std::string count = at == std::string::npos ? "?" : line.substr(at + 2 + std::strlen(view));
            const std::string total = count.substr(0, count.find(','));
            shown += (shown.empty() ? "" : " ") + total.substr(total.find('/') + 1);
        }
        return shown;
    };
    using Rows = std::vector<std::string>;
    EXPECT_EQ(counts(), "1 3");
    EXPECT_EQ(rows(), Rows{"Eins"});

    auto theirs = KnowledgeBase::open(folder("Design.kb"), me, error);
    ASSERT_NE(theirs, nullptr) << error;
    auto change = [&](const std::string& document, const std::function<void(KbdDocument&)>& edit) {
        KbdDocument loaded;
        KbDocumentInfo info;
        ASSERT_TRUE(theirs->loadDocument(document, loaded, info, error)) << error;
        edit(loaded);
        std::string revision;
        ASSERT_TRUE(theirs->saveDocument(info.revision_uuid, loaded, revision, error)) << error;
    };
    struct Step
    {
        const char* what;
        std::function<void()> write;
        std::string counts;
        Rows rows;
    };
    const Step steps[] = {
        {"a field enters the condition",
         [&] { change(zwei, [](KbdDocument& document) { document.setField("Status", "text", {"offen"}); }); }, "2 3",
         Rows{"Eins", "Zwei"}},
        {"a new document", [&] { ASSERT_TRUE(theirs->createDocument(WithStatus("Vier", "OFFEN"), id, error)); }, "3 4",
         Rows{"Eins", "Vier", "Zwei"}},
        {"the condition edited",
         [&] {
             change(offene, [&](KbdDocument& view) {
                 view.setField("$Definition", "text",
                               {DesignDefinition("Offene", "\"select\": {\"field\": \"Status\", \"ne\": \"offen\"}, " +
                                                               columns)});
             });
         },
         "1 4", Rows{"Drei"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        EXPECT_TRUE(pumpUntil([&] { return counts() == step.counts && rows() == step.rows; }, 10))
            << counts() << " " << ::testing::PrintToString(rows());
    }

    // Saved in the window itself: a document without status is not "offen".
    newDocumentSaved("Fünf");
    showView("Offene");
    EXPECT_EQ(counts(), "2 5");
    EXPECT_EQ(rows(), (Rows{"Drei", "Fünf"}));
}

// A view shown again after another node lays its rows out from what the base holds then: whatever
// changed meanwhile, by the window's own store or by another program, the rows are those of the view
// shown afresh.
TEST_F(ViewsTest, AViewShownAgainShowsWhatChangedWhileAnotherNodeWasShown)
{
    std::map<std::string, std::string> ids;
    std::string error;
    for (const auto& [title, status] :
         {std::pair<const char*, const char*>{"Eins", "offen"}, {"Zwei", "zu"}, {"Drei", ""}, {"Vier", "offen"}}) {
        ASSERT_TRUE(base().createDocument(WithStatus(title, status), ids[title], error)) << error;
    }
    const auto definition = [](const std::string& sort) {
        return DesignDefinition("Nach Status", "\"select\": {\"field\": \"$title\", \"ne\": \"Fünf\"}, "
                                               "\"categorize\": [\"Status\"], \"columns\": [{\"field\": \"$title\"" +
                                                   sort + "}]");
    };
    const std::string view = addDesign("Nach Status", {"view"}, definition(""));
    openBase();
    using Rows = std::vector<std::string>;
    showView("Nach Status");
    pump();
    ASSERT_EQ(rows(), (Rows{"offen", "Eins", "Vier", "zu", "Zwei", "(ohne)", "Drei"}));

    // Another program's commit, once the window has rebuilt its navigation after it.
    auto changeThere = [&](const std::string& id, const std::function<void(KbdDocument&)>& edit) {
        const int rebuilds = window->navigationRebuildCount();
        changeInReplica(folder("Design.kb"), id, edit);
        EXPECT_TRUE(pumpUntil([&] { return window->navigationRebuildCount() > rebuilds; }, 10));
    };
    const auto status = [](const char* value) {
        return [value](KbdDocument& document) { document.setField("Status", "text", {value}); };
    };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        Rows rows;
    };
    const Step steps[] = {
        {"nothing", [] {}, Rows{"offen", "Eins", "Vier", "zu", "Zwei", "(ohne)", "Drei"}},
        {"a category changed through the window's store", [&] { changeHere(ids["Zwei"], status("offen")); },
         Rows{"offen", "Eins", "Vier", "Zwei", "(ohne)", "Drei"}},
        {"a category changed by another program", [&] { changeThere(ids["Drei"], status("zu")); },
         Rows{"offen", "Eins", "Vier", "Zwei", "zu", "Drei"}},
        {"the view sorted anew by another program",
         [&] {
             changeThere(view, [&](KbdDocument& document) {
                 document.setField("$Definition", "text", {definition(", \"sort\": \"descending\"")});
             });
         },
         Rows{"offen", "Zwei", "Vier", "Eins", "zu", "Drei"}},
        {"a document out of the view's condition",
         [&] { changeHere(ids["Vier"], [](KbdDocument& document) { document.title = "Fünf"; }); },
         Rows{"offen", "Zwei", "Eins", "zu", "Drei"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        showNode(NavNode::Favourites);
        step.change();
        showView("Nach Status");
        pump();
        EXPECT_EQ(rows(), step.rows);
    }
}

// A view categorised by tags lists a document under each of its tag paths, "(ohne)" without any,
// whether its rows share their tags with others or not, and also when the rows are sorted by the tags.
TEST_F(ViewsTest, TagCategoriesListEveryDocumentUnderEachOfItsTags)
{
    const std::vector<std::pair<const char*, std::vector<std::vector<std::string>>>> documents = {
        {"Eins", {{"Kunde", "A"}}}, {"Zwei", {{"Kunde", "A"}, {"Privat"}}}, {"Drei", {}}, {"Vier", {{"Privat"}}},
        {"Fünf", {{"Kunde", "A"}}},
    };
    std::string error;
    for (const auto& [title, tags] : documents) {
        KbdDocument document;
        document.title = title;
        document.tags = tags;
        std::string id;
        ASSERT_TRUE(base().createDocument(document, id, error)) << error;
    }
    addDesign("Nach Tag", {"view"},
              DesignDefinition("Nach Tag", "\"categorize\": [\"$Tags\"], \"columns\": [{\"field\": \"$title\"}]"));
    addDesign("Nach Tag sortiert", {"view"},
              DesignDefinition("Nach Tag sortiert", "\"categorize\": [\"$Tags\"], \"columns\": [{\"field\": "
                                                    "\"$title\"}, {\"field\": \"$Tags\", \"sort\": \"descending\"}]"));
    openBase();
    using Rows = std::vector<std::string>;
    const std::pair<const char*, Rows> views[] = {
        {"Nach Tag", {"Kunde/A", "Eins", "Fünf", "Zwei", "Privat", "Vier", "Zwei", "(ohne)", "Drei"}},
        {"Nach Tag sortiert", {"Kunde/A", "Zwei", "Eins", "Fünf", "Privat", "Vier", "Zwei", "(ohne)", "Drei"}},
    };
    for (const auto& [view, shown] : views) {
        SCOPED_TRACE(view);
        showView(view);
        pump();
        EXPECT_EQ(rows(), shown);
    }
}

// A long view makes a row's cells when the row is first seen, with the marks of that moment: a window
// with unsaved changes marks the row, and the mark goes when the window closes unsaved, whether the row
// was seen in between or not.
TEST_F(ViewsTest, RowsOutOfSightMakeTheirCellsWhenSeenWithTheMarksOfThatMoment)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 150; ++i) {
        ids.push_back(addDocument("Akte " + std::to_string(100 + i), "Ticket"));
    }
    addDesign("Akten", {"view"},
              DesignDefinition("Akten", "\"categorize\": [\"$Form\"], \"columns\": [{\"field\": \"$title\"}]"));
    openBase();
    showView("Akten");
    pump();
    GuiTreeListCtrl* shown = list();
    const auto indexOf = [&](const std::string& title) {
        for (int i = 0; i < shown->itemCount(); ++i) {
            if (!shown->textsPending(i) && shown->cellText(i, 0).rfind(title, 0) == 0) {
                return i;
            }
        }
        // Rows still to be made are read last, so that the search itself makes none it passes.
        for (int i = 0; i < shown->itemCount(); ++i) {
            if (shown->textsPending(i) && shown->cellText(i, 0).rfind(title, 0) == 0) {
                return i;
            }
        }
        return -1;
    };
    ASSERT_EQ(shown->itemCount(), 151);
    EXPECT_TRUE(shown->textsPending(150)) << "the last row is out of sight";
    EXPECT_FALSE(shown->textsPending(1)) << "the first document row was drawn";

    const auto typeIntoTitle = [&](AppWindow* target) {
        clickNamed("doc_title", target);
        key(SDLK_END, KMOD_NONE, target);
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = target->id;
        std::strncpy(event.text.text, "!", sizeof(event.text.text) - 1);
        inject(event);
        pump();
    };
    const auto closeUnsaved = [&](AppWindow* target) {
        key(SDLK_w, KMOD_LCTRL, target);
        ASSERT_EQ(window->awaitedDialog(), DialogKind::CloseDocument);
        clickNamed("no", windowTitled("Dokument schließen"));
        ASSERT_TRUE(window->openDocuments().empty());
    };
    struct Case
    {
        int document;
        bool seenWhileUnsaved;
    };
    for (const Case c : {Case{149, true}, Case{148, false}}) {
        const std::string title = "Akte " + std::to_string(100 + c.document);
        SCOPED_TRACE(title);
        window->openDocument(ids[std::size_t(c.document)]);
        pump();
        ASSERT_FALSE(window->openDocuments().empty());
        AppWindow* documentWindow = window->openDocuments().back()->window;
        typeIntoTitle(documentWindow);
        if (c.seenWhileUnsaved) {
            EXPECT_EQ(shown->cellText(indexOf(title), 0), title + " *");
        }
        closeUnsaved(documentWindow);
        EXPECT_EQ(shown->cellText(indexOf(title), 0), title);
    }
}

} // namespace tovix::test
