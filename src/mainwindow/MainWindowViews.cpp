// A user view in the documents list: one row per document and combination of category values, sorted
// by the view's sort column, grouped under bold category rows with "(ohne)" last, and the view's
// answers nested below their main documents. Values of encrypted documents stay out of the log.
// State: owns lists; reads shell, display, id, db, duplicates.
#include "mainwindow/MainWindow.h"

#include "core/Disposal.h"
#include "core/ParallelWork.h"
#include "core/TextHelpers.h"
#include "mainwindow/AnswerThreads.h"
#include "mainwindow/ListRules.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/StoredViewValues.h"
#include "mainwindow/ViewFieldKeys.h"
#include "mainwindow/ViewRowOrder.h"
#include "model/Attachments.h"
#include "model/FieldValues.h"
#include "model/NumberText.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

using namespace zumbra;

namespace {

// Answers below this depth are shown at it rather than deeper.
constexpr int kDeepestAnswer = 65;

// A column's sort text: its stored values joined with "; ", a separator only after a text, as the cells.
void AppendSortText(const ViewField* entry, std::string& sortText)
{
    for (std::size_t i = 0; entry && i < entry->values.size(); ++i) {
        if (!sortText.empty()) {
            sortText += "; ";
        }
        sortText += entry->values[i];
    }
}

} // namespace

void MainWindow::fillUserView(const KbView& view, const std::vector<KbDocumentInfo>& records,
                              const std::vector<std::size_t>* positions, int previousCurrentId,
                              const std::vector<int>& previousSelection, std::vector<int>& rowsToSelect,
                              int& rowToMakeCurrent)
{
    // The rows refer to the records where they lie, most often the shared list of all documents.
    std::vector<const KbDocumentInfo*> listed;
    listed.reserve(positions ? positions->size() : records.size());
    if (positions) {
        for (std::size_t position : *positions) {
            listed.push_back(&records[position]);
        }
    } else {
        for (const KbDocumentInfo& record : records) {
            listed.push_back(&record);
        }
    }
    GuiTreeListCtrl* list = shell.documentList;
    // The rows make their cells from these once they are seen; the last view's went with its rows.
    lists.viewCells = std::make_unique<ViewCellSource>();
    ViewCellSource& source = *lists.viewCells;
    source.view = view;
    source.keys = ShownKeysOf(view);
    source.values = &viewDisplayValues(view);
    // The old rows' texts are freed beside the window, as the rows are.
    Disposal::later(std::move(lists.viewSortValues));
    lists.viewSortValues.clear();
    lists.nextCategoryRow = 0;

    int sortColumn = -1;
    bool descending = false;
    for (std::size_t i = 0; i < view.columns.size(); ++i) {
        if (!view.columns[i].sort.empty()) {
            sortColumn = int(i);
            descending = view.columns[i].sort == "descending";
        }
    }

    // The rows of the layout kept from the view's last showing while nothing it was made of changed,
    // else laid out anew: kept for the next click when they come from the list of all documents.
    const bool fromAllDocuments = positions && &records == lists.allDocumentsCache.get() && lists.keptViewLayout &&
                                  lists.keptViewLayout->source == viewLayoutSource(view) &&
                                  lists.keptViewLayout->positions == *positions;
    KeptViewLayout laidOutHere;
    KeptViewLayout& layout = fromAllDocuments ? *lists.keptViewLayout : laidOutHere;
    if (!layout.rowsKept || layout.displayGeneration != lists.displayValues.generation()) {
        layOutUserView(view, listed, source, sortColumn, descending, layout);
        layout.rowsKept = fromAllDocuments;
        layout.displayGeneration = lists.displayValues.generation();
    }
    const AnswerTree& answerTree = layout.answerTree;
    const std::vector<int>& rowIdOf = layout.rowIdOf;
    const std::vector<ViewRow>& rows = layout.rows;
    const std::vector<std::vector<std::string>>& logCategories = layout.logCategories;
    const std::vector<std::size_t>& order = layout.order;

    std::string logText;
    const int cellCount = int(view.columns.size());
    // The category texts above the rows being added.
    std::vector<std::string> keptPath;
    // The rows of documents chosen before, with whether the very row was chosen (current or not).
    struct ChosenRow
    {
        int index;
        int rowId;
        bool current;
        bool selected;
    };
    std::vector<ChosenRow> chosenRows;
    const std::set<int> previouslySelected(previousSelection.begin(), previousSelection.end());
    auto addDocumentRow = [&](int parentIndex, std::size_t item, int depth) {
        const KbDocumentInfo& document = *listed[item];
        const int rowId = rowIdOf[item];
        addListEntry(rowId, document);
        const int index = list->addItemWithLaterTexts(parentIndex, rowId);
        if (!logText.empty()) {
            logText += logText.back() == ']' ? " " : " | ";
        }
        logText.append(std::size_t(depth), '>');
        if (depth != 0) {
            logText += ' ';
        }
        logText += document.title;
        if (document.unread && display.unreadBold) {
            makeRowBold(index, cellCount);
        }
        if (rowId == previousCurrentId || previouslySelected.count(rowId)) {
            const std::pair<int, std::vector<std::string>> here{rowId, keptPath};
            chosenRows.push_back(
                {index, rowId, here == lists.currentDocumentRow, lists.selectedDocumentRows.count(here) > 0});
        }
        return index;
    };

    // A document listed under several categories shows its answers under each of its rows, so the
    // placed marks hold for one thread only.
    std::vector<bool> placed(listed.size(), false);
    std::vector<ThreadedItem> thread;
    std::vector<int> rowOfPlace;
    auto addWithAnswers = [&](int parentIndex, const ViewRow& row) {
        thread.clear();
        AppendThread(answerTree, row.item, -1, 0, kDeepestAnswer, placed, thread);
        rowOfPlace.assign(thread.size(), -1);
        for (std::size_t place = 0; place < thread.size(); ++place) {
            const ThreadedItem& next = thread[place];
            const int parent = next.parent < 0 ? parentIndex : rowOfPlace[std::size_t(next.parent)];
            rowOfPlace[place] = addDocumentRow(parent, next.item, next.depth);
        }
        for (const ThreadedItem& shown : thread) {
            placed[shown.item] = false;
        }
    };

    std::vector<int> keptRows;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const ViewRow& row = rows[order[k]];
        const std::vector<std::string>& hiddenPath = logCategories[order[k]];
        const std::size_t levels = layout.rowOrder.levelCount(order[k]);
        std::size_t level = 0;
        while (level < keptPath.size() && level < levels &&
               keptPath[level] == layout.rowOrder.category(order[k], level)) {
            ++level;
        }
        keptPath.resize(level);
        keptRows.resize(level);
        for (; level < levels; ++level) {
            const std::string& value = layout.rowOrder.category(order[k], level);
            const int index = list->addItem(level == 0 ? -1 : keptRows[level - 1],
                                            kFirstCategoryRowId + lists.nextCategoryRow++, {value});
            list->setCellPieces(index, 0, {GuiTreeListCtrl::Piece{value, {0, 0, 0, 0}, true}});
            list->setExpanded(index, true, false);
            lists.viewSortValues.set(list->item(index)->id, {value});
            logText += (logText.empty() ? "[" : " | [") + (hiddenPath.empty() ? value : hiddenPath[level]) + "]";
            keptPath.push_back(value);
            keptRows.push_back(index);
            if (keptPath == lists.currentCategoryPath && rowToMakeCurrent == -1) {
                rowToMakeCurrent = index;
            } else if (std::find(lists.selectedCategoryPaths.begin(), lists.selectedCategoryPaths.end(), keptPath) !=
                       lists.selectedCategoryPaths.end()) {
                rowsToSelect.push_back(index);
            }
        }
        addWithAnswers(keptRows.empty() ? -1 : keptRows.back(), row);
    }
    // A document whose chosen rows stand again has those alone chosen; one whose categories changed
    // meanwhile has every row chosen, the first current, as in another list.
    std::set<int> standAgain;
    for (const ChosenRow& row : chosenRows) {
        if (row.current || row.selected) {
            standAgain.insert(row.rowId);
        }
    }
    for (const ChosenRow& row : chosenRows) {
        const bool exact = standAgain.count(row.rowId) > 0;
        if ((exact ? row.current : row.rowId == previousCurrentId) && rowToMakeCurrent == -1) {
            rowToMakeCurrent = row.index;
        } else if (!exact || row.current || row.selected) {
            rowsToSelect.push_back(row.index);
        }
    }
    SDL_Log("Ansicht %s: %s", view.name.c_str(), logText.c_str());
}

void MainWindow::layOutUserView(const KbView& view, const std::vector<const KbDocumentInfo*>& listed,
                                const ViewCellSource& source, int sortColumn, bool descending, KeptViewLayout& layout)
{
    const ViewShownKeys& shownKeys = source.keys;
    // Answers: only of given documents, and only those reached from a document that is no answer;
    // answers in a loop that nothing leads into stand on their own. Each main document's answers come
    // by title.
    layout.answerTree = BuildAnswerTree(view.responses ? MainItems(listed, lists.responseLinks)
                                                       : std::vector<std::size_t>(listed.size(), kNoMainItem),
                                        AnswerCircles::OwnRows);
    for (std::vector<std::size_t>& answers : layout.answerTree.answers) {
        std::stable_sort(answers.begin(), answers.end(), [&](std::size_t a, std::size_t b) {
            return CompareViewSortValues(listed[a]->title, listed[b]->title) < 0;
        });
    }
    const std::vector<bool>& isAnswer = layout.answerTree.underMain;

    // Every document's stored values and row id are looked up in a pass of their own, in the order the
    // documents lie in memory: the lookups do not wait on one another, so their reads overlap, which the
    // work of a row between them would prevent, and the rows' order by category would scatter them.
    const StoredViewValues stored(*source.values);
    std::vector<const ViewFieldMap*> storedOf(listed.size());
    std::vector<int>& rowIdOf = layout.rowIdOf;
    rowIdOf.assign(listed.size(), 0);
    // Both tables lie far beyond the processor's caches: each lookup is announced some documents ahead.
    constexpr std::size_t kLookAhead = 16;
    // The ids' texts lie all over memory too: they are read in slices beside each other.
    std::vector<UuidTextTable::Key> ids(listed.size());
    RunInSlices(listed.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            ids[i] = UuidTextTable::KeyOf(listed[i]->document_uuid);
        }
    });
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (i + kLookAhead < listed.size()) {
            stored.prefetch(ids[i + kLookAhead]);
            db.documentRowIds.prefetch(ids[i + kLookAhead]);
        }
        storedOf[i] = stored.find(ids[i]);
        rowIdOf[i] = documentRowId(ids[i]);
    }
    // A category of stored values, the form's among them while no form has an alias, is the document's
    // stored field itself: it is found for every document in slices beforehand, and the walk below makes
    // no fields for it. A category made from the record (title, tags, author, ...) is made per document.
    const bool formAsStored = formAliases().empty();
    std::vector<int> directOf(shownKeys.categories.size(), -1);
    std::vector<std::string_view> directKeys;
    for (std::size_t c = 0; c < shownKeys.categories.size(); ++c) {
        ListRowFields made = ListRowFields::None();
        made.add(shownKeys.categories[c]);
        if (!made.title && !made.tags && !made.author && !made.changed && !made.size && (!made.form || formAsStored)) {
            directOf[c] = int(directKeys.size());
            directKeys.push_back(shownKeys.categories[c]);
        }
    }
    const std::size_t directCount = directKeys.size();
    std::vector<const ViewField*> directFields(listed.size() * directCount);
    RunInSlices(directCount ? listed.size() : 0, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            for (std::size_t k = 0; k < directCount; ++k) {
                directFields[i * directCount + k] = storedOf[i] ? storedOf[i]->findKey(directKeys[k]) : nullptr;
            }
        }
    });
    // The rows' order reads the categories and the sort column alone; the cells wait until a row is seen.
    ListRowFields orderFields = ListRowFields::None();
    for (std::size_t c = 0; c < shownKeys.categories.size(); ++c) {
        if (directOf[c] < 0) {
            orderFields.add(shownKeys.categories[c]);
        }
    }
    if (sortColumn >= 0) {
        orderFields.add(shownKeys.columns[std::size_t(sortColumn)]);
    }
    // Rows with the same tags share one list of them: categories by tags take the texts made once per
    // list, unless the sort column needs the tags among the fields anyway.
    const bool tagsShared =
        orderFields.tags && (sortColumn < 0 || shownKeys.columns[std::size_t(sortColumn)] != "$tags");
    orderFields.tags = orderFields.tags && !tagsShared;
    const bool makesFields = sortColumn >= 0 || orderFields.title || orderFields.tags || orderFields.author ||
                             orderFields.changed || orderFields.size || orderFields.form;
    std::unordered_map<const KbTagList::Paths*, ViewField> tagFields;
    const auto tagsOf = [&](const KbDocumentInfo& document) -> const ViewField* {
        const auto [known, isNew] = tagFields.try_emplace(document.tags.identity());
        if (isNew) {
            known->second.type = "text";
            for (const std::vector<std::string>& path : document.tags) {
                AppendTagPath(path, known->second.values.emplace_back());
            }
        }
        return &known->second;
    };
    // One map of fields for every document in turn: viewFields reuses its entries.
    ViewFieldMap fields;

    std::vector<ViewRow>& rows = layout.rows;
    std::vector<std::vector<std::string>>& logCategories = layout.logCategories;
    rows.clear();
    logCategories.clear();
    // Categories show display texts but come in the order of what is stored: "02.11.2024" must follow
    // "09.03.2024", and a size or number by its value. IDs alone are ordered as shown, by their names.
    ViewRowOrder& rowOrder = layout.rowOrder;
    rowOrder = ViewRowOrder();
    // Per categorising field, the texts and keys of the document at hand; kept across documents so
    // that their strings are reused rather than made anew for each of 100,000 rows.
    std::vector<std::vector<std::string>> valuesPerField(view.categorize.size());
    std::vector<std::vector<std::string>> keysPerField(view.categorize.size());
    ViewField single{std::string(), {std::string()}};
    std::string sortValue;
    std::vector<std::vector<std::string>> paths;
    std::vector<std::vector<std::string>> keyPaths;
    // A document's record, its tags and its stored values lie apart from the next one's: each is
    // announced a few documents ahead, the tags once their record has come.
    constexpr std::size_t kRecordAhead = 8;
    constexpr std::size_t kTagsAhead = 4;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (i + kRecordAhead < listed.size()) {
            __builtin_prefetch(listed[i + kRecordAhead]);
            __builtin_prefetch(storedOf[i + kRecordAhead]);
        }
        if (i + kTagsAhead < listed.size()) {
            if (listed[i + kTagsAhead]->tags.identity()) {
                __builtin_prefetch(listed[i + kTagsAhead]->tags.identity());
            }
            for (std::size_t k = 0; k < directCount; ++k) {
                if (const ViewField* ahead = directFields[(i + kTagsAhead) * directCount + k]) {
                    __builtin_prefetch(ahead->values.data());
                }
            }
        }
        if (isAnswer[i]) {
            continue;
        }
        if (makesFields) {
            viewFields(*listed[i], storedOf[i], fields, orderFields);
        }
        std::vector<std::string> hiddenLabels;
        for (std::size_t c = 0; c < view.categorize.size(); ++c) {
            const std::string& name = view.categorize[c];
            const ViewField* field = tagsShared && shownKeys.categories[c] == "$tags" ? tagsOf(*listed[i])
                                     : directOf[c] >= 0 ? directFields[i * directCount + std::size_t(directOf[c])]
                                                        : fields.findKey(shownKeys.categories[c]);
            std::vector<std::string>& texts = valuesPerField[c];
            std::vector<std::string>& keys = keysPerField[c];
            const std::size_t count = field ? field->values.size() : 0;
            texts.resize(count);
            keys.resize(count);
            const bool asStored = field && ShowsAsStored(shownKeys.categories[c], field->type);
            for (std::size_t v = 0; v < count; ++v) {
                if (asStored) {
                    // Into the texts of the document before, without a string made per value.
                    texts[v] = field->values[v];
                } else {
                    single.type = field->type;
                    single.values[0] = field->values[v];
                    texts[v] = fieldText(name, &single);
                }
                keys[v] = field->type == "names" ? texts[v] : field->values[v];
            }
            // The log names an encrypted document's categories by field and type, never by value.
            if (listed[i]->encrypted) {
                hiddenLabels.push_back(name + " (" + (field ? field->type : std::string("ohne")) + ")");
            }
        }
        const bool onePath = std::all_of(valuesPerField.begin(), valuesPerField.end(),
                                         [](const std::vector<std::string>& texts) { return texts.size() <= 1; });
        if (onePath) {
            // As most documents have one value per field: their one path without the product's copies.
            static const std::string kWithout = "(ohne)";
            paths.resize(1);
            keyPaths.resize(1);
            paths[0].resize(valuesPerField.size());
            keyPaths[0].resize(valuesPerField.size());
            for (std::size_t c = 0; c < valuesPerField.size(); ++c) {
                paths[0][c] = valuesPerField[c].empty() ? kWithout : valuesPerField[c][0];
                keyPaths[0][c] = keysPerField[c].empty() ? kWithout : keysPerField[c][0];
            }
        } else {
            keyPaths = CategoryPaths(keysPerField);
            paths = CategoryPaths(valuesPerField);
        }
        sortValue.clear();
        if (sortColumn >= 0) {
            AppendSortText(fields.findKey(shownKeys.columns[std::size_t(sortColumn)]), sortValue);
        }
        for (std::size_t p = 0; p < paths.size(); ++p) {
            rowOrder.add(paths[p], keyPaths[p], sortValue, listed[i]->title);
            // Each path a row of its own.
            rows.push_back(ViewRow{i});
            // Empty for a row whose log shows its categories themselves.
            logCategories.push_back(hiddenLabels);
        }
    }
    layout.order =
        rowOrder.order(descending ? ViewRowOrder::Direction::Descending : ViewRowOrder::Direction::Ascending);
}

void MainWindow::laterViewCells(int rowId, std::vector<std::string>& cells)
{
    const ListEntry* entry = listEntry(rowId);
    if (!entry || !lists.viewCells) {
        return;
    }
    ViewCellSource& source = *lists.viewCells;
    const KbDocumentInfo& document = entry->info;
    viewFields(document, source.values->find(document.document_uuid), source.fields, source.keys.rowFields);
    std::vector<std::string> sortValues;
    const std::size_t given = cells.size();
    columnText(source.view, source.keys, source.fields, cells, sortValues);
    if (cells.size() > given) {
        std::string& first = cells[given];
        if (document.conflict) {
            first += "  [Konflikt]";
        }
        if (duplicates.values.count(document.document_uuid)) {
            first += "  [doppelt]";
        }
        if (hasUnsavedWindow(rowId)) {
            first += " *";
        }
    }
    lists.viewSortValues.set(rowId, std::move(sortValues));
}

ViewLayoutSource MainWindow::viewLayoutSource(const KbView& view) const
{
    return ViewLayoutSource{lists.allDocumentsStamp, lists.navigationRebuilds, view.designId,
                            lists.conditionValues.generation()};
}

std::vector<std::size_t> MainWindow::viewDocuments(const KbView& view, std::vector<std::size_t>* matched)
{
    const std::vector<KbDocumentInfo>& all = allDocuments();
    const ViewValuesByDocument& values = viewConditionValues(all);
    const ViewLayoutSource source = viewLayoutSource(view);
    if (lists.keptViewLayout && lists.keptViewLayout->source == source) {
        return lists.keptViewLayout->positions;
    }
    if (lists.keptViewLayout) {
        Disposal::later(std::move(lists.keptViewLayout));
    }
    lists.keptViewLayout = std::make_unique<KeptViewLayout>();
    lists.keptViewLayout->source = source;
    lists.keptViewLayout->positions = matched ? std::move(*matched) : documentsMatching(view, all, values);
    return lists.keptViewLayout->positions;
}

const ViewValuesByDocument& MainWindow::viewDisplayValues(const KbView& view)
{
    // The rebuild that shows a view has read the list of all documents already.
    const std::vector<KbDocumentInfo>& all = allDocuments();
    return lists.displayValues.update(db.knowledgeBase.get(), viewValuesKey(),
                                      viewFieldNames({&view}, ViewFieldUse::Display), all, lists.allDocumentsStamp);
}

std::string MainWindow::fieldText(const std::string& name, const ViewField* entry)
{
    std::string text;
    const bool isSize = entry && !entry->values.empty() && AsciiLowerEquals("$size", name);
    const bool asStored = entry && !isSize && ShowsAsStored(std::string_view(), entry->type);
    for (std::size_t i = 0; entry && i < entry->values.size(); ++i) {
        const std::string& value = entry->values[i];
        // A separator only after a text: an empty first value leaves none.
        if (!text.empty()) {
            text += "; ";
        }
        if (asStored) {
            text += value;
        } else if (isSize) {
            text += SizeText(std::strtoll(value.c_str(), nullptr, 10));
        } else if (entry->type == "names") {
            // The IDs are read once per rebuild: a names column would otherwise ask the database per row.
            const std::string identity = IdentityNameOf(value, id.identity.id, id.identity.name, identityKeys());
            text += identity.empty() ? value : identity;
        } else if (entry->type == "number") {
            text += ShownNumberText(value);
        } else if (entry->type == "date" || entry->type == "datetime") {
            text += valueText(KbdField{name, entry->type, {}, json()}, json(value));
        }
    }
    return text;
}

void MainWindow::columnText(const KbView& view, const ViewShownKeys& keys, const ViewFieldMap& fields,
                            std::vector<std::string>& cells, std::vector<std::string>& sortValues)
{
    cells.reserve(cells.size() + view.columns.size());
    sortValues.reserve(sortValues.size() + view.columns.size());
    for (std::size_t c = 0; c < view.columns.size(); ++c) {
        const ViewField* entry = fields.findKey(keys.columns[c]);
        cells.push_back(fieldText(view.columns[c].field, entry));
        AppendSortText(entry, sortValues.emplace_back());
    }
}
