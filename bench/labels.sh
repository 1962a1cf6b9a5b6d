#!/usr/bin/env bash
# Label figures: 500 labels (barcode and QR each) on the 12-label A4 sheet,
# one 42-page print job, built and laid out in Debian's Chromium.
#   bash bench/labels.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"
node node_modules/@playwright/test/cli.js test -c e2e/documents/playwright.config.ts documents-labels -g "500 labels" 2>&1 | grep -E '^\[bench\]|✘|Error' || true
