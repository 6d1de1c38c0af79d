// Text forms of widget values as screenplays read and set them: booleans as "1"/"0" and numbers in
// the classic locale, independent of the user's locale settings.
#pragma once

#include <string>

namespace zumbra {

// "1" and "true" give true, "0" and "false" give false; any other text fails and leaves out unchanged.
bool ParseBool(const std::string& text, bool& out);
// A number in the classic locale with nothing at all after it (no blanks); the empty text fails.
bool ParseDouble(const std::string& text, double& out);
// The number with 15 significant digits in the classic locale, without trailing zeros.
std::string FormatDouble(double value);

} // namespace zumbra
