#include "platform/dialogs.h"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_dialogs.h"

namespace kestrim::platform {
namespace {

// Dialogs sit above the main window when it exists; a weak pointer so a
// dialog answered after the window has gone does not touch freed memory.
GtkWindow* g_parent = nullptr;

GtkWidget* new_dialog(GtkMessageType type, GtkButtonsType buttons, const std::string& title,
                      const std::string& message) {
  GtkWidget* dialog = gtk_message_dialog_new(g_parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons, "%s",
                                             title.empty() ? message.c_str() : title.c_str());
  if (!title.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "كسترم" : title.c_str());
  // Not modal and never gtk_dialog_run: the event loop keeps running and
  // several dialogs may be open at once.
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  return dialog;
}

template <typename Fn>
void on_response(GtkWidget* dialog, Fn fn) {
  auto* heap = new Fn(std::move(fn));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* callback = static_cast<Fn*>(data);
        gtk_widget_destroy(GTK_WIDGET(d));
        (*callback)(response);
      }),
      heap, [](gpointer data, GClosure*) { delete static_cast<Fn*>(data); }, GConnectFlags(0));
}

}  // namespace

void set_dialog_parent(GtkWindow* parent) {
  if (g_parent) g_object_remove_weak_pointer(G_OBJECT(g_parent), reinterpret_cast<gpointer*>(&g_parent));
  g_parent = parent;
  if (g_parent) g_object_add_weak_pointer(G_OBJECT(g_parent), reinterpret_cast<gpointer*>(&g_parent));
}

void show_confirm(const ConfirmRequest& request, std::function<void(bool)> on_answer) {
  GtkWidget* dialog = new_dialog(GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, request.title, request.message);
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.empty() ? "إلغاء" : request.cancel_label.c_str(),
                        GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.empty() ? "موافق" : request.ok_label.c_str(),
                        GTK_RESPONSE_OK);
  // Enter (a barcode scanner's trailing Enter too) must never confirm by
  // accident: the declining button is the default and has the focus.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // Closing the window or Escape gives a response other than OK: cancel.
  on_response(dialog, [on_answer = std::move(on_answer)](gint response) { on_answer(response == GTK_RESPONSE_OK); });
  gtk_widget_show_all(dialog);
  if (GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL))
    gtk_widget_grab_focus(cancel);
}

void show_message(const std::string& title, const std::string& message, std::function<void()> on_closed) {
  GtkWidget* dialog = new_dialog(GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, title, message);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "موافق", GTK_RESPONSE_OK);
  on_response(dialog, [on_closed = std::move(on_closed)](gint) {
    if (on_closed) on_closed();
  });
  gtk_widget_show_all(dialog);
}

}  // namespace kestrim::platform
