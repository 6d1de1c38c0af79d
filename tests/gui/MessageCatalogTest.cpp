// Translation catalogs: the MO reader (including damaged images), lookups by language and base
// language, the built-in German catalog and the language from the locale variables.
#include "gui/MessageCatalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <utility>

namespace zumbra {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds an MO image: header, the two descriptor tables, then the strings (each NUL-terminated).
std::vector<unsigned char> MoImage(const Entries& entries, bool bigEndian = false, uint32_t revision = 0)
{
    // Offsets in the descriptors count from the start of the image, so the whole layout is fixed
    // before the first byte is written. The strings are collected separately, because the tables
    // that point to them come first.
    std::vector<unsigned char> image;
    auto word = [&image, bigEndian](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            // Little endian emits the lowest byte first (shifts 0, 8, 16, 24), big endian the
            // highest first (24, 16, 8, 0).
            int shift = bigEndian ? 24 - 8 * i : 8 * i;
            image.push_back(static_cast<unsigned char>(value >> shift));
        }
    };
    uint32_t count = uint32_t(entries.size());
    // The header is seven words, 28 bytes, and a descriptor is two words. Three entries put the
    // msgid table at 28, the translation table at 52 and the strings at 76.
    uint32_t msgids = 28;
    uint32_t msgstrs = msgids + 8 * count;
    uint32_t strings = msgstrs + 8 * count;
    word(0x950412de);
    word(revision);
    word(count);
    word(msgids);
    word(msgstrs);
    // A hash table of size 0: the image has none, so its offset simply names the place where the
    // strings begin.
    word(0);
    word(strings);
    std::string data;
    std::vector<std::pair<uint32_t, uint32_t>> idPlaces;
    std::vector<std::pair<uint32_t, uint32_t>> strPlaces;
    for (const auto& entry : entries) {
        // The length leaves out the terminating NUL, although that byte is stored and moves the
        // next offset on.
        idPlaces.emplace_back(uint32_t(entry.first.size()), strings + uint32_t(data.size()));
        data += entry.first;
        data.push_back('\0');
    }
    for (const auto& entry : entries) {
        strPlaces.emplace_back(uint32_t(entry.second.size()), strings + uint32_t(data.size()));
        data += entry.second;
        data.push_back('\0');
    }
    for (const auto& place : idPlaces) {
        word(place.first);
        word(place.second);
    }
    for (const auto& place : strPlaces) {
        word(place.first);
        word(place.second);
    }
    image.insert(image.end(), data.begin(), data.end());
    return image;
}

// Overwrites four bytes in little-endian order, so it suits only images built without bigEndian.
// The caller keeps offset + 4 within the image.
void PutWord(std::vector<unsigned char>& image, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        image[offset + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Restores the catalog language when a test has changed it.
class LanguageGuard
{
public:
    LanguageGuard() : saved(MessageCatalog::language()) {}
    // An empty saved code means that no language was set; "C" normalizes to that same empty code.
    // As a destructor this also runs when an ASSERT leaves the test early.
    ~LanguageGuard() { SetLanguage(saved.empty() ? "C" : saved); }

private:
    std::string saved;
};

// Sets or unsets the locale variables for one test.
class EnvironmentGuard
{
public:
    ~EnvironmentGuard()
    {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const char* value)
    {
        // Only the first change of a variable records its old value; a second set() would
        // otherwise save the test's own value as the original.
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The text is copied before setenv can invalidate getenv's pointer. nullopt marks a
            // variable that was unset, which differs from one that was set but empty.
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

TEST(MessageCatalog, BuiltInGermanCatalogAnswersThroughTheBaseLanguage)
{
    LanguageGuard guard;
    // The full code de_DE stays the current language while the texts come from the catalog for
    // "de".
    SetLanguage("de_DE.UTF-8");
    EXPECT_EQ(MessageCatalog::language(), "de_DE");
    struct Case
    {
        const char* msgid;
        const char* expected;
    };
    for (const Case& c : {Case{"Cancel", "Abbrechen"}, Case{"Yes", "Ja"}, Case{"No", "Nein"}, Case{"OK", "OK"},
                          Case{"Open", "Öffnen"}, Case{"Home", "Persönlicher Ordner"},
                          Case{"The file already exists. Click \"Save\" again to overwrite it.",
                               "Datei existiert bereits - nochmal auf \"Speichern\" klicken zum Überschreiben."},
                          Case{"Not in the catalog", "Not in the catalog"}}) {
        SCOPED_TRACE(c.msgid);
        EXPECT_STREQ(Translate(c.msgid), c.expected);
        EXPECT_STREQ(tr(c.msgid), c.expected);
    }
    const char* empty = "";
    // Compares pointers, not text: an empty msgid has to come back as the very same pointer. In an
    // MO file the empty msgid belongs to the header, so a lookup could return metadata.
    EXPECT_EQ(Translate(empty), empty);
    EXPECT_EQ(Translate(nullptr), nullptr);
    // A null domain yields the msgid itself, even though German is set and "Cancel" has a
    // translation.
    EXPECT_STREQ(MessageCatalog::translate(nullptr, "Cancel"), "Cancel");
}

TEST(MessageCatalog, WithoutALanguageEveryTextStaysEnglish)
{
    LanguageGuard guard;
    // The first three mean no language at all; fr_FR is a real language for which no catalog has
    // this text, so the msgid comes back.
    for (const char* language : {"C", "POSIX", "", "fr_FR"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        EXPECT_STREQ(Translate("Cancel"), "Cancel");
    }
}

TEST(MessageCatalog, NormalizesLanguageCodes)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // The encoding after the dot and the modifier after the @ are dropped, a hyphen becomes an
    // underscore, the language goes to lower case and the region to upper case. Only the
    // upper-case "C" means no language; "c" passes as an ordinary code.
    for (const Case& c : {Case{"de_DE.UTF-8", "de_DE"}, Case{"de-at.UTF-8", "de_AT"}, Case{"EN-us", "en_US"},
                          Case{"C", ""}, Case{"POSIX", ""}, Case{"c", "c"}, Case{"sr_RS@latin", "sr_RS"},
                          Case{"DE", "de"}, Case{"", ""}, Case{".UTF-8", ""}}) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(NormalizeLanguage(c.input), c.expected);
    }
    EXPECT_EQ(BaseLanguage("de_DE"), "de");
    // A code without a region has no base, and the empty result ends the fallback.
    EXPECT_EQ(BaseLanguage("de"), "");
}

TEST(MessageCatalog, SystemLanguageFromTheLocaleVariables)
{
    struct Case
    {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // The order of precedence is LANGUAGE, LC_ALL, LC_MESSAGES, LANG. From a list such as
    // "de_AT:en" the first entry counts, and an empty variable is passed over like an unset one.
    for (const Case& c :
         {Case{"de_AT:en", "fr_FR.UTF-8", nullptr, nullptr, "de_AT"},
          Case{nullptr, "fr_FR.UTF-8", "de_DE", "en_US", "fr_FR"}, Case{"", "", "de_CH.UTF-8", "en_US", "de_CH"},
          Case{nullptr, nullptr, nullptr, "de_DE.UTF-8", "de_DE"}, Case{nullptr, nullptr, nullptr, "C.UTF-8", ""},
          Case{nullptr, nullptr, nullptr, nullptr, ""}}) {
        SCOPED_TRACE(c.expected);
        // Created anew in each round, so the variables are restored before the next case. All four
        // are set or unset every time, which keeps the caller's own locale out of the result.
        EnvironmentGuard environment;
        environment.set("LANGUAGE", c.language);
        environment.set("LC_ALL", c.all);
        environment.set("LC_MESSAGES", c.messages);
        environment.set("LANG", c.lang);
        EXPECT_EQ(SystemLanguage(), c.expected);
    }
}

TEST(MoImage, AcceptsWellFormedAndRejectsDamagedImagesWhole)
{
    // The empty msgid carries the header with the charset. It is not stored as a text, so these
    // three entries give a table of two.
    Entries entries{{"", "Project-Id-Version: test\nContent-Type: text/plain; charset=UTF-8\n"},
                    {"Open", "Öffnen"},
                    {"Save", "Speichern"}};
    std::vector<unsigned char> good = MoImage(entries);
    std::vector<unsigned char> badMagic = good;
    badMagic[0] ^= 0xff;
    // The upper 16 bits of the revision are the major number, the lower 16 the minor one. An
    // unknown major is refused, an unknown minor accepted.
    std::vector<unsigned char> major = MoImage(entries, false, 0x00010000);
    std::vector<unsigned char> minor = MoImage(entries, false, 0x00000001);
    std::vector<unsigned char> pastEnd = good;
    // Byte 40 is the offset word of the second msgid: 28 for the header, 8 for the first
    // descriptor, 4 for the length before it.
    PutWord(pastEnd, 28 + 8 + 4, uint32_t(good.size()) + 10);
    std::vector<unsigned char> tooLong = good;
    // Byte 60 is the length word of the second translation: the msgid table ends at 28 + 24 = 52,
    // and one descriptor follows. 1000 is more than the whole image holds.
    PutWord(tooLong, 28 + 8 * 3 + 8, 1000);
    std::vector<unsigned char> hugeCount = good;
    // The count is the third header word. In 32 bits, 28 + 8 * 0x7fffffff wraps round to 20, which
    // would seem to fit, so the bounds check must not overflow.
    PutWord(hugeCount, 8, 0x7fffffff);
    struct Case
    {
        const char* name;
        std::vector<unsigned char> image;
        bool accepted;
        size_t entries;
    };
    for (const Case& c : {
             Case{"little endian", good, true, 2},
             Case{"big endian", MoImage(entries, true), true, 2},
             Case{"other magic", badMagic, false, 0},
             Case{"major revision 1", major, false, 0},
             Case{"minor revision", minor, true, 2},
             Case{"19 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 19), false, 0},
             Case{"3 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 3), false, 0},
             Case{"string past the end", pastEnd, false, 0},
             Case{"string too long", tooLong, false, 0},
             Case{"count past the end", hugeCount, false, 0},
             Case{"ISO-8859-1", MoImage({{"", "Content-Type: text/plain; charset=ISO-8859-1\n"}, {"a", "b"}}), false,
                  0},
             Case{"UTF8 and a semicolon", MoImage({{"", "Content-Type: text/plain; charset=UTF8;\n"}, {"a", "b"}}),
                  true, 1},
             Case{"no charset", MoImage({{"", "Project-Id-Version: x\n"}, {"a", "b"}}), true, 1},
             Case{"no strings", MoImage({}), true, 0},
             Case{"empty translation skipped", MoImage({{"a", ""}, {"b", "c"}}), true, 1},
         }) {
        SCOPED_TRACE(c.name);
        MessageTable table;
        EXPECT_EQ(ParseMoImage(c.image.data(), c.image.size(), table), c.accepted);
        // A rejected image must leave the table empty, even where other entries, such as "Save",
        // are intact.
        EXPECT_EQ(table.size(), c.entries);
    }
    EXPECT_FALSE(ParseMoImage(nullptr, 100, *std::make_unique<MessageTable>()));
}

TEST(MoImage, PluralAndContextEntries)
{
    // The NUL between singular and plural is appended by hand, since a string built from a literal
    // would end at it. The table is keyed by the singular and holds the first translated form.
    std::string plural("file");
    plural.push_back('\0');
    plural += "files";
    std::string translations("Datei");
    translations.push_back('\0');
    translations += "Dateien";
    // The byte 4 separates a context from its msgid, and both remain together as the key.
    std::vector<unsigned char> image = MoImage({{plural, translations}, {"menu\x04Open", "Öffnen"}});
    MessageTable table;
    ASSERT_TRUE(ParseMoImage(image.data(), image.size(), table));
    EXPECT_EQ(table.at("file"), "Datei");
    EXPECT_EQ(table.at("menu\x04Open"), "Öffnen");
}

TEST(MoImage, DamagedImagesNeverCrash)
{
    std::vector<unsigned char> good = MoImage({{"", "charset=UTF-8"}, {"Open", "Öffnen"}, {"Save", "Speichern"}});
    // Tries every prefix, from no bytes up to the complete image. The results are ignored, because
    // the test only asks that parsing returns.
    for (size_t length = 0; length <= good.size(); ++length) {
        MessageTable table;
        ParseMoImage(good.data(), length, table);
    }
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        std::vector<unsigned char> damaged = good;
        for (int flips = 0; flips < 4; ++flips) {
            damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
        }
        MessageTable table;
        ParseMoImage(damaged.data(), damaged.size(), table);
    }
}

TEST(MessageCatalog, NewerCatalogAnswersFirstAndOlderForTheRest)
{
    LanguageGuard guard;
    SetLanguage("de_DE");
    std::vector<unsigned char> older = MoImage({{"Open", "Öffnen (alt)"}, {"Save", "Speichern (alt)"}});
    std::vector<unsigned char> newer = MoImage({{"Open", "Öffnen (neu)"}, {"Save", ""}});
    // "de-de" normalizes to de_DE, so both catalogs belong to one language and the one added later
    // is asked first.
    ASSERT_TRUE(MessageCatalog::addCatalogData("test-order", "de-de", older.data(), older.size()));
    ASSERT_TRUE(MessageCatalog::addCatalogData("test-order", "de_DE", newer.data(), newer.size()));
    EXPECT_STREQ(MessageCatalog::translate("test-order", "Open"), "Öffnen (neu)");
    // The newer catalog's empty translation was skipped on reading, so the older one still
    // answers.
    EXPECT_STREQ(MessageCatalog::translate("test-order", "Save"), "Speichern (alt)");
    std::vector<unsigned char> broken = MoImage({{"Open", "kaputt"}});
    // Spoils the magic number. The refused image must not displace the catalogs already added.
    broken[0] = 0;
    EXPECT_FALSE(MessageCatalog::addCatalogData("test-order", "de_DE", broken.data(), broken.size()));
    EXPECT_STREQ(MessageCatalog::translate("test-order", "Open"), "Öffnen (neu)");
    MessageCatalog::setDefaultDomain("test-order");
    EXPECT_STREQ(MessageCatalog::translateDefault("Open"), "Öffnen (neu)");
    // The default domain is shared by the whole process and LanguageGuard does not restore it, so
    // it is reset here.
    MessageCatalog::setDefaultDomain("");
}

TEST(MessageCatalog, LoadsTheBaseAndTheFullLanguageFromFiles)
{
    LanguageGuard guard;
    SetLanguage("de_AT");
    std::filesystem::path folder = std::filesystem::path(TOVIX_BUILD_DIR) / "test-catalogs";
    // Clears what an aborted earlier run may have left behind.
    std::filesystem::remove_all(folder);
    auto write = [&folder](const std::string& language, const std::vector<unsigned char>& image) {
        std::filesystem::path dir = folder / language / "LC_MESSAGES";
        std::filesystem::create_directories(dir);
        // The stream closes when the lambda returns, so the file is complete before loadDomain
        // reads it.
        std::ofstream file(dir / "test-files.mo", std::ios::binary);
        file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    };
    write("de", MoImage({{"Drive", "Laufwerk"}, {"Home", "Persönlicher Ordner"}}));
    write("de_AT", MoImage({{"Home", "Daheim"}}));
    EXPECT_TRUE(MessageCatalog::loadDomain("test-files", folder.string()));
    // Both files have "Home" and the full language wins; "Drive" is only in the base file and is
    // found there.
    EXPECT_STREQ(MessageCatalog::translate("test-files", "Home"), "Daheim");
    EXPECT_STREQ(MessageCatalog::translate("test-files", "Drive"), "Laufwerk");
    EXPECT_FALSE(MessageCatalog::loadDomain("test-missing", folder.string()));
    EXPECT_FALSE(MessageCatalog::addCatalogFile("test-files", "de", (folder / "nicht-da.mo").string()));
    // A file that is no catalog at all.
    std::ofstream((folder / "random.mo").string()) << "kein Katalog";
    EXPECT_FALSE(MessageCatalog::addCatalogFile("test-files", "de", (folder / "random.mo").string()));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace zumbra
