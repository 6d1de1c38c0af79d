// The views' condition values kept across rebuilds, renewed per document by its revision.
#include "mainwindow/ViewConditionValues.h"

#include "core/ParallelWork.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <utility>

namespace {

// A conflict may change which revision's values stand for the document without a new revision shown.
ViewConditionValues::ReadRevision ReadMark(const KbDocumentInfo& document, const UuidTextTable::Key& key)
{
    ViewConditionValues::ReadRevision mark;
    mark.high = key.high;
    mark.low = key.low;
    mark.isUuid = key.isUuid;
    mark.conflict = document.conflict;
    // The text is kept only for a revision that is no UUID, because IsReadMark compares it only
    // then.
    if (!key.isUuid) {
        mark.text = document.revision_uuid;
    }
    return mark;
}

ViewConditionValues::ReadRevision ReadMark(const KbDocumentInfo& document)
{
    return ReadMark(document, UuidTextTable::KeyOf(document.revision_uuid));
}

// Whether `mark` is the document's ReadMark, without making one: a rebuild asks it of every document.
bool IsReadMark(const ViewConditionValues::ReadRevision& mark, const KbDocumentInfo& document)
{
    if (mark.conflict != document.conflict) {
        return false;
    }
    const UuidTextTable::Key key = UuidTextTable::KeyOf(document.revision_uuid);
    // Both must be of the same kind: a mark made from a UUID never equals a revision that is plain
    // text, whatever its numbers hold.
    return key.isUuid ? mark.isUuid && mark.high == key.high && mark.low == key.low
                      : !mark.isUuid && mark.text == document.revision_uuid;
}

} // namespace

const ViewValuesByDocument& ViewConditionValues::update(KnowledgeBase* base, const std::string& key,
                                                        const std::set<std::string>& names,
                                                        const std::vector<KbDocumentInfo>& documents,
                                                        std::uint64_t listStamp)
{
    // The stamp is taken out and cleared first, so a path that does not finish its check leaves 0
    // and the next update cannot skip the walk.
    const std::uint64_t checked = checkedStamp;
    checkedStamp = 0;
    if (!base || names.empty()) {
        ++changes;
        valid = false;
        values.clear();
        readIndex.clear();
        readRevisions.clear();
        checkedOrder.clear();
        return values;
    }
    // With "$created" named, this branch is taken on each update, before the stamp is looked at,
    // so an unchanged list does not spare the reading.
    if (!valid || base != readBase || key != readKey || names != readNames || names.count("$created")) {
        readBase = base;
        readKey = key;
        readNames = names;
        readAll(*base, documents);
        // A failed readAll leaves `valid` false and the stamp 0, so the next update reads
        // everything again instead of taking the emptied values as checked.
        checkedStamp = valid ? listStamp : 0;
        return values;
    }
    // The very list checked last: every document stands as it was read.
    if (listStamp != 0 && listStamp == checked) {
        checkedStamp = listStamp;
        return values;
    }
    std::vector<std::string> changed;
    std::vector<const KbDocumentInfo*> changedDocuments;
    // Each document's id and revision as numbers first, in slices: the walk below then reads the texts
    // of the few documents that changed alone.
    std::vector<Placed> order(documents.size());
    RunInSlices(documents.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place) {
            order[place] = PlacedOf(documents[place]);
        }
    });
    std::size_t before = 0;
    const auto sameDocument = [](const Placed& a, const Placed& b) {
        return a.asNumbers && b.asNumbers && a.high == b.high && a.low == b.low;
    };
    for (std::size_t place = 0; place < documents.size(); ++place) {
        const KbDocumentInfo& document = documents[place];
        const Placed& here = order[place];
        // The place before, or the one after it when the list before had one document more here.
        if (before + 1 < checkedOrder.size() && !sameDocument(checkedOrder[before], here) &&
            sameDocument(checkedOrder[before + 1], here)) {
            ++before;
        }
        if (before < checkedOrder.size() && sameDocument(checkedOrder[before], here)) {
            const Placed& was = checkedOrder[before++];
            if (was.revisionHigh == here.revisionHigh && was.revisionLow == here.revisionLow &&
                was.conflict == here.conflict) {
                continue;
            }
        }
        // A mismatch above does not yet mean a read: after renewOne, checkedOrder still holds the
        // earlier revision, while readRevisions has the one the values were read at. So this
        // lookup decides.
        const int* known = readIndex.find(document.document_uuid);
        if (!known || !IsReadMark(readRevisions[std::size_t(*known)], document)) {
            changed.push_back(document.document_uuid);
            changedDocuments.push_back(&document);
        }
    }
    if (changed.empty()) {
        // The new order is kept although no value changed, since documents may have moved or gone.
        // `changes` stays as it is, so what others made for this generation remains usable; values
        // of documents no longer listed stay too.
        checkedOrder = std::move(order);
        checkedStamp = listStamp;
        return values;
    }
    ViewValuesByDocument fresh;
    // The division rounds down: of 100 documents, 25 changed ones are read by themselves and 26
    // cause a full read, as does a single one of 3. Reading into `fresh` leaves the kept values
    // untouched if the read fails.
    if (changed.size() > documents.size() / 4 || !base->viewFieldValuesOf(names, changed, fresh)) {
        readAll(*base, documents);
        checkedStamp = valid ? listStamp : 0;
        return values;
    }
    read += changed.size();
    ++changes;
    for (const KbDocumentInfo* document : changedDocuments) {
        const ViewFieldMap* now = fresh.find(document->document_uuid);
        // Without an entry in `fresh` the document gets an empty map, else the values of its
        // earlier revision would go on counting.
        values[document->document_uuid] = now ? *now : ViewFieldMap();
        noteRead(*document);
    }
    checkedOrder = std::move(order);
    checkedStamp = listStamp;
    return values;
}

bool ViewConditionValues::renewOne(KnowledgeBase* base, const std::string& key, const std::set<std::string>& names,
                                   const KbDocumentInfo& document)
{
    if (!base || !valid || base != readBase || key != readKey || names != readNames || names.count("$created")) {
        return false;
    }
    // Cleared before the read, so the next update walks its list even if it bears the stamp
    // checked last: the marks may no longer agree with that list.
    checkedStamp = 0;
    ViewValuesByDocument fresh;
    if (!base->viewFieldValuesOf(names, {document.document_uuid}, fresh)) {
        return false;
    }
    ++read;
    ++changes;
    const ViewFieldMap* now = fresh.find(document.document_uuid);
    values[document.document_uuid] = now ? *now : ViewFieldMap();
    noteRead(document);
    return true;
}

bool ViewConditionValues::readBeside(KnowledgeBase& reader, const std::set<std::string>& names)
{
    // Stays false even after a good read: update and renewOne do not use these values until
    // takeReadBeside has given them a base and key.
    valid = false;
    ++changes;
    if (names.empty() || names.count("$created") || !reader.viewFieldValues(names, values)) {
        values.clear();
        return false;
    }
    readNames = names;
    return true;
}

void ViewConditionValues::takeReadBeside(ViewConditionValues&& beside, const KnowledgeBase* base,
                                         const std::string& key)
{
    // The move below overwrites both counters, so they are worked out first. `changes` goes past
    // both objects' numbers: 7 here and 2 in `beside` give 8, so a generation that a caller
    // remembers from this object does not come back for other values.
    const std::size_t readBefore = read;
    const std::uint64_t changesBefore = std::max(changes, beside.changes);
    *this = std::move(beside);
    read += readBefore;
    changes = changesBefore + 1;
    readBase = base;
    readKey = key;
    valid = base != nullptr;
}

void ViewConditionValues::readAll(KnowledgeBase& base, const std::vector<KbDocumentInfo>& documents)
{
    // The marks go before the read, so a failure cannot leave revisions noted for values that are
    // not there.
    readIndex.clear();
    readRevisions.clear();
    checkedOrder.clear();
    ++changes;
    valid = base.viewFieldValues(readNames, values);
    if (!valid) {
        values.clear();
        return;
    }
    markRead(documents);
}

void ViewConditionValues::markRead(const std::vector<KbDocumentInfo>& documents)
{
    readIndex.clear();
    readRevisions.clear();
    checkedOrder.clear();
    read += documents.size();
    const std::size_t count = documents.size();
    // Each document's id and revision are read once for the three tables, a long list's in slices.
    std::vector<UuidTextTable::Key> ids(count);
    // Sized before the slices run, so each slice writes only elements at its own places and no
    // table grows meanwhile.
    readRevisions.resize(count);
    checkedOrder.resize(count);
    RunInSlices(count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place) {
            const KbDocumentInfo& document = documents[place];
            ids[place] = UuidTextTable::KeyOf(document.document_uuid);
            const UuidTextTable::Key revision = UuidTextTable::KeyOf(document.revision_uuid);
            readRevisions[place] = ReadMark(document, revision);
            checkedOrder[place] = PlacedOf(document, ids[place], revision);
        }
    });
    // A document listed twice is known by its last place, whose revision it was last read at. The slot
    // of each id is announced some documents ahead: the table of 100,000 lies beyond the caches.
    readIndex.reserve(count);
    constexpr std::size_t kLookAhead = 16;
    for (std::size_t place = 0; place < count; ++place) {
        if (place + kLookAhead < count) {
            readIndex.prefetch(ids[place + kLookAhead]);
        }
        bool isNew = false;
        readIndex.entry(ids[place], isNew) = int(place);
    }
}

ViewConditionValues::Placed ViewConditionValues::PlacedOf(const KbDocumentInfo& document)
{
    return PlacedOf(document, UuidTextTable::KeyOf(document.document_uuid),
                    UuidTextTable::KeyOf(document.revision_uuid));
}

ViewConditionValues::Placed ViewConditionValues::PlacedOf(const KbDocumentInfo& document, const UuidTextTable::Key& id,
                                                          const UuidTextTable::Key& revision)
{
    Placed placed;
    placed.high = id.high;
    placed.low = id.low;
    placed.revisionHigh = revision.high;
    placed.revisionLow = revision.low;
    placed.conflict = document.conflict;
    // When either is no UUID, update's sameDocument never matches the entry, and the document is
    // looked up in readIndex and its mark compared instead.
    placed.asNumbers = id.isUuid && revision.isUuid;
    return placed;
}

// Sets the mark of one document whose values were just stored, leaving checkedOrder to the caller:
// update replaces it afterwards, and renewOne lets the old entry stand, which sends the document
// to readIndex next time.
void ViewConditionValues::noteRead(const KbDocumentInfo& document)
{
    bool isNew = false;
    int& position = readIndex.entry(document.document_uuid, isNew);
    if (isNew) {
        // The size before push_back is the index the new mark gets. Positions therefore need not
        // follow the list's order.
        position = int(readRevisions.size());
        readRevisions.push_back(ReadMark(document));
    } else {
        readRevisions[std::size_t(position)] = ReadMark(document);
    }
}
