#include "update/update_module.h"

namespace kestrim {
void install_update_module(ShellServices&, CommandTable&) {}
}  // namespace kestrim
