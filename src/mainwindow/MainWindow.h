// The desktop program's application object: the engine of the toolkit with the main window, its menus,
// tool bar, panes and status bar, the router of every event of every window, the one awaited modal
// dialog and the routing of its result, the settings, the loaded ID and the current database. One
// class by design; its areas keep their state in their own structs and their code in their own files.
#pragma once

#include "core/Identity.h"
#include "core/IniFile.h"
#include "gui/GuiEngine.h"
#include "gui/GuiMenu.h"
#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/ColumnWidthCache.h"
#include "mainwindow/DialogKind.h"
#include "model/KbForm.h"
#include "model/KbView.h"
#include "replication/HostReplication.h"
#include "replication/LanDiscovery.h"
#include "replication/NetServer.h"
#include "replication/ReplicationLog.h"
#include "store/KbTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class KnowledgeBase;

namespace zumbra {
class GuiButton;
class GuiDialog;
class GuiLabel;
class GuiMenuBar;
class GuiPanel;
class GuiSplitterWindow;
class GuiStatusBar;
class GuiTextCtrl;
class GuiToolBar;
class GuiTreeListCtrl;
class GuiWindow;
} // namespace zumbra

class KbListDialog;
class GrantsDialog;

// A menu that was open when its window closed still names the window, whose renderer went with it;
// the menus outlive their windows, so they forget it.
void ForgetClosedWindow(std::vector<std::unique_ptr<zumbra::GuiMenu>>& menus);

class MainWindow : public zumbra::GuiEngine
{
public:
    // One document open in a window of its own. Found by its window number (the document's list row
    // id), never by a pointer kept across events.
    struct OpenDocument
    {
        zumbra::AppWindow* window = nullptr;
        zumbra::GuiMenuBar* menuBar = nullptr;
        zumbra::GuiPanel* page = nullptr;
        int windowNumber = 0;
        // Empty for a document not saved yet.
        std::string documentId;
        std::string title;
        bool isNew = false;
        bool readOnly = false;
        bool modified = false;
        // The bar's menus belong to the window's record, not to the bar.
        std::vector<std::unique_ptr<zumbra::GuiMenu>> menus;
    };

    // Builds the main window on the display under the mouse. Throws std::runtime_error with SDL's
    // message when the window cannot be made.
    MainWindow();
    ~MainWindow() override;

    void render(zumbra::AppWindow* window) override;
    void dispatch(zumbra::AppWindow* window, zumbra::GuiEvent* event) override;

    // ---- What the start-up calls, in this order (MainWindowSettings.cpp, MainWindowStart.cpp) ----

    // A screenplay run: file choosers start in the run's own folder and attachments are never handed
    // to the system's handler.
    void useScreenplayFolder(const std::string& folder);
    // Reads the settings file. A file that exists but cannot be read is never written in this run.
    void loadSettings(const std::string& settingsFile);
    // "default.id" beside the settings file unless [Identity] File names another; empty without one.
    std::string identityFilePath() const;
    // Loads (or creates) the ID; an empty path makes one in memory. Never fails outwardly.
    void loadIdentity(const std::string& path);
    // Opens the given database file, else the last one when openLast; asks for the ID's password first
    // when the ID is locked.
    void openStartDatabase(const std::string& databasePath, bool openLast);

    // ---- Read access for the start-up's exit code and for tests ----

    const IniFile& settingsStore() const { return config.settings; }
    bool isSavingSettings() const { return config.savingAllowed; }
    const Identity& currentIdentity() const { return id.identity; }
    KnowledgeBase* database() const { return db.knowledgeBase.get(); }
    DialogKind awaitedDialog() const { return dialogs.kind; }
    zumbra::GuiDialog* activeDialog() const { return dialogs.active; }
    bool fitsImages() const { return display.fitImages; }
    std::string statusText() const;
    const std::vector<std::unique_ptr<OpenDocument>>& openDocuments() const { return documents.open; }
    int currentNode() const { return db.currentNode; }
    const std::string& searchText() const { return search.text; }

    // One listed document: the record the list query gave and the id of its row(s).
    struct ListEntry
    {
        int id = 0;
        KbDocumentInfo info;
    };
    const std::vector<ListEntry>& listedEntries() const { return lists.entries; }

    // One design document of the open database as the catalogue sees it, broken ones included.
    struct DesignElement
    {
        std::string kind;
        std::string name;
        bool valid = false;
        bool duplicate = false;
        std::string error;
        bool isDefault = false;
        std::vector<std::string> aliases;
    };
    // The catalogue of design documents by document id, rebuilt when the design fingerprint changed.
    const std::map<std::string, DesignElement>& designElements();
    static std::string designLabel(const DesignElement& element);
    // The usable views of the open database ordered by their lower-cased names; a copy.
    std::vector<KbView> loadViews();
    // The usable forms of the open database in name order; a copy. Empty without a database.
    std::vector<KbForm> loadForms();
    // The name of the form known by `name` or one of its aliases as of the last loadForms; else `name`.
    std::string currentFormName(const std::string& name) const;

    // ---- List operations the menus, the drag and drop and the folder chooser reach ----

    // Rebuilds the navigation tree (unless the search row asks to keep it) and the documents list;
    // every change to the database ends with it.
    void refreshList();

    // Sets or clears the read marks and shows the new state; an error box when the database refuses.
    void setReadMarks(const std::vector<std::string>& documentUuids, bool read);
    void markSelectedRead(bool read);
    void markAllRead();
    // Files the document into the folder; a move also takes it out of the folder shown, if any.
    void fileIntoFolder(const std::string& documentUuid, const std::string& folderUuid, bool move);
    void takeOutOfFolder();
    // Takes the search field's text as the search text in force and rebuilds the list.
    void runSearch();
    // Selects the folder's row and shows its list.
    void showFolder(const std::string& folderUuid);
    std::string currentFolder() const;
    std::string folderOfNode(int nodeId) const;
    // Loads the column-width cache beside the settings file.
    void loadColumnWidthCache(const std::string& settingsFile);
    void rememberColumnWidths();
    void resetColumnWidths();

    // Frames drawn so far, for measuring the start up to the first picture.
    int drawnFrames = 0;
    // A test run ends once its screenplay has stopped, whether or not its last line said "finish".
    bool quitWhenScreenplayStops = false;

    // ---- Document windows (MainWindowDocuments.cpp) ----

    // Takes the document, opens its 900 × 700 window with its menu bar and page and raises it. The
    // document is dropped (with an error box) when the window cannot be made.
    void openDocumentWindow(std::unique_ptr<OpenDocument> document);
    // Closes the document's window; with ask and unsaved changes it asks first (dialog kind 4).
    void closeDocument(OpenDocument& document, bool ask);

    // ---- Replication, for the save that arms the automatic run and for tests ----

    // A document was saved: the automatic run after a save becomes due AfterSave seconds from now.
    void noteDocumentSaved();
    void cancelReplication();
    bool isReplicating() const { return replication.workerThread.joinable(); }
    bool isOfferedOnNetwork() const { return replication.netServer.isRunning(); }
    std::uint32_t netPort() const { return replication.netServer.port(); }
    std::string replicationLogPath() const;

private:
    // ---- Area state. Each struct is touched by the file named beside it; other files go through
    // that file's functions unless a comment there says why. ----

    struct ShellState // MainWindowShell.cpp, MainWindowMenus.cpp
    {
        zumbra::GuiMenuBar* menuBar = nullptr;
        std::vector<std::unique_ptr<zumbra::GuiMenu>> menus;
        zumbra::GuiMenu* documentMenu = nullptr;
        zumbra::GuiMenuItem* fitImagesItem = nullptr;
        zumbra::GuiToolBar* toolBar = nullptr;
        zumbra::GuiSplitterWindow* mainSplitter = nullptr;
        zumbra::GuiSplitterWindow* documentSplitter = nullptr;
        zumbra::GuiTreeListCtrl* navigation = nullptr;
        zumbra::GuiTreeListCtrl* documentList = nullptr;
        zumbra::GuiPanel* searchPane = nullptr;
        zumbra::GuiPanel* previewPane = nullptr;
        zumbra::GuiStatusBar* statusBar = nullptr;
        std::string placeholderText = "Kein Dokument gewählt";
        bool firstLayout = true;
    };

    struct SearchState // MainWindowShell.cpp (showing and hiding the row)
    {
        zumbra::GuiLabel* label = nullptr;
        zumbra::GuiTextCtrl* field = nullptr;
        zumbra::GuiButton* goButton = nullptr;
        zumbra::GuiButton* closeButton = nullptr;
        // The row's widgets while it is hidden: out of the pane, owned here.
        std::vector<std::unique_ptr<zumbra::GuiObject>> hidden;
        bool isOpen = false;
        std::string text;
    };

    struct InputState // MainWindowDispatch.cpp
    {
        int lastClickedListRow = -1;
        int openRowAfterEvent = -1;
        bool clearSelectionAfterEvent = false;
    };

    struct DialogState // MainWindowDialogs.cpp
    {
        DialogKind kind = DialogKind::None;
        zumbra::GuiDialog* active = nullptr;
        // Kind 5: 1 quit, 2 new database, 3 open database.
        int unsavedAction = 0;
        // "No" to the unsaved-changes question: the edits may go, but only once the follow-up runs.
        bool discardApproved = false;
        // Kind 4: the window number of the document asked about.
        int closingWindowNumber = 0;
        // Kind 10: the parent folder of the new folder.
        std::string contextFolder;
        // Kind 26.
        std::string takeOverPath;
        // Kind 2: the files the chooser shows, in its order.
        std::vector<KbFileInfo> databaseList;
    };

    struct ConfigState // MainWindowSettings.cpp
    {
        std::string settingsPath;
        IniFile settings;
        // Off for a run whose settings file exists but could not be read: its grants, partners and ID
        // file name must survive the run.
        bool savingAllowed = true;
        std::string startNotice;
        std::string databaseFolder;
        std::string chooserFolder;
        std::string fileDialogFolder;
        bool openWithSystem = true;
        bool showAttachments = true;
        bool autoReplication = true;
    };

    struct DisplayState // MainWindowSettings.cpp (read), MainWindowCommands.cpp (fit images)
    {
        int countsMode = 3;
        SDL_Color unreadColour{192, 0, 0, 255};
        bool unreadBold = true;
        bool fitImages = true;
        int readAfterMs = 2000;
    };

    struct IdentityState // MainWindowIdentity.cpp
    {
        Identity identity;
        std::string identityFile;
        Pending pending = Pending::None;
        std::string startDatabase;
        bool startOpensLast = false;
    };

    struct DatabaseState // MainWindowDatabase.cpp, MainWindowLists.cpp
    {
        std::unique_ptr<KnowledgeBase> knowledgeBase;
        // Hashed: a list of 100,000 documents looks up or adds every one of them as it is shown.
        std::unordered_map<std::string, int> documentRowIds;
        int nextRowId = 1;
        int currentNode = 1;
        // Kept across databases, so a folder keeps its id (and its collapsed row) for the window's life.
        std::map<std::string, int> folderNodeIds;
        int nextFolderNode = 1000;
        std::vector<KbFolder> folders;
    };

    struct DocumentState // MainWindowDocuments.cpp
    {
        std::vector<std::unique_ptr<OpenDocument>> open;
    };

    // One row of a user view before it joins the list.
    struct ViewRow
    {
        std::vector<std::string> categories;
        const KbDocumentInfo* document = nullptr;
        std::vector<std::string> cells;
        std::vector<std::string> sortValues;
    };

    struct ListState // MainWindowNavigation.cpp, MainWindowDocumentList.cpp, MainWindowViews.cpp
    {
        std::vector<ListEntry> entries;
        // Row id -> index in entries, so the sort and the selection find an entry without a scan.
        std::map<int, std::size_t> entryOfRow;
        std::vector<KbView> views;
        std::map<std::string, std::string> responseLinks;
        std::vector<KbDocumentInfo> allDocumentsCache;
        bool allDocumentsValid = false;
        std::string lastListSpec;
        std::set<int> collapsedRows;
        // While set, a list rebuild leaves the navigation tree as it is (the search row's rebuilds).
        bool keepNavigation = false;
        std::string lastCountsText;
        std::set<std::string> duplicateValueSet;
        std::map<int, std::vector<std::string>> viewSortValues;
        int nextCategoryRow = 0;
        bool listShowsView = false;
        std::string columnsDatabase;
        std::string columnsEntry;
        std::string columnsDesign;
        ColumnWidthCache columnWidthCache;
    };

    struct FormsState // MainWindowForms.cpp
    {
        std::vector<KbForm> cache;
        std::string cacheKey;
        // Every name and alias of a form, lower-cased, to the form's name.
        std::map<std::string, std::string> aliases;
        // The form names the new-document entries of the "Dokument" menu were built from, and those
        // entries (owned by the menu).
        std::vector<std::string> menuNames;
        std::vector<zumbra::GuiMenuItem*> menuItems;
    };

    // The worker's inputs are written by the GUI thread only while no worker runs and read by the worker
    // without a lock; its progress and results are written by the worker only under workerMutex and
    // read by the GUI thread after the join (the progress also under the mutex while it runs). The
    // members marked netLock are shared with the network server's threads; nothing else is locked
    // while netLock is held.
    struct ReplicationState // MainWindowReplication.cpp, MainWindowLanSearch.cpp, MainWindowServer.cpp, MainWindowGrants.cpp
    {
        ReplicationLog log;

        std::thread workerThread;
        std::mutex workerMutex;
        std::atomic<bool> workerCancel = false;
        std::atomic<bool> workerDone = false;
        bool searchOnly = false;
        bool searchFirst = false;
        std::string catalogHost;
        bool automaticRun = false;
        // (address, expected ID); an empty ID accepts whichever ID answers.
        std::vector<std::pair<std::string, std::string>> replicationPartners;
        std::string workerDatabaseFilter;
        std::string workerFolder;
        std::string workerInstance;
        Identity workerIdentity;
        LanSearchOptions lanSearch;
        std::string workerProgress;            // workerMutex
        std::vector<NetHostResult> hostResults; // workerMutex
        std::vector<LanHost> foundHosts;        // workerMutex
        // Hosts the search found that no partner entry vouches for; never replicated before the user
        // said yes to them.
        std::vector<LanHost> unconfirmedHosts; // workerMutex
        std::string lanSearchError;            // workerMutex
        NetHostCatalog workerCatalog;          // workerMutex
        std::string shownProgress;

        std::vector<LanHost> shownHosts;
        std::vector<std::string> hostRowAddresses;
        NetHostCatalog shownCatalog;
        std::string fetchedReplicaPath;
        std::string fetchedReplicaName;
        NetHostResult otherIdentityHost;
        // "address|ID" pairs asked about (or passed over) in this run.
        std::set<std::string> askedOtherIdentities;
        LanHost newLanHost;
        bool newLanHostOpenDatabaseOnly = false;
        std::set<std::string> askedNewHosts;

        std::uint32_t nextAutoReplication = 0;
        std::uint32_t afterSaveReplication = 0;

        std::mutex netLock;
        // ID -> the fingerprint remembered with the grant (empty when none was).
        std::map<std::string, std::string> grantedIds; // netLock
        std::set<std::string> refusedIds;               // netLock
        std::string netFolder;                          // netLock
        std::vector<NetPeer> netRequests;               // netLock
        std::vector<NetPeer> netGrantedPeers;           // netLock
        std::vector<std::string> netChangedPaths;       // netLock
        NetPeer pendingRequest;
        bool offerOnNetwork = false;
        bool netAutoStartTried = false;
        GrantsDialog* grantsDialog = nullptr;
        // ID -> (name, fingerprint) of the rows the grants dialog shows.
        std::map<std::string, std::pair<std::string, std::string>> grantRowsById;
        // Last, so that it stops before the members its callbacks use are gone.
        NetServer netServer;
    };

    struct DesignState // MainWindowDesign.cpp
    {
        std::map<std::string, DesignElement> cache;
        std::string cacheKey;
        std::vector<KbView> viewsCache;
        std::string viewsCacheKey;
    };

    // ---- Shell (MainWindowShell.cpp) ----
    void createPanes();
    void createSearchRow(zumbra::GuiPanel* pane);
    void layoutPanes();
    void showSearchRow(bool shown);
    void showPreviewPlaceholder();
    void setStatus(const std::string& text);

    // ---- Menus (MainWindowMenus.cpp) ----
    void createMenuBar();
    void createToolBar();
    zumbra::GuiMenuBar* createDocumentMenuBar(OpenDocument& document);

    // ---- Dispatch (MainWindowDispatch.cpp) ----
    bool dispatchModal(zumbra::AppWindow* window, zumbra::GuiEvent* event);
    bool handleCloseRequest(zumbra::AppWindow* window, OpenDocument* document);
    bool handleShortcut(zumbra::AppWindow* window, OpenDocument* document, const SDL_KeyboardEvent& key);
    bool handleMainWindowKeys(zumbra::AppWindow* window, const SDL_Event& sdl);
    void afterEvent(zumbra::AppWindow* window, OpenDocument* document);
    OpenDocument* documentOfWindow(const zumbra::AppWindow* window) const;
    OpenDocument* documentByNumber(int windowNumber) const;
    bool isMainWindow(const zumbra::AppWindow* window) const;

    // ---- Command switch (MainWindowCommands.cpp) ----
    void onCommand(zumbra::AppWindow* window, std::uint16_t id);
    void onGuiNotify(zumbra::AppWindow* window, zumbra::GuiEvent* event);
    void showAbout();
    void toggleFitImages();
    void showSearch(bool shown);

    // ---- Dialog results (MainWindowDialogs.cpp) ----
    // Records the opened dialog as the one awaited; a null dialog records nothing.
    void awaitDialog(DialogKind kind, zumbra::GuiDialog* dialog);
    void takeDialogResult(zumbra::GuiWindow* dialog, int result);
    void askSaveThen(int action);
    void runPendingAction(int action);
    void quitProgram();
    bool hasUnsavedDocuments() const;
    void askNewFolder(const std::string& parentFolder);

    // ---- Settings (MainWindowSettings.cpp) ----
    void saveSettings();
    void readDisplaySettings();
    std::string lastDatabasePath() const;

    // ---- ID (MainWindowIdentity.cpp) ----
    void askUnlock(const std::string& prompt, Pending pending);
    void unlockClosed(int result);

    // ---- Current database (MainWindowDatabase.cpp) ----
    void openLastDatabase();
    void openDatabaseFile(const std::string& path);
    bool openDatabase(const std::string& path);
    void useKnowledgeBase(std::unique_ptr<KnowledgeBase> database);
    void askOpenDatabase();
    void takeOverAnswered(int result);
    std::string defaultDirectory() const;
    void updateTitle();

    // ---- Navigation tree (MainWindowNavigation.cpp) ----
    // Rebuilds the tree with its counts; keeps the current node while a row with its id exists.
    void refreshFolders();
    // Follows the tree's current row after an event: a new node drops the search text and shows its list.
    void syncNavigationNode();
    int addNavigationRow(int parentIndex, int id, const std::string& label, const std::string& logName,
                         const std::vector<KbDocumentInfo>& documents, std::string& countsText);
    void setNavigationCountText(int rowIndex, const std::string& name, int unread, int total);
    void addFolderRows(const std::string& parentUuid, int parentIndex, std::string& countsText);
    const KbView* selectedUserView() const;
    std::vector<KbDocumentInfo> folderDocuments(const std::string& folderUuid);
    // The folder names from the top down joined with "/"; empty for a folder the tree does not hold.
    std::string folderPath(const std::string& folderUuid) const;

    // ---- Documents list (MainWindowDocumentList.cpp) ----
    bool listKindOfNode(int& kind) const;
    const std::vector<KbDocumentInfo>& allDocuments();
    std::vector<KbDocumentInfo> documentsOfKind(int kind);
    std::vector<KbDocumentInfo> duplicateValueDocuments();
    std::vector<KbDocumentInfo> applySearch(const std::vector<KbDocumentInfo>& documents);
    int documentRowId(const std::string& documentUuid);
    std::string selectedDocument() const;
    std::vector<const ListEntry*> selectedRows() const;
    // The entry of a row id; null for a category row or an id not listed.
    const ListEntry* listEntry(int rowId) const;
    void addListEntry(int rowId, const KbDocumentInfo& info);
    std::string listTitle(const std::string& documentUuid) const;
    // The markers " *" asks about: a window of this row id open with unsaved changes.
    bool hasUnsavedWindow(int rowId) const;
    void setUpListColumns(const KbView* view, bool design);
    int compareListRows(const zumbra::GuiTreeListCtrl::Item& a, const zumbra::GuiTreeListCtrl::Item& b,
                        int column) const;
    void showDocumentCount();
    void makeRowBold(int index, int cells);

    // ---- User views (MainWindowViews.cpp) ----
    void fillUserView(const KbView& view, const std::vector<KbDocumentInfo>& documents, int previousCurrentId,
                      const std::vector<int>& previousSelection, std::vector<int>& rowsToSelect, int& rowToMakeCurrent);

    // ---- Forms and the new-document entries (MainWindowForms.cpp) ----
    // Brings the "Dokument" menu's entries of the forms in line with the forms; untouched while the
    // names are unchanged.
    void buildNewDocumentMenu();
    // The form of a menu entry 0x240 + n, looked up afresh by its exact name; null when there is none.
    // `loaded` keeps the forms the result points into.
    const KbForm* menuForm(std::uint16_t id, std::vector<KbForm>& loaded);

    // ---- Design catalogue and view fields (MainWindowDesign.cpp) ----
    ViewFieldMap viewFields(const KbDocumentInfo& document, const std::map<std::string, ViewFieldMap>& values) const;
    std::vector<KbDocumentInfo> documentsMatching(const KbView& view, const std::vector<KbDocumentInfo>& documents,
                                                  const std::map<std::string, ViewFieldMap>& values) const;

    // ---- Document windows (MainWindowDocuments.cpp) ----
    void closeDocumentNow(OpenDocument& document);

    // ---- Replication (MainWindowReplication.cpp, MainWindowLanSearch.cpp, MainWindowServer.cpp,
    // MainWindowGrants.cpp) ----
    static void ReplicationThread(MainWindow* window);
    void startReplication(bool thisDatabaseOnly, const std::string& host, bool automatic);
    bool launchWorker(std::string& error);
    void resetWorkerJob();
    void runReplicationJob();
    void pollWorker();
    bool applyLanPart();
    void applyReplicationOutcome();
    // Reloads the open database after peers changed it and shows it; `status` goes to the status bar.
    void showReplicatedDatabase(const char* failureTitle, const std::string& status);
    void allowNetReplicationAnswered(int result);
    void setNetReplication(bool on);
    void autoReplicate();
    int replicationInterval() const;
    int afterSaveDelay() const;
    void prepareLanSearch();
    void searchLanForReplica();
    void showSearchResult();
    void askOtherHost();
    void otherHostAnswered(zumbra::GuiWindow* dialog, int result);
    void hostSearchAnswered(zumbra::GuiWindow* dialog, int result);
    void fetchCatalog(const std::string& host);
    void showCatalog();
    void fetchReplicaAnswered(zumbra::GuiWindow* dialog, int result);
    void rememberCatalogHost();
    void askAcceptOtherIdentity(const NetHostResult& result);
    void otherIdentityAnswered(int result);
    void askAcceptNewLanHost(bool openDatabaseOnly);
    void newLanHostAnswered(int result);
    void applyNetworkSettings();
    void startNet();
    void stopNet();
    void updateNetOffer();
    void pollNetEvents();
    bool notePeerName(const std::string& identityId, const std::string& name);
    void replicationRequestAnswered(int result);
    void shutDownReplication();
    bool hasUsableIdentity() const;
    void reloadGrants();
    void grantIdentity(const std::string& identityId, const std::string& name, const std::string& fingerprint);
    void allowIdentity(const std::string& identityId);
    void removeGrant(const std::string& identityId);
    void blockIdentity(const std::string& identityId);
    void unblockIdentity(const std::string& identityId);
    void showGrantsDialog();
    void refreshGrantsDialog();
    void setGrantsStatus(const std::string& text);

    // ---- Operations that later parts of the program build (MainWindowLater.cpp) ----
    // Says in the status bar and the log that the command is not there yet; the one way every such
    // operation answers, so that none is overlooked.
    void notYetAvailable(const std::string& command);
    void notYetAvailable(std::uint16_t id);

    ShellState shell;
    SearchState search;
    InputState input;
    DialogState dialogs;
    ConfigState config;
    DisplayState display;
    IdentityState id;
    DatabaseState db;
    DocumentState documents;
    ListState lists;
    FormsState forms;
    DesignState design;
    ReplicationState replication;
};
