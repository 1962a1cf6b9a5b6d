#!/usr/bin/env bash
# PDF export figures: a 20-page A4 invoice (560 lines) made into a PDF in
# Debian's Chromium and in WebKitGTK (the shell's web view, under Xvfb when
# there is no display); prints the time and the file size per page.
#   bash bench/pdf.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"
node node_modules/@playwright/test/cli.js test -c e2e/documents/playwright.config.ts -g "20-page" 2>&1 | grep -E '^\[bench\]|✘|Error' || true
