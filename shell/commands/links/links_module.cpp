#include "commands/links/links_module.h"

namespace kestrim {
void install_links_module(ShellServices&, CommandTable&) {}
}  // namespace kestrim
