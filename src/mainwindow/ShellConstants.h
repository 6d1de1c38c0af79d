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
// numbers of their own above these.
enum NavNode : int
{
    kNodeAllDocuments = 1,
    kNodeByTag = 2,
    kNodeByDate = 3,
    kNodeFavourites = 4,
    kNodeUnlinked = 5,
    kNodeTrash = 6,
    kNodeConflicts = 7,
    kNodeInNoFolder = 8,
    kNodeDesign = 9,
    kNodeDuplicateValues = 10,
};

// A centred question with a question icon and the buttons "Ja" and "Nein".
inline constexpr int kYesNoQuestion = zumbra::GuiMessageBoxDialog::kYesButton | zumbra::GuiMessageBoxDialog::kNoButton |
                                      zumbra::GuiMessageBoxDialog::kQuestionIcon |
                                      zumbra::GuiMessageBoxDialog::kCentred;
