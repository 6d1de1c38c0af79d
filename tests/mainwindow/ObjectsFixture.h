// A base for the preview, link and attachment tests, built once and copied for every test: a report
// with tags, a web link, an image and three attachments (one with a hostile stored name, one a
// script), an answer to it, a document without title, two written by another ID (unread here), one encrypted
// for the own ID with an attachment, a form and a document in the trash. The window runs as a test run: nothing is
// handed to the system, and the temporary folder is the test's own.
#pragma once

#include "MainWindowFixture.h"

#include <map>
#include <string>

namespace zumbra {
class GuiTreeListCtrl;
}

namespace tovix::test {

class ObjectsTest : public MainWindowTest
{
public:
    static void SetUpTestSuite();

protected:
    void SetUp() override;
    // Extra lines for the settings file's [Documents] section.
    virtual std::string documentSettings() const { return "PreviewMarksReadAfter=0\n"; }

    zumbra::GuiTreeListCtrl* list() const;
    // Selects the document's row as a click would, with the list's notification.
    void selectDocument(const std::string& title);
    std::string labelText(const std::string& name) const;
    std::string status() const;
    bool loggedStartingWith(const std::string& start) const;
    // The object JSON of the stored block with this file name in the report.
    static std::string objectOf(const std::string& fileName);
    // A PNG of sky over ground in this size, made through a file in the folder.
    static std::string PictureBytes(int width, int height, const std::string& folder);

    static std::map<std::string, std::string> ids;
    static std::map<std::string, std::string> objects;
    std::string temporaryFolder;
};

} // namespace tovix::test
