// The document saver of the crash trials: opens a knowledge base and saves documents one by one, a
// new document most of the time and every third save a new revision of an earlier one, as the
// desktop program does when a user saves. Each line goes out (flushed) only after its commit has
// returned, so whatever a SIGKILL interrupts, every printed line names something the database has
// promised to keep:
//   D <document UUID> <n>                 document "Gesichert <n>" created
//   R <document UUID> <revision UUID> <n> revision with the text "Fassung <n>" saved
// and "fertig" after the last save. Exit codes: 0 done, 1 a save failed, 2 invalid call.
#include "core/Identity.h"
#include "model/KbdDocument.h"
#include "model/TestDocuments.h"
#include "store/KnowledgeBase.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Aufruf: tovix_crash_saver ID-DATEI DATENBANK.kb ANZAHL\n");
        return 2;
    }
    const int count = std::atoi(argv[3]);
    Identity identity;
    std::string error;
    if (!Identity::readFile(argv[1], identity, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(argv[2], identity, error);
    if (!kb) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> saved; // document UUID, title
    for (int n = 1; n <= count; ++n) {
        if (n % 3 == 0 && !saved.empty()) {
            const auto& [documentUuid, title] = saved[static_cast<std::size_t>(n) % saved.size()];
            const std::vector<std::string> heads = kb->heads(documentUuid);
            std::string revision;
            if (heads.empty() || !kb->saveDocument(heads.front(), TextDocument(title, "Fassung " + std::to_string(n)),
                                                   revision, error)) {
                std::fprintf(stderr, "Speichern %d: %s\n", n, error.c_str());
                return 1;
            }
            std::printf("R %s %s %d\n", documentUuid.c_str(), revision.c_str(), n);
        } else {
            const std::string title = "Gesichert " + std::to_string(n);
            std::string documentUuid;
            if (!kb->createDocument(TextDocument(title, "Inhalt " + std::to_string(n)), documentUuid, error)) {
                std::fprintf(stderr, "Anlegen %d: %s\n", n, error.c_str());
                return 1;
            }
            saved.emplace_back(documentUuid, title);
            std::printf("D %s %d\n", documentUuid.c_str(), n);
        }
        std::fflush(stdout);
    }
    std::printf("fertig\n");
    return 0;
}
