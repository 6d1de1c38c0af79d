// The kinds of the one modal dialog whose result the main window awaits, and the action resumed after
// the ID has been unlocked. A dialog's result is routed by the awaited kind alone, so every kind has
// one opener and one result case.
#pragma once

enum class DialogKind : int
{
    None = 0,
    NewDatabase = 1,
    OpenDatabase = 2,
    RenameDocument = 3,
    CloseDocument = 4,
    UnsavedChanges = 5,
    Link = 6,
    InsertImage = 7,
    InsertAttachment = 8,
    SaveObjectAs = 9,
    NewFolder = 10,
    RenameFolder = 11,
    DeleteFolder = 12,
    FileIntoFolder = 13,
    Identity = 14,
    RenameIdentity = 15,
    IdentityPassword = 16,
    Unlock = 17,
    NewIdentity = 18,
    NewIdentityPassword = 19,
    ImportedIdentityPassword = 20,
    ImportIdentity = 21,
    ExportIdentity = 22,
    ResolveConflict = 24,
    AllowNetReplication = 25,
    TakeOverDatabase = 26,
    ChooseDatabaseToDelete = 27,
    ConfirmDeleteDatabase = 28,
    ChooseDatabaseToCopy = 29,
    CopyDatabaseName = 30,
    Purge = 31,
    Grants = 32,
    OtherHost = 33,
    FetchReplica = 34,
    HostSearch = 35,
    ReplicationRequest = 36,
    RenameDatabase = 37,
    ReplicationLog = 38,
    DatabaseInfo = 39,
    Encrypt = 40,
    DocumentInfo = 41,
    Field = 42,
    RemoveField = 43,
    NewDesign = 44,
    EditDesign = 45,
    ChooseForm = 46,
    OtherIdentity = 47,
    Archive = 48,
    // Saving a form or view over a revision that arrived while it was being edited.
    OverwriteDesign = 49,
    // Questions before something from a document reaches the system: a file that may run, a link
    // of another author.
    ConfirmOpenFile = 50,
    ConfirmLink = 51,
    // A computer a LAN search found, before anything is sent to it.
    NewLanHost = 52,
    // The progress of many files going into a document; its Cancel stops them.
    InsertProgress = 53,
};

// What an unlock prompt resumes once the ID is unlocked. 23 is no dialog kind.
enum class Pending : int
{
    None = 0,
    Rename = 15,
    Password = 16,
    NewIdentity = 18,
    Import = 21,
    StartDatabase = 23,
    // Saving a document window that waited for the ID (its command id; no dialog kind).
    SaveDocument = 0x206,
};

struct DialogKindInfo
{
    DialogKind kind;
    // The kind's name as in code ("UnsavedChanges").
    const char* name;
    // The caption of its dialog window as the user sees it.
    const char* caption;
};

// Every kind, in number order.
const DialogKindInfo* DialogKinds(int& count);
// The entry of a kind; null for 0 and for numbers that are no kind (23, above 52).
const DialogKindInfo* FindDialogKind(int number);
