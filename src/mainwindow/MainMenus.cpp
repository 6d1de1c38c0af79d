// The menu and tool tables of the main window and of document windows.
#include "mainwindow/MainMenus.h"

#include "mainwindow/CommandIds.h"

bool IsEditorCommand(std::uint16_t id)
{
    // The test relies on the numeric order of the command ids: each pair of ends is inclusive, so
    // any id placed between them becomes an editor command too. Link and separator are tested
    // singly. The two insert commands for images and attachments are not named here, although they
    // also belong to the document window's menus.
    return (id >= kCmdUndo && id <= kCmdSelectAll) || (id >= kCmdBold && id <= kCmdInlineCode) ||
           (id >= kCmdParagraph && id <= kCmdCodeBlock) || (id >= kCmdBullets && id <= kCmdOutdent) || id == kCmdLink ||
           id == kCmdSeparator;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and pointers to its rows.
const std::vector<MenuSpec>& MainMenus()
{
    // Each menu gives its bar title with mnemonic, the plain title, the lookup name, the width and
    // then the rows. The key after a tab is only text in this table: nothing here binds it, so the
    // label and the key handling have to be kept in step by hand.
    static const std::vector<MenuSpec> menus = {
        {"&Datei", "Datei", "file", 120, {{kCmdQuit, "&Beenden", "file_quit"}}},
        {"D&okument",
         "Dokument",
         "document",
         260,
         {
             {kCmdNewDocument, "&Neu\tStrg+N", "document_new"},
             {kCmdAnswer, "An&twort\tStrg+Umschalt+A", "document_new_response"},
             {kCmdOpenDocument, "Ö&ffnen\tEnter", "document_open"},
             {kCmdRenameDocument, "&Umbenennen\tF2", "document_rename"},
             {kCmdDuplicate, "Kop&ie erstellen\tStrg+D", "document_duplicate"},
             {kCmdEncrypt, "&Verschlüsseln ...", "document_encrypt"},
             {kCmdNewValue, "Neuen &Wert vergeben", "document_new_value"},
             {kCmdMoveToTrash, "In den &Papierkorb\tEntf", "document_delete"},
             {kCmdRestore, "&Wiederherstellen", "document_restore"},
             {kCmdPurge, "En&dgültig löschen ...", "document_purge"},
             {kCmdResolveConflict, "Konflikt &lösen ...", "document_resolve"},
             {kCmdDocumentInfo, "Infor&mationen ...\tAlt+Enter", "document_info"},
             {kCmdFileIntoFolder, "In &Ordner ablegen ...", "document_file"},
             {kCmdTakeOutOfFolder, "&Aus Ordner nehmen", "document_unfile"},
             {kCmdMarkRead, "Als gel&esen markieren", "document_mark_read"},
             {kCmdMarkUnread, "Als ungelesen &markieren", "document_mark_unread"},
             {kCmdMarkAllRead, "Alle als gelesen mar&kieren", "document_mark_all_read"},
         }},
        {"&Ansicht",
         "Ansicht",
         "view",
         220,
         {{kCmdSearch, "&Suchen ...\tStrg+F", "view_search"}, {kCmdFitImages, "Bilder &einpassen", "view_fit_images"}}},
        {"Date&nbank",
         "Datenbank",
         "database",
         260,
         {
             {kCmdNewDatabase, "&Neue Datenbank ...", "database_new"},
             {kCmdOpenDatabase, "Ö&ffnen ...", "database_open"},
             {kCmdNewReplica, "Neue Re&plik ...", "database_new_replica"},
             {kCmdReplicate, "&Replizieren\tStrg+R", "database_replicate"},
             {kCmdReplicateAll, "&Alle replizieren", "database_replicate_all"},
             {kCmdDatabaseInfo, "&Informationen ...", "database_info"},
             {kCmdEmptyTrash, "&Papierkorb leeren ...", "database_empty_trash"},
             {kCmdArchive, "Arc&hivieren ...", "database_archive"},
             {kCmdNewForm, "Neue &Maske ...", "database_new_form"},
             {kCmdNewView, "Neue A&nsicht ...", "database_new_view"},
             {kCmdRenameDatabase, "&Umbenennen ...", "database_rename"},
             {kCmdCopyDatabase, "&Kopieren ...", "database_copy"},
             {kCmdDeleteDatabase, "&Löschen ...", "database_delete"},
         }},
        {"E&xtras",
         "Extras",
         "extras",
         260,
         {
             {kCmdIdentity, "&ID ...", "extras_identity"},
             {kCmdGrants, "&Freigaben ...", "extras_grants"},
             {kCmdReplicationLog, "Replikations&protokoll ...", "extras_replication_log"},
         }},
        {"&Hilfe", "Hilfe", "help", 220, {{kCmdAbout, "Ü&ber Tovix", "help_about"}}},
    };
    return menus;
}

const std::vector<ToolSpec>& MainTools()
{
    // The separator has empty strings instead of null pointers, so its texts can be read like
    // those of the other entries. The three real tools reuse ids that MainMenus also holds, which
    // is why CommandLabel can do without this table.
    static const std::vector<ToolSpec> tools = {
        {kCmdNewDatabase, "Neue Datenbank", "Neue Datenbank anlegen", "tool_new_kb"},
        {kCmdOpenDatabase, "Öffnen", "Datenbank öffnen", "tool_open_kb"},
        {0, "", "", ""},
        {kCmdNewDocument, "Neues Dokument", "Neues Dokument (Strg+N)", "tool_new_document"},
    };
    return tools;
}

const std::vector<MenuSpec>& DocumentMenus()
{
    // Answer, information, conflict and new value also stand in MainMenus under the same ids.
    // Their mnemonics and shortcuts may differ, but the words should stay equal, since
    // CommandLabel finds the main window's row first and uses its text for both.
    static const std::vector<MenuSpec> menus = {
        {"D&okument",
         "Dokument",
         "document",
         240,
         {
             {kCmdSave, "S&peichern\tStrg+S", "document_save"},
             {kCmdAnswer, "An&twort\tStrg+Umschalt+A", "document_new_response"},
             {kCmdDocumentInfo, "&Informationen ...", "document_info"},
             {kCmdResolveConflict, "Konflikt &lösen ...", "document_resolve"},
             {kCmdNewValue, "Neuen &Wert vergeben", "document_new_value"},
             {kCmdCloseDocument, "&Schließen\tStrg+W", "document_close"},
         }},
        {"&Bearbeiten",
         "Bearbeiten",
         "edit",
         280,
         {
             {kCmdUndo, "&Rückgängig\tStrg+Z", "edit_undo"},
             {kCmdRedo, "&Wiederholen\tStrg+Y", "edit_redo"},
             {kCmdCut, "&Ausschneiden\tStrg+X", "edit_cut"},
             {kCmdCopy, "&Kopieren\tStrg+C", "edit_copy"},
             {kCmdPaste, "&Einfügen\tStrg+V", "edit_paste"},
             {kCmdPastePlain, "Als &Text einfügen\tStrg+Umschalt+V", "edit_paste_plain"},
             {kCmdSelectAll, "Alles a&uswählen\tStrg+A", "edit_select_all"},
         }},
        {"&Format",
         "Format",
         "format",
         280,
         {
             {kCmdBold, "&Fett\tStrg+B", "format_bold"},
             {kCmdItalic, "&Kursiv\tStrg+I", "format_italic"},
             {kCmdUnderline, "&Unterstrichen\tStrg+U", "format_underline"},
             {kCmdInlineCode, "&Code im Text", "format_code"},
             {kCmdParagraph, "&Absatz\tStrg+0", "format_paragraph"},
             {kCmdHeading1, "Überschrift &1\tStrg+1", "format_heading1"},
             {kCmdHeading2, "Überschrift &2\tStrg+2", "format_heading2"},
             {kCmdHeading3, "Überschrift &3\tStrg+3", "format_heading3"},
             {kCmdCodeBlock, "Code&block", "format_code_block"},
             {kCmdBullets, "&Aufzählung", "format_bullets"},
             {kCmdNumbering, "&Nummerierung", "format_numbers"},
             {kCmdIndent, "&Einrücken\tTab", "format_indent"},
             {kCmdOutdent, "A&usrücken\tUmschalt+Tab", "format_outdent"},
             {kCmdLink, "&Link ...\tStrg+K", "format_link"},
             {kCmdSeparator, "&Trennlinie", "format_separator"},
         }},
        {"&Einfügen",
         "Einfügen",
         "insert",
         240,
         {{kCmdInsertImage, "&Bild ...", "insert_image"}, {kCmdInsertAttachment, "&Anhang ...", "insert_attachment"}}},
    };
    return menus;
}

namespace {

// Turns "S&peichern\tStrg+S" into "Speichern". Working byte by byte is fine for UTF-8, because
// neither "&" nor a tab can occur inside a multi-byte character, so "Ö&ffnen" keeps its umlaut.
std::string ShownLabel(const char* label)
{
    std::string shown;
    for (const char* c = label; *c && *c != '\t'; ++c) {
        // A doubled marker stands for one real ampersand. Reading c[1] stays within the string,
        // since the current character is not the terminator; a single "&" at the very end is
        // simply dropped.
        if (*c == '&' && c[1] == '&') {
            shown += '&';
            // Steps over the second ampersand, which would otherwise be read as the start of
            // another pair: "&&&&" has to give "&&", not "&&&".
            ++c;
        } else if (*c != '&') {
            shown += *c;
        }
    }
    return shown;
}

// Commands that only context menus, keys or the new-document entries offer.
struct NamedCommand
{
    std::uint16_t id;
    // Written as it is to be shown: CommandLabel returns it without ShownLabel, so a mnemonic
    // marker or a shortcut put here would appear in messages.
    const char* label;
};
// An id that also has a menu row would never be reached here, because CommandLabel searches the
// menus first.
const NamedCommand kOtherCommands[] = {
    {kCmdNewWithChosenForm, "Neu mit Maske ..."},
    {kCmdNewWithoutForm, "Neu ohne Maske"},
    {kCmdUnsorted, "Unsortiert"},
    {kCmdCopyLink, "Link kopieren"},
    {kCmdPasteDocuments, "Dokumente einfügen"},
    {kCmdCopyDocuments, "Dokumente kopieren"},
    {kCmdResetColumnWidths, "Spaltenbreiten zurücksetzen"},
    {kCmdOpenAttachment, "Anhang öffnen"},
    {kCmdSaveAttachmentAs, "Anhang speichern unter ..."},
    {kCmdShowAttachment, "Im Text zeigen"},
    {kCmdNewFolder, "Neuer Ordner ..."},
    {kCmdNewSubfolder, "Neuer Unterordner ..."},
    {kCmdRenameFolder, "Ordner umbenennen ..."},
    {kCmdDeleteFolder, "Ordner löschen ..."},
};

} // namespace

// Searches from the fixed tables to the computed range and returns the first match as a string of
// its own. The scan is linear over all rows, which suits naming a command in a message rather than
// work repeated for many items.
std::string CommandLabel(std::uint16_t id)
{
    // For an id in both tables the main window's row decides: "Infor&mationen ...\tAlt+Enter" and
    // "&Informationen ..." both come out as "Informationen ...". Tool labels are not consulted, so
    // kCmdNewDocument is named "Neu" and not "Neues Dokument".
    for (const std::vector<MenuSpec>* table : {&MainMenus(), &DocumentMenus()}) {
        for (const MenuSpec& menu : *table) {
            for (const MenuRow& row : menu.rows) {
                if (row.id == id) {
                    return ShownLabel(row.label);
                }
            }
        }
    }
    for (const NamedCommand& command : kOtherCommands) {
        if (command.id == id) {
            return command.label;
        }
    }
    // The entries for forms are made at run time and stand in no table, so only their position can
    // be named here, not the form. Both ends belong to the range and counting starts at 1:
    // kCmdNewWithFormFirst + 2 gives "Neu mit Maske 3".
    if (id >= kCmdNewWithFormFirst && id <= kCmdNewWithFormLast) {
        return "Neu mit Maske " + std::to_string(id - kCmdNewWithFormFirst + 1);
    }
    // An unknown id is no error, so a caller that puts the label into a message has to allow for
    // an empty one.
    return std::string();
}
