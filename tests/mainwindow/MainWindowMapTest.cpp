// The maps in the headers are what a newcomer reads first, so they must stay true: in every header of
// the source, a function declared under a heading that names files is defined in one of them; in
// MainWindow.h the state of an area is touched only by the files named beside its struct, and every area
// file's head says which state it owns and which it reads. Each test lists everything it found wrong, so
// one run shows the whole drift.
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

const std::filesystem::path kSource = std::filesystem::path(TOVIX_SOURCE_DIR) / "src";
const std::filesystem::path kFolder = kSource / "mainwindow";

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

// The name a declaration statement declares as a function, or empty for anything else: a deleted,
// defaulted or pure function has no definition to find, and a member of a type with parentheses
// ("std::function<bool(int)> f;") or a macro's arguments are no function of their own.
std::string DeclaredFunction(const std::string& statement)
{
    const std::size_t paren = statement.find('(');
    if (paren == std::string::npos || statement.back() != ';' || statement.find('=') < paren ||
        statement.rfind("using ", 0) == 0 || statement.rfind("friend ", 0) == 0 ||
        statement.find("operator") != std::string::npos) {
        return {};
    }
    for (const char* bodiless : {"= delete;", "= default;", "= 0;"}) {
        const std::string ending(bodiless);
        if (statement.size() > ending.size() &&
            statement.compare(statement.size() - ending.size(), ending.size(), ending) == 0) {
            return {};
        }
    }
    if (std::count(statement.begin(), statement.begin() + paren, '<') >
        std::count(statement.begin(), statement.begin() + paren, '>')) {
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
    const std::string name = statement.substr(begin, end - begin);
    const bool macro = std::none_of(name.begin(), name.end(), [](char c) { return std::islower(c); });
    return macro ? std::string() : name;
}

// One heading of a header ("// ---- Title (Files.cpp, …More.cpp) ----"), the class it stands in (empty
// at namespace level) and the functions declared below it, up to the next heading of that class or
// namespace level.
struct Section
{
    std::string scope;
    std::string title;
    std::set<std::string> files;
    std::vector<std::string> functions;
};

// The files a heading names: every "Name.cpp", where a leading "…" stands for the header's own name.
std::set<std::string> HeadingFiles(const std::string& heading, const std::string& stem)
{
    const std::string ellipsis = "…";
    std::set<std::string> files;
    for (std::size_t end = heading.find(".cpp"); end != std::string::npos; end = heading.find(".cpp", end + 1)) {
        std::size_t begin = end;
        while (begin > 0 && IsWordCharacter(heading[begin - 1])) {
            --begin;
        }
        if (begin == end) {
            continue;
        }
        const bool shortened =
            begin >= ellipsis.size() && heading.compare(begin - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
        files.insert((shortened ? stem : std::string()) + heading.substr(begin, end + 4 - begin));
    }
    return files;
}

// The headings of a header with the declarations below them. Braces are followed through namespaces,
// classes and bodies: declarations count at namespace level and in a class at namespace level, and a
// heading inside a class ends where the class does. Inline bodies, nested types and enums are skipped.
std::vector<Section> ReadSections(const std::filesystem::path& header)
{
    const std::string kNamespace = "::";
    const std::string kBody = "{";
    const std::string stem = header.stem().string();
    const std::vector<std::string> lines = Lines(ReadFile(header));
    std::vector<Section> sections;
    // What each open brace opened (kNamespace, kBody or a class's name), and the section that was
    // current outside it.
    std::vector<std::pair<std::string, int>> open;
    int current = -1;
    std::string statement;
    const auto mappedScope = [&](std::string& scope) {
        scope.clear();
        for (std::size_t k = 0; k < open.size(); ++k) {
            if (open[k].first == kNamespace) {
                continue;
            }
            if (open[k].first == kBody || k + 1 != open.size()) {
                return false;
            }
            scope = open[k].first;
        }
        return true;
    };
    // What a brace after `head` opens.
    const auto opened = [&](const std::string& head) {
        const std::string text = Trimmed(head);
        if (text.rfind("namespace", 0) == 0 || text.rfind("extern \"C\"", 0) == 0) {
            return kNamespace;
        }
        for (const std::string keyword : {"class ", "struct "}) {
            if (text.rfind(keyword, 0) == 0 && text.find('(') == std::string::npos) {
                std::size_t end = keyword.size();
                while (end < text.size() && IsWordCharacter(text[end])) {
                    ++end;
                }
                return text.substr(keyword.size(), end - keyword.size());
            }
        }
        return kBody;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trimmed(lines[i]);
        std::string scope;
        const bool mapped = mappedScope(scope);
        if (mapped && line.rfind("// ----", 0) == 0) {
            // A long heading goes on in the comment lines below it until its closing dashes.
            std::string heading = line;
            const auto closed = [](const std::string& text) {
                return text.size() > 11 && text.compare(text.size() - 4, 4, "----") == 0;
            };
            while (!closed(heading) && i + 1 < lines.size()) {
                heading += " " + Trimmed(Trimmed(lines[++i]).substr(2));
            }
            sections.push_back(Section{scope, heading, HeadingFiles(heading, stem), {}});
            current = static_cast<int>(sections.size()) - 1;
            continue;
        }
        if (line.empty() || line.front() == '#' || line.rfind("//", 0) == 0 || line == "public:" ||
            line == "private:" || line == "protected:") {
            continue;
        }
        const std::string code = Trimmed(line.substr(0, line.find("//")));
        for (std::size_t at = 0; at < code.size(); ++at) {
            const char c = code[at];
            if (c == '"' || c == '\'') {
                // A literal's braces and semicolons are text.
                std::size_t close = at + 1;
                while (close < code.size() && code[close] != c) {
                    close += code[close] == '\\' ? 2 : 1;
                }
                statement += code.substr(at, close + 1 - at);
                at = close;
            } else if (c == '{') {
                open.emplace_back(opened(statement), current);
                current = -1;
                statement.clear();
            } else if (c == '}') {
                if (!open.empty()) {
                    current = open.back().second;
                    open.pop_back();
                }
                statement.clear();
            } else if (c == ';') {
                statement += c;
                const std::string function = DeclaredFunction(Trimmed(statement));
                if (mappedScope(scope) && current >= 0 && !function.empty()) {
                    sections[current].functions.push_back(function);
                }
                statement.clear();
            } else {
                statement += c;
            }
        }
        statement += ' ';
    }
    return sections;
}

// The file defines the function: "Scope::name(" (or "name(" at namespace level) on a line that begins
// at the margin, as definitions do and calls, declarations in bodies and comments do not.
bool Defines(const std::string& text, const std::string& scope, const std::string& name)
{
    const std::string needle = (scope.empty() ? name : scope + "::" + name) + "(";
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        if (at > 0 && (IsWordCharacter(text[at - 1]) || (scope.empty() && text[at - 1] == ':'))) {
            continue;
        }
        const std::size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
        const char first = text[lineStart];
        const std::size_t ending = text.find_first_of(";{", at);
        if (first != ' ' && first != '\t' && first != '/' && ending != std::string::npos && text[ending] == '{') {
            return true;
        }
    }
    return false;
}

// Reads the state structs of MainWindow's class body with the files their comments name. Nested
// bodies (structs, inline functions) are skipped.
std::vector<AreaStruct> ReadAreas()
{
    std::vector<AreaStruct> areas;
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
        // "ShellState shell;" names the member that holds a struct.
        const std::size_t space = statement.find(' ');
        const auto found = structs.find(statement.substr(0, space));
        if (found != structs.end() && statement.find('(') == std::string::npos) {
            AreaStruct area = found->second;
            area.member = statement.substr(space + 1, statement.size() - space - 2);
            areas.push_back(area);
        }
        statement.clear();
    }
    return areas;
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

TEST(HeaderMaps, FunctionsAreDefinedInTheFilesTheirHeadingNames)
{
    std::string wrong;
    std::map<std::string, std::size_t> sectionsOf;
    std::map<std::string, int> checkedOf;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource)) {
        if (entry.path().extension() != ".h") {
            continue;
        }
        const std::string header = entry.path().filename().string();
        std::map<std::string, std::string> texts;
        for (const Section& section : ReadSections(entry.path())) {
            if (section.files.empty()) {
                continue;
            }
            ++sectionsOf[header];
            for (const std::string& file : section.files) {
                const std::filesystem::path path = entry.path().parent_path() / file;
                if (!std::filesystem::exists(path)) {
                    wrong += header + ": " + section.title + " names " + file + ", which does not exist\n";
                } else if (!texts.count(file)) {
                    texts[file] = ReadFile(path);
                }
            }
            for (const std::string& function : section.functions) {
                ++checkedOf[header];
                bool defined = false;
                for (const std::string& file : section.files) {
                    defined = defined || (texts.count(file) && Defines(texts[file], section.scope, function));
                }
                if (defined) {
                    continue;
                }
                std::string where;
                for (const auto& sibling : std::filesystem::directory_iterator(entry.path().parent_path())) {
                    if (sibling.path().extension() == ".cpp" &&
                        Defines(ReadFile(sibling.path()), section.scope, function)) {
                        where = sibling.path().filename().string();
                    }
                }
                wrong += header + ": " + function + " stands under " + section.title + " but is defined in " +
                         (where.empty() ? std::string("no file of its folder") : where) + "\n";
            }
        }
    }
    EXPECT_GT(sectionsOf["MainWindow.h"], 20u);
    EXPECT_GT(checkedOf["MainWindow.h"], 200);
    EXPECT_GT(checkedOf["KnowledgeBase.h"], 150);
    EXPECT_EQ(wrong, "");
}

TEST(MainWindowMap, AreaStateIsTouchedOnlyByTheFilesNamedBesideIt)
{
    const std::vector<AreaStruct> areas = ReadAreas();
    const std::map<std::string, std::string> files = AreaFiles();
    ASSERT_GT(areas.size(), 10u);
    std::string wrong;
    for (const AreaStruct& area : areas) {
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
    const std::vector<AreaStruct> areas = ReadAreas();
    std::string wrong;
    for (const auto& [name, text] : AreaFiles()) {
        const std::string expected = StateLine(name, text, areas);
        const std::string head = Head(text);
        if (head.find(expected + "\n") == std::string::npos) {
            wrong += name + ": the head should carry \"" + expected + "\"\n";
        }
    }
    EXPECT_EQ(wrong, "");
}

} // namespace

} // namespace tovix::test
