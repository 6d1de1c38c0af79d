// Turns the JSON outputs of the benchmark programs into one table: every figure beside its baseline
// from the same run, their ratio, the target from bench/targets.json and whether it holds. A program,
// benchmark or counter that is missing is reported as "fehlt" rather than failing the report, so the
// table can be printed while benchmarks come and go; benchmarks the targets do not name are listed too.
//
//   tovix_bench_report TARGETS.json RESULTS_FOLDER [--strict] [--filter=REGEX]
//
// RESULTS_FOLDER holds <program>.json (Google Benchmark's JSON output) for every program that ran, and
// <program>.status with the exit status of one that failed;
// --filter keeps the programs whose name without "bench_" the regular expression finds.
// Exit code 0, or 1 with --strict when a target is not met or its figure is missing or failed; 2 when
// the targets file cannot be read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// One row of targets.json. `measure` is "real_time" (time per operation) or the name of a counter.
struct Figure
{
    std::string program;
    std::string name;
    std::string baseline; // empty: an absolute figure
    std::string measure = "real_time";
    std::string baselineMeasure; // the baseline's counter when it is named otherwise; empty: `measure`
    bool lowerIsBetter = true;
    std::optional<double> ratio; // bound on value / baseline value
    std::optional<double> limit; // bound on the value itself, in `unit` for times
    std::string unit;            // times: "ns", "us", "ms" (default) or "s"; counters: a label for the value
    std::string note;
};

// A benchmark's numbers as Google Benchmark writes them.
struct Result
{
    bool failed = false;
    std::string message;
    json numbers;
};

enum class Verdict
{
    Holds,
    Fails,
    NoTarget,
    Missing,
    Error,
};

struct Row
{
    std::string figure;
    std::string value;
    std::string baseline;
    std::string baselineValue;
    std::string ratio;
    std::string target;
    Verdict verdict = Verdict::NoTarget;
    bool hasTarget = false;
    std::string detail;
};

bool ReadJsonFile(const std::filesystem::path& path, json& out, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "Kann " + path.string() + " nicht lesen";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    try {
        out = json::parse(text.str());
    } catch (const json::exception& e) {
        error = path.string() + ": kein gültiges JSON: " + e.what();
        return false;
    }
    return true;
}

// A program that ended early leaves its JSON output cut after the last finished benchmark; closing the
// list and the object gets those benchmarks back.
bool ReadBenchmarkOutput(const std::filesystem::path& path, json& out, std::string& error)
{
    if (ReadJsonFile(path, out, error)) {
        return true;
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string cut = text.str();
    const std::size_t last = cut.rfind('}');
    if (last == std::string::npos) {
        return false;
    }
    cut.resize(last + 1);
    const json repaired = json::parse(cut + "]}", nullptr, false);
    if (repaired.is_discarded()) {
        return false;
    }
    out = repaired;
    error.clear();
    return true;
}

// The exit status scripts/bench.sh notes for a program that failed, or empty.
std::string FailedStatus(const std::filesystem::path& folder, const std::string& program)
{
    std::ifstream file(folder / (program + ".status"));
    std::string status;
    std::getline(file, status);
    return status;
}

bool ReadFigures(const json& root, std::vector<Figure>& figures, std::string& error)
{
    if (!root.is_object() || !root.contains("figures") || !root["figures"].is_array()) {
        error = "targets.json braucht ein Feld \"figures\" mit einer Liste";
        return false;
    }
    std::size_t number = 0;
    for (const json& entry : root["figures"]) {
        ++number;
        try {
            Figure figure;
            figure.program = entry.at("program").get<std::string>();
            figure.name = entry.at("figure").get<std::string>();
            figure.baseline = entry.value("baseline", std::string());
            figure.measure = entry.value("measure", std::string("real_time"));
            figure.baselineMeasure = entry.value("baseline_measure", std::string());
            const std::string better = entry.value("better", std::string("lower"));
            if (better != "lower" && better != "higher") {
                error = "Eintrag " + std::to_string(number) + ": \"better\" ist \"lower\" oder \"higher\"";
                return false;
            }
            figure.lowerIsBetter = better == "lower";
            if (entry.contains("target")) {
                const json& target = entry.at("target");
                if (target.contains("ratio")) {
                    figure.ratio = target.at("ratio").get<double>();
                }
                if (target.contains("limit")) {
                    figure.limit = target.at("limit").get<double>();
                }
            }
            figure.unit = entry.value("unit", std::string());
            figure.note = entry.value("note", std::string());
            figures.push_back(figure);
        } catch (const json::exception& e) {
            error = "Eintrag " + std::to_string(number) + " in targets.json: " + e.what();
            return false;
        }
    }
    return true;
}

// The benchmark's name without the suffixes Google Benchmark adds for its run options, so that
// targets.json names a benchmark as its source does ("BM_Sign/178", not "BM_Sign/178/min_time:2.000").
std::string PlainName(const std::string& name)
{
    std::string plain;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        const bool isOption = part == "manual_time" || part == "real_time" || part.rfind("iterations:", 0) == 0 ||
                              part.rfind("min_time:", 0) == 0 || part.rfind("min_warmup_time:", 0) == 0 ||
                              part.rfind("repeats:", 0) == 0;
        if (!isOption) {
            plain += (plain.empty() ? "" : "/") + part;
        }
        start = end + 1;
    }
    return plain;
}

// The results of one program by plain benchmark name: the median where repetitions made aggregates,
// else the first run.
std::map<std::string, Result> ReadResults(const json& output)
{
    std::map<std::string, Result> results;
    std::set<std::string> fromMedian;
    if (!output.contains("benchmarks") || !output["benchmarks"].is_array()) {
        return results;
    }
    for (const json& run : output["benchmarks"]) {
        if (!run.is_object() || !run.contains("name")) {
            continue;
        }
        const std::string name = PlainName(run.value("run_name", run["name"].get<std::string>()));
        const bool isMedian = run.value("aggregate_name", std::string()) == "median";
        if (run.value("run_type", std::string("iteration")) == "aggregate" && !isMedian) {
            continue;
        }
        if (results.count(name) && (fromMedian.count(name) || !isMedian)) {
            continue;
        }
        Result result;
        result.failed = run.value("error_occurred", false);
        result.message = run.value("error_message", std::string());
        result.numbers = run;
        results[name] = result;
        if (isMedian) {
            fromMedian.insert(name);
        }
    }
    return results;
}

double TimeUnitFactor(const std::string& from, const std::string& to)
{
    const std::map<std::string, double> seconds = {{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
    const auto a = seconds.find(from);
    const auto b = seconds.find(to);
    if (a == seconds.end() || b == seconds.end()) {
        return 1.0;
    }
    return a->second / b->second;
}

// Numbers as a German reader writes them: decimal comma, three significant digits for small values.
std::string FormatNumber(double value)
{
    char text[64];
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e9 || (magnitude > 0 && magnitude < 1e-3)) {
        std::snprintf(text, sizeof text, "%.3g", value);
    } else if (magnitude >= 1000) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else if (magnitude >= 100) {
        std::snprintf(text, sizeof text, "%.1f", value);
    } else if (magnitude >= 10) {
        std::snprintf(text, sizeof text, "%.2f", value);
    } else {
        std::snprintf(text, sizeof text, "%.3f", value);
    }
    std::string out = text;
    for (char& c : out) {
        if (c == '.') {
            c = ',';
        }
    }
    return out;
}

bool IsTime(const Figure& figure)
{
    return figure.measure == "real_time" || figure.measure == "cpu_time";
}

std::string TimeUnit(const Figure& figure)
{
    return figure.unit.empty() ? "ms" : figure.unit;
}

// The figure's value in the unit the table shows, or nothing when the run lacks it.
std::optional<double> MeasureOf(const Result& result, const Figure& figure)
{
    const json& numbers = result.numbers;
    if (IsTime(figure)) {
        if (!numbers.contains(figure.measure) || !numbers[figure.measure].is_number()) {
            return std::nullopt;
        }
        const std::string unit = numbers.value("time_unit", std::string("ns"));
        return numbers[figure.measure].get<double>() * TimeUnitFactor(unit, TimeUnit(figure));
    }
    if (!numbers.contains(figure.measure) || !numbers[figure.measure].is_number()) {
        return std::nullopt;
    }
    return numbers[figure.measure].get<double>();
}

// The figure as its baseline is measured: the same, or with the baseline's own counter.
Figure BaselineView(const Figure& figure)
{
    Figure view = figure;
    if (!figure.baselineMeasure.empty()) {
        view.measure = figure.baselineMeasure;
    }
    return view;
}

std::string UnitText(const Figure& figure)
{
    if (IsTime(figure)) {
        return " " + TimeUnit(figure);
    }
    if (!figure.unit.empty()) {
        return " " + figure.unit;
    }
    if (figure.measure == "items_per_second") {
        return " /s";
    }
    if (figure.measure == "bytes_per_second") {
        return " B/s";
    }
    return std::string();
}

// A bound as written in targets.json: no trailing zeros.
std::string FormatBound(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    std::string out = text;
    for (char& c : out) {
        if (c == '.') {
            c = ',';
        }
    }
    return out;
}

std::string TargetText(const Figure& figure)
{
    const std::string relation = figure.lowerIsBetter ? "≤ " : "≥ ";
    std::string text;
    if (figure.ratio) {
        text = relation + FormatBound(*figure.ratio) + " × Basis";
    }
    if (figure.limit) {
        if (!text.empty()) {
            text += " und ";
        }
        text += relation + FormatBound(*figure.limit) + UnitText(figure);
    }
    return text.empty() ? "—" : text;
}

bool Meets(double value, double bound, bool lowerIsBetter)
{
    return lowerIsBetter ? value <= bound : value >= bound;
}

using AllResults = std::map<std::string, std::optional<std::map<std::string, Result>>>;

Row MakeRow(const Figure& figure, const AllResults& all, const std::filesystem::path& folder)
{
    Row row;
    row.figure = figure.program.substr(figure.program.rfind("bench_", 0) == 0 ? 6 : 0) + ": " + figure.name;
    row.baseline = figure.baseline.empty() ? "—" : figure.baseline;
    if (figure.baseline == figure.name && !figure.baselineMeasure.empty()) {
        row.baseline = figure.baselineMeasure + " (gleicher Lauf)";
    }
    row.target = TargetText(figure);
    row.value = row.baselineValue = row.ratio = "—";
    const bool hasTarget = figure.ratio || figure.limit;
    row.hasTarget = hasTarget;

    const auto program = all.find(figure.program);
    if (program == all.end() || !program->second) {
        const std::string status = FailedStatus(folder, figure.program);
        row.value = status.empty() ? "fehlt" : "Fehler";
        row.verdict = status.empty() ? Verdict::Missing : Verdict::Error;
        row.detail = status.empty() ? "Programm " + figure.program + " fehlt" : "Programm endete mit Status " + status;
        return row;
    }
    const std::map<std::string, Result>& results = *program->second;
    const auto own = results.find(figure.name);
    if (own == results.end()) {
        const std::string status = FailedStatus(folder, figure.program);
        row.value = status.empty() ? "fehlt" : "Fehler";
        row.verdict = status.empty() ? Verdict::Missing : Verdict::Error;
        row.detail = status.empty() ? "Messung fehlt" : "Programm endete vorher mit Status " + status;
        return row;
    }
    if (own->second.failed) {
        row.value = "Fehler";
        row.verdict = Verdict::Error;
        row.detail = own->second.message;
        return row;
    }
    const std::optional<double> value = MeasureOf(own->second, figure);
    if (!value) {
        row.value = "fehlt";
        row.verdict = Verdict::Missing;
        row.detail = "Zähler " + figure.measure + " fehlt";
        return row;
    }
    row.value = FormatNumber(*value) + UnitText(figure);

    std::optional<double> baseValue;
    if (!figure.baseline.empty()) {
        const auto base = results.find(figure.baseline);
        if (base == results.end()) {
            row.baselineValue = "fehlt";
        } else if (base->second.failed) {
            row.baselineValue = "Fehler";
            row.detail = "Basis: " + base->second.message;
        } else if ((baseValue = MeasureOf(base->second, BaselineView(figure)))) {
            row.baselineValue = FormatNumber(*baseValue) + UnitText(figure);
            if (*baseValue != 0) {
                row.ratio = FormatNumber(*value / *baseValue);
            }
        } else {
            row.baselineValue = "fehlt";
        }
    }

    if (!hasTarget) {
        row.verdict = Verdict::NoTarget;
        return row;
    }
    if (figure.ratio && !(baseValue && *baseValue != 0)) {
        row.verdict = Verdict::Missing;
        row.detail = row.detail.empty() ? "Basis fehlt" : row.detail;
        return row;
    }
    bool holds = true;
    if (figure.ratio) {
        holds = Meets(*value / *baseValue, *figure.ratio, figure.lowerIsBetter) && holds;
    }
    if (figure.limit) {
        holds = Meets(*value, *figure.limit, figure.lowerIsBetter) && holds;
    }
    row.verdict = holds ? Verdict::Holds : Verdict::Fails;
    return row;
}

// Display width of UTF-8 text: one column per code point.
std::size_t Width(const std::string& text)
{
    std::size_t width = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

std::string VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Holds:
        return "ja";
    case Verdict::Fails:
        return "nein";
    case Verdict::Missing:
        return "fehlt";
    case Verdict::Error:
        return "Fehler";
    case Verdict::NoTarget:
        break;
    }
    return "—";
}

void PrintTable(const std::vector<Row>& rows)
{
    std::vector<std::vector<std::string>> cells = {
        {"Messung", "Wert", "Basis", "Basiswert", "Verhältnis", "Ziel", "erfüllt"}};
    for (const Row& row : rows) {
        std::string verdict = VerdictText(row.verdict);
        if (!row.detail.empty()) {
            verdict += " (" + row.detail + ")";
        }
        cells.push_back({row.figure, row.value, row.baseline, row.baselineValue, row.ratio, row.target, verdict});
    }
    std::vector<std::size_t> widths(cells.front().size(), 0);
    for (const auto& line : cells) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], Width(line[i]));
        }
    }
    // Numbers are right-aligned, names and texts left-aligned.
    const std::vector<bool> rightAligned = {false, true, false, true, true, false, false};
    auto printLine = [&](const std::vector<std::string>& line) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const std::string padding(widths[i] - Width(line[i]), ' ');
            out += i == 0 ? "" : "  ";
            out += rightAligned[i] ? padding + line[i] : (i + 1 == line.size() ? line[i] : line[i] + padding);
        }
        std::printf("%s\n", out.c_str());
    };
    printLine(cells.front());
    std::vector<std::string> rule;
    for (const std::size_t width : widths) {
        rule.push_back(std::string(width, '-'));
    }
    printLine(rule);
    for (std::size_t i = 1; i < cells.size(); ++i) {
        printLine(cells[i]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    bool strict = false;
    std::optional<std::regex> filter;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--strict") {
            strict = true;
        } else if (argument.rfind("--filter=", 0) == 0) {
            try {
                filter = std::regex(argument.substr(9), std::regex::extended);
            } catch (const std::regex_error& e) {
                std::fprintf(stderr, "Filter ungültig: %s\n", e.what());
                return 2;
            }
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.size() != 2) {
        std::fprintf(stderr, "Aufruf: tovix_bench_report TARGETS.json ERGEBNISORDNER [--strict] [--filter=REGEX]\n");
        return 2;
    }
    json targets;
    std::string error;
    std::vector<Figure> figures;
    if (!ReadJsonFile(arguments[0], targets, error) || !ReadFigures(targets, figures, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto selected = [&filter](const std::string& program) {
        return !filter || std::regex_search(program.substr(program.rfind("bench_", 0) == 0 ? 6 : 0), *filter);
    };
    std::erase_if(figures, [&selected](const Figure& figure) { return !selected(figure.program); });

    // Every program that ran has its output in the folder; a program named by a target but without
    // output is missing (nullopt).
    const std::filesystem::path folder = arguments[1];
    AllResults all;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(folder, ec)) {
        if (file.path().extension() != ".json" || !selected(file.path().stem().string())) {
            continue;
        }
        json output;
        if (!ReadBenchmarkOutput(file.path(), output, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            continue;
        }
        all[file.path().stem().string()] = ReadResults(output);
    }
    for (const Figure& figure : figures) {
        all.try_emplace(figure.program, std::nullopt);
    }

    std::vector<Row> rows;
    std::map<std::string, std::set<std::string>> named;
    for (const Figure& figure : figures) {
        rows.push_back(MakeRow(figure, all, folder));
        named[figure.program].insert(figure.name);
        named[figure.program].insert(figure.baseline);
    }
    // Benchmarks no target names: shown with their time, so a new measurement is never silently left out.
    for (const auto& [program, results] : all) {
        if (!results) {
            continue;
        }
        for (const auto& [name, result] : *results) {
            if (named[program].count(name)) {
                continue;
            }
            Figure plain;
            plain.program = program;
            plain.name = name;
            plain.unit = result.numbers.value("time_unit", std::string("ns"));
            rows.push_back(MakeRow(plain, all, folder));
        }
    }
    PrintTable(rows);

    int unmet = 0;
    for (const Row& row : rows) {
        unmet += row.verdict == Verdict::Fails || row.verdict == Verdict::Error ||
                 (row.verdict == Verdict::Missing && row.hasTarget);
    }
    if (unmet > 0) {
        std::printf("\n%d Ziel(e) nicht erfüllt, fehlend oder fehlgeschlagen.\n", unmet);
    }
    return strict && unmet > 0 ? 1 : 0;
}
