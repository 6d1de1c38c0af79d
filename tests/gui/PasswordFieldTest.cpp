// A typed password leaves no copy in the process's memory once its field is cleared, as the password
// prompt clears it as soon as the key is derived: no undo step, layout copy or outgrown buffer keeps it.
#include "gui/GuiTextCtrl.h"
#include "gui/WidgetTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace zumbra::test {
namespace {

constexpr size_t kPasswordLength = 64;
// Freed blocks begin with the allocator's own pointers; the middle of the password survives there.
constexpr size_t kProbeFrom = 24;
constexpr size_t kProbeLength = 24;

// The password's characters are computed, never stored, so the search finds only what the field left.
char PasswordCharacter(size_t i)
{
    return char('a' + (i * 7 + 3) % 26 + (i % 3 == 0 ? 'A' - 'a' : 0));
}

// Whether the probe of the password is anywhere in the process's writable memory.
bool MemoryHoldsThePassword()
{
    std::ifstream maps("/proc/self/maps");
    const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0) {
        ADD_FAILURE() << "/proc/self/mem not readable";
        return false;
    }
    std::vector<unsigned char> block(size_t(1) << 20);
    bool found = false;
    for (std::string line; !found && std::getline(maps, line);) {
        unsigned long from = 0;
        unsigned long to = 0;
        char permissions[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &from, &to, permissions) != 3 || permissions[0] != 'r' ||
            permissions[1] != 'w' || line.find("[vvar") != std::string::npos) {
            continue;
        }
        // Blocks overlap by the probe's length so that a copy across their border is found too.
        for (unsigned long at = from; !found && at < to; at += block.size() - kProbeLength) {
            const size_t wanted = size_t(std::min<unsigned long>(block.size(), to - at));
            const ssize_t got = pread(memory, block.data(), wanted, off_t(at));
            if (got < ssize_t(kProbeLength)) {
                break;
            }
            for (size_t i = 0; !found && i + kProbeLength <= size_t(got); ++i) {
                size_t matched = 0;
                while (matched < kProbeLength && block[i + matched] == PasswordCharacter(kProbeFrom + matched)) {
                    ++matched;
                }
                found = matched == kProbeLength;
            }
            if (size_t(got) < wanted) {
                break;
            }
        }
    }
    close(memory);
    return found;
}

TEST_F(WidgetTest, AClearedPasswordFieldLeavesNoCopyOfThePassword)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "Der Adressprüfer reserviert Terabytes, die die Suche lesen müsste";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "Der Adressprüfer reserviert Terabytes, die die Suche lesen müsste";
#endif
#endif
    auto* field = add(new GuiTextCtrl(nullptr, 7, 20, 40, 300, 24, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace,
                                      GuiTextCtrl::kPassword));
    click(field->x + 2, field->y + 2);
    for (size_t i = 0; i < kPasswordLength; ++i) {
        typeText(std::string(1, PasswordCharacter(i)));
    }
    ASSERT_EQ(field->text.size(), kPasswordLength);
    ASSERT_TRUE(MemoryHoldsThePassword()) << "the search does not find the field's own text";
    field->setText("");
    EXPECT_FALSE(MemoryHoldsThePassword());
}

} // namespace
} // namespace zumbra::test
