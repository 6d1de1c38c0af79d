// The five context menus: documents, trash, folders, attachments and editor. Which one opens depends
// on where the right click landed; every item is an ordinary command id, so a context menu does
// exactly what the same command does in the menu bar, and an item that cannot act says why when
// chosen. The folder and the embedded object under the click are remembered for their commands.
// State: owns commands; reads shell, dialogs, db, preview.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiMenu.h"
#include "gui/GuiPanel.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtObjects.h"

using namespace zumbra;

namespace {

// One item of a context menu. In the label, "&" marks the access key and the text after a tab
// shows the shortcut, as in "U&mbenennen ...\tF2". The strings are only pointed at, so they must
// live until MakeContextMenu has built the items; the rows here use literals.
struct ContextMenuRow
{
    std::uint16_t id;
    const char* label;
    const char* name;
};

// Builds a menu with one item for each row, in the order of the rows. The menu is created with new
// and returned as a plain pointer; buildContextMenu then shows it with popup.
GuiMenu* MakeContextMenu(const std::string& title, const std::string& name, int width,
                         const std::vector<ContextMenuRow>& rows)
{
    auto* menu = new GuiMenu(nullptr, -1, 0, 0, width, 0, SDL_Color{255, 255, 255, 255}, title, GuiEngine::uiFont);
    menu->name = name;
    for (const ContextMenuRow& row : rows) {
        auto item = std::make_unique<GuiMenuItem>(row.id, row.label);
        item->name = row.name;
        menu->items.push_back(std::move(item));
    }
    return menu;
}

// The editor the widget is or lies in; null for any other widget.
RichTextEditor* EditorOf(GuiObject* widget)
{
    for (GuiObject* each = widget; each; each = each->parent) {
        if (auto* editor = dynamic_cast<RichTextEditor*>(each)) {
            return editor;
        }
    }
    return nullptr;
}

} // namespace

// Tests the places from the particular to the general: documents list, navigation, attachments
// section, then editor. A branch either makes a menu or leaves it null, and the shared end shows
// it. The attachment and editor branches also record the object under the click, which the object
// commands use later.
void MainWindow::buildContextMenu(AppWindow* window, GuiObject* widget)
{
    if (!widget || !window || !window->root) {
        return;
    }
    GuiWindow* root = window->root.get();
    // The click's position is kept in the root window; the same point finds the row or object and
    // places the menu.
    const int x = root->contextMenuX;
    const int y = root->contextMenuY;
    GuiMenu* menu = nullptr;
    if (isMainWindow(window) && IsWithin(widget, shell.documentList)) {
        menu = documentsContextMenu();
    } else if (isMainWindow(window) && IsWithin(widget, shell.navigation)) {
        if (!db.knowledgeBase) {
            return;
        }
        // The menu key and Shift+F10 point at the list's corner, not at a row: they mean the current row.
        int index = shell.navigation->itemAt(x, y);
        // A point that hits no row falls back to the current row; if there is none either, index
        // stays -1, node becomes -1 and the folder stays empty.
        if (index < 0) {
            index = shell.navigation->currentIndex();
        }
        const int node = index >= 0 ? shell.navigation->item(index)->id : -1;
        const std::string folder = node >= 0 ? folderOfNode(node) : std::string();
        // Set before the kind of row is known, and also when empty, so that a folder from an
        // earlier click cannot remain as the target of the folder commands.
        dialogs.contextFolder = folder;
        if (node == NodeId(NavNode::Trash)) {
            menu = MakeContextMenu("Papierkorb", "trash_menu", 220,
                                   {{kCmdEmptyTrash, "Papierkorb &leeren ...", "trash_empty"}});
        } else if (node == NodeId(NavNode::FolderRoot) || !folder.empty()) {
            // The root of the folders offers only a new folder. A real folder adds the subfolder,
            // rename and delete items, which need contextFolder to be filled.
            std::vector<ContextMenuRow> rows{{kCmdNewFolder, "&Neuer Ordner ...", "folders_new"}};
            if (!folder.empty()) {
                rows.push_back({kCmdNewSubfolder, "Neuer &Unterordner ...", "folders_new_sub"});
                rows.push_back({kCmdRenameFolder, "U&mbenennen ...\tF2", "folders_rename"});
                rows.push_back({kCmdDeleteFolder, "&Löschen ...\tEntf", "folders_delete"});
            }
            menu = MakeContextMenu("Ordner", "folders_menu", 220, rows);
        }
    } else if (std::string object; attachmentsObjectAt(window, widget, x, y, object)) {
        // The click lies in an attachments section but on no attachment. It ends here, so the
        // editor branch below is not tried for it.
        if (object.empty()) {
            return;
        }
        commands.contextObject = object;
        commands.contextWindow = window;
        // The object commands of the switch act on what this click found.
        preview.contextObject = object;
        const OpenDocument* owner = documentOfWindow(window);
        // The number 0 stands for no document window, that is, an object clicked in the main
        // window.
        preview.contextWindow = owner ? owner->windowNumber : 0;
        menu = MakeContextMenu("Anhänge", "attachments_menu", 220,
                               {{kCmdOpenAttachment, "Ö&ffnen", "attachments_open"},
                                {kCmdSaveAttachmentAs, "&Speichern unter ...", "attachments_save_as"},
                                {kCmdShowAttachment, "Im &Text zeigen", "attachments_show"}});
    } else if (RichTextEditor* editor = EditorOf(widget)) {
        // An editor gets this menu only in a document window or in the preview pane; one in
        // another place gets none.
        const bool inDocument = documentOfWindow(window) != nullptr;
        const bool inPreview = isMainWindow(window) && IsWithin(editor, shell.previewPane);
        if (!inDocument && !inPreview) {
            return;
        }
        RtBlock block;
        commands.contextObject = editor->objectAtPoint(x, y);
        // Parsing serves only as a test, and the block itself is not used further. Text that is
        // not an object block is cleared, so the menu leaves out the open and save items.
        if (!ParseObjectBlock(commands.contextObject, block)) {
            commands.contextObject.clear();
        }
        // The object commands of the switch act on what this click found, not on an earlier one.
        preview.contextObject = commands.contextObject;
        const OpenDocument* owner = documentOfWindow(window);
        preview.contextWindow = owner ? owner->windowNumber : 0;
        std::vector<ContextMenuRow> rows;
        if (!commands.contextObject.empty()) {
            rows.push_back({kCmdOpenAttachment, "Ö&ffnen", "editor_open"});
            rows.push_back({kCmdSaveAttachmentAs, "&Speichern unter ...", "editor_save_as"});
        }
        // The preview gets no cut, copy or paste. A click there beside every object therefore
        // leaves the rows empty, and no menu opens.
        if (inDocument) {
            rows.push_back({kCmdCut, "&Ausschneiden", "editor_cut"});
            rows.push_back({kCmdCopy, "&Kopieren", "editor_copy"});
            rows.push_back({kCmdPaste, "&Einfügen", "editor_paste"});
        }
        if (rows.empty()) {
            return;
        }
        menu = MakeContextMenu("Editor", "editor_menu", 240, rows);
    }
    // Still null for a navigation row that is neither the trash nor a folder, and for a widget
    // outside the places above.
    if (menu) {
        menu->popup(root, x, y);
        requestRedraw();
    }
}

// Offers the same items whatever is selected; the commands themselves report when they cannot act.
// Only taking out of a folder depends on the state of the list.
GuiMenu* MainWindow::documentsContextMenu()
{
    std::vector<ContextMenuRow> rows{
        {kCmdOpenDocument, "Ö&ffnen", "documents_open"},
        {kCmdNewDocument, "&Neues Dokument", "documents_new"},
        {kCmdAnswer, "An&twort\tStrg+Umschalt+A", "documents_new_response"},
        {kCmdRenameDocument, "&Umbenennen", "documents_rename"},
        {kCmdDuplicate, "Kop&ie erstellen\tStrg+D", "documents_duplicate"},
        {kCmdEncrypt, "&Verschlüsseln ...", "documents_encrypt"},
        {kCmdNewValue, "Neuen &Wert vergeben", "documents_new_value"},
        {kCmdCopyLink, "&Link kopieren", "documents_copy_link"},
        {kCmdCopyDocuments, "&Kopieren\tStrg+C", "documents_copy"},
        {kCmdPasteDocuments, "E&infügen\tStrg+V", "documents_paste"},
        {kCmdMoveToTrash, "In den &Papierkorb", "documents_delete"},
        {kCmdRestore, "&Wiederherstellen", "documents_restore"},
        {kCmdPurge, "En&dgültig löschen ...", "documents_purge"},
        {kCmdArchive, "Arc&hivieren ...", "documents_archive"},
        {kCmdResolveConflict, "Konflikt &lösen ...", "documents_resolve"},
        {kCmdDocumentInfo, "Infor&mationen ...\tAlt+Enter", "documents_info"},
        {kCmdFileIntoFolder, "In &Ordner ablegen ...", "documents_file"},
        {kCmdMarkRead, "Als gel&esen markieren", "documents_mark_read"},
        {kCmdMarkUnread, "Als ungelesen &markieren", "documents_mark_unread"},
        {kCmdMarkAllRead, "Alle als gelesen mar&kieren", "documents_mark_all_read"},
        {kCmdUnsorted, "&Sortierung aufheben", "documents_unsorted"},
    };
    // Added only while a folder's documents are shown, since there is otherwise no folder to take
    // them out of. Appending it here keeps the column widths item last.
    if (!currentFolder().empty()) {
        rows.push_back({kCmdTakeOutOfFolder, "&Aus Ordner nehmen", "documents_unfile"});
    }
    rows.push_back({kCmdResetColumnWidths, "Spaltenbreiten &zurücksetzen", "documents_reset_widths"});
    return MakeContextMenu("Dokumente", "documents_menu", 220, rows);
}

// Passes each command to its operation. Only renaming and moving to the trash receive the window,
// the folder commands take the folder remembered by the last right click, and the others get no
// argument and find their documents themselves.
void MainWindow::selectionCommand(AppWindow* window, std::uint16_t command)
{
    switch (command) {
    case kCmdRenameDocument:
        renameCommand(window);
        return;
    case kCmdMoveToTrash:
        trashCommand(window);
        return;
    case kCmdRestore:
        restoreFromTrash();
        return;
    case kCmdFileIntoFolder:
        askFileIntoFolder();
        return;
    case kCmdDuplicate:
        duplicateDocuments();
        return;
    case kCmdEncrypt:
        askEncrypt();
        return;
    case kCmdPasteDocuments:
        pasteDocuments();
        return;
    case kCmdCopyDocuments:
        copySelectedDocuments();
        return;
    case kCmdRenameFolder:
        askRenameFolder(dialogs.contextFolder);
        return;
    case kCmdDeleteFolder:
        askDeleteFolder(dialogs.contextFolder);
        return;
    default:
        break;
    }
}

// Gives two answers. The return value tells whether the widget belongs to an attachments section,
// and object holds the JSON of the attachment at the point, or stays empty if there is none. When
// the result is false, object is left untouched.
bool MainWindow::attachmentsObjectAt(AppWindow* window, GuiObject* widget, int x, int y, std::string& object)
{
    AttachmentsSection* section = attachmentsAt(window, widget);
    if (!section || !section->list) {
        return false;
    }
    object.clear();
    const int index = section->list->itemAt(x, y);
    if (index >= 0) {
        // Selects the row under the pointer, so the highlighted attachment is the one the menu
        // acts on.
        section->list->select(index, false);
        const int row = section->list->item(index)->id;
        // The item's id is its index in section->objects: with three objects, ids 0 to 2 are
        // accepted and others leave object empty.
        if (row >= 0 && row < int(section->objects.size())) {
            object = section->objects[std::size_t(row)].json;
        }
    }
    return true;
}
