#include "platform/gtk/main_window.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "build_config.h"
#include "lib/main_thread.h"
#include "lib/timing.h"
#include "platform/dialogs.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gtk_dialogs.h"
#include "platform/nav_guard.h"
#include "platform/window_state.h"

namespace kestrim::platform {
namespace {

constexpr const char* kWindowLabel = "main";
constexpr const char* kTitle = "كسترم";
// The entry page is served at "/" so the UI router starts at its root route.
constexpr const char* kEntryUrl = "kestrim://localhost/";

// The page's only way into the shell. Calls travel as JSON text over the
// "kestrim" script-message channel; the reply envelope decides between
// resolve and reject, so string and object errors arrive unchanged.
constexpr const char* kBridgeScript =
    "(()=>{const h=window.webkit.messageHandlers.kestrim;"
    "const invoke=async(cmd,args)=>{"
    "const e=JSON.parse(await h.postMessage(JSON.stringify(args===undefined?{cmd}:{cmd,args})));"
    "if(\"ok\" in e)return e.ok;throw e.error};"
    "Object.defineProperty(window,\"__KESTRIM_BRIDGE__\",{value:Object.freeze({invoke})})})();";

struct MainWindow {
  MainWindowConfig config;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowGeometry geometry;  // last normal (not maximised, not full-screen) geometry
};

MainWindow* g_main = nullptr;

void write_stderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
  const char* uri = webkit_uri_request_get_uri(request);
  std::string_view url = uri ? uri : "";
  if (navigation_downloads(url)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  if (!navigation_allowed(url)) {
    write_stderr(nav_blocked_line(url_scheme(url)));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // There is one window: a request for a new one is never granted.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  reveal_main_window();
  if (std::getenv("KESTRIM_TIMING") && g_main)
    write_stderr(timing_line(g_main->config.started, std::chrono::steady_clock::now()));
  if (g_main && g_main->config.on_first_load) std::exchange(g_main->config.on_first_load, nullptr)();
}

// Bridge call: the message is JSON text; the reply is the envelope text.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_ref(reply);
  auto* context = static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)));
  g_autofree char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  auto answer = [reply, context](std::string envelope) {
    g_autoptr(JSCValue) result = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  if (!text || !g_main) {
    answer(error_envelope(Json("malformed bridge message")));
    return TRUE;
  }
  g_main->config.dispatcher->dispatch_message(text, std::move(answer));
  return TRUE;
}

// The page's alert and confirm become native dialogs; the page waits for the
// answer while the event loop keeps running.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  webkit_script_dialog_ref(dialog);
  std::string message = webkit_script_dialog_get_message(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
    show_message(kTitle, message, [dialog] {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
    return TRUE;
  }
  show_confirm(ConfirmRequest{kTitle, message, "موافق", "إلغاء"}, [dialog](bool ok) {
    webkit_script_dialog_confirm_set_confirmed(dialog, ok);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

// Remembers the geometry while the window is neither maximised nor full
// screen, so un-maximising after a restart returns to the user's own size.
void capture_normal_geometry(GtkWidget* widget) {
  if (!g_main) return;
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk && (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) return;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  g_main->geometry.width = width;
  g_main->geometry.height = height;
  g_main->geometry.x = x;
  g_main->geometry.y = y;
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer) {
  capture_normal_geometry(widget);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer) {
  if (!g_main) return FALSE;
  g_main->geometry.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  g_main->geometry.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return FALSE;
}

// The geometry is saved when the window closes. A failed save only loses
// the window's size for the next start, so it is not reported: the shell's
// standard error carries its two diagnostic lines and nothing else.
void save_geometry(GtkWidget* widget) {
  if (!g_main) return;
  // A window that was never shown has no geometry of its own to keep.
  if (gtk_widget_get_visible(widget)) capture_normal_geometry(widget);
  g_main->geometry.decorated = gtk_window_get_decorated(GTK_WINDOW(widget));
  (void)save_window_state(g_main->config.data_dir, kWindowLabel, g_main->geometry);
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  save_geometry(widget);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer) {
  if (g_main) {
    g_main->window = nullptr;
    g_main->view = nullptr;
  }
  gtk_main_quit();
}

void restore_geometry(GtkWindow* window, MainWindow& main) {
  if (auto saved = load_window_state(main.config.data_dir, kWindowLabel)) main.geometry = *saved;
  const auto& g = main.geometry;
  gtk_window_set_default_size(window, g.width, g.height);
  if (g.x && g.y) gtk_window_move(window, *g.x, *g.y);
  gtk_window_set_decorated(window, g.decorated);
  if (g.maximized) gtk_window_maximize(window);
  if (g.fullscreen) gtk_window_fullscreen(window);
}

// The edit commands and window shortcuts, as a default application menu
// would give them. They act only on keys the page left unhandled (see
// on_key_press), so the page's own shortcuts and the web view's native
// editing keep precedence.
void add_accelerators(GtkWindow* window) {
  struct Shortcut {
    const char* accelerator;
    const char* editing_command;  // nullptr: a window command
  };
  static constexpr Shortcut kShortcuts[] = {
      {"<Control>z", WEBKIT_EDITING_COMMAND_UNDO},       {"<Control><Shift>z", WEBKIT_EDITING_COMMAND_REDO},
      {"<Control>y", WEBKIT_EDITING_COMMAND_REDO},       {"<Control>x", WEBKIT_EDITING_COMMAND_CUT},
      {"<Control>c", WEBKIT_EDITING_COMMAND_COPY},       {"<Control>v", WEBKIT_EDITING_COMMAND_PASTE},
      {"<Control>a", WEBKIT_EDITING_COMMAND_SELECT_ALL}, {"F11", nullptr},
      {"<Control>q", nullptr},
  };
  GtkAccelGroup* group = gtk_accel_group_new();
  for (const auto& shortcut : kShortcuts) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(shortcut.accelerator, &key, &mods);
    GClosure* closure = nullptr;
    if (shortcut.editing_command) {
      // Swapped: the editing command arrives first, the accel group last.
      closure = g_cclosure_new_swap(G_CALLBACK(+[](const char* command, GObject*, guint, GdkModifierType,
                                                   GtkAccelGroup*) -> gboolean {
                                      if (g_main && g_main->view) webkit_web_view_execute_editing_command(g_main->view, command);
                                      return TRUE;
                                    }),
                                    const_cast<char*>(shortcut.editing_command), nullptr);
    } else if (key == GDK_KEY_F11) {
      closure = g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject* target, guint, GdkModifierType) -> gboolean {
                                 GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(target));
                                 bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
                                 full ? gtk_window_unfullscreen(GTK_WINDOW(target)) : gtk_window_fullscreen(GTK_WINDOW(target));
                                 return TRUE;
                               }),
                               nullptr, nullptr);
    } else {
      closure = g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject* target, guint, GdkModifierType) -> gboolean {
                                 gtk_window_close(GTK_WINDOW(target));
                                 return TRUE;
                               }),
                               nullptr, nullptr);
    }
    gtk_accel_group_connect(group, key, mods, GTK_ACCEL_VISIBLE, closure);
  }
  gtk_window_add_accel_group(window, group);
  g_object_unref(group);
}

// GTK would try window accelerators before the focused widget; the page gets
// the key first, and only what it leaves unhandled reaches the accelerators.
// WebKit re-sends unhandled keys to the window, where the web view then
// passes them on instead of handling them again.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  gtk_window_activate_key(window, event);
  return TRUE;
}

WebKitWebView* new_web_view(bool automation) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "kestrim", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::kestrim", G_CALLBACK(on_bridge_message), nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, build::kDebug);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return view;
}

void enable_automation() {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, build::kProductName);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     // The session drives the one main window; it never gets a window of its own.
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer) -> WebKitWebView* {
                                        return g_main ? g_main->view : nullptr;
                                      }),
                                      nullptr);
                   }),
                   nullptr);
}

}  // namespace

GtkWindow* build_main_window(const MainWindowConfig& config) {
  g_main = new MainWindow{config};
  if (config.automation) enable_automation();

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_main->window = window;
  gtk_window_set_title(window, kTitle);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  restore_geometry(window, *g_main);

  WebKitWebView* view = new_web_view(config.automation);
  g_main->view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  add_accelerators(window);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  set_dialog_parent(window);
  install_downloads(window, view, config.automation);

  webkit_web_view_load_uri(view, kEntryUrl);
  return window;
}

void close_main_window() {
  if (!g_main || !g_main->window) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return;
  }
  // GTK ignores closing a window that was never realised (still hidden at
  // start-up), so that case takes the same way out by hand.
  if (gtk_widget_get_realized(GTK_WIDGET(g_main->window))) {
    gtk_window_close(g_main->window);
    return;
  }
  save_geometry(GTK_WIDGET(g_main->window));
  gtk_widget_destroy(GTK_WIDGET(g_main->window));
}

void reveal_main_window() {
  if (!g_main || !g_main->window) return;
  GtkWidget* widget = GTK_WIDGET(g_main->window);
  if (gtk_widget_get_visible(widget)) return;
  gtk_widget_show(widget);
  gtk_window_present(g_main->window);
}

void start_reveal_timer(std::chrono::milliseconds delay) {
  std::thread([delay] {
    std::this_thread::sleep_for(delay);
    dispatch_to_main(reveal_main_window);
  }).detach();
}

}  // namespace kestrim::platform
