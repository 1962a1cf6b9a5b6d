#include "commands/device/device_module.h"
#include "commands/links/links_module.h"
#include "printing/printing_module.h"
#include "secure/vault_module.h"
#include "update/update_module.h"

int main() { return 0; }
