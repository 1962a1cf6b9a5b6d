// The shell's entry routine: start-up in a fixed order, then the event loop.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "build_config.h"
#include "commands/app_info.h"
#include "commands/device/device_module.h"
#include "commands/dispatcher.h"
#include "commands/links/links_module.h"
#include "lib/data_dir.h"
#include "lib/main_thread.h"
#include "lib/shell_services.h"
#include "lib/shell_state.h"
#include "platform/gtk/main_window.h"
#include "platform/single_instance.h"
#include "printing/printing_module.h"
#include "secure/vault_module.h"
#include "update/update_module.h"
#include "update/updater.h"

namespace {

int fail(const std::string& error) {
  std::fprintf(stderr, "error while building the Kestrim shell: %s\n", error.c_str());
  return 1;
}

// WebKit's WebDriver starts the program with --automation. Honoured only
// when the test environment also asks for it, so a normal start can never
// be made drivable from outside.
bool automation_requested(int argc, char** argv) {
  const char* allowed = std::getenv("KESTRIM_TEST_AUTOMATION");
  if (!allowed || std::strcmp(allowed, "1") != 0) return false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  return false;
}

void clear_session_if_asked(const kestrim::ShellServices& services) {
  if (services.sign_out_on_close && services.sign_out_on_close() && services.clear_session) services.clear_session();
}

// The program an installed update asked to be started after the main loop.
std::mutex g_relaunch_mutex;
std::optional<std::filesystem::path> g_relaunch;

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrim;
  const auto started = std::chrono::steady_clock::now();
  // Answered before anything else: the updater runs a new program this way
  // before it replaces the installed one.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kestrim %s\n", build::kVersion);
    return 0;
  }
  // WebKit keeps the page's stored data (drafts, settings) under the program
  // name; a fixed one keeps it found when the program is renamed or linked.
  g_set_prgname("kestrim");
  // Shell state, services and the command table are never freed: worker
  // commands still finishing while the process exits may refer to them.
  auto& state = *new ShellState{.started = started};
  auto& services = *new ShellServices();
  auto data_dir = ensure_data_dir();
  if (!data_dir) return fail(data_dir.error());
  services.data_dir = *data_dir;

  // A second launch hands over to the running instance and ends here,
  // before touching the display.
  auto guard = platform::claim_instance(platform::instance_dir(*data_dir), build::kBundleId);
  if (!guard) return fail(guard.error());
  if (!*guard) return 0;

  if (!gtk_init_check(&argc, &argv)) return fail("cannot open the display");
  gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  // Ending by signal (logout, Ctrl+C in a terminal) takes the normal way out,
  // so the geometry is saved and sign-out on close still applies. Installed
  // this early, a signal during set-up waits for the main loop instead of
  // killing the process, and one in the hidden phase still ends it.
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal, [](gpointer) -> gboolean {
      platform::close_main_window();
      return G_SOURCE_CONTINUE;
    }, nullptr);
  platform::register_app_scheme();

  auto& commands = *new CommandTable();
  install_app_info(commands, state);
  if (auto device = install_device_module(services, commands); !device) return fail(device.error());
  if (auto vault = install_vault_module(services, commands); !vault) return fail(vault.error());
  clear_session_if_asked(services);
  install_links_module(services, commands);
  services.relaunch_into = [](std::filesystem::path program) {
    {
      std::lock_guard lock(g_relaunch_mutex);
      g_relaunch = std::move(program);
    }
    dispatch_to_main(platform::close_main_window);
  };
  install_update_module(services, commands);
  install_printing_module(services, commands);
  const auto& dispatcher = *new Dispatcher(commands);

  (*guard)->listen(platform::reveal_main_window);
  platform::build_main_window(
      {&dispatcher, state.started, *data_dir, automation_requested(argc, argv), printing_main_page_loaded});
  platform::start_reveal_timer(std::chrono::seconds(4));
  gtk_main();

  clear_session_if_asked(services);
  std::optional<std::filesystem::path> relaunch;
  {
    std::lock_guard lock(g_relaunch_mutex);
    relaunch = g_relaunch;
  }
  // Returns only when the new program cannot be started; the update is in
  // place, so the next start by hand runs it.
  if (relaunch) (void)update::relaunch(*relaunch);
  return relaunch ? 1 : 0;
}
