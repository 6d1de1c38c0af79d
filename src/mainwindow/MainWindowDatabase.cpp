// The current database: which one the start opens, how a file is opened (directly inside the database
// folder, else through the folder's copy or a take-over question), the open chooser, and
// useKnowledgeBase, the one operation that replaces the current database.
// State: owns db; reads shell, dialogs, config, id, documents, lists.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/KbListDialog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/DamagedRows.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>

using namespace zumbra;

namespace {

// A base in the database folder is stored the way the folder is: relative to the settings file also
// when the folder lies beside or above it ("../daten/Wissen.kb"), so that both move together.
std::string LastDatabaseSetting(const std::string& folderSetting, const std::string& settingsPath,
                                const std::string& databaseFolder, const std::string& path)
{
    const std::filesystem::path folder = Utf8ToPath(folderSetting);
    if (!folderSetting.empty() && folder.is_relative() && !databaseFolder.empty() &&
        KbDirectory::contains(databaseFolder, path)) {
        return PathToUtf8((folder / Utf8ToPath(path).filename()).lexically_normal());
    }
    return RelativeSettingsPath(settingsPath, path);
}

} // namespace

void MainWindow::openStartDatabase(const std::string& databasePath, bool openLast)
{
    if (!config.startNotice.empty()) {
        setStatus(config.startNotice);
    }
    if (!id.identity.id.empty() && !id.identity.isUnlocked()) {
        id.startDatabase = databasePath;
        id.startOpensLast = openLast;
        SDL_Log("ID gesperrt: frage nach dem Passwort");
        askUnlock("Die ID \"" + id.identity.name + "\" ist mit einem Passwort geschützt:", Pending::StartDatabase);
        return;
    }
    finishIdentitySwitch(!databasePath.empty() ? databasePath : lastDatabasePath());
    // A base that fails while it is taken into use must not end the start: "Last=" would name it again
    // at every start. The window opens without a base and says why.
    try {
        db.openingAtStart = true;
        if (!databasePath.empty()) {
            openDatabaseFile(databasePath);
        } else if (openLast) {
            openLastDatabase();
        }
        db.openingAtStart = false;
    } catch (const std::exception& e) {
        db.openingAtStart = false;
        SDL_Log("Datenbank nicht geöffnet: %s", e.what());
        if (db.knowledgeBase) {
            closeCurrentDatabase();
        }
        ShowError("Datenbank nicht geöffnet", e.what());
    }
}

void MainWindow::openLastDatabase()
{
    const std::string path = lastDatabasePath();
    if (path.empty()) {
        return;
    }
    if (!PathExists(path)) {
        SDL_Log("Zuletzt geöffnete Datenbank fehlt: %s", path.c_str());
        setStatus("Zuletzt geöffnete Datenbank nicht gefunden: " + path);
        return;
    }
    openDatabaseFile(path);
}

void MainWindow::openDatabaseFile(const std::string& path)
{
    if (config.databaseFolder.empty() || KbDirectory::contains(config.databaseFolder, path)) {
        openDatabase(path);
        return;
    }
    KbFileInfo info;
    std::string error;
    if (!KnowledgeBase::readFileInfo(path, info, error)) {
        ShowError("Datenbank nicht geöffnet", error);
        return;
    }
    for (const KbFileInfo& file : KbDirectory::scan(config.databaseFolder).files) {
        if (file.databaseUuid == info.databaseUuid) {
            SDL_Log("Liegt schon im Tovix-Verzeichnis: %s statt %s", file.path.c_str(), path.c_str());
            if (openDatabase(file.path)) {
                setStatus("\"" + file.name + "\" gibt es schon im Verzeichnis: diese geöffnet");
            }
            return;
        }
    }
    SDL_Log("Außerhalb des Tovix-Verzeichnisses: %s", path.c_str());
    dialogs.takeOverPath = path;
    awaitDialog(
        DialogKind::TakeOverDatabase,
        ShowMessageBox("„" + info.name + "“ liegt nicht im Tovix-Verzeichnis „" +
                           LastPathComponent(config.databaseFolder) +
                           "“.\n\nAls Kopie dorthin übernehmen und öffnen? Die Datei selbst bleibt unverändert.",
                       "Datenbank übernehmen", kYesNoQuestion, -1, -1));
}

void MainWindow::takeOverAnswered(int result)
{
    const std::string path = dialogs.takeOverPath;
    dialogs.takeOverPath.clear();
    if (result == kResultYes) {
        takeOverDatabase(path);
        return;
    }
    setStatus("Nicht geöffnet: Tovix arbeitet mit den Datenbanken im Verzeichnis " +
              LastPathComponent(config.databaseFolder));
}

bool MainWindow::openDatabase(const std::string& path)
{
    std::string error;
    std::unique_ptr<KnowledgeBase> database = KnowledgeBase::open(path, id.identity, error);
    if (!database) {
        ShowError("Datenbank nicht geöffnet", error);
        return false;
    }
    SDL_Log("Datenbank geöffnet: %s", path.c_str());
    useKnowledgeBase(std::move(database));
    return true;
}

void MainWindow::useKnowledgeBase(std::unique_ptr<KnowledgeBase> database)
{
    cancelReplication();
    while (!documents.open.empty()) {
        closeDocumentNow(*documents.open.back());
    }
    dialogs.discardApproved = false;
    shell.documentList->select(-1, false);
    db.documentRowIds.clear();
    stopPruning();
    db.knowledgeBase = std::move(database);
    // A blob that only an unsaved window refers to (a pasted image) must survive every clean-up.
    db.knowledgeBase->setBlobStillNeeded([this](const std::string& blobId) { return blobInOpenDocuments(blobId); });
    // Rows damaged around the program are told in the log once for each file taken into use.
    SetDamagedRowReport([](const std::string& message) { SDL_Log("%s", message.c_str()); });
    updateTitle();
    showPreviewPlaceholder();
    forgetSearch();
    lists.lastListSpec.clear();
    db.startList.forget();
    db.startListsTaken = false;
    db.startLists = StartLists();
    if (!readStartListBeside()) {
        refreshList();
    }
    config.settings.set(kSectionKnowledgeBase, "Last",
                        LastDatabaseSetting(config.settings.get(kSectionKnowledgeBase, "Folder"), config.settingsPath,
                                            config.databaseFolder, db.knowledgeBase->path()));
    saveSettings();
    keepOnlyCurrentRevisions();
}

bool MainWindow::readStartListBeside()
{
    // A big file of few documents (huge texts) is listed at once. The documents are counted only up to
    // the bound: a full count took a tenth of a second at 100,000, before any reader could begin.
    std::error_code sizeUnknown;
    const std::uintmax_t bytes = std::filesystem::file_size(Utf8ToPath(db.knowledgeBase->path()), sizeUnknown);
    if (!db.openingAtStart || sizeUnknown || bytes < db.startListBesideBytes ||
        !db.knowledgeBase->holdsDocuments(db.startListBesideDocuments)) {
        return false;
    }
    // The list, the counts of the fixed lists and the folders, and the values the views' conditions
    // test, each on a connection of its own. The values are kept as the rebuild would read them.
    const auto openReader = [this]() {
        std::string error;
        std::unique_ptr<KnowledgeBase> reader = db.knowledgeBase->openReader(error);
        if (!reader) {
            SDL_Log("Liste ohne eigene Verbindung: %s", error.c_str());
        }
        return reader;
    };
    std::unique_ptr<KnowledgeBase> listReader = openReader();
    if (!listReader) {
        return false;
    }
    SDL_Log("Dokumente werden neben dem Fenster gelesen");
    db.startListRebuilds = lists.listRebuilds + lists.navigationRebuilds;
    // Taken before any reader begins: the same token once they have ended says that they all read
    // the file as it stood then.
    db.startListToken = db.knowledgeBase->listToken();
    db.startList.startList(std::move(listReader));
    const std::vector<KbView> views = loadViews();
    const std::set<std::string> conditionNames = viewConditionNames(views);
    const bool readsValues = !conditionNames.empty() && !conditionNames.count("$created");
    db.startViewIds.clear();
    for (const KbView& view : views) {
        db.startViewIds.push_back(view.designId);
    }
    std::unique_ptr<KnowledgeBase> countsReader = openReader();
    std::unique_ptr<KnowledgeBase> valuesReader = readsValues ? openReader() : nullptr;
    db.startList.startBeside(std::move(countsReader), std::move(valuesReader), conditionNames,
                             readsValues ? views : std::vector<KbView>(), formAliases());
    db.startListStatus = db.knowledgeBase->name() + ": Dokumente werden gelesen …";
    setStatus(db.startListStatus);
    return true;
}

void MainWindow::pollStartList()
{
    if (!db.startList.finished()) {
        return;
    }
    StartLists read = db.startList.take();
    // A rebuild since the start read the list itself, after whatever it followed.
    if (db.startListRebuilds != lists.listRebuilds + lists.navigationRebuilds || !db.knowledgeBase) {
        return;
    }
    db.startLists = std::move(read);
    db.startListsTaken = true;
    db.startListsUnchanged = db.startListToken != -1 && db.knowledgeBase->listToken() == db.startListToken;
    // Values read while another commit came may be newer than the revisions the list gave them.
    if (db.startLists.conditionValuesRead && db.startListsUnchanged) {
        lists.conditionValues.takeReadBeside(std::move(db.startLists.conditionValues), db.knowledgeBase.get(),
                                             viewValuesKey());
    }
    // What the status bar said meanwhile (the pruning's outcome) stays above the count, as it comes
    // after the list when the list is built at once.
    const std::string said = statusText();
    refreshList();
    db.startListsTaken = false;
    db.startLists = StartLists();
    db.startListsUnchanged = false;
    db.startListRows = nullptr;
    if (said != db.startListStatus) {
        setStatus(said);
    }
    SDL_Log("Liste steht: %d Dokumente", shell.documentList ? shell.documentList->itemCount() : 0);
    requestRedraw();
}

std::vector<KbDocumentInfo> MainWindow::readAllDocuments()
{
    if (!db.knowledgeBase) {
        return {};
    }
    if (db.startListsTaken && db.startLists.allRead) {
        db.startLists.allRead = false;
        db.startListRows = db.startLists.all.data();
        return std::move(db.startLists.all);
    }
    return db.knowledgeBase->listDocuments(kKbListAll);
}

bool MainWindow::startReadFits(const std::vector<KbDocumentInfo>& rows) const
{
    // The rows are known by their storage, which the shared list took over from the start's.
    return db.startListsTaken && db.startListsUnchanged && db.startLists.conditionValuesRead &&
           db.startLists.viewCountsRead && !rows.empty() && rows.data() == db.startListRows &&
           std::equal(lists.views.begin(), lists.views.end(), db.startViewIds.begin(), db.startViewIds.end(),
                      [](const KbView& view, const std::string& designId) { return view.designId == designId; }) &&
           db.startLists.viewCounts.size() == lists.views.size();
}

KbListCounts MainWindow::readCountsOfKind(int kind)
{
    if (!db.knowledgeBase) {
        return KbListCounts{};
    }
    if (lists.navigationCountsValid && kind >= kKbListAll && kind <= kKbListDesign) {
        return lists.navigationCounts.kinds[std::size_t(kind)];
    }
    return db.knowledgeBase->countDocuments(kind);
}

std::map<std::string, KbListCounts> MainWindow::readFolderCounts()
{
    if (!db.knowledgeBase) {
        return {};
    }
    if (lists.navigationCountsValid) {
        return lists.navigationCounts.folders;
    }
    return db.knowledgeBase->countDocumentsInFolders();
}

void MainWindow::updateTitle()
{
    if (!db.knowledgeBase) {
        return;
    }
    const std::string title = db.knowledgeBase->name() + " – Tovix";
    GuiEngine::mainWindow->title = title;
    SDL_SetWindowTitle(GuiEngine::mainWindow->sdlWindow.get(), title.c_str());
    shell.placeholderText = "Datenbank " + db.knowledgeBase->name() + " (" + db.knowledgeBase->path() + ")";
    setStatus(db.knowledgeBase->isWritable() ? db.knowledgeBase->name() : db.knowledgeBase->name() + " (nur lesbar)");
}

std::string MainWindow::defaultDirectory() const
{
    if (!config.databaseFolder.empty()) {
        return config.databaseFolder;
    }
    if (!config.chooserFolder.empty()) {
        return config.chooserFolder;
    }
    const char* profile = std::getenv("USERPROFILE");
    return profile && *profile ? std::string(profile) : std::string(".");
}

void MainWindow::askOpenDatabase()
{
    const std::string folder = defaultDirectory();
    const KbDirectory directory = KbDirectory::scan(folder);
    for (const std::string& message : directory.messages) {
        SDL_Log("Tovix-Verzeichnis: %s", message.c_str());
    }
    std::vector<KbFileInfo> list = directory.files;
    std::sort(list.begin(), list.end(), KbFileInfoLess);
    SDL_Log("Datenbank öffnen: %s (%d)", folder.c_str(), int(list.size()));
    KbListDialog* dialog = ShowKbListDialog(
        "Datenbank öffnen", "Datenbanken im Verzeichnis „" + LastPathComponent(folder) + "“:", "Öffnen");
    if (!dialog) {
        return;
    }
    std::vector<KbListRow> rows;
    for (const KbFileInfo& file : list) {
        std::error_code error;
        const bool current =
            db.knowledgeBase &&
            std::filesystem::equivalent(Utf8ToPath(file.path), Utf8ToPath(db.knowledgeBase->path()), error);
        rows.push_back(KbListRow{file.name, file.netReplication,
                                 LastPathComponent(file.path) + (file.encrypted ? " (verschlüsselt)" : ""), current});
    }
    dialog->setRows(rows);
    dialog->setStatus(list.empty()       ? "Noch keine: Datenbank → Neue Datenbank ... oder Neue Replik ..."
                      : list.size() == 1 ? "1 Datenbank"
                                         : std::to_string(list.size()) + " Datenbanken");
    dialogs.databaseList = std::move(list);
    awaitDialog(DialogKind::OpenDatabase, dialog);
}
