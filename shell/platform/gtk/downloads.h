#pragma once
// Files the page downloads (PDF, spreadsheets, CSV; object and data URLs)
// are saved where the user chooses in the native save dialog. Main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kestrim::platform {

// Handles every download of `view` (the main web view) on the default web
// context, with the save dialog over `parent`. With `test_answers` (set only
// for the automated tests), KESTRIM_TEST_SAVE_AS answers the dialog instead
// of a user: "accept" keeps the offered folder and name, "cancel" declines,
// an absolute path is chosen as it is.
void install_downloads(GtkWindow* parent, WebKitWebView* view, bool test_answers);

}  // namespace kestrim::platform
