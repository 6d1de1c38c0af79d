// Cleaning an ID's name: what goes, what becomes a blank, and that clean names, German letters and
// other scripts come through unchanged; a new ID and a renamed one get the clean form.
#include <gtest/gtest.h>

#include "core/Identity.h"
#include "core/IdentityName.h"

// Runs names through CleanIdentityName directly, then through two calls that store a name,
// Identity::create and setName. Line breaks, tabs and other control characters turn into one blank
// each, direction marks vanish, and bytes that are not valid UTF-8 become U+FFFD. Blanks are cut
// at the edges, while runs inside a name stay.
TEST(IdentityName, Cleaning)
{
    struct Case
    {
        const char* name;
        // A std::string with its own length, because one case carries a NUL that would end a C
        // string early.
        std::string input;
        std::string clean;
    };
    for (const Case& c : {
             Case{"sauber", "Jürgen Groß", "Jürgen Groß"},
             Case{"andere Schrift", "Ελένη 李", "Ελένη 李"},
             Case{"Zeilenumbrüche", "Anna\nINFO: falsch\r\nB", "Anna INFO: falsch  B"},
             Case{"Tabulator und NUL", std::string("a\tb\0c", 5), "a b c"},
             Case{"DEL und C1",
                  "a\x7F"
                  "b\xC2\x85"
                  "c\xC2\x9B"
                  "d",
                  "a b c d"},
             Case{"Zeilen- und Absatztrenner",
                  "a\xE2\x80\xA8"
                  "b\xE2\x80\xA9"
                  "c",
                  "a b c"},
             Case{"Richtungszeichen",
                  "\xE2\x80\xAE"
                  "nnA\xE2\x80\xAC\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C",
                  "nnAx"},
             Case{"kein UTF-8",
                  "a\xFF"
                  "b\xC3",
                  "a\xEF\xBF\xBD"
                  "b\xEF\xBF\xBD"},
             Case{"überlang", "a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
             Case{"Ränder", " \n Anna \t", "Anna"},
             Case{"nur Steuerzeichen", "\n\r\t", ""},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanIdentityName(c.input), c.clean);
        // Cleaning must be stable: a name that is cleaned twice keeps its form.
        EXPECT_EQ(CleanIdentityName(c.clean), c.clean);
    }
}

TEST(IdentityName, SetAndCreatedNamesAreClean)
{
    Identity identity;
    std::string error;
    // The newline becomes the blank between the words and U+202E disappears, so two odd characters
    // leave one blank.
    ASSERT_TRUE(Identity::create("Eva\n\xE2\x80\xAE"
                                 "Admin",
                                 identity, error))
        << error;
    EXPECT_EQ(identity.name, "Eva Admin");
    // CR and LF are replaced singly, hence two blanks.
    identity.setName("Neu\r\nName");
    EXPECT_EQ(identity.name, "Neu  Name");
}
