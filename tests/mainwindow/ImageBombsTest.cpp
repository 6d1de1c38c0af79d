// Images that declare huge sizes, arriving in a signed document by replication from another Tovix
// process: the preview and the document window read each image's size from its header before
// decoding, render a drawing at the size it is shown at, and show a placeholder with the name and size
// for an image beyond the pixel budget instead of allocating gigabytes.
#include "ReplicationFixture.h"

#include "gui/GuiTreeListCtrl.h"
#include "gui/ImageHeader.h"
#include "model/Attachments.h"
#include "richtext/RichTextEditor.h"

namespace tovix::test {

using namespace zumbra;

namespace {

// 122 bytes that ask for 30000 × 30000 pixels.
const std::string kSvgBomb = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\">"
                             "<rect width=\"30000\" height=\"30000\" fill=\"red\"/></svg>";

// A PNG header of 20000 × 20000 pixels in RGBA with a stub of image data: the decoder would allocate
// 1.6 GB before it noticed the data is short.
std::string PngBomb()
{
    const unsigned char bytes[] = {
        0x89, 'P',  'N', 'G',  0x0d, 0x0a, 0x1a, 0x0a,                                     // signature
        0,    0,    0,   13,   'I',  'H',  'D',  'R',  0,    0,    0x4e, 0x20, 0,    0,    // IHDR
        0x4e, 0x20, 8,   6,    0,    0,    0,    0xe3, 0x70, 0x46, 0x39,                   //
        0,    0,    0,   12,   'I',  'D',  'A',  'T',  0x78, 0x9c, 0x63, 0x60, 0xa0, 0x3d, // first rows
        0,    0,    0,   0x64, 0,    1,    0x86, 0x64, 0x3c, 0x35,                         //
        0,    0,    0,   0,    'I',  'E',  'N',  'D',  0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

} // namespace

class ImageBombsTest : public ReplicationFixture
{
protected:
    // The peer's signed document with both images.
    void addBombs()
    {
        std::string error;
        auto peerKb = KnowledgeBase::open(peerFolder() + "/notizen.kb", peerId, error);
        ASSERT_TRUE(peerKb) << error;
        KbdDocument document;
        document.title = "Bilder";
        for (const auto& [name, data, mime] :
             {std::tuple{"bombe.svg", kSvgBomb, "image/svg+xml"}, std::tuple{"bombe.png", PngBomb(), "image/png"}}) {
            std::string blob;
            ASSERT_TRUE(peerKb->putBlob(data, blob, error)) << error;
            document.body.blocks.push_back(MakeImageBlock(blob, name, mime));
        }
        std::string uuid;
        ASSERT_TRUE(peerKb->createDocument(document, uuid, error)) << error;
    }

    static const RtImageEntry* imageNamed(RichTextEditor* editor, const std::string& fileName)
    {
        for (const auto& [json, entry] : editor->images) {
            if (json.find("\"" + fileName + "\"") != std::string::npos) {
                return &entry;
            }
        }
        return nullptr;
    }

    // Both images are shown: the drawing within the rendering box, the PNG as a small placeholder.
    void expectShownWithinBudget(RichTextEditor* editor)
    {
        ASSERT_NE(editor, nullptr);
        const RtImageEntry* drawing = imageNamed(editor, "bombe.svg");
        const RtImageEntry* png = imageNamed(editor, "bombe.png");
        ASSERT_NE(drawing, nullptr);
        ASSERT_NE(png, nullptr);
        EXPECT_TRUE(drawing->loaded);
        EXPECT_EQ(drawing->pixelWidth, kDrawingRenderSide);
        EXPECT_EQ(drawing->pixelHeight, kDrawingRenderSide);
        EXPECT_TRUE(png->loaded);
        EXPECT_LT(png->pixelWidth, 1000);
        EXPECT_LT(png->pixelHeight, 200);
    }
};

TEST_F(ImageBombsTest, HugeDeclaredSizesArrivingByReplicationAreNeverDecodedAtThatSize)
{
    addBombs();
    startBoth();
    rememberServerAs(peerId, "Server");
    ASSERT_TRUE(replicateByKey());
    ASSERT_TRUE(windowLists("Bilder")) << window->statusText();

    std::string documentId;
    for (const MainWindow::ListEntry& entry : window->listedEntries()) {
        if (entry.info.title == "Bilder") {
            documentId = entry.info.document_uuid;
        }
    }
    auto* list = static_cast<GuiTreeListCtrl*>(named("documents"));
    for (int i = 0; i < list->itemCount(); ++i) {
        if (list->item(i)->texts[0].rfind("Bilder", 0) == 0) {
            list->select(i, true);
        }
    }
    pump();
    expectShownWithinBudget(dynamic_cast<RichTextEditor*>(named("preview")));
    EXPECT_TRUE(logged("Bild bombe.png nicht angezeigt: zu groß zum Anzeigen (20000 × 20000 Pixel)"));

    window->openDocument(documentId);
    pump();
    ASSERT_FALSE(window->openDocuments().empty());
    const MainWindow::OpenDocument& opened = *window->openDocuments().back();
    expectShownWithinBudget(opened.editor);
    savePicture(opened.window, "image-bombs");
}

} // namespace tovix::test
