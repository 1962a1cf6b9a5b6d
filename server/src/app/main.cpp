// kestrim-server: the local API and auth server. "serve" (default), "seed", "magiclink EMAIL".

#include <csignal>
#include <cstdio>
#include <thread>

#include "auth/auth_service.h"
#include "http/http_app.h"
#include "app/seed.h"
#include "app/services.h"
#include "app/settings.h"

namespace {

using namespace kestrim::server;

int serve(Services& s) {
  // Signals are taken by one thread that stops the server, so the listener
  // returns and the database closes normally. Blocked before any thread starts,
  // so that every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  App app(s);
  register_routes(app);
  // bind's result is kept because the listening line prints it: parse_listen accepts port 0, which
  // asks the system for any free port, so the configured number may not be the real one.
  const int port = app.bind(s.settings.host, s.settings.port);
  if (port < 0) {
    std::fprintf(stderr, "kestrim-server: cannot listen on %s:%d\n", s.settings.host.c_str(), s.settings.port);
    return 1;
  }

  std::thread stopper([&] {
    int sig = 0;
    // sigwait returns in ordinary thread context, so stop() can be called here without the limits
    // of a signal handler. It relies on both signals being blocked already.
    sigwait(&signals, &sig);
    app.http().stop();
  });
  stopper.detach();

  std::printf("listening on http://%s:%d\n", s.settings.host.c_str(), port);
  // Output to a pipe or file is normally buffered in full, so without the flush a parent process
  // waiting for this line could see nothing while the server runs.
  std::fflush(stdout);
  const bool ok = app.http().listen_after_bind();
  return ok ? 0 : 1;
}

int magiclink(Services& s) {
  if (s.settings.arguments.size() != 1) {
    std::fprintf(stderr, "usage: kestrim-server magiclink EMAIL\n");
    return 2;
  }
  auto row = s.db->row("SELECT id FROM users WHERE email = ?", {s.settings.arguments[0]});
  if (!row) {
    std::fprintf(stderr, "kestrim-server: no account %s\n", s.settings.arguments[0].c_str());
    return 1;
  }
  // The token goes to standard output and errors go to standard error, so a script can capture the
  // output directly.
  std::printf("%s\n", issue_one_time_token(s, (*row)["id"], "magiclink").c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto settings = parse_settings(std::vector<std::string>(argv + 1, argv + argc));
  if (!settings) {
    std::fprintf(stderr, "kestrim-server: %s\n", settings.error().c_str());
    return 2;
  }
  auto services = open_services(*settings);
  if (!services) {
    std::fprintf(stderr, "kestrim-server: %s\n", services.error().c_str());
    return 1;
  }
  Services& s = **services;
  try {
    if (settings->command == "seed") {
      auto done = seed(s);
      if (!done) {
        std::fprintf(stderr, "kestrim-server: %s\n", done.error().c_str());
        return 1;
      }
      std::printf("%s\n", done->c_str());
      return 0;
    }
    if (settings->command == "magiclink") return magiclink(s);
    // parse_settings lets through three commands only, so what is left here is serve.
    return serve(s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrim-server: %s\n", e.what());
    return 1;
  }
}
