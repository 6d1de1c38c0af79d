// The program's argument vector split into flags, options with a value and positional arguments, by
// one rule that needs no list of known names: "--name" followed by an argument that does not begin
// with "--" is an option with that value, otherwise a flag. Built once at start-up, never changed.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class CommandLine
{
public:
    // Element 0 of the vector is the program name and is skipped. Texts are kept byte for byte.
    CommandLine(int count, const char* const* arguments);
    explicit CommandLine(const std::vector<std::string>& arguments);

    // Whether "--name" stood as a flag (exact, case-sensitive). A flag given twice is stored twice.
    bool hasFlag(const std::string& name) const;
    // Whether "--name value" stood as an option. The same name may also be a flag elsewhere.
    bool hasOption(const std::string& name) const;
    // The option's last value, or `defaultValue` when absent; a present empty value stays empty.
    std::string option(const std::string& name, const std::string& defaultValue = std::string()) const;
    // The arguments that neither begin with "--" nor were taken as an option's value, in order.
    const std::vector<std::string>& positional() const { return positionalArguments; }

private:
    void split(const std::vector<std::string>& arguments);

    std::vector<std::string> flags;
    std::unordered_map<std::string, std::string> options;
    std::vector<std::string> positionalArguments;
};
