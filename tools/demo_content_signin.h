// The demo's sign-in area (the start area, "Meadow"): the sign-in screen's
// record in the area's archive, the objects of its turn arrows, the exit
// dialog's record in the global archive, and the two logo pictures that the
// area shows before the screen, beside the program.
#pragma once

#include "tools/content/archive_writer.h"

#include <cstdint>
#include <string>

// The screen: the start area's "IfFm" element 0, a screen of 800 x 600 with
// five text rows (the row items are the text items), the exit and OK
// buttons, the scroll arrows, the hover and selection highlights, the two
// turn arrows showing objects and the name box.
constexpr uint32_t DEMO_SIGNIN_SCREEN_ID = 0x01F00000u;
constexpr uint32_t DEMO_SIGNIN_ROWS = 5;
constexpr uint32_t DEMO_SIGNIN_FIRST_ROW = 0x210000Cu;
constexpr uint32_t DEMO_SIGNIN_EXIT_BUTTON = 0x2000004u;
constexpr uint32_t DEMO_SIGNIN_OK_BUTTON = 0x2000005u;
constexpr uint32_t DEMO_SIGNIN_SCROLL_UP = 0x2000003u;
constexpr uint32_t DEMO_SIGNIN_SCROLL_DOWN = 0x2000000u;
constexpr uint32_t DEMO_SIGNIN_HOVER_HIGHLIGHT = 0x200000Au;
constexpr uint32_t DEMO_SIGNIN_SELECTION_HIGHLIGHT = 0x200000Bu;
constexpr uint32_t DEMO_SIGNIN_TURN_LEFT = 0x2000001u;
constexpr uint32_t DEMO_SIGNIN_TURN_RIGHT = 0x2000002u;
constexpr uint32_t DEMO_SIGNIN_NAME_BOX = 0x2200009u;
constexpr uint32_t DEMO_SIGNIN_ITEM_COUNT = DEMO_SIGNIN_ROWS + 9;
// The turn arrows' objects: the start area's "ObFm" elements 2 and 3, made
// under these record ids (their types).
constexpr uint32_t DEMO_SIGNIN_LEFT_ARROW_TYPE = 0x00C00002u;
constexpr uint32_t DEMO_SIGNIN_RIGHT_ARROW_TYPE = 0x00C00003u;

// The exit dialog: the global archive's "IfFm" element 5, with its quit and
// stay buttons.
constexpr uint32_t DEMO_SIGNIN_EXIT_DIALOG_ID = 0x81F00005u;
constexpr uint32_t DEMO_SIGNIN_EXIT_QUIT = 0x82000002u;
constexpr uint32_t DEMO_SIGNIN_EXIT_STAY = 0x82000001u;

// The maker's and the product's logo, JPEG pictures of this size in the
// content folder.
constexpr const char* DEMO_FIRST_LOGO = "QVLogo.jpg";
constexpr const char* DEMO_SECOND_LOGO = "Meadowplay.jpg";
constexpr uint32_t DEMO_LOGO_WIDTH = 128;
constexpr uint32_t DEMO_LOGO_HEIGHT = 64;

// The records, big-endian for "FORM" chunks.
ArchiveBytes DemoSigninScreenRecord();
ArchiveBytes DemoSigninExitDialogRecord();
// Writes both logos into the folder; false when one cannot be written,
// failedFile (may be null) then names it.
bool DemoSigninWriteLogos(const std::string& folder, std::string* failedFile);
