// The map in MainWindow.h is what a newcomer reads first, so it must stay true: a function declared
// under a heading that names files is defined in one of them, the state of an area is touched only by
// the files named beside its struct, and every area file's head says which state it owns and which it
// reads. Each test lists everything it found wrong, so one run shows the whole drift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tovix::test {

namespace {

const std::filesystem::path kFolder = std::filesystem::path(TOVIX_SOURCE_DIR) / "src" / "mainwindow";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool IsWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Every "MainWindow....cpp" the text names.
std::set<std::string> NamedFiles(const std::string& text)
{
    std::set<std::string> files;
    for (std::size_t at = text.find("MainWindow"); at != std::string::npos; at = text.find("MainWindow", at + 1)) {
        std::size_t end = at + 10;
        while (end < text.size() && IsWordCharacter(text[end])) {
            ++end;
        }
        if (text.compare(end, 4, ".cpp") == 0 && (at == 0 || !IsWordCharacter(text[at - 1]))) {
            files.insert(text.substr(at, end + 4 - at));
        }
    }
    return files;
}

// The window's area files, by name, with their text.
std::map<std::string, std::string> AreaFiles()
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("MainWindow", 0) == 0 && entry.path().extension() == ".cpp") {
            files[name] = ReadFile(entry.path());
        }
    }
    return files;
}

// True when the text uses the member, as "member." or "member->", not as a member of something else.
bool Touches(const std::string& text, const std::string& member)
{
    for (std::size_t at = text.find(member); at != std::string::npos; at = text.find(member, at + 1)) {
        const std::size_t end = at + member.size();
        const bool startsWord = at == 0 || (!IsWordCharacter(text[at - 1]) && text[at - 1] != '.' &&
                                            text[at - 1] != '>' && text[at - 1] != ':');
        const bool dot = text.compare(end, 1, ".") == 0 && end + 1 < text.size() && IsWordCharacter(text[end + 1]);
        const bool arrow = text.compare(end, 2, "->") == 0 && end + 2 < text.size() && IsWordCharacter(text[end + 2]);
        if (startsWord && (dot || arrow)) {
            return true;
        }
    }
    return false;
}

// One heading of the header ("// ---- Title (Files.cpp) ----") and the functions declared below it.
struct Section
{
    std::string title;
    std::set<std::string> files;
    std::vector<std::string> functions;
};

// One struct of the window's state: its type, the member that holds it, the files that own it and
// those that reach into it ("also"); shared context may be touched by every file.
struct AreaStruct
{
    std::string type;
    std::string member;
    std::set<std::string> files;
    std::set<std::string> readers;
    bool shared = false;
};

struct HeaderMap
{
    std::vector<Section> sections;
    std::vector<AreaStruct> areas;
};

// The name a declaration statement declares as a function, or empty for anything else.
std::string DeclaredFunction(const std::string& statement)
{
    const std::size_t paren = statement.find('(');
    if (paren == std::string::npos || statement.back() != ';' || statement.find('=') < paren ||
        statement.rfind("using ", 0) == 0 || statement.rfind("friend ", 0) == 0 ||
        statement.find("operator") != std::string::npos) {
        return {};
    }
    std::size_t end = paren;
    while (end > 0 && statement[end - 1] == ' ') {
        --end;
    }
    std::size_t begin = end;
    while (begin > 0 && (IsWordCharacter(statement[begin - 1]) || statement[begin - 1] == '~')) {
        --begin;
    }
    return statement.substr(begin, end - begin);
}

// Reads the class body of MainWindow: its headings with the declarations below them, and the state
// structs with the files their comments name. Nested bodies (structs, inline functions) are skipped.
HeaderMap ReadHeaderMap()
{
    HeaderMap map;
    const std::vector<std::string> lines = Lines(ReadFile(kFolder / "MainWindow.h"));
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("class MainWindow ", 0) != 0) {
        ++i;
    }
    std::map<std::string, AreaStruct> structs;
    std::string statement;
    int depth = 0;
    // The class's own opening brace is not counted: depth 0 is the class body.
    while (i < lines.size() && lines[i] != "{") {
        ++i;
    }
    for (++i; i < lines.size() && lines[i] != "};"; ++i) {
        const std::string line = Trimmed(lines[i]);
        if (depth == 0 && line.rfind("// ----", 0) == 0) {
            // A long heading goes on in the comment lines below it until its closing dashes.
            std::string heading = line;
            const auto closed = [](const std::string& text) {
                return text.size() > 11 && text.compare(text.size() - 4, 4, "----") == 0;
            };
            while (!closed(heading) && i + 1 < lines.size()) {
                heading += " " + Trimmed(Trimmed(lines[++i]).substr(2));
            }
            map.sections.push_back(Section{heading, NamedFiles(heading), {}});
            continue;
        }
        if (line.empty() || line.rfind("//", 0) == 0 || line == "public:" || line == "private:") {
            continue;
        }
        const std::size_t comment = line.find("//");
        const std::string code = Trimmed(line.substr(0, comment));
        if (depth == 0 && code.rfind("struct ", 0) == 0 && comment != std::string::npos) {
            const std::string type = Trimmed(code.substr(7));
            std::string names = line.substr(comment);
            // The list of files may go on in the comment lines below the struct's name.
            while (i + 1 < lines.size() && Trimmed(lines[i + 1]).rfind("//", 0) == 0) {
                names += Trimmed(lines[++i]);
            }
            const std::size_t also = names.find("also ");
            structs[type] =
                AreaStruct{type,
                           {},
                           NamedFiles(names.substr(0, also)),
                           also == std::string::npos ? std::set<std::string>() : NamedFiles(names.substr(also)),
                           names.rfind("// shared", 0) == 0};
        }
        for (char c : code) {
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        }
        // Inside a nested body, or the end of an inline function or of a nested struct.
        if (depth > 0 || code.empty() || code.front() == '}' || code.back() == '}') {
            statement.clear();
            continue;
        }
        statement += (statement.empty() ? "" : " ") + code;
        if (statement.back() != ';') {
            continue;
        }
        const std::string function = DeclaredFunction(statement);
        if (!function.empty() && !map.sections.empty()) {
            map.sections.back().functions.push_back(function);
        }
        // "ShellState shell;" names the member that holds a struct.
        const std::size_t space = statement.find(' ');
        const auto found = structs.find(statement.substr(0, space));
        if (found != structs.end() && statement.find('(') == std::string::npos) {
            AreaStruct area = found->second;
            area.member = statement.substr(space + 1, statement.size() - space - 2);
            map.areas.push_back(area);
        }
        statement.clear();
    }
    return map;
}

// The head comment of a file: its first lines, up to the first that is not a comment.
std::string Head(const std::string& text)
{
    std::string head;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("//", 0) != 0) {
            break;
        }
        head += line + "\n";
    }
    return head;
}

// The line a file's head must carry: the state it owns (its name stands beside the struct) and the
// state it reads (the rest it touches), each in the header's order.
std::string StateLine(const std::string& file, const std::string& text, const std::vector<AreaStruct>& areas)
{
    std::vector<std::string> owns;
    std::vector<std::string> reads;
    for (const AreaStruct& area : areas) {
        if (area.files.count(file)) {
            owns.push_back(area.member);
        } else if (Touches(text, area.member)) {
            reads.push_back(area.member);
        }
    }
    const auto join = [](const std::vector<std::string>& names) {
        std::string joined;
        for (const std::string& name : names) {
            joined += (joined.empty() ? "" : ", ") + name;
        }
        return joined.empty() ? std::string("nothing") : joined;
    };
    return "// State: owns " + join(owns) + "; reads " + join(reads) + ".";
}

TEST(MainWindowMap, FunctionsAreDefinedInTheFilesTheirHeadingNames)
{
    const HeaderMap map = ReadHeaderMap();
    const std::map<std::string, std::string> files = AreaFiles();
    ASSERT_GT(map.sections.size(), 20u);
    std::string wrong;
    int checked = 0;
    for (const Section& section : map.sections) {
        for (const std::string& file : section.files) {
            if (!files.count(file)) {
                wrong += section.title + " names " + file + ", which does not exist\n";
            }
        }
        if (section.files.empty()) {
            continue;
        }
        for (const std::string& function : section.functions) {
            bool defined = false;
            for (const std::string& file : section.files) {
                const auto text = files.find(file);
                defined = defined || (text != files.end() &&
                                      (text->second.find("MainWindow::" + function + "(") != std::string::npos));
            }
            ++checked;
            if (!defined) {
                std::string where;
                for (const auto& [name, text] : files) {
                    if (text.find("MainWindow::" + function + "(") != std::string::npos) {
                        where = name;
                    }
                }
                wrong += function + " stands under " + section.title + " but is defined in " +
                         (where.empty() ? std::string("no area file") : where) + "\n";
            }
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_EQ(wrong, "");
}

TEST(MainWindowMap, AreaStateIsTouchedOnlyByTheFilesNamedBesideIt)
{
    const HeaderMap map = ReadHeaderMap();
    const std::map<std::string, std::string> files = AreaFiles();
    ASSERT_GT(map.areas.size(), 10u);
    std::string wrong;
    for (const AreaStruct& area : map.areas) {
        EXPECT_FALSE(area.files.empty()) << area.type << " names no file";
        std::set<std::string> named = area.files;
        named.insert(area.readers.begin(), area.readers.end());
        for (const std::string& file : named) {
            const auto text = files.find(file);
            if (text == files.end() || !Touches(text->second, area.member)) {
                wrong += area.type + " names " + file + ", which does not touch it\n";
            }
        }
        if (area.shared) {
            continue;
        }
        for (const auto& [name, text] : files) {
            if (!area.files.count(name) && !area.readers.count(name) && Touches(text, area.member)) {
                wrong += name + " touches " + area.member + " (" + area.type + "), which does not name it\n";
            }
        }
    }
    EXPECT_EQ(wrong, "");
}

TEST(MainWindowMap, EveryAreaFileHeadNamesTheStateItOwnsAndReads)
{
    const HeaderMap map = ReadHeaderMap();
    std::string wrong;
    for (const auto& [name, text] : AreaFiles()) {
        const std::string expected = StateLine(name, text, map.areas);
        const std::string head = Head(text);
        if (head.find(expected + "\n") == std::string::npos) {
            wrong += name + ": the head should carry \"" + expected + "\"\n";
        }
    }
    EXPECT_EQ(wrong, "");
}

} // namespace

} // namespace tovix::test
