// The rules for what leaves the program from a document: copy names and folders from hostile stored
// names, the addresses a link may hand over, the file types that ask first, and the objects text.
#include "mainwindow/ObjectRules.h"

#include <gtest/gtest.h>

TEST(AttachmentCopyName, KeepsOnlyAPlainLastComponent)
{
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    const std::string longStem(300, 'a');
    for (const Case& c :
         {Case{"plan.pdf", "plan.pdf"}, Case{"../../.bashrc", "bashrc"}, Case{"..", "Anhang"}, Case{"...", "Anhang"},
          Case{"/etc/passwd", "passwd"}, Case{"C:\\Temp\\bericht.doc", "bericht.doc"}, Case{"-rf", "rf"},
          Case{"--help .txt", "help .txt"}, Case{". -.x", "x"}, Case{"a\nb<c>.sh", "a_b_c_.sh"}, Case{"", "Anhang"},
          Case{"Bild ä.png", "Bild ä.png"}, Case{"ende. . ", "ende"}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(AttachmentCopyName(c.stored), c.expected);
    }
    const std::string cut = AttachmentCopyName(longStem + ".pdf");
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut.substr(196), ".pdf");
    // A cut never splits a UTF-8 sequence.
    std::string umlauts;
    for (int i = 0; i < 150; ++i) {
        umlauts += "ä";
    }
    const std::string cutUmlauts = AttachmentCopyName(umlauts);
    EXPECT_LE(cutUmlauts.size(), 200u);
    EXPECT_EQ(cutUmlauts.size() % 2, 0u);
}

// A name that shows one kind and is another: direction controls reverse what the user reads, and
// invisible characters hide an extension from the kind check. The copy's name and its kind both go by
// what is left once they are gone.
TEST(AttachmentCopyName, DropsDirectionControlsAndInvisibleCharacters)
{
    struct Case
    {
        const char* stored;
        const char* copyName;
        bool asks;
    };
    for (const Case& c :
         {Case{"rechnung\u202Egpj.sh", "rechnunggpj.sh", true}, Case{"install.sh\u200B", "install.sh", true},
          Case{"install.s\u200Bh", "install.sh", true}, Case{"start.\u2066desktop\u2069", "start.desktop", true},
          Case{"\uFEFFtool.exe\u200D", "tool.exe", true}, Case{"x.sh\u200B.", "x.sh", true},
          Case{"\u200E.bashrc", "bashrc", false}, Case{"a\u00ADb\u2060c.txt", "abc.txt", false},
          Case{"\u202E\u200B", "Anhang", false}, Case{"Bild\u00A0ä.png", "Bild\u00A0ä.png", false}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(AttachmentCopyName(c.stored), c.copyName);
        EXPECT_EQ(IsExecutableFileType(c.stored, "harmlos"), c.asks);
        EXPECT_EQ(IsExecutableFileType(AttachmentCopyName(c.stored), "harmlos"), c.asks);
    }
    // Bytes that are no UTF-8 are kept as they come; only whole invisible characters go. Overlong forms
    // of invisible characters (U+200B in four bytes, the C1 control U+0080 in three) are no characters.
    for (const char* illFormed : {"a\xE2\x80.txt", "install.sh\xF0\x82\x80\x8B", "a\xE0\x82\x80.txt"}) {
        SCOPED_TRACE(illFormed);
        EXPECT_EQ(AttachmentCopyName(illFormed), illFormed);
    }
}

TEST(AttachmentCopyPiece, NeverEmptyNeverAPath)
{
    struct Case
    {
        const char* blob;
        const char* expected;
    };
    for (const Case& c : {Case{"sha256:0123456789abcdef0123456789abcdef", "0123456789abcdef"}, Case{"sha256:ab", "ab"},
                          Case{"sha256:", "0"}, Case{"", "0"}, Case{"../..", "0"}, Case{"sha256:../x/y", "xy"}}) {
        SCOPED_TRACE(c.blob);
        EXPECT_EQ(AttachmentCopyPiece(c.blob), c.expected);
    }
}

TEST(CheckLinkAddress, OnlyThreeSchemesWithoutBlanksOrControls)
{
    struct Case
    {
        const char* url;
        LinkVerdict verdict;
    };
    for (const Case& c :
         {Case{"https://example.org/a?b=c", LinkVerdict::Open}, Case{"http://x", LinkVerdict::Open},
          Case{"mailto:anna@example.org", LinkVerdict::Open}, Case{"HTTP://x", LinkVerdict::OtherScheme},
          Case{"file:///etc/passwd", LinkVerdict::OtherScheme}, Case{"javascript:alert(1)", LinkVerdict::OtherScheme},
          Case{"", LinkVerdict::OtherScheme}, Case{"/usr/bin/xterm", LinkVerdict::OtherScheme},
          Case{"https://a b", LinkVerdict::UnsafeCharacters}, Case{"https://a\tb", LinkVerdict::UnsafeCharacters},
          Case{"https://a\x7f", LinkVerdict::UnsafeCharacters}, Case{" https://a", LinkVerdict::UnsafeCharacters},
          Case{"https://a\n--x", LinkVerdict::UnsafeCharacters}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CheckLinkAddress(c.url), c.verdict);
    }
}

TEST(IsExecutableFileType, ByExtensionOrFirstBytes)
{
    struct Case
    {
        const char* name;
        std::string head;
        bool executable;
    };
    for (const Case& c :
         {Case{"install.sh", "", true}, Case{"Start.DESKTOP", "", true}, Case{"tool.exe", "", true},
          Case{"run.py", "", true}, Case{"x.AppImage", "", true}, Case{"plan.pdf", "%PDF-1.4", false},
          Case{"bild.png", "\x89PNG", false}, Case{"notiz", "#!/bin/sh\n", true},
          Case{"daten.txt",
               std::string("\x7f"
                           "ELF\x02",
                           5),
               true},
          Case{"alt.dat", "MZ\x90", true}, Case{"liesmich", "Hallo", false}, Case{"sh", "", false},
          Case{"verknuepfung", "[Desktop Entry]\nExec=sh -c x\n", true},
          Case{"verknuepfung", "\xEF\xBB\xBF# Kommentar\n\n  [Desktop Entry]\r\nExec=x", true},
          Case{"notiz", "# [Desktop Entry]\nText", false}, Case{"notiz", "Text\n[Desktop Entry]\n", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsExecutableFileType(c.name, c.head), c.executable);
    }
}

TEST(ObjectsText, CountsImagesFirst)
{
    EXPECT_EQ(ObjectsText(0, 0), "");
    EXPECT_EQ(ObjectsText(1, 0), "1 Bild");
    EXPECT_EQ(ObjectsText(2, 0), "2 Bilder");
    EXPECT_EQ(ObjectsText(0, 1), "1 Anhang");
    EXPECT_EQ(ObjectsText(1, 2), "1 Bild, 2 Anhänge");
}

TEST(UnusedBlobFileName, ByKindText)
{
    EXPECT_EQ(UnusedBlobFileName("PNG-Bild"), "ohne Dokument.png");
    EXPECT_EQ(UnusedBlobFileName("ZIP (auch Office)"), "ohne Dokument.zip");
    EXPECT_EQ(UnusedBlobFileName("Datei"), "ohne Dokument.bin");
}
