/*
 * Connects WebKit's download signals, the save dialog and the disk to the download state machine.
 * Each download of the main view gets one heap-allocated Saving, and every signal, dialog answer
 * and commit result goes through feed(), which advances the state and carries out the effects.
 * State is touched on the main thread only; the commit runs on a worker and posts its result back.
 * install_downloads() sets the shared window, view and test switch before it connects the first
 * signal.
 */
#include "platform/gtk/downloads.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "lib/main_thread.h"
#include "platform/dialogs.h"
#include "platform/download_flow.h"
#include "storage/atomic_file.h"

namespace kestrim::platform {
namespace {

namespace fs = std::filesystem;
namespace dl = download;

GtkWindow* g_parent = nullptr;  // weak
WebKitWebView* g_view = nullptr;  // weak
bool g_test_answers = false;
unsigned long g_serial = 0;

// One download from WebKit's first signal to its last; freed once the flow
// is done and WebKit has sent "finished".
struct Saving {
  // An owned reference, given up in release_if_over.
  WebKitDownload* download = nullptr;
  dl::State state;
  dl::Context context;
  // Set by "finished" alone, because WebKit sends that after "failed" as well.
  bool webkit_ended = false;
  int feeding = 0;  // WebKit may signal again from inside an effect (a cancel does)
};

void feed(Saving* saving, const dl::Event& event);

void release_if_over(Saving* saving) {
  // All three conditions are needed: the flow can end before WebKit does (a cancel), WebKit can
  // end before the flow does (a commit still running), and an outer feed() may still be using
  // saving.
  if (saving->state.stage != dl::Stage::Done || !saving->webkit_ended || saving->feeding > 0) return;
  // The handlers carry saving as their data, so they go before it is deleted.
  g_signal_handlers_disconnect_by_data(saving->download, saving);
  g_object_unref(saving->download);
  delete saving;
}

std::optional<std::string> test_answer() {
  // An unset or empty variable falls through to the real dialog even with test answers on.
  if (!g_test_answers) return std::nullopt;
  const char* answer = std::getenv("KESTRIM_TEST_SAVE_AS");
  if (!answer || !*answer) return std::nullopt;
  return std::string(answer);
}

void ask_where(Saving* saving, const dl::AskWhere& ask) {
  if (auto answer = test_answer()) {
    // "accept" takes the offered folder and name, "cancel" declines, and other text is taken as
    // the chosen path. A relative path such as out.pdf ends as a cancel, since the state machine
    // wants an absolute one.
    dl::Event event = *answer == "cancel"   ? dl::Event(dl::Declined{})
                      : *answer == "accept" ? dl::Event(dl::Chosen{ask.folder / ask.name})
                                            : dl::Event(dl::Chosen{fs::path(*answer)});
    // Answered later on the main loop, as a dialog would be.
    g_idle_add_once([](gpointer data) {
      auto* pending = static_cast<std::pair<Saving*, dl::Event>*>(data);
      feed(pending->first, pending->second);
      delete pending;
    }, new std::pair<Saving*, dl::Event>(saving, std::move(event)));
    return;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new("حفظ الملف", g_parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                              "حفظ", "إلغاء");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_current_folder(files, ask.folder.c_str());
  gtk_file_chooser_set_current_name(files, ask.name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* saving = static_cast<Saving*>(data);
                     // The path is a copy, so the dialog can be released before feed() runs.
                     // Accepting without a local file name gives null and counts as declined.
                     g_autofree char* path =
                         response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
                     g_object_unref(dialog);
                     feed(saving, path ? dl::Event(dl::Chosen{fs::path(path)}) : dl::Event(dl::Declined{}));
                   }),
                   saving);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void carry_out(Saving* saving, const dl::Effect& effect) {
  if (auto* ask = std::get_if<dl::AskWhere>(&effect)) return ask_where(saving, *ask);
  if (auto* write = std::get_if<dl::WriteTo>(&effect)) {
    // Leftovers of a run that was killed while saving under this name.
    remove_stale_temporaries(write->temporary.parent_path(), saving->state.name);
    // An existing file under the temporary name makes the download fail rather than be
    // overwritten.
    webkit_download_set_allow_overwrite(saving->download, FALSE);
    webkit_download_set_destination(saving->download, write->temporary.c_str());
    return;
  }
  if (std::holds_alternative<dl::Cancel>(effect)) return webkit_download_cancel(saving->download);
  if (auto* commit = std::get_if<dl::Commit>(&effect)) {
    // The flush may wait on the disk: off the main thread.
    run_on_worker([saving, temporary = commit->temporary, target = commit->target] {
      bool ok = commit_temporary(temporary, target.parent_path(), target.filename().string()).has_value();
      dispatch_to_main([saving, ok] { feed(saving, dl::Committed{ok}); });
    });
    return;
  }
  if (auto* remove = std::get_if<dl::RemoveTemporary>(&effect)) {
    ::unlink(remove->temporary.c_str());
    return;
  }
  if (auto* error = std::get_if<dl::ShowError>(&effect)) show_message(error->title, error->message, nullptr);
}

void feed(Saving* saving, const dl::Event& event) {
  auto step = dl::next(saving->state, event, saving->context);
  // The new state is stored before any effect runs, since an effect can re-enter feed(). On
  // Cancel, WebKit's "failed" then meets stage Done and is ignored; with the old stage still in
  // place it would show the user an error for their own cancel.
  saving->state = std::move(step.state);
  ++saving->feeding;
  for (const auto& effect : step.effects) carry_out(saving, effect);
  --saving->feeding;
  // This may delete saving, so callers must not use it after feed() returns.
  release_if_over(saving);
}

fs::path start_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return save_start_folder(downloads ? std::optional<fs::path>(downloads) : std::nullopt, g_get_home_dir());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Only the page's own downloads; print views never start one.
  if (!g_view || webkit_download_get_web_view(download) != g_view) return;
  auto* saving = new Saving{WEBKIT_DOWNLOAD(g_object_ref(download))};
  // The serial differs for each download of this run, so two saves under the same name can be
  // given different temporary names.
  saving->context = {start_folder(), &kestrim::temporary_name_for, ++g_serial};
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload*, gchar* suggested, gpointer data) -> gboolean {
                     feed(static_cast<Saving*>(data), dl::Suggested{suggested ? suggested : ""});
                     return TRUE;  // the destination follows once the dialog is answered
                   }),
                   saving);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                     feed(static_cast<Saving*>(data), dl::Failed{});
                   }),
                   saving);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                     auto* saving = static_cast<Saving*>(data);
                     // Marked before feed(), so that a flow already Done is released in this same
                     // call.
                     saving->webkit_ended = true;
                     feed(saving, dl::Finished{});
                   }),
                   saving);
}

}  // namespace

// Needs a live window and view, and is meant to be called once: a second call would connect the
// handler again and give each download two Savings. The weak pointers reset both globals to null
// when the objects are destroyed.
void install_downloads(GtkWindow* parent, WebKitWebView* view, bool test_answers) {
  g_parent = parent;
  g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&g_parent));
  g_view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&g_view));
  g_test_answers = test_answers;
  g_signal_connect(webkit_web_context_get_default(), "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace kestrim::platform
