// Design elements and their definition editor driven through the real window: the catalogue's lookups
// and copy names, creating a form from the menu and using it, refusals in the editor's red line, the
// hints after saving, opening a design document from the list, and a definition saved over a revision
// that arrived by replication meanwhile, which asks first.
#include "DesignTestSupport.h"

#include "gui/GuiMessageBox.h"
#include "mainwindow/FormEditDialog.h"

namespace tovix::test {

// These tests put forms, views and documents into the database first, then open it in the window
// and work through menus, list rows and the definition editor. Results are read from the status
// line, the log and the stored document, so a message alone is not taken as proof of a save.
// openBase() has to come before any use of the window's database, because it releases the
// fixture's own handle and lets the window open the file. This first test asks the catalogue
// directly, without a dialog.
TEST_F(DesignTest, CatalogueFindsNamesAndCopiesGetFreeNames)
{
    const std::string first = addForm("A ticket", "Ticket", ", \"alias\": [\"Anfrage\"]");
    const std::string second = addForm("B ticket", "TICKET");
    // The closing brace is missing on purpose, so this definition cannot be parsed.
    addDesign("Kaputt", {"form"}, "{\"name\": \"Kaputt\"");
    addDesign("Gross", {"Form"}, formText("Gross"));
    addForm("Kopie von Ticket", "Kopie von Ticket");
    addForm("Kopie 2 von Ticket", "Kopie 2 von Ticket");
    // A view with the same name as a form: names are looked up per kind, so the two do not get in
    // each other's way.
    addDesign("Ansicht Ticket", {"view"}, "{\"name\": \"Ticket\", \"columns\": [{\"field\": \"$title\"}]}");
    openBase();

    const auto& elements = window->designElements();
    EXPECT_TRUE(elements.at(second).duplicate);
    EXPECT_EQ(MainWindow::designLabel(elements.at(second)), "Maske – unwirksam (Name doppelt)");
    // Both forms match when case is ignored, and the smaller ID wins. Which one that is differs
    // from run to run, hence std::min.
    EXPECT_EQ(window->findDesignNamed("form", "ticket", ""), std::min(first, second));
    EXPECT_EQ(window->findDesignNamed("form", "ANFRAGE", ""), first);
    // The third argument leaves one element out of the search; without the form that has this
    // alias, nothing is found.
    EXPECT_EQ(window->findDesignNamed("form", "anfrage", first), "");
    EXPECT_EQ(window->findDesignNamed("form", "Kaputt", ""), "") << "a broken form blocks no name";
    EXPECT_EQ(window->findDesignNamed("Form", "Gross", ""), "");
    EXPECT_NE(window->findDesignNamed("view", "Ticket", ""), "");

    KbdDocument copy = stored(first);
    window->copyDesignDefinition(copy);
    // "Kopie von Ticket" and "Kopie 2 von Ticket" are taken by the forms above, so the count goes
    // on to 3.
    EXPECT_EQ(copy.title, "Kopie 3 von Ticket");
    KbForm form;
    std::string error;
    ASSERT_TRUE(ParseFormDefinition(definitionOf(copy), form, error)) << error;
    EXPECT_EQ(form.name, "Kopie 3 von Ticket");

    // Without a name in the definition the title names the copy; an unwritable text stays as it is.
    KbdDocument broken;
    broken.title = "Kaputt";
    broken.setField("$Design", "text", {"form"});
    broken.setField("$Definition", "text", {"[1, 2"});
    window->copyDesignDefinition(broken);
    EXPECT_EQ(broken.title, "Kaputt");
    EXPECT_EQ(definitionOf(broken), "[1, 2");
    KbdDocument nameless = broken;
    nameless.setField("$Definition", "text", {"{\"fields\": []}"});
    window->copyDesignDefinition(nameless);
    EXPECT_EQ(nameless.title, "Kopie von Kaputt");
}

TEST_F(DesignTest, NewFormFromTheMenuIsCheckedSavedAndOffered)
{
    addForm("Ticket", "Ticket", ", \"alias\": [\"Anfrage\"]");
    openBase();

    chooseMenu("database", "database_new_form");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::NewDesign);
    // Blanks around the name are cut off and case is ignored, so this is compared as "anfrage" and
    // hits the alias "Anfrage" of Ticket.
    dialogText("input")->setText("  anfrage \t");
    clickInDialog("ok");
    EXPECT_TRUE(logged("Keine Maske angelegt: Eine Maske \"anfrage\" gibt es schon.")) << "an alias counts as a name";
    // Enter closes the error box, and the turns after it let its window go before the menu is used
    // again.
    key(SDLK_RETURN, KMOD_NONE, windowTitled("Tovix"));
    pump(5);

    chooseMenu("database", "database_new_form");
    dialogText("input")->setText(" Bestellung ");
    clickInDialog("ok");
    ASSERT_EQ(dialogClass(), "FormEditDialog");
    EXPECT_TRUE(logged("Neue Maske: Bestellung"));
    EXPECT_NE(dialogValue("form_definition").find("\"Bestellung\""), std::string::npos);
    // The form is already stored when the editor opens, before its first OK, so its ID can be
    // found by name.
    const std::string id = window->findDesignNamed("form", "Bestellung", "");
    ASSERT_NE(id, "");
    screenshot(dialogWindow(), "form-editor");

    // Enter in the text makes a line break; OK checks.
    zumbra::GuiTextCtrl* text = dialogText("form_definition");
    text->setText("{\"name\": \"Bestellung\", \"fields\": [");
    // Enter must add exactly one character to the text rather than press the dialog's button.
    const std::size_t before = text->text.size();
    key(SDLK_RETURN, KMOD_NONE, dialogWindow());
    ASSERT_EQ(dialogClass(), "FormEditDialog");
    EXPECT_EQ(text->text.size(), before + 1);
    clickInDialog("ok");
    // Only the start of the message is compared, as details of the error may follow.
    EXPECT_EQ(dialogValue("form_message").rfind("kein gültiges JSON", 0), 0u) << dialogValue("form_message");

    // An alias is checked like a name: "TICKET" collides with the form Ticket although the case
    // differs.
    text->setText(formText("Bestellung", ", \"alias\": [\"TICKET\"]"));
    clickInDialog("ok");
    EXPECT_EQ(dialogValue("form_message"), "Eine Maske \"TICKET\" gibt es schon");

    text->setText(
        "{\"name\": \"Bestellung\", \"fields\": [{\"name\": \"Menge\", \"type\": \"number\", \"show\": \"edit\"}]}");
    clickInDialog("ok");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_TRUE(logged("Maske gespeichert: Bestellung (1 Felder)"));
    EXPECT_EQ(status(), "Maske gespeichert: Bestellung (gilt für neu geöffnete Fenster)");
    EXPECT_EQ(stored(id).title, "Bestellung");

    // The saved form is one to make documents with.
    bool offered = false;
    for (const KbForm& form : window->loadForms()) {
        // The ID is compared as well, so that only the form saved above counts, with its one
        // field.
        offered = offered || (form.name == "Bestellung" && form.fields.size() == 1 && form.designId == id);
    }
    EXPECT_TRUE(offered);
    clickNamed("document");
    zumbra::GuiObject* found = nullptr;
    SDL_Rect rect{};
    // The entry's name in the menu is built from the form's name, so finding it shows that the
    // menu was filled with the new form.
    EXPECT_TRUE(mainWindow()->root->findDemoTarget("document_new_form_Bestellung", &found, &rect));
    key(SDLK_ESCAPE);
}

TEST_F(DesignTest, NewViewKeepsItsLevelsAndBlankNamesDoNothing)
{
    openBase();
    chooseMenu("database", "database_new_view");
    // A name of blanks only is treated like none: the dialog closes and no element is made.
    dialogText("input")->setText(" \t ");
    clickInDialog("ok");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_TRUE(window->designElements().empty());

    chooseMenu("database", "database_new_view");
    // The doubled backslash is a single one in the name, where it separates the levels "Projekte"
    // and "Offen"; it has to survive both the title and the JSON text.
    dialogText("input")->setText("Projekte\\Offen");
    clickInDialog("ok");
    ASSERT_EQ(dialogClass(), "FormEditDialog");
    EXPECT_EQ(dialogWindow()->title, "Ansicht bearbeiten: Projekte\\Offen");
    // Nothing is edited, so this also shows that the definition a new view starts with passes the
    // editor's check.
    clickInDialog("ok");
    EXPECT_EQ(status(), "Ansicht gespeichert: Projekte\\Offen");
    ASSERT_EQ(window->loadViews().size(), 1u);
    EXPECT_EQ(window->loadViews()[0].name, "Projekte\\Offen");
}

TEST_F(DesignTest, SavingNamesStandardFormsAndFormerNames)
{
    const std::string ticket = addForm("Ticket", "Ticket");
    addForm("Anfrage", "Anfrage", ", \"default\": true");
    // The form is spelt "ticket", "Ticket" and, in the view, "TICKET"; all three count as
    // references, which gives the 2 documents and 1 view in the hint.
    addDocument("Eins", "ticket");
    addDocument("Zwei", "Ticket");
    addDesign("Offene", {"view"},
              "{\"name\": \"Offene\", \"select\": {\"all\": [{\"field\": \"$form\", \"eq\": \"TICKET\"}]}, "
              "\"columns\": [{\"field\": \"$title\"}]}");
    openBase();

    showNode(NavNode::Design);
    selectRow("Ticket");
    key(SDLK_RETURN);
    ASSERT_EQ(dialogClass(), "FormEditDialog") << "a design row opens in the definition editor";
    EXPECT_EQ(dialogWindow()->title, "Maske bearbeiten: Ticket");
    // Renames the form without keeping the old name as an alias, so every reference to "Ticket"
    // loses its form.
    dialogText("form_definition")->setText(formText("Auftrag"));
    clickInDialog("ok");
    EXPECT_EQ(status(), "2 Dokumente und 1 Ansicht nennen noch die Maske \"Ticket\" (sie zeigen sie nicht mehr)");

    // Keeping the old name as an alias leaves nothing to hint at; a second default form is named.
    window->designElements();
    showNode(NavNode::Design);
    selectRow("Auftrag");
    key(SDLK_RETURN);
    ASSERT_EQ(dialogClass(), "FormEditDialog");
    dialogText("form_definition")->setText(formText("Auftrag", ", \"alias\": [\"Ticket\"], \"default\": true"));
    clickInDialog("ok");
    // Both forms are now marked as default; sorted by name, "Anfrage" comes before "Auftrag" and
    // therefore applies.
    EXPECT_EQ(status(), "Auch Anfrage ist Standardmaske; es gilt Anfrage (die erste nach Namen)");
    EXPECT_FALSE(loggedStart("2 Dokumente und 1 Ansicht nennen noch die Maske \"Auftrag\""));
    // The document's title follows the name in the definition.
    EXPECT_EQ(stored(ticket).title, "Auftrag");
}

TEST_F(DesignTest, OnlyWellFormedDesignRowsOpenTheEditor)
{
    // The kind is written "Form" with a capital, which is not the known kind "form".
    addDesign("Gross", {"Form"}, formText("Gross"));
    openBase();
    showNode(NavNode::Design);
    selectRow("Gross");
    key(SDLK_RETURN);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_EQ(window->openDocuments().size(), 1u) << "an unknown kind opens as an ordinary document";
}

TEST_F(DesignTest, SavingOverARevisionFromReplicationAsksFirst)
{
    const std::string id = addForm("Ticket", "Ticket");
    openBase();
    // Has to follow openBase(), since the replica is filled from the window's database.
    const std::string replica = makeReplica();

    showNode(NavNode::Design);
    selectRow("Ticket");
    key(SDLK_RETURN);
    ASSERT_EQ(dialogClass(), "FormEditDialog");
    // Typed before the other revision arrives, so the editor's text rests on an older revision
    // than the one stored when OK is pressed.
    const std::string typed = formText("Ticket", ", \"title\": \"Mein Text\"");
    dialogText("form_definition")->setText(typed);

    // Meanwhile someone adds an alias in the other replica and it arrives here.
    changeInReplica(replica, id, [](KbdDocument& document) {
        document.setField("$Definition", "text", {formText("Ticket", ", \"alias\": [\"Vorgang\"]")});
    });
    replicate(replica);
    // Read back from the database, to compare against it after each answer.
    const std::string arrived = definitionOf(stored(id));

    clickInDialog("ok");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::OverwriteDesign);
    EXPECT_EQ(definitionOf(stored(id)), arrived) << "nothing is written before the answer";
    clickInDialog("no");
    ASSERT_EQ(dialogClass(), "FormEditDialog") << "No goes back to the editor";
    EXPECT_EQ(dialogValue("form_definition"), typed);
    EXPECT_EQ(definitionOf(stored(id)), arrived);

    // Answering No does not make the arrived revision the new basis of the editor, so a second OK
    // has to ask again.
    clickInDialog("ok");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::OverwriteDesign) << "still newer than what was edited";
    clickInDialog("yes");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_EQ(definitionOf(stored(id)), typed);
    // A single head shows that the text was saved on top of the arrived revision; saved beside it,
    // the document would have two heads and be in conflict.
    EXPECT_EQ(window->database()->heads(id).size(), 1u);
}

} // namespace tovix::test
