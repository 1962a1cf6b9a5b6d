#include "commands/links/links_module.h"

#include "commands/links/open_external.h"

namespace kestrim {

void install_links_module(ShellServices&, CommandTable& commands) {
  // Shell state lives until exit, like the table that refers to it.
  auto* hosts = new links::AllowedHosts(links::AllowedHosts::from_build_settings());
  auto* desktop = new links::SystemDesktop();
  commands.add("open_external", Command{RunOn::Worker, [hosts, desktop](const Json& args) {
                                          return links::open_external(args, *hosts, *desktop);
                                        }});
}

}  // namespace kestrim
