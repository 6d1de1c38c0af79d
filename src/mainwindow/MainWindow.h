// The desktop program's application object: the engine of the toolkit with the main window, its menus,
// tool bar, panes and status bar, the router of every event of every window, the one awaited modal
// dialog and the routing of its result, the settings, the loaded ID and the current database. One
// class by design; its areas keep their state in their own structs and their code in their own files.
#pragma once

#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/ThreadAnnotations.h"
#include "gui/GuiEngine.h"
#include "gui/GuiMenu.h"
#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/ColumnWidthCache.h"
#include "mainwindow/DialogKind.h"
#include "mainwindow/DocumentRowIds.h"
#include "mainwindow/KeptViewCounts.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/MainWindowNames.h"
#include "mainwindow/PlaintextCopies.h"
#include "mainwindow/PreviewLoader.h"
#include "mainwindow/RevisionPruner.h"
#include "mainwindow/StartListLoader.h"
#include "mainwindow/ViewConditionValues.h"
#include "mainwindow/ViewFieldKeys.h"
#include "mainwindow/ViewLayout.h"
#include "mainwindow/ViewSortValues.h"
#include "model/KbForm.h"
#include "model/KbView.h"
#include "model/KbdDocument.h"
#include "model/ViewValuesByDocument.h"
#include "replication/HostReplication.h"
#include "replication/LanDiscovery.h"
#include "replication/NetServer.h"
#include "replication/ReplicationLog.h"
#include "richtext/RtObjects.h"
#include "richtext/RtParagraph.h"
#include "store/KbRevisionInfo.h"
#include "store/KbTypes.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// What runs after the unsaved-changes question: each may close every document window.
enum class FollowUp
{
    None,
    Quit,
    NewDatabase,
    OpenDatabase,
};

// An embedded image or attachment of a document: its object JSON and the block parsed from it.
using EmbeddedObject = RtObjectEntry;

// A menu that was open when its window closed still names the window, whose renderer went with it;
// the menus outlive their windows, so they forget it.
void ForgetClosedWindow(std::vector<std::unique_ptr<zumbra::GuiMenu>>& menus);

class MainWindow : public zumbra::GuiEngine
{
public:
    // One shown field of a document's form: a copy of the form field and its one control.
    struct FormRow
    {
        KbFormField field;
        zumbra::GuiTextCtrl* textField = nullptr;
        zumbra::GuiComboBox* comboBox = nullptr;
    };

    // The list of a document page's images and attachments with its show/hide toggle. The list is
    // rebuilt only when the key of the editor's objects changed, so typing never rebuilds it.
    struct AttachmentsSection
    {
        zumbra::GuiPanel* page = nullptr;
        zumbra::GuiButton* toggle = nullptr;
        zumbra::GuiTreeListCtrl* list = nullptr;
        RichTextEditor* editor = nullptr;
        // One per list row; a row's item id is its index here.
        std::vector<EmbeddedObject> objects;
        std::string objectsKey;
        int clickRow = -1;
        int pressRow = -1;
        int pressX = 0;
        int pressY = 0;
    };

    // One document open in a window of its own. Found by its window number (the document's list row
    // id), never by a pointer kept across events. The widgets belong to the window; the working copy is
    // the content as last loaded or saved, the widgets hold the edits until a save.
    struct OpenDocument
    {
        zumbra::AppWindow* window = nullptr;
        zumbra::GuiMenuBar* menuBar = nullptr;
        zumbra::GuiPanel* page = nullptr;
        int windowNumber = 0;
        // Empty for a document not saved yet.
        std::string documentId;
        bool isNew = false;
        std::string baseRevision;
        KbdDocument document;
        bool inConflict = false;
        std::vector<std::string> conflictHeads;
        bool readOnly = false;
        bool modified = false;
        // The page's texts and body as last loaded or saved, and whether a change that the page does
        // not show (a field set from outside the page) is pending: edits undone back to the saved page
        // leave the document unmodified.
        std::vector<std::string> savedPage;
        std::shared_ptr<const RtDocument> savedBody;
        bool changedBeyondPage = false;
        // What the status line shows when nothing more urgent applies.
        std::string statusText;
        zumbra::GuiTextCtrl* titleField = nullptr;
        zumbra::GuiTextCtrl* tagsField = nullptr;
        zumbra::GuiLabel* statusLabel = nullptr;
        zumbra::GuiToolBar* formatTools = nullptr;
        RichTextEditor* editor = nullptr;
        AttachmentsSection attachments;
        bool hasForm = false;
        KbForm form;
        std::vector<FormRow> formRows;
        // The bar's menus belong to the window's record, not to the bar.
        std::vector<std::unique_ptr<zumbra::GuiMenu>> menus;
        // Blobs stored for files and images put into this window; those no revision took are deleted
        // when it closes, so a document never saved leaves nothing in the base.
        std::set<std::string> insertedBlobs;
    };

    // Builds the main window on the display under the mouse. Throws std::runtime_error with SDL's
    // message when the window cannot be made.
    MainWindow();
    ~MainWindow() override;

    void render(zumbra::AppWindow* window) override;
    void dispatch(zumbra::AppWindow* window, zumbra::GuiEvent* event) override;

    // ---- What the start-up calls, in this order (MainWindowSettings.cpp, MainWindowIdentity.cpp,
    // MainWindowDatabase.cpp) ----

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
    // when the ID is locked. A big base's list is read beside the window, which draws and answers
    // meanwhile: the list stands in a frame after that.
    void openStartDatabase(const std::string& databasePath, bool openLast);
    // The start's list is still being read.
    bool startListPending() const { return !db.startList.idle(); }
    // From what size of its file and number of documents on the start reads a base's list beside the
    // window (tests lower them).
    void setStartListBesideFrom(std::uintmax_t bytes, int documentCount)
    {
        db.startListBesideBytes = bytes;
        db.startListBesideDocuments = documentCount;
    }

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

    // One listed document: the record the list query gave and the id of its row(s). The record lies in
    // the list the rows were built from, which lives as long as the entry does.
    struct ListEntry
    {
        int id = 0;
        const KbDocumentInfo& info;
    };
    const std::vector<ListEntry>& listedEntries() const { return lists.entries; }
    // How often the navigation tree and the documents list were rebuilt since the start, so that a test
    // can tell that a change rebuilds each once.
    int navigationRebuildCount() const { return lists.navigationRebuilds; }
    int countRenewalCount() const { return lists.countRenewals; }
    std::int64_t designReadCount() const { return forms.designReads; }
    int listRebuildCount() const { return lists.listRebuilds; }
    // How many documents' stored values the views' conditions have read since the start.
    std::size_t viewConditionReads() const { return lists.conditionValues.documentsRead(); }
    // The views whose condition was tested over a list of documents so far, so that a test can tell
    // which counts a rebuild made anew.
    std::size_t viewsCounted() const { return lists.viewsCounted; }
    // How often the navigation read every document's marks to count (the store's one pass or the marks
    // alone), so that a test can tell the counts were taken from a list read anyway.
    std::size_t wholeCountReads() const { return lists.wholeCountReads; }
    // Makes the next rebuild count every view afresh, so that a test can hold it against the counts kept.
    void countViewsAfresh() { lists.keptViewCounts = KeptViewCounts(); }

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
    // The usable forms of the open database in name order; a copy. Empty without a database. With
    // `designStands` (nothing wrote a design element since the last rebuild) those read last serve.
    std::vector<KbForm> loadForms(bool designStands = false);
    // The name of the form known by `name` or one of its aliases as of the last loadForms; else `name`.
    std::string currentFormName(const std::string& name) const;
    // The aliases and earlier names currentFormName maps by, as of the last loadForms.
    const FormAliases& formAliases() const;

    // ---- List operations the menus, the drag and drop and the folder chooser reach ----

    // Rebuilds the navigation tree (unless the search row or a node chosen asks to keep it) and the
    // documents list; every change to the database ends with it or, after a save, refreshAfterSave.
    void refreshList();

    // Sets or clears the read marks and shows the new state; an error box when the database refuses.
    void setReadMarks(const std::vector<std::string>& documentUuids, bool read);
    void markSelectedRead(bool read);
    void markAllRead();
    // Files the document into the folder; a move also takes it out of the folder shown, if any.
    void fileIntoFolder(const std::string& documentUuid, const std::string& folderUuid, bool move);
    void takeOutOfFolder();
    // Switches to "Alle Dokumente" unless a list of all documents is shown, so new documents are in view.
    void showAllDocuments();
    // The same switch of the navigation without the rebuild, for a caller that rebuilds once anyway;
    // true when the node changed.
    bool selectAllDocumentsNode();
    // The current row's document as a rich-text link on the clipboard.
    void copyDocumentLink();
    // Takes the search field's text as the search text in force and rebuilds the list.
    void runSearch();
    // Drops the search in force (and the typed text) when another base is opened; the caller rebuilds.
    void forgetSearch();
    // Selects the folder's row and shows its list.
    void showFolder(const std::string& folderUuid);
    // As showFolder, right after the caller rebuilt the navigation (a folder made or moved): the list
    // is rebuilt, the navigation not again.
    void showFolderInRebuiltNavigation(const std::string& folderUuid);
    // Selects the folder's row without the rebuild; false when the tree has no row for it.
    bool selectFolderNode(const std::string& folderUuid);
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

    // ---- Document windows (MainWindowDocuments.cpp, MainWindowSaving.cpp, MainWindowNewDocuments.cpp) ----

    // Takes the document, opens its 900 × 700 window with its menu bar and page and raises it. The
    // document is dropped (with an error box) when the window cannot be made.
    void openDocumentWindow(std::unique_ptr<OpenDocument> document);
    // Closes the document's window; with ask and unsaved changes it asks first (DialogKind::CloseDocument).
    void closeDocument(OpenDocument& document, bool ask);
    // Opens the stored document in its window, or raises the window that shows it already. With a
    // version (a conflict merge) the window edits that version.
    void openDocument(const std::string& documentId, const ConflictVersion* version = nullptr);
    // Turns what the window shows into a stored revision; false (after saying why) when nothing was
    // stored, and then the window keeps its edits.
    bool saveDocument(OpenDocument& document);
    // Opens a window with a new, unsaved document; a reference id makes it an answer to that document.
    void newDocument(const KbForm* form, const std::string& referenceId = std::string(),
                     const std::string& referenceTitle = std::string());
    OpenDocument* findDocumentWindow(int windowNumber) const { return documentByNumber(windowNumber); }

    // ---- Read access of the document windows for tests ----
    int documentRowIdOf(const std::string& documentUuid) { return documentRowId(documentUuid); }
    const std::string& documentInfoTarget() const { return documents.infoDocumentId; }

    // ---- Design elements, fields and conflicts (MainWindowDesign.cpp, MainWindowDesignEdit.cpp,
    // MainWindowFields.cpp, MainWindowConflicts.cpp) ----

    // The id of the first valid element (document-id order) of exactly this kind bearing the name or an
    // alias, ASCII case ignored, leaving out the element `excludedId`; empty when there is none.
    std::string findDesignNamed(const std::string& kind, const std::string& name, const std::string& excludedId);
    // Renames a design document about to be stored as a copy to the first "Kopie von ..." name no element
    // of its kind bears, in its definition and title; leaves a document it cannot rename as it is.
    void copyDesignDefinition(KbdDocument& document);
    // Opens the field dialog for a field of a document (an empty name adds one) as the document
    // information dialog does; the window number is that of the document's open window, or 0.
    void editFieldOf(const std::string& documentId, int windowNumber, const std::string& fieldName);
    // Asks whether to remove the field from that document (DialogKind::RemoveField).
    void askRemoveFieldOf(const std::string& documentId, int windowNumber, const std::string& fieldName);
    // ---- Databases and IDs, for tests (MainWindowDirectory.cpp, MainWindowIdActions.cpp, MainWindowIdentity.cpp) ----
    ReplicationLog& replicationLogStore() { return admin.replicationLog; }
    const std::string& identityFileName() const { return id.identityFile; }
    // Replaces the ID by a new or imported one and hands every database of the folder over to it.
    void switchIdentity(Identity newId, const std::string& targetFile, bool replaceFile, const std::string& label);
    // Why the ID cannot be switched now; empty when it can.
    std::string identitySwitchBlocker();
    // The ID file name a switch moves the previous file to: "<stem><tag><date>[-n].id" beside it; empty
    // when every name of the day is taken.
    static std::string BackupIdentityPath(const std::string& idFile, const std::string& tag);

    // ---- Preview, links and objects: what tests and the other areas reach ----

    // Shows what the list's selection asks for; nothing when that is shown already. A document this ID
    // has just saved and read back with its row (`saved`, `savedRow`) is shown without reading it again.
    void updatePreview(const KbdDocument* saved = nullptr, const KbDocumentInfo* savedRow = nullptr);
    const std::string& previewDocument() const { return preview.documentId; }
    const std::string& pendingReadMark() const { return preview.pendingReadMark; }
    // A big document is being prepared for the preview off the frame.
    bool previewPreparing() const { return !preview.loader.idle(); }
    // The one-time pruning runs off the frame.
    bool pruningRevisions() const { return admin.pruner.running(); }
    void openListEntry(int rowId);
    // Follows a link as a click in an editor does; fromPreview as from the preview pane.
    void openLink(const RtStyle& link, bool fromPreview);
    // The path of the block's private copy, made or renewed when missing or changed; empty with the
    // German reason on failure. A copy of encrypted content is this run's alone and goes when the
    // window `windowNumber` (0: the main window) has closed and no other window opened it.
    std::string attachmentTempFile(const RtBlock& block, std::string& error, int windowNumber = 0);
    void openAttachment(const std::string& objectJson, int windowNumber = 0);
    void askSaveAttachmentAs(const std::string& objectJson);
    void dragOutObject(const std::string& objectJson, int windowNumber);
    bool insertFile(OpenDocument& document, const std::string& path, int mode);
    bool insertPastedFiles(int windowNumber, const std::vector<std::string>& paths);
    // Stores the image for the window `windowNumber` (0: none) and gives its object.
    bool pastedImageObject(SDL_Surface* image, std::string& objectJson, std::string& description, int windowNumber = 0);
    // Opens a private copy of a blob no document uses; the status line for the information dialog.
    std::string openUnusedBlob(const KbUnusedBlob& row);
    // The object and window the context menu was opened for (commands 0x610 to 0x612).
    void setContextObject(const std::string& objectJson, int windowNumber);

    // ---- Replication, for the save that arms the automatic run and for tests ----

    // A document was saved: the automatic run after a save becomes due AfterSave seconds from now.
    void noteDocumentSaved();
    void cancelReplication();
    bool isReplicating() const { return replication.workerThread.joinable(); }
    bool isOfferedOnNetwork() const { return replication.netServer.isRunning(); }
    std::uint32_t netPort() const { return replication.netServer.port(); }
    std::string replicationLogPath() const;

private:
    // ---- The window's state, by area. A struct marked "shared" is the context every area reads and
    // may change (the open base, the shell's widgets, the settings, the ID, the awaited dialog, the
    // open documents); the files named beside it set it up. Any other struct belongs to the files
    // named beside it: only they touch it, and the files after "also" reach into it for the reason
    // given; everything else goes through their functions. Each area file's head names the state it
    // owns and the state it reads, and a test keeps this map and the heads true. ----

    struct ShellState // shared; MainWindowShell.cpp, MainWindowMenus.cpp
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

    struct SearchState // MainWindowShell.cpp (the row), MainWindowSearch.cpp; also MainWindowDocumentList.cpp and
    // MainWindowNavigation.cpp (the search text), MainWindowDispatch.cpp and MainWindowCommands.cpp (the
    // row's keys and buttons)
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

    struct DialogState // shared; MainWindowDialogs.cpp
    {
        DialogKind kind = DialogKind::None;
        zumbra::GuiDialog* active = nullptr;
        // What the unsaved-changes question lets happen once it is answered.
        FollowUp unsavedAction = FollowUp::None;
        // "No" to the unsaved-changes question: the edits may go, but only once the follow-up runs.
        bool discardApproved = false;
        // CloseDocument: the window number of the document asked about.
        int closingWindowNumber = 0;
        // NewFolder: the parent folder of the new folder.
        std::string contextFolder;
        // TakeOverDatabase.
        std::string takeOverPath;
        // OpenDatabase: the files the chooser shows, in its order.
        std::vector<KbFileInfo> databaseList;
    };

    struct ConfigState // shared; MainWindowSettings.cpp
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

    struct DisplayState // shared; MainWindowSettings.cpp (read), MainWindowCommands.cpp (fit images)
    {
        int countsMode = 3;
        SDL_Color unreadColour{192, 0, 0, 255};
        bool unreadBold = true;
        bool fitImages = true;
        int readAfterMs = 2000;
    };

    struct IdentityState // shared; MainWindowIdentity.cpp
    {
        Identity identity;
        std::string identityFile;
        Pending pending = Pending::None;
        std::string startDatabase;
        bool startOpensLast = false;
    };

    struct DatabaseState // shared; MainWindowDatabase.cpp, MainWindowNavigation.cpp (the node)
    {
        std::unique_ptr<KnowledgeBase> knowledgeBase;
        // A list of 100,000 documents looks up or adds every one of them as it is shown.
        DocumentRowIds documentRowIds;
        int nextRowId = 1;
        // A fixed node (NavNode) or the number of a view, a folder or a level; all documents at first.
        int currentNode = 1;
        // Kept across databases, so a folder keeps its id (and its collapsed row) for the window's life.
        std::map<std::string, int> folderNodeIds;
        int nextFolderNode = 1000;
        std::vector<KbFolder> folders;
        // Set while the start opens its base: only the start reads a list beside the window.
        bool openingAtStart = false;
        // 10,000 documents as users make them fill some 40 MB.
        std::uintmax_t startListBesideBytes = 16 * 1024 * 1024;
        int startListBesideDocuments = 10000;
        // The start's list while it is read, with the count of rebuilds it started at: a rebuild in
        // between read the list itself after whatever changed, so the one read beside is dropped.
        StartListLoader startList;
        int startListRebuilds = 0;
        std::string startListStatus;
        // What the start read beside the window, while the rebuild it was taken for runs.
        StartLists startLists;
        bool startListsTaken = false;
        // The file's token (KnowledgeBase::listToken) before the readers began, and the design
        // documents of the views they count; the same token once they ended means nothing was
        // committed meanwhile, so the values and view counts they read stand for the list they read.
        std::int64_t startListToken = -1;
        std::vector<std::string> startViewIds;
        bool startListsUnchanged = false;
        // The rows of that list once the rebuild took it (readAllDocuments).
        const KbDocumentInfo* startListRows = nullptr;
    };

    struct DocumentState // shared; MainWindowDocuments.cpp, MainWindowDocumentPage.cpp, MainWindowSaving.cpp,
    // MainWindowNewDocuments.cpp
    {
        std::vector<std::unique_ptr<OpenDocument>> open;
        // Running number of the pseudo ids "neu:" + n of new documents; only grows.
        int newDocumentCounter = 1;
        // The document window a window dialog (link, file to insert) belongs to.
        int dialogWindowNumber = 0;
        // The forms of the last new-document command; the form chooser's result indexes into them.
        std::vector<KbForm> commandForms;
        // The document the information dialog and the new-value command work on, and its window (0: none).
        std::string infoDocumentId;
        int infoWindowNumber = 0;
        std::string infoFieldName;
        // The window whose save waits for the ID's unlock; 0 when none.
        int saveAfterUnlock = 0;
    };

    struct ListState // MainWindowNavigation.cpp, MainWindowDocumentList.cpp, MainWindowViews.cpp,
    // MainWindowColumns.cpp; also MainWindowSearch.cpp (keeps the navigation while it rebuilds),
    // MainWindowFiling.cpp (the listed entries), MainWindowPreview.cpp (the answer links),
    // MainWindowDatabase.cpp and MainWindowMaintenance.cpp (forget the last list)
    {
        std::vector<ListEntry> entries;
        // The records of rows renewed after a save since the last rebuild; their entries refer to them.
        std::vector<std::unique_ptr<const KbDocumentInfo>> savedRecords;
        // The records the entries refer to: the shared list of all documents, not copied per row, or
        // the list this rebuild chose.
        std::shared_ptr<const std::vector<KbDocumentInfo>> listedDocuments;
        // Row id -> index in entries (kNoEntry: none), so the sort and the selection find an entry
        // without a scan. Document row ids are small and dense; category rows are never entries. An
        // index counts only where its entry has that row id: a rebuild leaves the old ones unwiped.
        std::vector<std::size_t> entryOfRow;
        static constexpr std::size_t kNoEntry = SIZE_MAX;
        // The rows of answers shown with "  [Hauptdokument fehlt]" in this rebuild.
        std::unordered_set<int> rowsMissingMain;
        std::vector<KbView> views;
        std::map<std::string, std::string> responseLinks;
        // Shared with the entries while it is the list shown.
        std::shared_ptr<const std::vector<KbDocumentInfo>> allDocumentsCache;
        bool allDocumentsValid = false;
        // The store's token of what allDocumentsCache was read from (KnowledgeBase::lastAllListToken):
        // while the store still gives it, the list is taken again instead of read anew.
        std::int64_t allDocumentsToken = -1;
        // Names allDocumentsCache for the views' kept values, a new number for each list read.
        std::uint64_t allDocumentsStamp = 0;
        KbListCounts allDocumentsCounts;
        bool allDocumentsCountsValid = false;
        // The IDs the database knows, for the names in view cells; valid with allDocumentsCache.
        std::vector<KbEncryptionKey> identityKeysCache;
        bool identityKeysValid = false;
        // The marks of all documents (documentsForCounts), valid with allDocumentsValid's rebuild.
        std::vector<KbDocumentInfo> documentMarks;
        bool documentMarksValid = false;
        // The counts of the fixed lists and the folders from the store's one pass, valid during a
        // rebuild of the tree (takeNavigationCounts).
        KbNavigationCounts navigationCounts;
        bool navigationCountsValid = false;
        // Per view, the positions of its documents in viewMatchesOf, the list of all documents the
        // navigation matched them in during this rebuild.
        std::vector<std::vector<std::size_t>> viewMatches;
        std::shared_ptr<const std::vector<KbDocumentInfo>> viewMatchesOf;
        // What every view's condition tests, renewed only for the documents that changed.
        ViewConditionValues conditionValues;
        // The views' counts of the last rebuild, taken again while their rows and values stand.
        KeptViewCounts keptViewCounts;
        std::size_t viewsCounted = 0;
        std::size_t wholeCountReads = 0;
        // What the view shown last shows, categorises by and tests, renewed the same way.
        ViewConditionValues displayValues;
        std::string lastListSpec;
        std::set<int> collapsedRows;
        // While set, a list rebuild keeps the navigation tree, current with the base (search row, node chosen).
        bool keepNavigation = false;
        int navigationRebuilds = 0;
        // Of those, the counts renewed after a save without a rebuild of the tree.
        int countRenewals = 0;
        int listRebuilds = 0;
        std::string lastCountsText;
        // Every navigation row with counts as the last rebuild of the tree made it, in the tree's order,
        // so that a save that changes only a view's members renews those counts alone.
        struct CountedRow
        {
            int row = -1;
            int node = 0;
            std::string label;
            std::string logName;
            KbListCounts counts;
        };
        std::vector<CountedRow> countedRows;
        // The local time texts of the rows of the list shown, those its rows make later too.
        LocalTimeTexts localTimes;
        ViewSortValues viewSortValues;
        // While a view is shown: what its rows make their cells from.
        std::unique_ptr<ViewCellSource> viewCells;
        // The view shown last as it was laid out, while a rebuild keeps the navigation.
        std::unique_ptr<KeptViewLayout> keptViewLayout;
        int nextCategoryRow = 0;
        bool listShowsView = false;
        // The category texts from the top down of the selected category rows before a rebuild of the
        // same view, the current one apart.
        std::vector<std::string> currentCategoryPath;
        std::vector<std::vector<std::string>> selectedCategoryPaths;
        // The same of the selected document rows, each by its row id and the category texts above it:
        // one of a document's rows under several categories may be chosen alone.
        std::pair<int, std::vector<std::string>> currentDocumentRow{-1, {}};
        std::set<std::pair<int, std::vector<std::string>>> selectedDocumentRows;
        // The folder row pressed for a drag and where, until the drag starts or the button is released.
        int folderDragRow = -1;
        int folderDragX = 0;
        int folderDragY = 0;
        std::string columnsDatabase;
        std::string columnsEntry;
        std::string columnsDesign;
        ColumnWidthCache columnWidthCache;
    };

    struct FormsState // MainWindowForms.cpp
    {
        std::vector<KbForm> cache;
        std::string cacheKey;
        std::int64_t designReads = 0; // fingerprints of the design asked of the store
        // Every name and alias of a form, lower-cased, to the form's name.
        std::map<std::string, std::string> aliases;
        // The form names the new-document entries of the "Dokument" menu were built from, and those
        // entries (owned by the menu).
        std::vector<std::string> menuNames;
        std::vector<zumbra::GuiMenuItem*> menuItems;
    };

    struct DesignEditState // MainWindowDesignEdit.cpp, MainWindowConflicts.cpp; also MainWindowDocuments.cpp
    // (the versions a merge edits)
    {
        // The element being created or edited in the definition editor.
        bool editingDesignIsView = false;
        std::string editingDesignId;
        // The revision the editor was opened at: another one at saving time arrived meanwhile.
        std::string editingBaseRevision;
        // A merge of a conflict: the heads it resolves and the version it starts from.
        std::vector<std::string> designConflictHeads;
        KbdDocument designConflictVersion;
        // OverwriteDesign: the definition waiting for the answer whether to save it over a newer revision.
        std::string pendingDesignText;
        // The conflict the conflict dialog shows: its document, versions and their heads, in order.
        std::string conflictDocument;
        std::vector<ConflictVersion> conflictChoices;
        std::vector<std::string> conflictHeads;
    };

    struct AdminState // MainWindowDirectory.cpp, MainWindowMaintenance.cpp, MainWindowIdActions.cpp,
    // MainWindowIdentity.cpp; also MainWindowSettings.cpp (the log's file), MainWindowFrame.cpp (the log
    // dialog's redraw), MainWindowReplication.cpp, MainWindowLanSearch.cpp, MainWindowServer.cpp and
    // MainWindowGrants.cpp (they write the replication log)
    {
        // NewDatabase and CopyDatabaseName: the encrypt box of the open name dialog, owned by the dialog.
        zumbra::GuiCheckBox* encryptCheckBox = nullptr;
        // Between ChooseDatabaseToCopy and CopyDatabaseName, and between ChooseDatabaseToDelete and
        // ConfirmDeleteDatabase.
        std::string copySourcePath;
        std::string deletePath;
        // Documents waiting for the answer to Purge and Archive.
        std::vector<std::string> purgeList;
        std::vector<std::string> archiveList;
        KbInfoDialog* kbInfoDialog = nullptr;
        ReplicationLogDialog* replicationLogDialog = nullptr;
        ReplicationLog replicationLog;
        // A new or imported ID between its making and the switch; the password chosen for the current
        // ID between its check and IdentityPassword's result.
        Identity pendingIdentity;
        Identity passwordCandidate;
        std::string identityDialogNote;
        std::string importSource;
        // ExportIdentity first asks whether an ID without password may be written; its Yes opens the chooser.
        bool exportQuestionOpen = false;
        // The one-time pruning of a base with many superseded revisions, off the frame; the base's
        // writes are held while it runs. The seconds it has run so far stand in the status bar.
        RevisionPruner pruner;
        Uint32 pruningSince = 0;
        Uint32 pruningShownSeconds = 0;
    };

    // What a switch of the ID has done so far.
    struct SwitchTally
    {
        int databases = 0;
        int reencrypted = 0;
        int unreadable = 0;
        std::vector<std::string> notSwitched;
    };

    struct PreviewState // MainWindowPreview.cpp, MainWindowLinks.cpp, MainWindowAttachments.cpp,
    // MainWindowInsert.cpp; also MainWindowCommands.cpp (fit images), MainWindowContextMenus.cpp (the
    // object a menu is for), MainWindowDocuments.cpp (a closed window's plaintext copies and
    // running insert)
    {
        zumbra::GuiLabel* placeholder = nullptr;
        RichTextEditor* editor = nullptr;
        std::string documentId;
        std::string revisionId;
        // The shown revision was written by another ID than the loaded one (or by none on record).
        bool byOtherAuthor = false;
        std::string pendingReadMark;
        Uint32 readMarkDeadline = 0;
        // A link an editor reported; followed once the event that activated it has been handled.
        bool linkPending = false;
        bool linkFromPreview = false;
        RtStyle link;
        // ConfirmLink: the address asked about. ConfirmOpenFile: the copy asked about and the name it shows.
        std::string confirmUrl;
        std::string confirmPath;
        std::string confirmName;
        // SaveObjectAs: the object being saved. InsertImage and InsertAttachment: the window the file goes
        // into.
        std::string savingObject;
        int insertWindowNumber = 0;
        // Files on their way into a document window (windowNumber 0: none): what is stored waits in
        // `stored` until the last one, `shown` is the progress note once the first second is over.
        struct StoredFile
        {
            std::string objectJson;
            std::string description;
            std::string blob;
            std::string filename;
            bool image = false;
        };
        struct FileInsert
        {
            int windowNumber = 0;
            std::vector<std::string> paths;
            std::size_t next = 0;
            bool fromClipboard = false;
            std::vector<StoredFile> stored;
            Uint32 started = 0;
            ProgressDialog* shown = nullptr;
        } fileInsert;
        std::string contextObject;
        int contextWindow = 0;
        PlaintextCopies plaintextCopies;
        std::unique_ptr<TTF_Font, void (*)(TTF_Font*)> titleFont{nullptr, TTF_CloseFont};
        bool titleFontTried = false;
        // A big document is being prepared off the frame for documentId; the pane says so meanwhile.
        // The reader waits here while the loader still prepares a document chosen before.
        bool loading = false;
        std::unique_ptr<KnowledgeBase> waitingReader;
        PreviewLoader loader;
    };

    struct DuplicatesState // MainWindowDuplicates.cpp; also MainWindowDocumentList.cpp, MainWindowViews.cpp and
    // MainWindowNewDocuments.cpp (mark and check duplicate values), MainWindowNavigation.cpp (whether a
    // save changed them)
    {
        // One entry per document that breaks a unique rule: the first breach found for it.
        std::map<std::string, DuplicateValue> values;
        // The number of entries at the last change; the status bar speaks up only when it grows.
        std::size_t reportedCount = 0;
        // The status text of a grown count until the list rebuild that found it has shown its own
        // count, which would otherwise cover it at once.
        std::string notice;
    };

    struct DocumentCommandsState // MainWindowFolders.cpp, MainWindowContextMenus.cpp, MainWindowCopyPaste.cpp,
                                 // MainWindowTrash.cpp, MainWindowEncryption.cpp
    {
        // One copied document with the content of every image and attachment it shows.
        struct CopiedDocument
        {
            KbdDocument document;
            std::map<std::string, std::string> blobs;
        };
        // FileIntoFolder: the documents the folder chooser files.
        std::vector<std::string> documentsToFile;
        // RenameDocument.
        std::string renameDocumentId;
        // Encrypt.
        std::string encryptDocumentId;
        // The image or attachment under the last right click into an attachments list or an editor, and
        // the window of an attachments list (compared, never dereferenced: it may have closed).
        std::string contextObject;
        zumbra::AppWindow* contextWindow = nullptr;
        // The last copy in the list and the clipboard text it left, without carriage returns.
        std::vector<CopiedDocument> copiedDocuments;
        std::string copiedClipboardText;
    };

    // The worker's inputs are written by the GUI thread only while no worker runs and read by the worker
    // without a lock; its progress and results are written by the worker only under workerMutex and
    // read by the GUI thread after the join (the progress also under the mutex while it runs). The
    // members guarded by netLock are shared with the network server's threads; nothing else is locked
    // while netLock is held.
    struct ReplicationState // MainWindowReplication.cpp, MainWindowLanSearch.cpp, MainWindowServer.cpp,
                            // MainWindowGrants.cpp; also MainWindowDialogs.cpp (a closed grants dialog)
    {
        std::thread workerThread;
        Mutex workerMutex;
        // The GUI thread resets and reads the worker's results without the lock, before the worker
        // starts and after it is joined: while no worker runs, the GUI thread has them to itself.
        void assertNoWorker() const ASSERT_CAPABILITY(workerMutex) { assert(!workerThread.joinable()); }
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
        std::string workerProgress GUARDED_BY(workerMutex);
        std::vector<NetHostResult> hostResults GUARDED_BY(workerMutex);
        std::vector<LanHost> foundHosts GUARDED_BY(workerMutex);
        // A host the search found that no partner entry vouches for, with the key its TLS handshake
        // proved (no ID when it was not reached, and then `probeError` says why, or not tried).
        struct UnconfirmedHost
        {
            LanHost host;
            NetPeer proven;
            std::string probeError;
        };
        // Never replicated before the user said yes to them.
        std::vector<UnconfirmedHost> unconfirmedHosts GUARDED_BY(workerMutex);
        std::string lanSearchError GUARDED_BY(workerMutex);
        NetHostCatalog workerCatalog GUARDED_BY(workerMutex);
        // What ended the worker with an exception; empty after a run that ended normally.
        std::string workerFailure GUARDED_BY(workerMutex);
        std::string shownProgress;

        std::vector<LanHost> shownHosts;
        std::vector<std::string> hostRowAddresses;
        NetHostCatalog shownCatalog;
        std::string fetchedReplicaPath;
        std::string fetchedReplicaName;
        NetHostResult otherIdentityHost;
        // "address|ID" pairs asked about (or passed over) in this run.
        std::set<std::string> askedOtherIdentities;
        UnconfirmedHost newLanHost;
        bool newLanHostOpenDatabaseOnly = false;
        std::set<std::string> askedNewHosts;

        std::uint32_t nextAutoReplication = 0;
        std::uint32_t afterSaveReplication = 0;
        // When pollOutsideChange next asks the open file whether another program wrote to it.
        std::uint32_t nextOutsideCheck = 0;

        Mutex netLock;
        // ID -> the fingerprint remembered with the grant (empty when none was).
        std::map<std::string, std::string> grantedIds GUARDED_BY(netLock);
        std::set<std::string> refusedIds GUARDED_BY(netLock);
        std::string netFolder GUARDED_BY(netLock);
        std::vector<NetPeer> netRequests GUARDED_BY(netLock);
        std::vector<NetPeer> netGrantedPeers GUARDED_BY(netLock);
        std::vector<std::string> netChangedPaths GUARDED_BY(netLock);
        NetPeer pendingRequest;
        // IDs whose request was put to the user in this run; each is asked once.
        std::set<std::string> askedRequestIds;
        // Address -> tick of the last question about a request from there.
        std::map<std::string, std::uint32_t> askedAddresses;
        // The replication log's request lines, one per address and minute.
        NetRefusalLog requestLog;
        // Requests recorded in the settings but not saved yet, and when the next save may be.
        bool requestsUnsaved = false;
        std::uint32_t nextRequestSave = 0;
        bool offerOnNetwork = false;
        // Whether the frame's automatic start of the server was tried; rearmNetAutoStart lets it try again.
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
    // The keyboard into the document list: its first row made current when none is, the preview following.
    void focusDocumentList();
    // F6 and Shift+F6: the focus to the next or previous pane (navigation, open search row, document list).
    void focusNextPane(bool forward);
    void afterEvent(zumbra::AppWindow* window, OpenDocument* document);
    OpenDocument* documentOfWindow(const zumbra::AppWindow* window) const;
    OpenDocument* documentByNumber(int windowNumber) const;
    bool isMainWindow(const zumbra::AppWindow* window) const;

    // ---- Command switch (MainWindowCommands.cpp) ----
    void onCommand(zumbra::AppWindow* window, std::uint16_t command);
    void onGuiNotify(zumbra::AppWindow* window, zumbra::GuiEvent* event);
    void showAbout();
    void toggleFitImages();

    // ---- Search row (MainWindowSearch.cpp) ----
    void showSearch(bool shown);

    // ---- Dialog results (MainWindowDialogs.cpp) ----
    // Records the opened dialog as the one awaited; a null dialog records nothing.
    void awaitDialog(DialogKind kind, zumbra::GuiDialog* dialog);
    void takeDialogResult(zumbra::GuiWindow* dialog, int result);
    void askSaveThen(FollowUp action);
    void runPendingAction(FollowUp action);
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
    // The prompt's key derivation runs off the frame: `change` on a copy of `identity`, whose changed
    // form reaches `accepted` on the GUI thread; the status bar shows the wait.
    using IdentityChange = std::function<bool(Identity& copy, const std::string& password, std::string& error)>;
    void deriveInPrompt(PasswordDialog& dialog, const Identity& identity, IdentityChange change,
                        std::function<void(Identity& changed)> accepted);

    // ---- Current database (MainWindowDatabase.cpp) ----
    void openLastDatabase();
    void openDatabaseFile(const std::string& path);
    bool openDatabase(const std::string& path);
    void useKnowledgeBase(std::unique_ptr<KnowledgeBase> database);
    // At the start, for a base of startListBesideDocuments or more in a file of startListBesideBytes
    // or more: starts reading its list and counts beside the window instead of rebuilding the list now.
    // False when the list is to be built at once.
    bool readStartListBeside();
    // Shows the start's list once it is read, unless a rebuild since has read the list itself.
    void pollStartList();
    // Whether `rows` are the start's list as the rebuild took it, with the views' condition values and
    // counts read beside it of the same state of the file and of the views loaded now.
    bool startReadFits(const std::vector<KbDocumentInfo>& rows) const;
    // Every live document for allDocuments(), the store's counts of a fixed list (KbListKind) and of
    // the folders for the navigation: what the start read beside the window while its rebuild runs,
    // else what the tree's rebuild counted in one pass (takeNavigationCounts), else the store's.
    std::vector<KbDocumentInfo> readAllDocuments();
    KbListCounts readCountsOfKind(int kind);
    std::map<std::string, KbListCounts> readFolderCounts();
    void askOpenDatabase();
    void takeOverAnswered(int result);
    std::string defaultDirectory() const;
    void updateTitle();

    // ---- Navigation tree (MainWindowNavigation.cpp) ----
    // After a save that kept the document's links, marks, filing and thread: renews the counts of the
    // views its values moved it into or out of, as a rebuild of the tree would show them. False, having
    // changed no row, when the save may have changed any other count: the caller rebuilds the tree.
    bool renewCountsAfterSave(const KbDocumentInfo& before, const KbDocumentInfo& saved);
    // Rebuilds the tree with its counts; keeps the current node while a row with its id exists. Unless
    // the list follows, the list of all documents is not read for counts the store gives without it.
    void refreshFolders(bool listFollows = true);
    // Counts every fixed list and folder for the rebuild of the tree in one pass of the store (or takes
    // what the start counted), with the documents' marks when `withMarks` and the list of all documents
    // is not read; valid until the rebuild ends.
    void takeNavigationCounts(bool withMarks);
    // Follows the tree's current row after an event: a new node drops the search text and shows its list.
    void syncNavigationNode();
    // The live documents that the counts of views and lists go over: the list of all documents, or
    // when `marksSuffice` and that list is not read in this rebuild anyway, their marks alone
    // (KnowledgeBase::listDocumentMarks), read once per rebuild.
    const std::vector<KbDocumentInfo>& documentsForCounts(bool marksSuffice);
    // The stored values of every view's condition fields for `documents`, all live documents with
    // their revisions now, kept across rebuilds.
    const ViewValuesByDocument& viewConditionValues(const std::vector<KbDocumentInfo>& rows);
    // The fields whose stored values the conditions of `views` test.
    std::set<std::string> viewConditionNames(const std::vector<KbView>& views) const;
    // Adds to counts[v] the documents of `listed` that each view v of `views` (indices of lists.views)
    // matches, as countMatching counts them, in one pass: each document's fields are made once.
    void countEachMatching(const std::vector<std::size_t>& views, const std::vector<KbDocumentInfo>& listed,
                           const std::vector<const ViewFieldMap*>& storedOf, std::vector<KbListCounts>& counts) const;
    // What the kept view values were read for: the file and the ID that reads it.
    std::string viewValuesKey() const;
    int addNavigationRow(int parentIndex, int nodeId, const std::string& label, const std::string& logName,
                         const KbListCounts& counts, std::string& countsText);
    void setNavigationCountText(int rowIndex, const std::string& name, int unread, int total);
    void addFolderRows(const std::string& parentUuid, int parentIndex, std::string& countsText);
    const KbView* selectedUserView() const;
    std::vector<KbDocumentInfo> folderDocuments(const std::string& folderUuid);
    // By folder UUID, the counts of folderDocuments for every folder that lists any, without reading
    // the rows of the folders.
    std::map<std::string, KbListCounts> folderCounts();
    // The folder names from the top down joined with "/"; empty for a folder the tree does not hold.
    std::string folderPath(const std::string& folderUuid) const;
    // Empty unless the tree row at the index is a folder's.
    std::string folderOfRow(int rowIndex) const;
    // Whether the folder may go under the folder of the row (the top level for "Ordner"), and the parent
    // it gets: never under itself, a descendant or its present parent.
    bool canDropFolder(const std::string& draggedFolderUuid, int rowIndex, std::string& newParentUuid);
    // Keeps the tree's drop-target row on the row under the mouse while the drag may end there.
    void trackDropTarget(zumbra::AppWindow* window, zumbra::GuiEvent* event);
    // Starts a folder's drag once the mouse, pressed on its row, has moved more than 5 pixels.
    void trackFolderDrag(zumbra::AppWindow* window, const SDL_Event& sdl);
    // An internal drag ended in the main window: a folder moves, documents are filed (Ctrl: also kept
    // where they are).
    void dropOnNavigation(zumbra::AppWindow* window, zumbra::GuiEvent* event);

    // ---- Documents list (MainWindowDocumentList.cpp, MainWindowColumns.cpp) ----
    // The store's list kind of a fixed navigation node; false for any other node.
    static bool listKindOfNode(int node, int& kind);
    const std::vector<KbDocumentInfo>& allDocuments();
    // The size and unread rows of allDocuments(), from its rows once read, else counted by the store.
    KbListCounts allDocumentsCounts();
    const std::vector<KbEncryptionKey>& identityKeys();
    // Forgets the lists shared within one rebuild.
    void forgetSharedLists();
    std::vector<KbDocumentInfo> documentsOfKind(int kind);
    // The size and unread rows of documentsOfKind(kind) without reading that list: the store's counts,
    // less the answers "Ohne Ordner" leaves out because their main documents are filed.
    KbListCounts countsOfKind(int kind);
    std::vector<KbDocumentInfo> applySearch(const std::vector<KbDocumentInfo>& listed);
    int documentRowId(const std::string& documentUuid);
    int documentRowId(const UuidTextTable::Key& documentUuid);
    std::string selectedDocument() const;
    std::vector<const ListEntry*> selectedRows() const;
    // The entry of a row id; null for a category row or an id not listed.
    const ListEntry* listEntry(int rowId) const;
    void addListEntry(int rowId, const KbDocumentInfo& info);
    // The live non-design documents the search text finds, as the store's search gives them.
    std::vector<KbDocumentInfo> searchAllDocuments();
    // The store's list of that kind (KnowledgeBase::listDocuments).
    std::vector<KbDocumentInfo> listOfKind(int kind);
    // The title cell of a document row with its marks, as the row shows it when made.
    std::string listRowTitle(const ListEntry& entry) const;
    std::string listTitle(const std::string& documentUuid) const;
    // The markers " *" asks about: a window of this row id open with unsaved changes.
    bool hasUnsavedWindow(int rowId) const;
    // Makes the first cell of the rows of that row id again as a rebuild would, after its window's
    // unsaved state changed.
    void showUnsavedMark(int rowId);
    // A document row was collapsed or expanded: its document's other rows (a view may list it under
    // several categories) follow, as the next rebuild shows them all alike.
    void followRowExpansion(int rowId);
    // After a save of a listed document: rebuilds the navigation and renews that document's row alone
    // when the full rebuild would list the same documents in the same order; otherwise rebuilds the list.
    // `keptLinksAndDesign`: the save changed neither the document's links nor whether it is a design
    // element, so the navigation may renew only the counts of views (renewCountsAfterSave). A renewed
    // row's preview shows `stored`, what the save wrote, when given.
    void refreshAfterSave(const KbDocumentInfo& saved, bool keptLinksAndDesign = false,
                          const KbdDocument* stored = nullptr);
    void setUpListColumns(const KbView* view, bool designList);
    int DocumentListCompare(const zumbra::GuiTreeListCtrl::Item& a, const zumbra::GuiTreeListCtrl::Item& b,
                            int column) const;
    // The row's key for DocumentListCompare's order in the column, made from its entry without its
    // later texts; false in a view, whose order no key gives.
    bool documentListSortKey(const zumbra::GuiTreeListCtrl::Item& item, int column, std::string& key,
                             std::int64_t& tie);
    void showDocumentCount();
    void makeRowBold(int index, int cells);
    // Appends the cells a document's row was added without (those after the title, or in a view all of
    // them), which the list makes once it needs them.
    void laterRowCells(int rowId, std::vector<std::string>& cells);
    // Inside the documents list, below its header and off its scroll-bar strips.
    bool inListRowArea(int x, int y) const;

    // ---- User views (MainWindowViews.cpp) ----
    // The stored values of the fields the view shows, categorises by and tests, for all live documents:
    // kept across rebuilds and read again only for the documents whose revision changed, so opening a
    // view again reads what changed since (empty without a database, or for built-in fields alone).
    const ViewValuesByDocument& viewDisplayValues(const KbView& view);
    // The display text of a field's values as a view knows them, joined with "; ": sizes as sizes, dates
    // as day.month.year, date-times in local time, IDs by name, others as stored; empty without entry.
    std::string fieldText(const std::string& name, const ViewField* entry);
    // Appends one cell text and one sort text (the stored values joined) per column of the view, whose
    // keys `keys` holds.
    void columnText(const KbView& view, const ViewShownKeys& keys, const ViewFieldMap& fields,
                    std::vector<std::string>& cells, std::vector<std::string>& sortValues);
    // A view row's cells, with the marks of its first, made from lists.viewCells; the row's sort texts
    // go into lists.viewSortValues.
    void laterViewCells(int rowId, std::vector<std::string>& cells);
    // Lists the records at `positions` (null: all of them) as the view's rows.
    void fillUserView(const KbView& view, const std::vector<KbDocumentInfo>& records,
                      const std::vector<std::size_t>* positions, int previousCurrentId,
                      const std::vector<int>& previousSelection, std::vector<int>& rowsToSelect, int& rowToMakeCurrent);
    // The positions of the view's documents in the list of all documents: those the navigation matched
    // in this rebuild (`matched`, may be null), those kept from the view's last layout while it stands,
    // else matched anew. Kept for the next rebuild that keeps the navigation.
    std::vector<std::size_t> viewDocuments(const KbView& view, std::vector<std::size_t>* matched);
    ViewLayoutSource viewLayoutSource(const KbView& view) const;
    // The view's rows for `listed`, in their order, into `layout`.
    void layOutUserView(const KbView& view, const std::vector<const KbDocumentInfo*>& listed,
                        const ViewCellSource& source, int sortColumn, bool descending, KeptViewLayout& layout);

    // ---- Forms and the new-document entries (MainWindowForms.cpp) ----
    // Brings the "Dokument" menu's entries of the forms in line with the forms; untouched while the
    // names are unchanged.
    void buildNewDocumentMenu();
    // The form of a menu entry 0x240 + n, looked up afresh by its exact name; null when there is none.
    // `loaded` keeps the forms the result points into.
    const KbForm* menuForm(std::uint16_t command, std::vector<KbForm>& loaded);

    // ---- Design catalogue and view fields (MainWindowDesign.cpp) ----
    // Makes `fields` what a view sees of the document: the fields of its list row and its "$form" under
    // the forms' current names lie over its stored values (null: none), which are read in place
    // (fields.beneath). Reuses the entries `fields` already has, so one map serves a loop of documents;
    // of the fields made from the row, only those in `made` (a loop passes the same every time).
    void viewFields(const KbDocumentInfo& document, const ViewFieldMap* stored, ViewFieldMap& fields,
                    const ListRowFields& made = ListRowFields()) const;
    // The positions in `listed` of the documents the view lists, in the order of `listed`: a view of
    // most of 100,000 documents refers to the shared list rather than copying its rows.
    std::vector<std::size_t> documentsMatching(const KbView& view, const std::vector<KbDocumentInfo>& listed,
                                               const ViewValuesByDocument& values) const;
    // As many as documentsMatching would list, without listing them; `storedOf` holds each listed
    // document's stored values (null for none), looked up once for all the views counted.
    KbListCounts countMatching(const KbView& view, const std::vector<KbDocumentInfo>& listed,
                               const std::vector<const ViewFieldMap*>& storedOf) const;
    // What of the fields a view uses is read for it: the fields its condition tests, or those and the
    // ones it categorises and shows.
    enum class ViewFieldUse
    {
        Selection,
        Display
    };
    // The names (lower-cased, built-in fields left out) of the fields the views use.
    std::set<std::string> viewFieldNames(const std::vector<const KbView*>& views, ViewFieldUse use) const;

    // ---- Document windows (MainWindowDocuments.cpp) ----
    void closeDocumentNow(OpenDocument& document);
    void closeQuestionAnswered(int result);
    // The document commands of the command switch, for the window they came from (null: the main window).
    void documentCommand(OpenDocument* document, std::uint16_t command);
    OpenDocument* documentWindowOf(const zumbra::AppWindow* window) const { return documentOfWindow(window); }
    bool anyDocumentModified() const { return hasUnsavedDocuments(); }
    const KbForm* formFor(const std::vector<KbForm>& available, const KbdDocument& document) const;
    void fitDocumentPage(OpenDocument& document);
    std::string windowTitleFor(const OpenDocument& document, const std::string& title) const;
    void updateWindowTitle(OpenDocument& document);
    void updateDocumentStatus(OpenDocument& document);
    void updateAllDocumentStatus();
    std::string duplicateValueNote(const std::string& documentId);
    std::string conflictHint(const std::string& documentId, bool savingResolves);
    // A change the page does not show: the document stays modified until it is saved.
    void markModified(OpenDocument& document);
    // The same as markModified for a window found by its number.
    void markModifiedByNumber(int windowNumber);
    // What the page's widgets run after each edit: modified unless the page is back to what was saved.
    void pageChanged(int windowNumber);
    // Takes the page as it now is as the saved one (after loading and after saving).
    void rememberSavedPage(OpenDocument& document);
    bool saveAllModified();
    void forgetWidget(zumbra::GuiWindow* window, const zumbra::GuiObject* widget);
    void selectDocumentRow(int rowId);
    bool blobInOpenDocuments(const std::string& blobId);
    // Whether the open database takes new revisions (its ID is loaded and unlocked).
    bool databaseWritable() const;
    // Lets the widgets of every window take input only where the document can be saved.
    void applyDocumentEditability();

    // ---- Document page (MainWindowDocumentPage.cpp) ----
    void fillDocumentPage(OpenDocument& document, zumbra::GuiPanel* page);
    void editorCommand(OpenDocument& document, int command);
    void askLink(OpenDocument& document);
    void linkAnswered(zumbra::GuiWindow* dialog, int result);
    // The four toggle tools show the style at the caret.
    void UpdateFormatTools(OpenDocument& document);

    // ---- Form rows (MainWindowFormRows.cpp) ----
    void addFormRows(OpenDocument& document, zumbra::GuiPanel* page, zumbra::GuiBoxSizer* sizer);
    void fillFormRows(OpenDocument& document);
    bool collectFieldValues(OpenDocument& record, KbdDocument& document, std::string& error);
    bool resolveIdentityName(const std::string& type, const std::string& text, json& value, std::string& error);
    std::string valueText(const KbdField& field, const json& value);

    // ---- Saving (MainWindowSaving.cpp) ----
    bool assignSequenceNumbers(const KbForm& form, const std::string& documentId, const KbdDocument& stored,
                               KbdDocument& document, std::string& error);
    // Asks for the ID's password so that the window can be saved; the save runs once it is unlocked.
    void offerUnlockForSave(OpenDocument& document);
    void saveAfterUnlock(bool unlocked);

    // ---- New documents and answers (MainWindowNewDocuments.cpp) ----
    void newDocumentCommand();
    const KbForm* formForNewDocument(const std::vector<KbForm>& available, std::string& message);
    void askChooseForm();
    void chooseFormAnswered(zumbra::GuiWindow* dialog, int result);
    void newDocumentWithMenuForm(std::uint16_t command);
    void newAnswer(OpenDocument* document);
    void assignNextNumber();
    // The duplicate entry of a document: its field, value and the document that keeps the value.
    bool duplicateValueOf(const std::string& documentId, std::string& field, std::string& value,
                          std::string& otherDocument);

    // ---- Document information (MainWindowDocumentInfo.cpp) ----
    std::string readersText(const KbdDocument& document);
    std::string folderPathsText(const std::string& documentId);
    void showDocumentInfo(const std::string& documentId, const std::string& revisionId, const std::string& title,
                          bool editable, int windowNumber, const std::vector<std::vector<std::string>>& tags,
                          const KbdDocument& document);
    void showOpenDocumentInfo(OpenDocument& document);
    void showSelectedDocumentInfo();
    // A document without a window: editable on a writable database unless trashed, newer or closed.
    void showListedDocumentInfo(const KbdDocument& document, const KbDocumentInfo& info);
    void refreshDocumentInfo(const std::string& fieldName, const std::string& statusText);
    bool applyFieldChange(const std::string& oldName, const KbdField* field, std::string& error);
    std::vector<KbdField> documentInfoRows(const std::string& documentId, const std::string& revisionId,
                                           const std::string& title, const std::vector<std::vector<std::string>>& tags,
                                           const KbdDocument& document);
    void documentInfoAnswered(zumbra::GuiWindow* dialog, int result);
    void removeFieldAnswered(int result);

    // ---- Embedded objects (MainWindowObjects.cpp) ----
    void setUpObjects(RichTextEditor* editor, OpenDocument* document);
    SDL_Surface* loadImage(const std::string& objectJson, int& width, int& height);
    void addAttachmentList(zumbra::GuiPanel* page, zumbra::GuiBoxSizer* sizer, AttachmentsSection& section,
                           RichTextEditor* editor);
    void fillAttachmentList(AttachmentsSection& section, bool force);
    void updateAttachmentsSection(AttachmentsSection& section);
    void setAttachmentsVisible(bool on);
    AttachmentsSection* attachmentsAt(const zumbra::AppWindow* window, const zumbra::GuiObject* widget);
    // Enter and a double click in the list open the object, a drag of more than 5 pixels drags it out;
    // true when the event was used up.
    bool attachmentListEvent(zumbra::AppWindow* window, OpenDocument& document, const SDL_Event& sdl);

    // ---- Design editing (MainWindowDesignEdit.cpp) ----
    void askNewDesign(bool isView);
    void createDesign(const std::string& name);
    // Opens the definition editor for the design document, or for `version` when a conflict is merged.
    void editForm(const std::string& designId, const KbdDocument* version);
    bool checkFormDefinition(FormEditDialog& dialog, bool isView, const std::string& designId, std::string& message);
    // Stores the definition; asks first (DialogKind::OverwriteDesign) when another revision arrived
    // since the editor opened.
    void saveDesign(const std::string& text);
    void storeDesign(const std::string& text);
    void overwriteDesignAnswered(int result);
    void defaultFormHint(const std::string& designId);
    void formRenamedHint(const std::string& oldName, const std::string& newName);
    // Whether opening the document from a list takes the definition editor instead of a window.
    bool opensInDesignEditor(const KbdDocument& document, const KbDocumentInfo& info) const;

    // ---- Fields of a document (MainWindowFields.cpp) ----
    void askField(const std::string& name);
    bool fieldDocument(KbdDocument& document, KbDocumentInfo& info);
    bool checkFieldInput(FieldDialog& dialog, std::string& message);
    void fieldClosed(FieldDialog& dialog, int result);

    // ---- Conflicts (MainWindowConflicts.cpp) ----
    void askResolveConflict(const std::string& documentUuid);
    std::string replicaName(const std::string& replicaUuid) const;
    void conflictClosed(ConflictDialog& dialog, int result);
    // ---- Databases and IDs (MainWindowDirectory.cpp, MainWindowMaintenance.cpp, MainWindowIdActions.cpp,
    // MainWindowIdentity.cpp) ----
    void askNewDatabase();
    void askNameWithEncrypt(const std::string& prompt, const std::string& title, const std::string& text, bool encrypt);
    bool takeEncryptChoice();
    void newDatabaseNamed(zumbra::GuiWindow* dialog, int result);
    void chooseDatabase(const std::string& title, const std::string& prompt, const std::string& buttonText,
                        const std::string& note, DialogKind kind);
    std::vector<KbListRow> databaseRows(const std::vector<KbFileInfo>& files) const;
    bool isCurrentDatabase(const std::string& path) const;
    void askDeleteDatabase();
    void askCopyDatabase();
    void askRenameDatabase();
    void databaseChosen(DialogKind kind, zumbra::GuiWindow* dialog, int result);
    void deleteConfirmed(int result);
    void copyNamed(zumbra::GuiWindow* dialog, int result);
    void renameDatabaseNamed(zumbra::GuiWindow* dialog, int result);
    void copyDatabase(const std::string& source, const std::string& name, bool encrypt);
    void takeOverDatabase(const std::string& path);
    void deleteDatabase(const std::string& path);
    void closeCurrentDatabase();
    void showKbInfo();
    void refreshKbInfo();
    void cleanUpDatabase();
    void setNetReplication(bool allow);
    // Prunes at once when few revisions are superseded, else on the pruner's thread.
    void keepOnlyCurrentRevisions();
    void reportPruning(int documentCount, int revisions);
    // Shows the pruning's seconds and, once it ended, its result (called every frame).
    void pollPruning();
    // Ends a running pruning before its base goes (rolled back; the next open tries again).
    void stopPruning();
    void askPurge(bool wholeTrash);
    void purgeDocuments();
    void askArchive();
    void archiveDocuments();
    void closeWindowsOf(const std::vector<std::string>& documentUuids);
    void showReplicationLog();
    void refreshReplicationLog();
    void ClearReplicationLog();
    void maintenanceAnswered(DialogKind kind, int result);
    zumbra::GuiDialog* showIdentityDialog();
    void identityAction(int button);
    void identityDialogClosed(DialogKind kind, zumbra::GuiWindow* dialog, int result);
    void askIdentityPassword();
    std::string passwordRemovalBlocker() const;
    bool applyIdentity(Identity changed, const std::string& note);
    void registerIdentityInDatabases();
    void openImportChooser();
    void openExportChooser();
    void importIdentity();
    void switchDatabaseIdentity(KnowledgeBase& database, const Identity& newId, const IdentitySuccession& handOver,
                                SwitchTally& tally);
    void finishIdentitySwitch(const std::string& extraDatabase);
    void reportInterruptedSwitch();

    // ---- Preview (MainWindowPreview.cpp, MainWindowLinks.cpp, MainWindowAttachments.cpp, MainWindowInsert.cpp) ----
    void setPreviewContent(zumbra::GuiObject* widget, int border);
    void showPreviewPlaceholder();
    TTF_Font* previewTitleFont();
    // A short document is shown at once, a big one handed to the loader.
    void showPreview(const KbDocumentInfo& listed);
    void startPreviewLoad();
    // Shows what the loader prepared once it is done (called every frame).
    void pollPreviewLoad();
    void showPreviewContent(PreviewContent& content);
    void clearSelection();
    std::string responseInfo(const std::string& documentId, const KbdDocument& document);
    void pollReadMark();
    // Forgets a pending read mark of the document; of any document for an empty id.
    void cancelReadMark(const std::string& documentUuid);
    // The link callback of every editor: the preview's (fromPreview) and the document pages'.
    void linkClicked(const RtStyle& link, bool fromPreview);
    void followPendingLink();
    void openAddress(const std::string& url, bool fromPreview);
    // `logged` stands for the url in the log when the url itself must not (empty: the url). False, with
    // a log line, when the system has no opener to take it.
    bool handOver(const std::string& url, const std::string& logged = std::string());
    // Hands a checked address over; the status bar says when nothing could take it.
    void openLink(const std::string& url);
    void linkQuestionClosed(int result);
    void openObjectCommand(std::uint16_t command);
    void openCopy(const std::string& path, const std::string& name);
    // The path as the log names it: a plaintext copy's file name withheld.
    std::string loggedCopyPath(const std::string& path) const;
    void saveAsClosed(zumbra::GuiWindow* dialog, int result);
    void dragOutAttachment(zumbra::AppWindow* window, const RtBlock& block, int windowNumber);
    void openFileQuestionClosed(int result);
    bool loadAttachmentFile(const std::string& path, int mode, RtBlock& block);
    // The same without a message box: false with the refusal's text.
    bool storeAttachmentFile(const std::string& path, int mode, RtBlock& block, std::string& refusal);
    // Files go into the document as one edit, stored in slices of the frame: within the first second
    // at once, then behind a progress note whose Cancel stores no more and deletes what was stored.
    void startFileInsert(OpenDocument& document, const std::vector<std::string>& paths, bool fromClipboard);
    void continueFileInsert(Uint32 budgetMs);
    void finishFileInsert(const std::string& refusal);
    void cancelFileInsert();
    // The frame's slice of a running insert.
    void pollFileInsert();
    // Deletes the window's inserted blobs that no revision, other window or running insert needs.
    void dropUnsavedBlobs(const OpenDocument& closing);
    // Deletes those of `candidates` that no revision and no open window but `closing` needs.
    void removeUnneededBlobs(const std::set<std::string>& candidates, const OpenDocument* closing);
    bool storePastedImage(SDL_Surface* image, RtBlock& block);
    void askInsertFile(OpenDocument& document, DialogKind kind);
    void insertFileClosed(zumbra::GuiWindow* dialog, DialogKind kind, int result);
    void dropFilesOnDocument(OpenDocument& document, const std::vector<std::string>& paths);

    // ---- Duplicate values (MainWindowDuplicates.cpp) ----
    // Recomputes the documents that break a unique rule; the navigation rebuild runs it (loadForms).
    void findDuplicateValues(bool designStands = false);
    std::vector<KbDocumentInfo> duplicateValueDocuments();

    // ---- Document commands (MainWindowFolders.cpp, MainWindowContextMenus.cpp, MainWindowCopyPaste.cpp,
    // MainWindowTrash.cpp, MainWindowEncryption.cpp) ----
    const KbFolder* knownFolder(const std::string& folderUuid) const;
    void askRenameFolder(const std::string& folderUuid);
    void renameFolderAnswered(zumbra::GuiWindow* dialog, int result);
    void askDeleteFolder(const std::string& folderUuid);
    void deleteFolderAnswered(int result);
    void deleteFolder(const std::string& folderUuid);
    void moveFolder(const std::string& folderUuid, const std::string& newParentUuid);
    void askFileIntoFolder();
    void fileIntoFolderAnswered(zumbra::GuiWindow* dialog, int result);
    void buildContextMenu(zumbra::AppWindow* window, zumbra::GuiObject* widget);
    zumbra::GuiMenu* documentsContextMenu();
    // The commands of this area that the command switch hands over.
    void selectionCommand(zumbra::AppWindow* window, std::uint16_t command);
    const ListEntry* currentListEntry() const;
    // The selected rows in selection order, one per document.
    std::vector<const ListEntry*> selectedDocumentRows() const;
    // F2 and Delete: on a folder row of the focused navigation tree the folder, else the documents.
    std::string focusedFolderRow(zumbra::AppWindow* window) const;
    void renameCommand(zumbra::AppWindow* window);
    void trashCommand(zumbra::AppWindow* window);
    void askRenameDocument();
    void renameDocumentAnswered(zumbra::GuiWindow* dialog, int result);
    void renameDocument(const std::string& documentId, const std::string& text);
    void renameDesign(const std::string& documentId, const DesignElement& element, const std::string& text);
    void moveToTrash();
    void restoreFromTrash();
    void copySelectedDocuments();
    void duplicateDocuments();
    // False after saying why in the status bar: no database, or no unlocked ID for the action.
    bool mayAddDocuments(const std::string& action);
    void pasteDocuments();
    void pasteImageDocument(SDL_Surface* image);
    bool pasteCopiedDocuments();
    int createDocumentsFromFiles(const std::vector<std::string>& paths, const std::string& folder,
                                 const std::string& how);
    void dropFilesOnList(zumbra::AppWindow* window, zumbra::GuiObject* widget, const std::vector<std::string>& paths);
    void askEncrypt();
    void encryptAnswered(zumbra::GuiWindow* dialog, int result);
    void applyEncryption(int result, const std::vector<std::string>& readers);
    // The object under the point in an attachment list of the window: false when the widget is none;
    // an empty object for a point between rows.
    bool attachmentsObjectAt(zumbra::AppWindow* window, zumbra::GuiObject* widget, int x, int y, std::string& object);

    // ---- Replication (MainWindowReplication.cpp, MainWindowLanSearch.cpp, MainWindowServer.cpp,
    // MainWindowGrants.cpp) ----
    // What runs after the worker's join (REQUIRES(replication.workerMutex)) has its results to itself.
    static void ReplicationThread(MainWindow* window);
    void noteWorkerFailure(const char* what);
    void reportWorkerFailure() REQUIRES(replication.workerMutex);
    void startReplication(bool thisDatabaseOnly, const std::string& host, bool automatic);
    bool launchWorker(std::string& error);
    void resetWorkerJob();
    void runReplicationJob();
    void proveUnconfirmedHosts(std::vector<ReplicationState::UnconfirmedHost>& hosts);
    void pollWorker();
    bool applyLanPart() REQUIRES(replication.workerMutex);
    void applyReplicationOutcome() REQUIRES(replication.workerMutex);
    // Reloads the open database after peers changed it and shows it; `status` goes to the status bar.
    void showReplicatedDatabase(const char* failureTitle, const std::string& status);
    void allowNetReplicationAnswered(int result);
    void autoReplicate();
    // Refreshes the window when another program changed the open file (checked a few times a second).
    void pollOutsideChange();
    // The database was renamed: the after-save run becomes due as after a save, and without an automatic
    // run after saves a run asked for earlier is dropped.
    void noteDatabaseRenamed();
    int replicationInterval() const;
    int afterSaveDelay() const;
    void prepareLanSearch();
    void searchLanForReplica();
    void showSearchResult() REQUIRES(replication.workerMutex);
    void askOtherHost();
    void otherHostAnswered(zumbra::GuiWindow* dialog, int result);
    void hostSearchAnswered(zumbra::GuiWindow* dialog, int result);
    void fetchCatalog(const std::string& host);
    void showCatalog() REQUIRES(replication.workerMutex);
    void fetchReplicaAnswered(zumbra::GuiWindow* dialog, int result);
    void rememberCatalogHost();
    void askAcceptOtherIdentity(const NetHostResult& result);
    void otherIdentityAnswered(int result);
    void askAcceptNewLanHost(bool openDatabaseOnly) REQUIRES(replication.workerMutex);
    void newLanHostAnswered(int result);
    void applyNetworkSettings();
    void startNet();
    void stopNet();
    // Lets the next frame try the automatic start again, after a change that may let it succeed (another
    // ID, another set of databases offered).
    void rearmNetAutoStart();
    void updateNetOffer();
    void pollNetEvents();
    bool notePeerName(const std::string& identityId, const std::string& name);
    void askAboutRequest(const std::vector<NetPeer>& requests);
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
    DesignEditState designEdit;
    AdminState admin;
    PreviewState preview;
    DuplicatesState duplicates;
    DocumentCommandsState commands;
    ReplicationState replication;
};
