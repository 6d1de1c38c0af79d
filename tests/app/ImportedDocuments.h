// Looking at what an import made: the folder paths of a document as the navigation names them, and
// whether a body holds anything the stored format did not recognise (which the editor would show as an
// opaque object instead of text).
#pragma once

#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <map>
#include <string>
#include <vector>

// The folder paths ("Projekte/2025") of every folder holding the document, in name order.
inline std::vector<std::string> FolderPathsOf(KnowledgeBase& kb, const std::string& documentUuid)
{
    std::map<std::string, KbFolder> byUuid;
    for (const KbFolder& folder : kb.folders()) {
        byUuid[folder.folder_uuid] = folder;
    }
    std::vector<std::string> paths;
    for (const std::string& uuid : kb.foldersOf(documentUuid)) {
        std::string path;
        for (auto at = byUuid.find(uuid); at != byUuid.end(); at = byUuid.find(at->second.parent)) {
            path = path.empty() ? at->second.name : at->second.name + "/" + path;
        }
        paths.push_back(path);
    }
    return paths;
}

inline bool HasUnrecognisedItems(const std::vector<RtBlock>& blocks)
{
    for (const RtBlock& block : blocks) {
        if (block.type == RtBlock::kRaw) {
            return true;
        }
        for (const RtRun& run : block.runs) {
            if (run.type == RtRun::kRaw) {
                return true;
            }
        }
        for (const RtBody& item : block.items) {
            if (HasUnrecognisedItems(item.blocks)) {
                return true;
            }
        }
        for (const RtTableRow& row : block.rows) {
            for (const RtBody& cell : row.cells) {
                if (HasUnrecognisedItems(cell.blocks)) {
                    return true;
                }
            }
        }
    }
    return false;
}
