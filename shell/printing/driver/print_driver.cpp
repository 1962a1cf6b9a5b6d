#include "printing/driver/print_driver.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "lib/main_thread.h"
#include "printing/driver/print_jobs.h"
#include "printing/printer_discovery.h"

namespace kestrim::printing {
namespace {

constexpr const char* kLabelKey = "kestrim-window-label";
constexpr const char* kFailedKey = "kestrim-print-failed";

HtmlPrintError failed(std::string detail) { return {HtmlPrintCode::PrintFailed, std::move(detail)}; }

// What the main thread tells the waiting worker: the page has loaded, the
// print result, and whether a print operation is still running.
struct JobSignals {
  std::mutex mutex;
  std::condition_variable changed;
  bool loaded = false;
  std::optional<HtmlPrintResult> result;
  bool operation_running = false;
  bool abandoned = false;
  // When the worker stops waiting for the result; set before the print step is
  // posted, so whether the job is given up depends on the clock, not on which
  // thread runs first.
  std::optional<std::chrono::steady_clock::time_point> give_up_at;

  void set_loaded() {
    {
      std::lock_guard lock(mutex);
      loaded = true;
    }
    changed.notify_all();
  }
  // Only the first result counts.
  void set_result(HtmlPrintResult value) {
    {
      std::lock_guard lock(mutex);
      if (!result) result = std::move(value);
    }
    changed.notify_all();
  }
  // Main thread, just before an operation would start: false once the worker
  // has given up on the result, so a job reported as failed never prints later.
  bool begin_operation() {
    std::lock_guard lock(mutex);
    if (give_up_at && std::chrono::steady_clock::now() >= *give_up_at) abandoned = true;
    if (abandoned) return false;
    operation_running = true;
    return true;
  }
  void end_operation() {
    {
      std::lock_guard lock(mutex);
      operation_running = false;
    }
    changed.notify_all();
  }
  bool wait_loaded(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [this] { return loaded; });
  }
  void give_up_after(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex);
    give_up_at = std::chrono::steady_clock::now() + limit;
  }
  // The result, or none when it did not come by give_up_at; then the job is
  // given up and started tells whether an operation is already running.
  std::optional<HtmlPrintResult> wait_result(bool& started) {
    std::unique_lock lock(mutex);
    if (changed.wait_until(lock, *give_up_at, [this] { return result.has_value(); })) return result;
    abandoned = true;
    started = operation_running;
    return std::nullopt;
  }
  void wait_operation_ended() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !operation_running; });
  }
};

using SignalsPtr = std::shared_ptr<JobSignals>;

struct PrintWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  SignalsPtr signals;
};

// Touched on the main thread only.
std::map<std::string, PrintWindow>& print_windows() {
  static auto* windows = new std::map<std::string, PrintWindow>();
  return *windows;
}

void free_signals(gpointer data, GClosure*) { delete static_cast<SignalsPtr*>(data); }

gpointer signals_data(const SignalsPtr& signals) { return new SignalsPtr(signals); }

// Runs fn on the main thread and waits at most limit for its value.
template <typename R>
std::optional<R> call_on_main(std::function<R()> fn, std::chrono::milliseconds limit) {
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  dispatch_to_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

void respond(WebKitURISchemeRequest* request, int status, const std::string* html) {
  GBytes* bytes = html ? g_bytes_new(html->data(), html->size()) : g_bytes_new(nullptr, 0);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Not Found");
  if (html) {
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "text/html; charset=utf-8");
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kPrintPageCsp).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_print_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* label = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey)) : nullptr;
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = print_page_for(label ? label : "", path ? path : "", job_registry());
  respond(request, page ? 200 : 404, page ? &*page : nullptr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && print_navigation_allowed(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) (*static_cast<SignalsPtr*>(data))->set_loaded();
}

// A print window made ahead of its job, with its web process already
// started: starting one takes a few hundred milliseconds, which a cashier
// would otherwise wait for on every receipt. It has no label, so it can read
// no job page, and it stays unseen like every print window. Main thread only.
struct SparePrintWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  gulong warm_handler = 0;
  bool ready = false;  // its warm-up load has finished
};

SparePrintWindow*& spare_window() {
  static SparePrintWindow* spare = nullptr;
  return spare;
}

constexpr const char* kWarmUpAddress = "mprint://localhost/warm";
// Out of the way of the main window's own start (after its first page load,
// or at the latest 1.5 s after start-up), and of the job just ended.
constexpr guint kSpareDelayAtStartMs = 1500;
constexpr guint kSpareDelayAfterPageMs = 200;
constexpr guint kSpareDelayAfterJobMs = 50;

std::pair<GtkWidget*, WebKitWebView*> new_print_view() {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(webkit_web_context_get_default()));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return {window, view};
}

void make_spare_window() {
  if (spare_window()) return;
  auto [window, view] = new_print_view();
  auto* spare = new SparePrintWindow{window, view, 0, false};
  spare->warm_handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                           if (event == WEBKIT_LOAD_FINISHED) static_cast<SparePrintWindow*>(data)->ready = true;
                                         }),
                                         spare);
  spare_window() = spare;
  // The page request is answered 404 (no label); the web process is up.
  webkit_web_view_load_uri(view, kWarmUpAddress);
}

void schedule_spare_window(guint delay_ms) {
  g_timeout_add(delay_ms, [](gpointer) -> gboolean {
    make_spare_window();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// The warmed window when it is ready, else a new one.
std::pair<GtkWidget*, WebKitWebView*> take_print_view() {
  SparePrintWindow* spare = spare_window();
  if (!spare || !spare->ready) return new_print_view();
  spare_window() = nullptr;
  g_signal_handler_disconnect(spare->view, spare->warm_handler);
  std::pair<GtkWidget*, WebKitWebView*> taken{spare->window, spare->view};
  delete spare;
  return taken;
}

// Main thread. The window is never shown: it only gives the view its size.
bool create_print_window(const std::string& label, const std::string& address, int width_px,
                         const SignalsPtr& signals) {
  auto [window, view] = take_print_view();
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(label.c_str()), g_free);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), signals_data(signals), free_signals,
                        GConnectFlags{});
  gtk_window_set_title(GTK_WINDOW(window), label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), width_px, 1200);
  gtk_widget_set_size_request(GTK_WIDGET(view), width_px, 1200);
  print_windows()[label] = PrintWindow{window, view, signals};
  webkit_web_view_load_uri(view, address.c_str());
  return true;
}

// Main thread. A used print window is always destroyed; a fresh spare
// takes its place for the next job.
bool destroy_print_window(const std::string& label) {
  auto it = print_windows().find(label);
  if (it == print_windows().end()) return false;
  gtk_widget_destroy(it->second.window);
  print_windows().erase(it);
  schedule_spare_window(kSpareDelayAfterJobMs);
  return true;
}

struct PrintRequest {
  std::string label;
  Paper paper;
  std::string queue;
  std::string display_name;
  SignalsPtr signals;
  std::vector<GtkPrinter*> printers;
};

void on_operation_failed(WebKitPrintOperation* operation, GError*, gpointer) {
  g_object_set_data(G_OBJECT(operation), kFailedKey, GINT_TO_POINTER(1));
}

void on_operation_finished(WebKitPrintOperation* operation, gpointer data) {
  auto& signals = *static_cast<SignalsPtr*>(data);
  bool failed_run = g_object_get_data(G_OBJECT(operation), kFailedKey) != nullptr;
  signals->set_result(failed_run ? HtmlPrintResult(std::unexpected(failed("print operation failed"))) : HtmlPrintResult{});
  signals->end_operation();
  // The reference taken when the operation started kept it alive until now.
  g_object_unref(operation);
}

void start_operation(const PrintRequest& request, GtkPrinter* printer, WebKitWebView* view) {
  double width = request.paper.width_mm, height = page_height_mm(request.paper), margin = request.paper.margin_mm;
  GtkPaperSize* size = gtk_paper_size_new_custom("kestrim-paper", "Kestrim paper", width, height, GTK_UNIT_MM);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup, size);
  gtk_page_setup_set_top_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, margin, GTK_UNIT_MM);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
  gtk_print_settings_set_paper_size(settings, size);
  gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);

  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  g_signal_connect(operation, "failed", G_CALLBACK(on_operation_failed), nullptr);
  g_signal_connect_data(operation, "finished", G_CALLBACK(on_operation_finished), signals_data(request.signals),
                        free_signals, GConnectFlags{});
  webkit_print_operation_print(operation);
  g_object_unref(settings);
  g_object_unref(setup);
  gtk_paper_size_free(size);
}

GtkPrinter* printer_for(const std::vector<GtkPrinter*>& printers, const std::string& queue, const std::string& display) {
  std::vector<ListedPrinter> listed;
  for (auto* printer : printers) {
    const char* description = gtk_printer_get_description(printer);
    listed.push_back({gtk_printer_get_name(printer), description ? description : ""});
  }
  auto chosen = choose_printer(listed, queue, display);
  return chosen ? printers[*chosen] : nullptr;
}

gboolean on_printer_found(GtkPrinter* printer, gpointer data) {
  static_cast<PrintRequest*>(data)->printers.push_back(GTK_PRINTER(g_object_ref(printer)));
  return FALSE;
}

// GTK calls this once its printer list is complete.
void on_printers_listed(gpointer data) {
  std::unique_ptr<PrintRequest> request(static_cast<PrintRequest*>(data));
  GtkPrinter* printer = printer_for(request->printers, request->queue, request->display_name);
  auto it = print_windows().find(request->label);
  if (!printer) {
    request->signals->set_result(std::unexpected(HtmlPrintError{HtmlPrintCode::PrinterNotFound, {}}));
  } else if (it == print_windows().end()) {
    request->signals->set_result(std::unexpected(failed("print window is gone")));
  } else if (request->signals->begin_operation()) {
    start_operation(*request, printer, it->second.view);
  }
  for (auto* p : request->printers) g_object_unref(p);
}

// Main thread: finds the GTK printer, then starts the print operation; the
// result arrives later through the operation's signals.
void print_step(std::unique_ptr<PrintRequest> request) {
  if (!g_main_context_is_owner(g_main_context_default())) {
    request->signals->set_result(std::unexpected(failed("not on main thread")));
    return;
  }
  gtk_enumerate_printers(on_printer_found, request.release(), on_printers_listed, FALSE);
}

// Calls the answer once, whoever gets there first.
class OnceAnswer {
 public:
  explicit OnceAnswer(std::function<void(HtmlPrintResult)> fn) : fn_(std::move(fn)) {}
  void operator()(HtmlPrintResult result) {
    if (!done_.exchange(true)) fn_(std::move(result));
  }

 private:
  std::function<void(HtmlPrintResult)> fn_;
  std::atomic<bool> done_{false};
};

}  // namespace

Json to_json(const HtmlPrintError& error) {
  switch (error.code) {
    case HtmlPrintCode::BadPaper: return coded_error("bad_paper");
    case HtmlPrintCode::TooLarge: return coded_error("too_large");
    case HtmlPrintCode::PrinterNotFound: return coded_error("printer_not_found");
    case HtmlPrintCode::LoadTimeout: return coded_error("load_timeout");
    case HtmlPrintCode::Busy: return coded_error("busy");
    case HtmlPrintCode::PrintFailed: break;
  }
  return coded_error("print_failed", error.detail);
}

void register_print_scheme() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), std::string(kPrintScheme).c_str(),
                                         on_print_request, nullptr, nullptr);
  schedule_spare_window(kSpareDelayAtStartMs);
}

std::size_t print_window_count() { return print_windows().size(); }

void warm_print_view_soon() { schedule_spare_window(kSpareDelayAfterPageMs); }

bool print_view_warm() { return spare_window() && spare_window()->ready; }

void run_print_job(std::string html, const Paper& paper, TargetCheck check, const DriverTimings& timings,
                   std::function<void(HtmlPrintResult)> answer_fn) {
  OnceAnswer answer(std::move(answer_fn));
  // Errors of this job that the printer check's own error outranks.
  auto after_check = [&](HtmlPrintError error) {
    auto target = check();
    answer(std::unexpected(target ? std::move(error) : std::move(target.error())));
  };
  if (!paper_valid(paper)) return after_check(HtmlPrintError{HtmlPrintCode::BadPaper, {}});
  if (html.size() > kHtmlMaxBytes) return after_check(HtmlPrintError{HtmlPrintCode::TooLarge, {}});

  auto held = print_lock().acquire();
  if (!held) return after_check(HtmlPrintError{HtmlPrintCode::Busy, {}});
  const std::string id = next_job_id();
  if (!job_registry().store(id, std::move(html))) return after_check(HtmlPrintError{HtmlPrintCode::Busy, {}});

  const std::string label = job_label(id);
  auto signals = std::make_shared<JobSignals>();
  bool operation_started = false;
  bool window_made = false;
  HtmlPrintResult result = [&]() -> HtmlPrintResult {
    auto created = call_on_main<bool>(
        [label, address = job_address(id), width = page_width_px(paper), signals] {
          return create_print_window(label, address, width, signals);
        },
        timings.main_call);
    window_made = created.has_value();
    // The page loads while the spooler answers the printer check.
    auto target = check();
    if (!target) return std::unexpected(target.error());
    if (!created) return std::unexpected(failed("the main thread did not create the print window"));
    if (!signals->wait_loaded(timings.load)) return std::unexpected(HtmlPrintError{HtmlPrintCode::LoadTimeout, {}});
    std::this_thread::sleep_for(timings.settle);
    auto request = std::make_shared<std::unique_ptr<PrintRequest>>(std::make_unique<PrintRequest>(
        PrintRequest{label, paper, target->queue, target->display_name, signals, {}}));
    signals->give_up_after(timings.result);
    dispatch_to_main([request] { print_step(std::move(*request)); });
    if (auto outcome = signals->wait_result(operation_started)) return *outcome;
    return std::unexpected(failed("timeout"));
  }();

  job_registry().remove(id);
  if (operation_started) {
    // The operation outlived the wait and cannot be cancelled: the caller
    // hears the outcome now, but the view and the lock stay until it ends.
    answer(result);
    held->set_overdue();
    signals->wait_operation_ended();
  }
  if (window_made) call_on_main<bool>([label] { return destroy_print_window(label); }, timings.main_call);
  held.reset();
  answer(result);
}

// Discovery, then the queue's acceptance of jobs; the latter runs beside
// discovery, since the name it is asked about is the one that must be found.
std::expected<PrintTarget, HtmlPrintError> check_printer(const std::string& printer, const SpoolerTools& tools) {
  auto accepting = std::async(std::launch::async, [&] { return queue_refuses_jobs(tools, printer); });
  auto printers = discover_printers(tools);
  auto refuses = accepting.get();
  if (!printers) return std::unexpected(failed(error_text(printers.error())));
  const PrinterInfo* found = nullptr;
  for (const auto& info : *printers) {
    if (info.name == printer) {
      found = &info;
      break;
    }
  }
  if (!found) return std::unexpected(HtmlPrintError{HtmlPrintCode::PrinterNotFound, {}});
  if (!refuses) return std::unexpected(failed(error_text(refuses.error())));
  if (*refuses) return std::unexpected(failed("not accepting jobs"));
  return PrintTarget{found->name, found->display_name};
}

HtmlPrintResult print_html(std::string html, const Paper& paper, const std::string& printer,
                           const SpoolerTools& tools, const DriverTimings& timings) {
  // The check starts now and the job waits for it only where its outcome
  // matters; it is asked once, whoever asks first.
  auto checked = std::async(std::launch::async, [printer, tools] { return check_printer(printer, tools); }).share();
  TargetCheck check = [checked] { return checked.get(); };

  auto promise = std::make_shared<std::promise<HtmlPrintResult>>();
  auto future = promise->get_future();
  run_on_worker([promise, html = std::move(html), paper, check, timings]() mutable {
    auto answer = [promise](HtmlPrintResult result) { promise->set_value(std::move(result)); };
    auto once = std::make_shared<OnceAnswer>(answer);
    try {
      run_print_job(std::move(html), paper, check, timings, [once](HtmlPrintResult r) { (*once)(r); });
    } catch (const std::exception& e) {
      (*once)(std::unexpected(failed(e.what())));
    } catch (...) {
      (*once)(std::unexpected(failed("the print worker ended abnormally")));
    }
  });
  auto result = future.get();
  // A job that answered early (its operation outliving the wait) still owns the check.
  checked.wait();
  return result;
}

}  // namespace kestrim::printing
