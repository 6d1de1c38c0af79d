// Where the document lists tell of the damaged rows they leave out: a row written around the program
// (with SQL, or by a faulty copy) costs only what it holds, and the program's log hears of it once.
#pragma once

#include <functional>
#include <string>

// Sets the process's report of damaged rows (a German line each) and forgets which rows were told;
// an empty function tells nothing. Each damaged text is told once until the report is set again.
void SetDamagedRowReport(std::function<void(const std::string& message)> report);

// Tells of a tag path text that is no list of names (KnowledgeBaseLists.cpp); any thread.
void ReportDamagedTagPath(const std::string& text);
