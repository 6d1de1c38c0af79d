// The pure rules of the design and conflict dialogs.
#include "mainwindow/DesignRules.h"

#include <gtest/gtest.h>

// Small tables of input and expected result pin down the text and matching rules, with no window
// or database involved; SCOPED_TRACE names the failing case. Here a condition matches if it
// compares the field "$form" with the given name, whatever the operator and however deep it lies.
TEST(FormNameMatches, FindsTheFormAnywhereInTheTreeIgnoringCase)
{
    // The match lies two levels down, below "not" and with "ne", and both field and name differ in
    // case.
    KbViewCondition nested{
        "all", "", "", {{"eq", "status", "offen", {}}, {"not", "", "", {{"ne", "$FORM", "ticket", {}}}}}};
    struct Case
    {
        const char* name;
        KbViewCondition condition;
        bool matches;
    };
    for (const Case& c : {Case{"top", {"eq", "$form", "Ticket", {}}, true},
                          Case{"any operator", {"contains", "$Form", "TICKET", {}}, true}, Case{"nested", nested, true},
                          Case{"other field", {"eq", "form", "Ticket", {}}, false},
                          Case{"other value", {"eq", "$form", "Tickets", {}}, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormNameMatches(c.condition, "Ticket"), c.matches);
    }
}

TEST(ConflictVersionLabel, LettersThenNumbers)
{
    EXPECT_EQ(ConflictVersionLabel(0), "A");
    EXPECT_EQ(ConflictVersionLabel(1), "B");
    EXPECT_EQ(ConflictVersionLabel(25), "Z");
    // After the 26 letters the label is the index plus one: 26 gives "27".
    EXPECT_EQ(ConflictVersionLabel(26), "27");
    EXPECT_EQ(ConflictVersionLabel(99), "100");
}

TEST(DesignCopyName, CountsFromTheSecondCopy)
{
    EXPECT_EQ(DesignCopyName("Ticket", 1), "Kopie von Ticket");
    EXPECT_EQ(DesignCopyName("Ticket", 2), "Kopie 2 von Ticket");
    EXPECT_EQ(DesignCopyName("Ticket", 12), "Kopie 12 von Ticket");
}

TEST(FieldValueLines, DropsBlankLinesAndKeepsTheRestAsTyped)
{
    using Lines = std::vector<std::string>;
    struct Case
    {
        const char* text;
        Lines lines;
    };
    // Only one carriage return belongs to the line break, so "a\r\r\n" keeps the other; blanks
    // around text stay.
    for (const Case& c :
         {Case{"", {}}, Case{"a\nb", {"a", "b"}}, Case{"a\r\nb\r\n", {"a", "b"}}, Case{"a\n\n \t\nb", {"a", "b"}},
          Case{"  ja  \n", {"  ja  "}}, Case{"a\r\r\n", {"a\r"}}, Case{"\n\n", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldValueLines(c.text), c.lines);
    }
}
