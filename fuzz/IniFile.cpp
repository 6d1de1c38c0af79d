// Drives the settings reader with arbitrary file contents and the writer with arbitrary changes. The
// input is the file up to its first NUL byte; after it come NUL-separated triples of section, key and
// value for set. Every line must survive a parse and write; what is written must read back to the same
// settings, through memory and through a saved file; a change touches only its own key, and a change
// that is refused touches nothing.
#include "core/IniFile.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> SplitAtNul(const std::string& bytes)
{
    std::vector<std::string> parts(1);
    for (const char c : bytes) {
        if (c == '\0') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// The file's text as the store must write it: without the leading byte-order mark, one CR dropped
// before each LF and at the very end, every line ended by one LF.
std::string ExpectedText(const std::string& file)
{
    std::size_t start = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string out;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string::npos) {
            end = file.size();
        }
        std::string line = file.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out += line + '\n';
        start = end + 1;
    }
    // A first line that begins with a byte-order mark is written after one more, which the next load drops.
    return out.compare(0, 3, "\xEF\xBB\xBF") == 0 ? "\xEF\xBB\xBF" + out : out;
}

using Settings = std::map<std::pair<std::string, std::string>, std::string>;

// What a reader of the store sees: the first value of every section and key.
Settings Visible(const IniFile& ini)
{
    Settings settings;
    for (const IniEntry& entry : ini.entries()) {
        if (!entry.key.empty()) {
            settings.emplace(std::make_pair(entry.section, entry.key), entry.value);
        }
    }
    return settings;
}

void CheckLookups(const IniFile& ini)
{
    for (const auto& [place, value] : Visible(ini)) {
        if (ini.get(place.first, place.second, "\x01") != value) {
            Fail("get gibt nicht den ersten Wert");
        }
        (void)ini.getBool(place.first, place.second, false);
    }
}

// The settings that a later start reads from what this store writes.
Settings Reread(const IniFile& ini)
{
    IniFile again;
    again.parse(ini.text());
    return Visible(again);
}

void CheckSet(IniFile& ini, const std::string& section, const std::string& key, const std::string& value)
{
    const std::string before = ini.text();
    Settings expected = Visible(ini);
    if (!ini.set(section, key, value)) {
        if (ini.text() != before) {
            Fail("abgelehntes set hat den Text geändert");
        }
        return;
    }
    const Settings now = Visible(ini);
    const auto place = std::make_pair(section, key);
    if (now.count(place) == 0) {
        Fail("set: Schlüssel nicht lesbar");
    }
    expected[place] = now.at(place);
    if (now != expected || Reread(ini) != now) {
        Fail("set hat andere Einstellungen geändert oder liest sich nach dem Laden anders");
    }
    // No control character of the value may reach the file, so it cannot end its line.
    for (const char c : now.at(place)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            Fail("Steuerzeichen im gesetzten Wert");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Scratch scratch("ini");
    static const std::string path = scratch.path("tovix.ini");

    const std::vector<std::string> parts = SplitAtNul(std::string(reinterpret_cast<const char*>(data), size));
    IniFile ini;
    ini.parse(parts[0]);
    if (ini.text() != ExpectedText(parts[0])) {
        Fail("Text nicht Zeile für Zeile erhalten");
    }
    const Settings read = Visible(ini);
    if (Reread(ini) != read) {
        Fail("geschriebener Text liest sich anders");
    }
    CheckLookups(ini);
    for (const IniEntry& entry : ini.entries()) {
        if (entry.isSection) {
            (void)ini.section(entry.section);
        }
    }

    for (std::size_t i = 1; i + 2 < parts.size(); i += 3) {
        CheckSet(ini, parts[i], parts[i + 1], parts[i + 2]);
    }
    // The keys the file already has can be changed in place (the first few: each check reads the whole store).
    const std::vector<IniEntry> entries = ini.entries();
    int changed = 0;
    for (const IniEntry& entry : entries) {
        if (!entry.key.empty() && ++changed <= 8) {
            CheckSet(ini, entry.section, entry.key, "neu " + entry.value);
        }
    }
    CheckLookups(ini);
    if (!entries.empty() && !entries.front().key.empty()) {
        const Settings before = Visible(ini);
        ini.remove(entries.front().section, entries.front().key);
        if (Reread(ini) != Visible(ini) || Visible(ini).size() > before.size()) {
            Fail("remove liest sich nach dem Laden anders");
        }
    }

    std::string error;
    IniFile loaded;
    if (!ini.save(path, error) || !loaded.load(path) || Visible(loaded) != Visible(ini) ||
        loaded.entries().size() != ini.entries().size()) {
        Fail("save/load nicht verlustfrei");
    }
    return 0;
}
