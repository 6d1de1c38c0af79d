// SHA-256: published digests, incremental use, misuse, files and blob references.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ScratchFolder.h"
#include "core/Sha256.h"

namespace {
// The digest of zero bytes, expected for the empty string and for the empty file alike.
const char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
}

TEST(Sha256, PublishedVectors)
{
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(""), kEmptyDigest);
    // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length
    // (56 + 1 + 8 = 65), so the padding runs into a second block.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecesGiveTheSameDigest)
{
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha256 digest;
    // The 56 bytes go in as 5, 0 and 51; the empty piece in the middle must change nothing.
    digest.update(text.data(), 5);
    digest.update(text.data() + 5, 0);
    digest.update(text.data() + 5, text.size() - 5);
    EXPECT_EQ(digest.finishHex(), Sha256Hex(text));
}

TEST(Sha256, RefusesUseAfterFinish)
{
    Sha256 digest;
    // Finishing ends the object's use. Even an update of zero bytes throws afterwards, so a
    // misplaced call shows up whatever its length.
    digest.finishHex();
    EXPECT_THROW(digest.finishHex(), std::logic_error);
    EXPECT_THROW(digest.update("x", 0), std::logic_error);
    EXPECT_THROW(digest.update("x", 1), std::logic_error);
}

TEST(Sha256, Files)
{
    ScratchFolder folder;
    std::string hex = "vorher";
    std::string error;
    EXPECT_TRUE(Sha256File(folder.write("leer", ""), hex, error));
    EXPECT_EQ(hex, kEmptyDigest);

    // Larger than one read piece, so the pieces are joined correctly.
    const std::string big(200000, 'x');
    EXPECT_TRUE(Sha256File(folder.write("gross", big), hex, error));
    EXPECT_EQ(hex, Sha256Hex(big));

    // Set again to a known text, because both failures below must leave the caller's digest alone
    // and report only through the error.
    hex = "vorher";
    const std::string missing = folder.path("fehlt");
    EXPECT_FALSE(Sha256File(missing, hex, error));
    EXPECT_EQ(error, "nicht lesbar: " + missing);
    EXPECT_EQ(hex, "vorher");

    // A folder gets a message of its own, distinct from the one for a file that is missing.
    EXPECT_FALSE(Sha256File(folder.path(), hex, error));
    EXPECT_EQ(error, folder.path() + ": keine gewöhnliche Datei (FIFO, Gerät oder Ordner)");
    EXPECT_EQ(hex, "vorher");
}

TEST(Sha256, BlobReferences)
{
    const std::string digits(64, 'a');
    struct Case
    {
        std::string text;
        bool ok;
    };
    // Valid is the lower-case prefix followed by exactly 64 lower-case hex digits. The refused
    // texts miss that by one step each: 63 or 65 digits, capitals in the digits or the prefix, or
    // a final "g".
    const Case cases[] = {
        {"sha256:" + Sha256Hex("x"), true},
        {"sha256:" + digits, true},
        {"sha256:" + digits.substr(1), false},
        {"sha256:" + digits + "a", false},
        {"sha256:" + std::string(64, 'A'), false},
        {"SHA256:" + digits, false},
        {"sha256:" + std::string(63, 'a') + "g", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsBlobReference(c.text), c.ok);
    }
}
