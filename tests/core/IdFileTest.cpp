// The ID file: exact layout, round trips, the safe way it is written, and the refusal of every kind of
// damaged or foreign file with its message.
#include "IdentityTestSupport.h"
#include "ScratchFolder.h"

#include "core/Base64.h"
#include "core/IdFile.h"
#include "core/Identity.h"

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Builds the same identity on every run: the seed bytes are 3, 8, 13 and so on up to 158, and the
// creation time is set by hand. It reports with EXPECT because ASSERT cannot be used in a function
// that returns a value.
Identity FixedIdentity()
{
    std::string seed;
    for (int i = 0; i < 32; ++i) {
        seed.push_back(static_cast<char>(i * 5 + 3));
    }
    Identity identity;
    std::string error;
    EXPECT_TRUE(Identity::fromPrivateKey("Jürgen", seed, identity, error)) << error;
    identity.createdAt = "2026-12-11T10:00:00.000Z";
    return identity;
}

} // namespace

TEST(IdFile, LayoutOfAnUnprotectedId)
{
    ScratchFolder folder;
    const Identity identity = FixedIdentity();
    std::string error;
    ASSERT_TRUE(identity.writeFile(folder.path("a.id"), error)) << error;
    // Members stand in alphabetical order with an indent of two spaces and a final line break.
    // There is no "successions" member, since the list is empty. The comparison covers the whole
    // file, so a new member or another order fails here.
    const std::string expected = "{\n"
                                 "  \"created_at\": \"2026-12-11T10:00:00.000Z\",\n"
                                 "  \"format\": \"Tovix-ID\",\n"
                                 "  \"identity\": \"" +
                                 identity.id +
                                 "\",\n"
                                 "  \"name\": \"Jürgen\",\n"
                                 "  \"private_key\": {\n"
                                 "    \"key\": \"" +
                                 Base64Encode(identity.privateKey) +
                                 "\",\n"
                                 "    \"protection\": \"none\"\n"
                                 "  },\n"
                                 "  \"public_key\": \"" +
                                 Base64Encode(identity.publicKey) +
                                 "\",\n"
                                 "  \"version\": 1\n"
                                 "}\n";
    EXPECT_EQ(folder.read("a.id"), expected);
}

TEST(IdFile, LayoutOfAProtectedIdWithSuccession)
{
    ScratchFolder folder;
    Identity identity = FixedIdentity();
    const Identity old = NewIdentity("Alt");
    IdentitySuccession succession;
    std::string error;
    // The old identity makes the record in favour of the new one, and the result carries a
    // signature for each of the two. It has to be added to the new identity before writing,
    // because that is the file that keeps it.
    ASSERT_TRUE(old.makeSuccession(identity, succession, error)) << error;
    identity.successions.push_back(succession);
    ASSERT_TRUE(identity.setPassword("geheim", error, kCheapArgon2)) << error;
    ASSERT_TRUE(identity.writeFile(folder.path("a.id"), error)) << error;

    const std::string text = folder.read("a.id");
    // The identity in memory still has its clear private key after setPassword; the file must hold
    // only the encrypted form.
    EXPECT_EQ(text.find(Base64Encode(identity.privateKey)), std::string::npos);
    // The Argon2 parameters are stored beside the salt and nonce, because unlocking must derive
    // the same key again from the password. Changed parameters for new files therefore leave older
    // files readable.
    const std::string expectedProtection = "  \"private_key\": {\n"
                                           "    \"ciphertext\": \"" +
                                           Base64Encode(identity.ciphertext) +
                                           "\",\n"
                                           "    \"iterations\": 1,\n"
                                           "    \"lanes\": 1,\n"
                                           "    \"memcost\": 64,\n"
                                           "    \"nonce\": \"" +
                                           Base64Encode(identity.nonce) +
                                           "\",\n"
                                           "    \"protection\": \"argon2id-aes256gcm\",\n"
                                           "    \"salt\": \"" +
                                           Base64Encode(identity.salt) +
                                           "\"\n"
                                           "  },\n";
    EXPECT_NE(text.find(expectedProtection), std::string::npos) << text;
    // Keys and signatures are raw bytes and are written as Base64, while the record is text and
    // goes in as it is.
    const std::string expectedSuccession = "  \"successions\": [\n"
                                           "    {\n"
                                           "      \"created_at\": \"" +
                                           succession.createdAt +
                                           "\",\n"
                                           "      \"new_identity\": \"" +
                                           identity.id +
                                           "\",\n"
                                           "      \"old_identity\": \"" +
                                           old.id +
                                           "\",\n"
                                           "      \"old_name\": \"Alt\",\n"
                                           "      \"old_public_key\": \"" +
                                           Base64Encode(old.publicKey) +
                                           "\",\n"
                                           "      \"record\": \"" +
                                           succession.record +
                                           "\",\n"
                                           "      \"signature_new\": \"" +
                                           Base64Encode(succession.signatureNew) +
                                           "\",\n"
                                           "      \"signature_old\": \"" +
                                           Base64Encode(succession.signatureOld) +
                                           "\"\n"
                                           "    }\n"
                                           "  ],\n"
                                           "  \"version\": 1\n"
                                           "}\n";
    EXPECT_NE(text.find(expectedSuccession), std::string::npos) << text;
}

TEST(IdFile, RoundTrips)
{
    ScratchFolder folder;
    std::string error;
    const Identity plain = NewIdentity("Anna");
    ASSERT_TRUE(plain.writeFile(folder.path("plain.id"), error)) << error;
    Identity read;
    ASSERT_TRUE(Identity::readFile(folder.path("plain.id"), read, error)) << error;
    EXPECT_EQ(read.id, plain.id);
    EXPECT_EQ(read.name, plain.name);
    EXPECT_EQ(read.createdAt, plain.createdAt);
    EXPECT_EQ(read.publicKey, plain.publicKey);
    EXPECT_EQ(read.privateKey, plain.privateKey);
    EXPECT_FALSE(read.isProtected);

    Identity protectedId = NewIdentity("Bert");
    ASSERT_TRUE(protectedId.setPassword("geheim", error, kCheapArgon2)) << error;
    ASSERT_TRUE(protectedId.writeFile(folder.path("protected.id"), error)) << error;
    Identity locked;
    ASSERT_TRUE(Identity::readFile(folder.path("protected.id"), locked, error)) << error;
    EXPECT_TRUE(locked.isProtected);
    // Reading a protected file needs no password, but it yields only the envelope; the private key
    // is there after unlock has succeeded.
    EXPECT_FALSE(locked.isUnlocked());
    EXPECT_EQ(locked.argon2, kCheapArgon2);
    EXPECT_EQ(locked.salt, protectedId.salt);
    EXPECT_EQ(locked.nonce, protectedId.nonce);
    EXPECT_EQ(locked.ciphertext, protectedId.ciphertext);
    ASSERT_TRUE(locked.unlock("geheim", error)) << error;
    EXPECT_EQ(locked.privateKey, protectedId.privateKey);

    // A locked, protected ID writes its envelope back unchanged.
    locked.lock();
    // No password is needed for this, as salt, nonce and ciphertext are still held. A fresh
    // encryption would show up as different bytes in the comparison that follows.
    ASSERT_TRUE(locked.writeFile(folder.path("again.id"), error)) << error;
    EXPECT_EQ(folder.read("again.id"), folder.read("protected.id"));
}

TEST(IdFile, WriteRefusals)
{
    ScratchFolder folder;
    std::string error;
    EXPECT_FALSE(Identity().writeFile(folder.path("x.id"), error));
    EXPECT_EQ(error, "keine Identität");
    Identity locked = NewIdentity("Anna");
    // Locking an ID without a password drops its clear key, and there is no ciphertext to write in
    // its place. Writing must refuse, or the file would hold an ID that can never sign again.
    locked.lock();
    EXPECT_FALSE(locked.writeFile(folder.path("x.id"), error));
    EXPECT_EQ(error, "privater Schlüssel fehlt");
    EXPECT_FALSE(std::filesystem::exists(folder.path("x.id")));

    const std::string missingFolder = folder.path("fehlt/x.id");
    EXPECT_FALSE(NewIdentity("Anna").writeFile(missingFolder, error));
    // The message names the ".tmp" path because the content goes to a temporary file first, and
    // that is the step that fails when the folder is missing.
    EXPECT_EQ(error, "ID-Datei nicht schreibbar: " + missingFolder + ".tmp");

    // With a folder at the target, the temporary file can be written but not moved into place. The
    // error then names the target itself, and the temporary file must be gone afterwards.
    std::filesystem::create_directory(folder.path("ordner.id"));
    EXPECT_FALSE(NewIdentity("Anna").writeFile(folder.path("ordner.id"), error));
    EXPECT_EQ(error, "ID-Datei nicht geschrieben: " + folder.path("ordner.id"));
    EXPECT_FALSE(std::filesystem::exists(folder.path("ordner.id.tmp")));
}

TEST(IdFile, WrittenOnlyForTheOwnerAndNeverThroughALink)
{
    ScratchFolder folder;
    const std::string path = folder.path("a.id");
    const std::string elsewhere = folder.write("anderswo.txt", "bleibt");
    // A link waits at the temporary name. If the writer opened that name and followed the link,
    // the private key would land in the other file and overwrite its text.
    std::filesystem::create_symlink(elsewhere, path + ".tmp");
    folder.write("a.id", "alter Inhalt");
    // The old file is readable by everyone. The new one must not inherit that mode, so it has to
    // end at 0600 although a file was already there.
    chmod(path.c_str(), 0644);

    const Identity identity = NewIdentity("Anna");
    std::string error;
    ASSERT_TRUE(identity.writeFile(path, error)) << error;
    EXPECT_EQ(folder.read("anderswo.txt"), "bleibt");
    // symlink_status looks at the name itself. A plain exists would follow the link and could
    // report false for a link left behind with a missing target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
    struct stat status = {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The mask removes the file type bits and keeps the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    Identity read;
    EXPECT_TRUE(Identity::readFile(path, read, error)) << error;
    EXPECT_EQ(read.id, identity.id);
}

TEST(IdFile, SizeLimit)
{
    ScratchFolder folder;
    const Identity identity = NewIdentity("Anna");
    std::string error;
    ASSERT_TRUE(identity.writeFile(folder.path("a.id"), error)) << error;
    std::string text = folder.read("a.id");
    // The text ends in a brace and a line break, so this position is just before the closing
    // brace. JSON ignores spaces there, and the padding brings the file to exactly 65536 bytes
    // while it stays valid.
    text.insert(text.size() - 2, static_cast<std::size_t>(kIdFileMaxSize) - text.size(), ' ');
    ASSERT_EQ(text.size(), 65536u);
    folder.write("limit.id", text);
    Identity read;
    EXPECT_TRUE(Identity::readFile(folder.path("limit.id"), read, error)) << error;
    // One trailing space is still valid JSON, so only the size can be the reason for this refusal.
    folder.write("over.id", text + " ");
    EXPECT_FALSE(Identity::readFile(folder.path("over.id"), read, error));
    EXPECT_EQ(error, "ID-Datei zu groß: " + folder.path("over.id"));

    EXPECT_FALSE(Identity::readFile(folder.path("fehlt.id"), read, error));
    EXPECT_EQ(error, "ID-Datei nicht gefunden: " + folder.path("fehlt.id"));
    // Without an argument the path is the scratch folder itself.
    EXPECT_FALSE(Identity::readFile(folder.path(), read, error));
    EXPECT_EQ(error, "ID-Datei ist keine gewöhnliche Datei (FIFO, Gerät oder Ordner): " + folder.path());
}

TEST(IdFile, DamagedFilesAreRefusedWithTheirReason)
{
    ScratchFolder folder;
    Identity plain = NewIdentity("Anna");
    Identity protectedId = NewIdentity("Bert");
    const Identity stranger = NewIdentity("Fremd");
    std::string error;
    ASSERT_TRUE(protectedId.setPassword("geheim", error, kCheapArgon2)) << error;
    ASSERT_TRUE(plain.writeFile(folder.path("plain.id"), error)) << error;
    ASSERT_TRUE(protectedId.writeFile(folder.path("protected.id"), error)) << error;
    // Each case changes a copy of one of these two parsed files, so everything apart from the
    // change is known to be valid.
    const json plainJson = json::parse(folder.read("plain.id"));
    const json protectedJson = json::parse(folder.read("protected.id"));

    struct Case
    {
        const char* what;
        bool fromProtected;
        std::function<void(json&)> change;
        std::string message; // after the "ID-Datei <path>: " prefix
    };
    // The same identity in capital letters: the stored text must equal the one derived from the
    // public key exactly, not merely without regard to case. The cast to unsigned char is required
    // because toupper is undefined for negative values.
    const std::string upperId = [&] {
        std::string id = plain.id;
        for (char& c : id) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return id;
    }();
    // Several values would slip through a careless conversion. 4294967296 + 64 becomes an
    // acceptable 64 when cut to 32 bits, and 1.5 iterations would become 1. Version 1.0 is refused
    // although it equals 1, because the number must be an integer. The 47-byte ciphertext is one
    // short of a 32-byte key with its 16-byte tag. Wrong types and missing members show the JSON
    // library's own message after the path.
    const std::vector<Case> cases = {
        {"other format", false, [](json& j) { j["format"] = "Tovix-Cache"; }, "keine ID-Datei von Tovix"},
        {"no format", false, [](json& j) { j.erase("format"); }, "keine ID-Datei von Tovix"},
        {"array root", false, [](json& j) { j = json::array({1}); }, "keine ID-Datei von Tovix"},
        {"version 2", false, [](json& j) { j["version"] = 2; }, "Version 2 wird nicht unterstützt"},
        {"version text", false, [](json& j) { j["version"] = "1"; }, "Version \"1\" wird nicht unterstützt"},
        {"version 1.0", false, [](json& j) { j["version"] = 1.0; }, "Version 1.0 wird nicht unterstützt"},
        {"no version", false, [](json& j) { j.erase("version"); },
         "[json.exception.out_of_range.403] key 'version' not found"},
        {"name a number", false, [](json& j) { j["name"] = 5; },
         "[json.exception.type_error.302] type must be string, but is number"},
        {"short public key", false, [](json& j) { j["public_key"] = Base64Encode(std::string(31, 'k')); },
         "öffentlicher Schlüssel ungültig"},
        {"public key no Base64", false, [](json& j) { j["public_key"] = "kein Base64"; },
         "öffentlicher Schlüssel ungültig"},
        {"identity in capitals", false, [&](json& j) { j["identity"] = upperId; },
         "Identität passt nicht zum Schlüssel"},
        {"key cut", false,
         [](json& j) {
             // Dropping the first character shifts the rest out of their groups of four. The
             // reader reports this as a key that does not match the public one, the same message
             // as for a valid key of another ID.
             std::string key = j["private_key"]["key"];
             j["private_key"]["key"] = key.substr(1);
         },
         "privater Schlüssel passt nicht zum öffentlichen"},
        {"key of another ID", false, [&](json& j) { j["private_key"]["key"] = Base64Encode(stranger.privateKey); },
         "privater Schlüssel passt nicht zum öffentlichen"},
        {"unknown protection", false, [](json& j) { j["private_key"]["protection"] = "rot13"; },
         "unbekannter Schutz \"rot13\""},
        {"memcost 7 with one lane", true,
         [](json& j) {
             // Argon2 needs at least 8 KiB of memory for each lane, so 7 with one lane is just
             // below the limit.
             j["private_key"]["memcost"] = 7;
             j["private_key"]["lanes"] = 1;
         },
         "Werte für Argon2 außerhalb der Grenzen"},
        {"65 lanes", true, [](json& j) { j["private_key"]["lanes"] = 65; }, "Werte für Argon2 außerhalb der Grenzen"},
        {"negative memcost", true, [](json& j) { j["private_key"]["memcost"] = -64; },
         "Werte für Argon2 außerhalb der Grenzen"},
        {"memcost past 32 bits", true, [](json& j) { j["private_key"]["memcost"] = 4294967296ULL + 64; },
         "Werte für Argon2 außerhalb der Grenzen"},
        {"fractional iterations", true, [](json& j) { j["private_key"]["iterations"] = 1.5; },
         "Werte für Argon2 außerhalb der Grenzen"},
        {"memcost as text", true, [](json& j) { j["private_key"]["memcost"] = "64"; },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"short salt", true, [](json& j) { j["private_key"]["salt"] = Base64Encode(std::string(15, 's')); },
         "verschlüsselter Schlüssel ungültig"},
        {"short ciphertext", true, [](json& j) { j["private_key"]["ciphertext"] = Base64Encode(std::string(47, 'c')); },
         "verschlüsselter Schlüssel ungültig"},
        {"succession not Base64", false,
         [&](json& j) {
             // All members are present and are strings, so neither a missing key nor a wrong type
             // can be the cause; the refusal has to come from the values, such as the public key
             // that is no Base64.
             j["successions"] = json::array({json{{"record", "r"},
                                                  {"old_identity", stranger.id},
                                                  {"old_name", "Fremd"},
                                                  {"new_identity", plain.id},
                                                  {"created_at", "t"},
                                                  {"old_public_key", "???"},
                                                  {"signature_old", ""},
                                                  {"signature_new", ""}}});
         },
         "Übergang ungültig"},
        {"succession member missing", false,
         [&](json& j) {
             // Only the record is given, and the error names the old identity, which shows which
             // member is looked up next.
             j["successions"] = json::array({json{{"record", "r"}}});
         },
         "[json.exception.out_of_range.403] key 'old_identity' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that changes do not add up.
        json changed = c.fromProtected ? protectedJson : plainJson;
        c.change(changed);
        const std::string path = folder.write("changed.id", changed.dump(2) + "\n");
        // Starts as another valid identity. A failed read must leave it alone, so a caller never
        // ends up with half of a damaged file mixed into its current ID.
        Identity read = stranger;
        EXPECT_FALSE(Identity::readFile(path, read, error));
        EXPECT_EQ(error, "ID-Datei " + path + ": " + c.message);
        EXPECT_EQ(read.id, stranger.id); // untouched
    }

    const std::string notJson = folder.write("kaputt.id", "{ \"format\": ");
    Identity read;
    EXPECT_FALSE(Identity::readFile(notJson, read, error));
    // Only the beginning is compared, since the rest of the parser's message is the library's own
    // wording.
    EXPECT_EQ(error.rfind("ID-Datei " + notJson + ": kein gültiges JSON: [json.exception.parse_error.101]", 0), 0u)
        << error;
}

// Found by fuzzing: the reader copied the successions list, and the copy recursed once per level of
// nesting, so arrays nested about 30,000 deep (well within the 64 KiB limit) overflowed the stack.
TEST(IdFile, DeeplyNestedSuccessionsAreRefusedNotACrash)
{
    ScratchFolder folder;
    const Identity identity = NewIdentity("Anna");
    std::string error;
    ASSERT_TRUE(identity.writeFile(folder.path("a.id"), error)) << error;
    std::string text = folder.read("a.id");
    // Each level costs two characters, an opening and a closing bracket. The 32 bytes held back
    // cover the 15 characters of the member name with its comma, quotes and colon. A file of 300
    // bytes would give (65536 - 300 - 32) / 2 = 32602 levels.
    const std::size_t depth = (static_cast<std::size_t>(kIdFileMaxSize) - text.size() - 32) / 2;
    // The last brace closes the root object, so the new member becomes the last one in it.
    text.insert(text.rfind('}'), ",\"successions\":" + std::string(depth, '[') + std::string(depth, ']'));
    ASSERT_LE(text.size(), static_cast<std::size_t>(kIdFileMaxSize));
    const std::string path = folder.write("tief.id", text);
    Identity read;
    EXPECT_FALSE(Identity::readFile(path, read, error));
    // The depth limit of 512 is what stops this file, not its size, which the check above keeps
    // within the limit.
    EXPECT_EQ(error, "ID-Datei " + path + ": kein gültiges JSON: tiefer als 512 Ebenen verschachtelt");
    EXPECT_TRUE(read.id.empty());
}

TEST(IdFile, EmptySuccessionListReadsLikeNone)
{
    ScratchFolder folder;
    const Identity identity = NewIdentity("Anna");
    std::string error;
    ASSERT_TRUE(identity.writeFile(folder.path("a.id"), error)) << error;
    EXPECT_EQ(folder.read("a.id").find("successions"), std::string::npos);
    json withEmpty = json::parse(folder.read("a.id"));
    // Put in by hand, because the writer leaves out an empty list, as the check above shows.
    withEmpty["successions"] = json::array();
    folder.write("b.id", withEmpty.dump(2) + "\n");
    Identity read;
    ASSERT_TRUE(Identity::readFile(folder.path("b.id"), read, error)) << error;
    EXPECT_TRUE(read.successions.empty());
    EXPECT_EQ(read.id, identity.id);
}

TEST(IdFile, LoadOrCreate)
{
    ScratchFolder folder;
    const std::string path = folder.path("neu/tiefer/default.id");
    Identity first;
    bool created = false;
    std::string error;
    // Neither of the two folders exists yet; they are created along with the file.
    ASSERT_TRUE(Identity::loadOrCreate(path, "Carla", first, created, error)) << error;
    EXPECT_TRUE(created);
    EXPECT_EQ(first.name, "Carla");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    Identity second;
    // The name is used only when a new ID is made. On the second call the file exists, so the
    // stored name wins over "Anders", and the flag must change from true to false.
    ASSERT_TRUE(Identity::loadOrCreate(path, "Anders", second, created, error)) << error;
    EXPECT_FALSE(created);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.name, "Carla");

    // A regular file stands where a folder is needed, so creating the path fails, and no identity
    // may be returned that was not saved.
    const std::string blocker = folder.write("datei", "x");
    Identity none;
    EXPECT_FALSE(Identity::loadOrCreate(blocker + "/sub/a.id", "x", none, created, error));
    EXPECT_EQ(error, "Ordner nicht angelegt: " + blocker + "/sub");
    EXPECT_TRUE(none.id.empty());
}

// A clear private key that others may read is loaded (the user must not be locked out), with a
// warning that says how to mend it; a protected key or an owner-only file gives no warning.
TEST(IdFile, OpenClearKeyIsLoadedWithAWarning)
{
    ScratchFolder folder;
    const std::string path = folder.path("a.id");
    std::string error;
    const Identity clear = NewIdentity("Anna");
    ASSERT_TRUE(clear.writeFile(path, error)) << error;
    Identity locked = NewIdentity("Berta");
    ASSERT_TRUE(locked.setPassword("geheim", error, Argon2Params{64, 1, 1})) << error;
    ASSERT_TRUE(locked.writeFile(folder.path("b.id"), error)) << error;

    struct Case
    {
        const char* file;
        mode_t mode;
        bool warns;
    };
    // Access for the group (0660) or for others (0604) is enough for a warning on its own. Modes
    // 0600 and 0400 give the owner alone access. The protected file stays quiet at 0644, as it
    // contains no clear key.
    for (const Case& c : {Case{"a.id", 0644, true}, Case{"a.id", 0660, true}, Case{"a.id", 0604, true},
                          Case{"a.id", 0600, false}, Case{"a.id", 0400, false}, Case{"b.id", 0644, false}}) {
        // The mode appears in decimal in the trace, so 0644 shows as 420.
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.mode));
        const std::string file = folder.path(c.file);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        Identity read;
        ASSERT_TRUE(Identity::readFile(file, read, error)) << error;
        if (!c.warns) {
            EXPECT_TRUE(read.fileWarning.empty()) << read.fileWarning;
            continue;
        }
        EXPECT_NE(read.fileWarning.find(file), std::string::npos) << read.fileWarning;
        // The command has to contain the full path, so that the user can copy it as it stands.
        EXPECT_NE(read.fileWarning.find("chmod 600 " + file), std::string::npos) << read.fileWarning;
    }
}

// A link whose target is missing is the user's file gone astray: no new ID is written over the link
// or at the place it points to.
TEST(IdFile, DanglingLinkIsAnErrorNotANewId)
{
    ScratchFolder folder;
    const std::string link = folder.path("default.id");
    // Neither the target nor its folder exists, as with a drive that is not plugged in. A plain
    // existence check follows the link and says "missing", which must not be taken as leave to
    // create a new ID.
    std::filesystem::create_symlink(folder.path("usb/default.id"), link);
    Identity none;
    // Starts as true, so the check below proves that the call resets it even when it fails.
    bool created = true;
    std::string error;
    EXPECT_FALSE(Identity::loadOrCreate(link, "Anna", none, created, error));
    EXPECT_FALSE(created);
    EXPECT_EQ(error, "ID-Datei nicht gefunden: " + link + " (Verknüpfung auf eine fehlende Datei)");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The folder behind the link must not be created either, since that would leave a new ID where
    // the user's own file belongs.
    EXPECT_FALSE(std::filesystem::exists(folder.path("usb")));
    EXPECT_TRUE(none.id.empty());
}

// A FIFO, device or folder named as the ID file is refused at once instead of hanging the start, and
// the refusal says what it is.
TEST(IdFile, OnlyRegularFilesAreRead)
{
    ScratchFolder folder;
    const std::string fifo = folder.path("fifo.id");
    // Opening a FIFO for reading normally waits until someone writes to it, and /dev/zero never
    // reaches an end, so the file type has to be settled before any content is read.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder.path()}) {
        SCOPED_TRACE(path);
        Identity read;
        bool created = true;
        std::string error;
        EXPECT_FALSE(Identity::loadOrCreate(path, "Anna", read, created, error));
        EXPECT_EQ(error, "ID-Datei ist keine gewöhnliche Datei (FIFO, Gerät oder Ordner): " + path);
        EXPECT_FALSE(created);
    }
}

// A name with line breaks, control characters or direction overrides is cleaned when the file is
// read, so it cannot forge a log line.
TEST(IdFile, NameIsCleanedWhenRead)
{
    ScratchFolder folder;
    Identity identity = NewIdentity("Anna");
    // The text after the line break imitates a complete log line, and U+202E would turn the
    // direction of the text that follows it.
    identity.name = "Anna\n2026-01-01 00:00:00.000 INFO: ID geladen: Chef\u202E";
    std::string error;
    ASSERT_TRUE(identity.writeFile(folder.path("a.id"), error)) << error;
    Identity read;
    ASSERT_TRUE(Identity::readFile(folder.path("a.id"), read, error)) << error;
    // The line break becomes a space and the direction override disappears, while the rest of the
    // name is kept.
    EXPECT_EQ(read.name, "Anna 2026-01-01 00:00:00.000 INFO: ID geladen: Chef");
    // Cleaning the name leaves the ID as it was, so the file still matches its key.
    EXPECT_EQ(read.id, identity.id);
}

TEST(IdFile, PathFromTheSettings)
{
    struct Case
    {
        const char* settings;
        const char* configured;
        const char* expected;
    };
    // A relative path is resolved against the folder of the settings file, not the working folder,
    // and an empty one falls back to default.id there. An absolute path is taken as it is. Without
    // a settings file the result is empty even when an absolute path is configured, so callers
    // must expect an empty path.
    for (const Case& c : {Case{"/daten/tovix.ini", "", "/daten/default.id"},
                          Case{"/daten/tovix.ini", "ids/meine.id", "/daten/ids/meine.id"},
                          Case{"/daten/tovix.ini", "/anderswo/x.id", "/anderswo/x.id"}, Case{"", "", ""},
                          Case{"", "/anderswo/x.id", ""}}) {
        SCOPED_TRACE(std::string(c.settings) + " | " + c.configured);
        EXPECT_EQ(IdentityFilePath(c.settings, c.configured), c.expected);
    }
}
