// A new document made ready for writing away from the writing thread: checked, written out as its
// body, its first revision and the writer's read mark signed, and its derived rows computed. What is
// left for the writer is what needs the file's rows: whether the document, its files or its folders
// exist, and the rows themselves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/KbRecord.h"

struct KbdDocument;

// One value of one field as the field_values table holds it.
struct KbDerivedFieldValue
{
    std::string name;
    std::string nameKey;
    std::int64_t position = 0;
    std::string type;
    bool isNumber = false;
    std::string text;
    double number = 0;
};

// The derived rows of a document's content: what the lists, tags, links, fields and the full-text
// index show of it.
struct KbDerivedRows
{
    std::string title;
    // Distinct tag paths as compact JSON, in the document's order.
    std::vector<std::string> tagPaths;
    // (database, document) of every link, duplicates kept.
    std::vector<std::pair<std::string, std::string>> links;
    std::string searchText;
    std::vector<KbDerivedFieldValue> fieldValues;
};

// Derived rows by the UUID of the revision they were worked out from.
using KbDerivedRowsByRevision = std::map<std::string, const KbDerivedRows*>;

// The derived rows of `content`; reads no database, so any thread may compute them.
KbDerivedRows DeriveDocumentRows(const KbdDocument& content);

// A new folder made ready for writing away from the writing thread: its name trimmed and checked by
// itself, its first revision signed. Its parent and its siblings are checked when it is written.
struct KbPreparedFolder
{
    std::string folderUuid;
    // Empty at the top level.
    std::string parentUuid;
    std::string name;
    KbRecord revision;
};

struct KbPreparedDocument
{
    std::string documentUuid;
    // The signed first revision, its body among its fields.
    KbRecord revision;
    // The files the body refers to.
    std::vector<std::string> resources;
    // The writer's signed read mark on the revision, dated when it was prepared.
    KbRecord readMark;
    KbDerivedRows derived;
    // The folders new to the file that the document brings, each after its parent, and the signed
    // entries filing it, one per folder: written in the document's own transaction.
    std::vector<KbPreparedFolder> newFolders;
    std::vector<KbRecord> filings;
};
