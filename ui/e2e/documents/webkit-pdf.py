"""PDF export inside WebKitGTK, the shell's web view: loads the document test
page (built by documents.spec.ts or `vite build -c e2e/documents/vite.config.ts`)
in a WebKit2 4.1 web view, makes the PDF of a document there and writes it out.

    python3 webkit-pdf.py DIST_DIR OUT.pdf [SAMPLE] [ROWS] [FONT]

Prints one JSON line: pages, milliseconds, bytes, slices and page pixel sizes.
Needs a display (the caller runs it under Xvfb when there is none).
"""
import functools
import http.server
import json
import sys
import threading

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

SCRIPT = """
const d = window.__docs;
const doc = sample === "thermal" ? d.thermalSample() : sample === "report" ? d.reportSample(rows) : d.invoiceSample(sample, rows, font ? { font_family: font } : {});
const pdf = await d.pdfBase64(doc, title);
return JSON.stringify({ ...pdf, metrics: d.lastPdfMetrics() });
"""


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".woff2": "font/woff2", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def main():
    dist, out = sys.argv[1], sys.argv[2]
    sample = sys.argv[3] if len(sys.argv) > 3 else "modern"
    rows = int(sys.argv[4]) if len(sys.argv) > 4 else 560
    font = sys.argv[5] if len(sys.argv) > 5 else ""
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=dist))
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    origin = "http://127.0.0.1:%d" % httpd.server_address[1]

    result = {"error": "timed out"}
    win = Gtk.OffscreenWindow()
    view = WebKit2.WebView()
    view.set_size_request(1200, 900)
    win.add(view)
    win.show_all()

    def finished(v, res, _):
        try:
            value = v.call_async_javascript_function_finish(res)
            result.clear()
            result.update(json.loads(value.to_string()))
        except GLib.Error as e:
            result["error"] = e.message
        Gtk.main_quit()

    def ready_check():
        # The page sets __docs.ready once its module has run.
        def got(v, res, _):
            try:
                ok = v.evaluate_javascript_finish(res).to_boolean()
            except GLib.Error:
                ok = False
            if ok:
                args = GLib.Variant("a{sv}", {"sample": GLib.Variant("s", sample), "rows": GLib.Variant("i", rows), "title": GLib.Variant("s", "فاتورة WebKit"), "font": GLib.Variant("s", font)})
                view.call_async_javascript_function(SCRIPT, -1, args, None, None, None, finished, None)
            else:
                GLib.timeout_add(50, ready_check)

        view.evaluate_javascript("window.__docs?.ready === true", -1, None, None, None, got, None)
        return False

    def loaded(v, event):
        if event == WebKit2.LoadEvent.FINISHED:
            GLib.idle_add(ready_check)

    view.connect("load-changed", loaded)
    view.load_uri(origin + "/harness.html")
    GLib.timeout_add_seconds(120, Gtk.main_quit)
    Gtk.main()
    httpd.shutdown()
    if "base64" in result:
        import base64

        with open(out, "wb") as f:
            f.write(base64.b64decode(result.pop("base64")))
    print(json.dumps(result))
    return 0 if "error" not in result else 1


if __name__ == "__main__":
    sys.exit(main())
