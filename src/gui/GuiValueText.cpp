// Value texts of widgets in the classic locale.
#include "gui/GuiValueText.h"

#include <locale>
#include <sstream>

namespace zumbra {

// The match is exact, so "True" or a "1" with a blank before it fails.
bool ParseBool(const std::string& text, bool& out)
{
    if (text == "1" || text == "true") {
        out = true;
        return true;
    }
    if (text == "0" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

bool ParseDouble(const std::string& text, double& out)
{
    if (text.empty()) {
        return false;
    }
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0;
    // Without noskipws the stream would skip leading blanks and accept them.
    stream >> std::noskipws >> value;
    // For "1.5x" the extraction succeeds and the x is left over, which peek finds. A number that
    // reaches the end of the text sets only the end-of-file state, so fail() stays false.
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof()) {
        return false;
    }
    out = value;
    return true;
}

std::string FormatDouble(double value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    // Fifteen digits hide binary rounding: 0.1 + 0.2 is written as 0.3.
    stream.precision(15);
    stream << value;
    return stream.str();
}

} // namespace zumbra
