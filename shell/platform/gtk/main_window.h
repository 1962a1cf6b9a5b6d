#pragma once
// The main window: one GTK window holding the web view that shows the
// embedded UI under kestrim://localhost, with the navigation guard, the
// page-load hook and the command bridge. Main thread only.

#include <chrono>
#include <filesystem>
#include <functional>

#include <gtk/gtk.h>

#include "commands/dispatcher.h"

namespace kestrim::platform {

struct MainWindowConfig {
  const Dispatcher* dispatcher = nullptr;
  std::chrono::steady_clock::time_point started;
  std::filesystem::path data_dir;
  // Lets WebKit's WebDriver drive the main web view (tests only).
  bool automation = false;
  // Called once, when the first page load has finished.
  std::function<void()> on_first_load;
};

// Serves the embedded UI under the app scheme of the default web context,
// marked secure and CORS-enabled. Once, before any web view exists.
void register_app_scheme();

// Builds the hidden main window, restores its saved geometry and starts
// loading the entry page. Closing it ends the main loop.
GtkWindow* build_main_window(const MainWindowConfig& config);

// Closes the main window as the user would (geometry saved, loop ended).
void close_main_window();

// Shows and focuses the main window if it exists and is hidden.
void reveal_main_window();

// One plain thread sleeps, then posts reveal_main_window to the main thread,
// so the window appears even if no page load ever finishes.
void start_reveal_timer(std::chrono::milliseconds delay);

}  // namespace kestrim::platform
