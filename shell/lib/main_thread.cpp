#include "lib/main_thread.h"

#include <glib.h>

#include <thread>

namespace kestrim {

void dispatch_to_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Placeholder until the worker pool lands: one detached thread per task.
void run_on_worker(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

}  // namespace kestrim
