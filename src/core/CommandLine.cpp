// Splitting of the argument vector. Whether "--name" is an option depends only on the argument after
// it, so no list of known names is needed and unknown names are kept for the caller to reject.
#include "core/CommandLine.h"

namespace {

bool StartsWithDashes(const std::string& argument)
{
    return argument.size() >= 2 && argument[0] == '-' && argument[1] == '-';
}

} // namespace

CommandLine::CommandLine(int count, const char* const* arguments)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.emplace_back(arguments[i] ? arguments[i] : "");
    }
    split(texts);
}

CommandLine::CommandLine(const std::vector<std::string>& arguments)
{
    split(arguments);
}

void CommandLine::split(const std::vector<std::string>& arguments)
{
    std::size_t i = 1;
    while (i < arguments.size()) {
        const std::string& argument = arguments[i];
        if (!StartsWithDashes(argument)) {
            positionalArguments.push_back(argument);
            ++i;
            continue;
        }
        const std::string name = argument.substr(2);
        if (i + 1 < arguments.size() && !StartsWithDashes(arguments[i + 1])) {
            options[name] = arguments[i + 1];
            i += 2;
        } else {
            flags.push_back(name);
            ++i;
        }
    }
}

bool CommandLine::hasFlag(const std::string& name) const
{
    for (const std::string& flag : flags) {
        if (flag == name) {
            return true;
        }
    }
    return false;
}

bool CommandLine::hasOption(const std::string& name) const
{
    return options.find(name) != options.end();
}

std::string CommandLine::option(const std::string& name, const std::string& defaultValue) const
{
    const auto found = options.find(name);
    return found == options.end() ? defaultValue : found->second;
}
