// The field dialog on a document of the open database: adding, changing and removing a field, and
// every refusal in the dialog's red line.
#include "DesignTestSupport.h"

#include "gui/GuiComboBox.h"
#include "mainwindow/FieldDialog.h"

namespace tovix::test {

// Drives the window's field dialog through simulated clicks and keys, then checks both what the
// dialogs show and what is stored. SetUp stores one document with a number field and a field of an
// unknown type before the base is opened. The tests open the dialog with editFieldOf, fill it
// through enter and read the document back with stored. Steps within a test build on each other,
// since later ones use the dialog or field that earlier ones left.
class FieldsTest : public DesignTest
{
protected:
    void SetUp() override
    {
        DesignTest::SetUp();
        KbdDocument document;
        document.title = "Bestellung";
        document.setField("Menge", "number", {3, 4.5});
        document.setField("Zukunft", "vektor", {json::array({1, 2})});
        std::string error;
        // A failed assertion here leaves SetUp before openBase, and GoogleTest then skips the test
        // body.
        ASSERT_TRUE(kb->createDocument(document, id, error)) << error;
        openBase();
    }
    void enter(const std::string& name, const std::string& type, const std::string& values)
    {
        dialogText("field_name")->setText(name);
        auto* types = static_cast<zumbra::GuiComboBox*>(named("field_type", dialogWindow()));
        // A type missing from the list fails nothing here: the earlier selection simply stays.
        for (std::size_t i = 0; i < types->items.size(); ++i) {
            if (types->items[i].text == type) {
                types->select(int(i), false);
            }
        }
        dialogText("field_values")->setText(values);
    }
    std::string refusal(const std::string& name, const std::string& type, const std::string& values)
    {
        enter(name, type, values);
        clickInDialog("ok");
        // A refused entry must leave the dialog open, which lets the next call reuse it without
        // reopening.
        EXPECT_EQ(dialogClass(), "FieldDialog");
        return dialogValue("field_message");
    }
    std::string id;
};

TEST_F(FieldsTest, RefusalsShowInTheDialog)
{
    // An empty field name opens the dialog for adding; an existing name opens it for changing.
    window->editFieldOf(id, 0, "");
    ASSERT_EQ(dialogClass(), "FieldDialog");
    EXPECT_EQ(dialogWindow()->title, "Feld hinzufügen");
    EXPECT_EQ(dialogValue("field_type"), "text");
    screenshot(dialogWindow(), "field-dialog");
    EXPECT_EQ(refusal("  ", "text", ""), "Der Name fehlt");
    EXPECT_NE(refusal("$Form", "text", ""), "");
    // SetUp stored "Menge", so the clash is found regardless of case.
    EXPECT_EQ(refusal("MENGE", "text", "x"), "Ein Feld \"MENGE\" gibt es schon");
    // One unreadable line refuses the whole entry, even though 12 is valid.
    EXPECT_NE(refusal("Preis", "number", "12\nzwölf"), "");
    std::string many;
    // 10001 lines are one value above the limit.
    for (int i = 0; i < 10001; ++i) {
        many += "1\n";
    }
    EXPECT_EQ(refusal("Preis", "number", many), "Höchstens 10000 Werte");
    // Enter in the values makes a new line instead of closing.
    enter("Preis", "number", "1");
    clickNamed("field_values", dialogWindow());
    key(SDLK_RETURN, KMOD_NONE, dialogWindow());
    EXPECT_EQ(dialogClass(), "FieldDialog");
    // The text entered was just "1", so a line break can only come from the Return key.
    EXPECT_EQ(dialogText("field_values")->text.find('\n') != std::string::npos, true);
    clickInDialog("cancel");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::DocumentInfo) << "the information dialog comes back";
    EXPECT_EQ(stored(id).findField("Preis"), nullptr);
}

TEST_F(FieldsTest, AddChangeAndRemoveAField)
{
    window->editFieldOf(id, 0, "");
    std::string many;
    for (int i = 0; i < 9998; ++i) {
        many += "\n 1 ";
    }
    // Blank lines do not count and blanks around a value are dropped: 1,5 and 2 plus 9998 ones
    // make 10000 values.
    enter(" Preis ", "number", "1,5\r\n\r\n 2 \r\n" + many);
    clickInDialog("ok");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::DocumentInfo) << dialogValue("field_message");
    const KbdDocument withPrice = stored(id);
    const KbdField* price = withPrice.findField("Preis");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->type, "number");
    ASSERT_EQ(price->values.size(), 10000u) << "exactly the most values";
    EXPECT_EQ(price->values[0], json(1.5));
    EXPECT_EQ(dialogValue("info_status"), "Feld Preis gespeichert");
    // Only the start is compared; the log writes 1.5 with a point where the dialog uses a comma.
    EXPECT_TRUE(loggedStart("Feld gesetzt: Preis (number): 1.5; 2; 1"));

    window->editFieldOf(id, 0, "Menge");
    ASSERT_EQ(dialogClass(), "FieldDialog");
    EXPECT_EQ(dialogWindow()->title, "Feld ändern");
    EXPECT_EQ(dialogValue("field_type"), "number");
    EXPECT_EQ(dialogValue("field_values"), "3\n4,5") << "numbers with the decimal comma the form shows";
    enter("MENGE", "text", "viele");
    clickInDialog("ok");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::DocumentInfo) << "a new case of the same name is no clash";
    const KbdDocument changed = stored(id);
    // The lookup ignores case, so the exact spelling needs its own check below.
    const KbdField* amount = changed.findField("menge");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->name, "MENGE");
    EXPECT_EQ(amount->values, std::vector<json>{json("viele")});

    // A field of a type this version does not know is not offered for change.
    window->editFieldOf(id, 0, "Zukunft");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::DocumentInfo);
    EXPECT_EQ(dialogValue("info_status"), "Typ vektor ist unbekannt (neuere Tovix-Version): nur lesbar");

    window->askRemoveFieldOf(id, 0, "MENGE");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::RemoveField);
    EXPECT_EQ(dialogWindow()->title, "Feld entfernen");
    clickInDialog("no");
    // Answering No must leave the field stored; the second request then removes it with Yes.
    EXPECT_NE(stored(id).findField("Menge"), nullptr);
    window->askRemoveFieldOf(id, 0, "MENGE");
    clickInDialog("yes");
    EXPECT_EQ(stored(id).findField("Menge"), nullptr);
    EXPECT_TRUE(logged("Feld entfernt: MENGE"));
    EXPECT_EQ(dialogValue("info_status"), "Feld MENGE entfernt");
}

} // namespace tovix::test
