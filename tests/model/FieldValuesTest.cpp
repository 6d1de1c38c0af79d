// Field values: user input to stored values for all six types (with local time pinned to Central
// European Time), display texts, the stored-value check, name rules and the field list of a document.
#include "model/FieldValues.h"
#include "model/KbdDocument.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

namespace {

// Date and time input is read as local time, so its expected UTC values hold only in a known zone.
// The fixture sets that zone for each test and puts the old state back afterwards.
class ParseFieldInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The text is copied into savedZone before setenv runs, because setenv may invalidate the
        // pointer from getenv.
        const char* previous = std::getenv("TZ");
        // An unset TZ and an empty one mean different things, so the flag is kept besides the
        // text.
        hadZone = previous != nullptr;
        savedZone = hadZone ? previous : "";
        // The rule is spelled out, so no zone database is needed. In this notation the sign is
        // reversed: CET-1 lies one hour ahead of UTC. Summer time runs from the last Sunday in
        // March to the last Sunday in October.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // tzset makes the C library take over the changed variable; without it the old zone could
        // stay in use.
        tzset();
    }
    void TearDown() override
    {
        if (hadZone) {
            setenv("TZ", savedZone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    bool hadZone = false;
    std::string savedZone;
};

struct InputCase
{
    const char* type;
    std::string input;
    bool ok;
    // Refused cases carry nullptr here, which is not compared.
    json value;        // expected stored value when ok
    std::string error; // expected message otherwise
};

// For datetime, 18:30 in December loses one hour and 12:00:30 in July two. Text already in the
// stored form passes unchanged, even with month 13, as only its shape is checked. A local 31
// February rolls over: three days past the 28th is 3 March, and 12:00 becomes 11:00 UTC. Hour 24
// is refused, however. The overlong minute 4294967326 is 2^32 + 30 and would wrap to 30.
TEST_F(ParseFieldInputTest, AllTypes)
{
    // Exactly 64 KiB, the longest text allowed; the table also tries one byte more.
    const std::string longText(65536, 'x');
    const std::string upperUuid = "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
    // Text keeps its outer blanks, while number, date and bool input is trimmed. A number may use
    // a comma or a point, but an integer beyond 64 bits is refused and not turned into a rounded
    // decimal. Unlike datetime, a date does not roll over: 31.02.2026 is stored as 2026-02-31.
    // German dates are rearranged before the check, so the message for 31.13.2026 shows
    // 2026-13-31. Type names are case-sensitive, as "Text" shows.
    const std::vector<InputCase> cases = {
        {"text", "  Zeile  ", true, "  Zeile  ", ""},
        {"text", longText, true, longText, ""},
        {"text", longText + "x", false, nullptr, "Text zu lang (höchstens 64 KiB)"},
        {"number", " 12 ", true, 12, ""},
        {"number", "-9223372036854775808", true, INT64_MIN, ""},
        {"number", "1,5", true, 1.5, ""},
        {"number", "1e3", true, 1000.0, ""},
        {"number", "-.5", true, -0.5, ""},
        {"number", "12abc", false, nullptr, "keine Zahl: 12abc"},
        {"number", "   ", false, nullptr, "keine Zahl: "},
        {"number", "12345678901234567890", false, nullptr, "keine Zahl: 12345678901234567890"},
        {"number", "1e999", false, nullptr, "keine Zahl: 1e999"},
        {"number", "1,5,0", false, nullptr, "keine Zahl: 1,5,0"},
        {"number", "inf", false, nullptr, "keine Zahl: inf"},
        {"number", "0x10", false, nullptr, "keine Zahl: 0x10"},
        {"datetime", "2026-12-24 18:30", true, "2026-12-24T17:30:00.000Z", ""},
        {"datetime", "2026-07-01 12:00:30", true, "2026-07-01T10:00:30.000Z", ""},
        {"datetime", "2026-13-45T99:99:99.000Z", true, "2026-13-45T99:99:99.000Z", ""},
        {"datetime", "2026-12-24 18:30 Uhr", true, "2026-12-24T17:30:00.000Z", ""},
        {"datetime", "2026-02-31 12:00", true, "2026-03-03T11:00:00.000Z", ""},
        {"datetime", "2026-12-24", false, nullptr, "Zeitpunkt wie 2026-12-24 18:30 (Ortszeit) erwartet: 2026-12-24"},
        {"datetime", "2026-12-24 18:30:00 Uhr", false, nullptr,
         "Zeitpunkt wie 2026-12-24 18:30 (Ortszeit) erwartet: 2026-12-24 18:30:00 Uhr"},
        {"datetime", "1965-05-01 10:00", false, nullptr, "ungültiger Zeitpunkt: 1965-05-01 10:00"},
        {"datetime", "3001-01-02 10:00", false, nullptr, "ungültiger Zeitpunkt: 3001-01-02 10:00"},
        {"datetime", "2026-12-24 24:00", false, nullptr, "ungültiger Zeitpunkt: 2026-12-24 24:00"},
        // An overlong number must not wrap around into a valid minute.
        {"datetime", "2026-12-24 18:4294967326", false, nullptr, "ungültiger Zeitpunkt: 2026-12-24 18:4294967326"},
        {"datetime", "-2147483648-1-1 10:00", false, nullptr, "ungültiger Zeitpunkt: -2147483648-1-1 10:00"},
        {"date", "24.12.2026", true, "2026-12-24", ""},
        {"date", " 1.2.2026 ", true, "2026-02-01", ""},
        {"date", "2026-12-24", true, "2026-12-24", ""},
        {"date", "31.02.2026", true, "2026-02-31", ""},
        {"date", "2026-1-5", false, nullptr, "Datum wie 2026-12-24 oder 24.12.2026 erwartet: 2026-1-5"},
        {"date", "31.13.2026", false, nullptr, "Datum wie 2026-12-24 oder 24.12.2026 erwartet: 2026-13-31"},
        {"date", "24.12.26", false, nullptr, "Datum wie 2026-12-24 oder 24.12.2026 erwartet: 24.12.26"},
        {"date", "24.12.2026x", false, nullptr, "Datum wie 2026-12-24 oder 24.12.2026 erwartet: 24.12.2026x"},
        {"bool", "JA", true, true, ""},
        {"bool", "False", true, false, ""},
        {"bool", " 1 ", true, true, ""},
        {"bool", "yes", false, nullptr, "ja oder nein erwartet: yes"},
        {"names", upperUuid, true, AsciiLower(upperUuid), ""},
        {"names", "0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3", false, nullptr,
         "UUID oder Name einer bekannten ID erwartet: 0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3"},
        {"Text", "x", false, nullptr, "unbekannter Typ: Text"},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.input.substr(0, 40));
        json out;
        std::string error;
        // ASSERT, because after a wrong verdict neither the value nor the message is worth
        // comparing.
        ASSERT_EQ(ParseFieldInput(c.type, c.input, out, error), c.ok) << error;
        if (c.ok) {
            // This comparison alone is too weak: json treats 12 and 12.0 as equal, so the type is
            // compared as well.
            EXPECT_EQ(out, c.value);
            // A stored integer stays an integer and a decimal input a floating-point number.
            EXPECT_EQ(out.type(), c.value.type() == json::value_t::number_unsigned ? json::value_t::number_integer
                                                                                   : c.value.type());
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(FieldValueText, EveryKindOfValue)
{
    struct Case
    {
        json value;
        const char* text;
    };
    // The largest unsigned 64-bit number must not turn into -1. Decimals get a short form, 0.1 and
    // not its long binary expansion. A string appears without quotes, but an array is written as
    // JSON, with its strings quoted.
    const Case cases[] = {
        {3, "3"},
        {-7, "-7"},
        {json(18446744073709551615ULL), "18446744073709551615"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1e20, "1e+20"},
        {true, "ja"},
        {false, "nein"},
        {"Straße", "Straße"},
        {nullptr, "null"},
        {json::array({"a", 1}), "[\"a\",1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldValueText(c.value), c.text);
        // Naming the type "number" changes nothing for these values, not even for those that are
        // no numbers.
        EXPECT_EQ(FieldValueText("number", c.value), c.text);
    }
}

TEST(FieldValueText, IgnoresTheProcessLocale)
{
    // The GUI may switch the C library to German, whose decimal separator is a comma.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "keine deutsche Locale installiert";
    }
    // Both calls run while the German locale is active, and their results are kept for the checks
    // after the switch back.
    const std::string text = FieldValueText(json(2.5));
    json parsed;
    std::string error;
    const bool ok = ParseFieldInput("number", "2,5", parsed, error);
    // The locale belongs to the whole process. It is reset before any check, to "C", the one a C
    // program starts with.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "2.5");
    EXPECT_TRUE(ok);
    EXPECT_EQ(parsed, json(2.5));
}

TEST(IsValidFieldValue, StoredValuesByType)
{
    struct Case
    {
        const char* type;
        json value;
        bool valid;
    };
    // Stored values are judged more strictly than input: "5" is no number, 1 is no bool, and a
    // UUID must already be in lower case. Infinity and NaN are refused, as JSON cannot express
    // them. Dates are checked part by part, so month 00 and day 32 fail but 31 February passes. An
    // unknown type accepts even an object.
    const Case cases[] = {
        {"text", std::string(65536, 'a'), true},
        {"text", std::string(65537, 'a'), false},
        {"text", 5, false},
        {"number", -3, true},
        {"number", 1.5, true},
        {"number", std::numeric_limits<double>::infinity(), false},
        {"number", std::numeric_limits<double>::quiet_NaN(), false},
        {"number", "5", false},
        {"datetime", "2026-12-24T17:30:00.000Z", true},
        {"datetime", "2026-12-24T17:30:00Z", false},
        {"date", "2026-02-31", true},
        {"date", "2026-00-10", false},
        {"date", "2026-01-32", false},
        {"bool", true, true},
        {"bool", 1, false},
        {"names", "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3", true},
        {"names", "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", false},
        {"farbe", json::object(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value.dump().substr(0, 30));
        EXPECT_EQ(IsValidFieldValue(c.type, c.value), c.valid);
    }
}

TEST(CheckFieldName, Rules)
{
    // 256 times "ä" is 512 bytes in UTF-8. That this name passes shows that the limit counts
    // characters, not bytes.
    std::string twoFiftySix;
    for (int i = 0; i < 256; ++i) {
        twoFiftySix += "ä";
    }
    struct Case
    {
        std::string name;
        const char* error; // empty when the name passes
    };
    // A tab gets the same message as a line break.
    const Case cases[] = {
        {"Kunde", ""},
        {twoFiftySix, ""},
        {"", "Der Name fehlt"},
        {"$Form", "Namen mit $ gehören Tovix"},
        {"a\tb", "Der Name darf keinen Zeilenumbruch enthalten"},
        {"a\rb", "Der Name darf keinen Zeilenumbruch enthalten"},
        {twoFiftySix + "ä", "Der Name ist länger als 256 Zeichen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 10));
        std::string error = "unverändert";
        EXPECT_EQ(CheckFieldName(c.name, error), std::string(c.error).empty());
        // The message is written only on failure; a name that passes leaves it alone.
        EXPECT_EQ(error, std::string(c.error).empty() ? "unverändert" : c.error);
    }
}

TEST(TextForms, TimestampDateAndUuid)
{
    // Only digits and separators at their places matter here, not the ranges, but the closing Z
    // must be upper case.
    EXPECT_TRUE(IsTimestampText("2026-13-45T99:99:99.000Z"));
    EXPECT_FALSE(IsTimestampText("2026-12-24T17:30:00.000z"));
    EXPECT_FALSE(IsDateText("2026/12/24"));
    EXPECT_TRUE(IsUuidText("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"));
    // One digit short in the last group.
    EXPECT_FALSE(IsUuidText("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d"));
    // The length is right, but a digit stands where the first hyphen belongs.
    EXPECT_FALSE(IsUuidText("0a1b2c3d04e5f-4a6b-8c7d-8e9fa0b1c2d3"));
}

TEST(FieldList, FindAndSetIgnoreAsciiCaseAndKeepByteOrder)
{
    KbdDocument doc;
    doc.setField("Kunde", "text", {json("Meier")});
    doc.setField("alpha", "text", {json("a")});
    doc.setField("Zahl", "number", {json(1)});
    // The checks below index the list, so a wrong count has to stop the test here.
    ASSERT_EQ(doc.fields.size(), 3u);
    // Upper-case names sort before lower-case ones in byte order.
    EXPECT_EQ(doc.fields[0].name, "Kunde");
    EXPECT_EQ(doc.fields[1].name, "Zahl");
    EXPECT_EQ(doc.fields[2].name, "alpha");

    ASSERT_NE(doc.findField("KUNDE"), nullptr);
    // The search ignores case, but the field keeps the spelling it was stored with.
    EXPECT_EQ(doc.findField("KUNDE")->name, "Kunde");
    EXPECT_EQ(doc.findField("Ort"), nullptr);

    // Set directly, to see whether a later setField on the same field keeps it.
    doc.fields[0].extra = json{{"keep", 1}};
    // The name matches "Kunde" without regard to case, so the field is replaced and not added:
    // spelling, type and values are new, while extra survives.
    doc.setField("KUNDE", "names", {});
    EXPECT_EQ(doc.fields[0].name, "KUNDE");
    EXPECT_EQ(doc.fields[0].type, "names");
    EXPECT_TRUE(doc.fields[0].values.empty());
    EXPECT_EQ(doc.fields[0].extra, (json{{"keep", 1}}));

    doc.setField("Mitte", "text", {});
    // A new field is inserted at its sorted place, between "KUNDE" and "Zahl", and not at the end.
    EXPECT_EQ(doc.fields[1].name, "Mitte");
    EXPECT_TRUE(doc.fields[1].extra.is_null());
}

TEST(JsonMembers, OptionalAccessors)
{
    // "f" and "big" are near misses for the count: 5.0 is whole but stored as a decimal, and
    // 1000001 is one above the limit.
    const json object = {{"s", "x"}, {"b", true}, {"n", 5}, {"f", 5.0}, {"big", 1000001}, {"neg", -5}, {"t", "5"}};
    std::string text = "vorher";
    EXPECT_TRUE(GetOptionalString(object, "s", text));
    EXPECT_EQ(text, "x");
    // A member of the wrong type fails, as does a container that is no object, and the variable
    // keeps its earlier value.
    EXPECT_FALSE(GetOptionalString(object, "b", text));
    EXPECT_FALSE(GetOptionalString(json::array(), "s", text));
    EXPECT_EQ(text, "x");

    bool flag = false;
    // A missing member is no error, so true does not mean that a value was read.
    EXPECT_TRUE(GetOptionalBool(object, "absent", flag));
    EXPECT_TRUE(GetOptionalBool(object, "b", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(GetOptionalBool(object, "n", flag));

    std::optional<int> count;
    EXPECT_TRUE(GetOptionalCount(object, "absent", count));
    // An empty optional tells a missing count from a given one.
    EXPECT_FALSE(count.has_value());
    EXPECT_TRUE(GetOptionalCount(object, "n", count));
    EXPECT_EQ(count, 5);
    // The upper and lower ends of the allowed range, 1 to 1000000, both included; zero is refused
    // below.
    EXPECT_TRUE(GetOptionalCount(json{{"m", 1000000}}, "m", count));
    EXPECT_TRUE(GetOptionalCount(json{{"m", 1}}, "m", count));
    for (const char* bad : {"f", "big", "neg", "t"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GetOptionalCount(object, bad, count));
    }
    EXPECT_FALSE(GetOptionalCount(json{{"zero", 0}}, "zero", count));

    // The result is an object with the members not named in the list, values included, so here
    // only "t" is left.
    EXPECT_EQ(UnknownMembers(object, {"s", "b", "n", "f", "big", "neg"}), (json{{"t", "5"}}));
}

} // namespace
