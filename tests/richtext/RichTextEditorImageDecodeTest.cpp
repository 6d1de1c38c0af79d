// Images whose decode the owner hands to the worker: the editor lays them out from their declared
// size at once, its frames go on (and ask for more) while the decode runs, and the image is drawn
// when it arrives; an editor closed while a decode runs leaves nothing behind.
#include "RichTextFixtures.h"

#include "gui/ImageDecodeQueue.h"
#include "gui/WidgetTestSupport.h"
#include "richtext/RichTextEditor.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace zumbra::test {
namespace {

using Clock = std::chrono::steady_clock;

class RichTextEditorImageDecodeTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(TOVIX_BUILD_DIR), 0);
        WidgetTest::SetUp();
    }

    // An editor outside the window (so that a test can close it), tall enough to show its three images,
    // which decode only once the gate opens; each decode counts itself.
    std::unique_ptr<RichTextEditor> makeEditor()
    {
        auto made = std::make_unique<RichTextEditor>(nullptr, -1, 20, 20, 560, 1600);
        made->onLoadImageLater = [this](const std::string&, RtImageLoad& load) {
            load.width = 800;
            load.height = 600;
            load.decode = [this, opened = gate] {
                opened.wait_for(std::chrono::seconds(10));
                ++decoded;
                return SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
            };
            return true;
        };
        made->setDocument(RtDocument({Para("davor"), ObjectBlock(Image("a.png").object),
                                      Para({Text("innen "), Image("b.png")}), ObjectBlock(Image("c.png").object)}));
        return made;
    }

    void waitForTheWorker()
    {
        const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
        while (ImageDecodeQueue::Pending() > 0 && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(ImageDecodeQueue::Pending(), 0u);
    }

    std::promise<void> opener;
    std::shared_future<void> gate = opener.get_future().share();
    std::atomic<int> decoded{0};
};

TEST_F(RichTextEditorImageDecodeTest, FramesGoOnUntilTheImagesArrive)
{
    std::unique_ptr<RichTextEditor> editor = makeEditor();
    SDL_Renderer* renderer = root()->renderer();
    for (int frame = 0; frame < 3; ++frame) {
        const Clock::time_point start = Clock::now();
        editor->dirty = false;
        editor->draw(renderer);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "a frame waited for a decode";
        EXPECT_TRUE(editor->dirty) << "the frames stop before the images are there";
    }
    // Laid out from the declared size, scaled to the text width, before any pixel is there.
    ASSERT_EQ(editor->images.size(), 3u);
    EXPECT_EQ(editor->blocks[1].lines[0].items[0].width, editor->textWidth());
    EXPECT_EQ(editor->blocks[1].lines[0].items[0].imageHeight, editor->textWidth() * 600 / 800);
    for (const auto& [json, entry] : editor->images) {
        EXPECT_NE(entry.decodeTicket, 0u);
        EXPECT_EQ(entry.texture, nullptr);
    }
    EXPECT_EQ(decoded, 0);
    opener.set_value();
    waitForTheWorker();
    editor->draw(renderer);
    EXPECT_EQ(decoded, 3);
    for (const auto& [json, entry] : editor->images) {
        EXPECT_EQ(entry.decodeTicket, 0u);
        EXPECT_NE(entry.texture, nullptr);
    }
    editor->dirty = false;
    editor->draw(renderer);
    EXPECT_FALSE(editor->dirty) << "the frames go on after every image arrived";
}

TEST_F(RichTextEditorImageDecodeTest, EditorClosedWhileDecodingLeavesNothingBehind)
{
    std::unique_ptr<RichTextEditor> editor = makeEditor();
    editor->draw(root()->renderer());
    ASSERT_GT(ImageDecodeQueue::Pending(), 0u);
    editor.reset();
    // The decodes end after their editor; their surfaces are freed (the leak check of the sanitizer
    // build sees any that is not).
    opener.set_value();
    waitForTheWorker();
}

} // namespace
} // namespace zumbra::test
