// The demo's child at the start area's sign-in: it clicks through the
// maker's and the product's logo (a press and a release of the left button
// through the program window's messages), then makes the sign-in screen's
// name box active and types its name into the box's edit window; when the
// demo says so it presses Enter there, and the screen signs it in (the
// game's own ChangeLevel to the child's area follows). Each step is printed.
#pragma once

// The name the child types.
constexpr const char* DEMO_SIGNIN_CHILD = "Pip";

// At the start area's activation, after the game's init: the child's
// object, which plays the steps frame by frame.
void DemoSigninStart();
// The name is typed and the screen's OK usable.
bool DemoSigninReady();
// Presses Enter in the name box and prints who signed in and how: true
// when Enter was pressed (the screen was ready).
bool DemoSigninPressEnter();
