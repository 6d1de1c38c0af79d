// The table of dialog kinds with the captions of their dialogs.
#include "mainwindow/DialogKind.h"

#include <iterator>

namespace {

// Each row ties a kind to its name as text and to the caption of its dialog. Captions repeat:
// "Passwort" stands for four kinds, and "Neue Replik", "Datenbank löschen" and "Datenbank
// kopieren" for two each. A caption therefore cannot tell which dialog is meant; the kind or its
// name can. A kind without a row here is unknown to FindDialogKind.
const DialogKindInfo kKinds[] = {
    {DialogKind::NewDatabase, "NewDatabase", "Neue Datenbank"},
    {DialogKind::OpenDatabase, "OpenDatabase", "Datenbank öffnen"},
    {DialogKind::RenameDocument, "RenameDocument", "Umbenennen"},
    {DialogKind::CloseDocument, "CloseDocument", "Dokument schließen"},
    {DialogKind::UnsavedChanges, "UnsavedChanges", "Ungespeicherte Änderungen"},
    {DialogKind::Link, "Link", "Link"},
    {DialogKind::InsertImage, "InsertImage", "Bild einfügen"},
    {DialogKind::InsertAttachment, "InsertAttachment", "Anhang einfügen"},
    {DialogKind::SaveObjectAs, "SaveObjectAs", "Speichern unter"},
    {DialogKind::NewFolder, "NewFolder", "Neuer Ordner"},
    {DialogKind::RenameFolder, "RenameFolder", "Ordner umbenennen"},
    {DialogKind::DeleteFolder, "DeleteFolder", "Ordner löschen"},
    {DialogKind::FileIntoFolder, "FileIntoFolder", "In Ordner ablegen"},
    {DialogKind::Identity, "Identity", "ID"},
    {DialogKind::RenameIdentity, "RenameIdentity", "Name ändern"},
    {DialogKind::IdentityPassword, "IdentityPassword", "Passwort"},
    {DialogKind::Unlock, "Unlock", "Passwort"},
    {DialogKind::NewIdentity, "NewIdentity", "Neue ID"},
    {DialogKind::NewIdentityPassword, "NewIdentityPassword", "Passwort"},
    {DialogKind::ImportedIdentityPassword, "ImportedIdentityPassword", "Passwort"},
    {DialogKind::ImportIdentity, "ImportIdentity", "ID importieren"},
    {DialogKind::ExportIdentity, "ExportIdentity", "ID exportieren"},
    {DialogKind::ResolveConflict, "ResolveConflict", "Konflikt lösen"},
    {DialogKind::AllowNetReplication, "AllowNetReplication", "Replizieren"},
    {DialogKind::TakeOverDatabase, "TakeOverDatabase", "Datenbank übernehmen"},
    {DialogKind::ChooseDatabaseToDelete, "ChooseDatabaseToDelete", "Datenbank löschen"},
    {DialogKind::ConfirmDeleteDatabase, "ConfirmDeleteDatabase", "Datenbank löschen"},
    {DialogKind::ChooseDatabaseToCopy, "ChooseDatabaseToCopy", "Datenbank kopieren"},
    {DialogKind::CopyDatabaseName, "CopyDatabaseName", "Datenbank kopieren"},
    {DialogKind::Purge, "Purge", "Endgültig löschen"},
    {DialogKind::Grants, "Grants", "Freigaben"},
    {DialogKind::OtherHost, "OtherHost", "Rechner wählen"},
    {DialogKind::FetchReplica, "FetchReplica", "Neue Replik"},
    {DialogKind::HostSearch, "HostSearch", "Neue Replik"},
    {DialogKind::ReplicationRequest, "ReplicationRequest", "Anfrage zur Replikation"},
    {DialogKind::RenameDatabase, "RenameDatabase", "Datenbank umbenennen"},
    {DialogKind::ReplicationLog, "ReplicationLog", "Replikationsprotokoll"},
    {DialogKind::DatabaseInfo, "DatabaseInfo", "Datenbank-Informationen"},
    {DialogKind::Encrypt, "Encrypt", "Verschlüsseln"},
    {DialogKind::DocumentInfo, "DocumentInfo", "Informationen"},
    {DialogKind::Field, "Field", "Feld"},
    {DialogKind::RemoveField, "RemoveField", "Feld entfernen"},
    {DialogKind::NewDesign, "NewDesign", "Neue Maske"},
    {DialogKind::EditDesign, "EditDesign", "Maske bearbeiten"},
    {DialogKind::ChooseForm, "ChooseForm", "Maske wählen"},
    {DialogKind::OtherIdentity, "OtherIdentity", "Andere ID"},
    {DialogKind::Archive, "Archive", "Archivieren"},
    {DialogKind::OverwriteDesign, "OverwriteDesign", "Neuere Fassung"},
    {DialogKind::ConfirmOpenFile, "ConfirmOpenFile", "Datei öffnen"},
    {DialogKind::ConfirmLink, "ConfirmLink", "Link öffnen"},
    {DialogKind::NewLanHost, "NewLanHost", "Neuer Rechner"},
    {DialogKind::InsertProgress, "InsertProgress", "Dateien einfügen"},
};

} // namespace

// Hands out the table itself, not a copy: it lasts as long as the program and the caller must not
// free it. No end mark closes the table, so `count` is the only bound for walking it.
const DialogKindInfo* DialogKinds(int& count)
{
    // Taken from the array's own type, so a row added above is counted without a number to keep in
    // step.
    count = int(std::size(kKinds));
    return kKinds;
}

// Searches by the value of the kind, not by position, so rows may be reordered freely and a number
// is no index into the table.
const DialogKindInfo* FindDialogKind(int number)
{
    // Bound by reference, because the address returned below must be that of the table row; a copy
    // would be gone on return.
    for (const DialogKindInfo& info : kKinds) {
        // The kind is turned into a number rather than the number into a kind, so any int may be
        // passed in, even one that belongs to no kind.
        if (int(info.kind) == number) {
            return &info;
        }
    }
    // A number without a row ends here, so callers must test the result before reading a name or
    // caption from it.
    return nullptr;
}
