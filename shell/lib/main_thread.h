#pragma once
// GTK and WebKit may only be touched on the main thread. Workers hand work
// back with dispatch_to_main; nothing else crosses threads.

#include <functional>
#include <future>
#include <type_traits>

namespace kestrim {

// Queues fn to run on the main loop (GLib's default main context). Safe from any thread.
void dispatch_to_main(std::function<void()> fn);

// Runs fn on a worker thread of the shell's pool.
void run_on_worker(std::function<void()> fn);

// From a worker: runs fn on the main thread and waits for its value.
// Never call this from the main thread (it would wait on itself).
template <typename Fn>
auto run_on_main_and_wait(Fn fn) -> std::invoke_result_t<Fn> {
  using R = std::invoke_result_t<Fn>;
  std::promise<R> promise;
  auto future = promise.get_future();
  dispatch_to_main([&] {
    if constexpr (std::is_void_v<R>) {
      fn();
      promise.set_value();
    } else {
      promise.set_value(fn());
    }
  });
  return future.get();
}

}  // namespace kestrim
