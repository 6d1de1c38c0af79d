// Colours and numbers that several areas of the main window draw or test with: the pane grey of the
// classic look, the bar grey of menus and tool bar, the fixed nodes of the navigation and the style of a
// yes/no question. Kept in one place so that the areas cannot drift apart.
#pragma once

#include "gui/GuiMessageBox.h"

#include <SDL.h>

inline constexpr SDL_Color kPaneGrey{212, 208, 200, 255};
inline constexpr SDL_Color kBarGrey{192, 192, 192, 255};
inline constexpr SDL_Color kWhiteColour{255, 255, 255, 255};

// What the status line says while no database is open: how to begin.
inline constexpr const char* kNoDatabaseStatus =
    "Keine Datenbank geöffnet – Datenbank → Neue Datenbank legt eine an, Datenbank → Öffnen öffnet eine";

// The navigation's fixed nodes by their numbers; views, folders and the levels under them have
// numbers of their own above these, so a row's id and the current node stay plain ints.
enum class NavNode : int
{
    AllDocuments = 1,
    ByTag = 2,
    ByDate = 3,
    Favourites = 4,
    Unlinked = 5,
    Trash = 6,
    Conflicts = 7,
    InNoFolder = 8,
    Design = 9,
    DuplicateValues = 10,
    // The row "Ordner" above the folders.
    FolderRoot = 100,
};

// The number of a fixed node among the navigation's row ids.
constexpr int NodeId(NavNode node)
{
    return static_cast<int>(node);
}

// Whether the node lists every live document: "Alle Dokumente" and the two nodes that order them
// otherwise share one list of them, and the search asks the index for them.
constexpr bool ListsAllDocuments(int node)
{
    return node >= NodeId(NavNode::AllDocuments) && node <= NodeId(NavNode::ByDate);
}

// The views, in the order the navigation shows them, are numbered from here.
inline constexpr int kFirstViewNode = 3000;
inline constexpr int kLastViewNode = 5999;

// A centred question with a question icon and the buttons "Ja" and "Nein".
inline constexpr int kYesNoQuestion = zumbra::GuiMessageBoxDialog::kYesButton | zumbra::GuiMessageBoxDialog::kNoButton |
                                      zumbra::GuiMessageBoxDialog::kQuestionIcon |
                                      zumbra::GuiMessageBoxDialog::kCentred;
