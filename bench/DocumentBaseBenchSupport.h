// A knowledge base of many short documents for the benchmarks that list or search them, filled with
// raw revision rows far faster than the document writer would and then indexed by the storage code,
// so its document rows and search index are exactly what the program derives. Each failure throws.
#pragma once

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

#include "core/Identity.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

constexpr int kBenchWordsPerDocument = 20;
constexpr int kBenchVocabulary = 5000;
constexpr int kBenchTopics = 50;
constexpr int kBenchPlaces = 100;

// Five-letter words, so that a word searched as a prefix matches that word alone.
inline std::string BenchWord(char first, int number)
{
    std::string word(1, first);
    for (int i = 0; i < 4; ++i) {
        word += static_cast<char>('a' + number % 26);
        number /= 26;
    }
    return word;
}

// Creates the base at path, owned by owner, with the given number of documents and its index built.
// Every document has a title, a paragraph of 20 words from a vocabulary of 5,000, one of 50 topic
// words and one of 100 place words, a tag and two fields. Revisions go in as the document writer
// leaves them, in transactions of 10,000; signatures are not checked by lists, so placeholders keep
// the set-up short.
inline void BuildBenchDocumentBase(const std::string& path, const std::string& name, const Identity& owner,
                                   int documents)
{
    std::string error;
    if (!KnowledgeBase::create(path, name, owner, error)) {
        throw std::runtime_error(error);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO revisions (revision_uuid, document_uuid, author, replica_uuid, created_at, "
                       "deleted, body, author_id, signature) VALUES (?, ?, 'Bank', ?, ?, 0, ?, ?, zeroblob(64))",
                       -1, &insert, nullptr);
    std::mt19937 random(7);
    const std::string replica = Uuid::random().toString();
    for (int d = 0; d < documents; ++d) {
        if (d % 10000 == 0) {
            sqlite3_exec(db, d ? "COMMIT; BEGIN" : "BEGIN", nullptr, nullptr, nullptr);
        }
        KbdDocument doc;
        doc.title = std::string("Dokument ").append(std::to_string(d));
        std::string text = BenchWord('t', static_cast<int>(random() % kBenchTopics));
        text.append(" ").append(BenchWord('p', static_cast<int>(random() % kBenchPlaces)));
        for (int w = 0; w < kBenchWordsPerDocument; ++w) {
            text.append(" ").append(BenchWord('k', static_cast<int>(random() % kBenchVocabulary)));
        }
        RtRun run;
        run.text = text;
        RtBlock paragraph;
        paragraph.runs.push_back(run);
        doc.body.blocks.push_back(paragraph);
        doc.tags = {{"Ablage", std::to_string(d % 20)}};
        doc.setField("$Form", "text", {"Notiz"});
        doc.setField("Nummer", "number", {d});
        const std::string values[] = {Uuid::random().toString(),  Uuid::random().toString(), replica,
                                      "2024-01-01T00:00:00.000Z", WriteKbdDocument(doc),     owner.id};
        for (int i = 0; i < 6; ++i) {
            sqlite3_bind_text(insert, i + 1, values[i].data(), static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(insert);
            sqlite3_close_v2(db);
            throw std::runtime_error(message);
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, owner, error);
    if (!kb || !kb->rebuildIndex(error)) {
        throw std::runtime_error(error);
    }
}

// The base's start files beside it, as the program's start reads them: the owner's ID as "default.id"
// and settings naming the base as the last database.
inline void WriteBenchStartFiles(const std::string& folder, const std::string& baseFile, const Identity& owner)
{
    std::string error;
    if (!owner.writeFile(folder + "/default.id", error)) {
        throw std::runtime_error(error);
    }
    std::ofstream(folder + "/tovix.ini") << "[KnowledgeBase]\nFolder=.\nLast=" << baseFile << "\n";
}
