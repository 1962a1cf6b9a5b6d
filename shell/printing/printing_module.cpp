#include "printing/printing_module.h"

namespace kestrim {
void install_printing_module(ShellServices&, CommandTable&) {}
}  // namespace kestrim
