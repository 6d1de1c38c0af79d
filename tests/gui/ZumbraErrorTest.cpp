// The one-line text of a toolkit error.
#include "gui/ZumbraError.h"

#include <gtest/gtest.h>

namespace zumbra {
namespace {

// Checks the text against a table: codes 2, 3 and 4 bring a fixed wording and drop the message,
// code 0 falls back to "Unknown error", other codes leave an empty message empty, and a detail
// appears in parentheses only when there is one.
TEST(ZumbraError, TextByCodeWithDetail)
{
    struct Case
    {
        int code;
        const char* message;
        const char* detail;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "Kaputt", "", "Error: Kaputt"}, Case{0, "", "", "Error: Unknown error"},
          Case{2, "ignored", "x", "Error: Out of memory(x)"}, Case{3, "", "", "Error: Database-access failed"},
          Case{4, "", "x.db", "Error: File-IO error(x.db)"}, Case{7, "", "", "Error: "},
          Case{1, "", "abc", "Error: (abc)"}}) {
        SCOPED_TRACE(c.text);
        Error error{c.code, c.message, c.detail};
        EXPECT_EQ(error.text(), c.text);
    }
}

} // namespace
} // namespace zumbra
