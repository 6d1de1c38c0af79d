// What the window reads of a big base while it starts, on threads of their own: the list of all
// documents, the navigation's counts of the fixed lists and the folders (one pass of the store), the
// values the views' conditions test and, from the list and those values, the views' counts. Reading
// them takes most of a second at 100,000 documents, in which the window is already drawn and answers;
// beside each other they take as long as the longest of them. Each thread reads through a reader
// connection of the base (KnowledgeBase::openReader); what they read passes to the GUI thread only
// after they have ended.
#pragma once

#include "mainwindow/ViewConditionValues.h"
#include "mainwindow/ViewCounting.h"
#include "model/KbView.h"
#include "store/KnowledgeBase.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The start's reading, each part with whether it was read.
struct StartLists
{
    std::vector<KbDocumentInfo> all;
    bool allRead = false;
    // The store's counts of the fixed lists and the folders, without the marks.
    KbNavigationCounts counts;
    bool countsRead = false;
    // The stored values of conditionNames, the fields the views' conditions test, as read beside the
    // window (ViewConditionValues::readBeside) and marked read at the revisions of `all`: read only when
    // both were, and standing for each other only when nothing was committed while they were read.
    std::set<std::string> conditionNames;
    ViewConditionValues conditionValues;
    bool conditionValuesRead = false;
    // By view of those the start was given, the documents of `all` its condition matches with
    // conditionValues (CountViewsMatching), and the fingerprint of `all` the counts were made over
    // (ViewRowsFingerprint); read when both were.
    std::vector<KbListCounts> viewCounts;
    std::uint64_t allRowsFingerprint = 0;
    bool viewCountsRead = false;
};

class StartListLoader
{
public:
    StartListLoader() = default;
    // Waits for a running read.
    ~StartListLoader();
    StartListLoader(const StartListLoader&) = delete;
    StartListLoader& operator=(const StartListLoader&) = delete;

    // Starts reading the list of all documents through `reader`, which its thread owns and closes, so
    // that the list, the longest part, begins before the window has loaded the views. Only while
    // idle(); startBeside follows at once.
    void startList(std::unique_ptr<KnowledgeBase> reader);
    // Starts the counts of the fixed lists and folders and the values of `conditionNames` through their
    // readers (a part without its reader is not read), which the threads own and close. Once the list
    // and the values are read, `views` are counted over them, their forms named by `aliases`.
    void startBeside(std::unique_ptr<KnowledgeBase> countsReader, std::unique_ptr<KnowledgeBase> valuesReader,
                     const std::set<std::string>& conditionNames, std::vector<KbView> views = {},
                     FormAliases aliases = {});
    // No read runs and none waits to be taken.
    bool idle() const { return threads.empty(); }
    // Every part has been read and waits to be taken.
    bool finished() const { return !threads.empty() && running.load() == 0; }
    // Waits for the reading and leaves the loader idle.
    StartLists take();
    // Waits for a running read and drops what it read (the base is closed or replaced).
    void forget();

private:
    // Runs `read` on a thread of its own; `awaited` for the list and the values, whose second joins them.
    void launch(std::function<void(KnowledgeBase&)> read, std::unique_ptr<KnowledgeBase> reader, bool awaited);
    // After the second of the list and the values, on the thread that read it: marks the values read
    // at the list's revisions and counts the views.
    void joinListAndValues();

    std::vector<std::thread> threads;
    std::atomic<int> running = 0;
    // The list and the values still being read, while the values wait to be marked and the views to be
    // counted over them.
    std::atomic<int> awaitedForViews = 0;
    // Whether the values' reader read them, before they are marked with the list's revisions.
    bool valuesRead = false;
    std::vector<KbView> views;
    FormAliases aliases;
    // Each part written by its thread alone, read after the joins.
    StartLists lists;
};
