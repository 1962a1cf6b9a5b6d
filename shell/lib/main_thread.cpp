#include "lib/main_thread.h"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kestrim {

// Always a source on the default context. g_main_context_invoke would run fn
// at once on the calling thread whenever no loop holds that context (before
// gtk_main, after it returns): GTK and WebKit touched from a worker.
void dispatch_to_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

namespace {

// A pool that starts a new thread whenever every thread is busy, so a task
// that waits (a confirm dialog, a print job, a Secret Service prompt) never
// holds up the others. Threads that stay idle for a while end again.
class WorkerPool {
 public:
  void post(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(fn));
    if (idle_ < tasks_.size()) {
      std::thread([this] { work(); }).detach();
    }
    lock.unlock();
    ready_.notify_one();
  }

 private:
  static constexpr auto kIdleLifetime = std::chrono::seconds(30);

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool woke = ready_.wait_for(lock, kIdleLifetime, [this] { return !tasks_.empty(); });
      --idle_;
      if (!woke) {
        return;
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
};

// Never destroyed: detached workers may still be finishing when static
// destructors run at exit.
WorkerPool& pool() {
  static auto* instance = new WorkerPool();
  return *instance;
}

}  // namespace

void run_on_worker(std::function<void()> fn) { pool().post(std::move(fn)); }

}  // namespace kestrim
