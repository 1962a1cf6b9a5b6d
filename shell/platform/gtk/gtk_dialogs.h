#pragma once
#include <gtk/gtk.h>

namespace kestrim::platform {
// The window that message dialogs are placed over (nullptr: none).
void set_dialog_parent(GtkWindow* parent);
}  // namespace kestrim::platform
