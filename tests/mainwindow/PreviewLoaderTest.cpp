// Big documents in the preview, driven through the real list: a table of thousands of rows and a text of
// tens of thousands of line breaks (each above a megabyte stored) are prepared off the frame, the window answers
// meanwhile, a document chosen while one is prepared is shown at once and not replaced by the late one, and the big one
// arrives complete.
#include "ObjectsFixture.h"

#include "gui/GuiLabel.h"
#include "model/KbdDocument.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <string>

namespace tovix::test {

using namespace zumbra;

class PreviewLoaderTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        KbdDocument table;
        table.title = "Große Tabelle";
        RtBlock block;
        block.type = RtBlock::kTable;
        block.rows.resize(kRows);
        for (RtTableRow& row : block.rows) {
            row.cells.resize(kColumns);
        }
        table.body.blocks.push_back(std::move(block));
        KbdDocument breaks;
        breaks.title = "Viele Zeilen";
        RtBlock paragraph;
        paragraph.runs.resize(kLineBreaks);
        for (RtRun& run : paragraph.runs) {
            run.type = RtRun::kLineBreak;
        }
        breaks.body.blocks.push_back(std::move(paragraph));
        std::string error;
        std::string id;
        ASSERT_TRUE(window->database()->createDocument(table, id, error)) << error;
        ASSERT_TRUE(window->database()->createDocument(breaks, id, error)) << error;
        window->refreshList();
        pump();
    }

    RichTextEditor* previewEditor() const { return dynamic_cast<RichTextEditor*>(named("preview")); }
    bool waitForPreview()
    {
        return pumpUntil([this] { return !window->previewPreparing() && previewEditor(); });
    }

    static constexpr int kRows = 2000;
    static constexpr int kColumns = 64;
    static constexpr int kLineBreaks = 60000;
};

TEST_F(PreviewLoaderTest, ABigTableIsPreparedOffTheFrameAndADocumentChosenMeanwhileIsShownAtOnce)
{
    selectDocument("Große Tabelle");
    // The frame that handled the click came back without the table: it is prepared on the loader's thread.
    EXPECT_EQ(previewEditor(), nullptr);
    ASSERT_NE(named("preview_loading"), nullptr);
    EXPECT_NE(labelText("preview_loading").find("Große Tabelle"), std::string::npos) << labelText("preview_loading");

    selectDocument("Antwort");
    ASSERT_NE(previewEditor(), nullptr) << "a short document chosen meanwhile is shown in the same frame";
    EXPECT_EQ(labelText("preview_title"), "Antwort");
    EXPECT_TRUE(pumpUntil([this] { return !window->previewPreparing(); }));
    pump();
    EXPECT_EQ(labelText("preview_title"), "Antwort") << "the table that came late does not replace it";

    selectDocument("Große Tabelle");
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(labelText("preview_title"), "Große Tabelle");
    RichTextEditor* editor = previewEditor();
    ASSERT_EQ(editor->document.paragraphCount(), 1u);
    EXPECT_EQ(editor->document.paragraph(0).description,
              "Tabelle: " + std::to_string(kRows) + " Zeilen, " + std::to_string(kColumns) + " Spalten");
    EXPECT_EQ(named("preview_loading"), nullptr);
}

// Two big documents chosen one after the other: the second is prepared after the first and shown.
TEST_F(PreviewLoaderTest, TheLastOfTwoBigDocumentsChosenIsShownWithAllItsLineBreaks)
{
    selectDocument("Große Tabelle");
    selectDocument("Viele Zeilen");
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(labelText("preview_title"), "Viele Zeilen");
    RichTextEditor* editor = previewEditor();
    ASSERT_EQ(editor->document.paragraphCount(), 1u);
    EXPECT_EQ(editor->document.paragraph(0).text(), std::string(kLineBreaks, '\n'));
}

} // namespace tovix::test
